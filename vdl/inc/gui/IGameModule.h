// A game module driven by the UI state machine: entered when a state change
// adds it to the current state's module set, left when one drops it, and,
// while active, given the frame's input, the engine clock and a render call.
// The module's owner creates and destroys it; the state machine only calls it.
#pragma once

#include <cstdint>

#include "krt/input/TInputEvent.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {

class IGameModule {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual ~IGameModule() = default;
    // Right after the module was marked active.
    virtual void OnEnter() {}
    virtual void Render() {}
    // The engine clock in milliseconds, not an elapsed time.
    virtual void Update(uint32_t /*milliseconds*/) {}
    virtual void OnKeyEvent(const krt::input::TKeyboardEvent& /*event*/) {}
    // Touch presses and releases only; moves never arrive.
    virtual void OnMouseEvent(const krt::input::TMouseEvent& /*event*/) {}
    // Right after the module was marked inactive.
    virtual void OnLeave() {}
    // Once, when the state machine is destroyed, active or not.
    virtual void End() {}
    // Names of modules that must be active whenever this one is.
    virtual uint32_t GetDependencyCount() { return 0; }
    virtual TStr GetDependency(uint32_t /*index*/) { return TStr(); }
    virtual const TStr& GetModuleName() = 0;
};

}  // namespace gui
}  // namespace vdl
