#include "StandInServices.h"

#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

void CStandInModule::End() {
    this->~CStandInModule();
    krt::mem::Free(this);
}

void CPlayerProfileProvider::RecordPlayerHistory(const TName& name, int32_t icon) {
    for (TPlayer& player : mHistory) {
        if (player.name == name) {
            player.icon = icon;
            return;
        }
    }
    mHistory.push_back({name, icon, false});
}

int32_t CPlayerProfileProvider::GetPlayerHistoryIcon(const TName& name) const {
    for (const TPlayer& player : mHistory) {
        if (player.name == name) {
            return player.icon;
        }
    }
    return -1;
}

void CPlayerProfileProvider::SetPlayerHistoryFriendFlag(const TName& name, bool isFriend) {
    for (TPlayer& player : mHistory) {
        if (player.name == name) {
            player.isFriend = isFriend;
        }
    }
}

bool CPlayerProfileProvider::GetPlayerHistoryFriendFlag(const TName& name) const {
    for (const TPlayer& player : mHistory) {
        if (player.name == name) {
            return player.isFriend;
        }
    }
    return false;
}

CPlayerIconList* CPlayerIconList::gInstance = nullptr;

CPlayerIconList::~CPlayerIconList() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

}  // namespace GR4
}  // namespace vdl
