// The radio chatter over a real effects manager: call-outs start as effects
// on their speakers, by priority, at most one per speaker and one per kind
// every 120 ticks.
#include <gtest/gtest.h>

#include "sal/audio/CAudioOutIPhone.h"

#include <memory>
#include <string>
#include <vector>

#include "ai/CBehaviour.h"
#include "ai/CChatterManager.h"
#include "entity/CEntityImpl.h"
#include "scene/tests/FXFixture.h"
#include "tests/EntityFakes.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// Each call-out lasts 5 s of effect time (152 ticks at 33 ms).
const char* const kChatterEffects =
    "{ .ChatterFX_TakingCover { .timeToLive 5000 .sound @\"sounds/radio/squelch_a.wav\" .tag chatter }"
    "  .ChatterFX_LeavingCover { .timeToLive 5000 }"
    "  .ChatterFX_Reloading { .timeToLive 5000 }"
    "  .ChatterFX_TargetLost { .timeToLive 5000 }"
    "  .ChatterFX_GrenadeAlert { .timeToLive 5000 }"
    "  .ChatterFX_SniperAlert { .timeToLive 5000 }"
    "  .ChatterFX_IdlePatrol { .timeToLive 5000 }"
    "  .ChatterFX_LaunchGrenade { .timeToLive 5000 } }";

// Sets a chatter manager on the fixture's effects and gives it three enemy soldiers on a fake
// level. Time has two parts that the tests steer: mTicks, which the rate limit is measured in, and
// effect time, which ends the call-outs. Tick moves both; writing mTicks moves only the first.
class ChatterTest : public fxtest::FXFixture {
protected:
    void SetUp() override {
        // The base comes first, because loading the effects and starting the manager both need its
        // effects manager.
        FXFixture::SetUp();
        Load(kChatterEffects);
        Renew();
        // Far enough past tick 120 that a first request of a kind is not refused for being too
        // early.
        mWorld.mTicks = 1000;
        for (int i = 0; i < 3; ++i) {
            CEntity soldier = CEntity::New();
            soldier.SetLevel(&mWorld);
            // Allies are refused as speakers, so the soldiers have to be enemies.
            soldier.SetType(eEntityEnemy);
            mSoldiers.push_back(soldier);
        }
    }
    // A fresh manager on the level's effects.
    void Renew() {
        // A new manager has no recorded ticks or playing call-outs, so a kind used before can be
        // requested again at once.
        mOwned.reset(new CChatterManager());
        ASSERT_TRUE(mOwned->Init(&Fx()));
    }
    void TearDown() override {
        // The manager goes first, while the soldiers its records name and the effects manager it
        // was given still exist.
        mOwned.reset();
        for (CEntity& soldier : mSoldiers) {
            soldier.Delete();
        }
        FXFixture::TearDown();
    }
    // Which effect each playing call-out shows, in playing order, as
    // "<soldier index>:<effect>".
    std::vector<std::string> Playing() {
        // A record whose effect is gone shows as "ended" and a speaker outside mSoldiers as "?",
        // so a stale record shows up in a comparison instead of being passed over.
        std::vector<std::string> out;
        for (const CChatterManager::TChatter& chatter : CChatterManagerProbe(*mOwned).GetPlaying()) {
            const CFXManager::TActiveEffect* effect = CFXManagerProbe(Fx()).GetEffect(chatter.mEffect);
            std::string index = "?";
            for (size_t i = 0; i < mSoldiers.size(); ++i) {
                if (mSoldiers[i] == chatter.mSpeaker) index = std::to_string(i);
            }
            out.push_back(index + ":" + (effect != nullptr ? effect->mName.GetText() : "ended"));
        }
        return out;
    }
    // One tick of the level: the manager's update, then 33 ms of effects.
    void Tick() {
        // The update sees mTicks before it is raised, so a call-out launched here carries the tick
        // mTicks - 1 as seen after the call. Effects advance after the update, so one that ends in
        // this frame is noticed by the next update.
        mOwned->Update();
        Frame(33);
        ++mWorld.mTicks;
    }

    gr4test::FakeEntityLevel mWorld;
    std::unique_ptr<CChatterManager> mOwned;
    std::vector<CEntity> mSoldiers;
};

