#include "scene/controllers/CPlayerController.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "entity/IAnimator.h"
#include "logic/CLogicMap.h"
#include "entity/LogicMapTypes.h"
#include "scene/CFXManager.h"
#include "scene/CHUD.h"
#include "krt/input/TInputEvent.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/controllers/CCorpseController.h"
#include "scene/controllers/PlayerRules.h"
#include "entity/TraceRay.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"
#include "gui/CSettings.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace GR4 {

const char* const CPlayerController::kReloadSoundFile = "sounds\\ui\\Reload_GUI_sound_Comfirm_3_16_kHz.wav";
const int32_t CPlayerController::sAutotargetTime = static_cast<int32_t>(30 * 0.75f);

namespace {

constexpr float kTickSeconds = 1.0f / 30.0f;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

// The angle brought into [0, 2 pi).
float PositiveAngle(float angle) {
    float a = static_cast<float>(std::fmod(static_cast<double>(angle), 6.283185307179586));
    if (a < 0.0f) a += kTwoPi;
    return a;
}

float YawTo(const GVec3<float>& direction) { return std::atan2(direction.x, direction.y); }

GVec3<float> EntityPosition(const CEntity& entity) { return entity.GetState().GetPhyPosQuat().mPos; }

bool HasBullets(const CEntityState& state) { return state.BulletsLeft() > 0; }

bool WeaponIsEmpty(const CWeapon& weapon) {
    return !weapon.mAllowWithoutAmmo && weapon.mLoadedBullets == 0 && weapon.mSpareBullets == 0;
}

const TAnimationTag* PendingTag(const CEntityIntention& intention) {
    return intention.GetAction(eActionSetAnimation).Get<TAnimationTag>();
}

}  // namespace

CPlayerController::CPlayerController(const TPlayerServices& services)
    : mInput(services.mScreenWidth, services.mScreenHeight), mServices(services) {
    mCamera.SetYaw(-2.2f);
    mCamera.SetPosition(mEyeOffset);
    const TPlayerRules rules = PlayerRulesFrom(CSingleton<TGameParams>::GetPointer());
    mMaxSpeed = rules.runSpeed;
    mCrouchMaxSpeed = rules.crouchSpeed;
    mMoveSpeed = mMaxSpeed;
    SetSettings(mServices.mSettings);
    Hud().SetPlayerInput(&mInput);
    mInput.SetHud(&Hud());
    if (mServices.mHost != nullptr) {
        mReloadSound = mServices.mHost->RegisterSound(kReloadSoundFile);
    }
}

CPlayerController::~CPlayerController() {
    CHUD* hud = mServices.mHud != nullptr ? mServices.mHud : CSingleton<CHUD>::GetPointer();
    if (hud != nullptr && hud->GetPlayerInput() == &mInput) {
        hud->SetPlayerInput(nullptr);
    }
    ClearAimCandidates();
    if (mReloadSound != -1 && mServices.mHost != nullptr) {
        mServices.mHost->UnregisterSound(mReloadSound);
    }
}

void CPlayerController::ProcessInput(const krt::input::TInputEvent& event) {
    if (event.mHeader.mType == krt::input::INPUT_EVENT_KEYBOARD) {
        mInput.KeyboardEvent(event.mKeyboard);
        return;
    }
    if (event.mHeader.mType != krt::input::INPUT_EVENT_MOUSE) return;
    // The touch controls come from the HUD's layout, read again when the
    // HUD changes; the level passes settings changes on (UpdateFromSettings).
    CHUD& hud = Hud();
    if (!mInput.mControlsRead || mInput.mControlsHud != &hud) mInput.UpdateHandedControls(hud);
    const krt::input::TMouseEvent& touch = event.mMouse;
    mInput.TouchEvent(touch.mKind, touch.mFX, touch.mFY, touch.mTouchId);
}

void CPlayerController::ReleaseInput(const krt::input::TInputEvent& event) {
    if (event.mHeader.mType == krt::input::INPUT_EVENT_KEYBOARD) {
        if (event.mKeyboard.mKind == krt::input::KEYBOARD_EVENT_RELEASED) mInput.ReleaseKey(event.mKeyboard.mKeyCode);
    } else if (event.mHeader.mType == krt::input::INPUT_EVENT_MOUSE && event.mMouse.mKind == krt::input::MOUSE_EVENT_UP) {
        mInput.ReleaseTouch(event.mMouse.mTouchId);
    }
}

void CPlayerController::SetHost(IPlayerHost* host) {
    if (host == mServices.mHost) {
        return;
    }
    if (mReloadSound != -1 && mServices.mHost != nullptr) {
        mServices.mHost->UnregisterSound(mReloadSound);
    }
    mServices.mHost = host;
    mReloadSound = host != nullptr ? host->RegisterSound(kReloadSoundFile) : -1;
}

CHUD& CPlayerController::Hud() { return mServices.mHud != nullptr ? *mServices.mHud : CSingleton<CHUD>::Get(); }

void CPlayerController::SetSettings(gui::CSettings* settings) {
    mServices.mSettings = settings;
    if (settings != nullptr) settings->SetTReal("focus_target_speed", 15.0f);
    UpdateFromSettings();
}

void CPlayerController::UpdateFromSettings() {
    const float value = mServices.mSettings != nullptr ? mServices.mSettings->GetTReal("focus_target_speed") : 15.0f;
    const float speed = value * 0.002f;
    mFocusSpeed = std::isfinite(speed) ? std::min(0.2f, std::max(0.001f, speed)) : 0.03f;
    mInput.UpdateFromSettings(mServices.mSettings);
}

GVec3<float> CPlayerController::LevelCameraPos() const {
    if (mServices.mHost != nullptr) {
        if (const GVec3<float>* pos = mServices.mHost->GetCurrentCameraPos()) return *pos;
    }
    return mCamera.GetPosition();
}

void CPlayerController::AddAnimationTag(CEntityIntention& intention, const char* tag) {
    intention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName(tag), 0};
}

void CPlayerController::AddShootAction(CEntityIntention& intention) {
    GVec3<float> point;
    bool has = false;
    if (const GVec3<float>* aim = intention.GetAction(eActionAimAt).Get<GVec3<float>>()) {
        point = *aim;
        has = true;
    } else if (const GVec3<float>* look = intention.GetAction(eActionLookAt).Get<GVec3<float>>()) {
        point = *look;
        has = true;
    }
    TAction& shoot = intention.AddAction(eActionShoot);
    if (has) {
        shoot.mPayload = point;
    } else {
        shoot.mPayload = std::monostate{};
    }
}

// ---------------------------------------------------------------- the tick

void CPlayerController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    IEntityLevel* level = awareness.GetLevel();
    const bool multiplayer = level != nullptr && level->IsMultiplayer();

    // 1. Clock.
    mClock += kTickSeconds;
    mInput.Update(mClock * 1000.0f);
    if (mShootCooldown > 0) --mShootCooldown;

    // 2. Gather.
    CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    const bool doNotMove = awareness.GetCurrentAnimationHasMark(TEntityName("do_not_move"));
    CHUD& hud = Hud();
    mInAirStrikeArea = awareness.GetCurrentArea(AREA_AIRSTRIKE) != nullptr;
    mShowCrosshair = true;

    // 3. The view starts along the entity's heading.
    if (mResetYaw) {
        mResetYaw = false;
        mCamera.SetYaw(ViewYaw2Heading(state.GetHeading()));
    }

    // 4. Screen effects.
    if (vehicle == nullptr || vehicle->mStatic) ScreenEffects(awareness);

    // 5. Input validity and the weapon's input settings.
    ValidateInput(awareness);

    // 6. Weapon-swap confirmation.
    if (mSwapRetryTicks == 0 || --mSwapRetryTicks == 0) {
        if (mPendingSwapSlot >= 0) HandleSwapWeapon(mPendingSwapSlot, intention, awareness, mInput.mAim);
    }

    // 7. At the start the input's selection follows the current primary.
    const int32_t slot = state.GetCurrentSlot();
    if (awareness.GetCurrentAnimationName() == TEntityName("start") && (slot == 0 || slot == 1) &&
        mInput.mSelectedWeapon != slot) {
        mInput.mSelectedWeapon = slot;
    }

    // 8. Recoil; 9. refill; 10. auto-target countdown.
    RecoilTick(awareness);
    if (mRefillRequest) {
        RefillWeapons(awareness, intention);
        mRefillRequest = false;
    }
    UpdateAutotarget(awareness);

    // 11. Vehicle pitch limits, or the ladder.
    if (vehicle != nullptr) {
        vehicle->ReadAwareness(awareness);
        mMinPitch = -0.5f;
        mMaxPitch = 0.37f;
    } else {
        ProcessLadder(awareness, intention);
        ProcessC4(awareness, intention);
    }

    // 12. The player's first tick.
    if (state.GetAlertness() != eAlertnessAlerted) {
        intention.AddAction(eActionSetAlertness).mPayload = TAlertnessChange{eAlertnessAlerted, 0, -1};
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
    }

    // 13. Camera offset.
    if (vehicle == nullptr) intention.AddAction(eActionSetCameraOffset).mPayload = mEyeOffset;

    // 14. Ammunition, automatic reload and walking speed.
    ProcessAmmoBox(awareness, intention);
    ProcessAutomaticReload(awareness, intention);
    UpdateMovementSpeed(SceneWeapon(state.GetCurrentWeapon()));

    // 15. On a ladder nothing of 16 to 32 runs: the exit button only.
    if (mLadderMode && mLadderArea >= 0) {
        EnablePickUpIcon(CHUD::GetLadderSpriteID(false), true);
        if (mInput.mContextTapped) mExitLadderRequest = true;
    }
    if (!mLadderMode) {
        // 16. Eyes.
        mCamera.SetPosition(state.GetPhyPosQuat().mPos + mEyeOffset);
        // 17. Stance.
        if (vehicle == nullptr) CrouchToggle(intention, multiplayer);
        // 18, 19. Forced look-at and aim-assist turn.
        LookAtTick(intention);
        AimAssistTurn(awareness);
        // 20. Crosshair.
        CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
        if (mShowCrosshair && mInput.mAim && weapon != nullptr) mShowCrosshair = weapon->mAimCrosshair;
        // 21. In a vehicle the first-person mesh while aiming (or always);
        // the muzzle flash scale.
        if (vehicle != nullptr) {
            const bool firstPerson = mInput.mAim || vehicle->mAlwaysFirstPerson;
            state.SetVehicleFirstPerson(firstPerson);
            vehicle->SetFirstPerson(firstPerson);
        }
        state.SetMuzzleScale(mInput.mAim ? 0.5f : 1.0f);
        // 22. Aim toggle.
        AimToggle(awareness, intention);
        // 23. Cover and crouch amount.
        CoverTick(awareness, intention);
        // 24 to 27. Reload, knife, special weapon, grenade and swap buttons,
        // grenade throw-back.
        if (vehicle == nullptr) {
            WeaponButtons(awareness, intention);
            ThrowBack(awareness, intention);
        }
        // 28. Context button.
        hud.SetIconAlpha(CHUD::eIconPickupItem, 1.0f);
        hud.HideIcon(CHUD::eIconPickupItem);
        mPickupIconInUse = false;
        const bool dimDetonator = vehicle == nullptr && ProcessC4PickUpIcon(awareness, intention);
        if (!mPickupIconInUse && ProcessPickUpItems(awareness, intention)) {
            mInput.Consumed();
            OfferButtons();
            return;
        }
        if (!mPickupIconInUse && dimDetonator) {
            if (const dtl::CRefPtr<CWeapon> detonator = SceneWeapon(state.GetWeapon(eWeaponSlot5))) {
                hud.PlayerState().mPickupSprite = detonator->mPickupSprite;
                hud.SetIconAlpha(CHUD::eIconPickupItem, 0.3f);
                hud.ShowIcon(CHUD::eIconPickupItem);
            }
        }
        // 29. Leave-vehicle button.
        if (vehicle != nullptr) LeaveVehicleButton(*vehicle, intention);
        // 30. Fire.
        if (!mSkipFireCheck) CheckFireIntention(intention, awareness);
        mSkipFireCheck = false;
        // 31. Debug selection.
        DebugSelection(awareness);
        // 32. Movement and the free camera.
        const GVec3<float> eyes = mCamera.GetPosition();
        Movement(awareness, intention, doNotMove);
        // In a vehicle the view does not snap to the aim-assist point; one
        // that follows its animation gives the input its on-rails layout,
        // and on foot the normal layout comes back.
        const bool snap = vehicle == nullptr && state.HasAimAssistPoint() && mAutoTargetTicks > 0 && mTargetAssist;
        UpdateFreeCamera(true, snap ? &state.GetAimAssistPoint() : nullptr);
        mInput.SetOnRailsMode(vehicle != nullptr && vehicle->mFollowsAnimation);
        if (vehicle != nullptr && !doNotMove && !mC4Mode) DriveVehicle(*vehicle, state, intention, mCamera.GetPosition() - eyes);
    }

    // 33. Death zone; 34. view angles; 35. input consumed; 36. life.
    UpdateDeathZone(awareness);
    intention.AddAction(eActionSetViewAngles).mPayload =
        GVec3<float>(mCamera.GetPitch(), mCamera.GetYaw(), mCamera.GetRoll());
    mInput.Consumed();
    LifeAndDeath(awareness, intention);
    OfferButtons();
}

