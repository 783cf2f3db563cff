// Counted handle of a camera; empty when it holds none.
#pragma once

#include "dtl/CRefPtr.h"
#include "gfx/CScnCam.h"

namespace vdl {

class gfxScnCam {
public:
    gfxScnCam() = default;
    explicit gfxScnCam(gfx::CScnCam* camera) : mCam(camera) {}
    gfx::CScnCam* Get() const { return mCam.Get(); }
    bool IsEmpty() const { return mCam.Get() == nullptr; }

private:
    dtl::CRefPtr<gfx::CScnCam> mCam;
};

}  // namespace vdl
