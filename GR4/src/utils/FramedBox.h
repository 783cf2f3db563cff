// A box of four one-pixel edges in the border colour around its inside in
// the fill colour, drawn as five rectangles through the caller's rectangle
// drawing (x, y, width, height, colour), in this order: top, bottom, left,
// right, inside.
#pragma once

#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

template <class TDrawRect>
void DrawFramedBox(TDrawRect&& drawRect, const GVec2<float>& position, const GVec2<float>& size,
                   const GVec4<float>& border, const GVec4<float>& fill) {
    drawRect(position.x, position.y, size.x, 1.0f, border);
    drawRect(position.x, position.y + size.y - 1.0f, size.x, 1.0f, border);
    drawRect(position.x, position.y, 1.0f, size.y - 1.0f, border);
    drawRect(position.x + size.x - 1.0f, position.y, 1.0f, size.y - 1.0f, border);
    drawRect(position.x + 1.0f, position.y + 1.0f, size.x - 2.0f, size.y - 2.0f, fill);
}

}  // namespace GR4
}  // namespace vdl
