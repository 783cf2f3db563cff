/*
 * Turns the player's touches and keys into actions of the controlled entity, one tick of a
 * thirtieth of a second at a time. Events collect in mInput between ticks; UpdateIntention opens a
 * tick command from them, and the steps and helpers for ladder, charges and vehicle read it and
 * queue actions on the intention. Recoil, look-at, aim assist and movement all write the same
 * mCamera, so the order of the steps decides which angle stands. mHudState carries what the HUD is
 * to show. The host and the settings may both be null and are tested before use.
 */
#include "scene/controllers/CPlayerController.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "entity/IAnimator.h"
#include "logic/CLogicMap.h"
#include "entity/LogicMapTypes.h"
#include "scene/CFXManager.h"
#include "krt/input/TInputEvent.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/controllers/CCorpseController.h"
#include "scene/controllers/PlayerMove.h"
#include "entity/TraceRay.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"
#include "gui/CSettings.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace GR4 {

const char* const CPlayerController::kReloadSoundFile = "sounds\\ui\\Reload_GUI_sound_Comfirm_3_16_kHz.wav";
// 30 * 0.75 is 22.5, which the cast cuts to 22 ticks, a little under three quarters of a second.
const int32_t CPlayerController::sAutotargetTime = static_cast<int32_t>(30 * 0.75f);

namespace {

constexpr float kTickSeconds = 1.0f / 30.0f;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

// The angle brought into [0, 2 pi).
float PositiveAngle(float angle) {
    // fmod keeps the sign of the angle, so a negative remainder needs one more turn added: -1
    // becomes about 5.283.
    float a = static_cast<float>(std::fmod(static_cast<double>(angle), 6.283185307179586));
    if (a < 0.0f) a += kTwoPi;
    return a;
}

// Yaw is measured from the y axis towards the x axis, hence x before y: direction (0, 1) gives 0
// and (1, 0) gives half pi.
float YawTo(const GVec3<float>& direction) { return std::atan2(direction.x, direction.y); }

GVec3<float> EntityPosition(const CEntity& entity) { return entity.GetState().GetPhyPosQuat().mPos; }

bool HasBullets(const CEntityState& state) { return state.BulletsLeft() > 0; }

const TAnimationTag* PendingTag(const CEntityIntention& intention) {
    return intention.GetAction(eActionSetAnimation).Get<TAnimationTag>();
}

}  // namespace

CPlayerController::CPlayerController(const TPlayerServices& services)
    : mInput(services.mScreenWidth, services.mScreenHeight), mServices(services) {
    mCamera.SetYaw(-2.2f);
    mCamera.SetPosition(mEyeOffset);
    const TPlayerRules rules = PlayerRulesFrom(services.mGameParams);
    mMaxSpeed = rules.runSpeed;
    mCrouchMaxSpeed = rules.crouchSpeed;
    SetSettings(mServices.mSettings);
    // What the HUD showed of the player so far carries on (the fields its
    // Reset leaves last across levels).
    Hud().Attach(mHudState, mInput);
    if (mServices.mHost != nullptr) {
        mReloadSound = mServices.mHost->RegisterSound(kReloadSoundFile);
    }
}

CPlayerController::~CPlayerController() {
    // Undoes the constructor's Attach while both members still exist; they are destroyed once this
    // body has run.
    Hud().Detach(mHudState, mInput);
    ClearAimCandidates();
    if (mReloadSound != -1 && mServices.mHost != nullptr) {
        mServices.mHost->UnregisterSound(mReloadSound);
    }
}

void CPlayerController::ProcessInput(const krt::input::TInputEvent& event) {
    if (event.mHeader.mType == krt::input::INPUT_EVENT_KEYBOARD) {
        mInput.KeyboardEvent(event.mKeyboard);
        MoveAmmoDisplay();
        return;
    }
    if (event.mHeader.mType != krt::input::INPUT_EVENT_MOUSE) return;
    // The touch controls come from the HUD's layout, read again when the
    // HUD changes; the level passes settings changes on (UpdateFromSettings).
    IControlsLayout& layout = Hud().ControlsLayout();
    // The layout has to be current before TouchEvent below, because that call matches the touch
    // against the controls. A different layout object counts as a change even if its contents are
    // equal.
    if (!mInput.mControlsRead || mInput.mControlsLayout != &layout) mInput.UpdateHandedControls(layout);
    const krt::input::TMouseEvent& touch = event.mMouse;
    mInput.TouchEvent(touch.mKind, touch.mFX, touch.mFY, touch.mTouchId);
    MoveAmmoDisplay();
}

// Lets go of keys and touches without starting anything: presses, moves and touch-downs are
// ignored. A caller can use it to end what is held while new input is not wanted.
void CPlayerController::ReleaseInput(const krt::input::TInputEvent& event) {
    if (event.mHeader.mType == krt::input::INPUT_EVENT_KEYBOARD) {
        if (event.mKeyboard.mKind == krt::input::KEYBOARD_EVENT_RELEASED) mInput.ReleaseKey(event.mKeyboard.mKeyCode);
    } else if (event.mHeader.mType == krt::input::INPUT_EVENT_MOUSE && event.mMouse.mKind == krt::input::MOUSE_EVENT_UP) {
        mInput.ReleaseTouch(event.mMouse.mTouchId);
    }
    MoveAmmoDisplay();
}

