// The platform layer's view of a screen: its size, the drawing surface the
// render layer uses, frame presentation and the orientation the game is shown
// in. Concrete displays derive from CDisplayBase, which holds the orientation
// logic; the main display is the one input and reference conversions use.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {

class CDisplayBase;

class IDisplay {
public:
    enum EOrientation : int32_t {
        ORIENTATION_NONE = 0,
        ORIENTATION_PORTRAIT = 1,   // not wider than high
        ORIENTATION_LANDSCAPE = 2,  // wider than high
    };

    // Pixel format codes of video modes.
    enum EPixelFormat : int32_t {
        PIXEL_FORMAT_DEVICE = 2,  // the format of the device surface's only mode
        PIXEL_FORMAT_ANY = 4,     // in a search: any format matches
    };

    virtual ~IDisplay() {}

    virtual void SetPos(int x, int y) = 0;
    virtual void Resize(int width, int height) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void* LockBackBuffer() = 0;
    virtual void UnlockBackBuffer() = 0;
    virtual int GetCurrentStride() = 0;
    virtual void SetDefaultFBO() = 0;
    // Another renderbuffer was bound behind the display: its next present
    // binds its own colour renderbuffer again.
    virtual void RenderbufferRebound() {}
    virtual bool HasGLCapability(int major, int minor) const = 0;
    virtual bool InitGL(int major, int minor) = 0;
    virtual bool ReleaseGL() = 0;
    virtual bool HasSoftwareCapability() const = 0;
    virtual bool InitSoftware() = 0;
    virtual bool GetVideoModeInfo(int mode, int& width, int& height, EPixelFormat& format) = 0;
    virtual int GetVideoModeCount() = 0;
    virtual bool SetVideoMode(int mode) = 0;
    virtual void BeginRender() = 0;
    virtual void EndRender() = 0;
    virtual int FindVideoMode(unsigned width, unsigned height, EPixelFormat format) = 0;
    virtual void SetOrientation(EOrientation orientation) = 0;
    virtual EOrientation GetOrientation() const = 0;
    virtual void SetVerticalFlip(bool flip) = 0;
    virtual bool GetVerticalFlip() const = 0;
    virtual int GetOrientedWidth() const = 0;
    virtual int GetOrientedHeight() const = 0;
    // The display as a CDisplayBase (its orientation matrix), or null.
    virtual const CDisplayBase* AsDisplayBase() const { return nullptr; }

    // The main display (null when there is none). A CDisplayBase makes itself
    // main when constructed while there is none and clears the pointer when it
    // is destroyed as the main display.
    static void SetMainDisplay(CDisplayBase* display);
    static CDisplayBase* GetMainDisplay();
};

}  // namespace sal
}  // namespace vdl
