// The drawing surface of a layout's controls, as the controls see it: one
// section per control, moved and clipped when the control moves, and nested
// sub-sections for controls drawn inside other controls. Positions are GUI
// units; clips are relative to the section's origin. The sprite-batch drawing
// behind it comes with the render services; this base records nothing and
// draws nothing.
#pragma once

#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

class CCanvas {
public:
    virtual ~CCanvas() = default;

    // Moves this section to `position` and clips it to [clipMin, clipMax).
    virtual void ResizeSection(const GVec2<float>& position, const GVec2<float>& clipMin,
                               const GVec2<float>& clipMax) {
        (void)position, (void)clipMin, (void)clipMax;
    }
    // Opens a sub-section at `position` with the clip; LeaveSection closes it.
    virtual void EnterSubSection(const GVec2<float>& position, const GVec2<float>& clipMin,
                                 const GVec2<float>& clipMax) {
        (void)position, (void)clipMin, (void)clipMax;
    }
    virtual void LeaveSection() {}
    // Opens a new section for one control and returns the canvas that draws
    // into it (this base: itself); LeaveSection closes it.
    virtual CCanvas* EnterSection() { return this; }
    // Hands the frame's drawing on to the layer.
    virtual void OnRender() {}
    // Empties the section's drawing.
    virtual void Clear() {}
};

}  // namespace gui
}  // namespace vdl
