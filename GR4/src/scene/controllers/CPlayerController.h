// The local player's controller: once per logic tick it turns the touch
// controls and what the entity knows into the entity's actions (moving,
// looking, stance and cover, aiming and firing, weapon swaps, reloads,
// refills and pick-ups), keeps the first-person camera at the player's eyes
// and feeds the HUD. The level also offers it auto-aim candidates once per
// tick and lets it turn the view by the look input once per frame.
// Its tick, view, walking and aiming are in CPlayerController.cpp, the HUD
// feed in CPlayerControllerHud.cpp, the weapons and pick-ups in
// CPlayerControllerWeapons.cpp; the ladder, the charges, the air strike, the
// vehicle (a mounted gun too) and the weapon pick-ups are mode objects of
// their own (CPlayerLadder, CPlayerCharges, CPlayerAirStrike, CPlayerVehicle,
// CPlayerPickup).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "entity/CEntity.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/IEntityController.h"
#include "entity/ILocalPlayerPhases.h"
#include "entity/IPlayerView.h"
#include "entity/TPlayerHudState.h"
#include "scene/CFPSCamera.h"
#include "scene/IPlayerHud.h"
#include "scene/IShooterController.h"
#include "scene/IVehicleRider.h"
#include "scene/controllers/IPlayerHost.h"
#include "scene/controllers/PlayerAirStrike.h"
#include "scene/controllers/PlayerCharges.h"
#include "scene/controllers/PlayerLadder.h"
#include "scene/controllers/PlayerMove.h"
#include "scene/controllers/PlayerPickup.h"
#include "scene/controllers/PlayerTickInput.h"
#include "scene/controllers/PlayerVehicle.h"
#include "scene/input/CPlayerInput.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class CWeapon;
class CVehicle;
class CEntityState;
struct TArea;
struct TGameParams;

struct TPlayerServices {
    // The HUD the player's controls and displays are in: the level's, as it
    // faces its player; not owned, it outlives the controller. Never null.
    IPlayerHud* mHud = nullptr;
    gui::CSettings* mSettings = nullptr;
    IPlayerHost* mHost = nullptr;
    uint32_t mScreenWidth = 480;
    uint32_t mScreenHeight = 320;
    // The tuning of the player's level, whose run and crouch speeds the
    // controller takes when it is made (not read later); null: the defaults.
    const TGameParams* mGameParams = nullptr;
};

