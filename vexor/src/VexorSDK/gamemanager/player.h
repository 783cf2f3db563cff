// A player of a joined game: the base data plus its game, slot, network
// address and state. It is the mesh endpoint the network adapter connects,
// applies the per-player notifications its game forwards, and sends the
// title's per-player requests (attributes, custom data, team). Only its game
// creates, moves and frees it. No request or reply changes its data: the
// server's notification does. Results reach the title's functor at a later
// scheduler pass, never inside the call, and never once the player is gone.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/gamemanager/parkedfunctors.h"
#include "VexorSDK/gamemanager/playerbase.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/vexorerrors.h"

#include "networkaddress.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class Game;

class Player : public PlayerBase, public MeshEndpoint {
public:
    typedef Functor2<VexorError, Player*> ChangePlayerCb;

    Player(Game& game, const ReplicatedGamePlayer& rep, MemoryGroupId memGroupId);
    ~Player() override;

    uint32_t getId() const override { return PlayerBase::getId(); }
    const char* getName() const override { return PlayerBase::getName(); }
    uint8_t getSlotId() const override { return mSlotId; }
    const Mesh* getMesh() const override;
    // The player of the local user the player's API serves.
    bool isLocalPlayer() const override;
    const NetworkAddress* getNetworkAddress() const override { return &mNetworkAddress; }
    uint32_t getMeshEndpointSlotType() const override { return static_cast<uint32_t>(mSlotType); }
    SlotType getSlotType() const { return mSlotType; }
    PlayerState getPlayerState() const { return mPlayerState; }
    Game* getGame() const { return mGame; }
    // The player's place in its game's queue; 0xFFFF when not queued.
    uint16_t getQueueIndex() const;
    bool isQueued() const { return mPlayerState == QUEUED; }
    bool isActive() const { return mPlayerState >= ACTIVE_CONNECTING && mPlayerState <= ACTIVE_KICK_PENDING; }

    // Notification handlers, called by the game once it found the player.
    void onNotifyGamePlayerStateChanged(PlayerState state) { mPlayerState = state; }
    // The game has already moved the team sizes.
    void onNotifyGamePlayerTeamChanged(uint16_t teamIndex, uint16_t teamId);
    void onNotifyPlayerAttributeChanged(const PlayerAttributeMap& attributes);
    void onNotifyPlayerCustomDataChanged(const TdfBlob& customData);

    // Title operations.
    void setPlayerAttributeValue(const char* name, const char* value, const ChangePlayerCb& callback);
    // Null or empty: ERR_OK, nothing sent.
    void setPlayerAttributeMap(const PlayerAttributeMap* attributes, const ChangePlayerCb& callback);
    void setCustomData(const uint8_t* data, uint32_t size, const ChangePlayerCb& callback);
    void setCustomData(const TdfBlob* customData, const ChangePlayerCb& callback);
    void setPlayerTeam(uint16_t teamId, const ChangePlayerCb& callback);
    void setPlayerTeamIndex(uint16_t teamIndex, const ChangePlayerCb& callback);

private:
    friend class Game;
    // A queued player taking its place in the game.
    void promote(PlayerState state, uint8_t slotId, SlotType slotType) {
        mPlayerState = state;
        mSlotId = slotId;
        mSlotType = slotType;
    }
    JobScheduler* scheduler() const;
    void reportLater(const ChangePlayerCb& callback, VexorError error);
    void internalSetPlayerAttributeCb(VexorError error, JobId jobId, uint32_t directoryId);
    void internalSetPlayerCustomDataCb(VexorError error, JobId jobId, uint32_t directoryId);
    void internalSetPlayerTeamCb(VexorError error, JobId jobId, uint32_t directoryId);
    void replied(VexorError error, uint32_t directoryId);
    void sendPlayerAttributes(const PlayerAttributeMap& attributes, const ChangePlayerCb& callback);
    void sendCustomData(const uint8_t* data, uint32_t size, const ChangePlayerCb& callback);

    Game* mGame;
    uint8_t mSlotId;
    NetworkAddress mNetworkAddress;
    PlayerState mPlayerState;
    SlotType mSlotType;
    ParkedFunctors mParked;
};

}  // namespace GameManager
}  // namespace Vexor
