// One game of a game-browser list: the common game data, its fit score, its
// player and queue counts and its roster. The list creates, updates and
// destroys it; players a roster update drops go to the list, which frees
// them after its listeners have been told.
#pragma once

#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/gamemanager/gamebrowserplayer.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>
#include <vector>

namespace Vexor {
namespace GameManager {

class GameBrowserList;

class GameBrowserGame : public GameBase {
public:
    GameBrowserGame(GameBrowserList& list, const GameBrowserGameData& data);
    ~GameBrowserGame() override;
    GameBrowserGame(const GameBrowserGame&) = delete;
    GameBrowserGame& operator=(const GameBrowserGame&) = delete;

    void update(const GameBrowserGameData& data);
    // A full-data reply: the common data and the roster; fit score and
    // queue count stay.
    // ERR_SYSTEM, with the game unchanged, when the reply holds no game.
    VexorError applyFullGameData(const GetFullGameDataResponse& response);

    uint32_t getFitScore() const { return mFitScore; }
    // Public plus private players as the server counts them, saturated at 65535.
    uint16_t getPlayerCount() const override { return static_cast<uint16_t>(mPlayerCount > 0xFFFF ? 0xFFFF : mPlayerCount); }
    uint32_t getPlayerCountTotal() const { return mPlayerCount; }
    uint16_t getQueueCount() const { return mQueueCount; }
    const std::vector<GameBrowserPlayer*>& getPlayerVector() const { return mPlayerVector; }
    GameBrowserPlayer* getPlayerById(uint32_t playerId) const;

    struct DefaultGameSortCompare {
        bool operator()(const GameBrowserGame* a, const GameBrowserGame* b) const;
    };

private:
    template <typename Record>
    void mergeRoster(const TdfStructVector<Record>& roster, uint32_t playerCount);
    void clearPlayerRoster();

    uint32_t mFitScore;
    uint32_t mPlayerCount = 0;
    uint16_t mQueueCount;
    std::vector<GameBrowserPlayer*> mPlayerVector;
    GameBrowserList& mGameBrowserList;
};

}  // namespace GameManager
}  // namespace Vexor
