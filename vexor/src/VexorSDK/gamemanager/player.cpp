/*
 * Turns the title's calls into requests and feeds server notifications into the player's data. A
 * setter first settles what it can decide locally, and those outcomes go through reportLater.
 * Otherwise it fills a request, parks the title's callback and sends the directory id along with
 * it. The reply brings that id back to replied, which takes the callback out and runs it. The
 * notification handlers store the new data first and dispatch to the game's listeners afterwards,
 * so a listener reading the player sees the new values.
 */
#include "VexorSDK/gamemanager/player.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/vexorerrors.h"

#include "gamemanagercomponent.h"

namespace Vexor {
namespace GameManager {

namespace {

// Ten seconds, shared by the attribute, custom data and team requests.
const uint32_t kTimeoutMs = 10000;

}  // namespace

Player::Player(Game& game, const ReplicatedGamePlayer& rep, MemoryGroupId memGroupId)
    : PlayerBase(game.getGameManagerAPI(), rep, memGroupId),
      mGame(&game),
      mSlotId(rep.getSlotId()),
      mNetworkAddress(memGroupId),
      mPlayerState(rep.getPlayerState()),
      mSlotType(rep.getSlotType()),
      mParked(memGroupId) {
    rep.getNetworkAddress().copyInto(mNetworkAddress, true);
}

Player::~Player() {
    // No pending result or reply, and no parked title functor, outlives the player.
    JobScheduler* jobs = scheduler();
    // reportLater ties its jobs to this player, so this pass deletes results still waiting,
    // without running them. It also clears directory functors whose own object is the player.
    if (jobs)
        jobs->removeByAssociatedObject(this);
    // A parked callback is normally bound to a title object, which the pass by associated object
    // does not match; the held ids reach it. An id already gone from the directory is skipped
    // there.
    mParked.dropAll(jobs);
}

const Mesh* Player::getMesh() const { return mGame; }

// Id 0 stands for no local user, so without an API no player counts as local, not even one whose
// own id is 0.
bool Player::isLocalPlayer() const {
    uint32_t localId = mGameManagerApi ? mGameManagerApi->getLocalUserId() : 0;
    return localId != 0 && localId == mPlayerId;
}

uint16_t Player::getQueueIndex() const { return mGame ? mGame->getQueuedPlayerIndex(this) : 0xFFFF; }

JobScheduler* Player::scheduler() const { return mGameManagerApi ? mGameManagerApi->getScheduler() : nullptr; }

// The first `this` is the callback's argument, the second the associated object by which the
// destructor finds the job. Without a scheduler the callback is not called.
void Player::reportLater(const ChangePlayerCb& callback, VexorError error) {
    if (JobScheduler* jobs = scheduler())
        jobs->scheduleFunctor(callback, error, this, this);
}

void Player::onNotifyGamePlayerTeamChanged(uint16_t teamIndex, uint16_t teamId) {
    // The old pair is kept before the overwrite because listeners receive it as arguments and read
    // the new pair from the player.
    uint16_t previousTeamIndex = mTeamIndex;
    uint16_t previousTeamId = mTeamId;
    mTeamIndex = teamIndex;
    mTeamId = teamId;
    if (mGame)
        mGame->dispatch(&GameListener::onPlayerTeamUpdated, this, previousTeamIndex, previousTeamId);
}

void Player::onNotifyPlayerAttributeChanged(const PlayerAttributeMap& attributes) {
    Debug::Logf("Player \"%s\" (id: %u): updating %u Player attribute(s).\n", getName(), mPlayerId,
                unsigned(attributes.size()));
    // Merges rather than replaces: with a=1, b=2 held, a notification of b=3 leaves a=1, b=3.
    // Names missing from the notification keep their values.
    for (const auto& entry : attributes)
        mPlayerAttributeMap[entry.first] = entry.second;
    if (mGame)
        mGame->dispatch(&GameListener::onPlayerAttributeUpdated, this);
}

void Player::onNotifyPlayerCustomDataChanged(const TdfBlob& customData) {
    Debug::Logf("Player \"%s\" (id: %u): updating Player custom data.\n", getName(), mPlayerId);
    customData.copyInto(mCustomData);
    if (mGame)
        mGame->dispatch(&GameListener::onPlayerCustomDataUpdated, this);
}

void Player::sendPlayerAttributes(const PlayerAttributeMap& attributes, const ChangePlayerCb& callback) {
    GameManager* component = mGameManagerApi ? mGameManagerApi->getGameManagerComponent() : nullptr;
    JobScheduler* jobs = scheduler();
    // Tested before anything is parked, since parking dereferences the scheduler and an entry
    // without a request would get no reply.
    if (!component || !jobs) {
        reportLater(callback, SDK_ERR_NOT_CONNECTED);
        return;
    }
    SetPlayerAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGame ? mGame->getId() : 0);
    request.setPlayerId(mPlayerId);
    request.getPlayerAttributes() = attributes;
    // The parked id is the request's uint32_t payload and comes back as the callback's
    // directoryId.
    component->setPlayerAttributes(
        request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Player::internalSetPlayerAttributeCb),
        mParked.park(*jobs, callback), JobId(), kTimeoutMs);
}

void Player::setPlayerAttributeValue(const char* name, const char* value, const ChangePlayerCb& callback) {
    // Compares with the player's own map, which sending a request leaves untouched.
    if (HoldsAttributeValue(mPlayerAttributeMap, name, value)) {
        reportLater(callback, ERR_OK);
        return;
    }
    // A map of one entry, so the request names only the changed attribute and not the whole set.
    PlayerAttributeMap one(Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP), MEM_GROUP_FRAMEWORK_TEMP,
                           "Player::setPlayerAttributeValue::attributes");
    SetAttributeValue(one, name, value);
    sendPlayerAttributes(one, callback);
}

