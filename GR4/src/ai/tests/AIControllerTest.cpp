// The AI controller's behaviour changes: a request names the slot it
// replaces, and only the two slots there are take one.
#include <gtest/gtest.h>

#include "AIHarness.h"
#include "GR4/ai/CAILibrary.h"
#include "GR4/app/CSingleton.h"

namespace {

using namespace aitest;

TEST(AIController, ABehaviourChangeTakesSlotZeroOrOneAndIgnoresEveryOther) {
    guitest::TextRes first("{ .states { .hold { .type idle .params { .time [ 10. 0. ] } } } .initial_state hold }");
    guitest::TextRes second("{ .states { .wait { .type idle .params { .time [ 10. 0. ] } } } .initial_state wait }");
    CAILibrary& library = CSingleton<CAILibrary>::Get();
    library.AddBehaviour(TEntityName("first"), first.Root());
    library.AddBehaviour(TEntityName("second"), second.Root());
    struct TCase {
        uint32_t slot;
        const char* main;
        const char* secondary;
    };
    const TCase cases[] = {
        {0u, "second", ""},  {1u, "first", "second"}, {2u, "first", ""},
        {9u, "first", ""},   {255u, "first", ""},     {0x80000000u, "first", ""},
        {0xFFFFFFFFu, "first", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.slot);
        AIRun run;
        run.Soldier(At(0, 0));
        CAIController* controller = run.LoadController("{ .behaviour first }");
        ASSERT_NE(controller, nullptr);
        TBehaviourChange change;
        change.mBehaviour = TEntityName("second");
        change.mValue = c.slot;
        CEntityIntention& intention = run.mSoldier.GetIntention();
        intention.AddAction(eActionChangeBehaviour).mPayload = change;
        controller->UpdateIntention(run.mSoldier.GetAwareness(), intention);
        const CBehaviour* main = controller->GetBehaviour(eBehaviourMain);
        const CBehaviour* secondary = controller->GetBehaviour(eBehaviourSecond);
        ASSERT_NE(nullptr, main);
        EXPECT_EQ(TEntityName(c.main), main->GetName());
        EXPECT_EQ(TEntityName(c.secondary), secondary != nullptr ? secondary->GetName() : TEntityName());
        EXPECT_FALSE(intention.HasAction(eActionChangeBehaviour)) << "the request is taken";
        // A refused request does not stay pending for later ticks.
        controller->UpdateIntention(run.mSoldier.GetAwareness(), intention);
        EXPECT_EQ(TEntityName(c.main), controller->GetBehaviour(eBehaviourMain)->GetName());
    }
    library.Clear();
}

// The first heard sound of the "alert_sounds" list alerts the soldier; a
// grenade and a sniper's shot are called out, only through a chatter
// manager that has its effects.
TEST(AIBehaviourAlarm, GrenadesAndSniperShotsAreCalledOut) {
    struct THeard {
        int32_t sound;
        int32_t weaponClass;
    };
    struct TCase {
        const char* what;
        const char* sounds;
        std::vector<THeard> heard;
        bool chatterReady;
        const char* chatter;  // null: none
    };
    const std::vector<TCase> cases = {
        {"a sniper's shot", "player_shoot", {{eAISoundPlayerShoot, eWeaponClassSniper}}, true, "chatter 5"},
        {"a rifle's shot", "player_shoot", {{eAISoundPlayerShoot, eWeaponClassAssault}}, true, nullptr},
        {"a grenade", "player_projectile", {{eAISoundPlayerProjectile, eWeaponClassGrenade}}, true, "chatter 4"},
        {"both, the shot listed first",
         "player_shoot player_projectile",
         {{eAISoundPlayerProjectile, eWeaponClassGrenade}, {eAISoundPlayerShoot, eWeaponClassAssault}},
         true,
         nullptr},
        {"both, the grenade listed first",
         "player_projectile player_shoot",
         {{eAISoundPlayerShoot, eWeaponClassSniper}, {eAISoundPlayerProjectile, eWeaponClassGrenade}},
         true,
         "chatter 4"},
        {"a sniper's shot without chatter effects", "player_shoot", {{eAISoundPlayerShoot, eWeaponClassSniper}},
         false, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        AIRun run;
        run.Soldier(At(0, 0));
        if (c.chatterReady) {
            ASSERT_TRUE(run.mLevel.mChatter.Init(&run.mLevel.mFX));
        }
        run.Load(std::string("{ .states { .wait { .type blank } } .initial_state wait .alert_sounds [ ") + c.sounds +
                 " ] }");
        run.mBefore = [&](uint32_t tick) {
            if (tick == 2) {
                for (const THeard& heard : c.heard) {
                    run.mSoldier.GetState().AddSoundHeard(heard.sound, At(5, 0).mPos, 25.0f, heard.weaponClass);
                }
            }
        };
        // Nothing is heard on tick 1; the sounds of tick 2 decide.
        run.Run(2);
        EXPECT_EQ(1u, run.Count("SetAlertness(3/11)"));
        EXPECT_EQ(c.chatter != nullptr ? 1u : 0u, run.Count("chatter "));
        if (c.chatter != nullptr) {
            EXPECT_EQ(1u, run.Count(c.chatter));
        }
    }
}

}  // namespace
