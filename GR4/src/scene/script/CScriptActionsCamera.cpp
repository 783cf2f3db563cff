/*
 * Drives the view and cinematic moments of a mission script. Each Load lets the base class accept
 * the action and then reads its own cells with fallback values; Update carries the work out
 * through the player's intention, the controller, the HUD or the cutscene manager and sets the end
 * state itself. Actions that take time start their work once, remembered by a first-tick flag or a
 * step number, and poll on later updates. Both cutscene actions save the disabled-controls mask in
 * the controller, and their SetState restores it if the action ends while it still holds the
 * controls.
 */
#include "scene/script/CScriptActionsCamera.h"

#include <algorithm>
#include <cmath>

#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "scene/ISceneLevel.h"
#include "scene/IVulnerabilityDelays.h"
#include "utils/DataReaders.h"
#include "scene/CFXManager.h"
#include "scene/CHUD.h"
#include "scene/ICameraController.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "scene/script/IScriptLevel.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace GR4 {
namespace {

constexpr float kTicksPerSecond = 30.0f;

float Clamp01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

// Queues the zoom on the player's intention, with the zoom in the first component and the speed in
// the second. A player without an implementation is passed over silently, so callers complete
// either way.
void AddZoom(CEntity player, float zoom, float speed) {
    if (CEntityImpl* impl = player.GetImpl()) {
        impl->mIntention.AddAction(eActionSetCameraZoom).mPayload = GVec3<float>(zoom, speed, 0.0f);
    }
}

// Saves the disabled-controls mask and disables every control.
void LockControls(CPlayerController& controller) {
    // The save has to come before the disabling; in the other order the saved mask would be the
    // fully locked one and RestoreControls would free nothing.
    controller.mInput.mSavedDisabled = controller.mInput.mDisabled;
    controller.mInput.SetControlEnabled(CPlayerInput::eControlAll, false);
}

// Puts the whole saved mask back instead of enabling everything, so a control that was already
// disabled before the lock stays disabled.
void RestoreControls(CPlayerController& controller) { controller.mInput.mDisabled = controller.mInput.mSavedDisabled; }

CCutScenesMgr* Cutscenes(IScriptLevel* level) {
    ISceneLevel* impl = level != nullptr ? level->GetSceneLevel() : nullptr;
    return impl != nullptr ? &impl->GetCutSceneManager() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- zoom

bool CScriptAction_SetCameraZoom::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                       IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mZoom = ReadFiniteReal(dict(TStr("zoom")), 1.0f);
    mSpeed = ReadFiniteReal(dict(TStr("speed")), 1.0f);
    return true;
}

void CScriptAction_SetCameraZoom::Update() {
    AddZoom(GetLevel()->GetPlayerEntity(), mZoom, mSpeed);
    SetState(eCompleted);
}

// ---------------------------------------------------------------- shake

bool CScriptAction_ShakeCamera::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                     IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mForce = gui::SaturateToUnsigned(ReadReal(dict(TStr("force")), 0.0f));
    return true;
}

void CScriptAction_ShakeCamera::Update() {
    ISceneLevel* level = GetLevel()->GetSceneLevel();
    ICameraController* camera = level != nullptr ? level->GetGameCamera() : nullptr;
    // Without a camera the action stays active and tries again at the next update, so the shake is
    // delayed and not lost.
    if (camera == nullptr) {
        return;
    }
    camera->Shake(mForce);
    SetState(eCompleted);
}

// ---------------------------------------------------------------- look-at

bool CScriptAction_SetPlayerLookAt::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mPosition = ReadFiniteVec3(dict(TStr("position")), GVec3<float>(-1.0f, -1.0f, -1.0f));
    mEntityName = ReadStrId(dict(TStr("entity")), TStr());
    mZoom = ReadFiniteReal(dict(TStr("zoom")), 1.0f);
    mSpeed = ReadFiniteReal(dict(TStr("speed")), 1.0f);
    mFollow = ReadBool(dict(TStr("follow")), false);
    return true;
}