class CPlayerController : public IEntityController,
                          public ILocalPlayerPhases,
                          public IHostedPlayer,
                          public IVehicleRider,
                          public IShooterController,
                          private IPlayerModeOwner {
public:
    struct TAutoAimTarget {
        CEntity mEntity;
        float mCosine = 0.0f;
        float mDistanceSq = 0.0f;
    };
    using TCandidate = std::pair<float, TAutoAimTarget>;

    static const char* const kReloadSoundFile;
    // Ticks the view sticks to the assisted enemy after a shot: int(30 x 0.75).
    static const int32_t sAutotargetTime;

    // `services.mHud` must be set.
    explicit CPlayerController(const TPlayerServices& services);
    ~CPlayerController() override;
    CPlayerController(const CPlayerController&) = delete;
    CPlayerController& operator=(const CPlayerController&) = delete;

    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    // After the tick's move and the areas' update: what the player's new
    // place ends (a ladder left for its platform).
    void AfterMove(CEntityAwareness& awareness, CEntityIntention& intention) override;
    // Touches reach the touch controls, placed where the HUD layout draws them.
    void ProcessInput(const krt::input::TInputEvent& event) override;
    // An event the level did not pass on (paused, loading): a touch's end
    // or a key's release lets go of what it held (CPlayerInput::ReleaseTouch
    // and ReleaseKey); every other event is dropped.
    void ReleaseInput(const krt::input::TInputEvent& event) override;
    EControllerType GetType() const override { return eControllerPlayer; }
    // The cameras read the first-person camera's angles and the aim state.
    const IPlayerView* GetPlayerView() const override { return &mView; }
    // The level's phases on its local player: the aim candidates, AfterMove,
    // UpdateHUD and UpdateCameraView.
    ILocalPlayerPhases* GetLocalPlayerPhases() override { return this; }
    // The aim-assist target, its candidates and the knife's victim forget a
    // removed entity.
    uint32_t ForgetEntity(const CEntity& gone) override;

    void SetPosition(const GVec3<float>& position) { mCamera.SetPosition(position); }
    void SetCameraOffset(const GVec3<float>& offset) {
        mEyeOffset = offset;
        mCamera.SetPosition(offset);
    }
    // During a tick, the aim of its command.
    bool IsAiming(bool* changed = nullptr) const {
        const TPlayerTickCommand& command = mTick.Command();
        if (changed != nullptr) *changed = command.aimChanged;
        return command.aim;
    }
    // Re-reads the focus target speed and the input's turning speed, hand
    // and control method; the level calls it when the settings change.
    void UpdateFromSettings();
    // The same, then the target assistance is on or off.
    void UpdateFromSettings(bool targetAssist) override {
        UpdateFromSettings();
        mTargetAssist = targetAssist;
    }
    // The settings store from now on (the level's, not owned; null: none):
    // "focus_target_speed" is written as at construction, then everything is
    // read again.
    void SetSettings(gui::CSettings* settings) override;
    // The game around the controller from now on; the reload sound moves to
    // the new host.
    void SetHost(IPlayerHost* host) override;
    // Aiming on or off as the input keeps it (a script's aim mode): a tick
    // under way reads it at once, else the next tick does, once.
    void SetAim(bool held) {
        mTick.Change([held](TPlayerTickCommand& kept) { kept.SetAim(held); });
    }
    // The next tick takes the yaw from the entity's heading again.
    void ResetYaw() override { mResetYaw = true; }

    // --- view
    void UpdateCameraView(float seconds) override;
    void CenterCameraPitch(float seconds);
    void Recoil(float kick, float limit);
    void ForceLookAt(const GVec3<float>& target, bool smooth, uint32_t ticks, float zoom, float zoomSpeed);
    void UpdateLookAt(const GVec3<float>& target);
    void UpdateFreeCamera(bool apply, const GVec3<float>* point);

    // --- movement, stance and cover
    void UpdateMovementSpeed(const CWeapon* weapon);
    void SetCrouch(bool crouch);
    static bool IsPlayerInCover(const CEntityAwareness& awareness);

    // --- aiming and firing
    void ClearAimCandidates() override { mAimCandidates.clear(); }
    // The level's offer of a character: an aim candidate, and its label in
    // the debug input mode.
    void OfferCharacter(CEntity entity, EEntityType type, const GVec3<float>& position) override {
        UpdateAimTarget(entity, type, position);
        UpdateDebugMode(entity);
    }
    // Offers an entity as an auto-aim candidate: kept when it is no ally,
    // within the 0.96 cone about the view and nearer than sqrt(1000).
    void UpdateAimTarget(CEntity entity);
    // The same with the entity's type and position as the offering caller
    // holds them (the level's tick offers every character so); inline, since
    // it runs once per character and tick.
    void UpdateAimTarget(CEntity entity, EEntityType type, const GVec3<float>& position) {
        if (!entity || type == eEntityAlly) return;
        // The view read first, ahead of any store of this call's.
        const GVec3<float> view = mCamera.GetViewDirection();
        const GVec3<float> d = position - mCamera.GetPosition();
        const float cosine = Dot(Normalize(d), view);
        if (!(cosine > 0.96f)) return;
        const float s = Dot(d, d);
        if (!(s < 1000.0f)) return;
        // Written in place: a pair built aside and copied in stalls on its
        // own stores, which costs more than the whole cone test.
        TCandidate& added = mAimCandidates.emplace_back();
        added.first = cosine;
        added.second.mEntity = entity;
        added.second.mCosine = cosine;
        added.second.mDistanceSq = s;
    }
    CEntity EvaluateBestCandidate(CEntityAwareness& awareness, GVec3<float>* head, bool* clear);
    void UpdateAutotarget(CEntityAwareness& awareness);
    bool CheckFireIntention(CEntityIntention& intention, CEntityAwareness& awareness);
    bool IsFriendlyFire(const CEntityAwareness& awareness, CEntity entity) const;

    // The entity under the crosshair (a living ally, enemy or network player
    // within the weapon's range), the hit point, the traced distance (with
    // target assistance and none found) and the point aimed at.
    CEntity EnemyOnTarget(CEntityAwareness& awareness, GVec3<float>& target, float& distance, GVec3<float>& aim);

    // --- HUD feed, once per drawn frame
    void UpdateHUD(CEntityAwareness& awareness) override;
    // The HUD's highlight id for a control, -1 when it has nothing to show.
    int32_t HighlightControl(CPlayerInput::EControls control, int32_t mode, uint32_t period, float a, float b,
                             const GVec3<float>& colour);
    void StopHighlight(int32_t id);
    // In the debug input mode: places the entity's touch label over it on the
    // 480 x 320 screen through the host's projection, or removes it when the
    // entity is behind the camera or off screen.
    void UpdateDebugMode(CEntity entity);
    // The life as the HUD's number: saturated to [0, UINT32_MAX], 0 for NaN.
    static uint32_t HealthNumber(float life);

    // --- weapons
    void HandleSwapWeapon(int32_t slot, CEntityIntention& intention, CEntityAwareness& awareness, bool aiming);
    void HandleSwapWeapon(CEntityIntention& intention, CEntityAwareness& awareness, bool aiming);
    void ProcessAutomaticReload(CEntityAwareness& awareness, CEntityIntention& intention);
    void RefillWeapons(CEntityAwareness& awareness, CEntityIntention& intention);
    void ProcessAmmoBox(CEntityAwareness& awareness, CEntityIntention& intention);
    bool ProcessPickUpItems(CEntityAwareness& awareness, CEntityIntention& intention);
    void EnablePickUpIcon(int32_t sprite, bool opaque);
    // The buttons the HUD shows this tick are the ones the input lets the
    // player press until the next: pick-up, leave vehicle, leave and fire
    // the special weapon.
    void OfferButtons();

    // The crosshair offset of a camera-projected point (x, y, z): the point
    // over z scaled to the 480 x 320 frame, saturated to int; (0, 0) when z
    // is 0 or the result is not finite.
    static GVec2<int> CrosshairOffset(const GVec3<float>& projected);

    IPlayerHud& Hud() { return *mServices.mHud; }

    EStance GetStance() const override {
        return mLadder.IsActive() ? EStance::Ladder : mCrouched ? EStance::Crouched : EStance::Standing;
    }

    // IVehicleRider.
    bool IsRiderAiming() const override { return IsAiming(); }
    void ClearVehicleView() override {
        mHudState.mAimOverlaySprite = -1;
        mHudState.mCrosshairFade = 1.0f;
    }
    void RiderLookAt(const GVec3<float>& target, bool smooth, uint32_t ticks, float zoom, float zoomSpeed) override {
        ForceLookAt(target, smooth, ticks, zoom, zoomSpeed);
    }
    void OnBoardVehicle() override;
    void OnLeaveVehicle() override;

    // IShooterController: the aim and crouch the controller holds, the
    // target chosen when aiming began (the level's removal of an entity
    // clears it).
    bool GetShooterStance(bool& aiming, bool& crouched) const override {
        aiming = IsAiming();
        crouched = mCrouched;
        return true;
    }
    CEntity GetAimAssistTarget() const override { return mAutoAimTarget; }
    const char* GetShooterName() const override { return nullptr; }

    class CView : public IPlayerView {
    public:
        explicit CView(const CPlayerController& owner) : mOwner(owner) {}
        GVec3<float> GetViewAngles() const override {
            return GVec3<float>(mOwner.mCamera.GetPitch(), mOwner.mCamera.GetYaw(), mOwner.mCamera.GetRoll());
        }
        bool IsAiming() const override { return mOwner.IsAiming(); }

    private:
        const CPlayerController& mOwner;
    };

    CView mView{*this};
    // Members, in the order the design gives them.
    CFPSCamera mCamera;
    GVec3<float> mEyeOffset{0.0f, 0.0f, 1.6f};
    CPlayerInput mInput;
    // The tick's command from the input, and what the tick drops of it.
    CPlayerTickInput mTick{mInput};
    // What the HUD shows of the player: filled here (the vehicle's exit
    // clears its part through IVehicleRider), published to the HUD from
    // construction to destruction.
    TPlayerHudState mHudState;
    float mClock = 0.0f;
    float mLastLookTime = 0.0f;
    float mCrouchAmount = 0.0f;
    bool mCrouched = false;
    // The stance and weapon factor the tick's walking speed is taken in,
    // read before the tick's stance change.
    bool mMoveCrouched = false;
    float mMoveWeaponFactor = 1.0f;
    float mMinPitch = -0.42f;
    float mMaxPitch = 0.57f;
    uint32_t mStillTicks = 0;
    float mLastLife = -1.0f;
    bool mInAmmoArea = false;
    bool mKnifeRequest = false;
    bool mRefillRequest = false;
    int32_t mReloadSound = -1;
    int32_t mHudTargetCounter = 0;
    bool mTargetAssist = false;
    int32_t mAllowedWeaponKind = -1;
    int32_t mAutoTargetTicks = 0;
    CPlayerLadder mLadder;
    float mCameraHeight = 0.0f;
    CPlayerCharges mCharges;
    TEntityName mDebugEntityName;
    struct TLookAt {
        bool mActive = false;
        GVec3<float> mTarget{0.0f, 0.0f, 0.0f};
        float mZoom = 1.0f;
        float mZoomSpeed = 1.0f;
        uint32_t mTick = 0;
        uint32_t mTicks = 0;
        float mStartYaw = 0.0f;
        float mStartPitch = 0.0f;
    } mLookAt;
    // This tick's candidates in offer order; the choice picks the best three
    // without sorting them.
    std::vector<TCandidate> mAimCandidates;
    bool mSkipFireCheck = false;
    GVec3<float> mCrosshairPoint{0.0f, 0.0f, 0.0f};
    CPlayerAirStrike mAirStrike;
    const TArea* mDeathZone = nullptr;
    bool mShowCrosshair = true;
    float mRecoilPitch = 0.0f;
    uint32_t mRecoilIdleTicks = 0;
    int32_t mSwapRetryTicks = 0;
    int32_t mPendingSwapSlot = -1;
    bool mResetYaw = true;
    int32_t mShootCooldown = 0;
    int32_t mGrenadeCookState = 0;
    int32_t mGrenadeTicksLeft = 0;
    int32_t mGrenadeMinTicks = 0;
    bool mReturningGrenade = false;
    int32_t mReturnedGrenadeThrower = -1;
    CEntity mAutoAimTarget;
    CEntity mBackAttackVictim;
    int32_t mBackAttackTicks = 0;
    float mFocusSpeed = 1.0f / 30.0f;
    bool mPickupIconInUse = false;
    CPlayerVehicle mVehicle;

    float mMaxSpeed = 6.0f;
    float mCrouchMaxSpeed = 2.0f;

private:
    friend struct CPlayerControllerProbe;
    // Moves the HUD's ammunition display as the input's touches asked
    // (CPlayerInput::TakeAmmoDisplayMove).
    void MoveAmmoDisplay();
    void ScreenEffects(CEntityAwareness& awareness);
    void ValidateInput(CEntityAwareness& awareness);
    void RecoilTick(CEntityAwareness& awareness);
    void CrouchToggle(CEntityIntention& intention, bool multiplayer);
    void LookAtTick(CEntityIntention& intention);
    void AimAssistTurn(CEntityAwareness& awareness);
    void AimToggle(CEntityAwareness& awareness, CEntityIntention& intention);
    void CoverTick(CEntityAwareness& awareness, CEntityIntention& intention);
    void WeaponButtons(CEntityAwareness& awareness, CEntityIntention& intention);
    void Knife(CEntityAwareness& awareness, CEntityIntention& intention);
    // True when the grenade button took the tick's buttons.
    bool HandGrenade(CEntityAwareness& awareness, CEntityIntention& intention);
    void ThrowBack(CEntityAwareness& awareness, CEntityIntention& intention);
    void Movement(CEntityAwareness& awareness, CEntityIntention& intention, bool doNotMove);
    void UpdateDeathZone(CEntityAwareness& awareness);
    void CrosshairTargeting(CEntityAwareness& awareness);
    void DebugSelection(CEntityAwareness& awareness);
    void LifeAndDeath(CEntityAwareness& awareness, CEntityIntention& intention);
    void SetPitchLimits(const CWeapon* weapon);
    TPlayerRules MoveRules() const;
    // The tick's movement command from the input; `held`: an animation
    // holds the player, and the input is not read.
    TPlayerCommand MoveCommand(bool held);
    // The input's selection and the tick's command's, alike.
    void SelectWeapon(int32_t slot);
    void ResetHandGrenade();
    // The tick has read the last of its command; the input drops what it
    // dropped and spends the tick's one-shot results.
    void EndTickInput();
    void StartLookAt(const GVec3<float>& target, uint32_t tick, uint32_t ticks, float zoom, float zoomSpeed);
    GVec3<float> LevelCameraPos() const;
    void AddAnimationTag(CEntityIntention& intention, const char* tag);
    void AddShootAction(CEntityIntention& intention);
    CPlayerCharges::TContext ChargesContext();
    // The modes' owner.
    void OfferPickup(int32_t sprite) override { EnablePickUpIcon(sprite, true); }
    void StandUp() override { SetCrouch(false); }
    bool IsLookAtIdle() const override { return mLookAt.mTick == 0; }
    void LookAtOnce(const GVec3<float>& point) override;
    void ResetLookAt() override { mLookAt.mTick = 0; }

    TPlayerServices mServices;
};

// The entity's controller when it is the local player's controller; null
// for no entity, no controller or any other kind.
CPlayerController* PlayerControllerOf(const CEntityImpl* entity);

}  // namespace GR4
}  // namespace vdl
