/*
 * Shows a row of icons that shrink away from the selected one in the middle, and lets the user
 * drag or step through them. UpdateTable lays out fixed slots for the control's size, and
 * UpdateRenderList blends neighbouring slots to place each option while the selection moves.
 * Redraw then draws that list. Input only changes the selected option: its property holds the
 * option to settle on, its visible value the place shown now.
 */
#include "gui/CDock.h"

#include <algorithm>
#include <cmath>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CTextLabel.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"
#include "krt/dbg/Notify.h"

namespace vdl {
namespace gui {

CControl* CreateDock() { return new CDock(); }

void CDock::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_SELECTEDOPTION, Key(gid_selectedoption), 0.0f, true, CURVE_BEZIER, 250);
    RegisterProperty(PROP_SEPARATION, Key(gid_separation), 16.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_WRAPAROUND, Key(gid_wraparround), true);
    RegisterProperty(PROP_SMALLSIZE, Key(gid_smallsize), 0.5f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_VALIGN, Key(gid_valign), Key(gid_middle));
    RegisterProperty(PROP_ALPHA_MULTIPLIER, Key(gid_alpha_multiplier), 1.0f, false, CURVE_NONE, 0);
}

bool CDock::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    // Set after the base Init, so the dock takes the focus whatever value Init left there.
    SetPropertyBool(PROP_FOCUSABLE, true);
    LoadOptions(description(Key(gid_items)));
    return result;
}

// A missing name or a sprite that fails to load still adds a blank entry, so option numbers keep
// matching the positions in the list.
void CDock::AddOption(const char* file) {
    TSpriteDesc sprite;
    if (file != nullptr && file[0] != '\0' && mContext != nullptr && mContext->mSprites != nullptr &&
        !mContext->mSprites->GetSprite(file, sprite)) {
        sprite = TSpriteDesc();
    }
    // The pivot is the centre because RenderOption draws the sprite at the middle of its section.
    sprite.mPivot = GVec2<float>(sprite.mWidth * 0.5f, sprite.mHeight * 0.5f);
    mOptions.push_back(sprite);
}

void CDock::LoadOptions(const res::CResLock& list) {
    if (!list.IsOk() || list.Type() != res::eArray) {
        return;
    }
    const uint32_t count = list.Size();
    mOptions.reserve(mOptions.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = list[i];
        AddOption(element.Type() == res::eFile ? element.AsChar("") : nullptr);
    }
}

void CDock::Init(const std::vector<resFileId>& files) {
    mOptions.reserve(mOptions.size() + files.size());
    for (const resFileId& file : files) {
        AddOption(file.GetFullNameNoCopy());
    }
}

// Brings any index into the range of the options. C++ remainders take the sign of the dividend, so
// with 5 options -1 gives -1 and is raised to 4, while 7 gives 2. Without options it returns 0,
// which is then no valid index.
uint32_t CDock::WrapToIconSize(int64_t index) const {
    const int64_t count = int64_t(mOptions.size());
    if (count == 0) {
        return 0;
    }
    const int64_t wrapped = index % count;
    return uint32_t(wrapped < 0 ? wrapped + count : wrapped);
}

GVec2<float> CDock::GetOptionSize(uint32_t index) {
    if (mOptions.empty()) {
        return GVec2<float>(0.0f, 0.0f);
    }
    const TSpriteDesc& sprite = mOptions[WrapToIconSize(index)];
    return GVec2<float>(sprite.mWidth, sprite.mHeight);
}

