/*
 * Keeps the local copy of one game's players, teams, hosts and settings in step with the server,
 * and sends the title's requests about it. Notifications update the copy and then tell the
 * listeners and, where connections are concerned, the network adapter. Requests check the copy,
 * park the title's callback and send an RPC; the reply answers that callback, while the copy
 * itself changes with the matching notification. Players come from a pool and are held either by
 * slot as active or in the queue. Local refusals are answered through the scheduler, and the
 * destructor cancels whatever is still pending.
 */
#include "VexorSDK/gamemanager/game.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"

#include "gamemanagercomponent.h"

#include <cstring>
#include <new>

namespace Vexor {
namespace GameManager {

namespace {

// Slot ids are 8 bits: no game holds more than 256 active players, and a
// server-set capacity reserves no more than that for either container.
const uint32_t kMostReservedPlayers = 256;
// Every request this class sends to the game manager component carries this timeout, the mesh
// connection report included.
const uint32_t kTimeoutMs = 10000;

// A capacity of 32 reserves 32 and one of 5000 reserves 256. This only sizes memory; addPlayer
// does not test against it.
uint32_t reservationFor(uint16_t capacity) { return capacity < kMostReservedPlayers ? capacity : kMostReservedPlayers; }

}  // namespace

// The name and the containers use the caller's memory group, while the ping site alias, the status
// URL and the persisted id strings use the framework's temporary group whatever the caller passes.
Game::CreateGameParameters::CreateGameParameters(MemoryGroupId memGroupId)
    : mGameName(memGroupId),
      mGameAttributes(Allocator::getAllocator(memGroupId), memGroupId, "Game::CreateGameParams.mGameAttributes"),
      mMeshAttributes(Allocator::getAllocator(memGroupId), memGroupId, "Game::CreateGameParams.mMeshAttributes"),
      mTeamCapacities(Allocator::getAllocator(memGroupId), memGroupId, "Game::CreateGameParams.mTeamCapacities"),
      mEntryCriteriaMap(Allocator::getAllocator(memGroupId), memGroupId, "Game::CreateGameParams.mEntryCriteriaMap"),
      mGamePingSiteAlias(MEM_GROUP_FRAMEWORK_TEMP),
      mGameStatusUrl(MEM_GROUP_FRAMEWORK_TEMP),
      mPersistedGameId(MEM_GROUP_FRAMEWORK_TEMP),
      mPersistedGameIdSecret(MEM_GROUP_FRAMEWORK_TEMP) {
    // These three bits start set, so a title that wants a closed game has to clear them in the
    // parameters.
    mGameSettings.setOpenToBrowsing();
    mGameSettings.setOpenToInvites();
    mGameSettings.setOpenToMatchmaking();
}

Game::ResetGameParameters::ResetGameParameters(MemoryGroupId memGroupId)
    : mGameName(memGroupId),
      mGameAttributes(Allocator::getAllocator(memGroupId), memGroupId, "Game::ResetGameParameters.mGameAttributes"),
      mTeamCapacities(Allocator::getAllocator(memGroupId), memGroupId, "Game::CreateGameParams.mTeamCapacities"),
      mEntryCriteriaMap(Allocator::getAllocator(memGroupId), memGroupId, "Game::ResetGameParameters.mEntryCriteriaMap"),
      mPersistedGameId(MEM_GROUP_FRAMEWORK_TEMP),
      mPersistedGameIdSecret(MEM_GROUP_FRAMEWORK_TEMP) {
    // A reset starts from the same open defaults as a creation, not from the settings the running
    // game has.
    mGameSettings.setOpenToBrowsing();
    mGameSettings.setOpenToInvites();
    mGameSettings.setOpenToMatchmaking();
}

// The bases are built first, so the body can already read the capacities. The API object is kept
// by pointer and used up to the destructor, so it has to outlive the game. The context becomes the
// game's to destroy.
Game::Game(GameManagerAPI& api, const ReplicatedGameData& data, const Roster* roster, GameSetupContext* context,
           MemoryGroupId memGroupId)
    : GameBase(data, memGroupId),
      UserGroup(::Vexor::getVexorObjectId(OBJECT_TYPE, data.getGameId())),
      mUUID(memGroupId),
      mPlayerPool(memGroupId),
      mActivePlayers(memGroupId, "Game::mActivePlayers"),
      mQueuedPlayers(memGroupId, "Game::mQueuedPlayers"),
      mMeshAttributes(Allocator::getAllocator(memGroupId), memGroupId, "Game::mMeshAttributes"),
      mTopologyHostSlotId(data.getTopologyHostInfo().getSlotId()),
      mPlatformHostSlotId(data.getPlatformHostInfo().getSlotId()),
      mGameManagerApi(&api),
      mNetworkTopology(data.getNetworkTopology()),
      mGameReportingId(data.getGameReportingId()),
      mIgnoreEntryCriteriaWithInvite(data.getIgnoreEntryCriteriaWithInvite() != 0),
      mMemGroupId(memGroupId),
      mGameSetupContext(context),
      mPersistedGameIdSecret(MEM_GROUP_FRAMEWORK_TEMP),
      mSharedSeed(data.getSharedSeed()),
      mParked(memGroupId) {
    mUUID.set(data.getUUID());
    uint32_t reservation = 0;
    // Memory is set aside only when the title set a maximum number of games. With 12 players and a
    // queue of 4 the pool gets 16 blocks; the most it can get is 256 + 256 = 512.
    if (api.getApiParams().mMaxGames != 0) {
        mActivePlayers.reserve(reservationFor(mMaxPlayerCapacity));
        mQueuedPlayers.reserve(reservationFor(mQueueCapacity));
        reservation = reservationFor(mMaxPlayerCapacity) + reservationFor(mQueueCapacity);
    }
    // Must come before initRoster, which takes its players from this pool.
    if (reservation != 0)
        mPlayerPool.reserve(reservation, "Game::PlayerPool");
    mMeshAttributes = data.getMeshAttribs();
    if (roster)
        initRoster(*roster);
    // Only the host, or a server that joined by resetting itself, may reset
    // the game and so keeps the secret.
    if (isTopologyHost() || (mGameSetupContext && mGameSetupContext->isJoinedByResetServer()))
        data.getPersistedGameIdSecret().copyInto(mPersistedGameIdSecret);
}

// Scheduled work goes first because it points at this game. The players then return to the pool
// and the containers drop the pointers that have become stale. Listeners hear nothing about the
// players freed here.
Game::~Game() {
    // No pending reply or local result, and no parked title functor, outlives the game.
    JobScheduler* scheduler = getScheduler();
    // reportLater and reportValueLater schedule their jobs with this game as the associated
    // object, which is how this call finds them.
    if (scheduler)
        scheduler->removeByAssociatedObject(this);
    mParked.dropAll(scheduler);
    mLocalPlayer = nullptr;
    mTopologyHostPlayer = nullptr;
    for (auto& entry : mActivePlayers)
        mPlayerPool.free(entry.second);
    mActivePlayers.clear();
    for (Player* player : mQueuedPlayers)
        mPlayerPool.free(player);
    mQueuedPlayers.clear();
    clearGameSetupContext();
}

uint32_t Game::getLocalUserId() const { return mGameManagerApi->getLocalUserId(); }
uint32_t Game::getUserIndex() const { return mGameManagerApi->getUserIndex(); }
VexorNetworkAdapter::GameNetworkAdapter* Game::getNetworkAdapter() const { return mGameManagerApi->getNetworkAdapter(); }
JobScheduler* Game::getScheduler() const { return mGameManagerApi->getScheduler(); }

// The game owns the context. The pointer is cleared at once so that a later call, such as the one
// in the destructor, does not destroy it a second time.
void Game::clearGameSetupContext() {
    GameSetupContext::destroy(mGameSetupContext);
    mGameSetupContext = nullptr;
}

// ---------------------------------------------------------------------------
// Roster

void Game::initRoster(const Roster& roster) {
    Debug::Logf("[GAME] initializing roster for game(%u).\n", mGameId);
    uint32_t total = 0;
    // The counts start from 0 because addPlayer counts each seated player in. The same loop adds
    // up the capacities for the reservation.
    for (uint32_t slot = SLOT_PUBLIC; slot < MAX_SLOT_TYPE; ++slot) {
        mPlayerSlotCounts[slot] = 0;
        total += mPlayerCapacity[slot];
    }
    // The sum is cut before the cast to 16 bits. Capacities of 40000 and 30000 add up to 70000,
    // which the cast alone would turn into 4464; cut to 65535 it reserves the full 256.
    mActivePlayers.reserve(reservationFor(static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total)));
    // Null entries are skipped. Entries are added in list order, so if two name the same slot the
    // later one keeps it.
    for (const ReplicatedGamePlayer* rep : roster) {
        if (rep)
            addPlayer(*rep);
    }
    Debug::Logf("[GAME] Initialized roster for game(%u) with total of %d players added.\n", mGameId,
                int(mActivePlayers.size()));
}

// Creates a player, or moves a queued one into its slot, and returns it. The result is null when
// memory runs out or the queue does not hold a player that counts as queued, so callers must check
// it. A player created or moved here that finds no place is freed again.
Player* Game::addPlayer(const ReplicatedGamePlayer& rep) {
    Player* player = getPlayerById(rep.getPlayerId());
    bool promoted = false;
    if (player) {
        // Nothing to move: the player is already active, or the data still says queued. A repeated
        // notification therefore neither adds the player twice nor counts it twice.
        if (!player->isQueued() || rep.getPlayerState() == QUEUED)
            return player;
        Player** queued = mQueuedPlayers.begin();
        while (queued != mQueuedPlayers.end() && *queued != player)
            ++queued;
        if (queued == mQueuedPlayers.end())
            return nullptr;
        // The Player object itself is kept, so pointers the title holds stay valid across the
        // promotion. It leaves the queue first, since a player is listed in one container at a
        // time.
        mQueuedPlayers.erase(queued);
        player->promote(rep.getPlayerState(), rep.getSlotId(), rep.getSlotType());
        promoted = true;
        // Sent after the player left the queue and before it takes its slot, so a listener that
        // looks the player up by id at this point does not find it.
        dispatch(&GameListener::onQueueChanged, this);
    } else {
        // The pool hands out raw memory and the player is built in place, so it must go back
        // through mPlayerPool.free, never through delete.
        void* memory = mPlayerPool.alloc("OverflowMem");
        if (!memory) {
            Debug::Logf("[GAME] Warning: no memory for player(%u) of game(%u); skipped.\n", rep.getPlayerId(), mGameId);
            return nullptr;
        }
        player = new (memory) Player(*this, rep, mMemGroupId);
        // Set before the player is placed, so it covers a local player waiting in the queue as
        // well as an active one.
        if (player->isLocalPlayer())
            mLocalPlayer = player;
    }

    // Queued players take no slot and count neither in the slot counts nor in a team's size.
    if (player->isQueued()) {
        Debug::Logf("[GAME] Adding %s player(%u:%s) to game(%u) queue.\n",
                    player->isLocalPlayer() ? "local" : "external", player->getId(), player->getName(), mGameId);
        if (!mQueuedPlayers.push_back(player)) {
            Debug::Logf("[GAME] Warning: no memory to queue player(%u) of game(%u); skipped.\n", player->getId(),
                        mGameId);
            // The player is in no container yet, so only its memory and the shortcut pointers need
            // undoing.
            freePlayer(player);
            return nullptr;
        }
        dispatch(&GameListener::onPlayerJoiningQueue, player);
        return player;
    }

    auto occupied = mActivePlayers.find(player->getSlotId());
    if (occupied != mActivePlayers.end() && occupied->second != player) {
        // A slot holds one player: the later one replaces the earlier.
        Player* earlier = occupied->second;
        Debug::Logf("[GAME] Warning: game(%u) slot(%u) of player(%u) given to player(%u); the earlier is removed.\n",
                    mGameId, unsigned(player->getSlotId()), earlier->getId(), player->getId());
        // Unlinking first takes the earlier player out of the slot and team counts; freeing it
        // first would leave the map pointing at released memory.
        removePlayerFromRoster(earlier);
        freePlayer(earlier);
    }
    // The slot was emptied above, so a failed insert can only mean that memory ran out.
    auto entered = mActivePlayers.insert(ActivePlayerMap::value_type(player->getSlotId(), player));
    if (!entered.second) {
        Debug::Logf("[GAME] Warning: no memory to seat player(%u) of game(%u); skipped.\n", player->getId(), mGameId);
        freePlayer(player);
        return nullptr;
    }
    // Roster entries may arrive in any order, so the host pointer is filled in when the player
    // with the host's id is seated.
    if (player->getId() == mTopologyHostId)
        mTopologyHostPlayer = player;
    // The slot type comes from the server and indexes an array, so a type outside the range is
    // seated but not counted.
    if (player->getSlotType() >= SLOT_PUBLIC && player->getSlotType() < MAX_SLOT_TYPE)
        ++mPlayerSlotCounts[player->getSlotType()];
    if (player->getTeamIndex() != INVALID_TEAM_ID) {
        if (TeamInfo* team = getTeamByIndex(player->getTeamIndex()))
            ++team->teamSize;
    }
    Debug::Logf("[GAME] Adding %s %s(%u:%s) to game(%u) in slot(%u:%s).\n",
                player->isLocalPlayer() ? "local" : "external", player == mTopologyHostPlayer ? "host" : "player",
                player->getId(), player->getName(), mGameId, unsigned(player->getSlotId()),
                SlotTypeToString(player->getSlotType()));
    // A promoted player was announced when it joined the queue. onNotifyPlayerJoining tells the
    // title about its promotion with an event of its own.
    if (!promoted)
        dispatch(&GameListener::onPlayerJoining, player);
    return player;
}

// The exact reverse of the counting in addPlayer. The player must be seated in the slot it names,
// because the result of the lookup is erased without a check; removePlayerFromRoster makes sure of
// that.
void Game::dropFromSlot(Player* player) {
    mActivePlayers.erase(mActivePlayers.find(player->getSlotId()));
    SlotType slotType = player->getSlotType();
    // A count already at 0 stays there: stepping an unsigned count below 0 would wrap it to its
    // largest value.
    if (slotType >= SLOT_PUBLIC && slotType < MAX_SLOT_TYPE && mPlayerSlotCounts[slotType] > 0)
        --mPlayerSlotCounts[slotType];
    if (player->getTeamIndex() != INVALID_TEAM_ID) {
        TeamInfo* team = getTeamByIndex(player->getTeamIndex());
        if (team && team->teamSize > 0)
            --team->teamSize;
    }
}

// Only unlinks the player; its memory and mLocalPlayer stay as they are. onPlayerRemoved relies on
// this, since it still hands the player to listeners and compares it with mLocalPlayer. freePlayer
// has to follow.
void Game::removePlayerFromRoster(Player* player) {
    if (!player)
        return;
    Player** queued = mQueuedPlayers.begin();
    while (queued != mQueuedPlayers.end() && *queued != player)
        ++queued;
    if (queued != mQueuedPlayers.end()) {
        mQueuedPlayers.erase(queued);
    } else {
        auto entry = mActivePlayers.find(player->getSlotId());
        // The slot may by now belong to someone else. Erasing by slot id alone would throw out
        // that other player.
        if (entry == mActivePlayers.end() || entry->second != player)
            return;
        dropFromSlot(player);
    }
    if (mTopologyHostPlayer == player)
        mTopologyHostPlayer = nullptr;
}

// Clears both shortcut pointers before the memory goes, so neither is left pointing at a freed
// player. The player must already be out of both containers.
void Game::freePlayer(Player* player) {
    if (mLocalPlayer == player)
        mLocalPlayer = nullptr;
    if (mTopologyHostPlayer == player)
        mTopologyHostPlayer = nullptr;
    mPlayerPool.free(player);
}

// Compares pointers, not ids, and accepts active and queued players alike. The slot id is read
// from the player, so a non-null pointer must refer to a live one.
bool Game::containsPlayer(const Player* player) const {
    if (!player)
        return false;
    auto entry = mActivePlayers.find(player->getSlotId());
    if (entry != mActivePlayers.end() && entry->second == player)
        return true;
    for (const Player* queued : mQueuedPlayers) {
        if (queued == player)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Lookups

Player* Game::getActivePlayerById(uint32_t playerId) const {
    // The map is keyed by slot id, so finding a player id means walking all the entries.
    for (const auto& entry : mActivePlayers) {
        if (entry.second->getId() == playerId)
            return entry.second;
    }
    return nullptr;
}

Player* Game::getQueuedPlayerById(uint32_t playerId) const {
    for (Player* player : mQueuedPlayers) {
        if (player->getId() == playerId)
            return player;
    }
    return nullptr;
}

Player* Game::getPlayerById(uint32_t playerId) const {
    // Active players are searched first, then the queue.
    Player* player = getActivePlayerById(playerId);
    return player ? player : getQueuedPlayerById(playerId);
}

Player* Game::getActivePlayerByUser(const UserManager::User* user) const {
    return user ? getActivePlayerById(user->getId()) : nullptr;
}

Player* Game::getQueuedPlayerByUser(const UserManager::User* user) const {
    return user ? getQueuedPlayerById(user->getId()) : nullptr;
}

Player* Game::getPlayerByUser(const UserManager::User* user) const {
    return user ? getPlayerById(user->getId()) : nullptr;
}

namespace {

// Name lookups go from the name to a user and from the user's id to the player. A player whose
// name the user manager does not know is therefore not found, even when it is in the game.
const UserManager::User* cachedUserNamed(GameManagerAPI* api, const char* name) {
    UserManager::UserManager* users = api->getUserManager();
    return users && name ? users->getUserByName(name) : nullptr;
}

}  // namespace

Player* Game::getActivePlayerByName(const char* name) const {
    return getActivePlayerByUser(cachedUserNamed(mGameManagerApi, name));
}

Player* Game::getQueuedPlayerByName(const char* name) const {
    return getQueuedPlayerByUser(cachedUserNamed(mGameManagerApi, name));
}

Player* Game::getPlayerByName(const char* name) const { return getPlayerByUser(cachedUserNamed(mGameManagerApi, name)); }

Player* Game::getActivePlayerByIndex(uint16_t index) const {
    // Indexes the map's underlying array, so the position follows the map's order by slot and
    // changes as players come and go. It is not a slot id.
    return index < mActivePlayers.size() ? mActivePlayers.data()[index].second : nullptr;
}

Player* Game::getQueuedPlayerByIndex(uint16_t index) const {
    return index < mQueuedPlayers.size() ? mQueuedPlayers[index] : nullptr;
}

// Numbers the active players first and the queue after them. With 3 active and 2 queued players,
// index 2 is the last active one, index 4 the second in the queue, and index 5 gives null.
Player* Game::getPlayerByIndex(uint16_t index) const {
    if (index < mActivePlayers.size())
        return getActivePlayerByIndex(index);
    uint32_t queueIndex = uint32_t(index) - mActivePlayers.size();
    return queueIndex < mQueuedPlayers.size() ? mQueuedPlayers[queueIndex] : nullptr;
}

// 0xFFFF means not in the queue; onPlayerRemoved uses that to tell queued players from active
// ones.
uint16_t Game::getQueuedPlayerIndex(const Player* player) const {
    if (!player)
        return 0xFFFF;
    for (uint32_t index = 0; index < mQueuedPlayers.size(); ++index) {
        if (mQueuedPlayers[index] == player)
            return static_cast<uint16_t>(index);
    }
    return 0xFFFF;
}

GameBase::TeamInfo* Game::getTeamById(uint16_t teamId) {
    if (teamId == INVALID_TEAM_ID)
        return nullptr;
    return teamAt(teamIndexOf(teamId));
}

// ---------------------------------------------------------------------------
// Predicates and mesh values

bool Game::isDedicatedServer() const {
    // DEDICATED_PEER_MESH satisfies both this test and isPeerToPeer, so the two must not be
    // treated as opposites.
    return mNetworkTopology == CLIENT_SERVER_DEDICATED || mNetworkTopology == DEDICATED_PEER_MESH;
}

bool Game::isPeerToPeer() const {
    return mNetworkTopology == PEER_TO_PEER_FULL_MESH || mNetworkTopology == PEER_TO_PEER_PARTIAL_MESH ||
           mNetworkTopology == DEDICATED_PEER_MESH;
}

bool Game::isPlatformHost() const {
    // Needs a local player in the platform host's slot that is also active; a player merely
    // carrying that slot id does not count.
    return mLocalPlayer && mLocalPlayer->getSlotId() == getPlatformHostSlotId() && mLocalPlayer->isActive();
}

uint32_t Game::getMeshEndpointCapacity(uint16_t& publicCapacity, uint16_t& privateCapacity) const {
    publicCapacity = mPlayerCapacity[SLOT_PUBLIC];
    privateCapacity = mPlayerCapacity[SLOT_PRIVATE];
    return getPlayerCapacityTotal();
}

bool Game::isLocalUserActive() const {
    Player* local = getPlayerById(getLocalUserId());
    // A local user id of 0 stands for no user, so it never counts as active, whatever the lookup
    // found.
    return getLocalUserId() != 0 && local && local->isActive();
}

// ---------------------------------------------------------------------------
// Notifications

void Game::onNotifyPlayerJoiningQueue(const ReplicatedGamePlayer& rep) {
    // The local user's own entry is not added by this notification. An id of 0 is no user, so the
    // comparison is then skipped.
    if (getLocalUserId() != 0 && rep.getPlayerId() == getLocalUserId())
        return;
    Player* player = addPlayer(rep);
    Debug::Logf("[GAME] Notification that player(%d:%s) joined queue for game(%u:%s).\n", int(rep.getPlayerId()),
                player ? player->getName() : "", mGameId, getName());
}

void Game::onNotifyPlayerJoiningFromQueue(const ReplicatedGamePlayer& rep, GameSetupContext* context) {
    // The game takes ownership of the new context and destroys the old one. When both are the same
    // object it must not be destroyed, as it is about to be kept.
    if (mGameSetupContext != context)
        clearGameSetupContext();
    mGameSetupContext = context;
    if (!addPlayer(rep))
        Debug::Logf("[GAME] Unable to add joining player from queue for game(%u:%s).\n", mGameId, getName());
}

void Game::onNotifyPlayerJoining(const ReplicatedGamePlayer& rep) {
    if (getLocalUserId() != 0 && rep.getPlayerId() == getLocalUserId())
        return;
    Player* existing = getPlayerById(rep.getPlayerId());
    // Read before addPlayer, which overwrites the state when it promotes the player. Someone
    // unknown counts as connecting, so only a player seen as queued gets the joined-from-queue
    // event below.
    PlayerState noted = existing ? existing->getPlayerState() : ACTIVE_CONNECTING;
    Debug::Logf("[GAME] Notification that player(%d:%s) is joining game(%u:%s).\n", int(rep.getPlayerId()),
                rep.getPlayerName(), mGameId, getName());
    Player* player = addPlayer(rep);
    if (!player)
        return;
    if (noted == QUEUED && rep.getPlayerState() == ACTIVE_CONNECTING)
        dispatch(&GameListener::onPlayerJoinedFromQueue, player);
    if (player->isQueued())
        return;  // a queued player gets no connection
    // The topology host connects to every newcomer. Anyone else needs a local player that has left
    // the queue, because a waiting player takes no part in the mesh.
    if (!isTopologyHost()) {
        // The lookup by id is the fallback for when mLocalPlayer is not set.
        Player* local = mLocalPlayer ? mLocalPlayer : getPlayerById(getLocalUserId());
        if (!local || local->isQueued())
            return;
    }
    initiatePlayerConnections(player);
}

void Game::onNotifyPlayerJoinComplete(const NotifyPlayerJoinCompleted& notification) {
    // The player is expected to be known from an earlier joining notification; this one adds
    // nobody and only passes the event on.
    Player* player = getPlayerById(notification.getPlayerId());
    if (!player) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyPlayerJoinCompleted for unknown player(%u).\n", mGameId,
                    notification.getPlayerId());
        return;
    }
    Debug::Logf("[GAME] Player(%d:%s) has joined game(%d)'s peer network mesh.\n", int(notification.getPlayerId()),
                player->getName(), int(notification.getGameId()));
    dispatch(&GameListener::onPlayerJoinComplete, player);
}

// Unlinks the player, tells the listeners, closes its connection and frees it last, because
// listeners and adapter are both given the pointer. If the local player is the one removed, the
// whole game goes with it.
void Game::onPlayerRemoved(uint32_t playerId, PlayerRemovedReason reason, uint16_t titleContext) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: dropping async NotifyPlayerRemoved for unknown player(%u)", playerId);
        return;
    }
    Debug::Logf("[GAME] %s Player(%d:%s) removed from game(%u) due to %s\n",
                player->isLocalPlayer() ? "Local" : "External", int(playerId), player->getName(), mGameId,
                PlayerRemovedReasonToString(reason));
    // Taken before the removal, which clears the host pointer if the host is the one leaving, so
    // the steps below work with the role held until now.
    bool wasTopologyHost = isTopologyHost();
    // Queued means held in the queue: a state notification moves no player.
    const bool wasQueued = getQueuedPlayerIndex(player) != 0xFFFF;
    // Listeners find the player already gone from the roster while the object they are handed is
    // still readable.
    removePlayerFromRoster(player);
    dispatch(&GameListener::onPlayerRemoved, this, static_cast<const Player*>(player), reason, titleContext);
    if (wasQueued)
        dispatch(&GameListener::onQueueChanged, this);
    // freePlayer has not run yet, so mLocalPlayer still holds its old value and the comparison is
    // valid.
    if (player == mLocalPlayer) {
        freePlayer(player);
        // Destroys this game: nothing of it is touched afterwards.
        mGameManagerApi->destroyLocalGame(this, wasTopologyHost, !wasQueued);
        return;
    }
    VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter();
    // A queued player was never connected, so there is nothing to close. The host drops the player
    // from its side; another member does so only if it has left the queue itself. Both pass an
    // empty callback, as nothing waits for the result.
    if (adapter && !wasQueued) {
        if (wasTopologyHost)
            adapter->hostDisconnectPlayer(getUserIndex(), player, VexorNetworkAdapter::GameNetworkAdapter::IdCb());
        else if (mLocalPlayer && !mLocalPlayer->isQueued())
            adapter->peerDisconnectPlayer(getUserIndex(), player, VexorNetworkAdapter::GameNetworkAdapter::IdCb());
    }
    freePlayer(player);
}