void CScriptAction_SetPlayerLookAt::Update() {
    CPlayerController* controller = GetLevel()->GetLocalPlayerController();
    // With no local controller there is no view to turn, so the action completes and the script
    // does not wait on it.
    if (controller == nullptr) {
        SetState(eCompleted);
        return;
    }
    // The name is looked up while no valid target is held: at the first update, and again after
    // OnEntityDeath has dropped the target.
    if (!mEntityName.IsEmpty() && !mTarget.IsValid()) {
        mTarget = GetLevel()->FindEntity(mEntityName);
        if (!mTarget.IsValid()) {
            SetState(eCompleted);
        }
    }
    if (mFirstTick) {
        // The target's position is taken once here; without "follow" its later movement has no
        // influence on the look-at.
        const GVec3<float> target = mTarget.IsValid() ? mTarget.GetState().GetPhyPosQuat().mPos : mPosition;
        controller->ForceLookAt(target, true, 30, mZoom, mSpeed);
        mFirstTick = false;
        return;
    }
    // A followed target keeps the action active for as long as it is valid. With "follow" but no
    // entity name, the first update forces the look-at on mPosition and the second completes.
    if (mFollow) {
        if (mTarget.IsValid()) {
            controller->UpdateLookAt(mTarget.GetState().GetPhyPosQuat().mPos);
        } else {
            SetState(eCompleted);
        }
        return;
    }
    // Without "follow" the end is the controller's to decide: the action waits until the look-at
    // is no longer active.
    if (!controller->mLookAt.mActive) {
        SetState(eCompleted);
    }
}

void CScriptAction_SetPlayerLookAt::OnEntityDeath(const CEntity& entity) {
    // Drops the handle so that Update does not go on reading the position of a dead entity.
    if (entity == mTarget) {
        mTarget = CEntity();
    }
}

// ---------------------------------------------------------------- fade

bool CScriptAction_FadeScreen::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                    IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mColour = ReadFiniteVec3(dict(TStr("color")), GVec3<float>(0.0f, 0.0f, 0.0f));
    // Both alphas are clamped before Update compares them: 1.2 and 1.7 both become 1, count as
    // equal and start no fade.
    mStartAlpha = Clamp01(ReadFiniteReal(dict(TStr("start_alpha")), 0.0f));
    mEndAlpha = Clamp01(ReadFiniteReal(dict(TStr("end_alpha")), 0.0f));
    mTime = ReadFiniteReal(dict(TStr("time")), 1.0f);
    return true;
}

void CScriptAction_FadeScreen::Update() {
    CHUD& hud = GetLevel()->GetHud();
    if (mFirstTick) {
        // Equal alphas leave nothing to animate. Both fall back to 0, so a dictionary that gives
        // neither completes here without touching the screen.
        if (mStartAlpha == mEndAlpha) {
            SetState(eCompleted);
            return;
        }
        hud.Fades().Fade(mColour, mStartAlpha, mEndAlpha, mTime, 0.0f);
        mFirstTick = false;
        return;
    }
    // The question goes to the HUD's shared fades, not to this one fade, so another fade running
    // there also holds up completion.
    if (!hud.Fades().IsFading()) {
        SetState(eCompleted);
    }
}

// ---------------------------------------------------------------- launch

bool CScriptAction_LaunchCutscene::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                        IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mSequence = ReadStrId(dict(TStr("name")), TStr());
    mFadeOut = ReadBool(dict(TStr("fadeout_on_start")), true);
    mFadeIn = ReadBool(dict(TStr("fadein_on_start")), true);
    mRemoveEffects = ReadBool(dict(TStr("remove_effects")), false);
    return true;
}

// Each update handles one step and returns. With a fade-out the steps run 0, 1, 2, 3; without it
// step 0 goes straight to 2, and the sequence starts at the second update at the earliest.
void CScriptAction_LaunchCutscene::Update() {
    CCutScenesMgr* cutscenes = Cutscenes(GetLevel());
    switch (mStep) {
        case 0: {
            if (CPlayerController* controller = GetLevel()->GetLocalPlayerController()) {
                LockControls(*controller);
                // Set only when a controller was really locked, so that SetState never restores a
                // mask this action did not save.
                mHoldsControls = true;
            }
            if (mFadeOut) {
                mStep = 1;
                GetLevel()->GetHud().Fades().Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 0.0f, 1.0f, 1.0f, 0.0f);
            } else {
                mStep = 2;
            }
            if (mRemoveEffects) {
                if (CFXManager* fx = GetLevel()->GetFXManager()) {
                    fx->KillAllEffects();
                }
            }
            return;
        }
        case 1:
            if (!GetLevel()->GetHud().Fades().IsFading()) {
                mStep = 2;
            }
            return;
        case 2:
            // A sequence that is still playing is waited for, not cut off. Without a manager the
            // step advances anyway and the next update completes the action.
            if (cutscenes != nullptr && cutscenes->IsPlayingAll()) {
                return;
            }
            if (cutscenes != nullptr) {
                cutscenes->PlaySequence(mSequence, mFadeIn);
            }
            mStep = 3;
            return;
        default:
            // A missing manager and the state eNone count as finished just like eStopped;
            // otherwise the action would stay active with the controls locked. SetState then gives
            // them back.
            if (cutscenes == nullptr || cutscenes->GetState() == CCutScenesMgr::eStopped ||
                cutscenes->GetState() == CCutScenesMgr::eNone) {
                SetState(eCompleted);
            }
            return;
    }
}