void CPlayerController::OfferButtons() {
    const CHUD& hud = Hud();
    mInput.mPickupAvailable = mPickupIconInUse;
    mInput.mLeaveVehicleAvailable = hud.IsButtonShown(CHUD::eIconLeaveVehicle);
    mInput.mLeaveSpecialAvailable = hud.IsButtonShown(CHUD::eIconLeaveSpecialWeapon);
    mInput.mFireSpecialAvailable = hud.IsButtonShown(CHUD::eIconFireSpecialWeapon);
}

void CPlayerController::ScreenEffects(CEntityAwareness& awareness) {
    CEntityState& state = awareness.GetState();
    IEntityLevel* level = awareness.GetLevel();
    CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
    if (fx == nullptr) return;
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    const float life = state.GetLife();
    char name[32];
    const TDamageReceived& damage = state.GetDamageReceived();
    if (damage.mValid && damage.mDamage > 0.0f) {
        for (int threshold = 10; threshold <= 90; threshold += 10) {
            const float t = static_cast<float>(threshold);
            if (life <= t && t < life + damage.mDamage) {
                std::snprintf(name, sizeof(name), "Damage%02d", threshold);
                fx->AddLocalEffect(position, TEntityName(name));
            }
        }
    }
    if (life >= 0.0f && life < 100.0f) {
        std::snprintf(name, sizeof(name), "Breathing%02d", static_cast<int>(life / 10.0f) * 10);
        fx->AddLocalEffect(position, TEntityName(name));
    }
}

