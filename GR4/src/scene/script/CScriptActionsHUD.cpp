/*
 * Applies script changes to the HUD and to the local player's controls. Load turns names from the
 * dictionary into icons, control bits or modes and refuses the action on a name it doesn't know;
 * Update passes the result to the level's HUD or to the player's controller. The icon actions
 * share one Load that gathers the icon list, after which each reads its own value. The highlight
 * alone lives over several updates, and its SetState takes the highlight down again. Actions that
 * need a controller look it up at each use and handle its absence.
 */
#include "scene/script/CScriptActionsHUD.h"

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "scene/CFXManager.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/script/IScriptLevel.h"
#include "utils/DataReaders.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {
namespace {

// The blink period of a highlight: half a second of ticks.
constexpr uint32_t kHighlightInterval = 15;

}  // namespace

// The derived actions call this first and read their own value only if it succeeds. One unknown
// name refuses the whole action, even after valid icons were gathered. Duplicates stay in the
// list, so an icon named beside "all" just gets the same value twice.
bool CScriptAction_IconAction::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                    IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    const res::CResLock icons = dict(TStr("icons"));
    if (icons.Type() != res::eArray) {
        return false;
    }
    const TStr all("all");
    for (uint32_t i = 0; i < icons.Size(); ++i) {
        const TStr word = ReadStrId(icons[i], TStr());
        // Tested before the name lookup, because "all" stands for the whole list and not for one
        // icon. It may be mixed with single names.
        if (word == all) {
            for (int32_t icon = 0; icon < CHUDIcons::eIconCount; ++icon) {
                mIcons.push_back(CHUDIcons::EIcon(icon));
            }
            continue;
        }
        const CHUDIcons::EIcon icon = CHUD::GetIconByName(word);
        if (icon == CHUDIcons::eIconNone) {
            return false;
        }
        mIcons.push_back(icon);
    }
    return true;
}

bool CScriptAction_SetIconAlpha::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    if (!CScriptAction_IconAction::Load(name, type, dict, level)) {
        return false;
    }
    // Passed on as read, without clamping to 0 to 1.
    mAlpha = ReadReal(dict(TStr("value")), 0.5f);
    return true;
}

void CScriptAction_SetIconAlpha::Update() {
    CHUD& hud = GetLevel()->GetHud();
    for (const CHUDIcons::EIcon icon : mIcons) {
        hud.Icons().SetIconAlpha(icon, mAlpha);
    }
    SetState(eCompleted);
}

bool CScriptAction_SetIconColor::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    if (!CScriptAction_IconAction::Load(name, type, dict, level)) {
        return false;
    }
    mColour = ReadVec3(dict(TStr("value")), GVec3<float>(1.0f, 1.0f, 1.0f));
    return true;
}

void CScriptAction_SetIconColor::Update() {
    CHUD& hud = GetLevel()->GetHud();
    for (const CHUDIcons::EIcon icon : mIcons) {
        hud.Icons().SetIconColor(icon, mColour);
    }
    SetState(eCompleted);
}

bool CScriptAction_SetIconVisible::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                        IScriptLevel& level) {
    if (!CScriptAction_IconAction::Load(name, type, dict, level)) {
        return false;
    }
    mVisible = ReadBool(dict(TStr("visible")), true);
    return true;
}

// Works on the HUD and on the player's controller, since both keep a state for the aim icon. The
// controller may be null; the HUD is then still updated.
void CScriptAction_SetIconVisible::Update() {
    CHUD& hud = GetLevel()->GetHud();
    CPlayerController* player = GetLevel()->GetLocalPlayerController();
    for (const CHUDIcons::EIcon icon : mIcons) {
        // The aim button is the player's: his controller shows it (the HUD
        // only keeps it for a level with no player yet).
        if (icon == CHUDIcons::eIconAim && player != nullptr) player->mHudState.mAimVisible = mVisible;
        if (mVisible) {
            hud.ShowIcon(icon);
        } else {
            hud.HideIcon(icon);
        }
    }
    SetState(eCompleted);
}

bool CScriptAction_SetArrowVisible::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mVisible = ReadBool(dict(TStr("visible")), true);
    return true;
}

void CScriptAction_SetArrowVisible::Update() {
    GetLevel()->GetHud().SetArrowVisible(mVisible);
    SetState(eCompleted);
}

// Without a "distance" the value is 0, and the action still loads.
bool CScriptAction_SetObjectiveVisibilityDistance::Load(const TStr& name, EScriptActionType type,
                                                        const res::CResLock& dict, IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mDistance = ReadReal(dict(TStr("distance")), 0.0f);
    return true;
}

void CScriptAction_SetObjectiveVisibilityDistance::Update() {
    if (IScriptLevel* level = GetLevel()) level->GetHud().Markers().SetObjectiveVisibilityDistance(mDistance);
    SetState(eCompleted);
}

