/*
 * Compares the exact order of events that a recording state machine receives, and checks the
 * message queue and debug log around it. A change asked for with QueueStateChange waits until
 * UpdateState or EnterInitialState carries it out, with an Exit to the old state and an Enter to
 * the new one. Messages go to an owner's id and reach the machine set on that object, either at
 * once or from DeliverDue when their delay has passed. Tests with delays move the clock with
 * Advance first.
 */
#include "core/DebugLog.h"
#include "core/MessageQueue.h"
#include "core/Time.h"
#include "core/database.h"
#include "core/object.h"
#include "core/statemch.h"
#include "support/core_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// A machine whose handlers record what reached them and can be told what to
// queue on enter.
class RecordingMachine : public StateMachine
{
public:
    explicit RecordingMachine(CObject* pOwner) : StateMachine(pOwner) {}

    bool HandleEvent(int iEvent, GameMessage* pMessage, int iState) override
    {
        // Logged before anything is decided, so events that are then refused still show up in the
        // expected lists.
        std::string entry =
            std::string(GetStateName(iState)) + ":" +
            (iEvent == EVENT_Message && pMessage ? GetMessageName(pMessage->GetKind()) : GetEventName(iEvent));
        log.push_back(entry);
        // The global state is logged but declines everything, and the callbacks below run for
        // ordinary states alone.
        if (iState == STATE_Global)
            return false;
        if (iEvent == EVENT_Enter && onEnter)
            onEnter(iState);
        if (iEvent == EVENT_Message && onMessage)
            onMessage(pMessage);
        // The pair is looked up as text, so a word such as "none", which contains no pair, makes
        // every event count as unhandled.
        return handles.empty() ||
               handles.find(std::to_string(iState) + "/" + std::to_string(iEvent)) != std::string::npos;
    }

    std::vector<std::string> log;
    std::string handles; // "state/event" pairs handled; empty: everything
    std::function<void(int)> onEnter;
    std::function<void(GameMessage*)> onMessage;
};

class CoreFixture : public ::testing::Test
{
protected:
    void Advance(DWORD ms) { core.Advance(ms); }

    TestCoreServices core;
};
} // namespace

TEST_F(CoreFixture, UnhandledUpdateFallsBackToGlobalButExitAndEnterNeverDo)
{
    CObject owner;
    RecordingMachine machine(&owner);
    machine.handles = "none";
    machine.QueueStateChange(STATE_QueryCharacter);
    machine.UpdateState();
    // Initialize declines its Update and its Exit alike, and QueryCharacter declines its Enter,
    // yet the Update is the one event followed by a Global entry.
    std::vector<std::string> expected = {"STATE_Initialize:EVENT_Update", "STATE_Global:EVENT_Update",
                                         "STATE_Initialize:EVENT_Exit", "STATE_QueryCharacter:EVENT_Enter"};
    EXPECT_EQ(machine.log, expected);
    EXPECT_EQ(machine.GetState(), STATE_QueryCharacter);
    EXPECT_FALSE(machine.IsChangePending());
}

TEST_F(CoreFixture, EnterInitialStateWithPendingChangeEntersThenChanges)
{
    CObject owner;
    RecordingMachine machine(&owner);
    machine.handles = "none";
    // The queued state is the current one. It must still be left and entered again, not skipped as
    // no change.
    machine.QueueStateChange(STATE_Initialize);
    machine.EnterInitialState();
    // The first Enter falls back to Global because it is the initial one; the Enter that belongs
    // to the change does not.
    std::vector<std::string> expected = {"STATE_Initialize:EVENT_Enter", "STATE_Global:EVENT_Enter",
                                         "STATE_Initialize:EVENT_Exit", "STATE_Initialize:EVENT_Enter"};
    EXPECT_EQ(machine.log, expected);
}

TEST_F(CoreFixture, ChangeQueuedByEnterRunsInTheSameCallAndStampsEntryTime)
{
    CObject owner;
    RecordingMachine machine(&owner);
    machine.onEnter = [&](int state) {
        if (state == STATE_Intro)
            machine.QueueStateChange(STATE_FrontMenu);
    };
    // Time moves before the change, so the entry stamp has to read 1.5 and not the 0 of the
    // machine's creation.
    Advance(1500);
    machine.QueueStateChange(STATE_Intro);
    machine.UpdateState();
    std::vector<std::string> expected = {"STATE_Initialize:EVENT_Update", "STATE_Initialize:EVENT_Exit",
                                         "STATE_Intro:EVENT_Enter", "STATE_Intro:EVENT_Exit",
                                         "STATE_FrontMenu:EVENT_Enter"};
    EXPECT_EQ(machine.log, expected);
    EXPECT_FLOAT_EQ(machine.GetTimeEntered(), 1.5f);
}

TEST_F(CoreFixture, FlipFloppingStopsAfterFiftyChangesWithTheAssertion)
{
    CObject owner;
    RecordingMachine machine(&owner);
    int enters = 0;
    // Each Enter asks for the other state, so the chain would never end by itself.
    machine.onEnter = [&](int state) {
        ++enters;
        machine.QueueStateChange(state == STATE_MapMenu ? STATE_OptionMenu : STATE_MapMenu);
    };
    machine.QueueStateChange(STATE_MapMenu);
    machine.UpdateState();
    // The limit holds for one call. The change queued by the fiftieth Enter stays pending, and the
    // next call starts a new count, which gives 100 in total.
    EXPECT_EQ(enters, 50);
    ASSERT_EQ(CrtAssertions().size(), 1u);
    EXPECT_EQ(CrtAssertions()[0].expression,
              "safetyCount > 0 && \"StateMachine::Process - States are flip-flopping in an infinite loop.\"");
    EXPECT_EQ(CrtAssertions()[0].file, "statemch");
    EXPECT_TRUE(machine.IsChangePending());
    machine.UpdateState(); // the pending change goes on in the next call
    EXPECT_EQ(enters, 100);
}

