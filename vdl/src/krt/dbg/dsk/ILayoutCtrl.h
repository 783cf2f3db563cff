// A container that places its children and sizes itself on every update,
// after its children were updated (so nested layouts settle bottom-up in one
// update). Its own rectangle starts transparent.
#pragma once

#include "krt/dbg/dsk/CComplexCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class ILayoutCtrl : public CComplexCtrl {
public:
    explicit ILayoutCtrl(float spacing = 10.0f);

    bool NotifyChildChange(ICtrl* child, int what) override;
    // Equal sizes change nothing.
    bool SetSizes(const TVector2& sizes) override;
    // Recomputes the layout also while inactive.
    bool Update(double elapsed) override;

    // Places the children and sizes the container.
    virtual void RecomputeLayout() = 0;
    // Called after the container's size changed.
    virtual void NotifyChangeSizes() = 0;

    // leftTop: (left, top); rightBottom: (right, bottom).
    void SetMargins(const TVector2& leftTop, const TVector2& rightBottom) {
        mMarginLeftTop = leftTop;
        mMarginRightBottom = rightBottom;
    }
    void SetSpacing(float spacing) { mSpacing = spacing; }
    float GetSpacing() const { return mSpacing; }

protected:
    TVector2 mMarginLeftTop{0.0f, 0.0f};
    TVector2 mMarginRightBottom{0.0f, 0.0f};
    float mSpacing;
};

// Stacks the children top to bottom with the spacing between them and
// stretches every child to the widest.
class CVerticalLayoutCtrl : public ILayoutCtrl {
public:
    CVerticalLayoutCtrl() : ILayoutCtrl(3.0f) {}
    void RecomputeLayout() override;
    void NotifyChangeSizes() override {}
};

// Places the children left to right and stretches every child to the tallest.
class CHorizontalLayoutCtrl : public ILayoutCtrl {
public:
    CHorizontalLayoutCtrl() : ILayoutCtrl(10.0f) {}
    void RecomputeLayout() override;
    void NotifyChangeSizes() override {}
};

// Stacks every child at the top-left margin; the container takes the largest
// child's size. Children keep their sizes.
class CFrameLayoutCtrl : public ILayoutCtrl {
public:
    CFrameLayoutCtrl() : ILayoutCtrl(10.0f) {}
    void RecomputeLayout() override;
    void NotifyChangeSizes() override {}
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
