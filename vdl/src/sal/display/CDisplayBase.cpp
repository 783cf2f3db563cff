/*
 * Provides the common part of a display: the main display pointer, the search for a video mode,
 * and the orientation of the picture. A requested orientation and a flip are combined into a
 * number of quarter turns and a matrix, and input points are then mapped by the same number of
 * turns. Both are recomputed only by SetOrientation and SetVerticalFlip, so a change of size takes
 * effect on them at the next such call.
 */
#include "sal/display/CDisplayBase.h"

#include <cmath>

namespace vdl {
namespace sal {

namespace {

CDisplayBase* sDisplayBase = nullptr;

// Half of the rotation angle for 0 to 3 quarter turns, in single precision.
const float kHalfTurnAngles[4] = {0.0f, 0.7853982f, 1.5707964f, 2.3561945f};

}  // namespace

void IDisplay::SetMainDisplay(CDisplayBase* display) { sDisplayBase = display; }

CDisplayBase* IDisplay::GetMainDisplay() { return sDisplayBase; }

CDisplayBase::CDisplayBase()
    : mNaturalOrientation(ORIENTATION_NONE),
      mRequestedOrientation(ORIENTATION_NONE),
      mVerticalFlip(false),
      mQuarterTurns(0),
      mOrientationMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {
    // The first display built becomes the main one, and later ones do not displace it. The
    // destructor clears the pointer only if it names this display, so it is not left dangling.
    if (sDisplayBase == nullptr) sDisplayBase = this;
}

CDisplayBase::~CDisplayBase() {
    if (sDisplayBase == this) sDisplayBase = nullptr;
}

void CDisplayBase::SetPos(int, int) {}
void CDisplayBase::SetDefaultFBO() {}
bool CDisplayBase::HasGLCapability(int, int) const { return false; }
bool CDisplayBase::InitGL(int, int) { return false; }
bool CDisplayBase::ReleaseGL() { return false; }
bool CDisplayBase::HasSoftwareCapability() const { return false; }
bool CDisplayBase::InitSoftware() { return false; }
bool CDisplayBase::GetVideoModeInfo(int, int&, int&, EPixelFormat&) { return false; }
int CDisplayBase::GetVideoModeCount() { return 0; }
bool CDisplayBase::SetVideoMode(int) { return false; }
void CDisplayBase::Swap() {}

// Returns the first mode that fits, or -1. PIXEL_FORMAT_ANY accepts each format, and modes that
// give no information are skipped.
int CDisplayBase::FindVideoMode(unsigned width, unsigned height, EPixelFormat format) {
    const int count = GetVideoModeCount();
    for (int mode = 0; mode < count; ++mode) {
        int modeWidth = 0;
        int modeHeight = 0;
        EPixelFormat modeFormat = PIXEL_FORMAT_ANY;
        if (!GetVideoModeInfo(mode, modeWidth, modeHeight, modeFormat)) continue;
        if (static_cast<unsigned>(modeWidth) == width &&
            static_cast<unsigned>(modeHeight) == height &&
            (modeFormat == format || format == PIXEL_FORMAT_ANY)) {
            return mode;
        }
    }
    return -1;
}

void CDisplayBase::SetOrientation(EOrientation orientation) {
    mRequestedOrientation = orientation;
    UpdateOrientation();
}

void CDisplayBase::SetVerticalFlip(bool flip) {
    mVerticalFlip = flip;
    UpdateOrientation();
}

bool CDisplayBase::IsRotated() const {
    return mRequestedOrientation != ORIENTATION_NONE && mRequestedOrientation != mNaturalOrientation;
}

// With no orientation requested the picture keeps the natural axes.
int CDisplayBase::GetOrientedWidth() const { return IsRotated() ? GetHeight() : GetWidth(); }

int CDisplayBase::GetOrientedHeight() const { return IsRotated() ? GetWidth() : GetHeight(); }

void CDisplayBase::UpdateOrientation() {
    // Has to be set first, because IsRotated compares against it. A square display counts as
    // portrait.
    mNaturalOrientation = GetWidth() > GetHeight() ? ORIENTATION_LANDSCAPE : ORIENTATION_PORTRAIT;
    if (IsRotated()) {
        // A flip adds two quarter turns: 1 becomes 3, and 0 becomes 2 below.
        mQuarterTurns = mVerticalFlip ? 3 : 1;
    } else {
        mQuarterTurns = mVerticalFlip ? 2 : 0;
    }
    const float half = kHalfTurnAngles[mQuarterTurns];
    const float s = sinf(half);
    const float c = cosf(half);
    // Double-angle formulas rebuild the full angle from its half. For one quarter turn the half is
    // 45 degrees, so s * s is 0.5, the cosine about 0 and the sine about 1.
    const float cosine = 1.0f - 2.0f * s * s;
    const float sine = 2.0f * s * c;
    const float matrix[16] = {cosine, -sine, 0, 0, sine, cosine, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) mOrientationMatrix[i] = matrix[i];
}

// Maps a point on the unrotated screen to the oriented picture. On a 320 x 480 display with one
// quarter turn, (80, 120) first becomes (240, 120), and the scaling below makes it (360, 80) in a
// 480 x 320 picture.
GVec2<float> CDisplayBase::ConvertInputPoint(const GVec2<float>& point) const {
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    GVec2<float> result = point;
    switch (mQuarterTurns) {
        case 1:
            result.x = ((h - point.y) / h) * w;
            result.y = (point.x / w) * h;
            break;
        case 2:
            result.x = w - point.x;
            result.y = h - point.y;
            break;
        case 3:
            result.x = (point.y / h) * w;
            result.y = ((w - point.x) / w) * h;
            break;
        default:
            break;
    }
    // The turns above leave x within the natural width and y within the natural height; a rotated
    // picture has these swapped, so both axes are stretched to match.
    if (IsRotated()) {
        result.x = (h / w) * result.x;
        result.y = (w / h) * result.y;
    }
    return result;
}

// Undoes only the axis scaling of ConvertInputPoint, without turning: on a rotated 320 x 480
// display, (480, 320) becomes (320, 480).
GVec2<float> CDisplayBase::ConvertPretransformedPoint(const GVec2<float>& point) const {
    if (!IsRotated()) return point;
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    return GVec2<float>((w / h) * point.x, (h / w) * point.y);
}

}  // namespace sal
}  // namespace vdl