void Game::onNotifyQueueChanged(const PlayerIdList& playerIds) {
    PlayerQueue queue(MEM_GROUP_FRAMEWORK_TEMP, "Game::onNotifyQueueChanged::newPlayerQueue");
    queue.reserve(mQueuedPlayers.size());
    auto holds = [&queue](const Player* player) {
        for (const Player* held : queue) {
            if (held == player)
                return true;
        }
        return false;
    };
    // Each queued player once, in the list's order; those it leaves out keep
    // their order at the end, so nobody drops out of the queue unfreed.
    for (uint32_t playerId : playerIds) {
        // With A, B, C in the queue and a list naming C, an unknown id and C again, the new order
        // is C, A, B. Ids that are not in the queue are skipped.
        Player* player = getQueuedPlayerById(playerId);
        if (player && !holds(player))
            queue.push_back(player);
    }
    for (Player* player : mQueuedPlayers) {
        if (!holds(player))
            queue.push_back(player);
    }
    // The two loops give the same count unless a push_back failed for lack of memory. The old
    // order then stays, since a shorter copy would lose players. Listeners are told in either
    // case.
    if (queue.size() == mQueuedPlayers.size())
        mQueuedPlayers = queue;
    dispatch(&GameListener::onQueueChanged, this);
}

void Game::onNotifyHostMigrationStart(uint32_t newHostId, uint8_t newHostSlotId, HostMigrationType type) {
    Player* host = getPlayerById(newHostId);
    // Only an active player of this game can host it; a migration to anyone
    // else would leave the game without a host player and the network
    // pointed at nobody.
    if (host == nullptr || host->isQueued()) {
        Debug::Logf("[GAME] Warning: ignoring host migration to player(%u), not an active player of game(%u)\n",
                    newHostId, mGameId);
        return;
    }
    Debug::Logf("[GAME] Host migration started, new %s host(%d:%s) game(%u) migrationType(%d)\n",
                host->isLocalPlayer() ? "Local" : "External", int(newHostId), host->getName(),
                mGameId, int(type));
    // All host fields are set before the listeners and the adapter are called, as both are handed
    // this game and can read the new host from it.
    mIsMigrating = true;
    mHostMigrationType = type;
    // The combined type sets this flag and the topology flag below, and so moves both hosts to the
    // same new slot.
    mIsMigratingPlatformHost = type == PLATFORM_HOST_MIGRATION || type == TOPOLOGY_PLATFORM_HOST_MIGRATION;
    if (mIsMigratingPlatformHost)
        mPlatformHostSlotId = newHostSlotId;
    bool topology = type == TOPOLOGY_HOST_MIGRATION || type == TOPOLOGY_PLATFORM_HOST_MIGRATION;
    // Id, player pointer and slot change together. Updating only some of them would leave the
    // host's id and its player disagreeing.
    if (topology) {
        mTopologyHostId = newHostId;
        mTopologyHostPlayer = host;
        mTopologyHostSlotId = newHostSlotId;
    }
    dispatch(&GameListener::onHostMigrationStarted, this);
    VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter();
    if (!adapter)
        return;
    VexorNetworkAdapter::GameNetworkAdapter::IdCb done(mGameManagerApi, &GameManagerAPI::networkAdapterMigrateGameCb);
    // The combined type makes two adapter calls, the platform host's first, with the same
    // callback, so that callback has to cope with being called for each of them.
    if (mIsMigratingPlatformHost)
        adapter->migratePlatformHost(getUserIndex(), this, done);
    if (topology)
        adapter->migrateTopologyHost(getUserIndex(), this, done);
}