void CPlayerController::MoveAmmoDisplay() {
    const CPlayerInput::TAmmoDisplayMove move = mInput.TakeAmmoDisplayMove();
    if (move.mKind == CPlayerInput::TAmmoDisplayMove::eFollow) {
        Hud().SetAmmoDisplayOffset(move.mOffset);
    } else if (move.mKind == CPlayerInput::TAmmoDisplayMove::eLeave) {
        // The finger has left, so the display goes fully to one side, chosen by the sign of its
        // present offset: 35 goes to 200, while 0 and -35 go to -200.
        Hud().SetAmmoDisplayOffset(Hud().AmmoDisplayOffset() > 0.0f ? 200 : -200);
    }
}

void CPlayerController::SetHost(IPlayerHost* host) {
    if (host == mServices.mHost) {
        return;
    }
    // The sound id belongs to the host that gave it, so it is returned to the old host before the
    // pointer changes. An id of -1 stands for no registered sound.
    if (mReloadSound != -1 && mServices.mHost != nullptr) {
        mServices.mHost->UnregisterSound(mReloadSound);
    }
    mServices.mHost = host;
    mReloadSound = host != nullptr ? host->RegisterSound(kReloadSoundFile) : -1;
}

void CPlayerController::SetSettings(gui::CSettings* settings) {
    mServices.mSettings = settings;
    // The value is written before UpdateFromSettings reads it back, so handing over settings
    // resets the focus speed to 15 whatever they held. A later UpdateFromSettings alone keeps a
    // changed value.
    if (settings != nullptr) settings->SetTReal("focus_target_speed", 15.0f);
    UpdateFromSettings();
}

void CPlayerController::UpdateFromSettings() {
    const float value = mServices.mSettings != nullptr ? mServices.mSettings->GetTReal("focus_target_speed") : 15.0f;
    const float speed = value * 0.002f;
    // The usual 15 gives 15 * 0.002 = 0.03. A setting of 150 would give 0.3 and is held at 0.2; an
    // infinite or NaN value falls back to 0.03, since clamping alone would not give a sensible
    // speed.
    mFocusSpeed = std::isfinite(speed) ? std::min(0.2f, std::max(0.001f, speed)) : 0.03f;
    mInput.UpdateFromSettings(mServices.mSettings);
}

// The host's camera position wins over the controller's own eye position. LookAtTick and
// AimAssistTurn take their directions from here, so they aim from where the level's camera stands.
GVec3<float> CPlayerController::LevelCameraPos() const {
    if (mServices.mHost != nullptr) {
        if (const GVec3<float>* pos = mServices.mHost->GetCurrentCameraPos()) return *pos;
    }
    return mCamera.GetPosition();
}

void CPlayerController::AddAnimationTag(CEntityIntention& intention, const char* tag) { PlayAnimationTag(intention, tag); }

CPlayerCharges::TContext CPlayerController::ChargesContext() {
    return CPlayerCharges::TContext{mTick, mCamera, Hud(), mLastLookTime, mClock, *this};
}

