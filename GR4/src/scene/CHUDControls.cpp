// The touch controls' layout the HUD draws.
#include "scene/CHUDControls.h"

#include <algorithm>
#include <cmath>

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

}  // namespace GR4
}  // namespace vdl
