// Minimal stand-ins for the game systems the front end starts before they
// exist (the weapon table, sound manager, providers,
// multiplayer and online modules). They keep what they are handed and do
// nothing else; each goes when its own subsystem lands.
#pragma once

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CSoundManager.h"
#include "GR4/scene/CWeaponLibrary.h"
#include "GR4/standin/CWorldServices.h"
#include "gui/IGameDataProvider.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/IGameModule.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace gui {
class CSettings;
}
namespace GR4 {

// A data-table library that keeps the lock of its table.
class CTableHolder {
public:
    void Load(const res::CResLock& table) { mTable = table; }
    const res::CResLock& GetTable() const { return mTable; }

private:
    res::CResLock mTable;
};

// A game-data provider that saves and loads nothing.
class CEmptyProvider : public gui::IGameDataProvider {
public:
    explicit CEmptyProvider(const char* id) : mId(id) {}
    TStr GetId() const override { return mId; }
    void CreateQuery(gui::CGameDataQuery*, res::CResLock) override {}

private:
    TStr mId;
};

// The player profile: saves nothing yet. Its history of met players holds
// only the icon index and friend flag the friends list reads and writes.
class CPlayerProfileProvider : public CEmptyProvider {
public:
    static constexpr const char* kSingletonName = "CPlayerProfileProvider";
    using TName = krt::HashString<krt::CHStrMgrNS>;
    CPlayerProfileProvider() : CEmptyProvider("player_profile") {}

    // Adds the player to the history, or changes its icon.
    void RecordPlayerHistory(const TName& name, int32_t icon);
    // -1 when the player is not in the history.
    int32_t GetPlayerHistoryIcon(const TName& name) const;
    // Only players in the history keep a flag.
    void SetPlayerHistoryFriendFlag(const TName& name, bool isFriend);
    bool GetPlayerHistoryFriendFlag(const TName& name) const;
    void ClearPlayerHistory() { mHistory.clear(); }

private:
    struct TPlayer {
        TName name;
        int32_t icon;
        bool isFriend;
    };
    std::vector<TPlayer> mHistory;
};

// The profile pictures players choose from, by index. gInstance: the live
// list, null when none.
class CPlayerIconList : public gui::IListProvider {
public:
    explicit CPlayerIconList(std::vector<resFileId> icons) : mIcons(std::move(icons)) { gInstance = this; }
    ~CPlayerIconList() override;
    uint32_t GetCount() override { return uint32_t(mIcons.size()); }
    int32_t GetTimeStamp() override { return 0; }
    // No file past the last icon.
    resFileId GetIcon(uint32_t row) override { return row < mIcons.size() ? mIcons[row] : resFileId(); }
    static CPlayerIconList* gInstance;

private:
    std::vector<resFileId> mIcons;
};

// A GUI module that does nothing but carry its name. Allocated with
// krt::mem::Alloc; End destroys and frees it.
class CStandInModule : public gui::IGameModule {
public:
    explicit CStandInModule(const char* name) : mName(name) {}
    void End() override;
    const TStr& GetModuleName() override { return mName; }

private:
    TStr mName;
};

}  // namespace GR4
}  // namespace vdl