void CPlayerController::ValidateInput(CEntityAwareness& awareness) {
    if (awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_input"))) mInput.InvalidateAllEvents(0xFFFF);
    if (awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_swap_weapon"))) {
        mInput.InvalidateAllEvents(CPlayerInput::eControlWeaponSwap);
    }
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    if (weapon != nullptr && !weapon->mCanAim) mInput.InvalidateAllEvents(CPlayerInput::eControlAim);
    mInput.mAimPrecision = weapon != nullptr ? weapon->mAimPrecision : 0.5f;
    mInput.mHoldToAim = weapon != nullptr ? weapon->mHoldToAim : true;
    if (awareness.GetInputReset()) {
        mInput.InvalidateAllEvents(0xFFFF);
        awareness.SetInputReset(false);
    }
}

void CPlayerController::LifeAndDeath(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    IEntityLevel* level = awareness.GetLevel();
    const TGameParams* params = level != nullptr ? &level->GetGameParams() : CSingleton<TGameParams>::GetPointer();
    const float life = state.GetLife();
    if (mLastLife == -1.0f) mLastLife = life;
    const CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    const bool recovers = vehicle == nullptr || vehicle->mPlayerAutoheal;
    // The still count runs only where the life may recover: a ride that heals
    // nothing leaves no count behind, and the life recovers from its end as
    // after a hit instead of all at once.
    mStillTicks = life == mLastLife && recovers ? mStillTicks + 1 : 0;
    if (recovers) {
        state.SetLife(RecoveredLife(PlayerRulesFrom(params), life, state.GetMaxLife(), mStillTicks));
    }
    mLastLife = state.GetLife();

    const bool godMode = params != nullptr && params->mGodMode;
    if (!godMode && state.GetLife() <= 0.0f) {
        intention.RequestController(new CCorpseController());
    }
}

void CPlayerController::UpdateDeathZone(CEntityAwareness& awareness) {
    CEntityState& state = awareness.GetState();
    const GVec3<float> p = state.GetPhyPosQuat().mPos;
    const TArea* zone = awareness.GetCurrentArea(AREA_DEATH_ZONE);
    float value = -1.0f;
    if (zone != nullptr) {
        const GVec3<float>& c = zone->pose.mPos;
        const GVec3<float> f = Normalize(zone->axisX);
        const float w = zone->halfExtents.y;
        const float h = zone->halfExtents.x;
        const GVec3<float> a(c.x + f.y * w - f.x * h, c.y - f.x * w - f.y * h, c.z + f.z * w + f.z * h);
        const GVec3<float> d = Normalize(GVec3<float>(-f.y, f.x, f.z));
        const GVec3<float> ap = p - a;
        const GVec3<float> off = ap - d * Dot(ap, d);
        value = h > 0.0f ? Length(off) / (2.0f * h) : 0.0f;
    } else if (mDeathZone != nullptr) {
        if (Dot(p - mDeathZone->pose.mPos, Normalize(mDeathZone->axisX)) < 0.0f) {
            state.SetLife(0.0f);
            if (mServices.mHost != nullptr) mServices.mHost->OnPlayerKilledByDeathzone();
        }
    }
    mDeathZone = zone;
    Hud().PlayerState().mDeathZoneValue = value;
}

// ---------------------------------------------------------------- view

void CPlayerController::UpdateCameraView(float seconds) {
    float dyaw = 0.0f, dpitch = 0.0f;
    const bool pending = mInput.GetTarget(dyaw, dpitch);
    mInput.ConsumeTarget();
    if (pending) {
        mCamera.SetYaw(mCamera.GetYaw() + dyaw);
        mCamera.SetPitch(std::min(mMaxPitch, std::max(mMinPitch, mCamera.GetPitch() - dpitch)));
        mLastLookTime = mClock;
    }
    if (mClock - mLastLookTime > 3.0f) CenterCameraPitch(seconds);
}

void CPlayerController::CenterCameraPitch(float seconds) {
    const float step = seconds * 0.5f;
    const float pitch = mCamera.GetPitch();
    if (step < std::fabs(pitch)) {
        mCamera.SetPitch(pitch > 0.0f ? pitch - step : pitch + step);
    } else if (pitch != 0.0f) {
        mCamera.SetPitch(0.0f);
        mLastLookTime = mClock;
    }
}

void CPlayerController::Recoil(float kick, float limit) {
    if (kick > 0.0f && limit > mRecoilPitch + kick) {
        mRecoilPitch += kick;
        mCamera.SetPitch(mCamera.GetPitch() + kick);
        mLastLookTime = mClock;
    }
}

void CPlayerController::RecoilTick(CEntityAwareness& awareness) {
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    if (awareness.GetLastShotResult() != 0) {
        mRecoilIdleTicks = 0;
        if (weapon != nullptr) {
            Recoil(mInput.mAim ? weapon->mAimRecoilPerBullet : weapon->mRecoilPerBullet, weapon->mMaxRecoil);
        }
        return;
    }
    ++mRecoilIdleTicks;
    if (mRecoilIdleTicks > 4 && mRecoilPitch > 0.0f) {
        mCamera.SetPitch(mCamera.GetPitch() - mRecoilPitch * 0.125f);
        mRecoilPitch *= 0.875f;
        mLastLookTime = mClock;
        if (mRecoilPitch <= 0.001f) mRecoilPitch = 0.0f;
    }
}

void CPlayerController::StartLookAt(const GVec3<float>& target, uint32_t tick, uint32_t ticks, float zoom,
                                    float zoomSpeed) {
    mLookAt.mActive = true;
    mLookAt.mTarget = target;
    mLookAt.mTick = tick;
    mLookAt.mTicks = ticks;
    mLookAt.mZoom = zoom;
    mLookAt.mZoomSpeed = zoomSpeed;
    mLookAt.mStartPitch = mCamera.GetPitch();
    mLookAt.mStartYaw = PositiveAngle(mCamera.GetYaw());
}

void CPlayerController::ForceLookAt(const GVec3<float>& target, bool smooth, uint32_t ticks, float zoom,
                                    float zoomSpeed) {
    if (mLookAt.mActive && smooth) return;
    const uint32_t tick = !mLookAt.mActive && smooth ? 0 : ticks;
    StartLookAt(target, tick, ticks, zoom, zoomSpeed);
}

void CPlayerController::UpdateLookAt(const GVec3<float>& target) {
    if (mLookAt.mActive) {
        mLookAt.mTarget = target;
        return;
    }
    StartLookAt(target, 30, 30, 1.0f, 1.0f);
}

void CPlayerController::LookAtTick(CEntityIntention& intention) {
    if (!mLookAt.mActive) return;
    const GVec3<float> direction = Normalize(mLookAt.mTarget - LevelCameraPos());
    const float targetYaw = PositiveAngle(YawTo(direction));
    const float left = mLookAt.mTicks > 0
                           ? 1.0f - static_cast<float>(mLookAt.mTick) / static_cast<float>(mLookAt.mTicks)
                           : 0.0f;
    const float t = 1.0f - left * left;
    if (t >= 1.0f) {
        mLookAt.mActive = false;
    } else if (mLookAt.mTick == 0) {
        intention.AddAction(eActionSetCameraZoom).mPayload = GVec3<float>(mLookAt.mZoom, mLookAt.mZoomSpeed, 0.0f);
    }
    const float start = mLookAt.mStartYaw;
    mCamera.SetYaw(t * (start + DiffAngles(start, targetYaw)) + (1.0f - t) * start);
    mCamera.SetPitch((1.0f - t) * mLookAt.mStartPitch + t * std::asin(std::max(-1.0f, std::min(1.0f, direction.z))));
    ++mLookAt.mTick;
    mLastLookTime = mClock;
}

void CPlayerController::AimAssistTurn(CEntityAwareness& awareness) {
    const CEntityState& state = awareness.GetState();
    if (!state.HasAimAssistPoint()) return;
    mLastLookTime = mClock;
    if (mLookAt.mActive || mInput.mAim) return;
    const GVec3<float> direction = Normalize(state.GetAimAssistPoint() - LevelCameraPos());
    const float yaw = mCamera.GetYaw();
    const float difference = DiffAngles(yaw, PositiveAngle(YawTo(direction)));
    if (std::fabs(difference) > 0.01f) {
        const float a = (1.0f - mFocusSpeed) * (1.0f - mFocusSpeed);
        mCamera.SetYaw(a * yaw + (1.0f - a) * (yaw + difference));
        mCamera.SetPitch(a * mCamera.GetPitch() +
                         (1.0f - a) * std::asin(std::max(-1.0f, std::min(1.0f, direction.z))));
    }
}

void CPlayerController::UpdateFreeCamera(bool apply, const GVec3<float>* point) {
    if (!apply) return;
    const float pitch = mCamera.GetPitch();
    const float clamped = std::min(mMaxPitch, std::max(mMinPitch, pitch));
    if (point != nullptr && mAutoTargetTicks != 0) {
        const GVec3<float> d = *point - mCamera.GetPosition();
        mCamera.SetYaw(std::atan2(d.x, d.y));
        Hud().PlayerState().mLookDragIndicator = false;
    }
    if (std::fabs(clamped - pitch) > 0.001f) mLastLookTime = mClock;
    mCamera.SetPitch(clamped);
}

void CPlayerController::SetPitchLimits(const CWeapon* weapon) {
    mMinPitch = -0.42f;
    if (weapon != nullptr) {
        if (weapon->mPitchUp != 0.0f) mMaxPitch = weapon->mPitchUp;
        if (weapon->mPitchDown != 0.0f) mMinPitch = weapon->mPitchDown;
    }
}

// ---------------------------------------------------------------- movement

void CPlayerController::UpdateMovementSpeed(const CWeapon* weapon) {
    TPlayerRules rules;
    rules.runSpeed = mMaxSpeed;
    rules.crouchSpeed = mCrouchMaxSpeed;
    mMoveSpeed = MoveSpeed(rules, mCrouched, weapon != nullptr ? weapon->mPlayerSpeedFactor : 1.0f);
}

void CPlayerController::SetCrouch(bool crouch) {
    if (crouch != mCrouched && mServices.mHost != nullptr) mServices.mHost->OnCrouchChange(crouch);
    mCrouched = crouch;
    mInput.mCrouch = crouch;
    mInput.mCrouchChanged = true;
    mCrouchAmount = crouch ? 0.75f : 0.0f;
    if (crouch) {
        Hud().ShowIcon(CHUD::eIconCrouch);
    } else {
        Hud().HideIcon(CHUD::eIconCrouch);
    }
}

void CPlayerController::CrouchToggle(CEntityIntention& intention, bool multiplayer) {
    if (mInput.mCrouchChanged) {
        AddAnimationTag(intention, mInput.mCrouch ? "crouch" : "stand");
        if (multiplayer && mServices.mHost != nullptr) {
            if (mInput.mCrouch) {
                mServices.mHost->NotifyCrouch();
            } else {
                mServices.mHost->NotifyStand();
            }
        }
        SetCrouch(mInput.mCrouch);
        return;
    }
    if (Hud().CrouchButton() != 0 || mAirStrikeMode) return;
    SetCrouch(mInput.mCrouch);
    mInput.mCrouchChanged = false;
}

bool CPlayerController::IsPlayerInCover(const CEntityAwareness& awareness) {
    for (TArea* area : awareness.GetCurrentAreas()) {
        if (area == nullptr) continue;
        if (area->type == AREA_PLAYER_COVER) return true;
        if (area->type == AREA_COVER && CLogicMap::GetCoverType(area) == COVER_MIDDLE) return true;
    }
    return false;
}

void CPlayerController::CoverTick(CEntityAwareness& awareness, CEntityIntention& intention) {
    const bool aiming = mInput.mAim;
    float height = 0.0f;
    IEntityPuppeteer* puppeteer = nullptr;
    if (CEntityImpl* impl = awareness.GetState().GetEntity()) puppeteer = CEntity(impl).GetAnimator();
    IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
    const TEntityName crouchMode("cover_crouch");
    const TEntityName crouchWeapon2("cover_crouch_weapon2");
    if (IsPlayerInCover(awareness)) {
        if (animator != nullptr) {
            if (mCrouched) {
                animator->SetMode(crouchMode, true);
                animator->SetMode(crouchWeapon2, animator->IsModeSet(TEntityName("mode_weapon2")));
            } else {
                animator->SetMode(crouchMode, false);
                animator->SetMode(crouchWeapon2, false);
            }
        }
        if (aiming || awareness.GetCurrentAnimationHasMark(TEntityName("shooting"))) {
            mCrouchAmount = mCrouched ? 0.55f : 0.0f;
        } else {
            mCrouchAmount = mCrouched ? 0.6f : 0.0f;
            height = mCrouched ? -0.1f : 0.0f;
        }
    } else {
        if (animator != nullptr) {
            animator->SetMode(crouchMode, false);
            animator->SetMode(crouchWeapon2, false);
        }
        mCrouchAmount = mCrouched ? 0.75f : 0.0f;
        const CEntityState& state = awareness.GetState();
        if (!state.IsInVehicle()) {
            SetPitchLimits(SceneWeapon(state.GetCurrentWeapon()));
        } else if (const CVehicle* vehicle = SceneVehicle(state.GetVehicle()); vehicle->mActiveWeapon == 0) {
            // The main gun's elevation range (radians, both positive).
            mMinPitch = -vehicle->mMinPitch;
            mMaxPitch = vehicle->mMaxPitch;
        }
    }
    if (height != mCameraHeight) {
        mCameraHeight = height;
        intention.AddAction(eActionSetCameraHeightOffset).mPayload = height;
    }
    intention.AddAction(eActionSetCrouch).mPayload = mCrouchAmount;
}

// Disabled in a vehicle the player may not leave (which drops a tap already
// taken); enabled again in one he may, unless a script disabled it.
void CPlayerController::LeaveVehicleButton(const CVehicle& vehicle, CEntityIntention& intention) {
    const CPlayerInput::EControls leave = CPlayerInput::eControlLeaveVehicle;
    if (!vehicle.mPlayerCanLeave) {
        if (mInput.IsControlEnabled(leave)) {
            mInput.SetControlEnabled(leave, false);
            mLeaveVehicleLocked = true;
        }
        return;
    }
    if (mLeaveVehicleLocked) {
        mInput.SetControlEnabled(leave, true);
        mLeaveVehicleLocked = false;
    }
    if (mInput.mLeaveVehicleTapped && mInput.IsControlEnabled(leave)) intention.AddAction(eActionLeaveVehicle);
}

// The stick's displacement drives the vehicle; the view, held within the
// vehicle's camera limits, turns its turret.
void CPlayerController::DriveVehicle(CVehicle& vehicle, CEntityState& state, CEntityIntention& intention,
                                     const GVec3<float>& displacement) {
    intention.AddAction(eActionAimAt).mPayload =
        vehicle.mTurretOnTarget ? mCrosshairPoint : state.GetShootOrigin() + vehicle.GetActiveWeaponDirection() * 1000.0f;
    // The follow-rails script drives an immobile vehicle.
    if (!vehicle.mOnRails) vehicle.MoveTo(vehicle.mPosition + displacement, CVehicle::eMoveForward);
    const GVec3<float> view = mCamera.GetViewDirection();
    const float yaw = Direction2Yaw(view);
    const float pitch = Direction2Pitch(view);
    const float constrainedYaw = vehicle.ConstraintCameraYaw(yaw);
    const float constrainedPitch = vehicle.ConstraintCameraPitch(pitch);
    if (constrainedYaw != yaw) {
        const GVec3<float> d = Yaw2Direction(constrainedYaw);
        mCamera.SetYaw(std::atan2(d.x, d.y));
    }
    if (constrainedPitch != pitch) {
        mCamera.SetPitch(constrainedPitch);
        mLastLookTime = mClock;
    }
    vehicle.LookDirection(mCamera.GetViewDirection());
    vehicle.UpdateIntention(intention);
}

void CPlayerController::Movement(CEntityAwareness& awareness, CEntityIntention& intention, bool doNotMove) {
    CHUD& hud = Hud();
    TPlayerHudState& hudState = hud.PlayerState();
    hudState.mMoveAllowed = !doNotMove;
    if (doNotMove) return;
    GVec2<float> stick;
    bool active = false;
    mInput.GetMovement(stick, active);
    hudState.mStickOffset = stick;
    const GVec3<float> view = mCamera.GetViewDirection();
    if (view.x != 0.0f || view.y != 0.0f) mCamera.SetPosition(mCamera.GetPosition() + MoveStep(view, stick, mMoveSpeed));
    if (!mC4Mode && !awareness.GetState().IsInVehicle()) {
        intention.AddAction(eActionMoveTo).mPayload = mCamera.GetPosition() - mEyeOffset;
    }
}

// ---------------------------------------------------------------- aiming

void CPlayerController::UpdateAimTarget(CEntity entity) {
    if (!entity) return;
    UpdateAimTarget(entity, entity.GetType(), EntityPosition(entity));
}

CEntity CPlayerController::EvaluateBestCandidate(CEntityAwareness& awareness, GVec3<float>* head, bool* clear) {
    if (clear != nullptr) *clear = false;
    // The three largest cosines in one pass, largest first; of equal cosines
    // the one offered later goes first. The candidates stay in offer order.
    const TCandidate* best[3] = {nullptr, nullptr, nullptr};
    for (const TCandidate& c : mAimCandidates) {
        if (best[2] != nullptr && c.first < best[2]->first) continue;
        size_t at = 2;
        while (at > 0 && (best[at - 1] == nullptr || !(c.first < best[at - 1]->first))) {
            best[at] = best[at - 1];
            --at;
        }
        best[at] = &c;
    }
    CEntity tried[3];
    for (size_t i = 0; i < 3 && best[i] != nullptr; ++i) tried[i] = best[i]->second.mEntity;
    IEntityLevel* level = awareness.GetLevel();
    const CEntityImpl* self = awareness.GetState().GetEntity();
    for (const CEntity& candidate : tried) {
        if (!candidate) break;
        GVec3<float> point = EntityPosition(candidate);
        if (head != nullptr) {
            point = candidate.GetState().GetHeadPosition();
            *head = point;
        }
        TTraceRayParameters ray;
        ray.origin = mCamera.GetPosition();
        ray.ray = point - ray.origin;
        ray.ignoredEntity = self;
        TTraceRayResults hit;
        if (level != nullptr) level->TraceEntityRay(ray, hit);
        if (!hit.hit) {
            if (clear != nullptr) *clear = true;
            return candidate;
        }
        if (hit.entity == candidate) return candidate;
    }
    return CEntity();
}

void CPlayerController::UpdateAutotarget(CEntityAwareness& awareness) {
    const CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr || !weapon->mAutoTarget) mAutoTargetTicks = 0;
    if (state.GetMovedDistance() > 0.1f) {
        mAutoTargetTicks = 0;
    } else if (mAutoTargetTicks > 0) {
        --mAutoTargetTicks;
    }
}

