// What the level looks through. The level owns its cameras; it ticks the game
// camera every logic tick (even while another camera is active), asks the
// active camera for the view once per frame, and offers each input event to
// the active camera before the player's controller. Effects and scripts shake
// the game camera through the level's hook (CLevelImpl::GetGameCamera).
// Main thread only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"

namespace vdl {
namespace krt {
namespace input {
union TInputEvent;
}
}  // namespace krt
namespace GR4 {

// What a camera fills for the renderer. The field of view is in radians as
// the scene cameras take it; the world's third axis is up and the default
// view looks along -y from the origin.
struct TCameraParameters {
    float mFov = 0.6f;
    GVec3<float> mEye{0.0f, 0.0f, 0.0f};
    GVec3<float> mTarget{0.0f, -1.0f, 0.0f};
    GVec3<float> mUp{0.0f, 0.0f, 1.0f};
};

class ICameraController {
public:
    virtual ~ICameraController() = default;
    // Fills the view for this frame; `fraction` (0..1) of the current tick has
    // elapsed. The level presets `parameters` to the defaults.
    virtual void OnFrame(TCameraParameters* parameters, float fraction) = 0;
    virtual void OnTick() = 0;
    // True when the camera consumed the event (the player's controller then
    // does not see it).
    virtual bool ProcessInput(const krt::input::TInputEvent&) { return false; }
    // Called once when the camera is made and before it becomes active.
    virtual void Begin() = 0;
    // A hit or blast of that strength shakes the view.
    virtual void Shake(uint32_t strength) = 0;
};

}  // namespace GR4
}  // namespace vdl
