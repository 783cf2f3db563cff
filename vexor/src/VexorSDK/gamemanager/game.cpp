#include "VexorSDK/gamemanager/game.h"

#include "VexorSDK/debug.h"

#include "gamemanagercomponent.h"

#include <algorithm>
#include <new>

namespace Vexor {
namespace GameManager {

namespace {

const VexorError kGameErrInvalidStateTransition = static_cast<VexorError>(0x00050004);
const VexorError kGameErrPlayerNotFound = static_cast<VexorError>(0x00650004);
const VexorError kGameErrInvalidPlayerPassedIn = static_cast<VexorError>(0x006B0004);
const VexorError kGameErrCapacityTooSmall = static_cast<VexorError>(0x00E60004);
const VexorError kGameErrCapacityTooLarge = static_cast<VexorError>(0x00E70004);
const VexorError kGameErrCapacityIsZero = static_cast<VexorError>(0x00E80004);
const VexorError kGameErrTeamCapacitiesSize = static_cast<VexorError>(0x00FA0004);
const VexorError kGameErrTotalTeamCapacity = static_cast<VexorError>(0x00FE0004);

bool isDedicatedTopology(int32_t topology) { return topology == 1 || topology == 132; }

}  // namespace

Game::Game(uint32_t localUserId, const ReplicatedGameData& data, const Roster* roster, MemoryGroupId memGroupId,
           bool reserveMemory)
    : GameBase(data),
      UserGroup(::Vexor::getVexorObjectId(OBJECT_TYPE, data.getGameId())),
      mPlayerPool(memGroupId),
      mLocalUserId(localUserId),
      mTopologyHostSlotId(data.getTopologyHostInfo().getSlotId()),
      mNetworkTopology(data.getNetworkTopology()),
      mMemGroupId(memGroupId) {
    if (reserveMemory) {
        mQueuedPlayers.reserve(mQueueCapacity);
        mPlayerPool.reserve(uint32_t(mMaxPlayerCapacity) + mQueueCapacity, "Game::PlayerPool");
    }
    if (roster) {
        initRoster(*roster);
    }
    // Only the topology host keeps the secret (it may reset the game).
    if (isTopologyHost()) {
        const TdfBlob& secret = data.getPersistedGameIdSecret();
        mPersistedGameIdSecret.assign(secret.getData(), secret.getData() + secret.getCount());
    }
}

Game::~Game() {
    // No pending reply or parked functor may reach a destroyed game.
    if (mScheduler) {
        mScheduler->removeByAssociatedObject(this);
        for (uint32_t directoryId : mParkedFunctorIds) {
            mScheduler->removeFunctorFromDirectory(directoryId);
        }
    }
    for (auto& entry : mActivePlayers) {
        mPlayerPool.free(entry.second);
    }
    for (Player* player : mQueuedPlayers) {
        mPlayerPool.free(player);
    }
}

void Game::initRoster(const Roster& roster) {
    Debug::Logf("[GAME] initializing roster for game(%u).\n", mGameId);
    mPlayerSlotCounts[SLOT_PUBLIC] = 0;
    mPlayerSlotCounts[SLOT_PRIVATE] = 0;
    for (const ReplicatedGamePlayer* rep : roster) {
        addPlayer(*rep);
    }
    Debug::Logf("[GAME] Initialized roster for game(%u) with total of %d players added.\n", mGameId,
                int(mActivePlayers.size()));
}

void Game::dropFromSlot(Player* player) {
    mActivePlayers.erase(player->getSlotId());
    SlotType slotType = player->getSlotType();
    if (slotType < MAX_SLOT_TYPE && mPlayerSlotCounts[slotType] > 0) {
        --mPlayerSlotCounts[slotType];
    }
    if (player->getTeamIndex() != Player::INVALID_TEAM_INDEX) {
        TeamInfo* team = getTeamByIndex(player->getTeamIndex());
        if (team && team->mTeamSize > 0) {
            --team->mTeamSize;
        }
    }
}

Player* Game::addPlayer(const ReplicatedGamePlayer& rep) {
    Player* player = getPlayerById(rep.getPlayerId());
    bool promoted = false;
    if (player) {
        if (!player->isQueued() || rep.getPlayerState() == QUEUED) {
            return player;
        }
        auto queued = std::find(mQueuedPlayers.begin(), mQueuedPlayers.end(), player);
        if (queued == mQueuedPlayers.end()) {
            return nullptr;
        }
        mQueuedPlayers.erase(queued);
        player->promote(rep.getPlayerState(), rep.getSlotId(), rep.getSlotType());
        promoted = true;
        mDispatcher.dispatch(&GameListener::onQueueChanged, this);
    } else {
        void* memory = mPlayerPool.alloc("OverflowMem");
        if (!memory) {
            Debug::Logf("[GAME] Warning: no memory for player(%u) of game(%u); skipped.\n", rep.getPlayerId(), mGameId);
            return nullptr;
        }
        player = new (memory) Player(rep, mLocalUserId != 0 && rep.getPlayerId() == mLocalUserId);
        if (player->isLocalPlayer()) {
            mLocalPlayer = player;
        }
    }

    if (player->isQueued()) {
        Debug::Logf("[GAME] Adding %s player(%u:%s) to game(%u) queue.\n",
                    player->isLocalPlayer() ? "local" : "external", player->getId(), player->getName(), mGameId);
        mQueuedPlayers.push_back(player);
        mDispatcher.dispatch(&GameListener::onPlayerJoiningQueue, player);
        return player;
    }

    auto occupied = mActivePlayers.find(player->getSlotId());
    if (occupied != mActivePlayers.end() && occupied->second != player) {
        // A slot holds one player: the later one replaces the earlier.
        Player* earlier = occupied->second;
        Debug::Logf("[GAME] Warning: game(%u) slot(%u) of player(%u) given to player(%u); the earlier is removed.\n",
                    mGameId, unsigned(player->getSlotId()), earlier->getId(), player->getId());
        removePlayerFromRoster(earlier);
        freePlayer(earlier);
    }
    mActivePlayers[player->getSlotId()] = player;
    if (player->getId() == mTopologyHostId) {
        mTopologyHostPlayer = player;
    }
    if (player->getSlotType() < MAX_SLOT_TYPE) {
        ++mPlayerSlotCounts[player->getSlotType()];
    }
    if (player->getTeamIndex() != Player::INVALID_TEAM_INDEX) {
        if (TeamInfo* team = getTeamByIndex(player->getTeamIndex())) {
            ++team->mTeamSize;
        }
    }
    Debug::Logf("[GAME] Adding %s %s(%u:%s) to game(%u) in slot(%u:%s).\n",
                player->isLocalPlayer() ? "local" : "external", player == mTopologyHostPlayer ? "host" : "player",
                player->getId(), player->getName(), mGameId, unsigned(player->getSlotId()),
                SlotTypeToString(player->getSlotType()));
    if (!promoted) {
        mDispatcher.dispatch(&GameListener::onPlayerJoining, player);
    }
    return player;
}

void Game::removePlayerFromRoster(Player* player) {
    auto queued = std::find(mQueuedPlayers.begin(), mQueuedPlayers.end(), player);
    if (queued != mQueuedPlayers.end()) {
        mQueuedPlayers.erase(queued);
    } else {
        auto entry = mActivePlayers.find(player->getSlotId());
        if (entry == mActivePlayers.end() || entry->second != player) {
            return;
        }
        dropFromSlot(player);
    }
    if (mTopologyHostPlayer == player) {
        mTopologyHostPlayer = nullptr;
    }
}

void Game::freePlayer(Player* player) {
    if (mLocalPlayer == player) {
        mLocalPlayer = nullptr;
    }
    if (mTopologyHostPlayer == player) {
        mTopologyHostPlayer = nullptr;
    }
    mPlayerPool.free(player);
}

bool Game::containsPlayer(const Player* player) const {
    if (!player) {
        return false;
    }
    auto entry = mActivePlayers.find(player->getSlotId());
    if (entry != mActivePlayers.end() && entry->second == player) {
        return true;
    }
    return std::find(mQueuedPlayers.begin(), mQueuedPlayers.end(), player) != mQueuedPlayers.end();
}

Player* Game::getActivePlayerById(uint32_t playerId) const {
    for (const auto& entry : mActivePlayers) {
        if (entry.second->getId() == playerId) {
            return entry.second;
        }
    }
    return nullptr;
}

Player* Game::getQueuedPlayerById(uint32_t playerId) const {
    for (Player* player : mQueuedPlayers) {
        if (player->getId() == playerId) {
            return player;
        }
    }
    return nullptr;
}

Player* Game::getPlayerById(uint32_t playerId) const {
    Player* player = getActivePlayerById(playerId);
    return player ? player : getQueuedPlayerById(playerId);
}

Player* Game::getActivePlayerByIndex(uint16_t index) const {
    if (index >= mActivePlayers.size()) {
        return nullptr;
    }
    auto entry = mActivePlayers.begin();
    std::advance(entry, index);
    return entry->second;
}

Player* Game::getQueuedPlayerByIndex(uint16_t index) const {
    return index < mQueuedPlayers.size() ? mQueuedPlayers[index] : nullptr;
}

Player* Game::getPlayerByIndex(uint16_t index) const {
    if (index < mActivePlayers.size()) {
        return getActivePlayerByIndex(index);
    }
    return getQueuedPlayerByIndex(static_cast<uint16_t>(index - mActivePlayers.size()));
}

uint16_t Game::getQueuedPlayerIndex(const Player* player) const {
    auto found = std::find(mQueuedPlayers.begin(), mQueuedPlayers.end(), player);
    if (!player || found == mQueuedPlayers.end()) {
        return 0xFFFF;
    }
    return static_cast<uint16_t>(found - mQueuedPlayers.begin());
}

GameBase::TeamInfo* Game::getTeamByIndex(uint16_t index) {
    return index < mTeamInfoVector.size() ? &mTeamInfoVector[index] : nullptr;
}

GameBase::TeamInfo* Game::getTeamById(uint16_t teamId) {
    if (teamId == Player::INVALID_TEAM_ID) {
        return nullptr;
    }
    auto found = mTeamIndexMap.find(teamId);
    return found == mTeamIndexMap.end() ? nullptr : getTeamByIndex(found->second);
}

uint16_t Game::getTeamSize(uint16_t teamId) {
    TeamInfo* team = getTeamById(teamId);
    return team ? team->mTeamSize : 0;
}

// A game without a local player (a dedicated server's) hosts nothing, even
// while it has no host player either.
bool Game::isTopologyHost() const { return mLocalPlayer && mLocalPlayer == mTopologyHostPlayer; }

bool Game::isDedicatedServer() const { return isDedicatedTopology(mNetworkTopology); }

bool Game::isPeerToPeer() const { return mNetworkTopology >= 130 && mNetworkTopology <= 132; }

Player* Game::onNotifyPlayerJoining(const ReplicatedGamePlayer& rep) {
    if (rep.getPlayerId() == mLocalUserId && mLocalUserId != 0) {
        return nullptr;  // the local player's own join comes through the queue promotion
    }
    Debug::Logf("[GAME] Notification that player(%d:%s) is joining game(%u:%s).\n", int(rep.getPlayerId()),
                rep.getPlayerName(), mGameId, mGameName.c_str());
    Player* player = addPlayer(rep);
    if (!player || player->isQueued()) {
        return player;
    }
    if (!isTopologyHost()) {
        Player* local = mLocalPlayer ? mLocalPlayer : getPlayerById(mLocalUserId);
        if (!local || local->isQueued()) {
            return player;
        }
    }
    initiatePlayerConnections(player);
    return player;
}

bool Game::onPlayerRemoved(uint32_t playerId, PlayerRemovedReason reason) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: dropping async NotifyPlayerRemoved for unknown player(%u)", playerId);
        return false;
    }
    Debug::Logf("[GAME] %s Player(%d:%s) removed from game(%u) due to %s\n",
                player->isLocalPlayer() ? "Local" : "External", int(playerId), player->getName(), mGameId,
                PlayerRemovedReasonToString(reason));
    removePlayerFromRoster(player);
    mDispatcher.dispatch(&GameListener::onPlayerRemoved, this, static_cast<const Player*>(player), reason);
    if (player->isQueued()) {
        mDispatcher.dispatch(&GameListener::onQueueChanged, this);
    }
    bool wasLocal = player == mLocalPlayer;
    freePlayer(player);
    return wasLocal;
}

