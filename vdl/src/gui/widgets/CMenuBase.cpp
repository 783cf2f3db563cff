/*
 * The common part of menus: it loads the options, keeps the selection, and turns keys and clicks
 * into actions raised on the layout. Derived classes supply the size, drawing and action of an
 * option, while the loops here place the options in a row or column. A key raises the action at
 * once on release, but a click only marks it as pending and the next Redraw raises it.
 */
#include "gui/CMenuBase.h"

#include <algorithm>

#include "gui/CCanvas.h"
#include "gui/CLayout.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

void CMenuBase::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_SELECTEDOPTION, Key(gid_selectedoption), 0.0f, true, CURVE_BEZIER, 100);
    RegisterProperty<TStrId>(PROP_ONSELECT, Key(gid_onselect), TStrId());
    RegisterProperty<bool>(PROP_HORIZONTAL, Key(gid_horizontal), false);
    RegisterProperty(PROP_SEPARATION, Key(gid_separation), 0.0f, false, CURVE_NONE, 0);
}

bool CMenuBase::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    const res::CResLock options = description(Key(gid_options));
    mOptionCount = 0;
    if (options.Type() == res::eArray) {
        // Set before the loop so that LoadOption can already rely on the final count.
        mOptionCount = options.Size();
        for (uint32_t i = 0; i < mOptionCount; ++i) {
            LoadOption(i, options[i]);
        }
    }
    return result;
}

uint32_t CMenuBase::GetSelection() const { return SaturateToUnsigned(GetPropertyTReal(PROP_SELECTEDOPTION)); }

CMenuBase::TStrId CMenuBase::GetAction(uint32_t) { return GetPropertyStrId(PROP_ONSELECT); }

void CMenuBase::OnSelect() {
    // The selection may come from a file, a binding or an animation. With
    // options, one outside them raises nothing; a menu without options
    // raises its "onselect".
    const uint32_t selection = GetSelection();
    const uint32_t count = GetOptionCount();
    if (count != 0 && selection >= count) {
        return;
    }
    const TStrId action = GetAction(selection);
    if (mLayout != nullptr) {
        mLayout->RaiseAction(action);
    }
}

bool CMenuBase::IsPreviousKey(EKeyCode key) const {
    return key == (GetPropertyBool(PROP_HORIZONTAL) ? krt::input::KEY_LEFT : krt::input::KEY_UP);
}

bool CMenuBase::IsNextKey(EKeyCode key) const {
    return key == (GetPropertyBool(PROP_HORIZONTAL) ? krt::input::KEY_RIGHT : krt::input::KEY_DOWN);
}

// Only claims the keys that OnKeyRelease will act on; the selection moves on release. The
// conditions in both methods have to agree. At the ends of the menu the key goes to CControl
// instead.
bool CMenuBase::OnKeyPress(EKeyCode key) {
    const uint32_t selection = GetSelection();
    const uint32_t count = GetOptionCount();
    if (IsPreviousKey(key) && selection != 0 && count != 0) return true;
    // Widened to 64 bits because adding 1 to the largest 32-bit selection would wrap to 0 and pass
    // the test.
    if (IsNextKey(key) && uint64_t(selection) + 1 < count) return true;
    return CControl::OnKeyPress(key);
}

bool CMenuBase::OnKeyRelease(EKeyCode key) {
    const uint32_t selection = GetSelection();
    const uint32_t count = GetOptionCount();
    // The test for options also keeps the subtraction below from wrapping: with a count of 0 it
    // would be 0 - 1 in unsigned numbers.
    if (IsPreviousKey(key) && selection != 0 && count != 0) {
        // A selection past the options steps back onto the last one.
        SetPropertyTReal(PROP_SELECTEDOPTION, float(std::min(selection, count) - 1), false);
        return true;
    }
    if (IsNextKey(key) && uint64_t(selection) + 1 < count) {
        SetPropertyTReal(PROP_SELECTEDOPTION, float(selection + 1), false);
        return true;
    }
    // Raises the action but does not end the handling; CControl still sees the key.
    if (key == krt::input::KEY_OK || key == krt::input::KEY_LSK) {
        OnSelect();
    }
    return CControl::OnKeyRelease(key);
}

bool CMenuBase::OnMouseClick(int32_t x, int32_t y) {
    const bool horizontal = GetPropertyBool(PROP_HORIZONTAL);
    const float separation = GetVisiblePropertyTReal(PROP_SEPARATION);
    const GVec2<float> step = horizontal ? GVec2<float>(separation, 0.0f) : GVec2<float>(0.0f, separation);
    // Each option's area grows by half the separation on both sides, so a click in a gap goes to
    // the nearer option. With heights of 20 and a separation of 10, option 0 covers -5 to 25 and
    // option 1 covers 25 to 55.
    const GVec2<float> half(step.x * 0.5f, step.y * 0.5f);
    const GVec2<float> point{float(x), float(y)};
    GVec2<float> origin(0.0f, 0.0f);
    const uint32_t count = GetOptionCount();
    for (uint32_t i = 0; i < count; ++i) {
        const GVec2<float> size = GetOptionSize(i);
        const GVec2<float> low(origin.x - half.x, origin.y - half.y);
        const GVec2<float> high(origin.x + size.x + half.x, origin.y + size.y + half.y);
        // The loop does not stop at a hit, so if two areas both contain the point, the later
        // option is selected.
        if (PointInside(point, low, high)) {
            SetPropertyTReal(PROP_SELECTEDOPTION, float(i), true);
            mPendingSelection = true;
        }
        if (horizontal) {
            origin.x += size.x + step.x;
        } else {
            origin.y += size.y + step.y;
        }
    }
    return mPendingSelection;
}

void CMenuBase::Redraw(CCanvas* canvas) {
    // Comes before the canvas test, so a click's action is raised even when there is nothing to
    // draw on.
    if (mPendingSelection) {
        OnSelect();
        mPendingSelection = false;
    }
    if (canvas == nullptr) {
        return;
    }
    canvas->Clear();
    const bool horizontal = GetPropertyBool(PROP_HORIZONTAL);
    const float separation = GetVisiblePropertyTReal(PROP_SEPARATION);
    // The highlight follows the visible, animated value, while OnSelect uses the property's own
    // value.
    const uint32_t visible = SaturateToUnsigned(GetVisiblePropertyTReal(PROP_SELECTEDOPTION));
    GVec2<float> origin(0.0f, 0.0f);
    const uint32_t count = GetOptionCount();
    for (uint32_t i = 0; i < count; ++i) {
        const GVec2<float> size = GetOptionSize(i);
        // Each option gets its own section, so RenderOption can draw from 0, 0 without knowing its
        // place in the menu.
        canvas->EnterSubSection(origin, GVec2<float>(0.0f, 0.0f), size);
        RenderOption(i, i == visible, canvas);
        if (horizontal) {
            origin.x += size.x + separation;
        } else {
            origin.y += size.y + separation;
        }
        canvas->LeaveSection();
    }
}

}  // namespace gui
}  // namespace vdl
