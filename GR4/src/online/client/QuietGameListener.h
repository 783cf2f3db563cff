// A game listener whose every event does nothing: the online layer's
// listeners override only the events they act on.
#pragma once

#include "VexorSDK/gamemanager/game.h"

#include <cstdint>

namespace vdl {
namespace GR4 {

// Gives the SDK's game listener interface empty bodies, so that a derived listener compiles with
// just the overrides it needs. It holds no state, and an event left alone in the derived class
// ends here without effect.
class QuietGameListener : public Vexor::GameManager::GameListener {
public:
    // Public, so derived listeners can use the short names in their own signatures.
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;

    // Marked override like the others, so a signature changed in the SDK's interface stops the
    // build here instead of leaving an unrelated method behind. A pure virtual event added there
    // needs an empty body here too.
    void onPreGame(Game*) override {}
    void onGameStarted(Game*) override {}
    void onGameEnded(Game*) override {}
    void onGameReset(Game*) override {}
    void onReturnDServerToPool(Game*) override {}
    void onGameAttributeUpdated(Game*, const Vexor::GameManager::GameBase::AttributeMap*) override {}
    void onGameSettingUpdated(Game*) override {}
    void onPlayerCapacityUpdated(Game*) override {}
    void onGameTeamIdUpdated(Game*, uint16_t, uint16_t) override {}
    void onPlayerJoining(Player*) override {}
    void onPlayerJoiningQueue(Player*) override {}
    void onPlayerJoinComplete(Player*) override {}
    void onQueueChanged(Game*) override {}
    void onPlayerJoinedFromQueue(Player*) override {}
    void onPlayerRemoved(Game*, const Player*, Vexor::GameManager::PlayerRemovedReason, uint16_t) override {}
    void onAdminListChanged(Game*, const Player*, Vexor::GameManager::UpdateAdminListOperation, uint32_t) override {}
    void onPlayerAttributeUpdated(Player*) override {}
    void onPlayerTeamUpdated(Player*, uint16_t, uint16_t) override {}
    void onPlayerCustomDataUpdated(Player*) override {}
    void onHostMigrationStarted(Game*) override {}
    void onHostMigrationEnded(Game*) override {}
    void onNetworkCreated(Game*) override {}
};

}  // namespace GR4
}  // namespace vdl