void Game::onNotifyHostMigrationFinish() {
    mIsMigrating = false;
    Debug::Log("[GAME] Host migration finished\n");
    // The platform flag is cleared only after this event, so a listener can still see which kind
    // of migration ended, while mIsMigrating already says that it is over.
    dispatch(&GameListener::onHostMigrationEnded, this);
    mIsMigratingPlatformHost = false;
}

void Game::initPlatformHostSlotId(uint8_t slotId) {
    Debug::Logf("[GAME] Platform host initialized with SlotId(%d)\n", int(slotId));
    mPlatformHostSlotId = slotId;
}

void Game::onNotifyGameAttributeChanged(const AttributeMap& attributes) {
    Debug::Logf("[GAME] Game(%u) updating %d game attribute(s).\n", mGameId, int(attributes.size()));
    // Merges: names present in the notification are added or overwritten, the others keep their
    // values. Listeners are handed just the changed entries.
    for (const auto& entry : attributes)
        mGameAttributeMap[entry.first] = entry.second;
    dispatch(&GameListener::onGameAttributeUpdated, this, &attributes);
}

void Game::onNotifyPlayerAttributeChanged(uint32_t playerId, const AttributeMap& attributes) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyPlayerAttributeChanged for unknown local player(%d).\n",
                    mGameId, int(playerId));
        return;
    }
    player->onNotifyPlayerAttributeChanged(attributes);
}

