// The player's first-person arms' animation table from the content package:
// its entries, the marks the player controller reads, the links its tags
// and modes take, and the clips each entry plays; and the player's animator
// playing it on the first-person view through the controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GR4/app/CSingleton.h"
#include "GR4/entity/CEntity.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/level/CLevel.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/scene/controllers/CPlayerController.h"
#include "GR4/scene/puppeteers/CAnimationsTable.h"
#include "GR4/scene/puppeteers/CAnimator.h"
#include "GR4/standin/CWeapon.h"
#include "LevelFixture.h"
#include "anm/CManager.h"
#include "gfx/gfxScnFrame.h"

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
        return CSingleton<CAnimationTableLibrary>::Get().GetAnimationsTable(resFileId("data/anim/fp_arms.bin"));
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
        {"fp_ladder", {"do_not_move", "invalidate_swap_weapon"}, "anim/fp_ladder.bin", true},
        {"fp_mg_backshoot", {"back_attack", "do_not_move", "invalidate_input"}, "anim/fp_mg_backshoot.bin", false},
        {"fp_throw_prepare", {"prepare_throw_grenade", "invalidate_swap_weapon"}, "anim/fp_throw_prepare.bin",
         false},
        {"fp_throw", {"throwing_grenade", "invalidate_input"}, "anim/fp_throw.bin", false},
        {"fp_pickup_vehicle", {}, "anim/fp_pickup_vehicle.bin", false},
    };
    CAnimationsTable* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetIdle(), TEntityName("fp_idle"));
    EXPECT_EQ(table->GetAnimations().size(), sizeof(cases) / sizeof(cases[0])) << "no other entries";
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

// The controller's tags and modes lead from idle to each motion, and every
// one-shot motion comes back to idle (the drawn-back grenade goes on to the
// throw when the launch mode is set).
TEST_F(FirstPersonArms, TagsAndModesLeadToEachMotionAndBack) {
    CAnimationsTable* table = Table();
    ASSERT_NE(table, nullptr);
    CAnimationData* idle = table->FindAnimation(TEntityName("fp_idle"));
    ASSERT_NE(idle, nullptr);
    const std::pair<const char*, const char*> links[] = {
        {"shoot", "fp_fire"},     {"shootburst", "fp_fire"},           {"reload", "fp_reload"},
        {"throw", "fp_throw_prepare"}, {"fp_mg_backshoot", "fp_mg_backshoot"}, {"fp_ladder", "fp_ladder"},
        {"pickup_vehicle", "fp_pickup_vehicle"},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.first);
        const auto found = idle->mLinks.find(TEntityName(link.first));
        ASSERT_NE(found, idle->mLinks.end());
        ASSERT_TRUE(found->second.IsBareName());
        EXPECT_EQ(found->second.GetBareName(), TEntityName(link.second));
    }
    EXPECT_EQ(idle->mEnterLinks.count(TEntityName("mode_ladder")), 1u) << "the ladder mode climbs";
    CAnimationData* ladder = table->FindAnimation(TEntityName("fp_ladder"));
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(ladder->mLeaveLinks.count(TEntityName("mode_ladder")), 1u) << "leaving the ladder mode ends the climb";
    CAnimationData* prepare = table->FindAnimation(TEntityName("fp_throw_prepare"));
    ASSERT_NE(prepare, nullptr);
    EXPECT_EQ(prepare->mEnterLinks.count(TEntityName("mode_launch")), 1u) << "the launch mode throws";
    EXPECT_TRUE(prepare->mNextLink.IsEmpty()) << "held drawn back until the launch";
    for (const char* once : {"fp_fire", "fp_reload", "fp_mg_backshoot", "fp_throw", "fp_pickup_vehicle"}) {
        SCOPED_TRACE(once);
        CAnimationData* data = table->FindAnimation(TEntityName(once));
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->mNextLink.IsBareName());
        EXPECT_EQ(data->mNextLink.GetBareName(), TEntityName("fp_idle"));
    }
}

// The shot fires with its flash on the recoil's first frame; the reload
// puts the cartridge in on frame 30 of its 40; boarding happens on frame 6
// of the 12-frame reach for the vehicle.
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
        {"fp_pickup_vehicle", CAnimationData::eActionClassIntention, "", 6, 24},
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

// The view's "Prop1" (the rifle) in the view's own axes.
GPosQuat<float> RiflePlace(const CEntityState& state) {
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

// The player's animator plays the arms' table on the first-person view: a
// reload asked through the controller plays "fp_reload", the cartridge goes
// in on the tick its frame-30 mark plays and not before, the rifle dips on
// the way and is back at rest once the clip is over.
TEST_F(FirstPersonArms, ReloadFillsTheCartridgeOnItsMarkAndTheRifleComesBackToRest) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    CEntityImpl* player = mArena->GetPlayerEntity();
    ASSERT_NE(player, nullptr);
    auto* controller = dynamic_cast<CPlayerController*>(player->mController);
    ASSERT_NE(controller, nullptr);
    auto* animator = dynamic_cast<CAnimator*>(CEntity(player).GetAnimator());
    ASSERT_NE(animator, nullptr) << "the player plays the arms' table";
    EXPECT_EQ(animator->GetAnimationsTable(eAnimationsTableEntity),
              CSingleton<CAnimationTableLibrary>::Get().GetAnimationsTable(resFileId("data/anim/fp_arms.bin")));
    auto tick = [&]() {
        mArena->OnTick();
        mArena->OnFrame(33, 1.0f);
    };
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle"));
    CEntityState& state = player->mState;
    CWeapon* rifle = state.GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    ASSERT_GT(rifle->mLoadedBullets, 5u);
    ASSERT_GT(rifle->mSpareBullets, 5u);
    const GPosQuat<float> rest = RiflePlace(state);
    const uint32_t full = rifle->mLoadedBullets;
    rifle->mLoadedBullets -= 5;
    controller->mInput.GenerateReloadWeaponEvent();
    tick();
    ASSERT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_reload")) << "the reload tag plays the reload";
    float lowest = rest.mPos.z;
    int reloadedAt = -1;
    for (int ticks = 0; ticks < 60 && animator->GetCurrentAnimation() == TEntityName("fp_reload"); ++ticks) {
        // The frame this tick plays.
        const uint32_t frame = animator->GetFrame();
        tick();
        if (rifle->mLoadedBullets == full && reloadedAt < 0) reloadedAt = int(frame);
        if (frame < 30) {
            EXPECT_EQ(rifle->mLoadedBullets, full - 5) << "not yet on frame " << frame;
        }
        lowest = std::min(lowest, RiflePlace(state).mPos.z);
    }
    EXPECT_EQ(reloadedAt, 30) << "the cartridge goes in on the mark's frame";
    EXPECT_EQ(rifle->mLoadedBullets, full);
    EXPECT_LT(lowest, rest.mPos.z - 0.1f) << "the rifle dips to change the magazine";
    EXPECT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle")) << "back to idle after the clip";
    // The idle's blend in, then at rest.
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_LT(Distance(RiflePlace(state), rest), 1e-5f) << "the rifle is back at rest";
}

}  // namespace
