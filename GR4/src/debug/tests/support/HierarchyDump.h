// Dumps of a scene hierarchy for debugging: the node, then each child in
// order (first child, then next siblings), two more spaces of indent (or
// depth) per level. The text dumps format one line of at most 255 characters
// per node and hand it to `sink`. Test support: the game dumps no hierarchy.
#pragma once

#include "gfx/gfxScnFrame.h"

namespace vdl {
namespace GR4 {

using THierarchyLineSink = void (*)(const char* line, void* context);

// "%*s%-*s%12.3g%12.3g%12.3g   [%p]": indent spaces, the name in a field of
// 50 - indent, the world position and the node's identity.
void LogHierarchyPositions(const gfxScnFrame& frame, int indent, THierarchyLineSink sink = nullptr,
                           void* context = nullptr);
// "%*s%-*s%12.3g %12.3g %p": the local rotation's yaw and pitch in degrees.
void LogHierarchyRotations(const gfxScnFrame& frame, int indent, THierarchyLineSink sink = nullptr,
                           void* context = nullptr);
// With the first debug drawing object: the node's axes (world transform,
// size 10 / (depth + 10)), then per child a white line from the node to the
// child and the child's drawing at depth + 2. Nothing without the object.
void DrawHierarchy(const gfxScnFrame& frame, int depth);

}  // namespace GR4
}  // namespace vdl