TEST(ChatterNames, EveryKindPlaysItsOwnEffectAndOthersAreUnknown) {
    // The position is the kind's number and also its rank: a grenade alert, 4, wins over taking
    // cover, 0.
    const std::vector<std::string> names = {
        "ChatterFX_TakingCover", "ChatterFX_LeavingCover", "ChatterFX_Reloading", "ChatterFX_TargetLost",
        "ChatterFX_GrenadeAlert", "ChatterFX_SniperAlert", "ChatterFX_IdlePatrol", "ChatterFX_LaunchGrenade"};
    for (int32_t type = 0; type < 8; ++type) {
        EXPECT_EQ(names[type], CChatterManager::GetChatterFxFromType(type));
    }
    // 8 is the first number past the last kind and -1 the one below the first, so both ends of the
    // range are checked.
    EXPECT_STREQ("unknown", CChatterManager::GetChatterFxFromType(8));
    EXPECT_STREQ("unknown", CChatterManager::GetChatterFxFromType(-1));
}

TEST(ChatterInit, ANullEffectsManagerIsRefused) {
    CChatterManager chatter;
    EXPECT_FALSE(chatter.Init(nullptr));
    EXPECT_EQ(nullptr, chatter.GetFXManager());
}

// One table of request sequences: each step is (tick offset, soldier,
// kind, whether AddComm accepts it), then what plays after the update.
TEST_F(ChatterTest, RequestsFollowTheRateSpeakerAndPriorityRules) {
    struct TStep {
        uint32_t tick;
        int soldier;
        int32_t type;
        bool accepted;
    };
    struct TCase {
        const char* what;
        std::vector<TStep> steps;
        std::vector<std::string> playing;
    };
    // The rate limit holds per kind over all speakers, so soldier 1 is refused 60 ticks after
    // soldier 0, and a gap of exactly 120 is enough. By then the first reload, which lasts 152
    // ticks, still plays, so both are listed. Priority is not settled by AddComm: a lower call-out
    // is accepted and then loses in the update.
    const std::vector<TCase> cases = {
        {"two reloads 60 ticks apart: only the first is heard",
         {{0, 0, eCommReloading, true}, {60, 1, eCommReloading, false}},
         {"0:ChatterFX_Reloading"}},
        {"a reload 120 ticks after the last one is heard again",
         {{0, 0, eCommReloading, true}, {120, 1, eCommReloading, true}},
         {"0:ChatterFX_Reloading", "1:ChatterFX_Reloading"}},
        {"a grenade alert stops the same soldier's cover call-out",
         {{0, 0, eCommTakingCover, true}, {1, 0, eCommGrenadeAlert, true}},
         {"0:ChatterFX_GrenadeAlert"}},
        {"a cover call-out is not launched while the same soldier's alert plays",
         {{0, 0, eCommGrenadeAlert, true}, {1, 0, eCommTakingCover, true}},
         {"0:ChatterFX_GrenadeAlert"}},
        {"two soldiers in one tick both play, the higher kind first",
         {{0, 1, eCommGrenadeAlert, true}, {0, 2, eCommIdlePatrol, true}},
         {"2:ChatterFX_IdlePatrol", "1:ChatterFX_GrenadeAlert"}},
        {"one soldier, two kinds in one tick: only the higher plays",
         {{0, 0, eCommTakingCover, true}, {0, 0, eCommSniperAlert, true}},
         {"0:ChatterFX_SniperAlert"}},
        {"kind 8 and -1 are refused",
         {{0, 0, 8, false}, {0, 0, -1, false}},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Renew();
        // The effects manager is shared by the cases, so what the last one left playing has to be
        // stopped here.
        Fx().KillAllEffects();
        const uint32_t start = 1000;
        mWorld.mTicks = start;
        for (const TStep& step : c.steps) {
            // Runs whole ticks up to the step, so earlier requests are launched and their effects
            // age. Steps with the same offset have no update between them and compete in a single
            // one.
            while (mWorld.mTicks < start + step.tick) {
                Tick();
            }
            // AddComm returns the request's id, or 0 when it refuses.
            EXPECT_EQ(step.accepted, mOwned->AddComm(step.type, mSoldiers[step.soldier]) != 0)
                << "step at " << step.tick;
        }
        // The requests of the last step are still pending and need one update to start.
        Tick();
        EXPECT_EQ(c.playing, Playing());
    }
}

// A kind not yet used has 0 as its last tick, so the 120-tick gap counts from the start of the
// level: 119 is too soon and 120 is enough. The refusals must not be recorded either, or the one
// at 119 would block the request at 120.
TEST_F(ChatterTest, NothingIsAcceptedDuringTheFirst120Ticks) {
    for (uint32_t tick : {0u, 1u, 119u}) {
        mWorld.mTicks = tick;
        EXPECT_EQ(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[0])) << tick;
    }
    mWorld.mTicks = 120;
    EXPECT_NE(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[0]));
}

