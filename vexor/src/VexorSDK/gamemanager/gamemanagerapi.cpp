/*
 * Builds the game manager API on a hub, or on a bare component and scheduler, and owns the games,
 * matchmaking sessions, browser lists and set-up contexts until logout or destruction. Login state
 * changes drive it: they switch the notification handlers, the network adapter and the census
 * subscription on and off. Title requests are tracked by job id, so that each lookup can tell a
 * running job from an ended one. Refusals go through the scheduler under a reserved id, while a
 * lost connection or an abandoned set-up calls the title directly, after the job has been taken
 * down.
 */
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"

#include "censusdatatype.h"
#include "gamereportingcomponent.h"
#include "userextendeddatatypes.h"

#include <new>

namespace Vexor {
namespace GameManager {

const char* const GameManagerAPI::GAME_NETWORK_NAME = "QXO/Vexor/GameManager";

namespace {

void createProxies(VexorHub* hub) {
    GameManager::createComponent(hub);
    GameReporting::GameReportingComponent::createComponent(hub);
}

// Null when there is no hub or no component manager at index 0. The API's constructor stores the
// result as it is.
GameManager* proxyOf(VexorHub* hub) {
    ComponentManager* components = hub ? hub->getComponentManager(0) : nullptr;
    return components ? static_cast<GameManager*>(components->getGameManager()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters

GameManagerAPI::GameManagerApiParams::GameManagerApiParams(GameNetworkAdapter* networkAdapter, uint16_t gameListenPort,
                                                           uint32_t maxMatchmakingSessions,
                                                           uint32_t maxGameBrowserLists,
                                                           uint32_t maxGameBrowserGamesPerList, uint32_t maxGames,
                                                           const char* gameProtocolVersionString,
                                                           MemoryGroupId memGroupId)
    : mNetworkAdapter(networkAdapter),
      mGameListenPort(gameListenPort),
      mMaxMatchmakingSessions(maxMatchmakingSessions),
      mMaxGameBrowserLists(maxGameBrowserLists),
      mMaxGameBrowserGamesPerList(maxGameBrowserGamesPerList),
      mMaxGames(maxGames),
      mGameProtocolVersionString(gameProtocolVersionString, memGroupId) {}

// The version string is rebuilt from the other's characters in the other's memory group, so the
// copy has its own string.
GameManagerAPI::GameManagerApiParams::GameManagerApiParams(const GameManagerApiParams& other)
    : mNetworkAdapter(other.mNetworkAdapter),
      mGameListenPort(other.mGameListenPort),
      mMaxMatchmakingSessions(other.mMaxMatchmakingSessions),
      mMaxGameBrowserLists(other.mMaxGameBrowserLists),
      mMaxGameBrowserGamesPerList(other.mMaxGameBrowserGamesPerList),
      mMaxGames(other.mMaxGames),
      mGameProtocolVersionString(other.mGameProtocolVersionString.c_str(),
                                 other.mGameProtocolVersionString.getMemGroupId()) {}

void GameManagerAPI::GameManagerApiParams::logParameters() const {
    Debug::Logf("[GMGR] GameManagerAPI Parameters:\n");
    Debug::Logf("              NetworkAdapter Version: \"%s\"\n",
                mNetworkAdapter ? mNetworkAdapter->getVersionInfo() : "");
    Debug::Logf("                GameProtocolVersionString: \"%s\"\n", mGameProtocolVersionString.c_str());
    Debug::Logf("                              Listen Port: %hu (DEPRECATED in favor of "
                "VexorHub::InitParameters::GamePort)\n",
                mGameListenPort);
    Debug::Logf("Vexor::VexorHub::InitParameters::GamePort: %hu \n", VexorHub::InitParameters::GamePort);
    Debug::Logf("\n");
    Debug::Logf("           MemoryPool Reservations := (initial memory reservations - 0 means unbounded)\n");
    Debug::Logf("                          Max Games: %u\n", mMaxGames);
    Debug::Logf("           Max Matchmaking Sessions: %u\n", mMaxMatchmakingSessions);
    Debug::Logf("              Max GameBrowser Lists: %u\n", mMaxGameBrowserLists);
    Debug::Logf("    Max GameBrowserGames (per list): %u\n", mMaxGameBrowserGamesPerList);
    Debug::Logf("\n");
}

// ---------------------------------------------------------------------------
// Creation and teardown

void GameManagerAPI::createAPI(VexorHub* hub, const GameManagerApiParams& params,
                               QX::Allocator::ICoreAllocator* gameManagerAllocator,
                               QX::Allocator::ICoreAllocator* gameBrowserAllocator) {
    if (hub == nullptr)
        return;
    // This test comes before any side effect: a repeated call changes neither the port nor the
    // allocators, and its parameters are dropped.
    if (hub->getAPI(API_ID) != nullptr) {
        Debug::Logf("[GMGR] Warning: Ignoring attempt to recreate GameManagerApi.");
        return;
    }
    if (params.mGameListenPort != 0) {
        // A nonzero port here overwrites the hub-wide setting, which is the one given to the
        // network adapter at login. With 0 the hub's value stands.
        VexorHub::InitParameters::GamePort = params.mGameListenPort;
        Debug::Logf("[GMGR] Warning: GameManagerApiParams.mGameListenPort is depracated, use "
                    "VexorHub::InitParameters::GamePort\n");
    }
    // The order of these two calls matters, since the browser group falls back to whatever the
    // game manager group has just been given. With only gameManagerAllocator passed, both groups
    // use it; with neither, both use the default allocator.
    Allocator::setAllocator(MEM_GROUP_GAMEMANAGER, gameManagerAllocator ? gameManagerAllocator : Allocator::getAllocator());
    Allocator::setAllocator(MEM_GROUP_GAMEBROWSER,
                            gameBrowserAllocator ? gameBrowserAllocator : Allocator::getAllocator(MEM_GROUP_GAMEMANAGER));
    // Must come before the constructor, which fetches the game manager component from the hub
    // through proxyOf.
    createProxies(hub);
    GameManagerAPI* api = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_GAMEMANAGER),
                               "GameManagerAPI", allocationFlags(MEM_GROUP_GAMEMANAGER))
        GameManagerAPI(hub, params, MEM_GROUP_GAMEMANAGER);
    // If the allocation gave null, nothing is registered with the hub.
    if (api != nullptr)
        hub->createAPI(API_ID, api);
}

// Notification handlers aren't set up here: onVexorStateChange does that once the connection
// passes NETWORK_INITIALIZED. The adapter is registered as listener and idler, and the API as
// provider for game objects; the destructor takes back all three.
GameManagerAPI::GameManagerAPI(VexorHub* hub, const GameManagerApiParams& params, MemoryGroupId memGroupId)
    : API(hub),
      mApiParams(params),
      mGameManagerComponent(proxyOf(hub)),
      mUserManager(hub ? hub->getUserManager() : nullptr),
      mGameSetupContextMap(memGroupId, "GameManagerAPI::mGameSetupContextMap"),
      mGameMap(memGroupId, "GameManagerAPI::mGameMap"),
      mGamePool(memGroupId),
      mMatchmakingSessionPool(memGroupId),
      mGameBrowserListPool(memGroupId),
      mMatchmakingSessionList(memGroupId, "GameManagerAPI::mMatchmakingSessionList"),
      mGameBrowserListMap(memGroupId, "GameManagerAPI::mGameBrowserListMap"),
      mNetworkAdapter(params.mNetworkAdapter),
      mCensusData(memGroupId),
      mMemGroupId(memGroupId),
      mScheduler(hub ? hub->getScheduler() : nullptr),
      mTitleJobs(memGroupId, "GameManagerAPI::mTitleJobs"),
      mParkedTitleCbs(memGroupId) {
    reserveStorage();
    if (mNetworkAdapter) {
        mNetworkAdapter->addListener(this);
        if (hub)
            hub->addIdler(mNetworkAdapter);
    }
    if (hub)
        hub->addUserGroupProvider(Game::OBJECT_TYPE, this);
}

// The form without a hub: the component and scheduler are handed in, and the user manager stays
// null. Lookups that depend on a hub have their own answers for this case, such as mLocalUserId
// for the local user.
GameManagerAPI::GameManagerAPI(const GameManagerApiParams& params, MemoryGroupId memGroupId, GameManager* component,
                               JobScheduler* scheduler)
    : API(nullptr),
      mApiParams(params),
      mGameManagerComponent(component),
      mUserManager(nullptr),
      mGameSetupContextMap(memGroupId, "GameManagerAPI::mGameSetupContextMap"),
      mGameMap(memGroupId, "GameManagerAPI::mGameMap"),
      mGamePool(memGroupId),
      mMatchmakingSessionPool(memGroupId),
      mGameBrowserListPool(memGroupId),
      mMatchmakingSessionList(memGroupId, "GameManagerAPI::mMatchmakingSessionList"),
      mGameBrowserListMap(memGroupId, "GameManagerAPI::mGameBrowserListMap"),
      mNetworkAdapter(params.mNetworkAdapter),
      mCensusData(memGroupId),
      mMemGroupId(memGroupId),
      mScheduler(scheduler),
      mTitleJobs(memGroupId, "GameManagerAPI::mTitleJobs"),
      mParkedTitleCbs(memGroupId) {
    reserveStorage();
    if (mNetworkAdapter)
        mNetworkAdapter->addListener(this);
    // No hub will report a state change to trigger this, so the handlers are set up at once.
    setupNotificationHandlers();
}

// A limit of 0 leaves the containers unreserved, but the pools are given their limit in every
// case, 0 included. Both constructors call this after the members are built.
void GameManagerAPI::reserveStorage() {
    if (mApiParams.mMaxMatchmakingSessions != 0)
        mMatchmakingSessionList.reserve(mApiParams.mMaxMatchmakingSessions);
    if (mApiParams.mMaxGames != 0)
        mGameMap.reserve(mApiParams.mMaxGames);
    if (mApiParams.mMaxGameBrowserLists != 0)
        mGameBrowserListMap.reserve(mApiParams.mMaxGameBrowserLists);
    mGamePool.reserve(mApiParams.mMaxGames, "GMAPI::GamePool");
    mMatchmakingSessionPool.reserve(mApiParams.mMaxMatchmakingSessions, "GMAPI::MatchmakingPool");
    mGameBrowserListPool.reserve(mApiParams.mMaxGameBrowserLists, "GMAPI::GameBrowserPool");
}

GameManagerAPI::~GameManagerAPI() {
    // Handlers go first, so that no notification can reach the API while its games and lists are
    // being freed. The scheduler is cleared last, which also catches work queued for this object
    // during the steps before.
    clearNotificationHandlers();
    // Unlike the logout path, teardown doesn't call completeOpenTitleJobs, so open create and join
    // requests aren't reported from here.
    destroyLocalData();
    VexorHub* hub = getVexorHub();
    if (mNetworkAdapter) {
        mNetworkAdapter->removeListener(this);
        if (hub)
            hub->removeIdler(mNetworkAdapter);
        if (hub)
            mNetworkAdapter->destroy(getUserIndex());
    }
    if (hub)
        hub->removeUserGroupProvider(Game::OBJECT_TYPE, this);
    // No refusal, request or parked title functor outlives the API.
    if (mScheduler) {
        mScheduler->removeByAssociatedObject(this);
        mParkedTitleCbs.dropAll(mScheduler);
    }
}

void GameManagerAPI::logStartupParameters() const { mApiParams.logParameters(); }

// ---------------------------------------------------------------------------
// Login state

void GameManagerAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                        VexorState newState, VexorError error) {
    Debug::Logf("[GMGR] GameManagerAPI::onVexorStateChange (%s=>%s)\n", VexorStateToString(oldState),
                VexorStateToString(newState));
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    // The base class hears of each change, but the rest concerns only the user this API belongs
    // to.
    if (userIndex != getUserIndex())
        return;
    VexorHub* hub = getVexorHub();
    // States are compared as an ordered scale, so a change that skips several steps still counts
    // as crossing the threshold. The test on the old state keeps the handlers from being set up
    // again on later steps upwards.
    if (oldState <= NETWORK_INITIALIZED && newState > NETWORK_INITIALIZED)
        setupNotificationHandlers();
    if (oldState <= AUTHENTICATE_TRANSITION && newState == AUTHENTICATED) {
        Debug::Logf("[GMGR] user(%d:%s) AUTHENTICATED\n", int(getLocalUserId()), getLocalUserName());
        if (mNetworkAdapter)
            mNetworkAdapter->initialize(VexorHub::InitParameters::GamePort, hub);
        if (CensusData::CensusDataAPI* census = hub ? hub->getCensusDataAPI() : nullptr)
            census->addCensusConsumer(this);
    }
    // Mirrors the login block above. A drop from AUTHENTICATED straight to NETWORK_INITIALIZED or
    // lower runs this block and the next one, in that order.
    if (oldState == AUTHENTICATED && newState < AUTHENTICATED) {
        if (mNetworkAdapter)
            mNetworkAdapter->destroy(userIndex);
        // The hard reset tells nobody; then each create or join job still
        // open (answered or not) hears the loss once, with nothing left of it.
        destroyLocalData();
        completeOpenTitleJobs(SDK_ERR_NOT_CONNECTED);
        if (CensusData::CensusDataAPI* census = hub ? hub->getCensusDataAPI() : nullptr)
            census->removeCensusConsumer(this);
    }
    if (oldState > NETWORK_INITIALIZED && newState <= NETWORK_INITIALIZED)
        clearNotificationHandlers();
}

// Frees everything without telling listeners or titles. Each container is cleared right after its
// objects are freed, so no freed pointer stays in it and a second run, such as the destructor's
// after a logout, finds nothing to free.
void GameManagerAPI::destroyLocalData() {
    for (auto& entry : mGameMap)
        mGamePool.free(entry.second);
    mGameMap.clear();
    for (MatchmakingSession* session : mMatchmakingSessionList)
        mMatchmakingSessionPool.free(session);
    mMatchmakingSessionList.clear();
    for (auto& entry : mGameBrowserListMap)
        mGameBrowserListPool.free(entry.second);
    mGameBrowserListMap.clear();
    clearCensusData();
    for (auto& entry : mGameSetupContextMap)
        GameSetupContext::destroy(entry.second);
    mGameSetupContextMap.clear();
}

// ---------------------------------------------------------------------------
// Title jobs

void GameManagerAPI::trackTitleJob(Job* job, TitleJobKind kind) {
    // Entries of jobs that have ended are dropped on the way.
    TitleJob* kept = mTitleJobs.begin();
    // Compacts the vector in place: kept marks the next slot to fill and never runs ahead of
    // entry. With three entries of which the second has ended, the third moves into the second
    // slot and one pop_back removes the leftover. Both id and pointer must match what the
    // scheduler holds, so an entry whose job is gone doesn't survive.
    for (TitleJob* entry = mTitleJobs.begin(); entry != mTitleJobs.end(); ++entry) {
        if (mScheduler && mScheduler->getJob(entry->id) == entry->job)
            *kept++ = *entry;
    }
    while (mTitleJobs.end() != kept)
        mTitleJobs.pop_back();
    mTitleJobs.push_back(TitleJob{job->getId(), job, kind});
}

// Returns the job only while the scheduler still holds that very object under the id. The kind is
// checked as well, because callers cast the result to CreateGameJob or JoinGameJob on the strength
// of it. A null id, an ended job or a job of another kind gives null.
Job* GameManagerAPI::findTitleJob(JobId id, TitleJobKind kind) {
    if (!mScheduler || id == JobId())
        return nullptr;
    for (const TitleJob& entry : mTitleJobs) {
        if (entry.id == id && entry.kind == kind)
            return mScheduler->getJob(id) == entry.job ? entry.job : nullptr;
    }
    return nullptr;
}

// Ends the tracking entry and the scheduler's job together. Callers copy the title functor, and
// the id where they need it, before calling this, because they must not read the job afterwards.
void GameManagerAPI::finishTitleJob(Job* job) {
    for (TitleJob* entry = mTitleJobs.begin(); entry != mTitleJobs.end(); ++entry) {
        if (entry->job == job) {
            mTitleJobs.erase(entry);
            break;
        }
    }
    if (mScheduler)
        mScheduler->removeJob(job);
}

void GameManagerAPI::completeOpenTitleJobs(VexorError error) {
    // Works on a copy, because a title callback may start or cancel requests and so change
    // mTitleJobs during the loop. Jobs started by a callback aren't in the copy and are left
    // alone.
    Vexor::vector<TitleJob> open(MEM_GROUP_FRAMEWORK_TEMP, "GameManagerAPI::openTitleJobs");
    for (const TitleJob& entry : mTitleJobs) {
        if (entry.kind == TITLE_JOB_CREATE || entry.kind == TITLE_JOB_JOIN)
            open.push_back(entry);
    }
    for (const TitleJob& entry : open) {
        if (entry.kind == TITLE_JOB_CREATE) {
            // Looked up afresh, since an earlier callback in this loop may have ended the job; it
            // is then skipped.
            CreateGameJob* job = static_cast<CreateGameJob*>(findTitleJob(entry.id, TITLE_JOB_CREATE));
            if (!job)
                continue;
            CreateGameCb titleCb = job->getTitleCb();
            // The job is finished before the title is called, so code run from the callback can't
            // find it and complete it a second time.
            finishTitleJob(job);
            titleCb(error, entry.id, nullptr);
        } else {
            JoinGameJob* job = static_cast<JoinGameJob*>(findTitleJob(entry.id, TITLE_JOB_JOIN));
            if (!job)
                continue;
            JoinGameCb titleCb = job->getTitleCb();
            finishTitleJob(job);
            titleCb(error, entry.id, nullptr, "");
        }
    }
}

// The title isn't called from inside this function. The id is reserved first because it is needed
// twice: as the callback's argument and as the id the functor is scheduled under, so the title can
// match the call to the returned id. Without a scheduler the result is a null id and no callback
// follows.
JobId GameManagerAPI::refuseCreate(const CreateGameCb& titleCb, VexorError error) {
    if (!mScheduler)
        return JobId();
    JobId id = mScheduler->reserveJobId();
    mScheduler->scheduleFunctor(titleCb, error, id, static_cast<Game*>(nullptr), this, 0, id);
    return id;
}

namespace {

// A join refused because the local user is in the game already: the title
// hears of the game as it is when the callback runs (null when it has gone).
class AlreadyMemberJob : public Job {
public:
    // Keeps the game's id and not its pointer, since the game may be freed before the job runs.
    // The API reference holds because the job is scheduled with the API as its associated object,
    // and the API's destructor removes such jobs.
    AlreadyMemberJob(GameManagerAPI& api, const GameManagerAPI::JoinGameCb& titleCb, uint32_t gameId)
        : mApi(api), mTitleCb(titleCb), mGameId(gameId) {}
    void execute() override { mTitleCb(GAMEMANAGER_ERR_ALREADY_GAME_MEMBER, getId(), mApi.getGameById(mGameId), ""); }

private:
    GameManagerAPI& mApi;
    GameManagerAPI::JoinGameCb mTitleCb;
    uint32_t mGameId;
};

}  // namespace

// Works as refuseCreate does, with the null game and an empty string as the join callback's last
// two arguments.
JobId GameManagerAPI::refuseJoin(const JoinGameCb& titleCb, VexorError error) {
    if (!mScheduler)
        return JobId();
    JobId id = mScheduler->reserveJobId();
    mScheduler->scheduleFunctor(titleCb, error, id, static_cast<Game*>(nullptr), "", this, 0, id);
    return id;
}

JobId GameManagerAPI::refuseJoinWithGame(const JoinGameCb& titleCb, uint32_t gameId) {
    if (!mScheduler)
        return JobId();
    // The reserved id becomes the job's own, so the getId() passed to the title in execute()
    // equals the id returned here.
    JobId id = mScheduler->reserveJobId();
    AlreadyMemberJob* job = newJob<AlreadyMemberJob>("AlreadyMemberJob", *this, titleCb, gameId);
    if (job)
        mScheduler->scheduleJob(job, this, 0, id);
    return id;
}

// ---------------------------------------------------------------------------
// Lookups and small operations

uint32_t GameManagerAPI::getLocalUserId() const {
    const UserManager::User* user = localUser(getUserIndex());
    if (user)
        return user->getId();
    // With a hub but no local user the id is 0. Without a hub the stored mLocalUserId stands in
    // for the user manager.
    return getVexorHub() ? 0 : mLocalUserId;
}

const char* GameManagerAPI::getLocalUserName() const {
    const UserManager::User* user = localUser(getUserIndex());
    return user ? user->getName() : "";
}

// An API without a hub counts as having a user, in line with getLocalUserId.
bool GameManagerAPI::hasLocalUser() const { return getVexorHub() ? localUser(getUserIndex()) != nullptr : true; }

// Without a local user or extended data the answer is false, the same as for an id that isn't
// held.
bool GameManagerAPI::localUserHasObjectId(VexorObjectId id) const {
    const UserManager::User* user = localUser(getUserIndex());
    const UserSessionExtendedData* data = user ? user->getExtendedData() : nullptr;
    if (!data)
        return false;
    for (uint64_t held : data->getVexorObjectIdList()) {
        if (held == id)
            return true;
    }
    return false;
}

bool GameManagerAPI::isQosPingSiteLatencyRetrieved() const {
    VexorHub* hub = getVexorHub();
    if (!hub)
        return true;  // a hub-less API has no connection whose QoS to wait for
    ConnectionManager::ConnectionManager* connection = hub->getConnectionManager();
    return connection != nullptr && connection->initialQosPingSiteLatencyRetrieved();
}

Game* GameManagerAPI::getGameById(uint32_t gameId) const {
    auto found = mGameMap.find(gameId);
    return found == mGameMap.end() ? nullptr : found->second;
}

// Counts positions in the map's storage, so the same index may name another game once games come
// or go. An index past the end gives null.
Game* GameManagerAPI::getGameByIndex(uint32_t index) const {
    return index < mGameMap.size() ? mGameMap.data()[index].second : nullptr;
}

UserGroup* GameManagerAPI::getUserGroupById(VexorObjectId id) {
    // The type is checked first, because the entity part alone could equal a game's id while
    // belonging to another kind of object.
    if (getVexorObjectType(id) != Game::OBJECT_TYPE)
        return nullptr;
    return getGameById(getEntityId(id));
}

VexorError GameManagerAPI::validateTeamCapacities(const Game::TeamCapacityList& teamCapacities,
                                                  uint16_t joiningTeamIndex) const {
    // INVALID_TEAM_ID as the index means no team, which fits only a game without teams. With two
    // capacities, indexes 0 and 1 pass, while 2 and INVALID_TEAM_ID are refused; with an empty
    // list only INVALID_TEAM_ID passes.
    const bool fits = joiningTeamIndex == GameBase::INVALID_TEAM_ID ? teamCapacities.empty()
                                                                    : joiningTeamIndex < teamCapacities.size();
    return fits ? VexorError(ERR_OK) : VexorError(GAMEMANAGER_ERR_TEAM_NOT_ALLOWED);
}

uint16_t GameManagerAPI::pickTeamIndexForTeamId(const Game::TeamCapacityList& teamCapacities, uint16_t teamId) const {
    // The first match wins: for team ids 10, 20, 20 a search for 20 gives index 1. Stopping below
    // INVALID_TEAM_ID keeps the cast from cutting the index and keeps a real index from being
    // taken for "not found".
    for (uint32_t index = 0; index < teamCapacities.size() && index < GameBase::INVALID_TEAM_ID; ++index) {
        const TeamCapacity* capacity = teamCapacities[index];
        if (capacity && capacity->getTeamId() == teamId)
            return static_cast<uint16_t>(index);
    }
    return GameBase::INVALID_TEAM_ID;
}

void GameManagerAPI::setSlotCapacitiesVector(Game::SlotCapacities& slotCapacities,
                                             const uint16_t (&capacities)[MAX_SLOT_TYPE]) {
    // A request's list always holds both entries.
    for (uint32_t slot = SLOT_PUBLIC; slot < MAX_SLOT_TYPE && slot < slotCapacities.size(); ++slot)
        slotCapacities[slot] = capacities[slot];
}

void GameManagerAPI::initUpdateGameSessionRequest(const Game& game, UpdateGameSessionRequest& request) const {
    request.setGameId(game.getId());
}

void GameManagerAPI::setNetworkQosInfoDebug(const SetNetworkQosRequest& request) {
    VexorHub* hub = getVexorHub();
    if (ConnectionManager::ConnectionManager* connection = hub ? hub->getConnectionManager() : nullptr)
        connection->setNetworkQosDataDebug(request.getNetworkQosData());
}

// ---------------------------------------------------------------------------
// Set-up contexts

void GameManagerAPI::addGameSetupContextToMap(uint32_t gameId, GameSetupContext* context) {
    // The map owns what it is given: contexts still in it are destroyed by destroyLocalData. It
    // holds one context per game, so a second one for the same id replaces the first in the
    // existing entry.
    if (!context)
        return;
    auto found = mGameSetupContextMap.find(gameId);
    if (found != mGameSetupContextMap.end()) {
        Debug::Logf("[GMGR] Error: GameSetupContext object already exists for game(%u); deleting previous state "
                    "obj.\n",
                    gameId);
        GameSetupContext::destroy(found->second);
        found->second = context;
        return;
    }
    if (!mGameSetupContextMap.insert(std::make_pair(gameId, context)).second) {
        Debug::Logf("[GMGR] Warning: no memory to hold the set-up of game(%u).\n", gameId);
        // The context couldn't be stored, so it is disposed of here, and a title waiting on it is
        // told.
        abandonSetupContext(context);
    }
}

// The map keeps ownership; use removeGameSetupContextFromMap to take the context over.
GameSetupContext* GameManagerAPI::getGameSetupContextFromMap(uint32_t gameId) const {
    auto found = mGameSetupContextMap.find(gameId);
    return found == mGameSetupContextMap.end() ? nullptr : found->second;
}

// From here on the caller owns the context and must see that it is destroyed. Null means the game
// had none.
GameSetupContext* GameManagerAPI::removeGameSetupContextFromMap(uint32_t gameId) {
    auto found = mGameSetupContextMap.find(gameId);
    if (found == mGameSetupContextMap.end())
        return nullptr;
    GameSetupContext* context = found->second;
    mGameSetupContextMap.erase(found);
    return context;
}

void GameManagerAPI::abandonSetupContext(GameSetupContext* context) {
    if (!context)
        return;
    // For a canceled job, the context's job is left untouched and no title is called.
    if (!context->isJobCanceled()) {
        if (context->getDispatchType() == GameSetupContext::DISPATCH_CREATE_GAME_TITLE_CALLBACK) {
            // Id and functor are copied while the job still exists, then job and context are taken
            // down, and the title is called last. The callback therefore finds no trace of the
            // request, and nothing here touches the context after it returns.
            CreateGameJob* job = context->getCreateGameJob();
            JobId id = job->getId();
            CreateGameCb titleCb = job->getTitleCb();
            finishTitleJob(job);
            GameSetupContext::destroy(context);
            titleCb(ERR_SYSTEM, id, nullptr);
            return;
        }
        if (context->getDispatchType() == GameSetupContext::DISPATCH_JOIN_GAME_TITLE_CALLBACK) {
            JoinGameJob* job = context->getJoinGameJob();
            JobId id = job->getId();
            JoinGameCb titleCb = job->getTitleCb();
            finishTitleJob(job);
            GameSetupContext::destroy(context);
            titleCb(ERR_SYSTEM, id, nullptr, "");
            return;
        }
    }
    // Reached by canceled jobs and by the other dispatch types, which have no title callback to
    // answer here.
    GameSetupContext::destroy(context);
}

// ---------------------------------------------------------------------------
// Census

void GameManagerAPI::onCensusDataUpdate(const CensusData::CensusDataByIndexMap* census) {
    // Cleared first, so each update replaces the attribute entries instead of adding to them. A
    // null census leaves the list empty.
    clearCensusData();
    if (!census)
        return;
    for (const auto& entry : *census) {
        // The key packs two numbers: the component id in the upper 16 bits and the index in the
        // lower 16. For example, 0x00050002 splits into component 5 and index 2. Entries of other
        // components and null values are passed over.
        const uint32_t componentId = entry.first >> 16;
        const uint16_t index = static_cast<uint16_t>(entry.first & 0xFFFF);
        if (componentId == GameManager::COMPONENT_ID && entry.second)
            parseGameManagerCensusData(index, *entry.second);
    }
}

void GameManagerAPI::parseGameManagerCensusData(uint16_t index, const CensusValue& value) {
    const bool isNumber = value.getActiveMember() == CensusValue::MEMBER_NUMVALUE;
    const bool isText = value.getActiveMember() == CensusValue::MEMBER_STRINGVALUE;
    if (index <= GM_NUM_PLAYER_IN_MATCHMAKING) {
        // A value of the other kind says nothing about the counter.
        if (!isNumber)
            return;
        switch (index) {
        case GM_NUM_PLAYER_ONLINE:
            mCensusData.setNumOfLoggedSession(value.getNumValue());
            break;
        case GM_NUM_ACTIVE_GAME:
            mCensusData.setNumOfActiveGame(value.getNumValue());
            break;
        case GM_NUM_PLAYER_IN_GAME:
            mCensusData.setNumOfJoinedPlayer(value.getNumValue());
            break;
        // Takes GM_NUM_PLAYER_IN_MATCHMAKING, the upper bound of the test around this switch.
        default:
            mCensusData.setNumOfMatchmakingSession(value.getNumValue());
            break;
        }
        return;
    }
    // Past the counters, only text values within the attribute range are used; anything else is
    // ignored and adds no entry.
    if (index < GM_GAME_ATTRIBUTE_START || index > GM_GAME_ATTRIBUTE_END || !isText)
        return;
    // Appends an entry to the list and fills it in place. It comes after the checks above, so an
    // ignored value leaves no blank entry behind.
    GameAttributeCensusData* entry = mCensusData.getGameAttributesData().pull_back();
    if (!entry)
        return;
    // The text is copied into a temporary string, so the parsing gets a string of its own and the
    // const census value stays as it came.
    TdfString<513> item(MEM_GROUP_FRAMEWORK_TEMP);
    item.set(value.getStringValue()->c_str());
    genDataItemForGameAttribute(item, *entry);
}

// Releases the attribute entries only; the counters hold their last values until an update sets
// them.
void GameManagerAPI::clearCensusData() { mCensusData.getGameAttributesData().release(); }

}  // namespace GameManager

// Null until createAPI has registered the API with this hub.
GameManager::GameManagerAPI* VexorHub::getGameManagerAPI() const {
    return static_cast<GameManager::GameManagerAPI*>(getAPI(GameManager::GameManagerAPI::API_ID));
}

}  // namespace Vexor
