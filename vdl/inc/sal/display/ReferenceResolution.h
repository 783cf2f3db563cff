// The fixed coordinate space the GUI and the game work in, whatever the
// device's pixel size. Conversions scale between the main display's oriented
// size and the reference size while enabled; disabled, they pass points through.
#pragma once

#include "sal/display/GVec2.h"

namespace vdl {
namespace sal {

class ReferenceResolution {
public:
    // Stores the reference size and enables the conversions. A width or height
    // of 0 or less is refused with a report and changes nothing.
    static void SetResolution(int width, int height);

    // Oriented display pixels to reference units. Integer forms convert through
    // the float forms and truncate toward zero. While enabled they need a main
    // display with a positive size: without one they report and return the
    // point unchanged.
    static GVec2<float> ConvertToReference(const GVec2<float>& point);
    static GVec2<int> ConvertToReference(const GVec2<int>& point);
    // Reference units to oriented display pixels.
    static GVec2<float> ConvertToDisplay(const GVec2<float>& point);
    static GVec2<int> ConvertToDisplay(const GVec2<int>& point);

    // The main display's oriented width / height, width and height; 0 with a
    // report when there is no main display.
    static float GetDisplayRatio();
    static float GetDisplayWidth();
    static float GetDisplayHeight();

    static int mReferenceWidth;   // initially 1
    static int mReferenceHeight;  // initially 1
    static bool mEnabled;
    // Set by the game when it uses its double-size sprite set.
    static bool mDoubleResolutionSprites;
    // Read by the GUI's text drawing; initially 1.
    static float mTextAspectRationCorrection;
};

}  // namespace sal
}  // namespace vdl
