// The debug drawing object's 2D operations, as used by the task, queue and
// queue-manager debug displays. The drawing object itself is registered with
// krt::dbg::AddGuiDebug and reached through GetFirstGuiDebugObj (krt/dbg/Debug.h).
#pragma once

namespace vdl {
namespace krt {
namespace dbg {

class IGuiDebugObj {
public:
    struct TVector2 {
        float x;
        float y;
    };
    // RGBA, each 0..1.
    struct TColor {
        float r;
        float g;
        float b;
        float a;
    };

    virtual ~IGuiDebugObj() = default;

    // An axis-aligned box between two opposite corners: its edges in `border`
    // when border.a > 0, its area in `fill` when fill.a > 0.
    virtual void DrawBox2D(const TVector2& corner, const TVector2& opposite, const TColor& border,
                           const TColor& fill) = 0;
    // A line of text at `position`; `centred` moves it left by half its width;
    // `scale` multiplies the character cell.
    virtual void DrawText(const TVector2& position, const char* text, bool centred,
                          const TColor& colour, const float& scale) = 0;
};

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