void CPlayerController::AimToggle(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (!mInput.mAimChanged || weapon == nullptr || !weapon->mCanAim) return;
    // A vehicle with a field of view of its own aims by it alone.
    const CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    if (vehicle != nullptr && vehicle->mCustomFOV) {
        intention.AddAction(eActionSetFov).mPayload = mInput.mAim ? vehicle->mFOVAim : vehicle->mFOVNoAim;
        return;
    }
    IEntityLevel* level = awareness.GetLevel();
    const bool multiplayer = level != nullptr && level->IsMultiplayer();
    if (!mInput.mAim) {
        mAutoAimTarget = CEntity();
        mAutoTargetTicks = 0;
        intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_aim"), false, true};
        if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyAimMode(false);
        mCrouchAmount = mCrouched ? 0.75f : 0.0f;
        return;
    }
    if (state.IsInVehicle() && state.GetLastPrimarySlot() == 1) HandleSwapWeapon(0, intention, awareness, true);
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_aim"), true, true};
    if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyAimMode(true);
    if (!mAimCandidates.empty() && mTargetAssist) {
        GVec3<float> head;
        bool clear = false;
        const CEntity target = EvaluateBestCandidate(awareness, &head, &clear);
        if (target) {
            mAutoAimTarget = target;
            GVec3<float> aim;
            if (!(target.GetState().GetMovedDistance() > 0.001f)) {
                aim = clear ? head : head - GVec3<float>(0.0f, 0.0f, 0.2f);
            } else {
                aim = clear ? head : EntityPosition(target);
            }
            if (!mLookAt.mActive) StartLookAt(aim, 0, 10, 1.0f, 1.0f);
        }
    }
    if (state.HasAimAssistPoint()) {
        mAutoTargetTicks = sAutotargetTime;
        const GVec3<float> point = state.GetAimAssistPoint();
        UpdateFreeCamera(true, &point);
        mAutoTargetTicks = 0;
    }
}

uint32_t CPlayerController::ForgetEntity(const CEntity& gone) {
    uint32_t cleared = 0;
    for (CEntity* handle : {&mAutoAimTarget, &mBackAttackVictim}) {
        if (gone && *handle == gone) {
            *handle = CEntity();
            ++cleared;
        }
    }
    // The rest keep their offer order.
    size_t kept = 0;
    for (size_t i = 0; i < mAimCandidates.size(); ++i) {
        if (gone && mAimCandidates[i].second.mEntity == gone) {
            ++cleared;
            continue;
        }
        mAimCandidates[kept++] = mAimCandidates[i];
    }
    mAimCandidates.resize(kept);
    return cleared;
}

bool CPlayerController::IsFriendlyFire(const CEntityAwareness&, CEntity entity) const {
    return entity && entity.GetType() == eEntityAlly;
}

bool CPlayerController::CheckFireIntention(CEntityIntention& intention, CEntityAwareness& awareness) {
    CEntityState& state = awareness.GetState();
    CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr) return false;
    if (mAllowedWeaponKind != -1 && mAllowedWeaponKind != weapon->mKind) return false;
    CHUD& hud = Hud();
    TPlayerHudState& hudState = hud.PlayerState();
    bool changed = false;
    int32_t fire = 0;
    mInput.GetFire(changed, fire);
    if (fire == CPlayerInput::eFireReleased) hudState.mFireButtonValue = 0;
    if (changed && fire == CPlayerInput::eFireTapped) {
        hudState.mFireButtonValue = 2;
        const CEntity contact = awareness.GetContactEntity();
        if (contact && contact.GetType() != eEntityAlly) {
            mKnifeRequest = true;
            mAutoTargetTicks = sAutotargetTime;
        } else {
            if (HasBullets(state) && weapon->mTicksSinceShot >= weapon->mFireInterval) {
                if (weapon->mShootUsingAnimation) {
                    AddAnimationTag(intention, "shoot");
                } else if (mShootCooldown == 0) {
                    AddShootAction(intention);
                    mShootCooldown = static_cast<int32_t>(weapon->mShotCooldown);
                }
            }
            mAutoTargetTicks = sAutotargetTime;
        }
    } else if (changed && fire == CPlayerInput::eFireHeld) {
        hudState.mFireButtonValue = 10000000;
    }
    if (HasBullets(state)) {
        if (fire == CPlayerInput::eFireHeld) {
            if (state.GetLoadedBullets() == 0) {
                weapon->SetBurstMode(false);
            } else if (!weapon->GetShootBurstMaxedOut(mInput.mAim)) {
                weapon->SetBurstMode(true);
                if (weapon->mShootUsingAnimation) {
                    if (!intention.HasAction(eActionSetAnimation)) AddAnimationTag(intention, "shootburst");
                } else if (mShootCooldown == 0) {
                    AddShootAction(intention);
                    mShootCooldown = static_cast<int32_t>(weapon->mShotCooldown);
                }
                mAutoTargetTicks = sAutotargetTime;
            }
        } else {
            weapon->SetBurstMode(false);
            const TAnimationTag* tag = PendingTag(intention);
            if (tag != nullptr && tag->mTag == TEntityName("shootburst")) intention.Done(eActionSetAnimation);
        }
        return fire != CPlayerInput::eFireReleased;
    }
    if (changed && (fire == CPlayerInput::eFireTapped || fire == CPlayerInput::eFireHeld)) {
        AddAnimationTag(intention, "shoot_no_ammo");
        mInput.InvalidateAllEvents(CPlayerInput::eControlFire);
    }
    return false;
}

GVec2<int> CPlayerController::CrosshairOffset(const GVec3<float>& projected) {
    if (projected.z == 0.0f) return GVec2<int>(0, 0);
    const double x = static_cast<double>(projected.x) * 240.0 / projected.z;
    const double y = static_cast<double>(projected.y) * -160.0 / projected.z;
    if (!std::isfinite(x) || !std::isfinite(y)) return GVec2<int>(0, 0);
    const auto saturate = [](double v) {
        if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
        if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
        return static_cast<int>(v);
    };
    return GVec2<int>(saturate(x), saturate(y));
}

// ---------------------------------------------------------------- ladders

void CPlayerController::ProcessLadder(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mInput.mAim) return;
    mLadderArea = -1;
    const std::vector<TArea*>& areas = awareness.GetCurrentAreas();
    for (size_t i = 0; i < areas.size(); ++i) {
        if (areas[i] != nullptr && areas[i]->type == AREA_LADDER) {
            mLadderArea = static_cast<int32_t>(i);
            break;
        }
    }
    const TArea* ladder = mLadderArea >= 0 ? areas[static_cast<size_t>(mLadderArea)] : nullptr;
    CEntityState& state = awareness.GetState();
    // Moves are asked for the feet, as walking asks them; the body's centre
    // stands the body's height to the floor above them.
    const GVec3<float> feet = state.GetPhyPosQuat().mPos - GVec3<float>(0.0f, 0.0f, state.GetPhy2Floor());
    const auto toLocal = [&](const GVec3<float>& p) { return ladder->pose.mQuat.Conjugate().Rotate(p - ladder->pose.mPos); };
    const auto toWorld = [&](const GVec3<float>& p) { return ladder->pose.mQuat.Rotate(p) + ladder->pose.mPos; };
    if (mLadderMode) {
        if (ladder == nullptr) {
            ExitLadderMode(intention);
            return;
        }
        const float s = std::min(1.0f, std::max(-1.0f, std::isfinite(mInput.mStick.y) ? mInput.mStick.y : 0.0f));
        // The entry the animator plays: the awareness holds the tag it moved
        // under ("mode_ladder" when the mode took it onto the ladder).
        IEntityPuppeteer* puppeteer = state.GetEntity() != nullptr ? CEntity(state.GetEntity()).GetAnimator() : nullptr;
        const IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
        const TEntityName& playing =
            animator != nullptr ? animator->GetCurrentAnimation() : awareness.GetCurrentAnimationName();
        if (playing == TEntityName("fp_ladder")) {
            GVec3<float> local = toLocal(feet);
            local.y = 0.0f;
            local.z += s * -kLadderClimbPerTick;
            if (s < 0.0f) local.x += -s * 0.3f;
            intention.AddAction(eActionMoveTo).mPayload = toWorld(local);
            if (s > 0.0f) {
                mCamera.SetPitch(-0.4f);
            } else if (s < 0.0f) {
                mCamera.SetPitch(0.4f);
            }
        } else {
            mCamera.SetPitch(0.0f);
        }
        mLastLookTime = mClock;
        if ((state.IsOnFloor() && s > 0.0f) || mExitLadderRequest) {
            mExitLadderRequest = false;
            ExitLadderMode(intention);
        }
        return;
    }
    if (ladder != nullptr && mEnterLadderRequest) {
        EnterLadderMode(intention, Normalize(ladder->axisX));
        GVec3<float> local = toLocal(feet);
        local.x = 0.0f;
        local.y = 0.0f;
        intention.AddAction(eActionMoveTo).mPayload = toWorld(local);
    }
}

void CPlayerController::EnterLadderMode(CEntityIntention& intention, const GVec3<float>& facing) {
    mLadderMode = true;
    mEnterLadderRequest = false;
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_ladder"), true, true};
    intention.AddAction(eActionSetLadder).mPayload = 1.0f;
    mCamera.SetYaw(std::atan2(facing.x, facing.y));
    mLadderSavedControls = mInput.mDisabled;
    mInput.SetControlEnabled(CPlayerInput::eControlWeaponSwap, false);
    mInput.SetControlEnabled(CPlayerInput::eControlCrouch, false);
    mInput.SetControlEnabled(CPlayerInput::eControlAim, false);
}

