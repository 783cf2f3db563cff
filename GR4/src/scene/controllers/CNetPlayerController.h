// The controller of a remote player's entity. Its handlers keep what the
// remote player's device reports (poses, shots, life, weapon swaps, reloads,
// stance, aim, grenades, launched projectiles), each checked against the
// connection it came over; the next tick turns it into actions of the
// entity's intention. The hits on the player are the match logic's to check
// and show; the player's life is only what its own device reports. At death
// the entity passes to a network corpse.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/IEntityController.h"
#include "scene/controllers/CNetProjectileController.h"
#include "utils/GameMath.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;

class CNetPlayerController : public IEntityController {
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
    // Forgets every pending change and binds the twelve messages on the
    // session's container; nothing is bound without a connection.
    void ConfigureNetwork(const krtNetInt64& playerId, comGameSession& session);
    // Bit 0 crouched, bit 1 aiming, bit 2 "mode_weapon2".
    void UpdateFromFlags(uint8_t flags);
    void HandleSwapWeapon(uint32_t slot, CEntityIntention& intention, CEntityAwareness& awareness);
    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerNetPlayer; }

    // The player's name as the session lists it, "?" when it lists none.
    const char* PlayerName() const;
    // Whether a message came from this player's device.
    bool IsFromPlayer(const krtNetResponseParams& params) const;

    void Callback_POWTeleport(krtNetResponseParams* params);
    void Callback_POWMove(krtNetResponseParams* params);
    void Callback_PlayerShoot(krtNetResponseParams* params);
    void Callback_PlayerState(krtNetResponseParams* params);
    void Callback_PlayerSwapWeapon(krtNetResponseParams* params);
    void Callback_PlayerReload(krtNetResponseParams* params);
    void Callback_PlayerCrouch(krtNetResponseParams* params);
    void Callback_PlayerStand(krtNetResponseParams* params);
    void Callback_PlayerLaunchGrenade(krtNetResponseParams* params);
    void Callback_PlayerCreateProjectile(krtNetResponseParams* params);
    void Callback_PlayerAimModeChanged(krtNetResponseParams* params);

    comGameSession mSession;
    krtNetInt64 mPlayerId;
    krtNetMsgDescContainer mMessages;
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
    std::vector<krtNetData> mShootMessages;
    std::vector<krtNetData> mStateMessages;
    std::vector<krtNetData> mSwapWeaponMessages;
    uint32_t mReloadCount = 0;
    bool mCrouchChanged = false;
    bool mCrouch = false;
    bool mAimChanged = false;
    bool mAim = false;
    bool mWeapon2ModeChanged = false;
    bool mWeapon2Mode = false;
    bool mLaunchGrenade = false;
    krtNetData mCreateProjectile;
    CNetRefusals mRefusals;

private:
    void ResetPending();
    // A fixed-size record of type T addressed (byte 0) to this player, from
    // its device; refused (counted) otherwise. Null when not accepted.
    template <class T>
    const uint8_t* Addressed(krtNetResponseParams* params, const char* name);
    // The network id message of this player, from its device.
    bool AddressedById(krtNetResponseParams* params, const char* name);
    void Refuse(const krtNetResponseParams& params, const char* name);
    void CreateProjectile(CEntityAwareness& awareness, CEntityIntention& intention);
};

}  // namespace GR4
}  // namespace vdl
