// Platform-independent part of every display: the requested orientation, the
// vertical flip and the rotation (quarter turns and matrix) that maps the
// screen's natural axes onto the oriented picture.
//
// The natural orientation follows GetWidth/GetHeight of the concrete display,
// so a derived display calls UpdateOrientation once its size is known (at the
// end of its constructor and after a resize).
#pragma once

#include "sal/display/GVec2.h"
#include "sal/display/IDisplay.h"

namespace vdl {
namespace sal {

class CDisplayBase : public IDisplay {
public:
    CDisplayBase();
    ~CDisplayBase() override;
    CDisplayBase(const CDisplayBase&) = delete;
    CDisplayBase& operator=(const CDisplayBase&) = delete;

    void SetPos(int x, int y) override;
    void SetDefaultFBO() override;
    bool HasGLCapability(int major, int minor) const override;
    bool InitGL(int major, int minor) override;
    bool ReleaseGL() override;
    bool HasSoftwareCapability() const override;
    bool InitSoftware() override;
    bool GetVideoModeInfo(int mode, int& width, int& height, EPixelFormat& format) override;
    int GetVideoModeCount() override;
    bool SetVideoMode(int mode) override;
    // First mode whose size equals the request and whose format equals it (or
    // the request is PIXEL_FORMAT_ANY); -1 when none.
    int FindVideoMode(unsigned width, unsigned height, EPixelFormat format) override;
    void SetOrientation(EOrientation orientation) override;
    EOrientation GetOrientation() const override { return mRequestedOrientation; }
    void SetVerticalFlip(bool flip) override;
    bool GetVerticalFlip() const override { return mVerticalFlip; }
    // Width and height of the oriented picture: the natural ones when the
    // requested orientation equals the natural one, else swapped.
    int GetOrientedWidth() const override;
    int GetOrientedHeight() const override;
    const CDisplayBase* AsDisplayBase() const override { return this; }
    // Presents the finished frame; nothing here.
    virtual void Swap();

    // Recomputes the natural orientation, the quarter turns and the matrix.
    void UpdateOrientation();

    // Maps a point in device pixels along the screen's natural axes to pixels
    // of the oriented picture.
    GVec2<float> ConvertInputPoint(const GVec2<float>& point) const;
    // Maps a point already in oriented coordinates for drawing on the
    // natural axes (debug drawing).
    GVec2<float> ConvertPretransformedPoint(const GVec2<float>& point) const;

    EOrientation GetNaturalOrientation() const { return mNaturalOrientation; }
    int GetQuarterTurns() const { return mQuarterTurns; }
    // 16 floats, row by row: rotation about the third axis by quarter turns x 90
    // degrees.
    const float* GetOrientationMatrix() const { return mOrientationMatrix; }

private:
    // True when the picture is turned against the natural axes.
    bool IsRotated() const;

    EOrientation mNaturalOrientation;    // 0 before the first update
    EOrientation mRequestedOrientation;  // initially none
    bool mVerticalFlip;
    int32_t mQuarterTurns;  // 0 to 3
    float mOrientationMatrix[16];
};

}  // namespace sal
}  // namespace vdl
