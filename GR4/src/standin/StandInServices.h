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

class CPlayerProfileProvider : public CEmptyProvider {
public:
    static constexpr const char* kSingletonName = "CPlayerProfileProvider";
    CPlayerProfileProvider() : CEmptyProvider("player_profile") {}

    // The players met online, most recent last.
    struct THistoryEntry {
        std::string mName;
        int32_t mId;
        resFileId mIcon;
    };
    void AddPlayerToHistory(const char* name, int32_t id, const resFileId& icon) {
        mHistory.push_back({name != nullptr ? name : "", id, icon});
    }
    std::vector<THistoryEntry> mHistory;
};

// The players' icons: a character's icon is the character library's.
class CPlayerIconList {
public:
    static resFileId GetIconForCharacter(int32_t character);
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

// The system-errors pop-up: logs the message key it is asked to show.
class CSystemErrorsDisplay : public CStandInModule {
public:
    CSystemErrorsDisplay();
    ~CSystemErrorsDisplay() override;
    void ShowSystemError(const char* key) { std::printf("system error: %s\n", key); }
    static CSystemErrorsDisplay* gInstance;
};

}  // namespace GR4
}  // namespace vdl
