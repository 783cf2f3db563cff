// One game of a game-browser list: the common game data, its fit score, its
// player and queue counts and its roster. Only its list creates, updates and
// destroys it. Players a roster update drops go to the list, which frees
// them after its listeners have been told. A game can fetch its full data
// (command 103); the title's callback runs at a later pass, never inside
// the call, and never once the game is gone.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/gamemanager/gamebrowserplayer.h"
#include "VexorSDK/gamemanager/parkedfunctors.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class GameBrowserList;

// The default orders' comparison of names: ASCII letter case folded first,
// then byte by byte. Negative, 0 or positive.
int CompareNames(const char* a, const char* b);

class GameBrowserGame : public GameBase {
public:
    typedef Vexor::vector<GameBrowserPlayer*> PlayerVector;
    typedef Functor2<VexorError, GameBrowserGame*> DownloadFullDataCb;

    GameBrowserGame(GameBrowserList* list, const GameBrowserGameData* data, MemoryGroupId memGroupId);
    ~GameBrowserGame() override;

    // A newer record of the same game: common data, fit score and roster.
    void update(const GameBrowserGameData* data);

    uint32_t getFitScore() const { return mFitScore; }
    // Public plus private players as the server counts them, saturated at 65535.
    uint16_t getPlayerCount() const override { return static_cast<uint16_t>(mPlayerCount > 0xFFFF ? 0xFFFF : mPlayerCount); }
    // The same sum in 32 bits.
    uint32_t getPlayerCountTotal() const { return mPlayerCount; }
    uint16_t getQueueCount() const { return mQueueCount; }
    const PlayerVector& getPlayerVector() const { return mPlayerVector; }
    GameBrowserPlayer* getPlayerById(uint32_t playerId) const;
    GameBrowserList* getGameBrowserList() const { return mGameBrowserList; }

    // The full replicated data and roster of the game; the fit score and the
    // queue count stay. A reply without games changes nothing and reports
    // ERR_SYSTEM. Returns the request's job id.
    JobId downloadAllDataFields(const DownloadFullDataCb& callback);

    // Names with ASCII case folded, then byte by byte, then the lower id.
    struct DefaultPlayerSortCompare {
        bool operator()(const GameBrowserPlayer* a, const GameBrowserPlayer* b) const;
    };

private:
    void updatePlayerRoster(const GameBrowserGameData& data);
    void updatePlayerRoster(const TdfStructVector<ReplicatedGamePlayer>& roster);
    template <typename Record>
    void mergeRoster(const TdfStructVector<Record>& roster, uint32_t playerCount);
    void clearPlayerRoster();
    void internalDownloadFullGameDataCb(const GetFullGameDataResponse* response, VexorError error, JobId jobId,
                                        uint32_t directoryId);
    JobScheduler* getScheduler() const;

    uint32_t mFitScore;
    uint32_t mPlayerCount = 0;
    uint16_t mQueueCount;
    PlayerVector mPlayerVector;
    GameBrowserList* mGameBrowserList;
    MemoryGroupId mMemGroupId;
    ParkedFunctors mParked;
};

}  // namespace GameManager
}  // namespace Vexor
