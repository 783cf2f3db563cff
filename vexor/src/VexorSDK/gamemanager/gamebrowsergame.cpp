#include "VexorSDK/gamemanager/gamebrowsergame.h"

#include "VexorSDK/gamemanager/gamebrowserlist.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <cstring>
#include <map>

namespace Vexor {
namespace GameManager {

namespace {

uint32_t CountedPlayers(const GameBrowserGameData& data) {
    const auto& counts = data.getPlayerCounts();
    uint32_t total = 0;
    for (uint32_t slot = 0; slot < counts.size() && slot < MAX_SLOT_TYPE; ++slot) {
        total += counts[slot];
    }
    return total;
}

}  // namespace

GameBrowserGame::GameBrowserGame(GameBrowserList& list, const GameBrowserGameData& data)
    : GameBase(data), mFitScore(data.getFitScore()), mQueueCount(data.getQueueCount()), mGameBrowserList(list) {
    mergeRoster(data.getGameRoster(), CountedPlayers(data));
}

GameBrowserGame::~GameBrowserGame() { clearPlayerRoster(); }

void GameBrowserGame::update(const GameBrowserGameData& data) {
    initGameBaseData(data);
    mFitScore = data.getFitScore();
    mergeRoster(data.getGameRoster(), CountedPlayers(data));
}

VexorError GameBrowserGame::applyFullGameData(const GetFullGameDataResponse& response) {
    if (response.getGames().empty() || !response.getGames()[0]) {
        return ERR_SYSTEM;
    }
    const FullGameData& full = *response.getGames()[0];
    initGameBaseData(full.getGame());
    mergeRoster(full.getGameRoster(), static_cast<uint32_t>(full.getGameRoster().size()));
    return ERR_OK;
}

GameBrowserPlayer* GameBrowserGame::getPlayerById(uint32_t playerId) const {
    for (GameBrowserPlayer* player : mPlayerVector) {
        if (player->getId() == playerId) {
            return player;
        }
    }
    return nullptr;
}

template <typename Record>
void GameBrowserGame::mergeRoster(const TdfStructVector<Record>& roster, uint32_t playerCount) {
    mPlayerCount = playerCount;
    // Bounded by what was really sent, not by the announced count.
    mPlayerVector.reserve(roster.size());
    std::map<uint32_t, const Record*> members;
    for (const Record* entry : roster) {
        if (entry) {
            members[entry->getPlayerId()] = entry;
        }
    }
    for (size_t index = 0; index < mPlayerVector.size();) {
        GameBrowserPlayer* player = mPlayerVector[index];
        auto found = members.find(player->getId());
        if (found == members.end()) {
            mGameBrowserList.queuePlayerForDelete(player);
            mPlayerVector.erase(mPlayerVector.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        player->updatePlayerData(*found->second);
        members.erase(found);
        ++index;
    }
    for (const auto& entry : members) {
        mPlayerVector.push_back(new GameBrowserPlayer(*entry.second));
    }
}

void GameBrowserGame::clearPlayerRoster() {
    for (GameBrowserPlayer* player : mPlayerVector) {
        delete player;
    }
    mPlayerVector.clear();
    mPlayerSlotCounts[SLOT_PUBLIC] = 0;
    mPlayerSlotCounts[SLOT_PRIVATE] = 0;
}

// Higher fit first, then names with ASCII case folded, then names byte by
// byte, then the lower id: a strict weak order in which distinct games differ.
bool GameBrowserGame::DefaultGameSortCompare::operator()(const GameBrowserGame* a, const GameBrowserGame* b) const {
    if (a->getFitScore() != b->getFitScore()) {
        return a->getFitScore() > b->getFitScore();
    }
    int folded = vexor_stricmp(a->getName(), b->getName());
    if (folded != 0) {
        return folded < 0;
    }
    int exact = std::strcmp(a->getName(), b->getName());
    if (exact != 0) {
        return exact < 0;
    }
    return a->getId() < b->getId();
}

}  // namespace GameManager
}  // namespace Vexor