void Player::setPlayerAttributeMap(const PlayerAttributeMap* attributes, const ChangePlayerCb& callback) {
    if (!attributes || attributes->empty()) {
        reportLater(callback, ERR_OK);
        return;
    }
    // Unlike the single-value setter, this sends every given entry without comparing it with the
    // held ones.
    sendPlayerAttributes(*attributes, callback);
}

void Player::sendCustomData(const uint8_t* data, uint32_t size, const ChangePlayerCb& callback) {
    GameManager* component = mGameManagerApi ? mGameManagerApi->getGameManagerComponent() : nullptr;
    JobScheduler* jobs = scheduler();
    if (!component || !jobs) {
        reportLater(callback, SDK_ERR_NOT_CONNECTED);
        return;
    }
    SetPlayerCustomDataRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(mGame ? mGame->getId() : 0);
    request.setPlayerId(mPlayerId);
    // Null data forces the length to 0, whatever size the caller gave.
    request.getCustomData().setData(data, data ? size : 0);
    component->setPlayerCustomData(
        request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Player::internalSetPlayerCustomDataCb),
        mParked.park(*jobs, callback), JobId(), kTimeoutMs);
}

void Player::setCustomData(const uint8_t* data, uint32_t size, const ChangePlayerCb& callback) {
    sendCustomData(data, size, callback);
}

void Player::setCustomData(const TdfBlob* customData, const ChangePlayerCb& callback) {
    // A null blob becomes null data of length 0 and still goes out as a request, whereas a null
    // attribute map is answered locally.
    sendCustomData(customData ? customData->getData() : nullptr, customData ? customData->getCount() : 0, callback);
}

// The team checks come before the connection check, so their results are the same online or
// offline. With two teams, indexes 0 and 1 pass and 2 is refused.
void Player::setPlayerTeamIndex(uint16_t teamIndex, const ChangePlayerCb& callback) {
    uint16_t teams = mGame ? mGame->getTeamCount() : 0;
    if (teams == 0) {
        reportLater(callback, GAMEMANAGER_ERR_TEAMS_DISABLED);
        return;
    }
    if (teamIndex == INVALID_TEAM_INDEX || teamIndex >= teams) {
        reportLater(callback, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED);
        return;
    }
    if (teamIndex == mTeamIndex) {
        reportLater(callback, ERR_OK);
        return;
    }
    GameManager* component = mGameManagerApi ? mGameManagerApi->getGameManagerComponent() : nullptr;
    JobScheduler* jobs = scheduler();
    if (!component || !jobs) {
        reportLater(callback, SDK_ERR_NOT_CONNECTED);
        return;
    }
    SetPlayerTeamRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    // No null test is needed here: without a game the team count is 0 and the method has already
    // returned.
    request.setGameId(mGame->getId());
    request.setPlayerId(mPlayerId);
    request.setTeamIndex(teamIndex);
    component->setPlayerTeam(request, RpcJob1<void, void, uint32_t>::FunctorType(this, &Player::internalSetPlayerTeamCb),
                             mParked.park(*jobs, callback), JobId(), kTimeoutMs);
}

void Player::setPlayerTeam(uint16_t teamId, const ChangePlayerCb& callback) {
    uint32_t teams = mGame ? mGame->getTeamIdCount() : 0;
    if (teams == 0) {
        reportLater(callback, GAMEMANAGER_ERR_TEAMS_DISABLED);
        return;
    }
    // The unassigned id must be refused before the search, or it would match an open team as if it
    // were a real one.
    if (teamId == GameBase::INVALID_TEAM_ID || teamId == GameBase::UNASSIGNED_TEAM_ID) {
        reportLater(callback, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED);
        return;
    }
    if (teamId == mTeamId) {
        reportLater(callback, ERR_OK);
        return;
    }
    uint16_t firstUnassigned = INVALID_TEAM_INDEX;
    // An exact match wins even behind an open team, so the first open one is only remembered. With
    // ids {unassigned, 7, unassigned}, asking for 7 picks index 1 and asking for 9 picks index 0.
    for (uint32_t index = 0; index < teams; ++index) {
        uint16_t id = mGame->getTeamIdByIndex(index);
        if (id == teamId) {
            setPlayerTeamIndex(static_cast<uint16_t>(index), callback);
            return;
        }
        if (id == GameBase::UNASSIGNED_TEAM_ID && firstUnassigned == INVALID_TEAM_INDEX)
            firstUnassigned = static_cast<uint16_t>(index);
    }
    if (firstUnassigned != INVALID_TEAM_INDEX) {
        setPlayerTeamIndex(firstUnassigned, callback);
        return;
    }
    reportLater(callback, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED);
}

void Player::replied(VexorError error, uint32_t directoryId) {
    // The entry and its id are gone before the callback runs, so a callback may start another
    // request, which parks its own entry. An id no longer held calls nothing.
    mParked.call<ChangePlayerCb>(scheduler(), directoryId, error, this);
}

void Player::internalSetPlayerAttributeCb(VexorError error, JobId, uint32_t directoryId) { replied(error, directoryId); }
void Player::internalSetPlayerCustomDataCb(VexorError error, JobId, uint32_t directoryId) { replied(error, directoryId); }
void Player::internalSetPlayerTeamCb(VexorError error, JobId, uint32_t directoryId) { replied(error, directoryId); }

}  // namespace GameManager
}  // namespace Vexor
