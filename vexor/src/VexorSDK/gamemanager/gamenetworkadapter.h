// The peer network adapter's interface as a game uses it: the game decides
// whom to connect to; the adapter owns the links and checks the peers. The
// adapter may call a completion before the call that takes it returns.
#pragma once

#include "VexorSDK/functor.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {
class Game;
class Player;
}  // namespace GameManager

namespace VexorNetworkAdapter {

typedef int32_t GameNetworkError;

class GameNetworkAdapter {
public:
    // (error, player id): 0 when the link is started or already exists.
    typedef Functor2<GameNetworkError, uint32_t> ConnectCb;
    typedef Functor2<GameNetworkError, const GameManager::Game*> GameCb;

    virtual ~GameNetworkAdapter() = default;
    virtual void startGame(uint32_t userIndex, const GameManager::Game& game, const GameCb& callback) = 0;
    virtual void peerConnectPlayer(uint32_t userIndex, const GameManager::Player& endpoint, const ConnectCb& callback) = 0;
    virtual void hostConnectPlayer(uint32_t userIndex, const GameManager::Player& endpoint, const ConnectCb& callback) = 0;
    virtual void hostDestroyGame(uint32_t userIndex, const GameManager::Game& game, const GameCb& callback) = 0;
};

}  // namespace VexorNetworkAdapter
}  // namespace Vexor