void Game::onNotifyPlayerCustomDataChanged(uint32_t playerId, const TdfBlob& customData) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping onNotifyPlayerCustomDataChanged for unknown local player(%d).\n",
                    mGameId, int(playerId));
        return;
    }
    player->onNotifyPlayerCustomDataChanged(customData);
}

void Game::onNotifyGameStateChanged(GameState state) {
    // A repeated state must not start or end the network game again, nor repeat the events to the
    // title.
    if (state == mGameState) {
        Debug::Logf("[GAME] Warning: Ignoring GameStateChanged notification; game(%d) is already in the updated "
                    "state(%s)\n",
                    int(mGameId), GameStateToString(state));
        return;
    }
    Debug::Logf("[GAME] Advancing game state %s => %s for game(%u)\n", GameStateToString(mGameState),
                GameStateToString(state), mGameId);
    // Stored before the switch, so listeners and replaySetup already see the new state.
    mGameState = state;
    VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter();
    switch (state) {
    case INITIALIZING:
        dispatch(&GameListener::onGameReset, this);
        break;
    case PRE_GAME:
        dispatch(&GameListener::onPreGame, this);
        break;
    case IN_GAME:
        // The adapter is called only when the local user is an active player. The listeners are
        // told regardless, and after the adapter.
        if (adapter && isLocalUserActive())
            adapter->startGame(getUserIndex(), this, VexorNetworkAdapter::GameNetworkAdapter::MeshCb());
        dispatch(&GameListener::onGameStarted, this);
        break;
    case POST_GAME:
        if (adapter && isLocalUserActive())
            adapter->endGame(getUserIndex(), this, VexorNetworkAdapter::GameNetworkAdapter::MeshCb());
        dispatch(&GameListener::onGameEnded, this);
        break;
    case RESETABLE:
        dispatch(&GameListener::onReturnDServerToPool, this);
        break;
    case REPLAY_SETUP:
        replaySetup();
        break;
    // Other states are recorded above without an event.
    default:
        break;
    }
}

void Game::onNotifyGameSettingsChanged(const GameSettings& settings) {
    // Replaces the whole set of bits rather than merging, so a setting absent from the
    // notification is turned off.
    mGameSettings.setBits(settings.getBits());
    dispatch(&GameListener::onGameSettingUpdated, this);
}

void Game::onNotifyGameCapacityChanged(const SlotCapacities& slotCapacities, const TeamCapacityList& teamCapacities) {
    // Slots beyond the end of the received list get capacity 0 instead of keeping their old one.
    for (uint32_t slot = SLOT_PUBLIC; slot < MAX_SLOT_TYPE; ++slot)
        mPlayerCapacity[slot] = slot < slotCapacities.size() ? slotCapacities[slot] : 0;
    if (teamCapacities.size() != mTeamInfoVector.size()) {
        Debug::Logf("[GAME] Game(%u:%s): updating Game team capacities - mismatch in team count. Local game object "
                    "has %u teams, notification has %u teams.\n",
                    mGameId, getName(), unsigned(mTeamInfoVector.size()), unsigned(teamCapacities.size()));
        return;
    }
    // Every team, not every distinct id: several teams may share one id.
    for (uint32_t index = 0; index < mTeamInfoVector.size(); ++index) {
        // A null entry leaves that team's id and capacity as they were.
        if (const TeamCapacity* capacity = teamCapacities[index]) {
            mTeamInfoVector[index].teamId = capacity->getTeamId();
            mTeamInfoVector[index].teamCapacity = capacity->getTeamCapacity();
        }
    }
    rebuildTeamIndexMap();
    if (VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter())
        adapter->updateCapacity(this);
    Debug::Logf("[GAME] Game(%u:%s): updating Game slot capacities (total: %d, public: %d private: %d)\n", mGameId,
                getName(), int(getPlayerCapacityTotal()), int(mPlayerCapacity[SLOT_PUBLIC]),
                int(mPlayerCapacity[SLOT_PRIVATE]));
    dispatch(&GameListener::onPlayerCapacityUpdated, this);
}