TEST_F(ChatterTest, AlliesAndEmptySpeakersAreRefused) {
    mSoldiers[1].SetType(eEntityAlly);
    EXPECT_EQ(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[1]));
    EXPECT_EQ(0u, mOwned->AddComm(eCommTakingCover, CEntity()));
    // The two refusals have not started the kind's 120-tick wait, so the enemy's request in the
    // same tick is accepted.
    EXPECT_EQ(0u, CChatterManagerProbe(*mOwned).GetLastTick(eCommTakingCover));
    const uint32_t first = mOwned->AddComm(eCommTakingCover, mSoldiers[0]);
    // Ids count from 1 and refused requests use none up.
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, mOwned->AddComm(eCommReloading, mSoldiers[0]));
}

TEST_F(ChatterTest, AnAllyTalkingSilencesEnemiesWithoutSpendingTheKindsTurn) {
    // Of the loaded effects this is the one with a sound, so it is borrowed to play on the allies'
    // channels.
    const uint32_t sound = SoundOf("ChatterFX_TakingCover");
    for (const char* channel : {"ally_chatter", "ally_chatter_02"}) {
        SCOPED_TRACE(channel);
        const uint32_t instance = Sounds().PlaySound(sound, CSoundManager::TName(channel), CSoundManager::TName(), 0.0f);
        ASSERT_NE(CSoundManager::kNone, instance);
        // The mixer starts the queued instance on its next pull.
        ASSERT_NE(vdl::sal::CAudioOutIPhone::Current(), nullptr);
        vdl::sal::CAudioOutIPhone::Current()->Pull(64);
        ASSERT_TRUE(Sounds().IsSoundPlaying(instance));
        EXPECT_EQ(0u, mOwned->AddComm(eCommReloading, mSoldiers[0]));
        // Still 0: the refusal did not count as a use of the kind.
        EXPECT_EQ(0u, CChatterManagerProbe(*mOwned).GetLastTick(eCommReloading));
        Sounds().StopSound(instance);
        Sounds().RemoveSound(instance);
        // Pulled again after the stop, so that neither the next channel nor the request after the
        // loop meets the old instance.
        vdl::sal::CAudioOutIPhone::Current()->Pull(64);
    }
    // Accepted in the very tick of the two refusals, which would fail if either had started the
    // 120-tick wait.
    EXPECT_NE(0u, mOwned->AddComm(eCommReloading, mSoldiers[0]));
    EXPECT_EQ(mWorld.mTicks, CChatterManagerProbe(*mOwned).GetLastTick(eCommReloading));
}

TEST_F(ChatterTest, ACallOutEndsWithItsEffectAndItsRecordIsReturned) {
    ASSERT_NE(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[0]));
    Tick();
    ASSERT_EQ(1u, CChatterManagerProbe(*mOwned).GetPlaying().size());
    const uint32_t effect = CChatterManagerProbe(*mOwned).GetPlaying().front()->mEffect;
    // 200 ticks outlast the 152 of the effect, so one that does not end fails the assertion below
    // and does not hang the test.
    for (int i = 0; i < 200 && Fx().EffectExist(effect); ++i) {
        Tick();
    }
    ASSERT_FALSE(Fx().EffectExist(effect));
    // The effect ended after its tick's update had run, so the record goes with the update of this
    // further tick.
    Tick();
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPlaying().empty());
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPending().empty());
}

TEST_F(ChatterTest, ASpeakersDeathStopsItsCallOuts) {
    // At once through the level's death notice...
    ASSERT_NE(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[0]));
    Tick();
    const uint32_t effect = CChatterManagerProbe(*mOwned).GetPlaying().front()->mEffect;
    // No update runs between this call and the checks, so the notice itself must drop the record
    // and stop the effect.
    mOwned->OnEntityDeath(mSoldiers[0]);
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPlaying().empty());
    EXPECT_FALSE(Fx().EffectExist(effect));
    // ...or by the next update once its life is gone.
    mWorld.mTicks += 200;
    ASSERT_NE(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[1]));
    Tick();
    const uint32_t second = CChatterManagerProbe(*mOwned).GetPlaying().front()->mEffect;
    mSoldiers[1].GetState().SetLife(0.0f);
    // The update is called alone, without a frame of effects, so the effect can only have been
    // stopped by the manager and not by its time running out.
    mOwned->Update();
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPlaying().empty());
    EXPECT_FALSE(Fx().EffectExist(second));
    // A dead speaker's request is not launched.
    mWorld.mTicks += 200;
    // The request of a dead speaker is still accepted here; the update is what drops it.
    ASSERT_NE(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[1]));
    Tick();
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPlaying().empty());
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPending().empty());
}

