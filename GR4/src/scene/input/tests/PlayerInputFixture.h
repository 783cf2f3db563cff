// The player input on the packaged phone HUD layouts, for the control methods
// A, B and C and both hands, with right-handed screen points mirrored for
// the left hand and a logic tick of 1/30 s.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/input/CPlayerInput.h"
#include "scene/tests/HUDFixture.h"

namespace playerinputtest {

using vdl::GR4::CHUD;
using vdl::GR4::CPlayerInput;

constexpr uint32_t kDown = 1, kUp = 2, kMove = 3;
constexpr float kTick = 1000.0f / 30.0f;

struct TLayout {
    int method;
    bool left;
};
inline const TLayout kLayouts[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}};

inline std::string Name(const TLayout& l) {
    return std::string("method ") + char('A' + l.method) + (l.left ? ", left hand" : ", right hand");
}

class PlayerInputLayout : public hudtest::HUDFixture {
public:
    // The input on the packaged phone layout of that method and hand, with
    // the undocked weapon icons (the docked pick-up button has no box).
    CPlayerInput& Input(const TLayout& layout) {
        SetReal("docked_weapon_icons", 0.0f);
        SetReal("left_handed", layout.left ? 1.0f : 0.0f);
        SetReal("control_method", float(layout.method));
        CHUD& hud = NewHud();
        mHud = &hud;
        hud.UpdateFromSettings(&Settings());
        mInput.reset(new CPlayerInput(480, 320));
        mInput->UpdateFromSettings(&Settings());
        mInput->UpdateHandedControls(hud);
        mLeft = layout.left;
        mNow = 0.0f;
        return *mInput;
    }
    // A right-handed screen point, mirrored for the left hand.
    void Touch(uint32_t phase, float x, float y, uintptr_t id = 5) {
        mInput->TouchEvent(phase, mLeft ? 480.0f - x : x, y, id);
    }
    void Tick() {
        mNow += kTick;
        mInput->Update(mNow);
    }

    std::unique_ptr<CPlayerInput> mInput;
    // The HUD the input reads its layout from.
    CHUD* mHud = nullptr;
    bool mLeft = false;
    float mNow = 0.0f;
};

}  // namespace playerinputtest
