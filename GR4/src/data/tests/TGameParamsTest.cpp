// Game parameters read from resource text: every key's conversion and
// default, the keys read only when present, and the packaged level list's
// "game_params".
#include "data/TGameParams.h"

#include <gtest/gtest.h>

#include <string>

#include "ids/GIDs.h"
#include "GuiResFixture.h"
#include "PackageResources.h"

namespace {

using guitest::TextRes;
using vdl::GR4::TGameParams;

// God mode is set before the load, since the load looks at its current value to decide whether to
// read the key. The result is returned by value after the text resource is gone.
TGameParams Loaded(const std::string& text, bool godMode = false) {
    TextRes file(text);
    TGameParams params;
    params.mGodMode = godMode;
    params.Load(file.Root());
    return params;
}

}  // namespace

TEST(GameParams, EmptyDictionaryGivesTheLoadDefaults) {
    const TGameParams params = Loaded("{ }");
    EXPECT_FALSE(params.mGodMode);
    EXPECT_TRUE(params.mChangePhysicsRadius);
    EXPECT_EQ(params.mPlayerBackDamageFactor, 1.0f);
    EXPECT_EQ(params.mPlayerTicksBeforeRecovery, 60u) << "2 seconds of 30 ticks";
    EXPECT_EQ(params.mPlayerTicksPerRecovery, 8u);
    EXPECT_EQ(params.mPlayerTicksPerRecoveryIncrement, 8u);
    // The key is a percentage and the member a fraction, so the default stands for 25 percent.
    EXPECT_FLOAT_EQ(params.mShowBloodFraction, 0.25f);
    EXPECT_EQ(params.mTurningScale, 2.0f);
    EXPECT_EQ(params.mAllyShootDistance, 0.0f);
    EXPECT_EQ(params.mPlayerSpeed, 6.0f);
    EXPECT_EQ(params.mPlayerCrouchSpeed, 2.0f);
    // The member holds a squared distance, so 4 means a distance of 2.
    EXPECT_EQ(params.mMaxTargetingDistFromLastPlayerPosSq, 4.0f) << "kept without the key";
    EXPECT_EQ(params.mAlertnessNotifyOnHit, -1) << "kept without the key";
    EXPECT_EQ(params.mCrouchFootstepVolume, 0.5f);
    EXPECT_EQ(params.mWeaponInertia, 0.2f);
    EXPECT_FLOAT_EQ(params.mTargetImpactTime, 0.05f);
    EXPECT_EQ(params.mAutotargetCapsuleScale, 2.0f);
    // Held in ticks: 60 of them are 2 seconds at 30 ticks a second.
    EXPECT_EQ(params.mObjectiveMessageTime, 60);
    EXPECT_EQ(params.mDefaultObjectiveVisibilityDistance, 25.0f);
    EXPECT_FALSE(params.mShowAllCutscenes);
    EXPECT_EQ(params.mMovementStickAlpha.x, 1.0f);
    EXPECT_EQ(params.mMovementStickAlpha.z, 1.0f);
    EXPECT_EQ(params.mCoverPositionProb[0], 0.0f);

    TGameParams untouched;
    // A lock with nothing behind it must be accepted and act like an empty dictionary, as happens
    // when the looked-up key is missing.
    untouched.Load(vdl::res::CResLock());
    EXPECT_EQ(untouched.mPlayerSpeed, 6.0f) << "an empty lock reads every default";
}

TEST(GameParams, ConversionsOfSingleKeys) {
    // Each row fills one of the three pairs of member pointer and expected value; the pointers
    // left null are skipped by the loop.
    struct TCase {
        const char* text = "";
        float TGameParams::*real = nullptr;
        float expectedReal = 0.0f;
        uint32_t TGameParams::*count = nullptr;
        uint32_t expectedCount = 0;
        int32_t TGameParams::*ticks = nullptr;
        int32_t expectedTicks = 0;
    };
    // The recovery increment is at least 1, so 0 and -5.0 both give 1, and 3.9 is cut to 3. A
    // negative tick count becomes 0 instead of wrapping round. Times are multiplied by 30: 1.5
    // seconds give 45 and 0.5 give 15. The distance 3 is stored as 9, a string gives the default
    // 6, and true reads as 1.
    const TCase cases[] = {
        {"{ .player_ticks_per_recovery_increment 0 }", nullptr, 0, &TGameParams::mPlayerTicksPerRecoveryIncrement, 1},
        {"{ .player_ticks_per_recovery_increment -5.0 }", nullptr, 0, &TGameParams::mPlayerTicksPerRecoveryIncrement, 1},
        {"{ .player_ticks_per_recovery_increment 3.9 }", nullptr, 0, &TGameParams::mPlayerTicksPerRecoveryIncrement, 3},
        {"{ .player_ticks_before_recovery -2 }", nullptr, 0, &TGameParams::mPlayerTicksBeforeRecovery, 0},
        {"{ .player_ticks_per_recovery 12.7 }", nullptr, 0, &TGameParams::mPlayerTicksPerRecovery, 12},
        {"{ .show_blood_percent 40 }", &TGameParams::mShowBloodFraction, 0.4f},
        {"{ .objective_message_time 1.5 }", nullptr, 0, nullptr, 0, &TGameParams::mObjectiveMessageTime, 45},
        {"{ .alertness_notify_on_hit 0.5 }", nullptr, 0, nullptr, 0, &TGameParams::mAlertnessNotifyOnHit, 15},
        {"{ .max_targeting_dist_from_last_player_pos 3 }", &TGameParams::mMaxTargetingDistFromLastPlayerPosSq, 9.0f},
        {"{ .player_back_damage_factor 1.5 }", &TGameParams::mPlayerBackDamageFactor, 1.5f},
        {"{ .player_speed \"fast\" }", &TGameParams::mPlayerSpeed, 6.0f},
        {"{ .player_crouch_speed true }", &TGameParams::mPlayerCrouchSpeed, 1.0f},
        {"{ .ally_shoot_distance 20 }", &TGameParams::mAllyShootDistance, 20.0f},
    };
    for (const TCase& c : cases) {
        const TGameParams params = Loaded(c.text);
        if (c.real != nullptr) {
            // Compared with a small tolerance, because a value such as 40 percent is calculated
            // and need not equal the literal 0.4f bit for bit.
            EXPECT_FLOAT_EQ(params.*c.real, c.expectedReal) << c.text;
        }
        if (c.count != nullptr) {
            EXPECT_EQ(params.*c.count, c.expectedCount) << c.text;
        }
        if (c.ticks != nullptr) {
            EXPECT_EQ(params.*c.ticks, c.expectedTicks) << c.text;
        }
    }
}

