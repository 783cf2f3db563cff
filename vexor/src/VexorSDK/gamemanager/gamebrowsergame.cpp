#include "VexorSDK/gamemanager/gamebrowsergame.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamebrowserlist.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"

#include "gamemanagercomponent.h"

#include <cstring>
#include <new>

namespace Vexor {
namespace GameManager {

namespace {

uint32_t countedPlayers(const GameBrowserGameData& data) {
    const auto& counts = data.getPlayerCounts();
    uint32_t total = 0;
    for (uint32_t slot = 0; slot < counts.size() && slot < MAX_SLOT_TYPE; ++slot)
        total += counts[slot];
    return total;
}

}  // namespace

GameBrowserGame::GameBrowserGame(GameBrowserList* list, const GameBrowserGameData* data, MemoryGroupId memGroupId)
    : GameBase(*data, memGroupId),
      mFitScore(data->getFitScore()),
      mQueueCount(data->getQueueCount()),
      mPlayerVector(memGroupId, "GameBrowserGame::mPlayerVector"),
      mGameBrowserList(list),
      mMemGroupId(memGroupId),
      mParked(memGroupId) {
    updatePlayerRoster(*data);
}

GameBrowserGame::~GameBrowserGame() {
    // A pending download ends here, unanswered.
    JobScheduler* scheduler = getScheduler();
    if (scheduler)
        scheduler->removeByAssociatedObject(this);
    mParked.dropAll(scheduler);
    clearPlayerRoster();
}

JobScheduler* GameBrowserGame::getScheduler() const {
    GameManagerAPI* api = mGameBrowserList ? mGameBrowserList->getGameManagerAPI() : nullptr;
    return api ? api->getScheduler() : nullptr;
}

void GameBrowserGame::update(const GameBrowserGameData* data) {
    initGameBaseData(*data);
    mFitScore = data->getFitScore();
    updatePlayerRoster(*data);
}

GameBrowserPlayer* GameBrowserGame::getPlayerById(uint32_t playerId) const {
    for (GameBrowserPlayer* player : mPlayerVector) {
        if (player->getId() == playerId)
            return player;
    }
    return nullptr;
}

void GameBrowserGame::updatePlayerRoster(const GameBrowserGameData& data) {
    mergeRoster(data.getGameRoster(), countedPlayers(data));
}

void GameBrowserGame::updatePlayerRoster(const TdfStructVector<ReplicatedGamePlayer>& roster) {
    mergeRoster(roster, roster.size());
}

template <typename Record>
void GameBrowserGame::mergeRoster(const TdfStructVector<Record>& roster, uint32_t playerCount) {
    mPlayerCount = playerCount;
    // Room for the players really sent, not for the count the server announces.
    mPlayerVector.reserve(roster.size());
    Vexor::vector_map<uint32_t, const Record*, qxstl::less<uint32_t>> members(MEM_GROUP_FRAMEWORK_TEMP,
                                                                              "GameBrowserGame::updatedGameMembers");
    members.reserve(roster.size());
    for (const Record* entry : roster) {
        if (entry)
            members[entry->getPlayerId()] = entry;
    }
    GameManagerAPI* api = mGameBrowserList ? mGameBrowserList->getGameManagerAPI() : nullptr;
    for (uint32_t index = 0; index < mPlayerVector.size();) {
        GameBrowserPlayer* player = mPlayerVector[index];
        auto found = members.find(player->getId());
        if (found == members.end()) {
            // Valid until the list frees its queue, after its next dispatch.
            mGameBrowserList->queuePlayerForDelete(player);
            mPlayerVector.erase(mPlayerVector.begin() + index);
            continue;
        }
        player->updatePlayerData(*found->second);
        members.erase(found);
        ++index;
    }
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    for (const auto& entry : members) {
        void* memory = allocator ? allocator->Alloc(sizeof(GameBrowserPlayer), "GameBrowserPlayer",
                                                    allocationFlags(mMemGroupId))
                                 : nullptr;
        if (!memory) {
            Debug::Logf("[GameBrowser]: no memory for player(%u) of game(%u); skipped.\n", entry.first, mGameId);
            continue;
        }
        GameBrowserPlayer* player = new (memory) GameBrowserPlayer(api, entry.second, mMemGroupId);
        if (!mPlayerVector.push_back(player)) {
            player->~GameBrowserPlayer();
            allocator->Free(memory, sizeof(GameBrowserPlayer));
        }
    }
}

void GameBrowserGame::clearPlayerRoster() {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    for (GameBrowserPlayer* player : mPlayerVector) {
        player->~GameBrowserPlayer();
        allocator->Free(player, sizeof(GameBrowserPlayer));
    }
    mPlayerVector.clear();
    mPlayerSlotCounts[SLOT_PUBLIC] = 0;
    mPlayerSlotCounts[SLOT_PRIVATE] = 0;
}

JobId GameBrowserGame::downloadAllDataFields(const DownloadFullDataCb& callback) {
    GameManagerAPI* api = mGameBrowserList ? mGameBrowserList->getGameManagerAPI() : nullptr;
    GameManager* component = api ? api->getGameManagerComponent() : nullptr;
    JobScheduler* scheduler = getScheduler();
    if (!component || !scheduler) {
        if (scheduler)
            return scheduler->scheduleFunctor(callback, SDK_ERR_NOT_CONNECTED, this, this);
        return JobId();
    }
    GetFullGameDataRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.getGameIdList().push_back(mGameId);
    return component->getFullGameData(
        request,
        RpcJob1<GetFullGameDataResponse, void, uint32_t>::FunctorType(this, &GameBrowserGame::internalDownloadFullGameDataCb),
        mParked.park(*scheduler, callback), JobId(), 10000);
}

void GameBrowserGame::internalDownloadFullGameDataCb(const GetFullGameDataResponse* response, VexorError error, JobId,
                                                     uint32_t directoryId) {
    DownloadFullDataCb callback;
    if (!mParked.take(getScheduler(), directoryId, callback)) {
        Debug::Log("[GameBrowser]: discarding full game data download notification; job was canceled by user.\n");
        return;
    }
    if (error == ERR_OK) {
        const FullGameData* full = response && !response->getGames().empty() ? response->getGames()[0] : nullptr;
        if (full) {
            initGameBaseData(full->getGame());
            updatePlayerRoster(full->getGameRoster());
        } else {
            error = ERR_SYSTEM;  // nothing to apply: the game stays as it was
        }
    }
    callback(error, this);
}

int CompareNames(const char* a, const char* b) {
    int folded = vexor_stricmp(a, b);
    return folded != 0 ? folded : std::strcmp(a, b);
}

bool GameBrowserGame::DefaultPlayerSortCompare::operator()(const GameBrowserPlayer* a,
                                                           const GameBrowserPlayer* b) const {
    int names = CompareNames(a->getName(), b->getName());
    return names != 0 ? names < 0 : a->getId() < b->getId();
}

}  // namespace GameManager
}  // namespace Vexor
