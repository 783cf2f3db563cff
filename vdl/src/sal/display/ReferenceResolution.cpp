/*
 * Converts points between a fixed reference resolution and the actual size of the main display, so
 * that coordinates can be written for one size. The settings are static and shared by all callers.
 * Points pass through unchanged until SetResolution has accepted a size, and also while there is
 * no usable display. The integer versions run through the float ones and truncate the result.
 */
#include "sal/display/ReferenceResolution.h"

#include "krt/dbg/Notify.h"
#include "sal/display/CDisplayBase.h"

namespace vdl {
namespace sal {

int ReferenceResolution::mReferenceWidth = 1;
int ReferenceResolution::mReferenceHeight = 1;
bool ReferenceResolution::mEnabled = false;
bool ReferenceResolution::mDoubleResolutionSprites = false;
float ReferenceResolution::mTextAspectRationCorrection = 1.0f;

namespace {

// The main display's oriented size; false (with a report) when there is no
// main display or its size is not positive, since the conversions divide by it.
bool OrientedDisplaySize(float& width, float& height) {
    const CDisplayBase* display = IDisplay::GetMainDisplay();
    if (display == nullptr) {
        VDL_NOTIFY(krt::dbg::LIB_SAL, "reference resolution: no main display");
        return false;
    }
    // The oriented size is read on each call, so conversions follow a rotation without being told.
    const int w = display->GetOrientedWidth();
    const int h = display->GetOrientedHeight();
    if (w <= 0 || h <= 0) {
        VDL_NOTIFY(krt::dbg::LIB_SAL, "reference resolution: main display is %d x %d", w, h);
        return false;
    }
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    return true;
}

// Truncates toward zero; values outside the int range saturate.
int TruncateReferenceValue(float value) {
    // NaN is the only value that differs from itself. It is handled first because converting it to
    // int is undefined.
    if (!(value == value)) return 0;
    // As a float this constant rounds up to 2147483648, the first value too large for an int, so
    // the cast below stays in range.
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

// A refused size leaves the earlier resolution in force. Zero must not get in, since
// ConvertToDisplay divides by these values.
void ReferenceResolution::SetResolution(int width, int height) {
    if (width <= 0 || height <= 0) {
        VDL_NOTIFY(krt::dbg::LIB_SAL, "reference resolution %d x %d refused", width, height);
        return;
    }
    mReferenceWidth = width;
    mReferenceHeight = height;
    mEnabled = true;
}

// With a 480 x 320 reference on a 960 x 640 display, (100, 50) becomes (50, 25).
GVec2<float> ReferenceResolution::ConvertToReference(const GVec2<float>& point) {
    if (!mEnabled) return point;
    float w = 0;
    float h = 0;
    if (!OrientedDisplaySize(w, h)) return point;
    return GVec2<float>((static_cast<float>(mReferenceWidth) * point.x) / w,
                        (static_cast<float>(mReferenceHeight) * point.y) / h);
}

GVec2<int> ReferenceResolution::ConvertToReference(const GVec2<int>& point) {
    if (!mEnabled) return point;
    const GVec2<float> result = ConvertToReference(
        GVec2<float>(static_cast<float>(point.x), static_cast<float>(point.y)));
    // Truncation loses the fraction, so a round trip may not return the same point: at half scale,
    // 101 becomes 50 and comes back as 100.
    return GVec2<int>(TruncateReferenceValue(result.x), TruncateReferenceValue(result.y));
}

// The inverse of ConvertToReference: in the same setup (50, 25) becomes (100, 50).
GVec2<float> ReferenceResolution::ConvertToDisplay(const GVec2<float>& point) {
    if (!mEnabled) return point;
    float w = 0;
    float h = 0;
    if (!OrientedDisplaySize(w, h)) return point;
    return GVec2<float>((point.x / static_cast<float>(mReferenceWidth)) * w,
                        (point.y / static_cast<float>(mReferenceHeight)) * h);
}

GVec2<int> ReferenceResolution::ConvertToDisplay(const GVec2<int>& point) {
    if (!mEnabled) return point;
    const GVec2<float> result = ConvertToDisplay(
        GVec2<float>(static_cast<float>(point.x), static_cast<float>(point.y)));
    return GVec2<int>(TruncateReferenceValue(result.x), TruncateReferenceValue(result.y));
}

// Width over height of the oriented picture, such as 1.5 for 480 x 320. Zero means no usable
// display, so check it before dividing by it; the two getters below use zero the same way.
float ReferenceResolution::GetDisplayRatio() {
    float w = 0;
    float h = 0;
    return OrientedDisplaySize(w, h) ? w / h : 0.0f;
}

float ReferenceResolution::GetDisplayWidth() {
    float w = 0;
    float h = 0;
    return OrientedDisplaySize(w, h) ? w : 0.0f;
}

float ReferenceResolution::GetDisplayHeight() {
    float w = 0;
    float h = 0;
    return OrientedDisplaySize(w, h) ? h : 0.0f;
}

}  // namespace sal
}  // namespace vdl
