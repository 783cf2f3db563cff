// A player of a listed game, built from a listed player's record or from a
// joined game's player record (a full-data download). Updates refresh its
// attributes, custom data and team id only; identity, name and team index
// stay as built.
#pragma once

#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/gamemanager/playerbase.h"

namespace Vexor {
namespace GameManager {

class GameBrowserPlayer : public PlayerBase {
public:
    GameBrowserPlayer(GameManagerAPI* api, const GameBrowserPlayerData* data, MemoryGroupId memGroupId)
        : PlayerBase(api, *data, memGroupId) {}
    GameBrowserPlayer(GameManagerAPI* api, const ReplicatedGamePlayer* rep, MemoryGroupId memGroupId)
        : PlayerBase(api, *rep, memGroupId) {}
    ~GameBrowserPlayer() override = default;

    void updatePlayerData(const GameBrowserPlayerData& data) {
        AssignEntries(mPlayerAttributeMap, data.getPlayerAttribs());
        mTeamId = data.getTeamId();
    }
    void updatePlayerData(const ReplicatedGamePlayer& rep) {
        AssignEntries(mPlayerAttributeMap, rep.getPlayerAttribs());
        rep.getCustomData().copyInto(mCustomData);
        mTeamId = rep.getTeamId();
    }
};

}  // namespace GameManager
}  // namespace Vexor
