/*
 * Checks which script commands a unit's effect sequences post, in which order and with what
 * arguments. Each test calls an Fx method, then Collect turns the pending commands into Posted
 * records and empties the queue, so the commands themselves are never run. Simple sequences are
 * compared as short strings, while the air strike and mortar tests also look at velocities,
 * lifetimes and positions.
 */
#include "battle/LevelScript.h"
#include "battle/ScriptCommand.h"
#include "support/core_services.h"
#include "support/scoped_app.h"
#include "unit/rules_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// A decoded copy of one command. Only the fields that belong to its iType are filled in by Record.
struct Posted
{
    int iType;
    bool bWait;
    std::string strScript;
    D3DXVECTOR3 vPosition, vDirection, vVelocity, vAcceleration;
    float fLifetime = 0, fStrength = 0, fDuration = 0;
    bool bForces = false, bWind = false;
    int iMs = 0;

    // Gives compact text for comparison: a trailing "+" marks a command posted with its wait flag,
    // so "force(-50,3)+" blocks and "force(-30,6)" does not. Waits show only their milliseconds,
    // and unknown types show their number so that they fail visibly.
    std::string Short() const
    {
        char sz[160];
        if (iType == CMD_SpawnParticles)
            std::snprintf(sz, sizeof sz, "%s%s", strScript.c_str(), bWait ? "+" : "");
        else if (iType == CMD_ForcePulse)
            std::snprintf(sz, sizeof sz, "force(%g,%g)%s", fStrength, fDuration, bWait ? "+" : "");
        else if (iType == CMD_Wait)
            std::snprintf(sz, sizeof sz, "wait(%d)", iMs);
        else
            std::snprintf(sz, sizeof sz, "type%d", iType);
        return sz;
    }
};

// Points at the running fixture's log, because Record is a free function. It is valid only between
// SetUp and TearDown.
std::vector<Posted>* s_pLog = NULL;

// Reads a value through an argument word that holds its address. The result is a copy, so it
// outlives the command that owns the storage.
template <typename T>
T At(intptr_t w)
{
    return *reinterpret_cast<const T*>(w);
}

// The meaning of a slot depends on the command type. Vectors, floats and flags are reached through
// pointers, while a wait keeps its milliseconds in the word itself, so reading that one with At
// would follow a number as an address.
void Record(int iType, bool bWait, const intptr_t a[10])
{
    Posted p{iType, bWait, "", {}, {}, {}, {}};
    if (iType == CMD_SpawnParticles)
    {
        p.strScript = reinterpret_cast<const char*>(a[0]);
        p.vPosition = At<D3DXVECTOR3>(a[1]);
        p.vDirection = At<D3DXVECTOR3>(a[2]);
        p.vVelocity = At<D3DXVECTOR3>(a[3]);
        p.vAcceleration = At<D3DXVECTOR3>(a[4]);
        p.fLifetime = At<float>(a[5]);
        p.bForces = At<unsigned char>(a[6]) != 0;
        p.bWind = At<unsigned char>(a[7]) != 0;
    }
    else if (iType == CMD_ForcePulse)
    {
        p.vPosition = At<D3DXVECTOR3>(a[0]);
        p.fStrength = At<float>(a[1]);
        p.fDuration = At<float>(a[2]);
    }
    else if (iType == CMD_Wait)
        p.iMs = static_cast<int>(a[0]);
    s_pLog->push_back(p);
}

class EffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pLog = &m_Log;
        // Each digit is a cell's height, with rows from top to bottom. The 3 at column 7, row 4 is
        // the raised cell that the mortar test aims at.
        rules::BuildMap(*m_Level->m_pMap, {"0000000000", "0000000000", "0000000000", "0000000000", "0000000300"});
        rules::BuildTeam(m_Team, {{"Unit", 2, 0, 0, 4, 1, 20}}, true);
    }
    void TearDown() override { s_pLog = NULL; }
    // What the sequences posted, read from the queue's own copies.
    void Collect()
    {
        for (const auto& pCommand : m_Queue.GetPending())
            Record(pCommand->m_iType, pCommand->m_bWait, pCommand->m_aArgs);
        // Must come after the loop, since the argument words point into storage held by the
        // commands. The log is only appended to, so a test that collects repeatedly has to clear
        // m_Log itself.
        m_Queue.Clear();
    }
    std::vector<std::string> Shorts()
    {
        Collect();
        std::vector<std::string> v;
        for (const Posted& p : m_Log)
            v.push_back(p.Short());
        return v;
    }
    CTeamMember& Unit() { return m_Team.m_pMembers[0]; }

    // Members are built in this order: the services exist before the app, and the app before the
    // reference to its queue.
    TestCoreServices m_Core;
    CScopedApp m_App;
    CLevelScript& m_Queue = m_App.Queue();
    rules::CScopedLevelManager m_Level;
    CTeam m_Team;
    std::vector<Posted> m_Log;
};
} // namespace