void CPlayerController::AddShootAction(CEntityIntention& intention) {
    GVec3<float> point;
    bool has = false;
    // An aim-at point goes before a look-at point. Either is copied out before the shoot action is
    // added, so no pointer into the intention is used after the intention has changed.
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
        // Clears the payload outright, so a shoot action that was already pending does not keep an
        // earlier point.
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
    // mClock runs in seconds and the input takes milliseconds, hence the factor.
    mInput.Update(mClock * 1000.0f);
    MoveAmmoDisplay();
    // From here to EndTickInput the tick reads the player's intent in its
    // command alone.
    mTick.Begin();
    const TPlayerTickCommand& command = mTick.Command();
    // Counted down ahead of the fire step. A cooldown of 3 set in one tick reads 2, 1 and 0 in the
    // next three, so the third of them can shoot again.
    if (mShootCooldown > 0) --mShootCooldown;

    // 2. Gather.
    CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    const bool doNotMove = awareness.GetCurrentAnimationHasMark(TEntityName("do_not_move"));
    IPlayerHud& hud = Hud();
    mAirStrike.SetInArea(awareness.GetCurrentArea(AREA_AIRSTRIKE) != nullptr);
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
        // A negative slot means no swap is waiting. A retry count of 3 lets this run in the third
        // tick; at 0 the short circuit skips the decrement, so the count does not pass below zero
        // and the swap is tried each tick.
        if (mPendingSwapSlot >= 0) HandleSwapWeapon(mPendingSwapSlot, intention, awareness, command.aim);
    }

    // 7. At the start the input's selection follows the current primary.
    const int32_t slot = state.GetCurrentSlot();
    if (awareness.GetCurrentAnimationName() == TEntityName("start") && (slot == 0 || slot == 1) &&
        command.selectedWeapon != slot) {
        SelectWeapon(slot);
    }

    // 8. Recoil; 9. refill; 10. auto-target countdown.
    RecoilTick(awareness);
    // The request is cleared after the refill, so one request refills once.
    if (mRefillRequest) {
        RefillWeapons(awareness, intention);
        mRefillRequest = false;
    }
    UpdateAutotarget(awareness);

    // 11. Vehicle pitch limits, or the ladder.
    if (vehicle != nullptr) {
        vehicle->ReadAwareness(awareness);
        // Starting limits for a ride. CoverTick later in the tick replaces them with the vehicle's
        // own range when its active weapon is 0 and the player is in no cover area.
        mMinPitch = -0.5f;
        mMaxPitch = 0.37f;
    } else {
        mLadder.Process(CPlayerLadder::TContext{mTick, mCamera, mLastLookTime, mClock, MoveRules()}, awareness, intention);
        mCharges.Process(ChargesContext(), awareness, intention);
    }

    // 12. The player's first tick.
    if (state.GetAlertness() != eAlertnessAlerted) {
        // Repeated in each tick until the state reports the alerted level, so nothing here has to
        // remember whether the first tick has passed.
        intention.AddAction(eActionSetAlertness).mPayload = TAlertnessChange{eAlertnessAlerted, 0, -1};
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
    }

    // 13. Camera offset.
    if (vehicle == nullptr) intention.AddAction(eActionSetCameraOffset).mPayload = mEyeOffset;

    // 14. Ammunition, automatic reload and walking speed.
    ProcessAmmoBox(awareness, intention);
    // The movement factors are fixed after this call and before the crouch step; see
    // UpdateMovementSpeed for what that order means.
    ProcessAutomaticReload(awareness, intention);
    UpdateMovementSpeed(SceneWeapon(state.GetCurrentWeapon()));

    // 15. On a ladder nothing of 16 to 32 runs: the exit button only.
    if (mLadder.IsActive() && mLadder.InArea()) {
        // An active ladder outside its area takes neither this block nor the large one below. The
        // closing steps, from the death zone on, run in either case.
        EnablePickUpIcon(IPlayerHud::LadderSprite(false), true);
        if (command.contextTapped) mLadder.RequestExit();
    }
    if (!mLadder.IsActive()) {
        // 16. Eyes.
        mCamera.SetPosition(state.GetPhyPosQuat().mPos + mEyeOffset);
        // 17. Stance.
        if (vehicle == nullptr) CrouchToggle(intention, multiplayer);
        // 18, 19. Forced look-at and aim-assist turn.
        LookAtTick(intention);
        AimAssistTurn(awareness);
        // 20. Crosshair.
        CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
        // This can take the crosshair away but not bring it back: mShowCrosshair was set at the
        // start of the tick, and a false from an earlier step stands.
        if (mShowCrosshair && command.aim && weapon != nullptr) mShowCrosshair = weapon->mAimCrosshair;
        // 21. In a vehicle the first-person mesh while aiming (or always);
        // the muzzle flash scale.
        if (vehicle != nullptr) {
            const bool firstPerson = command.aim || vehicle->mAlwaysFirstPerson;
            state.SetVehicleFirstPerson(firstPerson);
            vehicle->SetFirstPerson(firstPerson);
        }
        state.SetMuzzleScale(command.aim ? 0.5f : 1.0f);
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
        hud.SetIconAlpha(CHUDIcons::eIconPickupItem, 1.0f);
        hud.HideIcon(CHUDIcons::eIconPickupItem);
        // Cleared before the charges and the items are asked, because both compete for the one
        // button. The charges come first, and items are looked at if the charges did not claim it.
        mPickupIconInUse = false;
        const bool dimDetonator = vehicle == nullptr && mCharges.OfferButton(ChargesContext(), awareness, intention);
        if (!mPickupIconInUse && ProcessPickUpItems(awareness, intention)) {
            // A pick-up ends the tick here: no fire, movement, view angles, death zone or life
            // step follows. The input must still be consumed and the buttons offered, or the same
            // tap could be read again next tick.
            EndTickInput();
            OfferButtons();
            return;
        }
        if (!mPickupIconInUse && dimDetonator) {
            if (const dtl::CRefPtr<CWeapon> detonator = SceneWeapon(state.GetWeapon(eWeaponSlot5))) {
                // Shown at 0.3 alpha as a hint. mPickupIconInUse stays false, so OfferButtons does
                // not make the button respond.
                mHudState.mPickupSprite = detonator->mPickupSprite;
                hud.SetIconAlpha(CHUDIcons::eIconPickupItem, 0.3f);
                hud.ShowIcon(CHUDIcons::eIconPickupItem);
            }
        }
        // 29. Leave-vehicle button.
        if (vehicle != nullptr) mVehicle.LeaveButton(mTick, *vehicle, intention);
        // 30. Fire.
        if (!mSkipFireCheck) CheckFireIntention(intention, awareness);
        // A skip covers one check; whatever wants another tick without firing has to set the flag
        // again.
        mSkipFireCheck = false;
        // 31. Debug selection.
        DebugSelection(awareness);
        // 32. Movement and the free camera.
        const GVec3<float> eyes = mCamera.GetPosition();
        // The eye position was saved just before, so the shift made here can be measured. In a
        // vehicle that shift is not sent as a move action but handed to Drive below as its driving
        // input.
        Movement(awareness, intention, doNotMove);
        // The layout's re-read below sees the touches the tick let go.
        mTick.Flush();
        // In a vehicle the view does not snap to the aim-assist point; one
        // that follows its animation gives the input its on-rails layout,
        // and on foot the normal layout comes back.
        const bool snap = vehicle == nullptr && state.HasAimAssistPoint() && mAutoTargetTicks > 0 && mTargetAssist;
        // Also clamps the pitch after recoil, look-at and aim assist have written it, so the
        // limits hold for the angles sent below.
        UpdateFreeCamera(true, snap ? &state.GetAimAssistPoint() : nullptr);
        mInput.SetOnRailsMode(vehicle != nullptr && vehicle->mFollowsAnimation);
        if (vehicle != nullptr && !doNotMove && !mCharges.mC4Mode) {
            mVehicle.Drive(CPlayerVehicle::TView{mCamera, mCrosshairPoint, mLastLookTime, mClock}, *vehicle,
                           state, intention, mCamera.GetPosition() - eyes);
        }
    }

    // 33. Death zone; 34. view angles; 35. input consumed; 36. life.
    UpdateDeathZone(awareness);
    // The angles are sent once the steps that turn the camera are through; sent earlier, they
    // would lag behind the recoil or look-at of this tick.
    intention.AddAction(eActionSetViewAngles).mPayload =
        GVec3<float>(mCamera.GetPitch(), mCamera.GetYaw(), mCamera.GetRoll());
    EndTickInput();
    // Comes after UpdateDeathZone, so a life that the zone has just set to zero is seen in this
    // same tick.
    LifeAndDeath(awareness, intention);
    OfferButtons();
}