TEST(GameParams, ObjectiveDistanceSetsTheDefaultCopy) {
    const TGameParams params = Loaded("{ .objective_visibility_distance 40.0 }");
    EXPECT_EQ(params.mDefaultObjectiveVisibilityDistance, 40.0f);
}

TEST(GameParams, GodModeIsReadOnlyWhileOff) {
    // The three checks cover the rule: off and key 1 turns it on, on stays on despite a 0, and off
    // with 0 stays off.
    EXPECT_TRUE(Loaded("{ .god_mode 1 }").mGodMode);
    EXPECT_TRUE(Loaded("{ .god_mode 0 }", true).mGodMode) << "set by the mode before loading, it stays";
    EXPECT_FALSE(Loaded("{ .god_mode 0 }").mGodMode);
}

TEST(GameParams, CoverProbabilitiesAndStickAlpha) {
    // The defaults differ: a cover slot that is not given is 0, while the stick values are 1.
    struct TCase {
        const char* text = "";
        float cover[3] = {0, 0, 0};
        float alpha[3] = {0, 0, 0};
    };
    // The two arrays treat a wrong length differently. Cover takes what is there, so two values
    // leave slot 2 at 0 and a fourth or fifth is ignored. The stick values are taken only as a
    // full set of three: with two given, all three stay 1.
    const TCase cases[] = {
        {"{ .cover_position_prob [ 0.1 0.2 0.3 0.4 0.5 ] }", {0.1f, 0.2f, 0.3f}, {1, 1, 1}},
        {"{ .cover_position_prob [ 0.6 0.7 ] }", {0.6f, 0.7f, 0}, {1, 1, 1}},
        {"{ .cover_position_prob 0.9 }", {0, 0, 0}, {1, 1, 1}},
        {"{ .movement_stick_alpha [ 0.5 0.25 ] }", {0, 0, 0}, {1, 1, 1}},
        {"{ .movement_stick_alpha [ 0.5 0.25 0.125 ] }", {0, 0, 0}, {0.5f, 0.25f, 0.125f}},
    };
    for (const TCase& c : cases) {
        const TGameParams params = Loaded(c.text);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(params.mCoverPositionProb[i], c.cover[i]) << c.text << " slot " << i;
        }
        // Exact comparison works here, since 0.5, 0.25 and 0.125 have exact binary forms; the
        // cover values such as 0.1 do not.
        EXPECT_EQ(params.mMovementStickAlpha.x, c.alpha[0]) << c.text;
        EXPECT_EQ(params.mMovementStickAlpha.y, c.alpha[1]) << c.text;
        EXPECT_EQ(params.mMovementStickAlpha.z, c.alpha[2]) << c.text;
    }
}

TEST(GameParams, PackagedLevelListParameters) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    const vdl::res::CResLock root = package.Root("levels/config.bin");
    TGameParams params;
    // The parameters are one dictionary inside the level list, so the load gets the lock of that
    // key and not the file's root.
    params.Load(root(vdl::GR4::Key(vdl::GR4::gid_game_params)));
    EXPECT_EQ(params.mPlayerBackDamageFactor, 1.5f);
    EXPECT_EQ(params.mAllyShootDistance, 20.0f);
    EXPECT_EQ(params.mAlertnessNotifyOnHit, 15);
    EXPECT_FLOAT_EQ(params.mCoverPositionProb[1], 0.3f);
    // The same number as the default, so unlike the values above it does not show whether the
    // package sets the key.
    EXPECT_EQ(params.mPlayerTicksBeforeRecovery, 60u);
}