TEST_F(EffectsTest, EachSequencePostsItsCommandsInOrder)
{
    struct Case
    {
        void (CTeamMember::*pfn)(float, float, float);
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {&CTeamMember::FxMuzzleBlast, {"muzzleblast.txt"}},
        {&CTeamMember::FxMuzzleBlast2, {"muzzleblast2.txt"}},
        {&CTeamMember::FxThermite, {"firetest4.txt+"}},
        {&CTeamMember::FxImplode, {"force(-50,3)+"}},
        {&CTeamMember::FxEnergyDischarge, {"energydischarge.txt", "force(100,0.4)+"}},
        {&CTeamMember::FxSuperCharge, {"supercharge.txt", "force(-30,6)"}},
        {&CTeamMember::FxRepair, {"repair.txt"}},
        {&CTeamMember::FxLeader, {"leader.txt"}},
        {&CTeamMember::FxPlasmaBlast, {"plasmablast.txt"}},
        {&CTeamMember::FxGrenade, {"grenade.txt"}},
        {&CTeamMember::FxPowerFist, {"powerfist.txt"}},
        {&CTeamMember::FxBurstShot, {"energysquare.txt", "force(-50,3)+", "beam.txt", "wait(2000)", "burstshot.txt"}},
        {&CTeamMember::FxFireBlast, {"fireexplosion.txt", "wait(200)", "firepillar.txt+"}},
        {&CTeamMember::FxRandomEnergy, {"randomenergy.txt"}},
    };
    for (const Case& c : cases)
    {
        m_Log.clear();
        (Unit().*c.pfn)(1, 2, 3);
        EXPECT_EQ(c.expected, Shorts());
    }
}

TEST_F(EffectsTest, FacingNeutralDirectionsFlagsAndOffsets)
{
    // Facing 3 is the -x direction, so two units ahead of x = 10 is 8. The hit effect is given
    // facing 1 instead and must point along +x despite the unit's own facing.
    Unit().SetFacing(3);
    Unit().FxRandomEnergy(10, 2, 10);
    Unit().FxRepair(10, 2, 10);
    Unit().FxAssaultHit(10, 2, 10, 1);
    Collect();
    ASSERT_EQ(3u, m_Log.size());
    EXPECT_EQ(D3DXVECTOR3(8, 2, 10), m_Log[0].vPosition) << "two units ahead along the facing";
    EXPECT_EQ(D3DXVECTOR3(-1, 0, 0), m_Log[0].vDirection);
    EXPECT_TRUE(m_Log[0].bForces && m_Log[0].bWind);
    EXPECT_FLOAT_EQ(2.5f, m_Log[0].fLifetime);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 1), m_Log[1].vDirection) << "neutral whatever the facing";
    EXPECT_FALSE(m_Log[1].bForces || m_Log[1].bWind || m_Log[1].bWait);
    EXPECT_EQ(D3DXVECTOR3(1, 0, 0), m_Log[2].vDirection) << "the facing passed in";
}

TEST_F(EffectsTest, AirStrikeOrderAndDebrisCount)
{
    std::map<int, int> counts;
    for (unsigned int seed = 1; seed <= 90; ++seed)
    {
        // A fixed seed makes each run repeatable, and 90 of them are enough to meet each allowed
        // trail count.
        CrtSrand(seed);
        m_Log.clear();
        Unit().FxAirStrike(5, 0, 5);
        std::vector<std::string> s = Shorts();
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ("wait(1000)", s.front());
        int iTrails = 0;
        size_t i = 1;
        // The number of trails is random, so they are counted and skipped; what follows them must
        // be the same for each seed.
        while (i < s.size() && s[i] == "exptrail.txt")
            ++iTrails, ++i;
        ++counts[iTrails];
        std::vector<std::string> rest(s.begin() + i, s.end());
        EXPECT_EQ((std::vector<std::string>{"bigexplosion.txt", "grenade.txt", "shockwave.txt", "force(150,0.5)",
                                            "wait(400)", "mushroomcloud.txt"}),
                  rest);
        // The opening wait is entry 0, so trail t is entry t of the log.
        for (int t = 1; t <= iTrails; ++t)
        {
            const Posted& p = m_Log[t];
            EXPECT_GE(p.vVelocity.y, 15.0f);
            EXPECT_LE(p.vVelocity.y, 20.0f);
            EXPECT_GE(p.fLifetime, 1.0f);
            EXPECT_LE(p.fLifetime, 3.0f);
            EXPECT_EQ(D3DXVECTOR3(0, -14.7f, 0), p.vAcceleration);
        }
    }
    // Indexing the map creates missing counts as 0, so counts that never occurred can be summed
    // directly.
    EXPECT_EQ(0, counts[0] + counts[1] + counts[2] + counts[6]);
    EXPECT_GT(counts[3], 0);
    EXPECT_GT(counts[4], 0);
    EXPECT_GT(counts[5], 0);
}