void Game::onNotifyQueueChanged(const std::vector<uint32_t>& playerIds) {
    std::vector<Player*> queue;
    queue.reserve(mQueuedPlayers.size());
    for (uint32_t playerId : playerIds) {
        Player* player = getQueuedPlayerById(playerId);
        if (player && std::find(queue.begin(), queue.end(), player) == queue.end()) {
            queue.push_back(player);
        }
    }
    // Queued players the list leaves out keep their order at the end.
    for (Player* player : mQueuedPlayers) {
        if (std::find(queue.begin(), queue.end(), player) == queue.end()) {
            queue.push_back(player);
        }
    }
    mQueuedPlayers.swap(queue);
    mDispatcher.dispatch(&GameListener::onQueueChanged, this);
}

void Game::onNotifyGameStateChanged(GameState state) {
    mGameState = state;
    mDispatcher.dispatch(&GameListener::onGameStateChanged, this);
}

void Game::onNotifyPlayerJoinComplete(uint32_t playerId) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyPlayerJoinCompleted for unknown player(%u).\n", mGameId,
                    playerId);
        return;
    }
    Debug::Logf("[GAME] Player(%d:%s) has joined game(%d)'s peer network mesh.\n", int(playerId), player->getName(),
                int(mGameId));
    mDispatcher.dispatch(&GameListener::onPlayerJoinComplete, player);
}

