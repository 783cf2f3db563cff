// One matchmaking session the server accepted: its id, and once the server
// reports its end, the result and the fit scores. The game manager API
// creates sessions from its pool when a start is answered and frees them
// when it reports the end to its listeners (or drops all local data).
// Single-threaded, on the thread of the hub's idle.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"

#include "gamemanager.h"
#include "matchmaker.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class GameManagerAPI;

class MatchmakingSession {
public:
    // The game to create when matchmaking finds none.
    struct MatchmakingCreateGameParameters {
        explicit MatchmakingCreateGameParameters(MemoryGroupId memGroupId);
        TdfString<33> mGameName;
        int32_t mNetworkTopology = 0;
        int32_t mVoipTopology = 0;
        GameSettings mGameSettings;  // browsing, matchmaking, invites and persisted game id
        GameBase::AttributeMap mGameAttributeMap;
        uint16_t mQueueCapacity = 0;
        GameBase::EntryCriteriaMap mEntryCriteriaMap;
        int8_t mIgnoreEntryCriteriaWithInvite = 0;
        uint16_t mMaxPlayerCapacity = 0;
    };
    // What the title fills before starting a session.
    struct MatchmakingSessionParameters {
        explicit MatchmakingSessionParameters(MemoryGroupId memGroupId);
        MatchmakingSessionMode mSessionMode;
        uint32_t mSessionDurationMS = 30000;
        MatchmakingCriteriaData mCriteriaData;
        GameBase::AttributeMap mPlayerAttributeMap;
        MatchmakingCreateGameParameters mCreateGameParameters;
    };

    MatchmakingSession(GameManagerAPI* api, const StartMatchmakingResponse& response, MemoryGroupId memGroupId);
    MatchmakingSession(const MatchmakingSession&) = delete;
    MatchmakingSession& operator=(const MatchmakingSession&) = delete;

    uint32_t getId() const { return mId; }
    bool isFinished() const { return mFinished; }
    bool isCanceled() const { return mCanceled; }
    uint32_t getFitScore() const { return mFitScore; }
    uint32_t getMaxPossibleFitScore() const { return mMaxPossibleFitScore; }
    float getFitScorePercent() const { return mFitScorePercent; }
    // Meaningful once the end was reported or written.
    MatchmakingResult getMatchmakingResult() const { return mMatchmakingResult; }
    void setMatchmakingResult(MatchmakingResult result) { mMatchmakingResult = result; }
    // Takes the server's end: scores, result and the percentage (100 when
    // the highest possible score is 0).
    void finish(const NotifyMatchmakingFinished& notification);
    // Marks the session cancelled and, unless it has finished, asks the
    // server to cancel it; the end still comes through the finish notification.
    void cancel();

private:
    uint32_t mId;
    GameManagerAPI* mGameManagerApi;
    uint32_t mFitScore = 0;
    uint32_t mMaxPossibleFitScore = 0;
    float mFitScorePercent = 0.0f;
    MatchmakingResult mMatchmakingResult = SESSION_ERROR_GAME_SETUP_FAILED;
    MemoryGroupId mMemGroupId;
    bool mFinished = false;
    bool mCanceled = false;
};

}  // namespace GameManager
}  // namespace Vexor
