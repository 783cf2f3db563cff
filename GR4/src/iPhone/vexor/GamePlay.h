// The game-play keeper (least form): the current online game, its reporting
// id and the traffic report the game report is built from. Main thread only.
#pragma once

#include "iPhone/vexor/Transmission.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {
class Game;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

struct SampleUser;

class GamePlay {
public:
    static GamePlay* get();

    // Makes `game` the current game (null forgets it) and takes its game
    // reporting id.
    void setupGame(Vexor::GameManager::Game* game);
    Vexor::GameManager::Game* getGame() const { return mGame; }
    // Null-terminated; owned by the caller that builds it (the engine game
    // session); null when there is none.
    SampleUser** getTrafficReport() const { return mTrafficReport; }
    void setTrafficReport(SampleUser** report) { mTrafficReport = report; }
    // The counters record of `game` while it is the current game, else null.
    NetGameDistPrivateData* getCounters(const Vexor::GameManager::Game* game) {
        return game != nullptr && game == mGame ? &mCounters : nullptr;
    }
    // Pumps the current game's links into the packet session: each packet's
    // data with its type byte replaced by the sender's id.
    void idle();
    void reset();

    uint32_t mGameReportingId = 0;

private:
    GamePlay() = default;
    Vexor::GameManager::Game* mGame = nullptr;
    SampleUser** mTrafficReport = nullptr;
    NetGameDistPrivateData mCounters = {};
    void OnLinkPacket(Vexor::GameManager::Game* game, Vexor::GameManager::Player* sender,
                      Vexor::GameManager::Player* receiver, char* data, int32_t length, bool reliable);
};

}  // namespace GR4
}  // namespace vdl