void Game::onNotifyHostMigrationStart(uint32_t newHostId, uint8_t newHostSlotId, HostMigrationType type) {
    Player* host = getPlayerById(newHostId);
    Debug::Logf("[GAME] Host migration started, new %s host(%d:%s) game(%u) migrationType(%d)\n",
                host && host->isLocalPlayer() ? "Local" : "External", int(newHostId), host ? host->getName() : "n/a",
                mGameId, int(type));
    mIsMigrating = true;
    mIsMigratingPlatformHost = type == PLATFORM_HOST_MIGRATION || type == TOPOLOGY_PLATFORM_HOST_MIGRATION;
    if (mIsMigratingPlatformHost) {
        mPlatformHostSlotId = newHostSlotId;
    }
    if (type == TOPOLOGY_HOST_MIGRATION || type == TOPOLOGY_PLATFORM_HOST_MIGRATION) {
        mTopologyHostId = newHostId;
        // Only an active player of this game may be the host.
        mTopologyHostPlayer = host && !host->isQueued() ? host : nullptr;
        mTopologyHostSlotId = newHostSlotId;
    }
    mDispatcher.dispatch(&GameListener::onHostMigrationStarted, this);
}

void Game::onNotifyHostMigrationFinish() {
    mIsMigrating = false;
    Debug::Log("[GAME] Host migration finished\n");
    mDispatcher.dispatch(&GameListener::onHostMigrationEnded, this);
    mIsMigratingPlatformHost = false;
}