void Game::onNotifyGameReset(const ReplicatedGameData& data) {
    mIgnoreEntryCriteriaWithInvite = data.getIgnoreEntryCriteriaWithInvite() != 0;
    mUUID.set(data.getUUID());
    initGameBaseData(data);
    // The host player follows the new host id; the new teams start empty and
    // the active players are counted in again.
    mTopologyHostPlayer = getActivePlayerById(mTopologyHostId);
    for (const auto& entry : mActivePlayers) {
        if (entry.second->getTeamIndex() != INVALID_TEAM_ID) {
            if (TeamInfo* team = getTeamByIndex(entry.second->getTeamIndex()))
                ++team->teamSize;
        }
    }
    data.getPersistedGameIdSecret().copyInto(mPersistedGameIdSecret);
    // The UUID keys the game's peer tunnel: only its length is shown.
    Debug::Logf("[GAME] Resetting game(%u:%s) UUID of %u characters\n", mGameId, getName(),
                unsigned(std::strlen(getUUID())));
    // Called once ids, teams, host and secret are in place, because the adapter is given the game
    // itself. The listeners follow.
    if (VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter())
        adapter->resetGame(this, VexorNetworkAdapter::GameNetworkAdapter::ErrorCb());
    dispatch(&GameListener::onGameReset, this);
}

void Game::onNotifyGamePlayerStateChanged(uint32_t playerId, PlayerState state) {
    Player* player = getPlayerById(playerId);
    if (!player) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyGamePlayerStateChanged for unknown local player(%d).\n",
                    mGameId, int(playerId));
        return;
    }
    player->onNotifyGamePlayerStateChanged(state);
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
    // INVALID_TEAM_ID as an index means no team, so a player can be moved out of its team without
    // naming a new one.
    if (teamIndex != INVALID_TEAM_ID) {
        newTeam = getTeamByIndex(teamIndex);
        if (!newTeam) {
            Debug::Logf("[Game] Warning: Game (%u) dropping onNoityfPlayerTeamChanged for unknown new team(%u)\n",
                        mGameId, unsigned(teamId));
            return;
        }
    }
    TeamInfo* previousTeam = nullptr;
    if (player->getTeamIndex() != INVALID_TEAM_ID) {
        previousTeam = getTeamByIndex(player->getTeamIndex());
        if (!previousTeam) {
            Debug::Logf("[Game] Warning: Game (%u) dropping onNoityfPlayerTeamChanged for unknown previous team(%u)\n",
                        mGameId, unsigned(player->getTeamIndex()));
            return;
        }
    }
    // Only active players count in a team's size.
    auto seat = mActivePlayers.find(player->getSlotId());
    // The slot must hold this very player. A queued player may carry the slot id of somebody who
    // is seated.
    bool counted = seat != mActivePlayers.end() && seat->second == player;
    // Moving a player to the team it is already in cancels out: a size of 3 goes to 4 and back to
    // 3. The guard below keeps a size of 0 from wrapping.
    if (counted && newTeam)
        ++newTeam->teamSize;
    if (counted && previousTeam && previousTeam->teamSize > 0)
        --previousTeam->teamSize;
    // Comes last because the player's old team index was needed to find the previous team.
    player->onNotifyGamePlayerTeamChanged(teamIndex, teamId);
}

void Game::onNotifyGameTeamIdChanged(uint16_t teamIndex, uint16_t newTeamId) {
    TeamInfo* team = getTeamByIndex(teamIndex);
    if (!team) {
        Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyGameTeamIdChanged for unknown local team(%d).\n",
                    mGameId, int(teamIndex));
        return;
    }
    team->teamId = newTeamId;
    // Rebuilt rather than edited: other teams may still carry the old id.
    rebuildTeamIndexMap();
    dispatch(&GameListener::onGameTeamIdUpdated, this, teamIndex, newTeamId);
}

void Game::onNotifyGameAdminListChange(uint32_t adminPlayerId, UpdateAdminListOperation operation,
                                       uint32_t updaterId) {
    // May be null. Adding and migrating refuse that, but a removal goes through by id alone, so an
    // admin who has left the game can still be taken off the list.
    Player* admin = getPlayerById(adminPlayerId);
    // Gives a pointer into the list, or its end. It is valid only until the list changes, so each
    // case uses it before adding anything.
    auto find = [this](uint32_t playerId) {
        uint32_t* entry = mAdminList.begin();
        while (entry != mAdminList.end() && *entry != playerId)
            ++entry;
        return entry;
    };
    switch (operation) {
    case GM_ADMIN_ADDED:
        if (!admin) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for unknown player(%d).\n", mGameId,
                        int(adminPlayerId));
            return;
        }
        mAdminList.push_back(adminPlayerId);
        break;
    case GM_ADMIN_REMOVED: {
        uint32_t* entry = find(adminPlayerId);
        if (entry == mAdminList.end()) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for player(%u) (they're not an "
                        "admin)\n",
                        mGameId, adminPlayerId);
            return;
        }
        mAdminList.erase(entry);
        break;
    }
    case GM_ADMIN_MIGRATED: {
        // Both ends are checked before the list changes.
        uint32_t* updater = find(updaterId);
        if (updater == mAdminList.end()) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for player(%u) (they're not an "
                        "admin)\n",
                        mGameId, updaterId);
            return;
        }
        if (!admin) {
            Debug::Logf("[GAME] Warning: Game(%u) dropping NotifyAdminListChange for unknown player(%d).\n", mGameId,
                        int(adminPlayerId));
            return;
        }
        // The updater hands its place to the new admin. With 7 and 9 on the list, updater 7 and
        // new admin 12, the list then holds 9 and 12.
        mAdminList.erase(updater);
        mAdminList.push_back(adminPlayerId);
        break;
    }
    default:
        return;
    }
    // Reached only when the list has changed. After a removal the player passed here can be null,
    // so listeners must allow for that.
    dispatch(&GameListener::onAdminListChanged, this, static_cast<const Player*>(admin), operation, updaterId);
}

// ---------------------------------------------------------------------------
// Peer mesh hand-off

void Game::startJoiningPeerMesh() {
    VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter();
    // For a game that is already running when the local player joins: the adapter is started here,
    // since a repeated IN_GAME notification would be ignored.
    if (adapter && mGameState == IN_GAME)
        adapter->startGame(getUserIndex(), this, VexorNetworkAdapter::GameNetworkAdapter::MeshCb());
    // Passing the local player as the joining one makes it connect to the others instead of the
    // others to it.
    initiatePlayerConnections(mLocalPlayer);
}

// Picks the adapter call from the topology and from who is joining. Without a joining player or an
// adapter nothing happens. Each call reports to gameNetworkConnectToPlayerCb.
void Game::initiatePlayerConnections(const Player* joiningPlayer) {
    if (!joiningPlayer)
        return;
    VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter();
    const uint32_t userIndex = getUserIndex();
    const bool peerToPeer = isPeerToPeer();
    Debug::Logf("[GAME] Initiating %s %s connection for local player(%u:%s) and joining player(%u:%s).\n",
                peerToPeer ? "p2p" : "c/s", !peerToPeer && isTopologyHost() ? "host" : "",
                mLocalPlayer ? mLocalPlayer->getId() : 0u, mLocalPlayer ? mLocalPlayer->getName() : "n/a",
                joiningPlayer->getId(), joiningPlayer->getName());
    if (!adapter)
        return;
    VexorNetworkAdapter::GameNetworkAdapter::IdCb done(this, &Game::gameNetworkConnectToPlayerCb);
    if (peerToPeer) {
        // In a mesh with local player A and members B and C, a newcomer D leads to one connection,
        // to D. When A itself is joining, the code below connects to B and to C.
        if (joiningPlayer != mLocalPlayer) {
            adapter->peerConnectPlayer(userIndex, joiningPlayer, done);
            return;
        }
        // The members are taken first: the walk never depends on what a
        // completion called inside a connect call does.
        PlayerQueue members(MEM_GROUP_FRAMEWORK_TEMP, "Game::initiatePlayerConnections::members");
        members.reserve(mActivePlayers.size());
        for (const auto& entry : mActivePlayers) {
            if (entry.second != mLocalPlayer)
                members.push_back(entry.second);
        }
        for (Player* member : members) {
            Debug::Logf("[GAME] Player(%d:%s) in Slot %d joining p2p.\n", int(member->getId()), member->getName(),
                        int(member->getSlotId()));
            adapter->peerConnectPlayer(userIndex, member, done);
        }
    } else if (isTopologyHost()) {
        // The host does not connect to itself, so its own joining needs no call.
        if (joiningPlayer != mLocalPlayer)
            adapter->hostConnectPlayer(userIndex, joiningPlayer, done);
    } else {
        // A client of a client-server game passes the joining player on whether it is local or
        // not, and leaves the choice of connection to the adapter.
        adapter->peerConnectPlayer(userIndex, joiningPlayer, done);
    }
}

