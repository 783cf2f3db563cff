// The drawable layer with no window: an OpenGL ES 1.1 context from the EGL
// surfaceless platform (software rendering works; no X server, no GPU). The
// colour storage is a plain RGBA8 renderbuffer of the drawable size;
// presenting flushes the frame's commands to the driver, counts the frame
// and can keep a copy of its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sal/display/iPhone/GLLayer.h"

namespace vdl {
namespace host {

// A frame's pixels, RGBA8, top row first.
struct TFrameImage {
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint8_t> mPixels;
};

// Reads the bound framebuffer's colour (current context) into `image`.
bool ReadFramebuffer(int width, int height, TFrameImage& image);
// The picture as the device is held: a portrait surface, on which the game
// draws its landscape screen turned a quarter, turned back to landscape; a
// landscape one as it is.
TFrameImage AsHeld(const TFrameImage& surface);
// The image's RGB as a PNG, as the device is held (AsHeld), when `path` ends
// in ".png" (any case), else as a binary PPM (P6) of the surface's rows as
// they are, which the pixel tests read; written as "<path>.tmp" and renamed
// over `path`; false with a message when it cannot be written, leaving no
// partial file.
bool WriteImage(const TFrameImage& image, const std::string& path, std::string& error);
bool IsPngPath(const std::string& path);

// Keeps the pixels of one chosen present of a backend's drawable: the input
// script's shots ask it for the next present's.
class IFrameCapture {
public:
    virtual ~IFrameCapture() = default;
    // Keeps the pixels of present number `present` (1 = the first).
    virtual void RequestCapture(unsigned present) = 0;
    virtual const TFrameImage& Captured() const = 0;
    virtual unsigned PresentCount() const = 0;
};

class CEglHeadlessLayer : public sal::IGLLayer, public IFrameCapture {
public:
    CEglHeadlessLayer() : IGLLayer(&mFunctions) {}
    ~CEglHeadlessLayer() override;
    // Opens the surfaceless EGL display; false with the reason.
    bool Open(std::string& error);
    void Close();
    // Pixel size the colour storage gets.
    void SetDrawableSize(int width, int height) {
        mWidth = width;
        mHeight = height;
    }
    void RequestCapture(unsigned present) override {
        mCaptureAt = present;
        UpdateDrawing();
    }
    // Draws only the presents whose pixels are kept (RequestCapture): the
    // clears and draws of every other frame are dropped before they reach
    // the driver, while state, textures and buffers still go through, so
    // that a run that keeps a few pictures does not pay the software
    // rasteriser for the rest. A kept frame is drawn from its own commands
    // alone (the engine clears and redraws every frame). Off by default.
    void SetKeptFramesOnly(bool keptOnly) {
        mKeptFramesOnly = keptOnly;
        UpdateDrawing();
    }
    const TFrameImage& Captured() const override { return mCaptured; }
    unsigned PresentCount() const override { return mPresents; }

    void* CreateContext(int api) override;
    bool SetCurrentContext(void* context) override;
    bool RenderbufferStorageFromDrawable(void* context, uint32_t target) override;
    bool PresentRenderbuffer(void* context, uint32_t target) override;

private:
    // The table's clears and draws: the driver's, or none for a frame that
    // is not kept (SetKeptFramesOnly).
    void UpdateDrawing();

    void* mDisplay = nullptr;
    std::vector<void*> mContexts;
    sal::TGLESFunctions mFunctions = {};
    int mWidth = 320;
    int mHeight = 480;
    unsigned mPresents = 0;
    unsigned mCaptureAt = 0;
    TFrameImage mCaptured;
    bool mKeptFramesOnly = false;
    // The driver's entries, while the table may hold the dropping ones.
    void (*mDriverClear)(unsigned int mask) = nullptr;
    void (*mDriverDrawElements)(unsigned int mode, int count, unsigned int type, const void* indices) = nullptr;
    void (*mDriverDrawArrays)(unsigned int mode, int first, int count) = nullptr;
};

// Fills the entry points from a loader (eglGetProcAddress or the window
// system's); false when one is missing.
bool LoadGLESFunctions(void* (*loader)(const char* name), sal::TGLESFunctions& functions);

}  // namespace host
}  // namespace vdl
