/*
 * Sizes containers from their children: the two linear layouts share one two-pass routine, while
 * the frame layout needs a single pass because it stretches nothing. Update triggers the placing,
 * and a child's change notice is only acknowledged. The resulting size goes through SetSizes,
 * which tells the parent only when it differs.
 */
#include "krt/dbg/dsk/ILayoutCtrl.h"

#include <algorithm>

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

ILayoutCtrl::ILayoutCtrl(float spacing) : mSpacing(spacing) { mColor = TColor(0.0f, 0.0f, 0.0f, 0.0f); }

// Must not lay out from here: a nested layout sends this notice from its own SetSizes, also while
// this container is still stretching it. The next Update does the placing.
bool ILayoutCtrl::NotifyChildChange(ICtrl*, int what) { return (what & (CHANGE_POSITION | CHANGE_SIZE)) != 0; }

bool ILayoutCtrl::SetSizes(const TVector2& sizes) {
    if (sizes == mSizes) {
        return true;
    }
    mSizes = sizes;
    // The new size is already stored, so the parent and NotifyChangeSizes both read the new value.
    if (mParent != nullptr) {
        mParent->NotifyChildChange(this, CHANGE_SIZE);
    }
    NotifyChangeSizes();
    return true;
}

bool ILayoutCtrl::Update(double elapsed) {
    const bool result = CComplexCtrl::Update(elapsed);
    RecomputeLayout();
    return result;
}

namespace {

// The vertical and horizontal layouts: `along` picks the axis the children
// follow (0: x, 1: y).
void LayoutLinear(ILayoutCtrl& layout, const ICtrl::TVector2& leftTop, const ICtrl::TVector2& rightBottom,
                  float spacing, int along) {
    auto component = [](ICtrl::TVector2& v, int axis) -> float& { return axis == 0 ? v.x : v.y; };
    ICtrl::TVector2 cursor = leftTop;
    ICtrl::TVector2 extent(0.0f, 0.0f);
    for (ICtrl* child = layout.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->SetPosRel(cursor);
        ICtrl::TVector2 natural = child->GetNaturalSizes();
        // Spacing counts as part of each child but the last. With zero margins, spacing 3 and
        // natural heights 20 and 10, the second child lands at y 23 and the extent ends at 33.
        if (child->GetNextSibling() != nullptr) {
            component(natural, along) += spacing;
        }
        const ICtrl::TVector2 position = child->GetPosRel();
        extent.x = std::max(extent.x, position.x + natural.x);
        extent.y = std::max(extent.y, position.y + natural.y);
        component(cursor, along) += component(natural, along);
    }
    // Stretching needs a second pass, since the extent across is known only once every child was
    // measured.
    const int across = 1 - along;
    for (ICtrl* child = layout.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        ICtrl::TVector2 sizes = child->GetNaturalSizes();
        component(sizes, across) = component(extent, across);
        child->SetSizes(sizes);
    }
    layout.SetSizes(ICtrl::TVector2(leftTop.x + extent.x + rightBottom.x, leftTop.y + extent.y + rightBottom.y));
}

}  // namespace

void CVerticalLayoutCtrl::RecomputeLayout() { LayoutLinear(*this, mMarginLeftTop, mMarginRightBottom, mSpacing, 1); }

void CHorizontalLayoutCtrl::RecomputeLayout() {
    LayoutLinear(*this, mMarginLeftTop, mMarginRightBottom, mSpacing, 0);
}

// Natural sizes of 100x20 and 60x50 give 100x50 plus the margins; without children only the
// margins remain.
void CFrameLayoutCtrl::RecomputeLayout() {
    TVector2 extent(0.0f, 0.0f);
    for (ICtrl* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->SetPosRel(mMarginLeftTop);
        const TVector2 natural = child->GetNaturalSizes();
        extent.x = std::max(extent.x, natural.x);
        extent.y = std::max(extent.y, natural.y);
    }
    SetSizes(TVector2(mMarginLeftTop.x + extent.x + mMarginRightBottom.x,
                      mMarginLeftTop.y + extent.y + mMarginRightBottom.y));
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