TEST_F(ChatterTest, RemoveCommCancelsPendingAndPlayingCallOuts) {
    const uint32_t pending = mOwned->AddComm(eCommTakingCover, mSoldiers[0]);
    // Cancelled before an update, so this request has no effect yet to stop.
    mOwned->RemoveComm(pending);
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPending().empty());
    const uint32_t playing = mOwned->AddComm(eCommReloading, mSoldiers[1]);
    Tick();
    ASSERT_EQ(1u, CChatterManagerProbe(*mOwned).GetPlaying().size());
    const uint32_t effect = CChatterManagerProbe(*mOwned).GetPlaying().front()->mEffect;
    // An id that was not handed out must leave the playing call-out alone.
    mOwned->RemoveComm(playing + 100);
    EXPECT_EQ(1u, CChatterManagerProbe(*mOwned).GetPlaying().size());
    mOwned->RemoveComm(playing);
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPlaying().empty());
    EXPECT_FALSE(Fx().EffectExist(effect));
}

// The AI's log names each call-out that starts, in starting order, with its
// speaker and tick; one that does not start is not logged, and neither is
// anything while the AI log is off.
TEST_F(ChatterTest, EachCallOutThatStartsIsLogged) {
    for (size_t i = 0; i < mSoldiers.size(); ++i) {
        // The log lines compared below use these names.
        mSoldiers[i].SetName(TEntityName(("soldier" + std::to_string(i)).c_str()));
    }
    for (bool logged : {true, false}) {
        SCOPED_TRACE(logged ? "logged" : "log off");
        // The second pass runs one tick after the first and asks for the same kinds, which the old
        // manager would refuse.
        Renew();
        CBehaviour::sLogStates = logged;
        ASSERT_NE(0u, mOwned->AddComm(eCommGrenadeAlert, mSoldiers[0]));
        ASSERT_NE(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[0]));
        ASSERT_NE(0u, mOwned->AddComm(eCommSniperAlert, mSoldiers[1]));
        // Capturing starts after the requests, so the text holds the output of the update and its
        // frame alone.
        testing::internal::CaptureStdout();
        Tick();
        const std::string log = testing::internal::GetCapturedStdout();
        // The flag is static and shared with other tests, so it is on again before a check can
        // fail.
        CBehaviour::sLogStates = true;
        // Soldier 1's sniper alert, kind 5, comes before soldier 0's grenade alert, kind 4.
        // Soldier 0's cover call-out lost to that alert and leaves no line. Tick has raised mTicks
        // since, hence the - 1.
        EXPECT_EQ(log, logged ? "soldier1: says ChatterFX_SniperAlert at tick " + std::to_string(mWorld.mTicks - 1) +
                                    "\nsoldier0: says ChatterFX_GrenadeAlert at tick " +
                                    std::to_string(mWorld.mTicks - 1) + "\n"
                              : std::string());
        // The same call-outs start in both passes: the flag changes the log and not the chatter.
        EXPECT_EQ(Playing(), (std::vector<std::string>{"1:ChatterFX_SniperAlert", "0:ChatterFX_GrenadeAlert"}));
    }
}

TEST_F(ChatterTest, ARequestLivesForOneUpdate) {
    // The speaker is silenced by a playing higher call-out; its request is
    // dropped, not kept for later.
    ASSERT_NE(0u, mOwned->AddComm(eCommGrenadeAlert, mSoldiers[0]));
    Tick();
    ASSERT_NE(0u, mOwned->AddComm(eCommTakingCover, mSoldiers[0]));
    Tick();
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPending().empty());
    // The alert ends after 152 ticks. A request kept until then would start about that time and
    // last 152 more, so it would still be playing at tick 200 and fail the check below.
    for (int i = 0; i < 200; ++i) {
        Tick();
    }
    EXPECT_TRUE(CChatterManagerProbe(*mOwned).GetPlaying().empty());
}

}  // namespace