void CPlayerController::ExitLadderMode(CEntityIntention& intention) {
    mLadderMode = false;
    mExitLadderRequest = false;
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_ladder"), false, true};
    intention.AddAction(eActionSetLadder).mPayload = 0.0f;
    mCamera.SetPitch(0.0f);
    mInput.mDisabled = mLadderSavedControls;
    mLastLookTime = mClock;
}

// ---------------------------------------------------------------- C4

void CPlayerController::ProcessC4(CEntityAwareness& awareness, CEntityIntention& intention) {
    mInC4Area = false;
    mInDetonatorArea = false;
    for (const TArea* area : awareness.GetCurrentAreas()) {
        if (area == nullptr) continue;
        if (!mInC4Area && area->type == AREA_C4) {
            mInC4Area = true;
            mC4AreaName = area->name;
        }
        if (!mInDetonatorArea && area->type == AREA_DETONATOR) {
            mInDetonatorArea = true;
            mDetonatorAreaName = area->name;
        }
    }
    IEntityLevel* level = awareness.GetLevel();
    const CLogicMap* map = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    if (mC4Mode) {
        ++mC4Ticks;
        const bool planted = map != nullptr && map->GetC4AreaState(mC4AreaName) == CLogicMap::eC4Planted;
        if (planted || mC4Ticks > 99) ExitC4Mode(intention);
    } else if (mExplodeMode) {
        AddAnimationTag(intention, "swap_weapon");
        ++mExplodeTicks;
        const bool fired = map != nullptr && map->IsDetonatorFired(mDetonatorAreaName);
        if (fired) intention.Done(eActionSetAnimation);
        if (fired || mExplodeTicks > 99) {
            mExplodeMode = false;
            mLookAt.mTick = 0;
        }
    }
}

bool CPlayerController::ProcessC4PickUpIcon(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    IEntityLevel* level = awareness.GetLevel();
    CLogicMap* map = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    if (map == nullptr) return false;
    const dtl::CRefPtr<CWeapon> detonator = SceneWeapon(state.GetWeapon(eWeaponSlot5));
    if (mInDetonatorArea && detonator) {
        std::vector<TLogicStr> names;
        map->GetC4DetonationAreas(mDetonatorAreaName, names);
        const dtl::CRefPtr<CWeapon> charges = SceneWeapon(state.GetWeapon(eWeaponSlot4));
        const float range = charges ? charges->mMaxDistancePlayer : 10.0f;
        const float r2 = range * range;
        float nearest = 1e8f;
        size_t planted = 0;
        for (const TLogicStr& name : names) {
            const TArea* area = map->FindArea(name, AREA_C4);
            if (area == nullptr) continue;
            const GVec3<float> d = area->pose.mPos - mCamera.GetPosition();
            nearest = std::min(nearest, Dot(d, d));
            if (map->GetC4AreaState(name) == CLogicMap::eC4Planted) ++planted;
        }
        if (!mExplodeMode && !names.empty() && planted == names.size() &&
            map->IsDetonatorAreaEnabled(mDetonatorAreaName)) {
            if (nearest < r2) return true;
            EnablePickUpIcon(detonator->mPickupSprite, true);
            const TArea* area = map->FindArea(mDetonatorAreaName, AREA_DETONATOR);
            if (area != nullptr && mInput.mContextTapped) {
                EnterC4ExplodeMode(awareness, intention, area);
                mInput.Consumed();
            }
        }
    }
    const dtl::CRefPtr<CWeapon> charges = SceneWeapon(state.GetWeapon(eWeaponSlot4));
    if (mInC4Area && !mC4Mode && charges) {
        if (map->IsC4AreaEnabled(mC4AreaName) && map->GetC4AreaState(mC4AreaName) == CLogicMap::eC4Empty) {
            EnablePickUpIcon(charges->mPickupSprite, true);
            const TArea* area = map->FindArea(mC4AreaName, AREA_C4);
            if (area != nullptr && mInput.mContextTapped) {
                EnterC4Mode(awareness, intention, area);
                mInput.Consumed();
            }
        }
    }
    return false;
}

void CPlayerController::EnterC4Mode(CEntityAwareness& awareness, CEntityIntention& intention, const TArea* area) {
    if (area == nullptr) return;
    awareness.SetC4AreaName(area->name);
    mC4Ticks = 0;
    awareness.SetSwapWeaponSlot(eWeaponSlot4);
    mC4Mode = true;
    AddAnimationTag(intention, "swap_weapon");
    Hud().HideIcon(CHUD::eIconPickupItem);
    mInput.InvalidateAllEvents(0xFFFF);
    const GVec3<float> facing = area->axisX;
    mCamera.SetYaw(std::atan2(facing.x, facing.y));
    mCamera.SetPitch(0.0f);
    mLastLookTime = mClock;
    intention.AddAction(eActionSetViewAngles).mPayload =
        GVec3<float>(mCamera.GetPitch(), mCamera.GetYaw(), mCamera.GetRoll());
    GVec3<float> local = area->pose.mQuat.Conjugate().Rotate(awareness.GetState().GetPhyPosQuat().mPos - area->pose.mPos);
    local.x = area->halfExtents.x - 0.63f;
    local.y = 0.0f;
    intention.AddAction(eActionMoveTo).mPayload = area->pose.mQuat.Rotate(local) + area->pose.mPos;
    SetCrouch(false);
    mC4SavedControls = mInput.mDisabled;
    mInput.SetControlEnabled(CPlayerInput::eControlWeaponSwap, false);
    mInput.SetControlEnabled(CPlayerInput::eControlCrouch, false);
    mInput.SetControlEnabled(CPlayerInput::eControlAim, false);
}

void CPlayerController::EnterC4ExplodeMode(CEntityAwareness& awareness, CEntityIntention& intention,
                                           const TArea* area) {
    if (area == nullptr) return;
    mExplodeTicks = 0;
    awareness.SetSwapWeaponSlot(eWeaponSlot5);
    mExplodeMode = true;
    AddAnimationTag(intention, "swap_weapon");
    Hud().HideIcon(CHUD::eIconPickupItem);
    mInput.InvalidateAllEvents(0xFFFF);
    IEntityLevel* level = awareness.GetLevel();
    CLogicMap* map = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    if (map == nullptr) return;
    std::vector<TLogicStr> names;
    map->GetC4DetonationAreas(area->name, names);
    if (names.size() == 1 && mLookAt.mTick == 0) {
        const TArea* charge = map->FindArea(names[0], AREA_C4);
        if (charge != nullptr && !mLookAt.mActive) StartLookAt(charge->pose.mPos, 0, 30, 1.0f, 1.0f);
    }
    for (const TLogicStr& name : names) map->SetC4AreaState(name, CLogicMap::eC4Ready);
}

void CPlayerController::ExitC4Mode(CEntityIntention& intention) {
    intention.Done(eActionSetAnimation);
    mC4Mode = false;
    mInput.mDisabled = mC4SavedControls;
}

// ---------------------------------------------------------------- air strike

int32_t CPlayerController::AirStrikeLockTicks(float lockSeconds) {
    const float ticks = 30.0f * lockSeconds;
    if (!(ticks > 0.0f)) return 0;
    return ticks >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(ticks);
}

bool CPlayerController::UpdateAirStrike(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const dtl::CRefPtr<CWeapon> designator = SceneWeapon(state.GetWeapon(eWeaponSlot6));
    if (!mInAirStrikeArea || !designator || mReturningGrenade ||
        awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_air_strike"))) {
        return false;
    }
    CHUD& hud = Hud();
    TPlayerHudState& hudState = hud.PlayerState();
    const CWeapon* current = SceneWeapon(state.GetCurrentWeapon());
    const bool inHand = current != nullptr && current->mKind == eWeaponClassAirStrike;
    if (!mAirStrikeMode) {
        if (!inHand) EnablePickUpIcon(designator->mPickupSprite, true);
        if (!mInput.mContextTapped) return false;
        mAirStrikeLockTicks = 0;
        mAirStrikeMode = true;
        mAirStrikeCancelShown = false;
        mInput.SetAim(false);
        mInput.SetControlEnabled(CPlayerInput::eControlAim, false);
        mInput.SetControlEnabled(CPlayerInput::eControlCrouch, false);
        awareness.SetSwapWeaponSlot(eWeaponSlot6);
        mPickupIconInUse = false;
        AddAnimationTag(intention, "swap_weapon");
        hud.HideIcon(CHUD::eIconPickupItem);
        hud.HideIcon(CHUD::eIconStandUp);
        mShowCrosshair = false;
        mInput.InvalidateAllEvents(0xFFFF);
        return true;
    }
    mShowCrosshair = false;
    mSkipFireCheck = true;
    if (!inHand) AddAnimationTag(intention, "swap_weapon");
    bool finished = false;
    // The designator's rest carries the mark "idle": the animator reports the
    // tag it last followed ("Next" after the swap's start), not the entry.
    if (inHand && awareness.GetCurrentAnimationHasMark(TEntityName("idle"))) {
        if (!mAirStrikeCancelShown) {
            mAirStrikeCancelShown = true;
            mInput.SetControlEnabled(CPlayerInput::eControlLeaveSpecialWeapon, true);
            hud.ShowIcon(CHUD::eIconLeaveSpecialWeapon);
        }
        const CEntity target = awareness.GetTarget();
        const CVehicle* vehicle =
            SceneVehicle(target && target.GetState().IsInVehicle() ? target.GetState().GetVehicle() : nullptr);
        // A lock time under one tick locks at once.
        const int32_t lock = AirStrikeLockTicks(designator->mFuseTime);
        if (vehicle == nullptr || !vehicle->IsVulnerableToWeapon(designator.Get())) {
            mAirStrikeLockTicks = 0;
            hud.SetAirStrikeTarget(false, false);
            hudState.mAirStrikeProgress = 0.0f;
            hud.HideIcon(CHUD::eIconFireSpecialWeapon);
            mAirStrikeTargetName = TEntityName();
        } else {
            if (target.GetName() == mAirStrikeTargetName) {
                ++mAirStrikeLockTicks;
            } else {
                hud.SetAirStrikeTarget(true, false);
                mAirStrikeLockTicks = 0;
            }
            mAirStrikeTargetName = target.GetName();
            hudState.mAirStrikeProgress =
                lock > 0 ? std::min(1.0f, static_cast<float>(mAirStrikeLockTicks) / static_cast<float>(lock)) : 1.0f;
        }
        if (vehicle == nullptr || !vehicle->IsVulnerableToWeapon(designator.Get()) ||
            mAirStrikeLockTicks < static_cast<uint32_t>(lock)) {
            mInput.mFire = CPlayerInput::eFireReleased;
            mInput.mFireChanged = true;
        } else {
            mInput.SetControlEnabled(CPlayerInput::eControlFireSpecialWeapon, true);
            hud.ShowIcon(CHUD::eIconFireSpecialWeapon);
            hud.SetAirStrikeTarget(true, true);
            hudState.mAirStrikeProgress = 1.0f;
            if (mInput.mFireSpecialTapped) {
                AddAnimationTag(intention, "shoot_finish");
                finished = true;
            }
        }
    }
    if (!finished) {
        if (!mInput.mLeaveSpecialTapped) return false;
        AddAnimationTag(intention, "finish");
    }
    mAirStrikeMode = false;
    mAirStrikeTargetName = TEntityName();
    mInput.SetControlEnabled(CPlayerInput::eControlAim, true);
    mInput.SetControlEnabled(CPlayerInput::eControlCrouch, true);
    mInput.SetControlEnabled(CPlayerInput::eControlLeaveSpecialWeapon, false);
    mInput.SetControlEnabled(CPlayerInput::eControlFireSpecialWeapon, false);
    hud.HideIcon(CHUD::eIconLeaveSpecialWeapon);
    hud.HideIcon(CHUD::eIconFireSpecialWeapon);
    mShowCrosshair = !mInput.mAim || (current != nullptr && current->mAimCrosshair);
    return true;
}