void CScriptAction_LaunchCutscene::FastForward() {
    if (CCutScenesMgr* cutscenes = Cutscenes(GetLevel())) {
        cutscenes->UnloadSequence(mSequence);
    }
    CScriptAction::SetState(eCompleted);
}

void CScriptAction_LaunchCutscene::SetState(EState state) {
    if (mHoldsControls && (state == eCompleted || state == eCancelled)) {
        // The flag is cleared before the restore, so a second end state, such as cancelled after
        // completed, cannot write an outdated mask over later changes.
        mHoldsControls = false;
        if (CPlayerController* controller = GetLevel()->GetLocalPlayerController()) {
            RestoreControls(*controller);
        }
    }
    CScriptAction::SetState(state);
}

// ---------------------------------------------------------------- in-game mode

bool CScriptAction_IngameCutscene::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                        IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mEnabled = ReadBool(dict(TStr("enabled")), true);
    mInvulnerable = ReadBool(dict(TStr("invulnerable")), true);
    // Seconds become ticks: 2.0 gives 60 and 1.5 gives 45. The count is used only when the mode is
    // switched off.
    mInvulnerableTicks = gui::SaturateToUnsigned(ReadFiniteReal(dict(TStr("invulnerable_time")), 2.0f) * kTicksPerSecond);
    mDisableAim = ReadBool(dict(TStr("disable_aim")), true);
    return true;
}

void CScriptAction_IngameCutscene::Update() {
    CHUD& hud = GetLevel()->GetHud();
    if (!mFirstTick) {
        if (!hud.Fades().BarsMoving()) {
            // The mode lasts past this action's own completion.
            mHoldsControls = false;
            // With the flag cleared, SetState skips its restore and the controls stay locked until
            // an action with "enabled" false gives them back.
            SetState(eCompleted);
        }
        return;
    }
    mFirstTick = false;
    hud.Fades().CutsceneBars(mEnabled);
    hud.SetInGameCutscene(mEnabled);
    const CEntity player = GetLevel()->GetPlayerEntity();
    // Without a player only the bars and the HUD's mode change; later updates still complete the
    // action once the bars are at rest.
    if (!player.IsValid()) {
        return;
    }
    if (CPlayerController* controller = GetLevel()->GetLocalPlayerController()) {
        if (mEnabled) {
            LockControls(*controller);
            mHoldsControls = true;
        } else {
            // The mask lies in the controller, where the action that switched the mode on saved
            // it, so one action object can undo the lock of another. The zoom goes back to 1 as
            // well.
            RestoreControls(*controller);
            AddZoom(player, 1.0f, 1.0f);
        }
    }
    if (mEnabled && mDisableAim) {
        TAnimationMode mode;
        mode.mMode = TEntityName("mode_aim");
        mode.mOn = false;
        mode.mFlag = true;
        player.GetImpl()->mIntention.AddAction(eActionSetAnimationMode).mPayload = mode;
    }
    if (mInvulnerable) {
        // Switching on sets the player's flag at once. Switching off does not clear it here but
        // hands the player and the tick count to the level's vulnerability delays.
        if (mEnabled) {
            player.GetState().SetInvulnerable(true);
        } else if (ISceneLevel* level = GetLevel()->GetSceneLevel()) {
            level->GetVulnerabilityDelays().Add(player.GetImpl(), mInvulnerableTicks);
        }
    }
}

void CScriptAction_IngameCutscene::SetState(EState state) {
    // The flag is up only from the first update until the bars rest, so this restore applies to an
    // action ended early.
    if (mHoldsControls && (state == eCompleted || state == eCancelled)) {
        mHoldsControls = false;
        if (CPlayerController* controller = GetLevel()->GetLocalPlayerController()) {
            RestoreControls(*controller);
        }
    }
    CScriptAction::SetState(state);
}

}  // namespace GR4
}  // namespace vdl
