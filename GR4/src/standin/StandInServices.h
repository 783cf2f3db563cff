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

#include "GR4/game/CSoundManager.h"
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
