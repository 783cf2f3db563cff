// The touch controls' layout the HUD draws: the set of the HUD resource's
// "layouts" that the hand and the controls-at-bottom settings choose for
// the device, each entry in its docked or undocked form (the weapon icons'
// setting), and each control's place (reference pixels) and scale. The
// player input reads the same entries (CHUD::GetLayoutInfo). The part draws
// the sticks and the fire button of the control method through the HUD's
// painter.
#pragma once

#include <cstdint>

#include "res/CResLock.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class IHUDPainter;
class IHudControls;
struct THUDLayout;
struct TPlayerHudState;

class CHUDControls {
public:
    static constexpr int32_t kCount = 26;

    explicit CHUDControls(const THUDLayout& device);

    // The hand, the weapon icons' docking, the controls at the bottom and
    // the control method; none keeps them.
    void ReadSettings(gui::CSettings* settings);
    // Reads the chosen set from a dictionary of sets.
    void Load(const res::CResLock& layouts);
    // One control's place and scale from its entry (an array: the place
    // alone); an index outside, or a missing or malformed entry, keeps the
    // control as it was.
    void Add(int32_t control, const res::CResLock& entry);
    // The set's entry at the index in its stored order, in its docked or
    // undocked form; empty for a negative index.
    res::CResLock Entry(int32_t index);

    // The control method's sticks (method 0 or 1: the held stick where the
    // thumb came down; 2: the movement stick at its place, its knob out by
    // the player's stick offset) and fire button (methods 1 and 2: glowing
    // while mFireGlowFrames, faded by the knife button's alpha), each noted
    // as drawn; no controls, no held stick.
    void Render(IHUDPainter& painter, const TPlayerHudState& player, const IHudControls* input,
                float knifeAlpha) const;

    res::CResLock mLayout;
    GVec2<int> mLayoutPos[kCount];
    float mLayoutScale[kCount];
    bool mLeftHanded = false;
    int32_t mControlMethod = 0;
    bool mDockedWeaponIcons = false;
    // Whether the sticks show, and the frames the fire button still glows.
    bool mShowSticks = true;
    int32_t mFireGlowFrames = 0;

private:
    const THUDLayout* mDevice;
    bool mControlsAtBottom = false;
};

}  // namespace GR4
}  // namespace vdl