void CPlayerController::AfterMove(CEntityAwareness& awareness, CEntityIntention& intention) {
    mLadder.AfterMove(CPlayerLadder::TContext{mTick, mCamera, mLastLookTime, mClock, MoveRules()}, awareness, intention);
}

void CPlayerController::OfferButtons() {
    const IPlayerHud& hud = Hud();
    // Taken from the flag and not from the HUD, because a dimmed pick-up icon is visible without
    // being usable. The other three follow what the HUD shows at the end of the tick.
    mInput.mPickupAvailable = mPickupIconInUse;
    mInput.mLeaveVehicleAvailable = hud.IsButtonShown(CHUDIcons::eIconLeaveVehicle);
    mInput.mLeaveSpecialAvailable = hud.IsButtonShown(CHUDIcons::eIconLeaveSpecialWeapon);
    mInput.mFireSpecialAvailable = hud.IsButtonShown(CHUDIcons::eIconFireSpecialWeapon);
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
            // Finds each threshold the hit carried the life across. With 35 left after a hit of
            // 30, the life was 65, so 40, 50 and 60 play Damage40, Damage50 and Damage60, while 30
            // and 70 do not.
            if (life <= t && t < life + damage.mDamage) {
                std::snprintf(name, sizeof(name), "Damage%02d", threshold);
                fx->AddLocalEffect(position, TEntityName(name));
            }
        }
    }
    if (life >= 0.0f && life < 100.0f) {
        // Rounds the life down to a ten: 37 plays Breathing30 and anything below 10 plays
        // Breathing00. At 100 or more there is no such effect.
        std::snprintf(name, sizeof(name), "Breathing%02d", static_cast<int>(life / 10.0f) * 10);
        fx->AddLocalEffect(position, TEntityName(name));
    }
}

// Runs ahead of the swap, aim and fire steps, because they act on the command it trims. An
// animation mark or a weapon that cannot aim removes the matching events before anyone reads them.
void CPlayerController::ValidateInput(CEntityAwareness& awareness) {
    if (awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_input"))) mTick.DropEvents(CPlayerInput::eControlAll);
    if (awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_swap_weapon"))) {
        mTick.DropEvents(CPlayerInput::eControlWeaponSwap);
    }
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    if (weapon != nullptr && !weapon->mCanAim) mTick.DropEvents(CPlayerInput::eControlAim);
    // These stay in force for touches that arrive before the next tick. Without a weapon the input
    // gets 0.5 precision and hold-to-aim.
    mInput.mAimPrecision = weapon != nullptr ? weapon->mAimPrecision : 0.5f;
    mInput.mHoldToAim = weapon != nullptr ? weapon->mHoldToAim : true;
    if (awareness.GetInputReset()) {
        mTick.DropEvents(CPlayerInput::eControlAll);
        // Taken back at once, so a requested reset drops the events of one tick.
        awareness.SetInputReset(false);
    }
}

void CPlayerController::LifeAndDeath(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    IEntityLevel* level = awareness.GetLevel();
    // The level's tuning; an entity of no level has the defaults and no god mode.
    const TGameParams* params = level != nullptr ? &level->GetGameParams() : nullptr;
    const float life = state.GetLife();
    // -1 marks that no life was recorded yet. Taking the present life makes the first tick count
    // as unchanged instead of as a hit.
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
    // Stored after the recovery on purpose: a life healed from 60 to 61 is compared with 61 next
    // tick and counts as still. Storing the value from before would make each healing step reset
    // mStillTicks.
    mLastLife = state.GetLife();

    const bool godMode = params != nullptr && params->mGodMode;
    if (!godMode && state.GetLife() <= 0.0f) {
        // In god mode the life may reach zero without this handover. The new controller goes to
        // the intention as a raw pointer, and nothing here keeps hold of it.
        intention.RequestController(new CCorpseController());
    }
}

// Reports how far the player has come through a death zone and kills one who leaves it by the
// rear. While inside, the value is the distance from the rear edge over the zone's full depth;
// outside any zone it is -1.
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
        // With a level axis, half depth 5 and the player 2.5 ahead of the centre at its height,
        // the distance is 7.5 and the value 7.5 / 10 = 0.75. The rear edge gives 0, the centre
        // 0.5. A zone without depth gives 0 and avoids the division.
        value = h > 0.0f ? Length(off) / (2.0f * h) : 0.0f;
    } else if (mDeathZone != nullptr) {
        // Reached in the first tick outside, with the zone of the tick before. A player behind its
        // centre along the axis dies; one who left ahead of it lives.
        if (Dot(p - mDeathZone->pose.mPos, Normalize(mDeathZone->axisX)) < 0.0f) {
            state.SetLife(0.0f);
            if (mServices.mHost != nullptr) mServices.mHost->OnPlayerKilledByDeathzone();
        }
    }
    // Updated after the test above, so leaving is judged once: next tick the stored zone is null
    // as well. The pointer is used a tick later, so the area must live at least that long.
    mDeathZone = zone;
    mHudState.mDeathZoneValue = value;
}

// ---------------------------------------------------------------- view