void Game::onNotifyGamePlayerStateChanged(uint32_t playerId, PlayerState state) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyGamePlayerStateChanged for unknown local player(%d).\n",
                    mGameId, int(playerId));
        return;
    }
    player->setPlayerState(state);
}

void Game::onNotifyGamePlayerTeamChanged(uint32_t playerId, uint16_t teamId, uint16_t teamIndex) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyGamePlayerTeamChanged for unknown local player(%d).\n",
                    mGameId, int(playerId));
        return;
    }
    // Both teams are checked before either size changes.
    TeamInfo* newTeam = nullptr;
    if (teamIndex != Player::INVALID_TEAM_INDEX) {
        newTeam = getTeamByIndex(teamIndex);
        if (!newTeam) {
            Debug::Logf("[Game] Warning: Game (%u) dropping onNoityfPlayerTeamChanged for unknown new team(%u)\n",
                        mGameId, unsigned(teamId));
            return;
        }
    }
    uint16_t previousIndex = player->getTeamIndex();
    uint16_t previousId = player->getTeamId();
    TeamInfo* previousTeam = nullptr;
    if (previousIndex != Player::INVALID_TEAM_INDEX) {
        previousTeam = getTeamByIndex(previousIndex);
        if (!previousTeam) {
            Debug::Logf("[Game] Warning: Game (%u) dropping onNoityfPlayerTeamChanged for unknown previous team(%u)\n",
                        mGameId, unsigned(previousIndex));
            return;
        }
    }
    // Only active players count in a team's size.
    bool counted = mActivePlayers.count(player->getSlotId()) && mActivePlayers[player->getSlotId()] == player;
    if (counted && previousTeam && previousTeam->mTeamSize > 0) {
        --previousTeam->mTeamSize;
    }
    if (counted && newTeam) {
        ++newTeam->mTeamSize;
    }
    player->setTeam(teamIndex, teamId);
    mDispatcher.dispatch(&GameListener::onPlayerTeamUpdated, player, previousIndex, previousId);
}

