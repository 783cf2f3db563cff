/*
 * Maps names to stats providers that it does not own, in a registry that Slot creates on demand,
 * so a plain lookup creates it too. Unregistering clears the name's slot and frees the whole
 * registry once no slot holds a provider.
 */
#include "VdlExt/gui/IStatsProvider.h"

#include "dtl/map.h"

namespace vdl {
namespace gui {

namespace {

using TStatsRegistry = dtl::map<IStatsProvider::TStr, IStatsProvider*>;

// Null until first used; freed when no name holds a provider any more.
TStatsRegistry* sStatsRegistry = nullptr;

IStatsProvider*& Slot(const IStatsProvider::TStr& name) {
    if (sStatsRegistry == nullptr) sStatsRegistry = new TStatsRegistry();
    return (*sStatsRegistry)[name];
}

}  // namespace

void RegisterStatsProvider(const IStatsProvider::TStr& name, IStatsProvider* provider) { Slot(name) = provider; }

IStatsProvider* UnregisterStatsProvider(const IStatsProvider::TStr& name) {
    IStatsProvider*& slot = Slot(name);
    // Copied out before the slot is cleared; the slot reference itself dangles once the registry
    // is deleted below.
    IStatsProvider* provider = slot;
    slot = nullptr;
    bool any = false;
    for (const TStatsRegistry::value_type& item : *sStatsRegistry) any = any || item.second != nullptr;
    if (!any) {
        delete sStatsRegistry;
        sStatsRegistry = nullptr;
    }
    return provider;
}

IStatsProvider* FindStatsProvider(const IStatsProvider::TStr& name) { return Slot(name); }

size_t StatsProviderNameCount() { return sStatsRegistry != nullptr ? sStatsRegistry->size() : 0; }

}  // namespace gui
}  // namespace vdl
