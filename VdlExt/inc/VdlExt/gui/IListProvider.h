// Lists of rows that game code offers to the GUI (levels, languages, icons).
// A list registered under a name is reachable by that name and is also a
// game-data provider (CListDataProvider) with the name as its id, so screen
// files can ask for the number of rows or a row's text, description or icon.
//
// Ownership: the list stays its registrant's; the registry owns only the
// data providers it makes. Unregister (or a Register that replaces a name)
// detaches the list from its data provider at once, so queries of open
// screens answer 0 rows and "" from then on, and the data provider is freed
// when its last query goes. Game thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "gal/TColor.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

class CGameDataManager;
class CListDataProvider;

class IListProvider {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual ~IListProvider() = default;
    virtual uint32_t GetCount() = 0;
    // Changes whenever the rows change.
    virtual int32_t GetTimeStamp() = 0;
    virtual const char* GetText(uint32_t /*row*/) { return ""; }
    virtual const char* GetDescription(uint32_t /*row*/) { return ""; }
    virtual resFileId GetIcon(uint32_t /*row*/) { return resFileId(); }
    virtual gal::TColor GetColor(uint32_t /*row*/) { return gal::TColor(); }
    virtual bool GetLocked(uint32_t /*row*/) { return false; }
    virtual bool GetDoubleResolution(uint32_t /*row*/) { return false; }
    // The icon grid view reports which rows are selected.
    virtual void OnIconGridViewSelectionChange(const dtl::svector<bool>& /*selection*/) {}
    // Destroys the list; for lists allocated with new.
    virtual void OnUnregister() { delete this; }

    // Stores the list under the name (a list already there is unregistered
    // first) and adds its data provider to the game-data manager when one is
    // set. A null list is refused.
    static void Register(const TStr& name, IListProvider* list);
    // The list that was registered under the name (null when none); the list
    // itself is not destroyed. The registry is freed with its last list.
    static IListProvider* Unregister(const TStr& name);
    static IListProvider* GetProvider(const TStr& name);
    // Lists registered before stay outside the manager.
    static void SetGameDataManager(CGameDataManager* manager);
    static CGameDataManager* GetGameDataManager();
    // The data provider serving the name; null when none is registered.
    static CListDataProvider* GetDataProvider(const TStr& name);
};

struct TProviderEntry {
    IListProvider* mList = nullptr;
    CListDataProvider* mDataProvider = nullptr;
};

}  // namespace gui
}  // namespace vdl
