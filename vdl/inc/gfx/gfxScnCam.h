// Counted handle of a camera; empty when it holds none.
#pragma once

#include "dtl/CRefPtr.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnCam.h"

namespace vdl {

class gfxScnCam {
public:
    gfxScnCam() = default;
    explicit gfxScnCam(gfx::CScnCam* camera) : mCam(camera) {}
    gfx::CScnCam* Get() const { return mCam.Get(); }
    bool IsEmpty() const { return mCam.Get() == nullptr; }

    // The camera's animations, created on first use; empty for an empty handle.
    gfxAnimation GetHierarchyAnim() const;
    gfxAnimation GetPropAnim() const;
    void SetHierarchyAnim(const gfxAnimation& anim) const;
    void SetPropAnim(const gfxAnimation& anim) const;
    void SetVerticalFovAnimation(bool vertical) const;
    bool IsVerticalFovAnimation() const;

private:
    dtl::CRefPtr<gfx::CScnCam> mCam;
};

}  // namespace vdl
