// The OpenGL ES viewport stack: applies viewports (GL origin bottom left),
// and binds either the display's frame buffer or one engine frame buffer
// object with the current level's colour and depth textures attached. Depth
// render buffers for colour-only levels are kept, one per size.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "gal/CViewportStackBase.h"

namespace vdl {
namespace gal {
namespace GLES {

class CViewportStack : public CViewportStackBase {
public:
    struct TDepthRB {
        uint32_t mRenderbuffer;
        int32_t mWidth;
        int32_t mHeight;
    };

    explicit CViewportStack(CRenderAPI* api);
    ~CViewportStack() override;

    // Stores the viewport, then sets GL viewport and scissor (scissor test on)
    // at (x, target height - y - height, width, height) and the depth range.
    void SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin, float depthMax) override;

    uint32_t GetFramebuffer() const { return mFramebuffer; }
    uint32_t GetBoundFramebuffer() const { return mBoundFramebuffer; }
    uint32_t GetDepthBufferCount() const { return mDepthBuffers.size(); }

protected:
    void _ApplyViewport() override;
    // False when the frame buffer object is not complete.
    bool _BindTargets() override;

private:
    uint32_t mFramebuffer;
    uint32_t mBoundFramebuffer;
    dtl::svector<TDepthRB> mDepthBuffers;
};

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