void CPlayerController::UpdateCameraView(float seconds) {
    float dyaw = 0.0f, dpitch = 0.0f;
    const bool pending = mInput.GetTarget(dyaw, dpitch);
    // Consumed whether or not a turn was pending, so the same drag is not applied twice.
    mInput.ConsumeTarget();
    if (pending) {
        mCamera.SetYaw(mCamera.GetYaw() + dyaw);
        mCamera.SetPitch(std::min(mMaxPitch, std::max(mMinPitch, mCamera.GetPitch() - dpitch)));
        mLastLookTime = mClock;
    }
    // After three seconds without a look change the pitch drifts back to level. The steps that
    // must hold this off, such as recoil and look-at, do so by setting mLastLookTime to the clock.
    if (mClock - mLastLookTime > 3.0f) CenterCameraPitch(seconds);
}

void CPlayerController::CenterCameraPitch(float seconds) {
    // Half a radian per second: a pitch of 0.3 takes 0.6 seconds to level. The last step is set to
    // exactly 0, so the pitch does not swing around it.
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
    // A kick that would reach the limit is dropped whole, not shortened: with 0.09 gathered and a
    // limit of 0.1, a kick of 0.02 changes nothing. mRecoilPitch remembers what was added so
    // RecoilTick can take it back.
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
            Recoil(IsAiming() ? weapon->mAimRecoilPerBullet : weapon->mRecoilPerBullet, weapon->mMaxRecoil);
        }
        return;
    }
    ++mRecoilIdleTicks;
    // Recovery starts in the fifth tick without a shot. Each tick gives back an eighth of what is
    // left: from 0.08 the camera drops 0.01 and 0.07 remains.
    if (mRecoilIdleTicks > 4 && mRecoilPitch > 0.0f) {
        mCamera.SetPitch(mCamera.GetPitch() - mRecoilPitch * 0.125f);
        mRecoilPitch *= 0.875f;
        mLastLookTime = mClock;
        // The shrinking value would hardly ever reach zero by itself, and while it is above zero
        // the look time keeps being renewed, which holds off the centering of the pitch.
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
    // The turn is blended from these angles, so they are taken from the camera once at the start
    // and not renewed while it runs.
    mLookAt.mStartPitch = mCamera.GetPitch();
    mLookAt.mStartYaw = PositiveAngle(mCamera.GetYaw());
}

void CPlayerController::LookAtOnce(const GVec3<float>& point) {
    // A turn already running is left alone. A new one takes 30 ticks, one second.
    if (!mLookAt.mActive) StartLookAt(point, 0, 30, 1.0f, 1.0f);
}

void CPlayerController::ForceLookAt(const GVec3<float>& target, bool smooth, uint32_t ticks, float zoom,
                                    float zoomSpeed) {
    if (mLookAt.mActive && smooth) return;
    // A smooth turn gets here with none active and starts at tick 0. Any other starts at its last
    // tick, so the next LookAtTick reaches the target in one step and sends no zoom.
    const uint32_t tick = !mLookAt.mActive && smooth ? 0 : ticks;
    StartLookAt(target, tick, ticks, zoom, zoomSpeed);
}

