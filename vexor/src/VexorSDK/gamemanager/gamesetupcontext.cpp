#include "VexorSDK/gamemanager/gamesetupcontext.h"

#include "VexorSDK/allocator.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/gamemanager/matchmakingsession.h"

namespace Vexor {
namespace GameManager {

GameSetupContext::GameSetupContext(GameManagerAPI& api, CreateGameJob& job)
    : mApi(api),
      mDispatchType(DISPATCH_CREATE_GAME_TITLE_CALLBACK),
      mJobId(job.getId()),
      mJob(&job),
      mMatchmakingSessionId(0) {}

GameSetupContext::GameSetupContext(GameManagerAPI& api, JoinGameJob& job)
    : mApi(api),
      mDispatchType(DISPATCH_JOIN_GAME_TITLE_CALLBACK),
      mJobId(job.getId()),
      mJob(&job),
      mMatchmakingSessionId(0) {}

GameSetupContext::GameSetupContext(GameManagerAPI& api, const MatchmakingSession& session)
    : mApi(api),
      mDispatchType(DISPATCH_MATCHMAKING_FINISHED_LISTENER),
      mJob(nullptr),
      mMatchmakingSessionId(session.getId()) {}

GameSetupContext::GameSetupContext(GameManagerAPI& api, DispatchType dispatchType)
    : mApi(api), mDispatchType(dispatchType), mJob(nullptr), mMatchmakingSessionId(0) {}

MatchmakingSession* GameSetupContext::getMatchmakingSession() const {
    return mApi.getMatchmakingSessionById(mMatchmakingSessionId);
}

bool GameSetupContext::isJobCanceled() const {
    if (mJobId == JobId())
        return false;
    JobScheduler* scheduler = mApi.getScheduler();
    // The same id and the same job: a later job never stands in for this one.
    return !scheduler || scheduler->getJob(mJobId) != mJob;
}

bool GameSetupContext::isMatchmakingSessionCanceled() const {
    if (mMatchmakingSessionId == 0)
        return false;
    const MatchmakingSession* session = getMatchmakingSession();
    return !session || session->isCanceled();
}

bool GameSetupContext::isSetupCanceled() const {
    switch (mDispatchType) {
    case DISPATCH_USERGROUP_JOIN_GAME_LISTENER:
        return false;
    case DISPATCH_MATCHMAKING_FINISHED_LISTENER:
        return isMatchmakingSessionCanceled();
    default:
        return isJobCanceled();
    }
}

bool GameSetupContext::isJoinedByResetServer() const {
    return mDispatchType == DISPATCH_JOIN_GAME_TITLE_CALLBACK && !isJobCanceled() && mJob &&
           getJoinGameJob()->isJoinedByResetServer();
}

const char* GameSetupContext::dispatchTypeToString(uint32_t dispatchType) {
    switch (dispatchType) {
    case DISPATCH_CREATE_GAME_TITLE_CALLBACK:
        return "DISPATCH_CREATE_GAME_TITLE_CALLBACK";
    case DISPATCH_JOIN_GAME_TITLE_CALLBACK:
        return "DISPATCH_JOIN_GAME_TITLE_CALLBACK";
    case DISPATCH_MATCHMAKING_FINISHED_LISTENER:
        return "DISPATCH_MATCHMAKING_FINISHED_LISTENER";
    case DISPATCH_USERGROUP_JOIN_GAME_LISTENER:
        return "DISPATCH_USERGROUP_JOIN_GAME_LISTENER";
    case DISPATCH_JOIN_GAME_FROM_QUEUE_LISTENER:
        return "DISPATCH_JOIN_GAME_FROM_QUEUE_LISTENER";
    default:
        return "<UNKNOWN DISPATCH TYPE>";
    }
}

void GameSetupContext::destroy(GameSetupContext* context) {
    if (context)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP), context);
}

}  // namespace GameManager
}  // namespace Vexor
