// The device's display: screen size in pixels, the OpenGL ES 1 context and the
// framebuffer the render layer draws into, and the presentation of each frame
// on the GL view's layer.
#pragma once

#include <cstdint>

#include "sal/display/CDisplayBase.h"

namespace vdl {
namespace sal {

// The display's surface, a zeroed record from pool 2.
struct TGLSurface {
    int32_t mWidth;
    int32_t mHeight;
    void* mContext;
    uint32_t mFramebuffer;
    uint32_t mColorRenderbuffer;
    uint32_t mDepthRenderbuffer;
    // The colour renderbuffer is GL's bound renderbuffer (set by a present).
    bool mColorBound;
};

class CDisplay : public CDisplayBase {
public:
    // Landscape; flipped on a phone unless the status bar is landscape left.
    CDisplay();
    ~CDisplay() override;

    void Resize(int, int) override {}
    // Screen bounds times the scale InitGL found; a tablet's picture is landscape.
    int GetWidth() const override;
    int GetHeight() const override;
    void* LockBackBuffer() override { return nullptr; }
    void UnlockBackBuffer() override {}
    int GetCurrentStride() override { return 0; }
    void SetDefaultFBO() override;
    void RenderbufferRebound() override;
    bool HasGLCapability(int, int) const override { return true; }
    // Context, framebuffer with the layer's colour storage and a 16-bit depth
    // buffer of the same size. False (logged) when something fails.
    bool InitGL(int major, int minor) override;
    // Rebinds the framebuffer and reattaches the depth buffer; deletes nothing.
    bool ReleaseGL() override;
    bool GetVideoModeInfo(int mode, int& width, int& height, EPixelFormat& format) override;
    int GetVideoModeCount() override { return 1; }
    bool SetVideoMode(int) override { return true; }
    void BeginRender() override {}
    // Presents the colour renderbuffer.
    void EndRender() override;
    // 0 for the screen's size, whatever the format; -1 otherwise.
    int FindVideoMode(unsigned width, unsigned height, EPixelFormat format) override;
    virtual void CreateBackBuffer(int, int) {}

    const TGLSurface* GetSurface() const { return mSurface; }

private:
    TGLSurface* mSurface = nullptr;
};

IDisplay* CreateDisplay();
// Null is ignored.
void DestroyDisplay(IDisplay* display);

// The scale InitGL found (1.0 before).
float GetDisplayScale();

}  // namespace sal
}  // namespace vdl
