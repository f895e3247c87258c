/*
 * Checks the object registry, its single-instance guard and the millisecond clock. Objects
 * register themselves on construction with whatever g_pDatabase points to, so the fixture gives
 * each of its tests a new registry whose ids start again at 1. Expected assertions are collected
 * in a list and compared by text, and the clock reads a test variable in place of the system
 * timer.
 */
#include "core/Time.h"
#include "core/database.h"
#include "core/object.h"
#include "test_clocks.h"

#include <gtest/gtest.h>

namespace
{
// Clears the list on both ends, so earlier assertions are not counted here and provoked ones do
// not leak into the next test. The destructor restores output even when an ASSERT leaves the test
// early.
struct AssertionCapture
{
    AssertionCapture()
    {
        CrtClearAssertions();
        CrtSetAssertionOutput(false);
    }
    ~AssertionCapture()
    {
        CrtSetAssertionOutput(true);
        CrtClearAssertions();
    }
};

class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { g_pDatabase = new Database; }
    void TearDown() override
    {
        delete g_pDatabase;
        g_pDatabase = NULL;
    }
};
} // namespace

TEST_F(DatabaseTest, IdsStartAtOneAndAreNeverReused)
{
    CObject* a = new CObject;
    CObject* b = new CObject;
    EXPECT_EQ(a->GetObjectId(), 1);
    EXPECT_EQ(b->GetObjectId(), 2);
    delete a;
    // Created after id 1 was given up, so a registry that recycled ids would hand out 1 here
    // instead of 3.
    CObject c;
    EXPECT_EQ(c.GetObjectId(), 3);
    EXPECT_EQ(g_pDatabase->Find(1), nullptr);
    EXPECT_EQ(g_pDatabase->Find(2), b);
    EXPECT_EQ(g_pDatabase->Find(3), &c);
    EXPECT_EQ(c.GetName(), nullptr);
    EXPECT_EQ(c.GetStateMachine(), nullptr);
    delete b;
}

TEST_F(DatabaseTest, RemovingAnUnknownIdChangesNothing)
{
    CObject a;
    g_pDatabase->Remove(999);
    EXPECT_EQ(g_pDatabase->GetCount(), 1u);
    EXPECT_EQ(g_pDatabase->Find(a.GetObjectId()), &a);
}

TEST_F(DatabaseTest, StoringAnIdTwiceAssertsAndLeavesTheRegistryAlone)
{
    AssertionCapture capture;
    CObject a;
    // The constructor has already stored the object, so this is the duplicate.
    g_pDatabase->Store(&a);
    ASSERT_EQ(CrtAssertions().size(), 1u);
    EXPECT_EQ(CrtAssertions()[0].expression, "!\"Database::Store - Object ID already represented in database.\"");
    EXPECT_EQ(CrtAssertions()[0].file, "database");
    EXPECT_EQ(g_pDatabase->GetCount(), 1u);
}

TEST(DatabaseLifetime, ObjectsOutlivingTheRegistrySkipUnregistering)
{
    g_pDatabase = new Database;
    CObject* late = new CObject;
    delete g_pDatabase;
    g_pDatabase = NULL;
    delete late; // must not touch the deleted registry (ASan would see it)
    // With no registry to number it, the object keeps id 0.
    CObject unregistered;
    EXPECT_EQ(unregistered.GetObjectId(), 0);
}

TEST(Singleton, SecondInstanceAndMissingInstanceAssert)
{
    AssertionCapture capture;
    Database* first = new Database;
    EXPECT_EQ(Database::GetSingleton(), first);
    EXPECT_TRUE(CrtAssertions().empty());
    {
        Database second;
        ASSERT_EQ(CrtAssertions().size(), 1u);
        EXPECT_EQ(CrtAssertions()[0].expression, "ms_Singleton == NULL");
        EXPECT_EQ(CrtAssertions()[0].file, "singleton");
    }
    // The second one's destruction cleared the pointer; the first one's then asserts.
    CrtClearAssertions();
    delete first;
    EXPECT_EQ(Database::GetSingleton(), nullptr);
    ASSERT_GE(CrtAssertions().size(), 1u);
    EXPECT_EQ(CrtAssertions()[0].expression, "ms_Singleton != NULL");
}

TEST(GameClock, MeasuresMillisecondsAndNeverRunsBackwards)
{
    // The timer starts at an arbitrary 5000 to show that the clock counts from its own creation.
    DWORD now = 5000;
    SetTestClock(&now);
    Time clock;
    EXPECT_EQ(clock.GetTime(), 0.0f);
    EXPECT_EQ(clock.GetDeltaTime(), 0.0f);

    now += 250;
    clock.Tick();
    EXPECT_FLOAT_EQ(clock.GetTime(), 0.25f);
    EXPECT_FLOAT_EQ(clock.GetDeltaTime(), 0.25f);

    // Two ticks within one millisecond: no time has passed.
    clock.Tick();
    EXPECT_EQ(clock.GetDeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(clock.GetTime(), 0.25f);

    // The system timer wraps after 2^32 ms; the clock goes on forward.
    now = 0xFFFFFF00u;
    clock.Tick();
    float before = clock.GetTime();
    now = 0x00000100u;
    clock.Tick();
    // The clock stands near 4.29 million seconds, where neighbouring floats are 0.5 apart, so a
    // step of 0.512 s is just large enough to show.
    EXPECT_GT(clock.GetTime(), before);
    // From 0xFFFFFF00 it is 256 ms to the wrap and 256 ms beyond it, 512 in all.
    EXPECT_NEAR(clock.GetDeltaTime(), 0.512f, 1e-3f);
    // The clock source points at a local variable, so it has to be detached before the test
    // returns.
    SetTestClock(nullptr);
}