void CPlayerController::UpdateLookAt(const GVec3<float>& target) {
    if (mLookAt.mActive) {
        // A running turn keeps its timing and start angles and just heads for the new point. With
        // none running, tick 30 of 30 makes the view jump to the point at the next LookAtTick.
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
    // Eases out: fast at first, slow near the end. At tick 15 of 30, left is 0.5 and t is already
    // 0.75. A turn of zero ticks has left at 0 and ends at once without dividing by zero.
    const float t = 1.0f - left * left;
    if (t >= 1.0f) {
        // Ending the turn does not skip the lines below: this last pass has t at 1 and sets the
        // camera exactly on the target.
        mLookAt.mActive = false;
    } else if (mLookAt.mTick == 0) {
        intention.AddAction(eActionSetCameraZoom).mPayload = GVec3<float>(mLookAt.mZoom, mLookAt.mZoomSpeed, 0.0f);
    }
    const float start = mLookAt.mStartYaw;
    // Blends towards the start plus the angle difference, not towards targetYaw itself. Otherwise
    // a turn from 6.2 to 0.1 would sweep back through nearly the whole circle.
    mCamera.SetYaw(t * (start + DiffAngles(start, targetYaw)) + (1.0f - t) * start);
    // Rounding can leave z a hair beyond 1, for which asin has no result, so it is clamped first.
    mCamera.SetPitch((1.0f - t) * mLookAt.mStartPitch + t * std::asin(std::max(-1.0f, std::min(1.0f, direction.z))));
    ++mLookAt.mTick;
    mLastLookTime = mClock;
}

void CPlayerController::AimAssistTurn(CEntityAwareness& awareness) {
    const CEntityState& state = awareness.GetState();
    if (!state.HasAimAssistPoint()) return;
    // Set ahead of the early return, so a present assist point holds off the pitch centering even
    // while aiming or during a forced look-at.
    mLastLookTime = mClock;
    if (mLookAt.mActive || IsAiming()) return;
    const GVec3<float> direction = Normalize(state.GetAimAssistPoint() - LevelCameraPos());
    const float yaw = mCamera.GetYaw();
    const float difference = DiffAngles(yaw, PositiveAngle(YawTo(direction)));
    if (std::fabs(difference) > 0.01f) {
        // The share of the old angle that is kept. At the usual speed of 0.03 it is 0.97 * 0.97 =
        // 0.9409, so a tick closes about 5.9 percent of the gap, and a gap of 0.5 shrinks by about
        // 0.03.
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
    // The point counts only while auto-target ticks are left. The yaw then snaps to it in one
    // step; the pitch is merely clamped.
    if (point != nullptr && mAutoTargetTicks != 0) {
        const GVec3<float> d = *point - mCamera.GetPosition();
        mCamera.SetYaw(std::atan2(d.x, d.y));
        mHudState.mLookDragIndicator = false;
    }
    if (std::fabs(clamped - pitch) > 0.001f) mLastLookTime = mClock;
    mCamera.SetPitch(clamped);
}

void CPlayerController::SetPitchLimits(const CWeapon* weapon) {
    mMinPitch = -0.42f;
    if (weapon != nullptr) {
        // A zero means the weapon sets no limit on that side: downwards -0.42 applies, upwards the
        // limit already in force stays.
        if (weapon->mPitchUp != 0.0f) mMaxPitch = weapon->mPitchUp;
        if (weapon->mPitchDown != 0.0f) mMinPitch = weapon->mPitchDown;
    }
}

// ---------------------------------------------------------------- movement

TPlayerRules CPlayerController::MoveRules() const {
    // Starts from the default rules and replaces the two speeds, so the ladder and PlayerMove work
    // with the same values.
    TPlayerRules rules;
    rules.runSpeed = mMaxSpeed;
    rules.crouchSpeed = mCrouchMaxSpeed;
    return rules;
}

void CPlayerController::UpdateMovementSpeed(const CWeapon* weapon) {
    // A snapshot taken before CrouchToggle runs, so a stance changed in this tick affects the
    // walking speed from the next tick on.
    mMoveCrouched = mCrouched;
    mMoveWeaponFactor = weapon != nullptr ? weapon->mPlayerSpeedFactor : 1.0f;
}

TPlayerCommand CPlayerController::MoveCommand(bool held) {
    TPlayerCommand command;
    command.held = held;
    // A held command carries neither stick nor view, and Movement returns on it before touching
    // the camera.
    if (held) return command;
    command.stick = mTick.Command().stick;
    command.view = mCamera.GetViewDirection();
    return command;
}

void CPlayerController::SetCrouch(bool crouch) {
    // The host hears of a real change alone, while the command, the crouch amount and the icon
    // below are written on each call, which lets CrouchToggle use this to bring them back in line.
    if (crouch != mCrouched && mServices.mHost != nullptr) mServices.mHost->OnCrouchChange(crouch);
    mCrouched = crouch;
    mTick.Change([crouch](TPlayerTickCommand& kept) {
        kept.crouch = crouch;
        kept.crouchChanged = true;
    });
    mCrouchAmount = crouch ? 0.75f : 0.0f;
    if (crouch) {
        Hud().ShowIcon(CHUDIcons::eIconCrouch);
    } else {
        Hud().HideIcon(CHUDIcons::eIconCrouch);
    }
}

void CPlayerController::OnBoardVehicle() {
    mInput.mOfferThrowBack = false;
    // Vehicles are boarded standing, and the crouch icon goes with it. Throw-back stays off until
    // OnLeaveVehicle offers it again.
    SetCrouch(false);
}

void CPlayerController::OnLeaveVehicle() {
    mInput.SetControlEnabled(CPlayerInput::eControlMove, true);
    // Aim and fire pressed in the vehicle must not carry over into the first tick on foot.
    mTick.DropAim();
    mTick.DropEvents(CPlayerInput::eControlFire);
    mInput.mOfferThrowBack = true;
}

void CPlayerController::CrouchToggle(CEntityIntention& intention, bool multiplayer) {
    const TPlayerTickCommand& command = mTick.Command();
    if (command.crouchChanged) {
        const bool crouch = command.crouch;
        AddAnimationTag(intention, crouch ? "crouch" : "stand");
        if (multiplayer && mServices.mHost != nullptr) {
            if (crouch) {
                mServices.mHost->NotifyCrouch();
            } else {
                mServices.mHost->NotifyStand();
            }
        }
        SetCrouch(crouch);
        return;
    }
    // With no new press, the stance is brought in line with the command unless the HUD's crouch
    // button is in use or an air strike is active.
    if (Hud().CrouchButton() != 0 || mAirStrike.IsActive()) return;
    SetCrouch(command.crouch);
    // SetCrouch marks the crouch as changed. This was just an alignment, so the mark is taken off
    // again; left on, it could be taken for a press and replay the stance animation.
    mTick.Change([](TPlayerTickCommand& kept) { kept.crouchChanged = false; });
}

// An area of type player cover counts as it is; a general cover area counts when the logic map
// rates it as middle. One match is enough, and null entries are skipped.
bool CPlayerController::IsPlayerInCover(const CEntityAwareness& awareness) {
    for (TArea* area : awareness.GetCurrentAreas()) {
        if (area == nullptr) continue;
        if (area->type == AREA_PLAYER_COVER) return true;
        if (area->type == AREA_COVER && CLogicMap::GetCoverType(area) == COVER_MIDDLE) return true;
    }
    return false;
}

// Runs after the crouch and aim steps, so the crouch amount set here replaces the 0.75 or 0 they
// wrote. It also keeps the animator's cover modes in step and sets the pitch limits outside cover.
void CPlayerController::CoverTick(CEntityAwareness& awareness, CEntityIntention& intention) {
    const bool aiming = mTick.Command().aim;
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
                // The second-weapon variant follows the animator's own mode_weapon2, so it is
                // refreshed each tick and keeps up with a weapon swap in cover.
                animator->SetMode(crouchWeapon2, animator->IsModeSet(TEntityName("mode_weapon2")));
            } else {
                animator->SetMode(crouchMode, false);
                animator->SetMode(crouchWeapon2, false);
            }
        }
        if (aiming || awareness.GetCurrentAnimationHasMark(TEntityName("shooting"))) {
            // Behind cover a crouched player rises slightly to aim or shoot: the amount goes from
            // 0.6 to 0.55 and the camera loses its -0.1 offset.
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
    // The height is sent when it differs from the last one sent, whereas the crouch amount below
    // goes out each tick.
    if (height != mCameraHeight) {
        mCameraHeight = height;
        intention.AddAction(eActionSetCameraHeightOffset).mPayload = height;
    }
    intention.AddAction(eActionSetCrouch).mPayload = mCrouchAmount;
}

void CPlayerController::Movement(CEntityAwareness& awareness, CEntityIntention& intention, bool doNotMove) {
    TPlayerHudState& hudState = mHudState;
    hudState.mMoveAllowed = !doNotMove;
    const TPlayerCommand command = MoveCommand(doNotMove);
    if (command.held) return;
    hudState.mStickOffset = command.stick;
    TPlayerMoveState walk;
    walk.position = mCamera.GetPosition();
    walk.crouched = mMoveCrouched;
    walk.weaponFactor = mMoveWeaponFactor;
    mCamera.SetPosition(PlayerMove(MoveRules(), walk, command, nullptr).position);
    // With charges being placed or in a vehicle, the camera has moved but the entity gets no move
    // action. On foot the eye offset is taken off again to turn the eye position into the
    // entity's.
    if (!mCharges.mC4Mode && !awareness.GetState().IsInVehicle()) {
        intention.AddAction(eActionMoveTo).mPayload = mCamera.GetPosition() - mEyeOffset;
    }
}

// ---------------------------------------------------------------- aiming

void CPlayerController::UpdateAimTarget(CEntity entity) {
    if (!entity) return;
    UpdateAimTarget(entity, entity.GetType(), EntityPosition(entity));
}

// Picks the candidate nearest the view axis that a ray from the eyes can reach, trying at most
// three. clear is set when the ray hit nothing at all, and stays false when it hit the candidate
// itself. head holds the last point tried, so it has meaning only with a returned entity.
CEntity CPlayerController::EvaluateBestCandidate(CEntityAwareness& awareness, GVec3<float>* head, bool* clear) {
    if (clear != nullptr) *clear = false;
    // The three largest cosines in one pass, largest first; of equal cosines
    // the one offered later goes first. The candidates stay in offer order.
    const TCandidate* best[3] = {nullptr, nullptr, nullptr};
    for (const TCandidate& c : mAimCandidates) {
        if (best[2] != nullptr && c.first < best[2]->first) continue;
        size_t at = 2;
        // An insertion from the back; an equal cosine also moves down. Offered as 0.95, then 0.9,
        // then another 0.9, the last lands in second place and the earlier 0.9 in third.
        while (at > 0 && (best[at - 1] == nullptr || !(c.first < best[at - 1]->first))) {
            best[at] = best[at - 1];
            --at;
        }
        best[at] = &c;
    }
    CEntity tried[3];
    // The handles are copied out, so the loop below does not depend on pointers into
    // mAimCandidates.
    for (size_t i = 0; i < 3 && best[i] != nullptr; ++i) tried[i] = best[i]->second.mEntity;
    IEntityLevel* level = awareness.GetLevel();
    const CEntityImpl* self = awareness.GetState().GetEntity();
    for (const CEntity& candidate : tried) {
        // The array is filled from the front, so the first empty handle ends the search.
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
        if (level != nullptr) level->GetRays().TraceEntityRay(ray, hit);
        if (!hit.hit) {
            if (clear != nullptr) *clear = true;
            return candidate;
        }
        // Hitting the candidate itself still counts as reaching it. Any other entity or obstacle
        // in the way sends the loop on to the next best.
        if (hit.entity == candidate) return candidate;
    }
    return CEntity();
}

void CPlayerController::UpdateAutotarget(CEntityAwareness& awareness) {
    const CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr || !weapon->mAutoTarget) mAutoTargetTicks = 0;
    // Moving more than 0.1 ends auto-targeting at once. This step precedes the fire step, so 22
    // ticks set by a shot are still whole when UpdateFreeCamera runs.
    if (state.GetMovedDistance() > 0.1f) {
        mAutoTargetTicks = 0;
    } else if (mAutoTargetTicks > 0) {
        --mAutoTargetTicks;
    }
}

