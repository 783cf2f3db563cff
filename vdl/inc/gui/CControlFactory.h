// Registry from widget type name (case ignored) to creation function.
#pragma once

#include <utility>
#include <vector>

#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {

class CControl;

class CControlFactory {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    // Returns a new control the caller owns.
    using TCreate = CControl* (*)();

    // Registers the stock widgets.
    void Init();
    // The first registration of a name stays in force.
    void RegisterControl(const TStr& name, TCreate create);
    // Null for a name never registered.
    CControl* CreateControl(const TStr& name) const;
    bool IsRegistered(const TStr& name) const;

private:
    using TEntry = std::pair<TStr, TCreate>;
    std::vector<TEntry> mEntries;  // ascending name identity
};

}  // namespace gui
}  // namespace vdl