// ---------------------------------------------------------------- HUD feed

uint32_t CPlayerController::HealthNumber(float life) {
    if (!(life > 0.0f)) return 0;
    if (life >= 4294967040.0f) return UINT32_MAX;
    return static_cast<uint32_t>(life);
}

CEntity CPlayerController::EnemyOnTarget(CEntityAwareness& awareness, GVec3<float>& target, float& distance,
                                         GVec3<float>& aim) {
    CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr) return CEntity();
    const GVec3<float> eye = state.GetEye();
    const GVec3<float> look = state.GetLookAt(false);
    const GVec3<float> v = (look - eye) * 500.0f;
    TTraceRayParameters ray;
    ray.origin = eye + Normalize(v) * 0.1f;
    ray.ray = v;
    ray.ignoredEntity = state.GetEntity();
    TTraceRayResults hit;
    IEntityLevel* level = awareness.GetLevel();
    if (level != nullptr) level->TraceEntityRay(ray, hit);
    awareness.ClearContactEntity();
    CEntity found;
    float l = 500.0f;
    if (hit.hit) {
        l = hit.fraction * 500.0f + 2.0f;
        const CEntity e = hit.entity;
        const EEntityType type = e ? e.GetType() : eEntityNone;
        if ((type == eEntityAlly || type == eEntityEnemy || type == eEntityNetworkPlayer) &&
            e.GetState().GetLife() > 0.0f) {
            const GVec3<float> d = EntityPosition(e) - state.GetPhyPosQuat().mPos;
            if (Dot(d, d) < 9.0f) awareness.SetInContactEntity(e);
            if (l <= weapon->mMaxDistancePlayer) {
                found = e;
                target = hit.point;
            }
        }
        aim = hit.point;
    } else {
        aim = eye + Normalize(look - eye) * 1000.0f;
    }
    if (mTargetAssist && !found) distance = l;
    return found;
}

void CPlayerController::CrosshairTargeting(CEntityAwareness& awareness) {
    // A knife strike from behind keeps its victim as the target.
    if (mBackAttackVictim) {
        awareness.SetTarget(mBackAttackVictim);
        return;
    }
    CEntityState& state = awareness.GetState();
    CHUD& hud = Hud();
    TPlayerHudState& hudState = hud.PlayerState();
    state.SetAimAssistPoint(false, state.GetAimAssistPoint());
    awareness.SetTarget(CEntity());
    hudState.mFriendUnderCrosshair = false;
    float distance = 500.0f;
    GVec3<float> target;
    GVec3<float> aim;
    const CEntity enemy = EnemyOnTarget(awareness, target, distance, aim);
    mCrosshairPoint = aim;
    GVec4<float> colour(1.0f, 1.0f, 1.0f, 1.0f);
    GVec2<int> offset(0, 0);
    if (enemy) {
        if (IsFriendlyFire(awareness, enemy)) {
            hudState.mFriendUnderCrosshair = true;
            colour = GVec4<float>(0.0f, 0.7f, 1.0f, 1.0f);
        } else {
            awareness.SetTarget(enemy);
            colour = GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f);
            const GVec3<float> head = enemy.GetState().GetHeadPosition();
            const GVec3<float> d = head - state.GetPhyPosQuat().mPos;
            const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
            const CVehicle* vehicle =
                SceneVehicle(enemy.GetState().IsInVehicle() ? enemy.GetState().GetVehicle() : nullptr);
            GVec3<float> projected;
            const GVec3<float> q(head.x, head.y, target.z);
            if (Dot(d, d) > 16.0f && mServices.mHost != nullptr && mServices.mHost->Project(q, projected) &&
                mTargetAssist && weapon != nullptr && weapon->mAutoTarget &&
                (vehicle == nullptr || vehicle->mAutoTarget)) {
                state.SetAimAssistPoint(true, q);
                mCrosshairPoint = q;
                offset = CrosshairOffset(projected);
            }
        }
    }
    hudState.mCrosshairColor = colour;
    hudState.mCrosshairOffsetTarget = GVec2<float>(static_cast<float>(offset.x), static_cast<float>(offset.y));
}

void CPlayerController::UpdateHUD(CEntityAwareness& awareness) {
    CEntityState& state = awareness.GetState();
    CHUD& hud = Hud();
    TPlayerHudState& hudState = hud.PlayerState();
    hudState.mCrosshairVisible = mShowCrosshair;
    const float life = state.GetLife();
    hud.SetHealthNumber(HealthNumber(life));
    const float maxLife = state.GetMaxLife();
    const float loss = maxLife > 0.0f ? 1.0f - life / maxLife : (life > 0.0f ? 0.0f : 1.0f);
    hudState.mPlayerDamage = std::isfinite(loss) ? std::min(1.0f, std::max(0.0f, loss)) : 1.0f;
    const TDamageReceived& damage = state.GetDamageReceived();
    if (damage.mValid && damage.mDamage > 0.0f) hud.SetCrosshairScaleNoise(damage.mDamage * 0.25f);
    CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    if (vehicle == nullptr || vehicle->mPlayerAutoheal) {
        hud.HideIcon(CHUD::eIconVehicleHealth);
    } else {
        hud.ShowIcon(CHUD::eIconVehicleHealth);
    }
    // The state shows its damage on the HUD from now on; the marks, the
    // objectives' distances and the grenades follow the player.
    state.SetHud(&hud);
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    hud.UpdateDamageMarks(position);
    hud.UpdateObjectiveMarkers(position);
    if (mServices.mHost != nullptr) mServices.mHost->UpdateGrenadeMarkers(hud, CEntity(state.GetEntity()));
    IEntityLevel* level = awareness.GetLevel();
    if (const CEntity ally = level != nullptr ? level->GetAlly() : CEntity()) {
        const CEntityState& allyState = ally.GetState();
        const float share = allyState.GetMaxLife() > 0.0f ? allyState.GetLife() / allyState.GetMaxLife() : 0.0f;
        hud.SetAllyLife(std::isfinite(share) ? std::min(1.0f, std::max(0.0f, share)) : 0.0f);
    }
    if (vehicle != nullptr) {
        // A vehicle that cannot be steered (on rails, led by its animation
        // or fixed in place) has no driving direction to show.
        if (vehicle->mStatic || vehicle->mOnRails || vehicle->mFollowsAnimation) {
            hud.HideIcon(CHUD::eIconTankPosition);
        } else {
            hud.ShowIcon(CHUD::eIconTankPosition);
            hud.SetTankOrientationAngles(vehicle->mHeadingYaw, vehicle->GetWeaponYaw(true));
        }
        if (vehicle->mPlayerCanLeave) hud.ShowIcon(CHUD::eIconLeaveVehicle);
        // The crosshair dims while the turret still turns towards the view.
        hudState.mCrosshairFade = vehicle->mTurretOnTarget ? 1.0f : 0.25f;
        hud.HideIcon(CHUD::eIconStandUp);
        const IAnimator* animator =
            vehicle->mAnimator != nullptr ? vehicle->mAnimator->GetAnimatorInterface() : nullptr;
        if (animator != nullptr && vehicle->mFrameSpriteId != -1) {
            hudState.mAimOverlaySprite = animator->IsModeSet(TEntityName("mode_aim")) ? vehicle->mFrameSpriteId : -1;
        }
    } else {
        hud.HideIcon(CHUD::eIconTankPosition);
        hud.HideIcon(CHUD::eIconLeaveVehicle);
    }
    hudState.mSwapArrows = static_cast<bool>(state.GetWeapon(eWeaponPrimary1)) &&
                      !awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_swap_weapon"));
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon != nullptr && state.GetCurrentSlot() != eWeaponSecondary) {
        hudState.mAimVisible = weapon->mCanAim;
        const uint32_t crosshair = weapon->mCanAim && mInput.mAim ? weapon->mAimCrosshairKind : weapon->mCrosshairKind;
        hudState.mCrosshairKind = static_cast<int32_t>(crosshair);
        // The reticle widens with the shot's spread.
        const CEntityImpl* self = state.GetEntity();
        hudState.mCrosshairScaleTarget = weapon->mDispersion > 0.0f && self != nullptr && level != nullptr
                                        ? weapon->GetDispersion(*self, *level) / weapon->mDispersion
                                        : 1.0f;
        // The display kind is the ammunition type ("no_ammo" draws none);
        // the charge display fills as the shot interval runs out.
        hudState.mAmmoDisplayKind = weapon->mAmmoType;
        hudState.mChargeTotal = weapon->mFireInterval;
        hudState.mChargeRemaining =
            weapon->mTicksSinceShot < weapon->mFireInterval ? weapon->mFireInterval - weapon->mTicksSinceShot : 0;
        hud.SyncWeaponsInfo(state);
        if (hudState.mAmmoDisplayKind == 2) {
            hudState.mHeat = weapon->mHeatLimit > 0 ? static_cast<float>(weapon->mHeat) / weapon->mHeatLimit : 0.0f;
            hudState.mOverheated = weapon->mOverheated;
        }
        const CWeapon::TScope& scope = weapon->mScope;
        hud.SetScopeFrame(scope.mSprite, scope.mSize, scope.mBorders, scope.mTimeIn, scope.mTimeOut);
    }
    if (++mHudTargetCounter >= 3) {
        mHudTargetCounter = 0;
        CrosshairTargeting(awareness);
    }
}