// Only the control is required. Time, mode, alpha and colour have defaults, but a mode word other
// than "fade" or "blink" refuses the action.
bool CScriptAction_HighlightControl::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                          IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    // 0 means that the name matches no control, so there would be nothing to highlight.
    mControl = CPlayerInput::EControls(CPlayerInput::GetControlTypeFromName(ReadStrId(dict(TStr("control")), TStr())));
    if (mControl == 0) {
        return false;
    }
    const float seconds = ReadReal(dict(TStr("time")), -1.0f);
    // A missing, zero or negative time becomes -1, which Update never counts down: the highlight
    // then lasts until something else ends the action. At 30 ticks a second, 2 seconds give 60.
    mTicks = seconds > 0.0f ? IntFromReal(double(seconds * float(TICKS_PER_SECOND)), -1) : -1;
    const res::CResLock mode = dict(TStr("mode"));
    // A "mode" entry that isn't a name counts as missing and so means blink.
    const TStr word = IsName(mode) ? ReadStrId(mode, TStr()) : TStr();
    if (word == TStr("fade")) {
        mMode = CHUDIcons::eHighlightPulse;
    } else if (word.IsEmpty() || word == TStr("blink")) {
        mMode = CHUDIcons::eHighlightBlink;
    } else {
        return false;
    }
    const res::CResLock alpha = dict(TStr("alpha"));
    // Each missing element gets its own default: [0.3] gives 0.3 and 1. Without an array the
    // members keep 0 and 1.
    if (alpha.Type() == res::eArray) {
        mAlphaA = alpha.Size() > 0 ? ReadReal(alpha[0], 0.0f) : 0.0f;
        mAlphaB = alpha.Size() > 1 ? ReadReal(alpha[1], 1.0f) : 1.0f;
    }
    mColour = ReadVec3(dict(TStr("color")), GVec3<float>(1.0f, 1.0f, 1.0f));
    return true;
}

// The first update starts the highlight, later ones only count. mCounter holds kNotStarted until
// then, a value apart from -1, which means running without a time limit.
void CScriptAction_HighlightControl::Update() {
    if (mCounter == kNotStarted) {
        CPlayerController* controller = GetLevel()->GetLocalPlayerController();
        // With no player there is nothing to show, so the action completes at once and doesn't
        // hold up the script. mHighlightId is still -1 here, so SetState has nothing to stop.
        if (controller == nullptr) {
            SetState(eCompleted);
            return;
        }
        mCounter = mTicks;
        mHighlightId = controller->HighlightControl(mControl, mMode, kHighlightInterval, mAlphaA, mAlphaB, mColour);
    }
    // The starting update already counts as one: with mTicks at 60 the action completes in the
    // 60th update. At -1 the first test fails and the counter stays put.
    if (mCounter > 0 && --mCounter == 0) {
        SetState(eCompleted);
    }
}

// Overridden so that the highlight goes away however the action ends: through its own countdown,
// or through a finish condition or cancellation set from outside. Other states pass through to the
// base and leave the highlight on.
void CScriptAction_HighlightControl::SetState(EState state) {
    CScriptAction::SetState(state);
    if ((state != eCompleted && state != eCancelled) || mHighlightId == -1) {
        return;
    }
    // Only this action's highlight: -1 would remove every highlight shown.
    if (CPlayerController* controller = GetLevel()->GetLocalPlayerController()) {
        controller->StopHighlight(mHighlightId);
    }
    // Forgotten even if the controller is gone, so a second completion or cancellation doesn't
    // stop the same id again.
    mHighlightId = -1;
}

bool CScriptAction_SetControlEnabled::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                           IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mEnabled = ReadBool(dict(TStr("enabled")), false);
    const res::CResLock controls = dict(TStr("controls"));
    if (controls.Type() != res::eArray) {
        return false;
    }
    for (uint32_t i = 0; i < controls.Size(); ++i) {
        // One name may stand for several control bits, which are all merged into the mask. A
        // single unknown name refuses the action.
        const uint32_t bits = CPlayerInput::GetControlTypeFromName(ReadStrId(controls[i], TStr()));
        if (bits == 0) {
            return false;
        }
        mMask = uint16_t(mMask | bits);
    }
    return true;
}

void CScriptAction_SetControlEnabled::Update() {
    if (CPlayerController* controller = GetLevel()->GetLocalPlayerController()) {
        // Takes the mask apart and passes on one control at a time: a mask of binary 110 makes two
        // calls, for 2 and for 4. eControlHandGrenade is the last bit visited, so a control with a
        // higher bit needs this limit raised.
        for (uint32_t bit = 1; bit <= CPlayerInput::eControlHandGrenade; bit <<= 1) {
            if ((mMask & bit) == 0) {
                continue;
            }
            controller->mInput.SetControlEnabled(CPlayerInput::EControls(bit), mEnabled);
            // The blinking of pick-ups follows the pick-up control in both directions, so enabling
            // the control turns it on again.
            if (bit == CPlayerInput::eControlPickup) {
                if (CFXManager* fx = GetLevel()->GetFXManager()) {
                    fx->mHighlightBlinking = mEnabled;
                }
            }
        }
    }
    // Completes even without a player, unlike aim mode below, which is cancelled then.
    SetState(eCompleted);
}

bool CScriptAction_SetAimMode::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                    IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mEnabled = ReadBool(dict(TStr("enabled")), false);
    return true;
}

void CScriptAction_SetAimMode::Update() {
    CPlayerController* controller = GetLevel()->GetLocalPlayerController();
    // Cancelled and not completed, so that the script can tell that aim mode was not changed.
    if (controller == nullptr) {
        SetState(eCancelled);
        return;
    }
    controller->SetAim(mEnabled);
    SetState(eCompleted);
}

}  // namespace GR4
}  // namespace vdl
