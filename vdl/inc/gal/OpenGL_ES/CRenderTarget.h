// The OpenGL ES render target: owns its viewport stack and state manager
// (pool 2), clears buffers, reads the colour buffer back and loads the
// camera-to-view matrix as the GL projection.
#pragma once

#include "gal/CRenderTargetBase.h"
#include "gal/OpenGL_ES/CStateManager.h"

namespace vdl {
namespace gal {
namespace GLES {

class CRenderTarget : public CRenderTargetBase {
public:
    // `stack` and `state` come from pool 2 and are owned by the target.
    CRenderTarget(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* state);
    ~CRenderTarget() override;

    // One glClear with the mask built from the flags (1 colour, 2 depth, 4 stencil).
    void Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags) override;
    // glReadPixels from (0, 0), RGBA, 8 bits per channel, bottom row first.
    void DumpColorBuffer(TDump& dump) override;
    void _eWrld2View() override;

private:
    // The camera-to-view matrix loaded as the projection last, and the GL
    // record's matrix write count after the load.
    GMat4x4<float> mLoadedCam2View;
    uint32_t mProjectionWrites = 0;
    bool mProjectionLoaded = false;
};

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