int32_t CPlayerController::HighlightControl(CPlayerInput::EControls control, int32_t mode, uint32_t period, float a,
                                            float b, const GVec3<float>& colour) {
    CHUD& hud = Hud();
    const CHUD::EHighlightMode m = static_cast<CHUD::EHighlightMode>(mode);
    GVec2<int> min, max;
    const auto area = [&]() {
        return hud.HighlightArea(GVec2<float>(static_cast<float>(min.x), static_cast<float>(min.y)),
                                 GVec2<float>(static_cast<float>(max.x - min.x), static_cast<float>(max.y - min.y)),
                                 m, period, a, b);
    };
    const auto icon = [&](CHUD::EIcon i, bool animate) {
        const int32_t id = hud.HighlightIcon(i, m, period, a, b, colour);
        if (animate) hud.AnimateIcon(i);
        return id;
    };
    switch (control) {
        case CPlayerInput::eControlLookAt:
            mInput.GetLookAtArea(min, max);
            return area();
        case CPlayerInput::eControlMove:
            mInput.GetMoveArea(min, max);
            return area();
        case CPlayerInput::eControlFire:
            mInput.GetFireArea(min, max);
            return area();
        case CPlayerInput::eControlWeaponSwap:
        case CPlayerInput::eControlReload:
            return icon(CHUD::eIconAmmo, true);
        case CPlayerInput::eControlAim:
            return icon(CHUD::eIconAim, true);
        case CPlayerInput::eControlCrouch:
            return icon(CHUD::eIconCrouch, true);
        case CPlayerInput::eControlPickup:
            return icon(CHUD::eIconPickupItem, false);
        case CPlayerInput::eControlFireSpecialWeapon:
            return icon(CHUD::eIconSpecialWeaponAmmo, false);
        case CPlayerInput::eControlHandGrenade:
            return icon(CHUD::eIconHandGrenadeAmmo, false);
        default:
            return -1;
    }
}

void CPlayerController::StopHighlight(int32_t id) { Hud().StopHighlight(id); }

void CPlayerController::UpdateDebugMode(CEntity entity) {
    if (!entity || mInput.mMode != CPlayerInput::eInputDebug) return;
    const std::string name = entity.GetName().GetText();
    const CEntityState& state = entity.GetState();
    const GVec3<float> p = state.GetPhyPosQuat().mPos;
    GVec3<float> at;
    const auto onScreen = [](const GVec3<float>& q) {
        return q.z > 0.0f && std::fabs(q.x / q.z) < 1.0f && std::fabs(q.y / q.z) < 1.0f;
    };
    if (mServices.mHost == nullptr || !mServices.mHost->Project(p, at) || !onScreen(at)) {
        mInput.RemoveDebugDetector(name);
        return;
    }
    const float h = state.GetPhy2Floor();
    GVec3<float> floor, top;
    mServices.mHost->Project(p - GVec3<float>(0.0f, 0.0f, h), floor);
    mServices.mHost->Project(p + GVec3<float>(0.0f, 0.0f, h), top);
    const auto screen = [](const GVec3<float>& q) {
        const float x = q.z != 0.0f ? q.x / q.z : 0.0f;
        const float y = q.z != 0.0f ? q.y / q.z : 0.0f;
        const auto toInt = [](float v) {
            if (!std::isfinite(v)) return 0;
            return static_cast<int>(std::min(1e9f, std::max(-1e9f, v)));
        };
        return GVec2<int>(toInt(x * 240.0f + 240.0f), toInt(y * -160.0f + 160.0f));
    };
    const GVec2<int> f = screen(floor);
    const GVec2<int> t = screen(top);
    const int b = static_cast<int>(static_cast<float>(f.y - t.y) * 0.4f) / 2;
    mInput.AddDebugDetector(GVec2<int>(t.x - b, t.y), GVec2<int>(f.x + b, f.y), name);
}

void CPlayerController::DebugSelection(CEntityAwareness& awareness) {
    if (mInput.mMode != CPlayerInput::eInputDebug || !mInput.mDebugTapped) return;
    IEntityLevel* level = awareness.GetLevel();
    if (level == nullptr) return;
    if (!mDebugEntityName.IsEmpty()) {
        if (const CEntity previous = level->FindEntity(mDebugEntityName)) {
            previous.GetIntention().AddAction(eActionShowAIDebug).mPayload = 0.0f;
        }
    }
    if (!mInput.mDebugLabel.empty()) {
        const TEntityName tapped(mInput.mDebugLabel.c_str());
        if (const CEntity chosen = level->FindEntity(tapped)) {
            mDebugEntityName = tapped;
            chosen.GetIntention().AddAction(eActionShowAIDebug).mPayload = 1.0f;
        } else {
            mDebugEntityName = TEntityName();
        }
    }
    mInput.SetMode(CPlayerInput::eInputNormal);
}

// ---------------------------------------------------------------- weapons

void CPlayerController::HandleSwapWeapon(int32_t slot, CEntityIntention& intention, CEntityAwareness& awareness,
                                         bool aiming) {
    CEntityState& state = awareness.GetState();
    const CWeapon* current = SceneWeapon(state.GetCurrentWeapon());
    if (current != nullptr && current->mKind == eWeaponClassRocket && aiming) return;
    const dtl::CRefPtr<CWeapon> next = SceneWeapon(state.GetWeapon(slot));
    if (!next) {
        Hud().SetAmmoInfoDrawOffset(0);
        mInput.mSelectedWeapon = 0;
        mPendingSwapSlot = -1;
        return;
    }
    const int32_t oldSlot = state.GetCurrentSlot();
    if (slot == oldSlot) {
        mSwapRetryTicks = 0;
        mPendingSwapSlot = -1;
        return;
    }
    if (slot > 1) {
        if (slot != eWeaponHandGrenade) mInput.ResetHandGrenadeControl();
        mInput.mSpecialWeapon = 0;
    }
    mPendingSwapSlot = slot;
    mSwapRetryTicks = 30;
    if (!WeaponIsEmpty(*next)) {
        awareness.SetSwapWeaponSlot(slot);
        IEntityPuppeteer* puppeteer = nullptr;
        if (CEntityImpl* impl = state.GetEntity()) puppeteer = CEntity(impl).GetAnimator();
        IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
        next->LoadAnimations();
        if (animator == nullptr || next->mAnimationTables[0] == animator->GetWeaponTable()) {
            intention.AddAction(eActionSetAnimationMode).mPayload =
                TAnimationMode{TEntityName("mode_weapon2"), next->mSecondMode, true};
        } else {
            AddAnimationTag(intention, "swap_weapon");
            if (aiming) mInput.SetAim(false);
        }
        intention.Done(eActionShoot);
        mSkipFireCheck = true;
        IEntityLevel* level = awareness.GetLevel();
        if (level != nullptr && level->IsMultiplayer() && slot != eWeaponHandGrenade && mServices.mHost != nullptr) {
            mServices.mHost->NotifySwapWeapon(slot);
        }
    }
    if (CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr)) {
        if (current != next.Get()) vehicle->mActiveWeapon = oldSlot == 0 ? 1 : 0;
    }
}

void CPlayerController::HandleSwapWeapon(CEntityIntention& intention, CEntityAwareness& awareness, bool aiming) {
    const int32_t slot = awareness.GetState().GetCurrentSlot();
    if (slot == 0) {
        HandleSwapWeapon(1, intention, awareness, aiming);
    } else if (slot == 1) {
        HandleSwapWeapon(0, intention, awareness, aiming);
    } else if (slot == eWeaponUnderslung0 || slot == eWeaponHandGrenade || slot == eWeaponUnderslung1) {
        HandleSwapWeapon(mInput.mSelectedWeapon, intention, awareness, aiming);
    }
}

void CPlayerController::WeaponButtons(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const bool aiming = mInput.mAim;
    const IEntityLevel* level = awareness.GetLevel();
    const bool multiplayer = level != nullptr && level->IsMultiplayer();
    bool reloadChanged = false;
    int32_t reload = 0;
    mInput.GetReloading(reloadChanged, reload);
    if (reload != 0) {
        const int32_t slot = state.GetCurrentSlot();
        if ((slot == eWeaponUnderslung0 || slot == eWeaponUnderslung1) &&
            !awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_swap_from_special"))) {
            HandleSwapWeapon(mInput.mSelectedWeapon, intention, awareness, aiming);
        } else {
            const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
            if (weapon != nullptr && !weapon->IsFull() && weapon->mSpareBullets > 0 && reloadChanged) {
                AddAnimationTag(intention, "reload");
                if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyReload();
            }
            mInput.mReload = 0;
            mInput.mReloading = true;
        }
    }
    Knife(awareness, intention);
    bool specialChanged = false;
    int32_t special = 0;
    mInput.GetSpecialWeapon(specialChanged, special);
    if (specialChanged) {
        const int32_t specialSlot = state.GetLastPrimarySlot() == 0 ? eWeaponUnderslung0 : eWeaponUnderslung1;
        if (state.GetWeapon(specialSlot)) {
            if (state.GetCurrentSlot() == specialSlot) {
                HandleSwapWeapon(state.GetLastPrimarySlot(), intention, awareness, aiming);
            } else {
                HandleSwapWeapon(specialSlot, intention, awareness, aiming);
            }
            return;
        }
    }
    if (HandGrenade(awareness, intention)) return;
    bool swapChanged = false;
    int32_t selected = 0;
    mInput.GetWeapon(swapChanged, selected);
    if (swapChanged) HandleSwapWeapon(intention, awareness, aiming);
}

void CPlayerController::Knife(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const CEntity contact = awareness.GetContactEntity();
    bool icon = false;
    if (!contact || contact.GetType() == eEntityAlly) {
        if (state.GetCurrentSlot() == eWeaponSecondary) {
            intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_knife"), true, true};
        }
        mKnifeRequest = false;
    } else {
        CEntityState& victim = contact.GetState();
        const bool unaware = victim.GetAlertness() == eAlertnessAwake;
        icon = unaware;
        if (state.GetCurrentSlot() == eWeaponSecondary) {
            if (!mKnifeRequest) {
            } else if (!unaware) {
                AddAnimationTag(intention, "shoot");
                mKnifeRequest = false;
            } else if (mCrouched) {
                SetCrouch(false);
            } else {
                const GVec3<float> dir = Normalize(victim.GetLookAt(false) - victim.GetPhyPosQuat().mPos);
                mCamera.SetYaw(std::atan2(dir.x, dir.y));
                mCamera.SetPitch(0.0f);
                mLastLookTime = mClock;
                mCamera.SetPosition(victim.GetPhyPosQuat().mPos - dir * 0.518f);
                mBackAttackTicks = 5;
                mBackAttackVictim = contact;
                // The blade strikes the victim, wherever the crosshair lies.
                awareness.SetTarget(contact);
                intention.AddAction(eActionPlayAnimation).mPayload = TEntityName("fp_mg_backshoot");
                intention.Done(eActionMoveTo);
                mInput.InvalidateAllEvents(0xFFFF);
                contact.GetIntention().AddAction(eActionSetAnimationMode).mPayload =
                    TAnimationMode{TEntityName("mode_death_knife_back"), true, true};
                mKnifeRequest = false;
            }
        } else if (mKnifeRequest || unaware) {
            Hud().HideIcon(CHUD::eIconTargetScope);
            if (IEntityLevel* level = awareness.GetLevel()) level->SetScopeRenderMode(false);
            intention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, eWeaponSecondary};
        }
    }
    if (mBackAttackVictim) {
        const CEntityState& victim = mBackAttackVictim.GetState();
        const GVec3<float> dir = Normalize(victim.GetLookAt(false) - victim.GetPhyPosQuat().mPos);
        if (awareness.GetCurrentAnimationHasMark(TEntityName("back_attack"))) {
            mCamera.SetPosition(victim.GetPhyPosQuat().mPos - dir * 0.518f);
        }
        if (mBackAttackTicks > 0) {
            --mBackAttackTicks;
            awareness.SetTarget(mBackAttackVictim);
        } else {
            mBackAttackVictim = CEntity();
        }
    }
    // The first-person view's depth is not cleared while the knife strikes
    // from behind (the arms reach into the victim); a vehicle boarding
    // clears it and the exit sets it.
    if (!state.IsInVehicle()) {
        if (IEntityLevel* level = awareness.GetLevel()) {
            level->SetClearPlayerScene(!awareness.GetCurrentAnimationHasMark(TEntityName("back_attack")));
        }
    }
    if (icon) {
        Hud().ShowIcon(CHUD::eIconKnife);
    } else {
        Hud().HideIcon(CHUD::eIconKnife);
    }
}