TEST_F(CoreFixture, ImmediateMessagesReachTheOwnersMachineAtOnce)
{
    CObject owner;
    RecordingMachine machine(&owner);
    owner.SetStateMachine(&machine);
    machine.SendNow(MSG_KeyEsc, 77);
    ASSERT_EQ(machine.log.size(), 1u);
    EXPECT_EQ(machine.log[0], "STATE_Initialize:MSG_KeyEsc");
    // A message sent at once must not pass through the waiting list.
    EXPECT_EQ(g_pMessageQueue->GetPendingCount(), 0u);
}

TEST_F(CoreFixture, DelayedMessagesWaitAreNotDuplicatedAndAllDueOnesArrive)
{
    CObject owner;
    RecordingMachine machine(&owner);
    owner.SetStateMachine(&machine);
    std::vector<int> received;
    machine.onMessage = [&](GameMessage* m) {
        EXPECT_TRUE(m->IsDelivered());
        received.push_back(m->GetKind());
    };
    g_pMessageQueue->Send(0.5f, MSG_KeyUp, 1, owner.GetObjectId(), -1);
    g_pMessageQueue->Send(0.5f, MSG_KeyUp, 1, owner.GetObjectId(), -1); // same: dropped
    g_pMessageQueue->Send(0.3f, MSG_KeyDown, 1, owner.GetObjectId(), -1);
    g_pMessageQueue->Send(2.0f, MSG_KeyLeft, 1, owner.GetObjectId(), -1);
    // Four were sent and the repeated KeyUp was dropped, which leaves three.
    EXPECT_EQ(g_pMessageQueue->GetPendingCount(), 3u);

    // At 0.2 s not even the 0.3 s message is due.
    Advance(200);
    g_pMessageQueue->DeliverDue();
    EXPECT_TRUE(received.empty());

    Advance(400);
    g_pMessageQueue->DeliverDue();
    // At 0.6 s both are due and arrive in the order they were sent, although KeyDown had the
    // shorter delay. The 2.0 s message keeps waiting.
    EXPECT_EQ(received, (std::vector<int>{MSG_KeyUp, MSG_KeyDown}));
    EXPECT_EQ(g_pMessageQueue->GetPendingCount(), 1u);
}

TEST_F(CoreFixture, ScopedMessageIsDroppedWhenTheReceiverLeftTheState)
{
    CObject owner;
    RecordingMachine machine(&owner);
    owner.SetStateMachine(&machine);
    int received = 0;
    machine.onMessage = [&](GameMessage*) { ++received; };
    // The last argument ties the message to Initialize, which the machine leaves before the delay
    // is over.
    g_pMessageQueue->Send(0.1f, MSG_KeyEnter, 1, owner.GetObjectId(), STATE_Initialize);
    g_pMessageQueue->Send(0.1f, MSG_KeyEnter, 2, 9999, -1); // nobody has that ID
    machine.QueueStateChange(STATE_TextBox);
    machine.UpdateState();
    Advance(200);
    g_pMessageQueue->DeliverDue();
    EXPECT_EQ(received, 0);
    // Undeliverable messages leave the queue as well; they are not kept for another try.
    EXPECT_EQ(g_pMessageQueue->GetPendingCount(), 0u);
}

TEST_F(CoreFixture, EventLogKeepsTheNewestHundred)
{
    GameMessage message(0.0f, MSG_KeyEsc, 5, 6, -1);
    g_pDebugLog->Add(1, &message, "STATE_QueryCharacter", "MSG_KeyEsc", 1);
    // This refers to the entry that the loop below pushes out, so it must be read before then.
    const LogEntry& first = g_pDebugLog->GetEntries().front();
    EXPECT_STREQ(first.m_szStateName, "STATE_QueryCharacter");
    EXPECT_EQ(first.m_iReceiverId, 6);
    EXPECT_EQ(first.m_iSenderId, 5);
    for (int i = 2; i <= 101; ++i)
        g_pDebugLog->Add(i, NULL, "STATE_Intro", "EVENT_Update", 1);
    ASSERT_EQ(g_pDebugLog->GetEntries().size(), 100u);
    // The loop brings the total to 101 entries, so the one for object 1 is gone and object 2 comes
    // first.
    EXPECT_EQ(g_pDebugLog->GetEntries().front().m_iObjectId, 2);
    // An entry added without a message has sender 0.
    EXPECT_EQ(g_pDebugLog->GetEntries().back().m_iSenderId, 0);

    std::string longName(200, 'x');
    g_pDebugLog->Add(200, NULL, longName.c_str(), "EVENT_Update", 1);
    // A name of 200 characters is cut to 63 and still ends properly.
    EXPECT_EQ(std::string(g_pDebugLog->GetEntries().back().m_szStateName), std::string(63, 'x'));
}