void CPlayerController::AimToggle(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    const TPlayerTickCommand& command = mTick.Command();
    if (!command.aimChanged || weapon == nullptr || !weapon->mCanAim) return;
    // A vehicle with a field of view of its own aims by it alone.
    const CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    if (vehicle != nullptr && vehicle->mCustomFOV) {
        // Only the field of view changes here; the aim animation mode, the host's notice and the
        // search for a target are all passed over.
        intention.AddAction(eActionSetFov).mPayload = command.aim ? vehicle->mFOVAim : vehicle->mFOVNoAim;
        return;
    }
    IEntityLevel* level = awareness.GetLevel();
    const bool multiplayer = level != nullptr && level->IsMultiplayer();
    if (!command.aim) {
        mAutoAimTarget = CEntity();
        mAutoTargetTicks = 0;
        intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_aim"), false, true};
        if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyAimMode(false);
        mCrouchAmount = mCrouched ? 0.75f : 0.0f;
        return;
    }
    // Aiming from a vehicle uses slot 0, so a player whose last primary was slot 1 is swapped
    // before the aim mode is set.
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
                // A target standing still is aimed at by its head, or 0.2 below it when the ray
                // met the target first. A moving one that is not clear is aimed at by its position
                // instead.
                aim = clear ? head : head - GVec3<float>(0.0f, 0.0f, 0.2f);
            } else {
                aim = clear ? head : EntityPosition(target);
            }
            if (!mLookAt.mActive) StartLookAt(aim, 0, 10, 1.0f, 1.0f);
        }
    }
    if (state.HasAimAssistPoint()) {
        // UpdateFreeCamera ignores the point while the ticks are 0, so they are lent for this one
        // call and cleared after it. The view snaps once as aiming starts and is not pulled back
        // by the later call in the same tick.
        mAutoTargetTicks = sAutotargetTime;
        const GVec3<float> point = state.GetAimAssistPoint();
        UpdateFreeCamera(true, &point);
        mAutoTargetTicks = 0;
    }
}