void Game::gameNetworkConnectToPlayerCb(VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error,
                                        unsigned int playerId) {
    // Success is only logged. A failure is reported to the server, which is told that the player
    // is disconnected; the local roster is left as it is.
    if (error == 0) {
        Debug::Logf("[GAME] GameNetworkAdapter gameNetworkConnectToPlayerCb for player(%d)\n", int(playerId));
        return;
    }
    Debug::Logf("[GAME] GameNetworkaAdapter couldn't connect to player(%d), notifying vexorServer adapter errorCode: "
                "%u\n",
                int(playerId), unsigned(error));
    GameManager* component = mGameManagerApi->getGameManagerComponent();
    if (!component)
        return;
    UpdateMeshConnectionRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    // Adding the entry can fail for lack of memory; the request then goes out without a status.
    if (PlayerConnectionStatus* status = request.getMeshConnectionStatusList().pull_back()) {
        status->setTargetPlayer(playerId);
        status->setPlayerNetConnectionStatus(DISCONNECTED);
    }
    component->updateMeshConnection(request, GameManager::UpdateMeshConnectionCb(this, &Game::updateMeshConnectionCb),
                                    JobId(), kTimeoutMs);
}

// Nothing depends on the server's answer to the report, so the reply is dropped.
void Game::updateMeshConnectionCb(VexorError, JobId) {}

void Game::replaySetup() {
    // REPLAY_SETUP reaches every member, but only the platform host asks its adapter to set up the
    // replay.
    if (!isPlatformHost())
        return;
    Debug::Logf("[GAME] replaySetup: I am the platform host of game(%u); calling adapter for reply.\n", mGameId);
    if (VexorNetworkAdapter::GameNetworkAdapter* adapter = getNetworkAdapter())
        adapter->replayGame(this, VexorNetworkAdapter::GameNetworkAdapter::ErrorCb(this, &Game::internalReplaySetupCb));
}

void Game::internalReplaySetupCb(VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError) {
    if (isPlatformHost())
        Debug::Logf("[GAME] replaySetup: received internalReplaySetupCb(%u) in non-Xbox platform.\n", mGameId);
}

// ---------------------------------------------------------------------------
// Title operations

uint32_t Game::park(const FunctorBase& callback) { return mParked.park(*getScheduler(), callback); }

// Answers a title call through the scheduler instead of from inside it, so the title is not
// re-entered while still making the call. The game is the associated object, so its destructor
// cancels the answer. Without a scheduler the callback is not called.
void Game::reportLater(const ChangeGameStateCb& callback, VexorError error, Game* game) {
    if (JobScheduler* scheduler = getScheduler())
        scheduler->scheduleFunctor(callback, error, game, this);
}

template <typename Callback, typename Value>
void Game::reportValueLater(const Callback& callback, VexorError error, Value value) {
    // The same as reportLater, for callbacks that also take a player or a user id.
    if (JobScheduler* scheduler = getScheduler())
        scheduler->scheduleFunctor(callback, error, this, value, this);
}

namespace {

// The proxy of a game that can send, else the local result that says why not.
template <typename Report>
GameManager* senderOf(GameManagerAPI* api, Report report) {
    GameManager* component = api->getGameManagerComponent();
    // The scheduler is tested too because park dereferences it. Callers park only after this check
    // has passed, so a refused call leaves no functor behind.
    if (!component || !api->getScheduler()) {
        report(SDK_ERR_NOT_CONNECTED);
        return nullptr;
    }
    return component;
}

}  // namespace

// Asks the server for the state; mGameState changes when onNotifyGameStateChanged arrives, not
// here and not with the reply. Only a move to the current state is refused locally, so the named
// wrappers below add their own checks.
void Game::advanceGameState(GameState newState, const ChangeGameStateCb& callback) {
    if (mGameState == newState) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, this);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    AdvanceGameStateRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setNewGameState(newState);
    // park stores the title's functor and gives an id that travels with the request;
    // changeGameStateCb uses that id to find the functor again. The other requests follow the same
    // pattern.
    component->advanceGameState(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::changeGameStateCb),
                                park(callback), JobId(), kTimeoutMs);
}

void Game::initGameComplete(const ChangeGameStateCb& callback) {
    // The normal course is INITIALIZING to PRE_GAME here, then IN_GAME through startGame and
    // POST_GAME through endGame. Each wrapper accepts only its own starting state.
    if (mGameState != INITIALIZING) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, this);
        return;
    }
    advanceGameState(PRE_GAME, callback);
}

void Game::startGame(const ChangeGameStateCb& callback) {
    if (mGameState != PRE_GAME) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, this);
        return;
    }
    advanceGameState(IN_GAME, callback);
}

void Game::endGame(const ChangeGameStateCb& callback) {
    if (mGameState != IN_GAME) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, this);
        return;
    }
    advanceGameState(POST_GAME, callback);
}

void Game::resetDedicatedServer(const ChangeGameStateCb& callback) {
    // The topology is checked before the state, so a game of the wrong kind gets that error
    // whatever state it is in.
    if (!isDedicatedServer()) {
        reportLater(callback, GAMEMANAGER_ERR_DEDICATED_SERVER_ONLY_ACTION, this);
        return;
    }
    // Leads from RESETABLE back to INITIALIZING, from where initGameComplete can open the game
    // again.
    if (mGameState != RESETABLE) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, this);
        return;
    }
    advanceGameState(INITIALIZING, callback);
}

void Game::replayGame(const ChangeGameStateCb& callback) {
    // Only a finished game can be replayed. This is a request of its own, not a state change asked
    // for by the client.
    if (mGameState != POST_GAME) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, this);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    ReplayGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    component->replayGame(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::changeGameStateCb),
                          park(callback), JobId(), kTimeoutMs);
}

void Game::returnDedicatedServerToPool(const ChangeGameStateCb& callback) {
    if (!isDedicatedServer()) {
        reportLater(callback, GAMEMANAGER_ERR_DEDICATED_SERVER_ONLY_ACTION, this);
        return;
    }
    // A running game has to end before the server can go back to the pool, and one that is already
    // RESETABLE is refused as well.
    if (mGameState != PRE_GAME && mGameState != INITIALIZING && mGameState != POST_GAME) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, this);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    ReturnDedicatedServerToPoolRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    component->returnDedicatedServerToPool(
        request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::changeGameStateCb), park(callback), JobId(),
        kTimeoutMs);
}

