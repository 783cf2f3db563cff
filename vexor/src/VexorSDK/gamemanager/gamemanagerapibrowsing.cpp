// Matchmaking sessions, game-browser lists and the lookup of a user's games.
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/user.h"

#include "userextendeddatatypes.h"

#include <new>

namespace Vexor {
namespace GameManager {

namespace {

const uint32_t kTimeoutMs = 10000;
const uint32_t kTitleJobDelayMs = 86400000;

}  // namespace

// ---------------------------------------------------------------------------
// Matchmaking

JobId GameManagerAPI::startMatchmakingSession(const MatchmakingSession::MatchmakingSessionParameters& parameters,
                                              const StartMatchmakingSessionCb& titleCb, const UserGroup* userGroup) {
    if (!isQosPingSiteLatencyRetrieved()) {
        if (!mScheduler)
            return JobId();
        JobId id = mScheduler->reserveJobId();
        mScheduler->scheduleFunctor(titleCb, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED, id,
                                    static_cast<MatchmakingSession*>(nullptr), "", this, 0, id);
        return id;
    }
    const MatchmakingSession::MatchmakingCreateGameParameters& create = parameters.mCreateGameParameters;
    StartMatchmakingRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    if (userGroup)
        request.setGroupId(userGroup->getId());
    request.getSessionMode().setBits(parameters.mSessionMode.getBits());
    request.setSessionDurationMS(parameters.mSessionDurationMS);
    parameters.mCriteriaData.copyInto(request.getCriteriaData(), false);
    request.getPlayerAttribs() = parameters.mPlayerAttributeMap;
    request.setGameProtocolVersionString(getGameProtocolVersionString());
    if (mNetworkAdapter)
        mNetworkAdapter->getLocalAddress().copyInto(request.getPlayerNetworkAddress(), false);
    request.setGameName(create.mGameName.c_str());
    request.getGameSettings().setBits(create.mGameSettings.getBits());
    request.setNetworkTopology(create.mNetworkTopology);
    request.setVoipNetwork(create.mVoipTopology);
    request.setQueueCapacity(create.mQueueCapacity);
    request.getGameAttribs() = create.mGameAttributeMap;
    for (const auto& entry : create.mEntryCriteriaMap)
        request.getEntryCriteriaMap()[entry.first] = entry.second.c_str();
    request.setIgnoreEntryCriteriaWithInvite(create.mIgnoreEntryCriteriaWithInvite);
    request.setMaxPlayerCapacity(create.mMaxPlayerCapacity);
    Debug::Logf("[GMGR] Starting matchmaking session mode(%u)\n", request.getSessionMode().getBits());
    MatchmakingSessionJob* job = newJob<MatchmakingSessionJob>("MatchmakingSessionJob", titleCb);
    if (!job || !mScheduler || !sender()) {
        if (job)
            QX::Allocator::detail::DeleteObject(jobAllocator(), job);
        if (!mScheduler)
            return JobId();
        JobId id = mScheduler->reserveJobId();
        mScheduler->scheduleFunctor(titleCb, ERR_SYSTEM, id, static_cast<MatchmakingSession*>(nullptr), "", this, 0,
                                    id);
        return id;
    }
    JobId matchmakingJobId = mScheduler->scheduleJob(job, titleCb.getObject(), kTitleJobDelayMs);
    trackTitleJob(job, TITLE_JOB_MATCHMAKING);
    if (request.getSessionDurationMS() > kTitleJobDelayMs)
        Debug::Logf("[GMGR] Warning: starting a matchmaking session with duration longer than VexorSDK's "
                    "compile-time limit of %u MS.  After the timer expires, you'll only be able to cancel the session "
                    "by calling MatchmakingSession::cancel().",
                    kTitleJobDelayMs);
    sender()->startMatchmaking<JobId>(
        request,
        RpcJob1<StartMatchmakingResponse, MatchmakingCriteriaError, JobId>::FunctorType(
            this, &GameManagerAPI::internalStartMatchmakingCb),
        matchmakingJobId, JobId(), kTimeoutMs);
    return matchmakingJobId;
}

void GameManagerAPI::internalStartMatchmakingCb(const StartMatchmakingResponse* response,
                                                const MatchmakingCriteriaError* errorRecord, VexorError error, JobId,
                                                JobId matchmakingJobId) {
    if (error == ERR_OK && !response)
        error = ERR_SYSTEM;
    MatchmakingSessionJob* job = static_cast<MatchmakingSessionJob*>(findTitleJob(matchmakingJobId, TITLE_JOB_MATCHMAKING));
    if (!job && error != ERR_OK) {
        Debug::Logf("[GMGR] Matchmaking session failed to start for canceled job(%u) (no action taken).\n",
                    matchmakingJobId.get());
        return;
    }
    MatchmakingSession* session = nullptr;
    const char* text = "";
    if (error == ERR_OK) {
        void* memory = mMatchmakingSessionPool.alloc("OverflowMem");
        session = memory ? new (memory) MatchmakingSession(this, *response, mMemGroupId) : nullptr;
        if (session && !mMatchmakingSessionList.push_back(session)) {
            mMatchmakingSessionPool.free(session);
            session = nullptr;
        }
        if (!session) {
            Debug::Logf("[GMGR] Warning: no memory for matchmaking session(%u).\n", response->getSessionId());
            error = ERR_SYSTEM;
        } else if (!job) {
            Debug::Logf("[GMGR] Matchmaking session(%u) started for canceled job(%u); sending a catch-up cancel.\n",
                        session->getId(), matchmakingJobId.get());
            session->cancel();
        }
    }
    if (error != ERR_OK) {
        text = errorRecord ? errorRecord->getErrMessage() : "";
        Debug::Logf("[GMGR] Matchmaking session failed to start with %s ERR(%d) %s\n", ErrorHelp::getErrorName(error),
                    int(error), text);
    }
    if (!job)
        return;
    StartMatchmakingSessionCb titleCb = job->getTitleCb();
    finishTitleJob(job);
    titleCb(error, matchmakingJobId, session, text);
}

JobId GameManagerAPI::getMatchmakingConfig(const GetMatchmakingConfigCb& titleCb) {
    if (!mScheduler || !sender())
        return JobId();
    const uint32_t directoryId = mParkedTitleCbs.park(*mScheduler, titleCb);
    return sender()->getMatchmakingConfig<unsigned int>(
        RpcJob1<GetMatchmakingConfigResponse, void, unsigned int>::FunctorType(
            this, &GameManagerAPI::internalGetMatchmakingConfigCb),
        directoryId, JobId(), kTimeoutMs);
}

void GameManagerAPI::internalGetMatchmakingConfigCb(const GetMatchmakingConfigResponse* response, VexorError error,
                                                    JobId jobId, unsigned int directoryId) {
    mParkedTitleCbs.call<GetMatchmakingConfigCb>(mScheduler, directoryId, error, jobId, response);
}

MatchmakingSession* GameManagerAPI::getMatchmakingSessionById(uint32_t sessionId) const {
    for (MatchmakingSession* session : mMatchmakingSessionList) {
        if (session->getId() == sessionId)
            return session;
    }
    return nullptr;
}

MatchmakingSession* GameManagerAPI::getMatchmakingSessionByIndex(uint32_t index) const {
    return index < mMatchmakingSessionList.size() ? mMatchmakingSessionList[index] : nullptr;
}

void GameManagerAPI::onNotifyMatchmakingAsyncStatus(const NotifyMatchmakingAsyncStatus* notification) {
    MatchmakingSession* session = getMatchmakingSessionById(notification->getMatchmakingSessionId());
    if (!session || session->isCanceled()) {
        Debug::Logf("[GMGR] dropping async matchmaking status notification for %s matchmaking session(%u).\n",
                    session ? "canceled" : "null", notification->getMatchmakingSessionId());
        return;
    }
    mDispatcher.dispatch(&GameManagerAPIListener::onMatchmakingAsyncStatus, session,
                         &notification->getMatchmakingAsyncStatusList());
}

void GameManagerAPI::onNotifyMatchmakingFinished(const NotifyMatchmakingFinished* notification) {
    MatchmakingSession* session = getMatchmakingSessionById(notification->getSessionId());
    if (!session) {
        Debug::Logf("[GMGR] dropping NotifyMatchmakingFinished for unknown or canceled matchmakingSessionId %u\n",
                    notification->getSessionId());
        return;
    }
    if (session->isCanceled())
        session->setMatchmakingResult(SESSION_CANCELED);
    else
        session->finish(*notification);
    const uint32_t gameId = notification->getGameId();
    if (gameId == 0) {
        dispatchNotifyMatchmakingFinished(*session, nullptr);
        return;
    }
    Game* game = getGameById(gameId);
    if (!game) {
        Debug::Logf("[GMGR] NotifyMatchmakingFinished: game(%u) is not yet created; the dispatch waits for its "
                    "set-up.\n",
                    gameId);
        return;
    }
    if (game->getGameSetupContext())
        return;
    dispatchNotifyMatchmakingFinished(*session, game);
}

void GameManagerAPI::dispatchNotifyMatchmakingFinished(MatchmakingSession& session, Game* game) {
    mDispatcher.dispatch(&GameManagerAPIListener::onMatchmakingSessionFinished, session.getMatchmakingResult(),
                         &session, game);
    for (MatchmakingSession** held = mMatchmakingSessionList.begin(); held != mMatchmakingSessionList.end(); ++held) {
        if (*held == &session) {
            mMatchmakingSessionList.erase(held);
            mMatchmakingSessionPool.free(&session);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Game-browser lists

JobId GameManagerAPI::createGameBrowserList(const GameBrowserList::GameBrowserListParameters& parameters,
                                            const CreateGameBrowserListCb& titleCb) {
    if (!mScheduler)
        return JobId();
    if (parameters.mListCapacity == 0) {
        JobId id = mScheduler->reserveJobId();
        mScheduler->scheduleFunctor(titleCb, GAMEBROWSER_ERR_INVALID_CAPACITY, id, static_cast<GameBrowserList*>(nullptr),
                                    "Error: GameBrowserList capacity must be >= 1.", this, 0, id);
        return id;
    }
    GetGameListRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setListCapacity(parameters.mListCapacity);
    request.setListConfigName(parameters.mListConfigName.c_str());
    parameters.mListCriteria.copyInto(request.getListCriteria(), false);
    request.setIgnoreGameEntryCriteria(parameters.mIgnoreGameEntryCriteria ? 1 : 0);
    request.setIgnoreGameJoinMethod(parameters.mIgnoreGameJoinMethod ? 1 : 0);
    request.setGameProtocolVersionString(getGameProtocolVersionString());
    CreateGameBrowserListJob* job = newJob<CreateGameBrowserListJob>("CreateGameBrowserListJob", titleCb);
    if (!job || !sender()) {
        if (job)
            QX::Allocator::detail::DeleteObject(jobAllocator(), job);
        JobId id = mScheduler->reserveJobId();
        mScheduler->scheduleFunctor(titleCb, ERR_SYSTEM, id, static_cast<GameBrowserList*>(nullptr), "", this, 0, id);
        return id;
    }
    JobId creationJobId = mScheduler->scheduleJob(job, titleCb.getObject(), kTitleJobDelayMs);
    trackTitleJob(job, TITLE_JOB_LIST);
    typedef RpcJob3<GetGameListResponse, MatchmakingCriteriaError, JobId, GameBrowserList::ListType,
                    unsigned int>::FunctorType Answer;
    const Answer answer(this, &GameManagerAPI::internalCreateGameListCb);
    if (parameters.mListType == GameBrowserList::LIST_TYPE_SUBSCRIPTION)
        sender()->getGameListSubscription<JobId, GameBrowserList::ListType, unsigned int>(
            request, answer, creationJobId, GameBrowserList::LIST_TYPE_SUBSCRIPTION, parameters.mListCapacity, JobId(),
            kTimeoutMs);
    else
        sender()->getGameListSnapshot<JobId, GameBrowserList::ListType, unsigned int>(
            request, answer, creationJobId, GameBrowserList::LIST_TYPE_SNAPSHOT, parameters.mListCapacity, JobId(),
            kTimeoutMs);
    return creationJobId;
}

void GameManagerAPI::internalCreateGameListCb(const GetGameListResponse* response,
                                              const MatchmakingCriteriaError* errorRecord, VexorError error, JobId,
                                              JobId creationJobId, GameBrowserList::ListType listType,
                                              unsigned int listCapacity) {
    if (error == ERR_OK && !response)
        error = ERR_SYSTEM;
    CreateGameBrowserListJob* job = static_cast<CreateGameBrowserListJob*>(findTitleJob(creationJobId, TITLE_JOB_LIST));
    if (!job) {
        // Nobody waits for the list: the server drops it.
        if (error == ERR_OK && sender()) {
            DestroyGameListRequest request(MEM_GROUP_FRAMEWORK_TEMP);
            request.setListId(response->getListId());
            sender()->destroyGameList(request, GameManager::DestroyGameListCb(), JobId(), kTimeoutMs);
        }
        return;
    }
    CreateGameBrowserListCb titleCb = job->getTitleCb();
    finishTitleJob(job);
    if (error != ERR_OK) {
        titleCb(error, creationJobId, nullptr, errorRecord ? errorRecord->getErrMessage() : "");
        return;
    }
    GameBrowserList* list = createLocalGameBrowserList(listType, listCapacity, *response);
    titleCb(list ? ERR_OK : ERR_SYSTEM, creationJobId, list, "");
}

GameBrowserList* GameManagerAPI::createLocalGameBrowserList(GameBrowserList::ListType listType, uint32_t listCapacity,
                                                            const GetGameListResponse& response) {
    if (mGameBrowserListMap.find(response.getListId()) != mGameBrowserListMap.end())
        return nullptr;
    void* memory = mGameBrowserListPool.alloc("OverflowMem");
    if (!memory)
        return nullptr;
    GameBrowserList* list = new (memory) GameBrowserList(this, listType, listCapacity, &response, mMemGroupId);
    if (!mGameBrowserListMap.insert(std::make_pair(list->getListId(), list)).second) {
        mGameBrowserListPool.free(list);
        return nullptr;
    }
    return list;
}

void GameManagerAPI::destroyGameBrowserList(GameBrowserList* list) {
    if (!list)
        return;
    auto found = mGameBrowserListMap.find(list->getListId());
    if (found == mGameBrowserListMap.end() || found->second != list)
        return;
    if (sender()) {
        DestroyGameListRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        request.setListId(list->getListId());
        sender()->destroyGameList(request, GameManager::DestroyGameListCb(), JobId(), kTimeoutMs);
    }
    mGameBrowserListMap.erase(found);
    mGameBrowserListPool.free(list);
}

GameBrowserList* GameManagerAPI::getGameBrowserListById(uint32_t listId) const {
    auto found = mGameBrowserListMap.find(listId);
    return found == mGameBrowserListMap.end() ? nullptr : found->second;
}

GameBrowserList* GameManagerAPI::getGameBrowserListByIndex(uint32_t index) const {
    return index < mGameBrowserListMap.size() ? mGameBrowserListMap.data()[index].second : nullptr;
}

void GameManagerAPI::dispatchOnGameBrowserListUpdated(GameBrowserList* list,
                                                      const GameManagerAPIListener::GameBrowserGameVector* removed,
                                                      const GameManagerAPIListener::GameBrowserGameVector* updated) const {
    mDispatcher.dispatch(&GameManagerAPIListener::onGameBrowserListUpdated, list, removed, updated);
}

void GameManagerAPI::onNotifyGameListUpdate(const NotifyGameListUpdate* notification) {
    GameBrowserList* list = getGameBrowserListById(notification->getListId());
    if (!list) {
        Debug::Logf("[GMGR] Warning: dropping async NotifyGameListUpdate for unknown gameList(%u)",
                    notification->getListId());
        return;
    }
    list->onNotifyGameListUpdate(notification);
}

// ---------------------------------------------------------------------------
// A user's games

JobId GameManagerAPI::lookupGamesByUser(const UserManager::User* user, const TdfString<17>& listConfigName,
                                        const LookupGamesByUserCb& titleCb) {
    if (!mScheduler)
        return JobId();
    auto refuseLookup = [&](VexorError error) {
        JobId id = mScheduler->reserveJobId();
        mScheduler->scheduleFunctor(titleCb, error, id, static_cast<const GameBrowserDataList*>(nullptr), this, 0, id);
        return id;
    };
    if (!user || !user->hasExtendedData()) {
        Debug::Logf("[GMGR] User(%u:%s) has no extended data to lookup games.\n", user ? user->getId() : 0u,
                    user ? user->getName() : "");
        return refuseLookup(SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE);
    }
    GetGameDataFromIdRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    for (uint64_t objectId : user->getExtendedData()->getVexorObjectIdList()) {
        if (getVexorObjectType(objectId) == Game::OBJECT_TYPE)
            request.getGameIds().push_back(getEntityId(objectId));
    }
    if (request.getGameIds().empty())
        return refuseLookup(GAMEMANAGER_ERR_USER_NOT_IN_ANY_GAME);
    if (!sender())
        return refuseLookup(ERR_SYSTEM);
    request.setListConfigName(listConfigName.c_str());
    const uint32_t directoryId = mParkedTitleCbs.park(*mScheduler, titleCb);
    return sender()->getGameDataFromId<unsigned int>(
        request,
        RpcJob1<GameBrowserDataList, void, unsigned int>::FunctorType(this, &GameManagerAPI::internalLookupGamesByUserCb),
        directoryId, JobId(), kTimeoutMs);
}

void GameManagerAPI::internalLookupGamesByUserCb(const GameBrowserDataList* response, VexorError error, JobId jobId,
                                                 unsigned int directoryId) {
    mParkedTitleCbs.call<LookupGamesByUserCb>(mScheduler, directoryId, error, jobId, response);
}

}  // namespace GameManager
}  // namespace Vexor