void CDock::UpdateTable() {
    const GVec2<float> icon = GetOptionSize(0);
    const GVec2<float> size = GetSize();
    const float separation = GetVisiblePropertyTReal(PROP_SEPARATION);
    const float smallest = GetVisiblePropertyTReal(PROP_SMALLSIZE);
    // Used as a factor on half the free height: 0 keeps an icon at the top, 1 centres it and 2
    // puts it at the bottom.
    const float valign = float(StrIdToVerticalAlignment(GetPropertyStrId(PROP_VALIGN)));
    const float multiplier = GetPropertyTReal(PROP_ALPHA_MULTIPLIER);
    const float ratio = icon.x / size.x;

    mTable.clear();
    mTable.push_back(TTableItem{size.x * 0.5f - icon.x * 0.5f, valign * (size.y - icon.y) * 0.5f, icon.x, icon.y,
                                1.0f, 0, 1.0f});
    float rightCentre = size.x * 0.5f + icon.x + separation;
    float leftCentre = size.x * 0.5f - (icon.x + separation);
    float accumulated = multiplier;
    for (int32_t ring = 1; rightCentre < size.x && leftCentre > 0.0f; ++ring) {
        if (ring > kMaxRings) {
            VDL_NOTIFY(krt::dbg::LIB_GUI, "dock: more than %d rings of icons; the outer ones are left out", kMaxRings);
            break;
        }
        const float scale = std::max(1.0f - float(ring) * ratio, smallest);
        const float y = valign * (size.y - scale * icon.y) * 0.5f;
        // The default multiplier of 1 keeps the rings opaque. With 0.2, rings 1 and 2 get 0.8 and
        // 0.6.
        const float alpha = accumulated < 1.0f ? 1.0f - accumulated : 1.0f;
        const float width = scale * icon.x;
        const float height = scale * icon.y;
        mTable.push_back(TTableItem{rightCentre - width * 0.5f, y, width, height, scale, ring, alpha});
        mTable.push_back(TTableItem{leftCentre - width * 0.5f, y, width, height, scale, -ring, alpha});
        const float step = width + separation;
        if (!(step > 0.0f)) {
            // Icons of no width without a gap would never reach the edges.
            break;
        }
        rightCentre += step;
        leftCentre -= step;
        accumulated = std::min(accumulated + multiplier, 1.0f);
    }
    // The slots were added from the centre outwards in right and left pairs, but UpdateRenderList
    // blends each slot with the next one in the table, so they have to be put in order first.
    std::stable_sort(mTable.begin(), mTable.end());
    // The end slots are transparent, so icons fade in and out at the edges instead of popping up.
    mTable.front().alpha = 0.0f;
    mTable.back().alpha = 0.0f;
    mTableSize = size;
}

void CDock::UpdateRenderList() {
    mRenderList.clear();
    if (mOptions.empty()) {
        return;
    }
    // The table is kept between redraws and rebuilt when the control's size differs from the one
    // it was built for.
    if (!(GetSize() == mTableSize)) {
        UpdateTable();
    }
    const float visible = GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    int64_t base = SaturateToInt(GetPropertyTReal(PROP_SELECTEDOPTION));
    // The part of a step still to go. With option 3 as the target and 2.25 shown it is 0.75, so
    // option 3 is drawn three quarters of the way from the centre slot to the next one.
    float fraction = float(base) - visible;
    if (std::isnan(fraction)) {
        fraction = 0.0f;
    }
    // Moving the other way, with target 2 and 2.25 shown, gives -0.25. Taking option 3 as the base
    // turns that into 0.75, the same picture as when approaching from below.
    if (fraction < 0.0f) {
        base += 1;
        fraction += 1.0f;
    }
    const int64_t count = int64_t(mOptions.size());
    const float rest = 1.0f - fraction;
    // The last slot serves only as the end point of a blend, so n slots show at most n - 1
    // options.
    for (size_t i = 0; i + 1 < mTable.size(); ++i) {
        const TTableItem& from = mTable[i];
        const TTableItem& to = mTable[i + 1];
        const int64_t option = base + from.offset;
        if (option < 0 || option >= count) {
            continue;
        }
        mRenderList.push_back(TRenderItem{rest * from.x + fraction * to.x, rest * from.y + fraction * to.y,
                                          rest * from.width + fraction * to.width,
                                          rest * from.height + fraction * to.height,
                                          rest * from.scale + fraction * to.scale, int32_t(option),
                                          rest * from.alpha + fraction * to.alpha});
    }
    // Redraw draws in this order, so later entries cover earlier ones.
    std::stable_sort(mRenderList.begin(), mRenderList.end());
}

