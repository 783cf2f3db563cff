// The touch controls' layout the HUD draws, and its sticks and fire button.
#include "scene/CHUDControls.h"

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/TPlayerHudState.h"
#include "scene/HUDDraw.h"
#include "scene/IHUDPainter.h"
#include "scene/IHudControls.h"
#include "utils/DataReaders.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/CSettings.h"
#include "krt/strings/HashString.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {
namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

const char* const kLayoutNames[CHUDControls::kCount] = {
    "Pause", "Crouch", "LookAtStick", "ReloadWeapon", "SpecialWeapon", "HandGrenadeWeapon", "LeaveVehicle",
    "LeaveSpecialWeapon", "Aim", "Stick", "Fire", "FireB", "GetWeapon", "FireSpecialWeapon", "MovementStick",
    "Leave", "RoundsAmmo", "ChargeAmmo", "ChargeAmmoBar", "HeatAmmo", "HeatAmmoBar", "VehicleHealthBar",
    "CheckPoint", "Skip", "Knife", "TankPositionBody",
};

// Nesting of "Docked"/"UnDocked" entries followed at most.
constexpr int kMaxLayoutDepth = 8;

bool HasDockedForms(const res::CResLock& entry) {
    return entry.Type() == res::eDict && entry(TName("Docked")).IsOk() && entry(TName("UnDocked")).IsOk() &&
           entry(TName("Docked")).Type() != res::eNull && entry(TName("UnDocked")).Type() != res::eNull;
}

// A screen position of data: finite numbers, not negative, truncated.
int32_t Pixel(const res::CResLock& node) { return int32_t(std::min(ReadCount(node, 0), 0x7FFFFFFFu)); }

}  // namespace

CHUDControls::CHUDControls(const THUDLayout& device) : mDevice(&device) {
    for (int32_t i = 0; i < kCount; ++i) {
        mLayoutPos[i] = GVec2<int>(0, 0);
        // A control placed by a bare position is drawn at its own size.
        mLayoutScale[i] = 1.0f;
    }
}

void CHUDControls::ReadSettings(gui::CSettings* settings) {
    if (settings == nullptr) {
        return;
    }
    auto flag = [&](const char* key) { return std::fabs(settings->GetTReal(gui::CSettings::TStr(key))) > 0.5f; };
    mLeftHanded = flag("left_handed");
    mDockedWeaponIcons = flag("docked_weapon_icons");
    mControlsAtBottom = flag("controls_at_bottom");
    mControlMethod = IntFromReal(double(settings->GetTReal(gui::CSettings::TStr("control_method"))), 0);
}

void CHUDControls::Load(const res::CResLock& layouts) {
    const char* set = mDevice->layoutSet[mLeftHanded ? 1 : 0][mControlsAtBottom ? 1 : 0];
    mLayout = layouts(TName(set));
    for (int32_t i = 0; i < kCount; ++i) {
        Add(i, mLayout(TName(kLayoutNames[i])));
    }
}

void CHUDControls::Add(int32_t control, const res::CResLock& entry) {
    if (control < 0 || control >= kCount) {
        return;
    }
    res::CResLock node = entry;
    for (int depth = 0; depth < kMaxLayoutDepth && HasDockedForms(node); ++depth) {
        node = node(TName(mDockedWeaponIcons ? "Docked" : "UnDocked"));
    }
    if (node.Type() == res::eArray) {
        mLayoutPos[control] = GVec2<int>(Pixel(node[0u]), Pixel(node[1u]));
        return;
    }
    if (node.Type() != res::eDict || HasDockedForms(node)) {
        // A missing control keeps its place and scale.
        return;
    }
    const res::CResLock position = node(TName("Position"));
    mLayoutPos[control] = GVec2<int>(Pixel(position[0u]), Pixel(position[1u]));
    mLayoutScale[control] = ReadNonNegativeReal(node(TName("Scale")), 1.0f);
}

res::CResLock CHUDControls::Entry(int32_t index) {
    if (index < 0) {
        return res::CResLock();
    }
    res::CResLock value = mLayout.DictVal(uint32_t(index));
    if (HasDockedForms(value)) {
        value = value(TName(mDockedWeaponIcons ? "Docked" : "UnDocked"));
    }
    return value;
}

void CHUDControls::Render(IHUDPainter& painter, const TPlayerHudState& player, const IHudControls* input,
                          float knifeAlpha) const {
    using huddraw::LayoutPoint;
    using TKinds = THUDDrawKinds;
    const uint32_t method = uint32_t(mControlMethod) < 3 ? uint32_t(mControlMethod) : 0u;
    const GVec3<float>& stickAlpha = CSingleton<TGameParams>::Get().mMovementStickAlpha;
    const float alpha = method == 0 ? stickAlpha.x : (method == 1 ? stickAlpha.y : stickAlpha.z);
    const GVec2<float> knob(player.mStickOffset.x * 32.0f, player.mStickOffset.y * 32.0f);
    const bool held = input != nullptr && input->IsStickHeld();
    // The stick's base and its knob, pressed while the stick is held.
    const auto stick = [&](const GVec2<float>& base, float scale) {
        const GVec4<float> colour(1.0f, 1.0f, 1.0f, alpha);
        painter.DrawSprite(base, 24, TKinds::eAlignLeft, colour, 0.0f, scale);
        painter.DrawSprite(GVec2<float>(base.x + knob.x, base.y + knob.y), held ? 26 : 25, TKinds::eAlignLeft, colour,
                           0.0f, scale);
    };
    if ((mControlMethod == 0 || mControlMethod == 1) && input != nullptr && mShowSticks && held) {
        painter.NoteDrawn(TKinds::eDisplayStick);
        painter.Drawing(TKinds::eElementStick);
        stick(LayoutPoint(input->StickBase()), mLayoutScale[14]);
    }
    if (mControlMethod == 1 || mControlMethod == 2) {
        painter.NoteDrawn(TKinds::eDisplayFireButton);
        painter.Drawing(TKinds::eElementFireButton);
        painter.DrawSprite(LayoutPoint(mLayoutPos[11]), mFireGlowFrames >= 1 ? 34 : 33, TKinds::eAlignLeft,
                           GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f - knifeAlpha), 0.0f, mLayoutScale[11]);
    }
    if (mControlMethod == 2 && mShowSticks) {
        painter.NoteDrawn(TKinds::eDisplayStick);
        painter.Drawing(TKinds::eElementMovementStick);
        stick(LayoutPoint(mLayoutPos[14]), mLayoutScale[14]);
    }
}

}  // namespace GR4
}  // namespace vdl
