// The controller of a remote player's entity. It keeps what the match hands
// it of the remote player's device (poses, shots, life, weapon swaps,
// reloads, stance, aim, grenades, launched projectiles: records the match
// decoded and took, INetPlayerFeed); the next tick turns them into actions of
// the entity's intention. The hits on the player are the match logic's to
// check and show; the player's life is what the match tells. At death the
// entity passes to a network corpse.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/IEntityController.h"
#include "scene/controllers/CNetProjectileController.h"
#include "scene/IShooterController.h"
#include "scene/controllers/NetFeeds.h"
#include "utils/GameMath.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;

class CNetPlayerController : public IEntityController, public INetPlayerFeed, public IShooterController {
public:
    // The largest squared distance to the target that is still walked.
    static constexpr float kMaxPosSqDeviation = 4.0f;
    // A copy that stands off its owner's last reported place by more than
    // this (metres, across the floor) once its owner has sent nothing new
    // for kSettleTicks, its walk there blocked or cut short, is put there.
    static constexpr float kConvergence = 0.02f;
    static constexpr uint32_t kSettleTicks = 15;
    static constexpr uint8_t kGamePlayerIdUnset = 255;

    CNetPlayerController();
    ~CNetPlayerController() override;

    void InitPosition(const GPosQuat<float>& pose);
    // Forgets every pending change; the session names the player (and
    // carries his projectiles' owner to their controllers).
    void ConfigureNetwork(const krtNetInt64& playerId, comGameSession& session);
    // Bit 0 crouched, bit 1 aiming, bit 2 "mode_weapon2".
    void UpdateFromFlags(uint8_t flags);
    void HandleSwapWeapon(uint32_t slot, CEntityIntention& intention, CEntityAwareness& awareness);
    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerNetPlayer; }

    // The player's name as the session lists it, "?" when it lists none.
    const char* PlayerName() const;

    // IShooterController: the shot's stance is the entity's, no target held.
    bool GetShooterStance(bool&, bool&) const override { return false; }
    CEntity GetAimAssistTarget() const override { return CEntity(); }
    const char* GetShooterName() const override { return PlayerName(); }

    // INetPlayerFeed.
    void OnMove(const TMoveInfo& move) override;
    void OnTeleport(const GPosQuat<float>& pose) override;
    void OnShot(const GVec3<float>& target) override;
    void OnLife(float life) override;
    void OnSwapWeapon(uint32_t slot) override;
    void OnReload(uint32_t count) override;
    void OnCrouch(bool crouched) override;
    void OnAimMode(bool on) override;
    void OnLaunchGrenade() override;
    void OnCreateProjectile(const TProjectileInfo& projectile) override;

    comGameSession mSession;
    krtNetInt64 mPlayerId;
    uint8_t mGamePlayerId = kGamePlayerIdUnset;
    GVec3<float> mLastPosition{0.0f, 0.0f, 0.0f};
    GVec3<float> mLastAngles{0.0f, 0.0f, 0.0f};
    bool mExtrapolate = false;
    bool mNewPose = false;
    bool mTeleport = false;
    GVec3<float> mTargetPosition{0.0f, 0.0f, 0.0f};
    GQuat mTargetOrientation;
    GVec3<float> mVelocity{0.0f, 0.0f, 0.0f};
    // A target to converge on (the owner's last place) and the ticks since
    // it was last reported.
    bool mHasTarget = false;
    uint32_t mSettleTicks = 0;
    // The last point shot at this tick, the lives told, the last slot.
    bool mShot = false;
    GVec3<float> mShotTarget{0.0f, 0.0f, 0.0f};
    std::vector<float> mLives;
    bool mSwapWeapon = false;
    uint32_t mSwapSlot = 0;
    uint32_t mReloadCount = 0;
    bool mCrouchChanged = false;
    bool mCrouch = false;
    bool mAimChanged = false;
    bool mAim = false;
    bool mWeapon2ModeChanged = false;
    bool mWeapon2Mode = false;
    bool mLaunchGrenade = false;
    bool mCreateProjectile = false;
    TProjectileInfo mProjectile;

private:
    void ResetPending();
    void CreateProjectile(CEntityAwareness& awareness, CEntityIntention& intention);
};

}  // namespace GR4
}  // namespace vdl