void CDock::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) {
        return;
    }
    canvas->Clear();
    if (mOptions.empty()) {
        return;
    }
    canvas->SetBlendMode(BLEND_ALPHA);
    UpdateRenderList();
    for (const TRenderItem& item : mRenderList) {
        const GVec2<float> size(item.width, item.height);
        canvas->EnterSubSection(GVec2<float>(item.x, item.y), GVec2<float>(0.0f, 0.0f), size);
        RenderOption(uint32_t(item.option), canvas, size, item.alpha);
        canvas->LeaveSection();
    }
}

void CDock::RenderOption(uint32_t index, CCanvas* canvas, GVec2<float> size, float alpha) {
    // The size test is written as a negated "greater than" so that it also turns away NaN.
    if (canvas == nullptr || index >= mOptions.size() || !mOptions[index].mTexture ||
        !(mOptions[index].mWidth > 0.0f && mOptions[index].mHeight > 0.0f)) {
        return;
    }
    const gal::TColor colour(1.0f, 1.0f, 1.0f, alpha * GetVisiblePropertyTReal(PROP_ALPHA));
    canvas->DrawSprite(size.x * 0.5f, size.y * 0.5f, mOptions[index], size.x, size.y, colour, 0.0f);
}

bool CDock::OnMouseMove(int32_t x, int32_t y) {
    // Measured from the last pointer position, so it must be read before CControl::OnMouseMove
    // updates that.
    const float dx = float(x) - mPointerPos.x;
    const uint32_t count = GetOptionCount();
    const float visible = GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    const float width = GetOptionSize(WrapToIconSize(SaturateToInt(visible))).x;
    // Without icons, or against an icon of no width, there is no step to
    // follow the finger by: the move only updates the pointer.
    if (count != 0 && width > 0.0f && std::isfinite(width)) {
        // Half an icon's width of travel moves one option, and dragging to the right goes back.
        // With icons of 64, moving 24 to the left from option 2 gives 2.75, so the target becomes
        // 3.
        const float target = visible - 2.0f * dx / width;
        if (Wraps() || (target >= 0.0f && target <= float(count - 1))) {
            const float nearest = std::round(target);
            if (SaturateToInt(nearest) != SaturateToInt(GetPropertyTReal(PROP_SELECTEDOPTION))) {
                SetPropertyTReal(PROP_SELECTEDOPTION, nearest, false);
            }
            // Set after the target, so that the dock is shown where the finger has it.
            SetVisiblePropertyTReal(PROP_SELECTEDOPTION, target);
        }
    }
    CControl::OnMouseMove(x, y);
    return true;
}

bool CDock::OnMouseRelease(int32_t x, int32_t y) {
    const bool dragged = std::fabs(float(x) - mPressPos.x) > kTapDistance;
    // After a drag the dock settles on the option nearest to what is shown, 3 for 2.6. A tap keeps
    // the target already set, so it does not stop a running move halfway.
    const float from = dragged ? GetVisiblePropertyTReal(PROP_SELECTEDOPTION)
                               : GetPropertyTReal(PROP_SELECTEDOPTION);
    const float nearest = std::round(from);
    SetPropertyTReal(PROP_SELECTEDOPTION, std::isfinite(nearest) ? nearest : 0.0f, false);
    CControl::OnMouseRelease(x, y);
    return true;
}

bool CDock::OnMouseClick(int32_t, int32_t) { return false; }

void CDock::Step(float step) {
    const float value = GetPropertyTReal(PROP_SELECTEDOPTION) + step;
    // Without wrapping a step past either end is refused: with 4 options, 3 + 1 changes nothing.
    if (!Wraps() && (value < 0.0f || value >= float(GetOptionCount()))) {
        return;
    }
    SetPropertyTReal(PROP_SELECTEDOPTION, value, false);
}

// The two arrow keys count as handled even when Step refuses to move.
bool CDock::OnKeyPress(EKeyCode key) {
    if (key == krt::input::KEY_LEFT) {
        Step(-1.0f);
        return true;
    }
    if (key == krt::input::KEY_RIGHT) {
        Step(1.0f);
        return true;
    }
    return false;
}

bool CDock::OnKeyRelease(EKeyCode) { return false; }

}  // namespace gui
}  // namespace vdl
