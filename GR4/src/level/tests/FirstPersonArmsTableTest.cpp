// The player's first-person arms' animation table from the content package:
// its entries, the marks the player controller reads, the links its tags
// and modes take (the rifle's entries, and the pistol's under
// "mode_weapon2"), and the clips each entry plays; and the player's animator
// playing it on the first-person view through the controller, with either
// weapon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "entity/CEntity.h"
#include "entity/CEntityImpl.h"
#include "level/CLevel.h"
#include "level/CLevelImpl.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/CAnimationsTable.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/CWeapon.h"
#include "entity/CEntityIntention.h"
#include "factory/CEntityFactory.h"
#include "scene/CWeaponLibrary.h"
#include "LevelFixture.h"
#include "anm/CManager.h"
#include "gfx/gfxScnFrame.h"
#include "scene/puppeteers/tests/AnimationFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

class FirstPersonArms : public leveltest::LevelFixture {
protected:
    void TearDown() override {
        if (mArena != nullptr) CLevel(mArena).End();
        LevelFixture::TearDown();
    }
    CAnimationsTable* Table() {
        mArena = LoadPackagedArena();
        if (mArena == nullptr) return nullptr;
        return mArena->GetAnimationTables()->GetAnimationsTable(resFileId("data/anim/fp_arms.bin"));
    }
    CLevelImpl* mArena = nullptr;
};

// Each entry: its marks (exactly these) and the clip it plays.
TEST_F(FirstPersonArms, EntriesCarryTheControllersMarksAndPlayTheirClips) {
    struct TCase {
        const char* entry;
        std::set<std::string> marks;
        const char* clip;
        bool loop;
    };
    const TCase cases[] = {
        {"fp_idle", {}, "anim/fp_idle.bin", true},
        {"fp_fire", {"shooting"}, "anim/fp_fire.bin", false},
        {"fp_reload", {"reload", "invalidate_swap_weapon"}, "anim/fp_reload.bin", false},
        {"fp_pistol_fire", {"shooting"}, "anim/fp_pistol_fire.bin", false},
        {"fp_pistol_reload", {"reload", "invalidate_swap_weapon"}, "anim/fp_pistol_reload.bin", false},
        {"fp_ladder", {"do_not_move", "invalidate_swap_weapon"}, "anim/fp_ladder.bin", true},
        {"fp_mg_backshoot", {"back_attack", "do_not_move", "invalidate_input"}, "anim/fp_mg_backshoot.bin", false},
        {"fp_throw_prepare", {"prepare_throw_grenade", "invalidate_swap_weapon"}, "anim/fp_throw_prepare.bin",
         false},
        {"fp_throw", {"throwing_grenade", "invalidate_input"}, "anim/fp_throw.bin", false},
        {"fp_pickup_vehicle", {}, "anim/fp_pickup_vehicle.bin", false},
        {"fp_pickup_weapon", {"invalidate_swap_weapon"}, "anim/fp_pickup_vehicle.bin", false},
        {"fp_swap", {}, "anim/fp_swap.bin", false},
    };
    CAnimationsTable* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetIdle(), TEntityName("fp_idle"));
    EXPECT_EQ(CAnimationsTableProbe(*table).GetAnimations().size(), sizeof(cases) / sizeof(cases[0]))
        << "no other entries";
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.entry);
        CAnimationData* data = table->FindAnimation(TEntityName(test.entry));
        ASSERT_NE(data, nullptr);
        std::set<std::string> marks;
        for (const TEntityName& mark : data->mMarks) marks.insert(mark.GetText());
        EXPECT_EQ(marks, test.marks);
        for (const char* other : {"back_attack", "do_not_move", "invalidate_input", "prepare_throw_grenade",
                                  "throwing_grenade"}) {
            EXPECT_EQ(data->GetHasMark(TEntityName(other)), test.marks.count(other) == 1) << other;
        }
        EXPECT_EQ(data->mLoop, test.loop);
        ASSERT_EQ(data->mModeSettings.size(), 1u) << "one clip whatever the modes";
        const std::vector<TAnimClip>& files = data->mModeSettings.begin()->second.mFiles;
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].mFile, resFileId(test.clip));
        EXPECT_FALSE(anmManager::GetAnim(resFileId(test.clip)).IsNull()) << "the clip is in the package";
    }
}

