/*
 * Keeps a registry from names to lists and pairs each registered list with a CListDataProvider
 * that serves it to the game data manager. Register puts a new pair in and retires the provider of
 * the list it replaces; Unregister takes the pair out and hands the list back. Lists are not
 * deleted here, so their owner must do it. The registry and the manager pointer are shared by all
 * calls and take no lock.
 */
#include "VdlExt/gui/IListProvider.h"

#include "VdlExt/gui/CListDataProvider.h"
#include "dtl/map.h"
#include "gui/CGameDataManager.h"

namespace vdl {
namespace gui {

namespace {

using TListRegistry = dtl::map<IListProvider::TStr, TProviderEntry>;

// Null until the first Register; freed when the last list leaves.
TListRegistry* sListRegistry = nullptr;
CGameDataManager* sListGameDataManager = nullptr;

// Takes the data provider out of the manager (only when the manager still
// serves this one under its id) and detaches it from its list.
void RetireDataProvider(CListDataProvider* provider) {
    if (provider == nullptr) return;
    if (sListGameDataManager != nullptr && sListGameDataManager->FindProvider(provider->GetId()) == provider) {
        // Must come before Detach, which deletes the provider at once when no query is live; the
        // manager would then keep a dangling pointer.
        sListGameDataManager->RemoveProvider(provider);
    }
    provider->Detach();
}

}  // namespace

void IListProvider::Register(const TStr& name, IListProvider* list) {
    if (list == nullptr) return;
    if (sListRegistry != nullptr) {
        if (TListRegistry::value_type* present = sListRegistry->find(name)) {
            RetireDataProvider(present->second.mDataProvider);
            present->second = TProviderEntry();
        }
    } else {
        sListRegistry = new TListRegistry();
    }
    TProviderEntry entry;
    entry.mList = list;
    // The provider is made even without a manager, but it is then not added to one later.
    entry.mDataProvider = new CListDataProvider(name, list);
    (*sListRegistry)[name] = entry;
    if (sListGameDataManager != nullptr) sListGameDataManager->AddProvider(entry.mDataProvider);
}

IListProvider* IListProvider::Unregister(const TStr& name) {
    if (sListRegistry == nullptr) return nullptr;
    TProviderEntry entry;
    // Copied, because the erase below ends the life of the entry that was found.
    if (const TListRegistry::value_type* present = sListRegistry->find(name)) entry = present->second;
    sListRegistry->erase(name);
    bool anyList = false;
    for (const TListRegistry::value_type& item : *sListRegistry) anyList = anyList || item.second.mList != nullptr;
    if (!anyList) {
        delete sListRegistry;
        sListRegistry = nullptr;
    }
    RetireDataProvider(entry.mDataProvider);
    return entry.mList;
}

IListProvider* IListProvider::GetProvider(const TStr& name) {
    if (sListRegistry == nullptr) return nullptr;
    const TListRegistry::value_type* present = sListRegistry->find(name);
    return present != nullptr ? present->second.mList : nullptr;
}

CListDataProvider* IListProvider::GetDataProvider(const TStr& name) {
    if (sListRegistry == nullptr) return nullptr;
    const TListRegistry::value_type* present = sListRegistry->find(name);
    return present != nullptr ? present->second.mDataProvider : nullptr;
}

// Stores the pointer only; lists that are already registered are not added to the new manager.
void IListProvider::SetGameDataManager(CGameDataManager* manager) { sListGameDataManager = manager; }

CGameDataManager* IListProvider::GetGameDataManager() { return sListGameDataManager; }

}  // namespace gui
}  // namespace vdl