// Sends at most one request at a time: mIsDestructing is shared with leaveGame, so neither call
// can overtake the other.
void Game::destroyGame(GameDestructionReason reason, const ChangeGameStateCb& callback) {
    if (mIsDestructing) {
        Debug::Logf("[GAME] Warning: calling Game::destroyGame on a game that's already destructing (GameId: %u)...\n",
                    mGameId);
        // Here the callback gets a null game, unlike the other refusals, so a title must not use
        // the pointer without a check.
        reportLater(callback, ERR_SYSTEM, nullptr);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    // Set only once the request can be sent. Setting it earlier would block every later attempt
    // after a plain lack of connection.
    mIsDestructing = true;
    Debug::Logf("[GAME] Attempting to destroy game(%u) reason: %s\n", mGameId, GameDestructionReasonToString(reason));
    DestroyGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setDestructionReason(reason);
    component->destroyGame(request,
                           RpcJob1<DestroyGameResponse, void, uint32_t>::FunctorType(this, &Game::destroyGameCb),
                           park(callback), JobId(), kTimeoutMs);
}

void Game::destroyGameCb(const DestroyGameResponse*, VexorError error, JobId, uint32_t directoryId) {
    // A refused request clears the flag, so the title may try again.
    if (error != ERR_OK)
        mIsDestructing = false;
    // The title is answered first because its callback is given the game, which the call below
    // frees.
    mParked.call<ChangeGameStateCb>(getScheduler(), directoryId, error, this);
    if (error == ERR_OK) {
        // Frees this game: nothing of it is touched afterwards.
        mGameManagerApi->destroyLocalGame(this, isTopologyHost(), !mLocalPlayer || !mLocalPlayer->isQueued());
    }
}

void Game::leaveGame(const ChangeGameStateCb& callback, const UserGroup* userGroup) {
    // A dedicated server without a local player has nobody to remove and has to use destroyGame
    // instead.
    if (!mLocalPlayer) {
        Debug::Log("[GAME] Error: attempting to leave a game that you're not a member of.\n");
        reportLater(callback, GAMEMANAGER_ERR_PLAYER_NOT_FOUND, this);
        return;
    }
    if (mIsDestructing) {
        Debug::Log("[GAME] Error: attempting to leave a game that you're already leaving (or is being destroyed).\n");
        reportLater(callback, ERR_SYSTEM, this);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    Debug::Logf("[GAME] Local player(%d:%s) leaving game(%u)\n", int(mLocalPlayer->getId()), mLocalPlayer->getName(),
                mGameId);
    // From here on a second leaveGame, or a destroyGame, is refused until the reply brings an
    // error.
    mIsDestructing = true;
    RemovePlayerRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setPlayerId(mLocalPlayer->getId());
    RpcJob1<void, void, uint32_t>::FunctorType done(this, &Game::leaveGameCb);
    // With a group, the request carries the group's id and its own removal reason and goes out as
    // a different command; both commands answer to leaveGameCb.
    if (userGroup) {
        request.setPlayerRemovedReason(GROUP_LEFT);
        request.setGroupId(userGroup->getId());
        component->leaveGameByGroup(request, done, park(callback), JobId(), kTimeoutMs);
    } else {
        request.setPlayerRemovedReason(PLAYER_LEFT);
        component->removePlayer(request, done, park(callback), JobId(), kTimeoutMs);
    }
}

void Game::leaveGameCb(VexorError error, JobId, uint32_t directoryId) {
    // On success the flag stays set and the game stays alive. The removal notification for the
    // local player ends it, in onPlayerRemoved.
    if (error != ERR_OK)
        mIsDestructing = false;
    answerWithGame(error, directoryId);
}

void Game::kickPlayer(const Player* player, const KickPlayerCb& callback, bool ban, uint16_t titleContext) {
    // Active and queued players can both be kicked. The refusal hands the title back the same
    // pointer it passed in.
    if (!containsPlayer(player)) {
        reportValueLater(callback, GAMEMANAGER_ERR_PLAYER_NOT_FOUND, player);
        return;
    }
    // Removing the local player ends the local game, which leaveGame prepares for and this call
    // does not.
    if (player == mLocalPlayer) {
        Debug::Log("[GAME] Error: cannot kick yourself out of a game (use leaveGame instead).\n");
        reportValueLater(callback, GAMEMANAGER_ERR_INVALID_PLAYER_PASSEDIN, player);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportValueLater(callback, error, player); });
    if (!component)
        return;
    RemovePlayerRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setPlayerId(player->getId());
    request.setPlayerRemovedReason(ban ? PLAYER_KICKED_WITH_BAN : PLAYER_KICKED);
    request.setPlayerRemovedTitleContext(titleContext);
    // The player's id travels with the request instead of its pointer, because the player may be
    // freed before the reply arrives.
    component->removePlayer(
        request, RpcJob2<void, void, uint32_t, uint32_t>::FunctorType(this, &Game::internalRemovePlayerCallback),
        park(callback), player->getId(), JobId(), kTimeoutMs);
}

void Game::internalRemovePlayerCallback(VexorError error, JobId, uint32_t directoryId, uint32_t playerId) {
    // Looked up afresh: if the removal notification came before the reply, the title gets a null
    // player along with the result.
    mParked.call<KickPlayerCb>(getScheduler(), directoryId, error, this,
                               static_cast<const Player*>(getPlayerById(playerId)));
}

void Game::banUser(uint32_t userId, const BanPlayerCb& callback, uint16_t titleContext) {
    // Unlike kickPlayer this takes a user id and asks for no membership, so someone who is not in
    // the game can be banned too.
    if (mLocalPlayer && mLocalPlayer->getId() == userId) {
        Debug::Log("[GAME] Error: cannot ban yourself from a game.\n");
        reportValueLater(callback, GAMEMANAGER_ERR_INVALID_PLAYER_PASSEDIN, userId);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportValueLater(callback, error, userId); });
    if (!component)
        return;
    BanPlayerRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setVexorId(userId);
    request.setPlayerRemovedTitleContext(titleContext);
    component->banPlayer(request,
                         RpcJob2<void, void, uint32_t, uint32_t>::FunctorType(this, &Game::internalBanUserCallback),
                         park(callback), userId, JobId(), kTimeoutMs);
}

void Game::internalBanUserCallback(VexorError error, JobId, uint32_t directoryId, uint32_t userId) {
    mParked.call<BanPlayerCb>(getScheduler(), directoryId, error, this, userId);
}

void Game::migrateHostToPlayer(const Player* player, const ChangeGameStateCb& callback) {
    if (!player) {
        reportLater(callback, ERR_SYSTEM, this);
        return;
    }
    // A game whose host player is unknown has a null pointer here, which never matches, so the
    // remaining checks decide.
    if (player == mTopologyHostPlayer) {
        Debug::Log("Game::migrateHostToPlayer(): Cannot migrate to current host.");
        reportLater(callback, GAMEMANAGER_ERR_INVALID_NEWHOST, this);
        return;
    }
    if (!isHostMigrationEnabled()) {
        Debug::Log("[GAME] host migration not supported as it is turned off for this game.");
        reportLater(callback, GAMEMANAGER_ERR_MIGRATION_NOT_SUPPORTED, this);
        return;
    }
    // Comes before the player's id is used in the request, so a player of another game is refused
    // without anything being sent.
    if (!containsPlayer(player)) {
        Debug::Log("[GAME] Game::migrateHostToPlayer(): New host suggested is not a member of the game.");
        reportLater(callback, GAMEMANAGER_ERR_INVALID_NEWHOST, this);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    MigrateHostRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setNewHostPlayer(player->getId());
    component->migrateGame(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::migrateHostCb),
                           park(callback), JobId(), kTimeoutMs);
}

// The one path behind adding, removing and migrating an admin; the command only selects the call
// at the end. The list itself changes in onNotifyGameAdminListChange.
void Game::sendAdminListChange(uint16_t command, Player* player, const ChangePlayerAdminListCb& callback) {
    if (!containsPlayer(player)) {
        reportValueLater(callback, GAMEMANAGER_ERR_PLAYER_NOT_FOUND, player);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportValueLater(callback, error, player); });
    if (!component)
        return;
    UpdateAdminListRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setAdminPlayerId(player->getId());
    RpcJob2<void, void, uint32_t, uint32_t>::FunctorType done(this, &Game::internalUpdateAdminPlayerCb);
    uint32_t directoryId = park(callback);
    // Any command other than add and remove ends in a migration, so a new command needs a branch
    // of its own.
    if (command == GameManager::CMD_ADDADMINPLAYER)
        component->addAdminPlayer(request, done, directoryId, player->getId(), JobId(), kTimeoutMs);
    else if (command == GameManager::CMD_REMOVEADMINPLAYER)
        component->removeAdminPlayer(request, done, directoryId, player->getId(), JobId(), kTimeoutMs);
    else
        component->migrateAdminPlayer(request, done, directoryId, player->getId(), JobId(), kTimeoutMs);
}

void Game::addPlayerToAdminList(Player* player, const ChangePlayerAdminListCb& callback) {
    sendAdminListChange(GameManager::CMD_ADDADMINPLAYER, player, callback);
}

void Game::removePlayerFromAdminList(Player* player, const ChangePlayerAdminListCb& callback) {
    sendAdminListChange(GameManager::CMD_REMOVEADMINPLAYER, player, callback);
}

void Game::migratePlayerAdminList(Player* player, const ChangePlayerAdminListCb& callback) {
    sendAdminListChange(GameManager::CMD_MIGRATEADMINPLAYER, player, callback);
}

void Game::internalUpdateAdminPlayerCb(VexorError error, JobId, uint32_t directoryId, uint32_t playerId) {
    // As with a kick, the player is looked up by id again and may be null if it left in the
    // meantime.
    mParked.call<ChangePlayerAdminListCb>(getScheduler(), directoryId, error, this, getPlayerById(playerId));
}

void Game::setPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE], const ChangeGameStateCb& callback) {
    // The empty list has to match the game's number of team ids, so for a game with teams this
    // overload is answered with the vector size error. Such games need the overload that takes
    // team capacities.
    TeamCapacityList none(Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP), MEM_GROUP_FRAMEWORK_TEMP,
                          "TEMP_TdfStructVector");
    setPlayerCapacityInternal(slotCapacities, none, callback);
}

void Game::setPlayerCapacity(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE], const TeamCapacityList& teamCapacities,
                             const ChangeGameStateCb& callback) {
    setPlayerCapacityInternal(slotCapacities, teamCapacities, callback);
}