// The controller's tags and modes lead from idle to each motion, the
// weapon's tags to the rifle's entries or, under "mode_weapon2", the
// pistol's; every one-shot motion comes back to idle (the drawn-back grenade
// goes on to the throw when the launch mode is set). A held trigger fires the
// rifle again after frame 2 of its recoil; the pistol's fire fires again on
// a tap once its snap (frame 2) is over and on a held trigger once the clip
// (frames 0 to 5) is.
TEST_F(FirstPersonArms, TagsAndModesLeadToEachMotionAndBack) {
    CAnimationsTable* table = Table();
    ASSERT_NE(table, nullptr);
    struct TCase {
        const char* entry;
        const char* tag;
        const char* rifle;   // what the rule asks without "mode_weapon2"
        const char* pistol;  // and with it
        uint32_t frame;
    };
    const TCase cases[] = {
        {"fp_idle", "shoot", "goto fp_fire", "goto fp_pistol_fire", 0},
        {"fp_idle", "shootburst", "goto fp_fire", "goto fp_pistol_fire", 0},
        {"fp_idle", "reload", "goto fp_reload", "goto fp_pistol_reload", 0},
        {"fp_idle", "throw", "goto fp_throw_prepare", "goto fp_throw_prepare", 0},
        {"fp_idle", "fp_mg_backshoot", "goto fp_mg_backshoot", "goto fp_mg_backshoot", 0},
        {"fp_idle", "fp_ladder", "goto fp_ladder", "goto fp_ladder", 0},
        {"fp_idle", "pickup_vehicle", "goto fp_pickup_vehicle", "goto fp_pickup_vehicle", 0},
        {"fp_idle", "pickup_weapon", "goto fp_pickup_weapon", "goto fp_pickup_weapon", 0},
        {"fp_idle", "swap_weapon", "goto fp_swap", "goto fp_swap", 0},
        {"fp_idle", "start", "goto start", "goto start", 0},
        {"fp_swap", "start", "goto start", "goto start", 0},
        {"fp_fire", "reload", "goto fp_reload", "goto fp_reload", 0},
        {"fp_fire", "shootburst", "", "", 2},
        {"fp_fire", "shootburst", "restart", "restart", 3},
        {"fp_pistol_fire", "reload", "goto fp_pistol_reload", "goto fp_pistol_reload", 0},
        {"fp_pistol_fire", "shoot", "", "", 2},
        {"fp_pistol_fire", "shoot", "restart", "restart", 3},
        {"fp_pistol_fire", "shootburst", "", "", 5},
        {"fp_pistol_fire", "shootburst", "restart", "restart", 6},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.entry) + " " + test.tag + " at frame " + std::to_string(test.frame));
        CAnimationData* data = table->FindAnimation(TEntityName(test.entry));
        ASSERT_NE(data, nullptr);
        const auto found = data->mLinks.find(TEntityName(test.tag));
        ASSERT_NE(found, data->mLinks.end());
        for (const bool pistol : {false, true}) {
            gr4test::RecordingAnimator animator;
            animator.mFrame = test.frame;
            if (pistol) animator.SetMode(TEntityName("mode_weapon2"), true);
            CEntityIntention intention;
            found->second.Execute(animator, intention);
            const char* expected = pistol ? test.pistol : test.rifle;
            EXPECT_EQ(animator.mCalls, expected[0] == '\0' ? std::vector<std::string>{}
                                                           : std::vector<std::string>{expected})
                << (pistol ? "pistol" : "rifle");
        }
    }
    CAnimationData* idle = table->FindAnimation(TEntityName("fp_idle"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->mEnterLinks.count(TEntityName("mode_ladder")), 1u) << "the ladder mode climbs";
    // A weapon's mode switched smoothly settles while the arms stand idle.
    EXPECT_EQ(idle->mEnterLinks.count(TEntityName("mode_weapon2")), 1u);
    EXPECT_EQ(idle->mLeaveLinks.count(TEntityName("mode_weapon2")), 1u);
    CAnimationData* ladder = table->FindAnimation(TEntityName("fp_ladder"));
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(ladder->mLeaveLinks.count(TEntityName("mode_ladder")), 1u) << "leaving the ladder mode ends the climb";
    CAnimationData* prepare = table->FindAnimation(TEntityName("fp_throw_prepare"));
    ASSERT_NE(prepare, nullptr);
    EXPECT_EQ(prepare->mEnterLinks.count(TEntityName("mode_launch")), 1u) << "the launch mode throws";
    EXPECT_TRUE(prepare->mNextLink.IsEmpty()) << "held drawn back until the launch";
    for (const char* once : {"fp_fire", "fp_reload", "fp_pistol_fire", "fp_pistol_reload", "fp_mg_backshoot",
                             "fp_throw", "fp_pickup_vehicle", "fp_pickup_weapon", "fp_swap"}) {
        SCOPED_TRACE(once);
        CAnimationData* data = table->FindAnimation(TEntityName(once));
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->mNextLink.IsBareName());
        EXPECT_EQ(data->mNextLink.GetBareName(), TEntityName("fp_idle"));
    }
}

