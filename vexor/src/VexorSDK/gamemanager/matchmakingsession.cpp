#include "VexorSDK/gamemanager/matchmakingsession.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "gamemanagercomponent.h"

namespace Vexor {
namespace GameManager {

MatchmakingSession::MatchmakingCreateGameParameters::MatchmakingCreateGameParameters(MemoryGroupId memGroupId)
    : mGameName(memGroupId),
      mGameAttributeMap(Allocator::getAllocator(memGroupId), memGroupId,
                        "MatchmakingSession::MatchmakingCreateGameParameters.mGameAttributeMap"),
      mEntryCriteriaMap(Allocator::getAllocator(memGroupId), memGroupId,
                        "MatchmakingSession::MatchmakingCreateGameParameters.mEntryCriteriaMap") {
    mGameSettings.setOpenToBrowsing();
    mGameSettings.setOpenToMatchmaking();
    mGameSettings.setOpenToInvites();
    mGameSettings.setEnablePersistedGameId();
}

MatchmakingSession::MatchmakingSessionParameters::MatchmakingSessionParameters(MemoryGroupId memGroupId)
    : mCriteriaData(memGroupId),
      mPlayerAttributeMap(Allocator::getAllocator(memGroupId), memGroupId,
                          "MatchmakingSession::MatchmakingSessionParameters.mPlayerAttributeMap"),
      mCreateGameParameters(memGroupId) {}

MatchmakingSession::MatchmakingSession(GameManagerAPI* api, const StartMatchmakingResponse& response,
                                       MemoryGroupId memGroupId)
    : mId(response.getSessionId()), mGameManagerApi(api), mMemGroupId(memGroupId) {}

void MatchmakingSession::finish(const NotifyMatchmakingFinished& notification) {
    mFinished = true;
    mFitScore = notification.getFitScore();
    mMaxPossibleFitScore = notification.getMaxPossibleFitScore();
    mMatchmakingResult = notification.getMatchmakingResult();
    mFitScorePercent = mMaxPossibleFitScore == 0
                           ? 100.0f
                           : static_cast<float>(mFitScore) / static_cast<float>(mMaxPossibleFitScore) * 100.0f;
}

void MatchmakingSession::cancel() {
    mCanceled = true;
    if (mFinished)
        return;
    GameManager* component = mGameManagerApi && mGameManagerApi->getScheduler()
                                 ? mGameManagerApi->getGameManagerComponent()
                                 : nullptr;
    if (!component)
        return;
    CancelMatchmakingRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setMatchmakingSessionId(mId);
    component->cancelMatchmaking(request, GameManager::CancelMatchmakingCb(), JobId(), 10000);
}

}  // namespace GameManager
}  // namespace Vexor