void Game::onNotifyGameTeamIdChanged(uint16_t teamIndex, uint16_t newTeamId) {
    TeamInfo* team = getTeamByIndex(teamIndex);
    if (!team) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyGameTeamIdChanged for unknown local team(%d).\n",
                    mGameId, int(teamIndex));
        return;
    }
    team->mTeamId = newTeamId;
    rebuildTeamIndexMap();
    mDispatcher.dispatch(&GameListener::onGameTeamIdUpdated, this, teamIndex, newTeamId);
}

void Game::onNotifyGameCapacityChanged(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                                       const std::vector<std::pair<uint16_t, uint16_t>>& teamCapacities) {
    mPlayerCapacity[SLOT_PUBLIC] = slotCapacities[SLOT_PUBLIC];
    mPlayerCapacity[SLOT_PRIVATE] = slotCapacities[SLOT_PRIVATE];
    if (teamCapacities.size() != mTeamInfoVector.size()) {
        Debug::Logf("[GAME] Game(%u:%s): updating Game team capacities - mismatch in team count. Local game object "
                    "has %u teams, notification has %u teams.\n",
                    mGameId, mGameName.c_str(), unsigned(mTeamInfoVector.size()), unsigned(teamCapacities.size()));
        return;
    }
    // Every team, not every distinct id: several teams may share one id.
    for (size_t index = 0; index < mTeamInfoVector.size(); ++index) {
        mTeamInfoVector[index].mTeamId = teamCapacities[index].first;
        mTeamInfoVector[index].mTeamCapacity = teamCapacities[index].second;
    }
    rebuildTeamIndexMap();
    mDispatcher.dispatch(&GameListener::onPlayerCapacityUpdated, this);
}

void Game::onNotifyAdminListChanged(uint32_t adminId, UpdateAdminListOperation operation, uint32_t updaterId) {
    Player* admin = getPlayerById(adminId);
    auto updater = std::find(mAdminList.begin(), mAdminList.end(), updaterId);
    switch (operation) {
    case GM_ADMIN_ADDED:
        if (!admin) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for unknown player(%d).\n", mGameId,
                        int(adminId));
            return;
        }
        mAdminList.push_back(adminId);
        break;
    case GM_ADMIN_REMOVED: {
        auto found = std::find(mAdminList.begin(), mAdminList.end(), adminId);
        if (found == mAdminList.end()) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for player(%u) (they're not an "
                        "admin)\n",
                        mGameId, adminId);
            return;
        }
        mAdminList.erase(found);
        break;
    }
    case GM_ADMIN_MIGRATED:
        // Both ends are checked before the list changes.
        if (updater == mAdminList.end()) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for player(%u) (they're not an "
                        "admin)\n",
                        mGameId, updaterId);
            return;
        }
        if (!admin) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for unknown player(%d).\n", mGameId,
                        int(adminId));
            return;
        }
        mAdminList.erase(updater);
        mAdminList.push_back(adminId);
        break;
    default:
        return;
    }
    mDispatcher.dispatch(&GameListener::onAdminListChanged, this, static_cast<const Player*>(admin), operation,
                         updaterId);
}