// The shot fires with its flash on the recoil's first frame (the rifle's and
// the pistol's); the reload puts the cartridge in on frame 30 of the rifle's
// 40 and on frame 20 of the pistol's 30; boarding happens on frame 6 of the
// 12-frame reach for the vehicle.
TEST_F(FirstPersonArms, FireAndReloadActOnTheirFrames) {
    CAnimationsTable* table = Table();
    ASSERT_NE(table, nullptr);
    struct TCase {
        const char* entry;
        CAnimationData::EActionClass type;
        const char* name;
        uint32_t frame;
        int32_t action;  // the intention's action number, -1 for any
    };
    const TCase cases[] = {
        {"fp_fire", CAnimationData::eActionClassIntention, "", 0, -1},
        {"fp_fire", CAnimationData::eActionClassLocalEffect, "muzzle_flash", 0, -1},
        {"fp_reload", CAnimationData::eActionClassIntention, "", 30, -1},
        {"fp_pistol_fire", CAnimationData::eActionClassIntention, "", 0, -1},
        {"fp_pistol_fire", CAnimationData::eActionClassLocalEffect, "muzzle_flash", 0, -1},
        {"fp_pistol_reload", CAnimationData::eActionClassIntention, "", 20, -1},
        {"fp_pickup_vehicle", CAnimationData::eActionClassIntention, "", 6, 24},
        {"fp_pickup_weapon", CAnimationData::eActionClassIntention, "", 6, 23},
        {"fp_swap", CAnimationData::eActionClassIntention, "", 6, 30},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.entry) + " " + test.name);
        CAnimationData* data = table->FindAnimation(TEntityName(test.entry));
        ASSERT_NE(data, nullptr);
        bool found = false;
        for (const CAnimationData::TAction& action : data->mActions) {
            if (action.mClass != test.type || (test.name[0] != '\0' && action.mName != TEntityName(test.name))) {
                continue;
            }
            found = true;
            if (test.action >= 0) {
                EXPECT_EQ(action.mType, test.action);
            }
            EXPECT_EQ(action.mTrigger, CAnimationData::eTriggerFrame);
            EXPECT_EQ(action.mTriggerFrame, test.frame);
        }
        EXPECT_TRUE(found);
    }
}

