// Rows of statistics (achievements, objectives) that game code offers to the
// stats view. A provider is registered under a name in a process-wide
// registry and found by views through their "statsprovider" property.
//
// Ownership: the registry never owns a provider. Whoever registers one takes
// it back with UnregisterStatsProvider and deletes it; it must stay
// registered while a view that found it exists. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gal/TColor.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

class IStatsProvider {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual ~IStatsProvider() = default;
    virtual uint32_t GetStatCount() = 0;
    virtual const char* GetStatText(uint32_t row) = 0;
    // Grows whenever the rows change.
    virtual int32_t GetTimeStamp() = 0;
    virtual resFileId GetStatIcon(uint32_t /*row*/) { return resFileId(); }
    virtual gal::TColor GetStatColor(uint32_t /*row*/) { return gal::TColor(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual gal::TColor GetIconColor(uint32_t /*row*/) { return gal::TColor(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual bool GetStatTitle(uint32_t /*row*/) { return false; }
    // Null or empty: the row has no value.
    virtual const char* GetStatValue(uint32_t /*row*/) { return nullptr; }
};

// Stores `provider` under `name`, replacing (not deleting) what was there.
void RegisterStatsProvider(const IStatsProvider::TStr& name, IStatsProvider* provider);
// The provider stored under `name` (null when none) and null stored in its
// place; when no name holds a provider afterwards, the registry is freed.
IStatsProvider* UnregisterStatsProvider(const IStatsProvider::TStr& name);
// The provider stored under `name`; a name not yet known is entered with a
// null provider, as a view's lookup does.
IStatsProvider* FindStatsProvider(const IStatsProvider::TStr& name);
// Number of names the registry holds (0 once it has been freed).
size_t StatsProviderNameCount();

}  // namespace gui
}  // namespace vdl
