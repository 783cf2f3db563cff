// Stand-ins of the multiplayer modules and of the match's players tables,
// holding only what the front end's set-up operations write.
#pragma once

#include <cstdint>

#include "VdlExt/gui/ITableProvider.h"
#include "krt/strings/HashString.h"
#include "iPhone/vexorExt/VexorController.h"
#include "standin/StandInServices.h"

namespace vdl {
namespace GR4 {

// Runs the online community module when its flag is set, else the local
// multiplayer module. gInstance: the live one, null when none.
class CGR4MultiplayerSelectorModule : public CStandInModule {
public:
    CGR4MultiplayerSelectorModule() : CStandInModule("MultiplayerSelectorModule") { gInstance = this; }
    ~CGR4MultiplayerSelectorModule() override;
    bool mOnline = false;
    static CGR4MultiplayerSelectorModule* gInstance;
};

// The local multiplayer module: the player name local games announce.
class CGR4MultiplayerGameModule : public CStandInModule {
public:
    CGR4MultiplayerGameModule() : CStandInModule("MultiplayerGameModule") { gInstance = this; }
    ~CGR4MultiplayerGameModule() override;
    krt::HashString<krt::CHStrMgrCS> mPlayerName = krt::HashString<krt::CHStrMgrCS>("Player Name");
    static CGR4MultiplayerGameModule* gInstance;
};

// The match's players as a table: with the first flag the name is in the
// second column instead of the first; the team filter is -1 (all players),
// 0 or 1. Without the multiplayer layer there is no match, so no rows.
class CPlayersList : public gui::ITableProvider {
public:
    CPlayersList(bool nameInSecondColumn, bool full, int32_t team)
        : mNameInSecondColumn(nameInSecondColumn), mFull(full), mTeam(team) {}
    uint32_t GetColumnCount() override { return mNameInSecondColumn ? 2u : 1u; }
    uint32_t GetRowCount() override { return 0; }
    int32_t GetTimeStamp() override { return 0; }

    bool mNameInSecondColumn;
    bool mFull;
    int32_t mTeam;
};

}  // namespace GR4
}  // namespace vdl