// Drops the controller's handles to an entity that is going away and returns how many were
// cleared. One that is the aim target and also listed once as a candidate gives 2; an empty handle
// matches nothing and gives 0.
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
        // Moves the kept entries forward in place. kept does not run ahead of i, so no entry is
        // overwritten before it was read; with the second of four gone, the first, third and
        // fourth remain.
        mAimCandidates[kept++] = mAimCandidates[i];
    }
    mAimCandidates.resize(kept);
    return cleared;
}

bool CPlayerController::IsFriendlyFire(const CEntityAwareness&, CEntity entity) const {
    return entity && entity.GetType() == eEntityAlly;
}

// Turns the fire button into a shot, a burst, a knife request or the empty click. Returns true
// when the button is not released and bullets are left; without a weapon, with a kind that is not
// allowed or without bullets it returns false.
bool CPlayerController::CheckFireIntention(CEntityIntention& intention, CEntityAwareness& awareness) {
    CEntityState& state = awareness.GetState();
    CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr) return false;
    // -1 allows every weapon kind.
    if (mAllowedWeaponKind != -1 && mAllowedWeaponKind != weapon->mKind) return false;
    TPlayerHudState& hudState = mHudState;
    const bool changed = mTick.Command().fireChanged;
    const int32_t fire = mTick.Command().fire;
    if (fire == CPlayerInput::eFireReleased) hudState.mFireButtonValue = 0;
    if (changed && fire == CPlayerInput::eFireTapped) {
        hudState.mFireButtonValue = 2;
        const CEntity contact = awareness.GetContactEntity();
        if (contact && contact.GetType() != eEntityAlly) {
            // A tap while touching an entity that is not an ally asks for the knife in place of a
            // shot.
            mKnifeRequest = true;
            mAutoTargetTicks = sAutotargetTime;
        } else {
            // A tap inside the fire interval is dropped, not queued: the player has to tap again.
            if (HasBullets(state) && weapon->mTicksSinceShot >= weapon->mFireInterval) {
                // Such a weapon gets the animation tag alone and no shoot action here. The others
                // shoot directly and are paced by mShootCooldown, which is cut to whole ticks.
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
            // Bullets can be left while none are loaded. The burst then stops, and no shot is
            // asked for until a reload has filled the weapon.
            if (state.GetLoadedBullets() == 0) {
                weapon->SetBurstMode(false);
            } else if (!weapon->GetShootBurstMaxedOut(mTick.Command().aim)) {
                weapon->SetBurstMode(true);
                if (weapon->mShootUsingAnimation) {
                    // An animation already asked for in this tick, such as a stance change, is not
                    // replaced; the burst tag can follow in a later tick while the button is held.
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
            // Withdraws a burst tag that is still pending once the button is no longer held. Other
            // animation tags are left in place.
            if (tag != nullptr && tag->mTag == TEntityName("shootburst")) intention.Done(eActionSetAnimation);
        }
        return fire != CPlayerInput::eFireReleased;
    }
    if (changed && (fire == CPlayerInput::eFireTapped || fire == CPlayerInput::eFireHeld)) {
        AddAnimationTag(intention, "shoot_no_ammo");
        // The click plays when the press arrives. Dropping the fire events keeps the held button
        // from setting it off again.
        mTick.DropEvents(CPlayerInput::eControlFire);
    }
    return false;
}

// Projects a view-space point to whole pixels from the screen centre, with y turned over: (0.5,
// 0.25, 1) gives (120, -40). A zero depth or a result that is not finite gives (0, 0).
GVec2<int> CPlayerController::CrosshairOffset(const GVec3<float>& projected) {
    if (projected.z == 0.0f) return GVec2<int>(0, 0);
    const double x = static_cast<double>(projected.x) * 240.0 / projected.z;
    const double y = static_cast<double>(projected.y) * -160.0 / projected.z;
    if (!std::isfinite(x) || !std::isfinite(y)) return GVec2<int>(0, 0);
    const auto saturate = [](double v) {
        // Converting a double outside the range of int is undefined, so points at very small depth
        // stop at the largest or smallest int.
        if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
        if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
        return static_cast<int>(v);
    };
    return GVec2<int>(saturate(x), saturate(y));
}

CPlayerController* PlayerControllerOf(const CEntityImpl* entity) {
    // The type is asked first, so a body, a remote projectile or an entity without a controller
    // gives null before any cast is tried.
    if (entity == nullptr || entity->mController == nullptr || entity->mController->GetType() != eControllerPlayer) {
        return nullptr;
    }
    return dynamic_cast<CPlayerController*>(entity->mController);
}

// A null result stays null through the conversion to the interface, so callers can test it in the
// same way.
IHostedPlayer* HostedPlayerOf(const CEntityImpl* entity) { return PlayerControllerOf(entity); }

}  // namespace GR4
}  // namespace vdl
