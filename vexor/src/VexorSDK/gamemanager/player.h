// A player of a joined game: the values the server replicates for it. The
// game owns its players (allocated from its pool) and moves them between its
// active roster and its queue; a player never moves itself.
#pragma once

#include "gamemanager.h"

#include <cstdint>
#include <string>

namespace Vexor {
namespace GameManager {

class Player {
public:
    enum : uint16_t { INVALID_TEAM_INDEX = 0xFFFF, INVALID_TEAM_ID = 0xFFFF };

    Player(const ReplicatedGamePlayer& rep, bool isLocal)
        : mName(rep.getPlayerName()),
          mId(rep.getPlayerId()),
          mPlayerState(rep.getPlayerState()),
          mSlotType(rep.getSlotType()),
          mTeamId(rep.getTeamId()),
          mTeamIndex(rep.getTeamIndex()),
          mSlotId(rep.getSlotId()),
          mIsLocal(isLocal) {}

    uint32_t getId() const { return mId; }
    const char* getName() const { return mName.c_str(); }
    PlayerState getPlayerState() const { return mPlayerState; }
    SlotType getSlotType() const { return mSlotType; }
    uint8_t getSlotId() const { return mSlotId; }
    uint16_t getTeamId() const { return mTeamId; }
    uint16_t getTeamIndex() const { return mTeamIndex; }
    bool isLocalPlayer() const { return mIsLocal; }
    bool isQueued() const { return mPlayerState == QUEUED; }
    bool isActive() const { return mPlayerState >= ACTIVE_CONNECTING && mPlayerState <= ACTIVE_KICK_PENDING; }

    // Called by the game only: a promotion from the queue, a state or team change.
    void promote(PlayerState state, uint8_t slotId, SlotType slotType) {
        mPlayerState = state;
        mSlotId = slotId;
        mSlotType = slotType;
    }
    void setPlayerState(PlayerState state) { mPlayerState = state; }
    void setTeam(uint16_t teamIndex, uint16_t teamId) {
        mTeamIndex = teamIndex;
        mTeamId = teamId;
    }

private:
    std::string mName;
    uint32_t mId;
    PlayerState mPlayerState;
    SlotType mSlotType;
    uint16_t mTeamId;
    uint16_t mTeamIndex;
    uint8_t mSlotId;
    bool mIsLocal;
};

}  // namespace GameManager
}  // namespace Vexor