// Both player templates, the single player's and the match's own player,
// play the arms' table (never the mode animator); the match's pistol
// is the arms' "mode_weapon2" weapon and fires through them.
TEST_F(FirstPersonArms, BothPlayerTemplatesPlayTheArms) {
    CAnimationsTable* table = Table();
    ASSERT_NE(table, nullptr);
    // A made player becomes the level's player: the arena's own is put back
    // before the made one is deleted, so the level never holds a freed one.
    CEntityImpl* arenaPlayer = mArena->GetPlayerEntity();
    for (const char* name : {"player", "player_mp"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(mArena->GetEntityFactory(), nullptr) << "a loaded level has its factory";
        CEntity made = mArena->GetEntityFactory()->CreateEntity(TEntityName("made"), TEntityName(name),
                                                                GPosQuat<float>(), nullptr);
        mArena->SetPlayerEntity(arenaPlayer);
        ASSERT_TRUE(made);
        auto* animator = dynamic_cast<CAnimator*>(made.GetAnimator());
        EXPECT_NE(animator, nullptr);
        if (animator != nullptr) {
            EXPECT_EQ(animator->GetAnimationsTable(eAnimationsTableEntity), table);
        }
        made.Delete();
    }
    ASSERT_NE(mArena->GetWeaponTable(), nullptr);
    dtl::CRefPtr<CWeapon> pistol = mArena->GetWeaponTable()->CreateWeapon(TEntityName("pistol"));
    ASSERT_TRUE(pistol);
    EXPECT_TRUE(pistol->mSecondMode);
    EXPECT_TRUE(pistol->mShootUsingAnimation);
}

// The view's "Prop1" (the weapon) in the view's own axes.
GPosQuat<float> WeaponPlace(const CEntityState& state) {
    const gfxScnFrame prop = state.GetCharacterObject().GetFrame().FindChild("Prop1", true);
    EXPECT_FALSE(prop.IsEmpty());
    return prop.IsEmpty() ? GPosQuat<float>() : prop.GetLocalPosRot();
}

float Distance(const GPosQuat<float>& a, const GPosQuat<float>& b) {
    const GVec3<float> d = a.mPos - b.mPos;
    const float turn = std::fabs(a.mQuat.x * b.mQuat.x + a.mQuat.y * b.mQuat.y + a.mQuat.z * b.mQuat.z +
                                 a.mQuat.w * b.mQuat.w);
    return std::max(Length(d), 1.0f - std::min(1.0f, turn));
}

// The player's animator plays the arms' table on the first-person view, with
// the player's own rifle and with the match's pistol put in its hands
// through the weapon-set action: a tap on fire plays the weapon's fire entry
// and fires one round, a held trigger fires on at the weapon's pace; a reload asked through the controller plays the
// weapon's reload, the cartridge goes in on the tick its mark's frame plays
// and not before, the weapon dips on the way and is back at rest once the
// clip is over.
TEST_F(FirstPersonArms, EachWeaponFiresThroughItsClipAndReloadsOnItsMark) {
    struct TCase {
        const char* weapon;  // put in slot 0; null: the player's own rifle
        bool weapon2;
        const char* fire;
        const char* reload;
        uint32_t heldRounds;  // fired by a trigger held 30 ticks
        uint32_t mark;
        float dip;
    };
    const TCase cases[] = {
        {nullptr, false, "fp_fire", "fp_reload", 10, 30, 0.1f},
        {"pistol", true, "fp_pistol_fire", "fp_pistol_reload", 5, 20, 0.06f},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.weapon != nullptr ? test.weapon : "rifle");
        if (mArena != nullptr) CLevel(mArena).End();
        mArena = LoadPackagedArenaPastItsIntro();
        ASSERT_NE(mArena, nullptr);
        CEntityImpl* player = mArena->GetPlayerEntity();
        ASSERT_NE(player, nullptr);
        auto* controller = dynamic_cast<CPlayerController*>(player->mController);
        ASSERT_NE(controller, nullptr);
        auto* animator = dynamic_cast<CAnimator*>(CEntity(player).GetAnimator());
        ASSERT_NE(animator, nullptr) << "the player plays the arms' table";
        EXPECT_EQ(animator->GetAnimationsTable(eAnimationsTableEntity),
                  mArena->GetAnimationTables()->GetAnimationsTable(resFileId("data/anim/fp_arms.bin")));
        auto tick = [&]() {
            mArena->OnTick();
            mArena->OnFrame(33, 1.0f);
        };
        CEntityState& state = player->mState;
        if (test.weapon != nullptr) {
            ASSERT_NE(mArena->GetWeaponTable(), nullptr);
            dtl::CRefPtr<CWeapon> given = mArena->GetWeaponTable()->CreateWeapon(TEntityName(test.weapon));
            ASSERT_TRUE(given);
            given->RefillAmmo();
            given->Reload();
            state.SetWeapon(eWeaponPrimary0, given.Get());
            player->mIntention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, eWeaponPrimary0};
        }
        for (int i = 0; i < 3; ++i) tick();
        EXPECT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle"));
        EXPECT_EQ(animator->IsModeSet(TEntityName("mode_weapon2")), test.weapon2);
        CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
        ASSERT_NE(weapon, nullptr);
        if (test.weapon != nullptr) {
            EXPECT_EQ(weapon->mName, TEntityName(test.weapon));
        }
        EXPECT_TRUE(weapon->mShootUsingAnimation) << "the weapon fires through the arms";
        ASSERT_GT(weapon->mLoadedBullets, 5u);
        ASSERT_GT(weapon->mSpareBullets, 5u);
        const GPosQuat<float> rest = WeaponPlace(state);

        const uint32_t full = weapon->mLoadedBullets;
        controller->mInput.mCommand.fire = CPlayerInput::eFireTapped;
        controller->mInput.mCommand.fireChanged = true;
        std::set<std::string> played;
        for (int i = 0; i < 4; ++i) {
            tick();
            played.insert(animator->GetCurrentAnimation().GetText());
        }
        EXPECT_EQ(played.count(test.fire), 1u) << "the tap plays the weapon's fire entry";
        EXPECT_EQ(weapon->mLoadedBullets + 1, full) << "one round fired";
        for (int i = 0; i < 20 && animator->GetCurrentAnimation() != TEntityName("fp_idle"); ++i) tick();
        ASSERT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle"));
        EXPECT_EQ(weapon->mLoadedBullets + 1, full) << "the tap fired once";

        // A trigger held for a second fires one round every few ticks (the
        // rifle's recoil restarts after its frame 2, the pistol's snap after
        // its frame 5), and its release ends the fire clip.
        const uint32_t beforeHeld = weapon->mLoadedBullets;
        for (int i = 0; i < 30; ++i) {
            controller->mInput.mCommand.fire = CPlayerInput::eFireHeld;
            controller->mInput.mCommand.fireChanged = i == 0;
            tick();
        }
        EXPECT_EQ(beforeHeld - weapon->mLoadedBullets, test.heldRounds) << "rounds a held second fires";
        controller->mInput.mCommand.fire = CPlayerInput::eFireReleased;
        controller->mInput.mCommand.fireChanged = true;
        for (int i = 0; i < 20 && animator->GetCurrentAnimation() != TEntityName("fp_idle"); ++i) tick();
        ASSERT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle")) << "the release ends the fire";

        weapon->mLoadedBullets = full - 5;
        controller->mInput.GenerateReloadWeaponEvent();
        tick();
        ASSERT_EQ(animator->GetCurrentAnimation(), TEntityName(test.reload)) << "the reload tag plays the reload";
        float lowest = rest.mPos.z;
        int reloadedAt = -1;
        for (int ticks = 0; ticks < 60 && animator->GetCurrentAnimation() == TEntityName(test.reload); ++ticks) {
            // The frame this tick plays.
            const uint32_t frame = animator->GetFrame();
            tick();
            if (weapon->mLoadedBullets == full && reloadedAt < 0) reloadedAt = int(frame);
            if (frame < test.mark) {
                EXPECT_EQ(weapon->mLoadedBullets, full - 5) << "not yet on frame " << frame;
            }
            lowest = std::min(lowest, WeaponPlace(state).mPos.z);
        }
        EXPECT_EQ(reloadedAt, int(test.mark)) << "the cartridge goes in on the mark's frame";
        EXPECT_EQ(weapon->mLoadedBullets, full);
        EXPECT_LT(lowest, rest.mPos.z - test.dip) << "the weapon dips to change the magazine";
        EXPECT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle")) << "back to idle after the clip";
        // The idle's blend in, then at rest.
        for (int i = 0; i < 10; ++i) tick();
        EXPECT_LT(Distance(WeaponPlace(state), rest), 1e-5f) << "the weapon is back at rest";
    }
}

}  // namespace