bool CPlayerController::HandGrenade(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const dtl::CRefPtr<CWeapon> grenade = SceneWeapon(state.GetWeapon(eWeaponHandGrenade));
    const IEntityLevel* level = awareness.GetLevel();
    const bool multiplayer = level != nullptr && level->IsMultiplayer();
    bool changed = false;
    int32_t value = 0;
    mInput.GetHandGrenadeWeapon(changed, value);
    if (changed) {
        // Grenades in reserve count: the throw's table loads one into the
        // hand as it starts.
        if (!grenade || grenade->mLoadedBullets + grenade->mSpareBullets == 0) {
            HandleSwapWeapon(state.GetLastPrimarySlot(), intention, awareness, mInput.mAim);
        } else if (value == 1) {
            HandleSwapWeapon(eWeaponHandGrenade, intention, awareness, mInput.mAim);
            mGrenadeCookState = -1;
        }
        return true;
    }
    if (!grenade) return false;
    if (awareness.GetCurrentAnimationHasMark(TEntityName("prepare_throw_grenade"))) {
        if (mReturningGrenade) {
            intention.AddAction(eActionSetAnimationMode).mPayload =
                TAnimationMode{TEntityName("mode_fast_launch"), true, true};
        }
        if (mGrenadeCookState == -1) {
            grenade->mFuseLeft = grenade->mFuseTime;
            mGrenadeCookState = 1;
            mGrenadeTicksLeft = static_cast<int32_t>(grenade->mFuseTime * 30.0f);
            mGrenadeMinTicks = static_cast<int32_t>(grenade->mShortestFuse * 30.0f);
        }
        IEntityPuppeteer* puppeteer = nullptr;
        if (CEntityImpl* impl = state.GetEntity()) puppeteer = CEntity(impl).GetAnimator();
        const IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
        const bool launching = animator != nullptr && animator->IsModeSet(TEntityName("mode_launch"));
        if (value != 1 && !launching) {
            intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_launch"), true, true};
            mGrenadeCookState = 0;
            if (mReturnedGrenadeThrower != -1) {
                if (grenade->mThrowerId == -1) grenade->mThrowerId = mReturnedGrenadeThrower;
                mReturnedGrenadeThrower = -1;
            }
            if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyGrenadeLaunch();
        }
    }
    if (awareness.GetCurrentAnimationHasMark(TEntityName("throwing_grenade"))) {
        mReturningGrenade = false;
        mPendingSwapSlot = -1;
    }
    if (mGrenadeCookState > 0 && mGrenadeTicksLeft > 0) {
        --mGrenadeTicksLeft;
        if (mGrenadeTicksLeft <= mGrenadeMinTicks) {
            mInput.ResetHandGrenadeControl();
            grenade->mFuseLeft = static_cast<float>(mGrenadeTicksLeft) / 30.0f;
            intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_launch"), true, true};
            mGrenadeCookState = 0;
            if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyGrenadeLaunch();
        }
    }
    return false;
}

void CPlayerController::ThrowBack(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const dtl::CRefPtr<CWeapon> grenade = SceneWeapon(state.GetWeapon(eWeaponHandGrenade));
    const bool holdingGrenade = grenade && state.GetCurrentWeapon() == grenade.Get();
    if (!mReturningGrenade && !mAirStrikeMode && !holdingGrenade && !intention.HasAction(eActionReturnGrenadeQuery)) {
        const int32_t tapped = mInput.GrenadeButtonTapped();
        if (tapped != -1) {
            intention.AddAction(eActionReturnGrenadeQuery).mPayload =
                TReturnGrenadeQuery{static_cast<uint32_t>(tapped), false};
            mInput.InvalidateAllEvents(CPlayerInput::eControlFire);
        }
    }
    const TAction& answer = intention.GetAction(eActionReturnGrenadeAnswer);
    if (!answer.IsValid()) return;
    const TReturnGrenadeQuery reply = answer.Get<TReturnGrenadeQuery>() != nullptr ? *answer.Get<TReturnGrenadeQuery>()
                                                                                  : TReturnGrenadeQuery();
    intention.Done(eActionReturnGrenadeAnswer);
    IEntityLevel* level = awareness.GetLevel();
    if (!reply.mGranted || level == nullptr) return;
    const CEntity thrown = level->FindEntityById(reply.mGrenadeId);
    if (!thrown) return;
    mReturnedGrenadeThrower = static_cast<int32_t>(thrown.GetState().GetShooterId());
    thrown.GetIntention().AddAction(eActionDestroy);
    if (grenade) {
        mReturningGrenade = true;
        ++grenade->mLoadedBullets;
        HandleSwapWeapon(eWeaponHandGrenade, intention, awareness, mInput.mAim);
    }
}

void CPlayerController::ProcessAutomaticReload(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr || !weapon->IsEmpty()) return;
    if (weapon->mSpareBullets == 0 && !weapon->mAllowWithoutAmmo) {
        intention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, state.GetCurrentSlot() == 0 ? 1 : 0};
    } else if (weapon->mSpareBullets > 0 && weapon->mAutoReload) {
        AddAnimationTag(intention, "reload");
        const IEntityLevel* level = awareness.GetLevel();
        if (level != nullptr && level->IsMultiplayer() && mServices.mHost != nullptr) mServices.mHost->NotifyReload();
    }
}

void CPlayerController::RefillWeapons(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const bool grenadesAllowed = mInput.IsControlEnabled(CPlayerInput::eControlHandGrenade) &&
                                 mInput.IsControlEnabled(CPlayerInput::eControlWeaponSwap);
    bool any = false;
    for (int32_t slot : {0, 1, 3, 7, 8}) {
        if (slot == eWeaponHandGrenade && !grenadesAllowed) continue;
        const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(slot));
        if (!weapon) continue;
        weapon->RefillAmmo();
        any = true;
        const CWeapon* current = SceneWeapon(state.GetCurrentWeapon());
        if (current != nullptr) {
            const uint64_t held = uint64_t{current->mLoadedBullets} + current->mSpareBullets;
            if (held < uint64_t{current->mCartridgeCapacity} * (uint64_t{current->mMaxCartridges} + 1)) {
                Hud().AmmoIconBlink();
            }
        }
        intention.AddAction(eActionReload);
    }
    if (any && mReloadSound != -1 && mServices.mHost != nullptr) {
        mServices.mHost->PlaySound(mReloadSound, "player_ammobox_reload");
    }
}

void CPlayerController::ProcessAmmoBox(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (awareness.GetCurrentArea(AREA_AMMO_BOX) != nullptr) {
        if (!mInAmmoArea) {
            mInAmmoArea = true;
            RefillWeapons(awareness, intention);
        }
    } else {
        mInAmmoArea = false;
    }
}

void CPlayerController::EnablePickUpIcon(int32_t sprite, bool opaque) {
    CHUD& hud = Hud();
    hud.PlayerState().mPickupSprite = sprite;
    hud.SetIconAlpha(CHUD::eIconPickupItem, opaque ? 1.0f : 0.0f);
    hud.ShowIcon(CHUD::eIconPickupItem);
    mPickupIconInUse = true;
}

bool CPlayerController::ProcessPickUpItems(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    if (state.IsInVehicle()) return false;
    // A vehicle in reach: its enter button; a tap stands the player up and
    // plays the boarding animation, whose event boards it.
    if (awareness.HasPickupVehicle() && awareness.GetPickupVehicle().mVehicleObject) {
        EnablePickUpIcon(SceneVehicle(awareness.GetPickupVehicle().mVehicleObject.Get())->mPickupIconSpriteId, true);
        if (mInput.mContextTapped) {
            SetCrouch(false);
            AddAnimationTag(intention, "pickup_vehicle");
        }
        return false;
    }
    if (mLadderArea >= 0 && !mInput.mAim) {
        EnablePickUpIcon(CHUD::GetLadderSpriteID(true), true);
        if (mInput.mContextTapped) mEnterLadderRequest = true;
        return false;
    }
    const int32_t pickup = awareness.GetPickupWeaponId();
    if (pickup < 0) return !mPickupIconInUse && mInAirStrikeArea && UpdateAirStrike(awareness, intention);
    IEntityLevel* level = awareness.GetLevel();
    TPickupWeaponInfo info;
    if (level == nullptr || intention.HasAction(eActionPickupWeaponQuery)) return false;
    CEntityImpl* self = state.GetEntity();
    if (!level->GetPickupWeaponInfo(static_cast<uint32_t>(pickup), CEntity(self), &info)) return false;
    bool carried = false;
    bool ammoWanted = false;
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        const dtl::CRefPtr<CWeapon> mine = SceneWeapon(state.GetWeapon(slot));
        if (!mine) continue;
        for (const TWeaponRef& offered : info.mWeapons) {
            if (!offered || offered->mName != mine->mName) continue;
            carried = true;
            const uint64_t most = uint64_t{mine->mCartridgeCapacity} * mine->mMaxCartridges;
            if (offered->mLoadedBullets + offered->mSpareBullets > 0 && mine->mSpareBullets < most) ammoWanted = true;
            break;
        }
    }
    if (ammoWanted) {
        intention.AddAction(eActionPickupWeaponQuery).mPayload = TPickupWeaponQuery{false, true, pickup, false};
    } else if (!carried && info.mWeapons[0]) {
        EnablePickUpIcon(SceneWeapon(info.mWeapons[0].Get())->mPickupSprite, true);
        if (mInput.mContextTapped) {
            intention.AddAction(eActionPickupWeaponQuery).mPayload = TPickupWeaponQuery{false, false, pickup, false};
        }
    }
    return false;
}

}  // namespace GR4
}  // namespace vdl
