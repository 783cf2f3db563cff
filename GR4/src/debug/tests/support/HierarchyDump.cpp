/*
 * Both text dumps go through Walk, which does the recursion and the sink call while a small lambda
 * formats the line. DrawHierarchy recurses by itself, because it also needs the parent at hand to
 * draw the link to each child.
 */
#include "debug/tests/support/HierarchyDump.h"

#include <cstdio>

#include "utils/GameMath.h"
#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr int kNameField = 50;
constexpr float kDegreesPerRadian = 57.295776f;

// The line is formatted and handed over before the children are visited, which puts parents first.
// The buffer lives on the stack of this call, so a sink that keeps the text must copy it. Without
// a sink the nodes are still walked and formatted.
template <class FormatLine>
void Walk(const gfxScnFrame& frame, int indent, THierarchyLineSink sink, void* context, const FormatLine& format) {
    char line[256];
    format(line, sizeof line, frame, indent);
    if (sink != nullptr) sink(line, context);
    for (gfxScnFrame child = frame.GetFirstChild(); !child.IsEmpty(); child = child.GetNextSibling()) {
        Walk(child, indent + 2, sink, context, format);
    }
}

}  // namespace

void LogHierarchyPositions(const gfxScnFrame& frame, int indent, THierarchyLineSink sink, void* context) {
    Walk(frame, indent, sink, context, [](char* line, size_t size, const gfxScnFrame& node, int depth) {
        const GVec3<float> position = node.GetPosRot().mPos;
        // The name's width is a minimum: a name longer than 50 - depth is printed whole and pushes
        // the columns to the right.
        std::snprintf(line, size, "%*s%-*s%12.3g%12.3g%12.3g   [%p]", depth, "", kNameField - depth,
                      node.GetName().GetText(), double(position.x), double(position.y), double(position.z),
                      static_cast<void*>(node.Get()));
    });
}

void LogHierarchyRotations(const gfxScnFrame& frame, int indent, THierarchyLineSink sink, void* context) {
    Walk(frame, indent, sink, context, [](char* line, size_t size, const gfxScnFrame& node, int depth) {
        const numeric::TQuaternion<float> rotation = node.GetLocalRot();
        // The angles come in radians and are scaled before printing, so a yaw of pi shows as 180.
        std::snprintf(line, size, "%*s%-*s%12.3g %12.3g %p", depth, "", kNameField - depth, node.GetName().GetText(),
                      double(Quat2Yaw(rotation) * kDegreesPerRadian), double(Quat2Pitch(rotation) * kDegreesPerRadian),
                      static_cast<void*>(node.Get()));
    });
}

void DrawHierarchy(const gfxScnFrame& frame, int depth) {
    // The object is looked up again at each node, so the recursion passes only the frame and the
    // depth.
    krt::dbg::IGuiDebugObj* drawer = krt::dbg::GetFirstGuiDebugObj();
    if (drawer == nullptr) return;
    // The added 10 keeps the divisor positive from depth 0 on: the size is 1 at depth 0 and 0.5 at
    // depth 10.
    drawer->DrawAxis(frame.GetTransform(), 10.0f / float(depth + 10));
    const GVec4<float> white(1.0f, 1.0f, 1.0f, 1.0f);
    for (gfxScnFrame child = frame.GetFirstChild(); !child.IsEmpty(); child = child.GetNextSibling()) {
        drawer->DrawLine(frame.GetPos(), child.GetPos(), white);
        DrawHierarchy(child, depth + 2);
    }
}

}  // namespace GR4
}  // namespace vdl