namespace {

// Another device's player copy: a weapon pick-up its device was granted
// sets the "pickup_weapon" animation from every stance, whose entry posts
// the pick-up action (the exchange) and goes back to the stance.
TEST_F(FirstPersonArms, ARemotePlayersCopyTakesAGrantedPickupFromEveryStance) {
    mArena = LoadPackagedArena();
    ASSERT_NE(mArena, nullptr);
    CAnimationsTable* table =
        mArena->GetAnimationTables()->GetAnimationsTable(resFileId("data/anim/remote_player.bin"));
    ASSERT_NE(table, nullptr);
    for (const char* stance : {"idle", "crouched", "aim", "crouched_aim"}) {
        SCOPED_TRACE(stance);
        CAnimationData* data = table->FindAnimation(TEntityName(stance));
        ASSERT_NE(data, nullptr);
        const auto found = data->mLinks.find(TEntityName("pickup_weapon"));
        ASSERT_NE(found, data->mLinks.end()) << "the pick-up is not lost in this stance";
        gr4test::RecordingAnimator animator;
        CEntityIntention intention;
        found->second.Execute(animator, intention);
        EXPECT_EQ(animator.mCalls, std::vector<std::string>{"goto tp_pickup_weapon"});
    }
    CAnimationData* pickup = table->FindAnimation(TEntityName("tp_pickup_weapon"));
    ASSERT_NE(pickup, nullptr);
    const auto posts = std::count_if(pickup->mActions.begin(), pickup->mActions.end(),
                                     [](const CAnimationData::TAction& action) {
                                         return action.mClass == CAnimationData::eActionClassIntention &&
                                                action.mType == eActionPickupWeapon &&
                                                action.mTrigger == CAnimationData::eTriggerFrame;
                                     });
    EXPECT_EQ(posts, 1) << "the entry makes the exchange once";
    EXPECT_FALSE(pickup->mLoop);
    EXPECT_FALSE(pickup->mNextLink.IsEmpty()) << "and goes back to the stance";
}

}  // namespace
