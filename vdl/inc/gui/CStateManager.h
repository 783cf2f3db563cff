// The UI state machine as the GUI system drives it. This stand-in keeps no
// states and does nothing; the state machine proper replaces it.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {

class CStateManager {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual ~CStateManager() = default;
    // Engine clock in milliseconds.
    virtual void PreUpdate(uint32_t /*milliseconds*/) {}
    virtual void PostUpdate(uint32_t /*milliseconds*/) {}
    virtual void Render() {}
    // True when the current state knows the action.
    virtual bool RaiseAction(const TStr& /*action*/) { return false; }
};

}  // namespace gui
}  // namespace vdl
