// Stand-ins of the online layer's invitation state and of the multiplayer
// modules, holding only what the front end's set-up operations write.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "standin/StandInServices.h"

namespace vdl {
namespace GR4 {

struct VexorController {
    // Online game id of the pending invitation; -1 when none.
    static int32_t joinGameIdOnStartup;
};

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

}  // namespace GR4
}  // namespace vdl
