// Global gameplay tuning that belongs to no weapon, enemy or level: player
// movement and recovery, damage from behind, touch turning, HUD timings, AI
// and camera tuning. Loaded from the "game_params" dictionary of the level
// list file; game code reads the fields directly. Each level plays on a copy
// taken at its start (its god mode is its own). Main thread only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace GR4 {

struct TGameParams {
    static constexpr const char* kSingletonName = "TGameParams";
    TGameParams() = default;

    // Reads every key of the dictionary; a missing or mistyped key takes its
    // default (see the fields), an empty lock gives every default. Never fails.
    void Load(const res::CResLock& params);

    bool mGodMode = false;  // read only while false (the mode may set it first)
    bool mChangePhysicsRadius = true;
    float mPlayerBackDamageFactor = 1.0f;
    uint32_t mPlayerTicksBeforeRecovery = 0;         // default 2 s in ticks
    uint32_t mPlayerTicksPerRecovery = 0;            // default 8
    uint32_t mPlayerTicksPerRecoveryIncrement = 0;   // default 8, at least 1
    float mShowBloodFraction = 0.0f;                 // "show_blood_percent" / 100, default 0.25
    float mTurningScale = 0.0f;                      // default 2.0
    float mAllyShootDistance = 0.0f;
    float mPlayerSpeed = 0.0f;                       // default 6.0
    float mPlayerCrouchSpeed = 0.0f;                 // default 2.0
    float mMaxTargetingDistFromLastPlayerPosSq = 4.0f;  // squared; kept without the key
    int32_t mAlertnessNotifyOnHit = -1;              // ticks; kept without the key
    float mCrouchFootstepVolume = 0.5f;
    float mWeaponInertia = 0.2f;
    float mTargetImpactTime = 0.0f;                  // default 0.05
    float mAutotargetCapsuleScale = 0.0f;            // default 2.0
    float mCoverPositionProb[3] = {0.0f, 0.0f, 0.0f};
    int32_t mObjectiveMessageTime = 0;               // ticks, default 2 s
    // A level's start value (the HUD's, which its script may change), default 25.0.
    float mDefaultObjectiveVisibilityDistance = 0.0f;
    bool mShowAllCutscenes = false;
    GVec3<float> mMovementStickAlpha{0.0f, 0.0f, 0.0f};  // default (1, 1, 1)
};

}  // namespace GR4
}  // namespace vdl