TEST_F(EffectsTest, MortarFlightMatchesItsWaitAndLandsOnTheTargetTop)
{
    // Unit on (2, 0) facing +row; target (7, 4) on a height-3 cell.
    const D3DXVECTOR3 muzzle(5, 3, 1);
    Unit().FxMortar(muzzle.x, muzzle.y, muzzle.z, {7, 4});
    std::vector<std::string> s = Shorts();
    // The wait's text is built from the logged value, so this checks only the order. The value
    // itself is compared with the shell's lifetime below.
    ASSERT_EQ((std::vector<std::string>{"mortar.txt", "wait(" + std::to_string(m_Log[1].iMs) + ")", "explosion.txt",
                                        "force(100,0.4)"}),
              s);
    const Posted& shell = m_Log[0];
    // The seconds are cut, not rounded, to whole milliseconds, and the same conversion is needed
    // here to match.
    EXPECT_EQ(static_cast<int>(shell.fLifetime * 1000.0f), m_Log[1].iMs);
    EXPECT_NEAR(20.0f, D3DXVec3Length(&shell.vVelocity), 1e-3f);
    EXPECT_TRUE(shell.bWind && !shell.bForces);
    EXPECT_EQ(D3DXVECTOR3(0, -9.8f, 0), shell.vAcceleration);
    // Column 7 and row 4 give 2 * 7 + 1 = 15 and 2 * 4 + 1 = 9, and y is the cell's height of 3.
    EXPECT_EQ(D3DXVECTOR3(15, 3, 9), m_Log[2].vPosition) << "centre of the target's top";
    EXPECT_EQ(D3DXVECTOR3(15, 3, 9), m_Log[3].vPosition);

    // The shell really comes down on the target: integrate its flight.
    D3DXVECTOR3 p = muzzle, v = shell.vVelocity;
    const float dt = shell.fLifetime / 1000.0f;
    for (int i = 0; i < 1000; ++i)
    {
        // Position is advanced with the old velocity plus the half-acceleration term, which is
        // exact for constant acceleration, so the step size adds only rounding error. Updating v
        // first would overshoot.
        p += v * dt + 0.5f * dt * dt * shell.vAcceleration;
        v += shell.vAcceleration * dt;
    }
    EXPECT_NEAR(15.0f, p.x, 0.05f);
    EXPECT_NEAR(3.0f, p.y, 0.05f);
    EXPECT_NEAR(9.0f, p.z, 0.05f);
    EXPECT_GT(shell.vVelocity.y, 0.0f) << "the steep lob";
}

TEST_F(EffectsTest, MortarOutOfReachOrOnItsOwnCellStaysFinite)
{
    rules::BuildMap(*m_Level->m_pMap, {std::string(200, '0')});
    // Column 199 has its centre at x = 399, about 394 units away, while a speed of 20 under 9.8
    // reaches only about 400 / 9.8 = 41, so no launch angle exists. Column 2 is straight below the
    // muzzle, where the horizontal distance is 0 and gives no direction.
    for (std::pair<int, int> target : {std::pair<int, int>(199, 0), std::pair<int, int>(2, 0)})
    {
        m_Log.clear();
        const D3DXVECTOR3 muzzle(5, 3, 1);
        Unit().FxMortar(muzzle.x, muzzle.y, muzzle.z, target);
        Collect();
        ASSERT_EQ(4u, m_Log.size());
        EXPECT_TRUE(std::isfinite(m_Log[0].fLifetime));
        // The wait must stay positive and under ten seconds, so that a shot without a real
        // solution still lets the queue go on.
        EXPECT_GT(m_Log[1].iMs, 0);
        EXPECT_LT(m_Log[1].iMs, 10000);
        EXPECT_TRUE(std::isfinite(m_Log[0].vVelocity.x) && std::isfinite(m_Log[0].vVelocity.y));
    }
}