// Runs every check locally and sends only a request that passes them all. The first failing check
// picks the error, so their order decides what the title sees.
void Game::setPlayerCapacityInternal(const uint16_t (&slotCapacities)[MAX_SLOT_TYPE],
                                     const TeamCapacityList& teamCapacities, const ChangeGameStateCb& callback) {
    SetPlayerCapacityRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    // Totals in 32 bits: two 16-bit capacities may add up past 65535.
    uint32_t slotTotal = 0;
    bool changed = false;
    bool tooSmall = false;
    for (uint32_t slot = SLOT_PUBLIC; slot < MAX_SLOT_TYPE; ++slot) {
        slotTotal += slotCapacities[slot];
        changed = changed || slotCapacities[slot] != mPlayerCapacity[slot];
        // A slot type may not shrink below the players seated in it: with 5 public players, a
        // public capacity of 4 is too small. The loop stops at the first such slot, and the error
        // is reported further down.
        tooSmall = slotCapacities[slot] < mPlayerSlotCounts[slot];
        // The request's own list may be shorter than the number of slot types; the guard keeps the
        // write inside it.
        if (slot < request.getSlotCapacities().size())
            request.getSlotCapacities()[slot] = slotCapacities[slot];
        if (tooSmall)
            break;
    }
    if (slotTotal == 0) {
        reportLater(callback, GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO, this);
        return;
    }
    if (teamCapacities.size() != getTeamIdCount()) {
        reportLater(callback, GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE, this);
        return;
    }
    if (!teamCapacities.empty()) {
        uint32_t teamTotal = 0;
        // Null entries are skipped and add nothing to the total. Each team must also have room for
        // its present members.
        for (const TeamCapacity* team : teamCapacities) {
            if (!team)
                continue;
            teamTotal += team->getTeamCapacity();
            tooSmall = tooSmall || team->getTeamCapacity() < getTeamSize(team->getTeamId());
        }
        // Every place belongs to a team: 8 public and 2 private slots need team capacities that
        // add up to 10, such as 5 and 5.
        if (teamTotal != slotTotal) {
            reportLater(callback, GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID, this);
            return;
        }
    }
    if (tooSmall) {
        reportLater(callback, GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL, this);
        return;
    }
    // The maximum comes from the game's data and is not raised by this request.
    if (slotTotal > mMaxPlayerCapacity) {
        reportLater(callback, GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_LARGE, this);
        return;
    }
    // Unchanged slots count as done without a request, but only in a game without teams: team
    // capacities are not compared with the current ones, so a list of them is sent even if nothing
    // differs.
    if (teamCapacities.empty() && !changed) {
        reportLater(callback, ERR_OK, this);
        return;
    }
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    request.setGameId(mGameId);
    request.getTeamCapacities() = teamCapacities;
    component->setPlayerCapacity(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::setPlayerCapacityCb),
                                 park(callback), JobId(), kTimeoutMs);
}

// Sends just the given attributes. The local map follows in onNotifyGameAttributeChanged, so
// reading a value straight after this call still gives the old one.
void Game::sendGameAttributes(const AttributeMap& attributes, const ChangeGameStateCb& callback) {
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    SetGameAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.getGameAttributes() = attributes;
    component->setGameAttributes(request,
                                 RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::internalSetGameAttributeCb),
                                 park(callback), JobId(), kTimeoutMs);
}

void Game::setGameAttributeMap(const AttributeMap* attributes, const ChangeGameStateCb& callback) {
    // A null map is an error, while an empty one succeeds without a request because there is
    // nothing to change.
    if (!attributes) {
        reportLater(callback, ERR_SYSTEM, this);
        return;
    }
    if (attributes->empty()) {
        reportLater(callback, ERR_OK, this);
        return;
    }
    sendGameAttributes(*attributes, callback);
}

void Game::setGameAttributeValue(const char* name, const char* value, const ChangeGameStateCb& callback) {
    // The value is compared with the local copy; an attribute that already holds it is answered
    // with success and costs no request.
    if (HoldsAttributeValue(mGameAttributeMap, name, value)) {
        reportLater(callback, ERR_OK, this);
        return;
    }
    AttributeMap one(Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP), MEM_GROUP_FRAMEWORK_TEMP,
                     "Game::setGameAttributeValue::attributes");
    SetAttributeValue(one, name, value);
    sendGameAttributes(one, callback);
}

// The team is named in one of two ways: by index, with 0 as the old id, or by its old id, with
// INVALID_TEAM_ID as the index.
void Game::sendTeamIdChange(uint16_t teamIndex, uint16_t oldTeamId, uint16_t newTeamId,
                            const ChangeGameStateCb& callback) {
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    ChangeTeamIdRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.setTeamIndex(teamIndex);
    request.setOldTeamId(oldTeamId);
    request.setNewTeamId(newTeamId);
    component->changeGameTeamId(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::changeGameTeamIdCb),
                                park(callback), JobId(), kTimeoutMs);
}

void Game::changeTeamIdAtIndex(uint16_t teamIndex, uint16_t newTeamId, const ChangeGameStateCb& callback) {
    if (mTeamInfoVector.empty()) {
        reportLater(callback, GAMEMANAGER_ERR_TEAMS_DISABLED, this);
        return;
    }
    // INVALID_TEAM_ID is ruled out before the lookup, so it is never used as a real index.
    const TeamInfo* team = teamIndex == INVALID_TEAM_ID ? nullptr : getTeamByIndex(teamIndex);
    if (newTeamId == INVALID_TEAM_ID || !team) {
        reportLater(callback, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, this);
        return;
    }
    if (team->teamId == newTeamId) {
        reportLater(callback, ERR_OK, this);
        return;
    }
    // Naming the team by index stays unambiguous when several teams share an id. This path does
    // not refuse an id that another team already uses, as changeTeamId does.
    sendTeamIdChange(teamIndex, 0, newTeamId, callback);
}

void Game::changeTeamId(uint16_t oldTeamId, uint16_t newTeamId, const ChangeGameStateCb& callback) {
    if (mTeamInfoVector.empty()) {
        reportLater(callback, GAMEMANAGER_ERR_TEAMS_DISABLED, this);
        return;
    }
    if (oldTeamId == INVALID_TEAM_ID || newTeamId == INVALID_TEAM_ID) {
        reportLater(callback, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, this);
        return;
    }
    const TeamInfo* team = getTeamById(oldTeamId);
    // A team with members may not become unassigned; an empty one may.
    if (!team || (team->teamSize != 0 && newTeamId == UNASSIGNED_TEAM_ID)) {
        reportLater(callback, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, this);
        return;
    }
    // Any number of teams may be unassigned, so only a real id is tested for being taken already.
    if (newTeamId != UNASSIGNED_TEAM_ID && getTeamById(newTeamId)) {
        reportLater(callback, GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY, this);
        return;
    }
    if (oldTeamId == newTeamId) {
        reportLater(callback, ERR_OK, this);
        return;
    }
    sendTeamIdChange(INVALID_TEAM_ID, oldTeamId, newTeamId, callback);
}

void Game::setGameSettings(const GameSettings& settings, const ChangeGameStateCb& callback) {
    // Only a warning: unlike attributes and capacities, unchanged settings are still sent.
    if (settings.getBits() == mGameSettings.getBits())
        Debug::Log("[GAME] Warning: calling Game::setGameSettings without changing any settings from their current "
                   "values.\n");
    GameManager* component = senderOf(mGameManagerApi, [&](VexorError error) { reportLater(callback, error, this); });
    if (!component)
        return;
    SetGameSettingsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGameId);
    request.getGameSettings().setBits(settings.getBits());
    component->setGameSettings(request,
                               RpcJob1<void, void, uint32_t>::FunctorType(this, &Game::internalSetGameSettingsCb),
                               park(callback), JobId(), kTimeoutMs);
}

// The shared end of the plain requests: finds the title's functor by its id and calls it with the
// server's result and this game.
void Game::answerWithGame(VexorError error, uint32_t directoryId) {
    mParked.call<ChangeGameStateCb>(getScheduler(), directoryId, error, this);
}

// These replies change nothing in the game, not even on success; the new values come with the
// notifications.
void Game::changeGameStateCb(VexorError error, JobId, uint32_t directoryId) { answerWithGame(error, directoryId); }
void Game::migrateHostCb(VexorError error, JobId, uint32_t directoryId) { answerWithGame(error, directoryId); }
void Game::setPlayerCapacityCb(VexorError error, JobId, uint32_t directoryId) { answerWithGame(error, directoryId); }
void Game::internalSetGameAttributeCb(VexorError error, JobId, uint32_t directoryId) {
    answerWithGame(error, directoryId);
}
void Game::changeGameTeamIdCb(VexorError error, JobId, uint32_t directoryId) { answerWithGame(error, directoryId); }
void Game::internalSetGameSettingsCb(VexorError error, JobId, uint32_t directoryId) {
    answerWithGame(error, directoryId);
}

}  // namespace GameManager
}  // namespace Vexor
