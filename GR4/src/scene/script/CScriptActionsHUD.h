// Script actions on the HUD and the player's controls: icon alpha, colour
// and visibility, the objective arrow and the distance objectives show
// within, a control highlighted on screen until time or a finish condition
// ends it, controls locked or unlocked, and aim mode. All but the highlight
// act at their first update and complete there.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/CHUD.h"
#include "scene/script/CScriptAction.h"
#include "scene/input/CPlayerInput.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

// "set_icon_alpha", "set_icon_color" and "set_icon_visible": the listed
// icons ("all" is every icon value 0 to 25) get "value" or "visible". An
// unknown icon name, or no list, refuses the action. A skipped one applies
// its change.
class CScriptAction_IconAction : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void FastForward() override { Update(); }

protected:
    std::vector<CHUDIcons::EIcon> mIcons;
};

class CScriptAction_SetIconAlpha : public CScriptAction_IconAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    float mAlpha = 0.5f;
};

class CScriptAction_SetIconColor : public CScriptAction_IconAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    GVec3<float> mColour{1.0f, 1.0f, 1.0f};
};

class CScriptAction_SetIconVisible : public CScriptAction_IconAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    bool mVisible = true;
};

// The HUD's objective arrow shown or hidden; a skipped one changes nothing.
class CScriptAction_SetArrowVisible : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    bool mVisible = true;
};

// The current objective visibility distance; a skipped one changes nothing.
class CScriptAction_SetObjectiveVisibilityDistance : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    float mDistance = 0.0f;
};

// Highlights the on-screen element of "control" through the player's
// controller for "time" seconds (none: until a finish condition). Completion
// and cancellation stop this action's own highlight only.
class CScriptAction_HighlightControl : public CScriptAction {
public:
    // The tick counter before the highlight started.
    static constexpr int32_t kNotStarted = -666;

    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void SetState(EState state) override;

private:
    // Its tests read the highlight's id through
    // CScriptAction_HighlightControlProbe.
    friend struct CScriptAction_HighlightControlProbe;

    CPlayerInput::EControls mControl = CPlayerInput::EControls(0);
    int32_t mTicks = -1;
    CHUDIcons::EHighlightMode mMode = CHUDIcons::eHighlightBlink;
    float mAlphaA = 0.0f;
    float mAlphaB = 1.0f;
    GVec3<float> mColour{1.0f, 1.0f, 1.0f};
    int32_t mCounter = kNotStarted;
    int32_t mHighlightId = -1;
};

// Enables or disables the listed controls of the local player; disabling
// the pick-up controls also stops pick-ups from blinking. A skipped one
// applies its change.
class CScriptAction_SetControlEnabled : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    bool mEnabled = false;
    uint16_t mMask = 0;
};

// Aim mode on or off for the local player; cancelled without one.
class CScriptAction_SetAimMode : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    bool mEnabled = false;
};

}  // namespace GR4
}  // namespace vdl