void Game::startJoiningPeerMesh() {
    if (mNetworkAdapter && mGameState == IN_GAME) {
        mNetworkAdapter->startGame(mUserIndex, *this, VexorNetworkAdapter::GameNetworkAdapter::GameCb());
    }
    initiatePlayerConnections(mLocalPlayer);
}

void Game::initiatePlayerConnections(const Player* joining) {
    if (!joining || !mNetworkAdapter) {
        return;
    }
    bool peerToPeer = isPeerToPeer();
    Debug::Logf("[GAME] Initiating %s %s connection for local player(%u:%s) and joining player(%u:%s).\n",
                peerToPeer ? "p2p" : "c/s", !peerToPeer && isTopologyHost() ? "host" : "",
                mLocalPlayer ? mLocalPlayer->getId() : 0u, mLocalPlayer ? mLocalPlayer->getName() : "n/a",
                joining->getId(), joining->getName());
    VexorNetworkAdapter::GameNetworkAdapter::ConnectCb done(this, &Game::gameNetworkConnectToPlayerCb);
    if (peerToPeer) {
        if (joining != mLocalPlayer) {
            mNetworkAdapter->peerConnectPlayer(mUserIndex, *joining, done);
            return;
        }
        // Copied first: a completion called inside a connect call may not
        // change the roster, but the walk must not depend on that.
        std::vector<Player*> members;
        for (const auto& entry : mActivePlayers) {
            if (entry.second != mLocalPlayer) {
                members.push_back(entry.second);
            }
        }
        for (Player* member : members) {
            Debug::Logf("[GAME] Player(%d:%s) in Slot %d joining p2p.\n", int(member->getId()), member->getName(),
                        int(member->getSlotId()));
            mNetworkAdapter->peerConnectPlayer(mUserIndex, *member, done);
        }
    } else if (isTopologyHost()) {
        if (joining != mLocalPlayer) {
            mNetworkAdapter->hostConnectPlayer(mUserIndex, *joining, done);
        }
    } else {
        mNetworkAdapter->peerConnectPlayer(mUserIndex, *joining, done);
    }
}

void Game::gameNetworkConnectToPlayerCb(VexorNetworkAdapter::GameNetworkError error, uint32_t playerId) {
    if (error == 0) {
        Debug::Logf("[GAME] GameNetworkAdapter gameNetworkConnectToPlayerCb for player(%d)\n", int(playerId));
        return;
    }
    Debug::Logf("[GAME] GameNetworkaAdapter couldn't connect to player(%d), notifying vexorServer adapter errorCode: "
                "%u\n",
                int(playerId), unsigned(error));
    if (!mComponent) {
        return;
    }
    UpdateMeshConnectionRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    if (PlayerConnectionStatus* status = request.getMeshConnectionStatusList().pull_back()) {
        status->setTargetPlayer(playerId);
        status->setPlayerNetConnectionStatus(DISCONNECTED);
    }
    mComponent->updateMeshConnection(request, GameManager::UpdateMeshConnectionCb());
}

void Game::destroyGameNetwork() {
    if (mNetworkAdapter && isTopologyHost()) {
        mNetworkAdapter->hostDestroyGame(mUserIndex, *this, VexorNetworkAdapter::GameNetworkAdapter::GameCb());
    }
}

uint32_t Game::park(const FunctorBase& callback) {
    uint32_t directoryId = mScheduler->addFunctorToDirectory(callback);
    mParkedFunctorIds.push_back(directoryId);
    return directoryId;
}

