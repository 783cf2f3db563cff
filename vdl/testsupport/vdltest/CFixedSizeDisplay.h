// A display of a fixed pixel size with an optional list of video modes, for
// tests of the orientation logic and the reference conversions.
#pragma once

#include <vector>

#include "sal/display/CDisplayBase.h"

namespace vdltest {

class CFixedSizeDisplay : public vdl::sal::CDisplayBase {
public:
    struct TMode {
        int width;
        int height;
        EPixelFormat format;
    };

    CFixedSizeDisplay(int width, int height) : mWidth(width), mHeight(height) { UpdateOrientation(); }

    void Resize(int width, int height) override {
        mWidth = width;
        mHeight = height;
        UpdateOrientation();
    }
    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    void* LockBackBuffer() override { return nullptr; }
    void UnlockBackBuffer() override {}
    int GetCurrentStride() override { return 0; }
    void BeginRender() override {}
    void EndRender() override {}
    int GetVideoModeCount() override { return static_cast<int>(mModes.size()); }
    bool GetVideoModeInfo(int mode, int& width, int& height, EPixelFormat& format) override {
        if (mode < 0 || mode >= GetVideoModeCount()) return false;
        width = mModes[mode].width;
        height = mModes[mode].height;
        format = mModes[mode].format;
        return true;
    }

    std::vector<TMode> mModes;

private:
    int mWidth;
    int mHeight;
};

// A display of one video mode whose GL start and stop always succeed: the
// display under a render API over a GL table double.
class CSingleModeDisplay : public CFixedSizeDisplay {
public:
    CSingleModeDisplay(int width, int height) : CFixedSizeDisplay(width, height) {
        mModes.push_back({width, height, PIXEL_FORMAT_DEVICE});
    }
    bool InitGL(int, int) override { return true; }
    bool ReleaseGL() override { return true; }
    bool SetVideoMode(int) override { return true; }
};

}  // namespace vdltest
