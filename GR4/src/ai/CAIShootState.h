// The foot soldier's fight ("shoot"): target acquisition, taking the cover
// area it stands in, stepping out to aim, sniping with a laser sight, firing
// bursts or strafing, switching to the hand grenade after repeated misses,
// reloading, and returning to cover. One phase runs per tick.
#pragma once

#include <cstdint>

#include "ai/CAIState.h"
#include "entity/LogicMapTypes.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

class CWeapon;

class CAIShootState : public CAIState {
public:
    struct TShootMode {
        // "shootburst" (a number of ticks) or "shoot" (a number of rounds).
        TEntityName mName;
        TRandValueInt32 mRange{-1, 0};
        int32_t mRemaining = 0;

        bool Load(const res::CResLock& mode, bool alternate);
        bool IsBurst() const;
    };

    struct TSnipingParams {
        float mAcceleration = 0.025f;
        float mFriction = 0.9f;
        float mMaxSpeed = 0.5f;
    };

    enum EAnimMode : uint16_t {
        eAnimModeCover = 1,
        eAnimModeCrouch = 2,
        eAnimModeWeapon2 = 4,
        eAnimModeCornerLeft = 8,
        eAnimModeCornerRight = 16,
        eAnimModePoleLeft = 32,
        eAnimModePoleRight = 64,
        eAnimModeStandLeft = 128,
        eAnimModeStandRight = 256,
        eAnimModeCrouchLeft = 512,
        eAnimModeCrouchRight = 1024,
    };

    enum EShootPhase : int32_t {
        ePhaseNone = -1,
        ePhaseTargeting = 0,
        ePhaseCheckingCover = 1,
        ePhaseCover = 2,
        ePhaseCrouching = 3,
        ePhaseAim = 4,
        ePhaseSniping = 5,
        ePhaseShoot = 6,
        ePhaseStrafe = 7,
        ePhaseReloading = 8,
        ePhaseReturningToCover = 9,
    };

    // One strafe step along the cover's side.
    static constexpr float kStrafeStep = 0.656f;
    // Ticks of a strafe per step.
    static constexpr int32_t kStrafeTicksPerStep = 54;

    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;
    void OnFinish(const TEntityName& next, EType nextType, CEntityAwareness& awareness,
                  CEntityIntention& intention) override;
    int GetDrawDebugText(const TEntityName& behaviour, const CEntityAwareness& awareness, char* buffer,
                         uint32_t size) const override;

    static const char* GetPhaseName(int32_t phase);
    static const char* GetAnimModeName(uint32_t mode);
    // The side mode set, in the order 8, 16, 32, 64, 512, 1024, 128, 256; 0: none.
    uint16_t GetSideMode() const;

    // The strafe steps the cover box leaves along `side` from `start`: each
    // step kStrafeStep further along the side's horizontal part, at the box's
    // centre height; counting stops at the first step outside the box's
    // horizontal extent. A side without horizontal part gives 0. `out` takes
    // the farthest step.
    static uint32_t CalculateAvailableStrafeSteps(const TArea& area, const GVec3<float>& side,
                                                  const GVec3<float>& start, GVec3<float>& out);

    void SetAnimationMode(uint32_t mode, bool set, CEntityIntention& intention);
    void InitCover(const CEntityAwareness& awareness, CEntityIntention& intention, uint16_t sideMode);
    uint16_t ChooseCoverPosition(CEntityAwareness& awareness);
    bool IsPlayerOnOurCoverSide(const CEntityAwareness& awareness) const;
    bool HasToMove(const CEntityAwareness& awareness) const;
    void InitReturnToCover(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateReturningToCover(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateTargeting(CEntityAwareness& awareness, CEntityIntention& intention);
    void CheckCover(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateCover(CEntityAwareness& awareness, CEntityIntention& intention);
    void PrepareToFinish(CEntityAwareness& awareness, CEntityIntention& intention);
    void InitAim(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateAim(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateSniping(CEntityAwareness& awareness, CEntityIntention& intention);
    void PrepareToShoot(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateShoot(CEntityAwareness& awareness, CEntityIntention& intention);
    bool InitStrafe(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateReloading(CEntityAwareness& awareness, CEntityIntention& intention);
    bool HasToChangeWeapon(const CEntityAwareness& awareness) const;
    static GVec3<float> GetTargetPosition(const CEntityAwareness& awareness, const CEntity& target,
                                          const CWeapon* weapon);

    TRandValueInt32 mAimTime{-1, 0};
    TRandValueInt32 mSnipingTime{-1, 0};
    TRandValueInt32 mCoverTime{-1, 0};
    TShootMode mMode;
    TShootMode mAltMode;
    TRandValueInt32 mMissesToChange{-1, 0};
    bool mUseAltWeaponFirst = false;
    bool mUseAltWeaponAlways = false;
    bool mAutoReload = true;
    TSnipingParams mSnipingParams;
    TEntityName mAimModule;
    float mAltWeaponMinDist = 0.0f;
    TArea* mCoverArea = nullptr;
    ECoverType mCoverType = COVER_UNKNOWN;
    uint32_t mReturnShootPos = SHOOT_POS_NONE;
    GVec3<float> mReturnPoint{0.0f, 0.0f, 0.0f};
    uint32_t mCurShootPos = SHOOT_POS_CROUCH_CENTER;
    uint32_t mNextShootPos = SHOOT_POS_CROUCH_CENTER;
    float mCoverPositionProb[3] = {1.0f, 1.0f, 1.0f};
    float mSavedRunSpeed = -1.0f;
    float mSavedStopSpeed = -1.0f;
    TEntityName mAnimTag;
    int32_t mPhase = ePhaseNone;
    int32_t mTimer = 0;
    uint32_t mAimTicks = 0;
    uint32_t mReloadTicks = 0;
    uint32_t mRemainingMisses = 0;
    GVec3<float> mLaserPoint{1000000.0f, 1000000.0f, 1000000.0f};
    GVec3<float> mLaserVelocity{0.0f, 0.0f, 0.0f};
    GVec3<float> mLaserStep{0.0f, 0.0f, 0.0f};
    int32_t mLaserEffect = -1;
    uint16_t mAnimModes = 0;
    uint16_t mAnimModesAtFinish = 0;
    bool mFirstShot = true;
    bool mTargetSwitched = false;
    bool mPhaseJustEntered = false;
    bool mEnteredFromOtherKind = true;
    GVec3<float> mStrafePoint{0.0f, 0.0f, 0.0f};

private:
    TShootMode& ActiveMode() { return (mAnimModes & eAnimModeWeapon2) != 0 ? mAltMode : mMode; }
    void ClearCover(CEntityIntention& intention);
    // Without a cover area, or with the target on its side (allies aside),
    // the cover is left and aiming starts: true.
    bool AimInTheOpen(CEntityAwareness& awareness, CEntityIntention& intention);
    void Finish() { mFinished = true; }
};

}  // namespace GR4
}  // namespace vdl