bool Game::unpark(uint32_t directoryId, FunctorBase& callback) {
    auto parked = std::find(mParkedFunctorIds.begin(), mParkedFunctorIds.end(), directoryId);
    if (parked == mParkedFunctorIds.end() || !mScheduler) {
        return false;
    }
    mParkedFunctorIds.erase(parked);
    return mScheduler->getFunctorFromDirectory(directoryId, callback, true);
}

void Game::reportLater(const ChangeGameStateCb& callback, VexorError error, Game* game) {
    if (mScheduler) {
        mScheduler->scheduleFunctor(callback, error, game, this);
    }
}

void Game::advanceGameState(GameState newState, const ChangeGameStateCb& callback) {
    if (mGameState == newState) {
        reportLater(callback, kGameErrInvalidStateTransition, this);
        return;
    }
    if (!mComponent || !mScheduler) {
        return;
    }
    AdvanceGameStateRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setNewGameState(newState);
    uint32_t directoryId = park(callback);
    mComponent->advanceGameState(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::changeGameStateCb),
                                 directoryId);
}

void Game::initGameComplete(const ChangeGameStateCb& callback) {
    if (mGameState != INITIALIZING) {
        reportLater(callback, kGameErrInvalidStateTransition, this);
        return;
    }
    advanceGameState(PRE_GAME, callback);
}

void Game::startGame(const ChangeGameStateCb& callback) {
    if (mGameState != PRE_GAME) {
        reportLater(callback, kGameErrInvalidStateTransition, this);
        return;
    }
    advanceGameState(IN_GAME, callback);
}

void Game::endGame(const ChangeGameStateCb& callback) {
    if (mGameState != IN_GAME) {
        reportLater(callback, kGameErrInvalidStateTransition, this);
        return;
    }
    advanceGameState(POST_GAME, callback);
}

void Game::changeGameStateCb(VexorError error, JobId, uint32_t directoryId) {
    ChangeGameStateCb callback;
    if (unpark(directoryId, callback)) {
        callback(error, this);
    }
}

void Game::kickPlayer(const Player* player, const KickPlayerCb& callback, bool ban, uint16_t titleContext) {
    VexorError refused = checkKickPlayer(player);
    if (refused != ERR_OK) {
        if (mScheduler) {
            mScheduler->scheduleFunctor(callback, refused, this, player, this);
        }
        return;
    }
    if (!mComponent || !mScheduler) {
        return;
    }
    RemovePlayerRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setPlayerId(player->getId());
    request.setPlayerRemovedReason(ban ? PLAYER_KICKED_WITH_BAN : PLAYER_KICKED);
    request.setPlayerRemovedTitleContext(titleContext);
    uint32_t directoryId = park(callback);
    mComponent->removePlayer(request, RpcJob2<void, void, uint32_t, uint32_t>::FunctorType(this, &Game::kickPlayerCb),
                             directoryId, player->getId());
}

void Game::kickPlayerCb(VexorError error, JobId, uint32_t directoryId, uint32_t playerId) {
    KickPlayerCb callback;
    if (unpark(directoryId, callback)) {
        callback(error, this, getPlayerById(playerId));
    }
}

void Game::setPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                             const std::vector<std::pair<uint16_t, uint16_t>>& teamCapacities,
                             const ChangeGameStateCb& callback) {
    bool needsSend = false;
    VexorError refused = checkPlayerCapacity(slotCapacities, teamCapacities, &needsSend);
    if (refused != ERR_OK || !needsSend) {
        reportLater(callback, refused, this);
        return;
    }
    if (!mComponent || !mScheduler) {
        return;
    }
    SetPlayerCapacityRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.getSlotCapacities()[SLOT_PUBLIC] = slotCapacities[SLOT_PUBLIC];
    request.getSlotCapacities()[SLOT_PRIVATE] = slotCapacities[SLOT_PRIVATE];
    for (const auto& team : teamCapacities) {
        if (TeamCapacity* entry = request.getTeamCapacities().pull_back()) {
            entry->setTeamId(team.first);
            entry->setTeamCapacity(team.second);
        }
    }
    uint32_t directoryId = park(callback);
    mComponent->setPlayerCapacity(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::changeGameStateCb),
                                  directoryId);
}

void Game::destroyGame(GameDestructionReason reason, const ChangeGameStateCb& callback) {
    if (mIsDestructing) {
        reportLater(callback, ERR_SYSTEM, nullptr);
        return;
    }
    if (!mComponent || !mScheduler) {
        return;
    }
    mIsDestructing = true;
    DestroyGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setDestructionReason(reason);
    uint32_t directoryId = park(callback);
    mComponent->destroyGame(request, RpcJob1<DestroyGameResponse, void, uint32_t>::FunctorType(this, &Game::destroyGameCb),
                            directoryId);
}

void Game::destroyGameCb(const DestroyGameResponse*, VexorError error, JobId, uint32_t directoryId) {
    mIsDestructing = false;
    ChangeGameStateCb callback;
    bool parked = unpark(directoryId, callback);
    if (error != ERR_OK) {
        if (parked) {
            callback(error, this);
        }
        return;
    }
    // The game ends here; the title hears of it with no game.
    if (mDestroyLocalGame.isValid()) {
        mDestroyLocalGame(this);
    }
    if (parked) {
        callback(error, nullptr);
    }
}

void Game::leaveGame(const ChangeGameStateCb& callback) {
    if (!mLocalPlayer) {
        reportLater(callback, kGameErrPlayerNotFound, this);
        return;
    }
    if (mIsDestructing) {
        reportLater(callback, ERR_SYSTEM, this);
        return;
    }
    if (!mComponent || !mScheduler) {
        return;
    }
    mIsDestructing = true;
    RemovePlayerRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setPlayerId(mLocalPlayer->getId());
    request.setPlayerRemovedReason(PLAYER_LEFT);
    uint32_t directoryId = park(callback);
    mComponent->removePlayer(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::leaveGameCb),
                             directoryId);
}

void Game::leaveGameCb(VexorError error, JobId, uint32_t directoryId) {
    mIsDestructing = false;
    ChangeGameStateCb callback;
    if (unpark(directoryId, callback)) {
        callback(error, this);
    }
}

VexorError Game::checkKickPlayer(const Player* player) const {
    if (!containsPlayer(player)) {
        return kGameErrPlayerNotFound;
    }
    if (player == mLocalPlayer) {
        Debug::Log("[GAME] Error: cannot kick yourself out of a game (use leaveGame instead).\n");
        return kGameErrInvalidPlayerPassedIn;
    }
    return ERR_OK;
}

VexorError Game::checkPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                                     const std::vector<std::pair<uint16_t, uint16_t>>& teamCapacities,
                                     bool* needsSend) {
    *needsSend = false;
    uint32_t slotTotal = 0;
    bool changed = false;
    bool tooSmall = false;
    for (int slot = SLOT_PUBLIC; slot < MAX_SLOT_TYPE; ++slot) {
        slotTotal += slotCapacities[slot];
        changed = changed || slotCapacities[slot] != mPlayerCapacity[slot];
        tooSmall = tooSmall || slotCapacities[slot] < mPlayerSlotCounts[slot];
    }
    if (slotTotal == 0) {
        return kGameErrCapacityIsZero;
    }
    if (teamCapacities.size() != mTeamInfoVector.size()) {
        return kGameErrTeamCapacitiesSize;
    }
    if (!teamCapacities.empty()) {
        uint32_t teamTotal = 0;
        for (const auto& team : teamCapacities) {
            teamTotal += team.second;
            tooSmall = tooSmall || team.second < getTeamSize(team.first);
        }
        if (teamTotal != slotTotal) {
            return kGameErrTotalTeamCapacity;
        }
    }
    if (tooSmall) {
        return kGameErrCapacityTooSmall;
    }
    if (slotTotal > mMaxPlayerCapacity) {
        return kGameErrCapacityTooLarge;
    }
    *needsSend = changed || !teamCapacities.empty();
    return ERR_OK;
}

}  // namespace GameManager
}  // namespace Vexor
