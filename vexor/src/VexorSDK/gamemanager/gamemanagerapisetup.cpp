// Creating, joining and resetting games, the local game's set-up and
// tear-down, the adapter's network events and host migration.
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/user.h"

#include "entrycriteria.h"
#include "userdefines.h"

#include <cstring>
#include <new>

namespace Vexor {
namespace GameManager {

namespace {

// Time limit passed with each request in this file: 10000 ms, or 10 seconds.
const uint32_t kTimeoutMs = 10000;
// Delay given to the scheduler for the title's create and join jobs: 86400000 ms is 24 * 60 * 60 *
// 1000, a full day. The job mainly stands for the pending operation and holds its id and callback;
// the server's replies and notifications normally finish it long before the delay is over.
const uint32_t kTitleJobDelayMs = 86400000;

// Covers both topologies in which a dedicated server is the host. Their creator takes no player's
// place, so createGame skips the team check and refuses a user group for them.
bool isDedicatedTopology(int32_t topology) {
    return topology == CLIENT_SERVER_DEDICATED || topology == DEDICATED_PEER_MESH;
}

// Adds to the target without clearing it first; a key already present gets the new value. The
// source's values must offer c_str(), as they are passed on as C strings.
template <typename Map, typename Source>
void insertEntries(Map& target, const Source& source) {
    for (const auto& entry : source)
        target[entry.first] = entry.second.c_str();
}

// Appends deep copies to the target. Null entries are skipped, and so is an entry for which
// pull_back has no room, so the target can end up shorter: three entries with a null in the middle
// give two.
void copyTeamCapacities(Game::TeamCapacityList& target, const Game::TeamCapacityList& source) {
    for (const TeamCapacity* capacity : source) {
        if (!capacity)
            continue;
        if (TeamCapacity* copy = target.pull_back())
            capacity->copyInto(*copy, false);
    }
}

// Appends a copy of the address; when the list cannot grow, the address is left out without an
// error.
void appendAddress(GameBase::NetworkAddressList& list, const NetworkAddress& address) {
    if (NetworkAddress* copy = list.pull_back())
        address.copyInto(*copy, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creating games

JobId GameManagerAPI::createGame(const Game::CreateGameParameters& parameters, const CreateGameCb& titleCb,
                                 const UserGroup* userGroup) {
    // The ping site latencies must be known before a game is created, so this is checked before
    // any request is built.
    if (!isQosPingSiteLatencyRetrieved())
        return refuseCreate(titleCb, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED);
    // The request takes its memory from the temporary group and lives only until this method
    // returns.
    CreateGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameProtocolVersion(parameters.mGameProtocolVersion);
    request.setGameProtocolVersionString(getGameProtocolVersionString());
    request.setGameName(parameters.mGameName.c_str());
    request.getGameSettings().setBits(parameters.mGameSettings.getBits());
    request.setNetworkTopology(parameters.mNetworkTopology);
    request.setVoipNetwork(parameters.mVoipNetwork);
    insertEntries(request.getGameAttribs(), parameters.mGameAttributes);
    insertEntries(request.getMeshAttribs(), parameters.mMeshAttributes);
    request.setMaxPlayerCapacity(parameters.mMaxPlayerCapacity);
    setSlotCapacitiesVector(request.getSlotCapacities(), parameters.mPlayerCapacity);
    copyTeamCapacities(request.getTeamCapacities(), parameters.mTeamCapacities);
    request.setQueueCapacity(parameters.mQueueCapacity);
    request.setJoiningSlotType(parameters.mJoiningSlotType);
    request.setJoiningTeamId(parameters.mJoiningTeamId);
    insertEntries(request.getEntryCriteriaMap(), parameters.mEntryCriteriaMap);
    request.setIgnoreEntryCriteriaWithInvite(parameters.mIgnoreEntryCriteriaWithInvite ? 1 : 0);
    request.setGamePingSiteAlias(parameters.mGamePingSiteAlias.c_str());
    request.setGameStatusUrl(parameters.mGameStatusUrl.c_str());
    // The persisted id and its secret are sent only when the setting asks for them; otherwise
    // values left in the parameters are ignored.
    if (parameters.mGameSettings.getEnablePersistedGameId()) {
        request.setPersistedGameId(parameters.mPersistedGameId.c_str());
        parameters.mPersistedGameIdSecret.copyInto(request.getPersistedGameIdSecret());
    }
    request.setReservedDynamicDSGameId(parameters.mReservedDynamicDSGameId);
    // Without an adapter the host address list stays empty, and the request is still sent.
    if (mNetworkAdapter) {
        appendAddress(request.getHostNetworkAddressList(), mNetworkAdapter->getLocalAddress());
        // The second address is optional: an unset union would add an entry without any address in
        // it, so it is tested first. The local address always comes first in the list.
        const NetworkAddress& xlsp = mNetworkAdapter->getXlspServerAddress();
        if (xlsp.getActiveMember() != NetworkAddress::MEMBER_UNSET)
            appendAddress(request.getHostNetworkAddressList(), xlsp);
    }
    // Only a creator who also plays needs a valid team. For a dedicated topology the creator is
    // the server itself, and the check is skipped.
    if (!isDedicatedTopology(parameters.mNetworkTopology)) {
        uint16_t teamIndex = parameters.mJoiningTeamIndex;
        // An index chosen by the title is kept. With a team id but no index, the index is looked
        // up from the id; with neither, it stays at INVALID_TEAM_ID and is passed to the check
        // like that. The same constant marks both a missing id and a missing index.
        if (parameters.mJoiningTeamId != GameBase::INVALID_TEAM_ID && teamIndex == GameBase::INVALID_TEAM_ID)
            teamIndex = pickTeamIndexForTeamId(parameters.mTeamCapacities, parameters.mJoiningTeamId);
        // Checking here refuses a bad team set-up before a job exists or anything is sent, and the
        // title gets the exact error.
        VexorError teams = validateTeamCapacities(parameters.mTeamCapacities, teamIndex);
        if (teams != ERR_OK)
            return refuseCreate(titleCb, teams);
    }
    if (userGroup) {
        request.setGroupId(userGroup->getId());
        if (isDedicatedTopology(parameters.mNetworkTopology))
            return refuseCreate(titleCb, GAMEMANAGER_ERR_INVALID_ACTION_FOR_GROUP);
    }
    // The job is made last, after every check on the parameters, so the refusals above have
    // nothing to undo.
    CreateGameJob* job = newJob<CreateGameJob>("CreateGameJob", titleCb);
    if (!job || !mScheduler || !sender()) {
        // The scheduler has not taken the job at this point, so it must be deleted here or it
        // would leak.
        if (job)
            QX::Allocator::detail::DeleteObject(jobAllocator(), job);
        return refuseCreate(titleCb, ERR_SYSTEM);
    }
    // The callback's object is given to the scheduler along with the job. From here on the job is
    // ended through finishTitleJob and no longer deleted directly.
    JobId createJobId = mScheduler->scheduleJob(job, titleCb.getObject(), kTitleJobDelayMs);
    // Tracking comes before the request is sent, because internalCreateGameCb finds the job again
    // by id and type, and takes a job it cannot find as canceled.
    trackTitleJob(job, TITLE_JOB_CREATE);
    Debug::Logf("[GMGR] Starting createGameJob(%u).\n", createJobId.get());
    // The reply carries the job's id and not its pointer, since the title may cancel the job while
    // the request is on its way.
    sender()->createGame<JobId>(
        request, RpcJob1<CreateGameResponse, void, JobId>::FunctorType(this, &GameManagerAPI::internalCreateGameCb),
        createJobId, JobId(), kTimeoutMs);
    return createJobId;
}

void GameManagerAPI::internalCreateGameCb(const CreateGameResponse* response, VexorError error, JobId,
                                          JobId createJobId) {
    // A success without a response counts as a failure. The code below relies on this: wherever
    // error is ERR_OK, response can be read.
    if (error == ERR_OK && !response)
        error = ERR_SYSTEM;
    // The cast relies on the lookup asking for TITLE_JOB_CREATE. Null means that the title's job
    // is gone, so there is nobody left to report to.
    CreateGameJob* job = static_cast<CreateGameJob*>(findTitleJob(createJobId, TITLE_JOB_CREATE));
    if (!job) {
        if (error != ERR_OK) {
            Debug::Logf("[GMGR] Game creation failed for canceled createGameJob(%u) (no action taken).\n",
                        createJobId.get());
            return;
        }
        // The server has made a game that the title no longer wants. It is destroyed there with an
        // empty callback, and no local game is ever created for it.
        Debug::Logf("[GMGR] Game creation succeeded for canceled createGameJob(%u); destroying game silently.\n",
                    createJobId.get());
        if (sender()) {
            DestroyGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
            request.setGameId(response->getGameId());
            request.setDestructionReason(HOST_LEAVING);
            sender()->destroyGame(request, GameManager::DestroyGameCb(), JobId(), kTimeoutMs);
        }
        return;
    }
    if (error != ERR_OK) {
        Debug::Logf("[GMGR] createGameJob(%u): Game creation failed with %s.\n", createJobId.get(),
                    ErrorHelp::getErrorName(error));
        // The callback is copied out before the job is finished, and called last: nothing is read
        // from the job afterwards, and the title may start a new operation from inside the
        // callback.
        CreateGameCb titleCb = job->getTitleCb();
        finishTitleJob(job);
        titleCb(error, createJobId, nullptr);
        return;
    }
    Debug::Logf("[GMGR] createGameJob(%u): Game(%u) created with topology host(%d).\n", createJobId.get(),
                response->getGameId(), int(response->getHostId()));
    // The context takes over the job's role for the rest of the set-up. The title is not called
    // yet; that waits until the network is ready or has failed.
    GameSetupContext* context = GameSetupContext::create(*this, *job);
    if (!context) {
        CreateGameCb titleCb = job->getTitleCb();
        finishTitleJob(job);
        titleCb(ERR_SYSTEM, createJobId, nullptr);
        return;
    }
    // The topology is read from the server's answer and not from the title's parameters.
    if (isDedicatedTopology(response->getGameData().getNetworkTopology())) {
        // The creator is the dedicated server: no NotifyJoinGame comes.
        bool created = false;
        // createLocalGame takes the context in every case: it goes to the new game or is
        // abandoned. It must not be used here afterwards.
        Game* game = createLocalGame(response->getGameData(), response->getGameRoster(), context, created);
        // A game that already existed is returned with created false, and its network must not be
        // started a second time.
        if (game && created)
            initGameNetwork(*game, GameNetworkAdapter::IdCb(this, &GameManagerAPI::createGameNetworkCb));
        return;
    }
    // In the other topologies the local game is made by onNotifyJoinGame, which takes the context
    // out of the map again by game id.
    addGameSetupContextToMap(response->getGameId(), context);
}

// ---------------------------------------------------------------------------
// Joining games

JobId GameManagerAPI::joinGameById(uint32_t gameId, JoinMethod joinMethod, const JoinGameCb& titleCb, SlotType slotType,
                                   const GameBase::AttributeMap* playerAttributes, const UserGroup* userGroup,
                                   uint16_t joiningTeamId, uint16_t joiningTeamIndex) {
    Debug::Logf("[GMGR] Joining game(%u)\n", gameId);
    // JOIN_BY_PLAYER is refused because the target here is a game id. The upper bound is
    // inclusive: 14 passes and 15 is refused.
    if (joinMethod == JOIN_BY_PLAYER || joinMethod > 14)
        return refuseJoin(titleCb, GAMEMANAGER_ERR_INVALID_JOIN_METHOD);
    // No user is given, so the id alone names the target. An id of 0 is refused further on, as it
    // counts as no game.
    return joinGameInternal(nullptr, gameId, joinMethod, titleCb, slotType, joiningTeamId, joiningTeamIndex,
                            playerAttributes, userGroup, JOIN_REASON_TITLE_REQUEST);
}

JobId GameManagerAPI::joinGameByUsername(const char* userName, JoinMethod joinMethod, const JoinGameCb& titleCb,
                                         SlotType slotType, const GameBase::AttributeMap* playerAttributes,
                                         const UserGroup* userGroup, uint16_t joiningTeamId,
                                         uint16_t joiningTeamIndex) {
    Debug::Logf("[GMGR] Joining game by username(%s)\n", userName ? userName : "");
    // System join methods are not open to the title here. They reach joinGameInternal directly
    // from onNotifyGroupPreJoinedGame, which skips this check.
    if (joinMethod >= SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME)
        return refuseJoin(titleCb, GAMEMANAGER_ERR_INVALID_JOIN_METHOD);
    UserIdentification user(MEM_GROUP_FRAMEWORK_TEMP);
    user.setName(userName);
    // Game id 0 stands for an unknown game: the server finds it from the user, and its real id is
    // first learned from the response.
    return joinGameInternal(&user, 0, joinMethod, titleCb, slotType, joiningTeamId, joiningTeamIndex, playerAttributes,
                            userGroup, JOIN_REASON_TITLE_REQUEST);
}

JobId GameManagerAPI::joinGameByVexorId(uint32_t userId, JoinMethod joinMethod, const JoinGameCb& titleCb,
                                        SlotType slotType, const GameBase::AttributeMap* playerAttributes,
                                        const UserGroup* userGroup, uint16_t joiningTeamId,
                                        uint16_t joiningTeamIndex) {
    Debug::Logf("[GMGR] Joining game by vexorId(%u)\n", userId);
    // The same limit as for a join by name: the system methods from this value on are refused.
    if (joinMethod >= SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME)
        return refuseJoin(titleCb, GAMEMANAGER_ERR_INVALID_JOIN_METHOD);
    UserIdentification user(MEM_GROUP_FRAMEWORK_TEMP);
    // Only the id is filled in; joinGameInternal copies name and external id too, and they stay at
    // their defaults.
    user.setVexorId(userId);
    return joinGameInternal(&user, 0, joinMethod, titleCb, slotType, joiningTeamId, joiningTeamIndex, playerAttributes,
                            userGroup, JOIN_REASON_TITLE_REQUEST);
}

JobId GameManagerAPI::joinGameByUser(const UserManager::User* target, JoinMethod joinMethod, const JoinGameCb& titleCb,
                                     SlotType slotType, const GameBase::AttributeMap* playerAttributes,
                                     const UserGroup* userGroup, uint16_t joiningTeamId, uint16_t joiningTeamIndex) {
    Debug::Logf("[GMGR] Joining game by user(%u:%s)\n", target ? target->getId() : 0u, target ? target->getName() : "");
    if (joinMethod >= SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME)
        return refuseJoin(titleCb, GAMEMANAGER_ERR_INVALID_JOIN_METHOD);
    // The log line above already copes with a null target, so the refusal can wait until the join
    // method has been checked.
    if (!target)
        return refuseJoin(titleCb, GAMEMANAGER_ERR_INVALID_GAME_ID);
    UserIdentification user(MEM_GROUP_FRAMEWORK_TEMP);
    user.setVexorId(target->getId());
    // The external id is sent beside the user's id, which the joins by name and by id cannot do as
    // they do not have it.
    user.setExternalId(target->getExternalId());
    return joinGameInternal(&user, 0, joinMethod, titleCb, slotType, joiningTeamId, joiningTeamIndex, playerAttributes,
                            userGroup, JOIN_REASON_TITLE_REQUEST);
}

// Shared by the title's joins and by joins that follow a group. Only a title request gets a job; a
// group join returns an empty JobId, and its outcome is carried by a context in the map. The
// target is either a game id or, when that is 0, a user.
JobId GameManagerAPI::joinGameInternal(const UserIdentification* user, uint32_t gameId, JoinMethod joinMethod,
                                       const JoinGameCb& titleCb, SlotType slotType, uint16_t joiningTeamId,
                                       uint16_t joiningTeamIndex, const GameBase::AttributeMap* playerAttributes,
                                       const UserGroup* userGroup, JoinReason reason) {
    if (!isQosPingSiteLatencyRetrieved())
        return refuseJoin(titleCb, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED);
    if (gameId != 0) {
        const Game* game = getGameById(gameId);
        // The test applies only when the game is held locally and the local user is already one of
        // its players, queued or active. A local game without that player, or an unknown local
        // user, does not stop the join.
        const uint32_t localUserId = getLocalUserId();
        if (game && localUserId != 0 && game->getPlayerById(localUserId))
            return refuseJoinWithGame(titleCb, gameId);
    }
    JoinGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    if (gameId != 0) {
        request.setGameId(gameId);
    } else if (!user) {
        // With neither a game id nor a user there is no target at all.
        return refuseJoin(titleCb, GAMEMANAGER_ERR_INVALID_GAME_ID);
    } else {
        request.getUser().setVexorId(user->getVexorId());
        request.getUser().setName(user->getName());
        request.getUser().setExternalId(user->getExternalId());
    }
    request.setGameProtocolVersionString(getGameProtocolVersionString());
    request.setJoinMethod(joinMethod);
    request.setRequestedSlotType(slotType);
    request.setJoiningTeamId(joiningTeamId);
    request.setJoiningTeamIndex(joiningTeamIndex);
    // The title's attributes replace the request's map as a whole; null leaves it empty.
    if (playerAttributes)
        request.getPlayerAttribs() = *playerAttributes;
    // Tested before the job is made, so that a refusal has nothing to clean up.
    if (!mScheduler || !sender())
        return refuseJoin(titleCb, ERR_SYSTEM);
    // Stays empty for a group join; internalJoinGameCb then relies on the reason and does not take
    // the missing job for a cancellation.
    JobId joinJobId;
    if (reason == JOIN_REASON_TITLE_REQUEST) {
        JoinGameJob* job = newJob<JoinGameJob>("JoinGameJob", titleCb, false);
        if (!job)
            return refuseJoin(titleCb, ERR_SYSTEM);
        joinJobId = mScheduler->scheduleJob(job, titleCb.getObject(), kTitleJobDelayMs);
        // As in createGame, the job is tracked before the request leaves so that the reply can
        // find it.
        trackTitleJob(job, TITLE_JOB_JOIN);
    }
    // The three extra values travel with the request and come back to internalJoinGameCb: the game
    // id as asked for (0 for a join by user), the job's id and the reason.
    typedef RpcJob3<JoinGameResponse, EntryCriteriaError, unsigned int, JobId, JoinReason>::FunctorType Answer;
    const Answer answer(this, &GameManagerAPI::internalJoinGameCb);
    if (userGroup) {
        // The group's join goes out as its own request and, unlike the single player's, without
        // the local network address.
        request.setGroupId(userGroup->getId());
        sender()->joinGameByGroup<unsigned int, JobId, JoinReason>(request, answer, gameId, joinJobId,
                                                                                reason, JobId(), kTimeoutMs);
    } else {
        if (mNetworkAdapter)
            mNetworkAdapter->getLocalAddress().copyInto(request.getPlayerNetworkAddress(), false);
        sender()->joinGame<unsigned int, JobId, JoinReason>(request, answer, gameId, joinJobId, reason,
                                                                         JobId(), kTimeoutMs);
    }
    return joinJobId;
}

// Sent without a callback: nobody waits for the answer, and a failure is not reported. The leave
// paths for canceled joins use it where no local game exists to leave.
void GameManagerAPI::sendRemovePlayer(uint32_t gameId, uint32_t playerId, PlayerRemovedReason reason) const {
    if (!sender())
        return;
    RemovePlayerRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(gameId);
    request.setPlayerId(playerId);
    request.setPlayerRemovedReason(reason);
    sender()->removePlayer(request, GameManager::RemovePlayerCb(), JobId(), kTimeoutMs);
}

// Handles the answer to a join and to a dedicated server reset. It sorts out cancellation first,
// then failure, and last stores a context for onNotifyJoinGame. A successful answer alone does not
// call the title back, because the game's data comes with that notification.
void GameManagerAPI::internalJoinGameCb(const JoinGameResponse* response, const EntryCriteriaError* errorRecord,
                                        VexorError error, JobId, unsigned int gameId, JobId joinJobId,
                                        JoinReason reason) {
    // After this, ERR_OK guarantees a response, and the code below reads it without a further
    // test.
    if (error == ERR_OK && !response)
        error = ERR_SYSTEM;
    JoinGameJob* job = static_cast<JoinGameJob*>(findTitleJob(joinJobId, TITLE_JOB_JOIN));
    // A missing job means a cancellation only for a title request. A group join never had one, so
    // without the reason each of them would be taken as canceled.
    const bool canceledByTitle = reason == JOIN_REASON_TITLE_REQUEST && !job;
    // The stored context is looked up by the id that was asked for. It can be there already when
    // onNotifyGroupPreJoinedGame put a matchmaking session's context in the map before joining.
    GameSetupContext* stored = getGameSetupContextFromMap(gameId);
    const bool contextCanceled = stored && stored->isSetupCanceled();
    if (canceledByTitle || contextCanceled) {
        if (error != ERR_OK) {
            Debug::Logf("[GMGR] Game join failed for canceled join (no action taken).\n");
        } else {
            Debug::Logf("[GMGR] Game join succeeded for canceled action; leaving game silently.\n");
            // The server has let the player in, so it has to be told that the player leaves. The
            // id comes from the response, since the requested one may be 0.
            sendRemovePlayer(response->getGameId(), getLocalUserId(), PLAYER_LEFT);
        }
        // Removing the context from the map passes it to this method, which then has to destroy
        // it. Left there, it would be picked up by a later join of the same game.
        if (contextCanceled)
            GameSetupContext::destroy(removeGameSetupContextFromMap(gameId));
        return;
    }
    // The record may be null, as it is for a reset; the title then gets an empty string and no
    // null pointer.
    const char* criteria = errorRecord ? errorRecord->getFailedCriteria() : "";
    if (error != ERR_OK) {
        if (job) {
            Debug::Logf("[GMGR] joinGameJob(%u): game(%u) join failed; job finished.\n", joinJobId.get(), gameId);
            // Copied before the job is finished, then called last, as in internalCreateGameCb.
            JoinGameCb titleCb = job->getTitleCb();
            finishTitleJob(job);
            titleCb(error, joinJobId, nullptr, criteria);
            return;
        }
        // A group join that failed without a stored context has nobody waiting for it, so it ends
        // without a report.
        if (!stored)
            return;
        Debug::Logf("[GMGR] joinGameJob not defined, attempting prejoinGameSetupContext.\n");
        // The context leaves the map before anyone is told, so a new join started from a callback
        // does not find the failed one. Each path below destroys it exactly once.
        GameSetupContext* context = removeGameSetupContextFromMap(gameId);
        // A context that belongs to matchmaking ends the session with
        // SESSION_ERROR_GAME_SETUP_FAILED, and the listeners get a null game because none was
        // created.
        if (MatchmakingSession* session = context->getMatchmakingSession()) {
            session->setMatchmakingResult(SESSION_ERROR_GAME_SETUP_FAILED);
            dispatchNotifyMatchmakingFinished(*session, nullptr);
        } else {
            Debug::Logf("[GMGR] prejoined from group, dispatch type %u\n", unsigned(context->getDispatchType()));
            // The context can also stand for the title's own join. Only when its job has not been
            // canceled is there a callback to make; any other context is just destroyed.
            if (context->getDispatchType() == GameSetupContext::DISPATCH_JOIN_GAME_TITLE_CALLBACK &&
                !context->isJobCanceled()) {
                JoinGameJob* held = context->getJoinGameJob();
                // Id and callback are copied while the job and the context still exist. Both are
                // then released, and the title is called at the very end.
                JobId heldId = held->getId();
                JoinGameCb titleCb = held->getTitleCb();
                finishTitleJob(held);
                GameSetupContext::destroy(context);
                titleCb(error, heldId, nullptr, criteria);
                return;
            }
        }
        GameSetupContext::destroy(context);
        return;
    }
    if (job) {
        // Stored under the id from the response and not the requested one: after a join by user or
        // a reset the request held 0, while onNotifyJoinGame looks for the real id.
        addGameSetupContextToMap(response->getGameId(), GameSetupContext::create(*this, *job));
        return;
    }
    // A context already stored, such as a matchmaking session's, is kept so that the right party
    // hears of the game. Only a join without one is reported as a group join, through
    // onUserGroupJoinGame.
    if (!getGameSetupContextFromMap(response->getGameId()))
        addGameSetupContextToMap(response->getGameId(), GameSetupContext::create(
                                                            *this, GameSetupContext::DISPATCH_USERGROUP_JOIN_GAME_LISTENER));
}

// ---------------------------------------------------------------------------
// Resetting a dedicated server

JobId GameManagerAPI::resetDedicatedServer(const Game::ResetGameParameters& parameters, const JoinGameCb& titleCb,
                                           const GameBase::AttributeMap* playerAttributes, const UserGroup* userGroup) {
    // Same condition as for creating and joining: no request before the ping sites are measured.
    if (!isQosPingSiteLatencyRetrieved())
        return refuseJoin(titleCb, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED);
    Debug::Logf("[GMGR] Reset dedicated server %s settings %d\n", parameters.mGameName.c_str(),
                int(parameters.mGameSettings.getBits()));
    // A reset uses the message of game creation, but it is answered like a join, which is why the
    // job below is a JoinGameJob.
    CreateGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameName(parameters.mGameName.c_str());
    request.getGameSettings().setBits(parameters.mGameSettings.getBits());
    request.setNetworkTopology(parameters.mNetworkTopology);
    request.setGameProtocolVersionString(getGameProtocolVersionString());
    setSlotCapacitiesVector(request.getSlotCapacities(), parameters.mPlayerCapacity);
    copyTeamCapacities(request.getTeamCapacities(), parameters.mTeamCapacities);
    request.setQueueCapacity(parameters.mQueueCapacity);
    request.setJoiningSlotType(parameters.mJoiningSlotType);
    request.setJoiningTeamId(parameters.mJoiningTeamId);
    insertEntries(request.getGameAttribs(), parameters.mGameAttributes);
    insertEntries(request.getEntryCriteriaMap(), parameters.mEntryCriteriaMap);
    request.setIgnoreEntryCriteriaWithInvite(parameters.mIgnoreEntryCriteriaWithInvite ? 1 : 0);
    if (parameters.mGameSettings.getEnablePersistedGameId()) {
        request.setPersistedGameId(parameters.mPersistedGameId.c_str());
        parameters.mPersistedGameIdSecret.copyInto(request.getPersistedGameIdSecret());
    }
    if (mNetworkAdapter)
        appendAddress(request.getHostNetworkAddressList(), mNetworkAdapter->getLocalAddress());
    // The attributes of the resetting player travel as the host player's attributes in this
    // message.
    if (playerAttributes)
        insertEntries(request.getHostPlayerAttribs(), *playerAttributes);
    if (userGroup)
        request.setGroupId(userGroup->getId());
    // The index is worked out as in createGame, but here it is checked for every topology: the one
    // who resets a dedicated server also joins it as a player.
    uint16_t teamIndex = parameters.mJoiningTeamIndex;
    if (parameters.mJoiningTeamId != GameBase::INVALID_TEAM_ID && teamIndex == GameBase::INVALID_TEAM_ID)
        teamIndex = pickTeamIndexForTeamId(parameters.mTeamCapacities, parameters.mJoiningTeamId);
    // Whatever the check finds wrong, the title gets GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, whereas
    // createGame hands on the precise error.
    if (validateTeamCapacities(parameters.mTeamCapacities, teamIndex) != ERR_OK)
        return refuseJoin(titleCb, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED);
    if (!mScheduler || !sender())
        return refuseJoin(titleCb, ERR_SYSTEM);
    JoinGameJob* job = newJob<JoinGameJob>("JoinGameJob", titleCb, true);
    if (!job)
        return refuseJoin(titleCb, ERR_SYSTEM);
    JobId joinJobId = mScheduler->scheduleJob(job, titleCb.getObject(), kTitleJobDelayMs);
    trackTitleJob(job, TITLE_JOB_JOIN);
    // The job was tracked just above, so the reply can find it by the id sent along here.
    sender()->resetDedicatedServer<JobId>(
        request, RpcJob1<JoinGameResponse, void, JobId>::FunctorType(this, &GameManagerAPI::internalResetGameCb),
        joinJobId, JobId(), kTimeoutMs);
    return joinJobId;
}

void GameManagerAPI::internalResetGameCb(const JoinGameResponse* response, VexorError error, JobId jobId,
                                         JobId joinJobId) {
    // Passed on as a title join with game id 0, because the server picks the game, and without a
    // criteria record. The real id is taken from the response.
    internalJoinGameCb(response, nullptr, error, jobId, 0, joinJobId, JOIN_REASON_TITLE_REQUEST);
}

// ---------------------------------------------------------------------------
// The server's join notifications

void GameManagerAPI::onNotifyJoinGame(const NotifyJoinGame* notification) {
    // Without a local user there is nobody for whom the game could be set up.
    if (!hasLocalUser()) {
        Debug::Logf("[GMGR] Received onNotifyJoinGame for unknown local user. Dropping.");
        return;
    }
    const ReplicatedGameData& data = notification->getGameData();
    const uint32_t gameId = data.getGameId();
    Debug::Logf("[GMGR] Local player(%u:%s) has joined game(%u)\n", getLocalUserId(), getLocalUserName(), gameId);
    // Removed from the map and not just read: from here on the context belongs to this set-up and
    // is passed to the game below.
    GameSetupContext* context = removeGameSetupContextFromMap(gameId);
    if (!context) {
        const uint32_t sessionId = notification->getMatchmakingSessionId();
        const MatchmakingSession* session = sessionId != 0 ? getMatchmakingSessionById(sessionId) : nullptr;
        // No stored context means that the game was not asked for by a create or join of the
        // title. A known matchmaking session gets it; with id 0 or an unknown session it is
        // reported as a group join.
        context = session ? GameSetupContext::create(*this, *session)
                          : GameSetupContext::create(*this, GameSetupContext::DISPATCH_USERGROUP_JOIN_GAME_LISTENER);
        if (!context) {
            Debug::Logf("[GMGR] Warning: no memory for the set-up of game(%u); dropped.\n", gameId);
            return;
        }
    }
    bool created = false;
    // The context is handed over here. It may be read afterwards only if created is true, since
    // otherwise it has been abandoned.
    Game* game = createLocalGame(data, notification->getGameRoster(), context, created);
    if (!game || !created)
        return;
    // The title or the session can cancel between the server's answer and this notification. The
    // local game has to exist by then, because the clean leave or destroy goes through it.
    if (context->isSetupCanceled()) {
        Debug::Logf("[GMGR] canceling game(%u) create/join due to canceled job or MM session(%u).\n", gameId,
                    notification->getMatchmakingSessionId());
        // A game this client created is destroyed; one it merely joined is left, so that it goes
        // on for the others.
        const bool destroy = context->getDispatchType() == GameSetupContext::DISPATCH_CREATE_GAME_TITLE_CALLBACK;
        if (context->getDispatchType() == GameSetupContext::DISPATCH_MATCHMAKING_FINISHED_LISTENER) {
            // The listeners still hear that a canceled session has ended, with the result
            // SESSION_CANCELED and no game.
            if (MatchmakingSession* session = context->getMatchmakingSession()) {
                session->setMatchmakingResult(SESSION_CANCELED);
                dispatchNotifyMatchmakingFinished(*session, nullptr);
            }
        }
        cancelGameSetupSilently(*game, destroy);
        return;
    }
    if (notification->getJoinErr() != ERR_OK) {
        // This reports the error and clears the context, so destroyLocalGame finds none and does
        // not report the failure a second time. Both flags are false because no network has been
        // started yet.
        dispatchGameSetupCallback(*game, notification->getJoinErr());
        destroyLocalGame(game, false, false);
        return;
    }
    const Player* local = game->getLocalPlayer();
    // Only an active player gets a network now, and the title is called once that is ready.
    if (local && local->isActive()) {
        Debug::Logf("[GMGR] GameManagerAPI::onNotifyJoinGame(): initGameNetwork\n");
        initGameNetwork(*game, GameNetworkAdapter::IdCb(this, &GameManagerAPI::createGameNetworkCb));
        return;
    }
    Debug::Logf("[GMGR] GameManagerAPI::onNotifyJoinGame(): Joining game(%d:%s)'s queue\n", int(gameId), game->getName());
    // For a queued player the set-up is complete without a network, so success is reported at
    // once. The network follows in handleNotifyQueuedPlayerJoining when the player leaves the
    // queue.
    dispatchGameSetupCallback(*game, ERR_OK);
}

void GameManagerAPI::onNotifyGroupPreJoinedGame(const NotifyGroupPreJoinedGame* notification) {
    if (!hasLocalUser()) {
        Debug::Logf("[GMGR] Dropping on NotifyGroupPreJoinedGame for uknown local user.");
        return;
    }
    const uint32_t gameId = notification->getGameId();
    const uint64_t groupId = notification->getUserGroupId();
    // The local user may have left the group while the notification was on its way. Group id 0
    // skips the test, as there is no membership to check.
    if (groupId != 0 && !localUserHasObjectId(groupId)) {
        // The place held for the player is given up only if the game is not held locally;
        // otherwise the removal would throw the player out of a game they are already in.
        if (!getGameById(gameId))
            sendRemovePlayer(gameId, getLocalUserId(), PLAYER_JOIN_TIMEOUT);
        Debug::Logf("[GMGR] onNotifyGroupPreJoinedGame: Ignoring group join into game (%u); not a member of "
                    "playgroup (%lld) any more.\n",
                    gameId, static_cast<long long>(groupId));
        return;
    }
    const uint32_t sessionId = notification->getMatchmakingSessionId();
    if (sessionId != 0) {
        // Must be stored before the join is sent: internalJoinGameCb looks for it to report a
        // failure to the session, and to avoid making a plain group context on success.
        if (const MatchmakingSession* session = getMatchmakingSessionById(sessionId))
            addGameSetupContextToMap(gameId, GameSetupContext::create(*this, *session));
    }
    // This method needs no join request of its own, but a session's context stored above stays in
    // the map for onNotifyJoinGame.
    if (notification->getJoinMethod() == SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME_HOST)
        return;
    // The empty callback is never called: the reason keeps joinGameInternal from making a title
    // job.
    joinGameInternal(nullptr, gameId, notification->getJoinMethod(), JoinGameCb(), notification->getRequestedSlotType(),
                     notification->getJoiningTeamId(), notification->getJoiningTeamIndex(), nullptr, nullptr,
                     JOIN_REASON_GROUP_PRE_JOIN);
}

// ---------------------------------------------------------------------------
// Local game set-up and tear-down

Game* GameManagerAPI::createLocalGame(const ReplicatedGameData& data, const Game::Roster& roster,
                                      GameSetupContext* context) {
    // For callers that do not need to know whether the game is new. A returned game may be one
    // that already existed.
    bool created = false;
    return createLocalGame(data, roster, context, created);
}

// Makes the local game, hands it the context and enters it in the map. The context is taken over
// in every case, so the caller never frees it. The result is a new game with created true, the
// existing game with created false, or null when memory runs out.
Game* GameManagerAPI::createLocalGame(const ReplicatedGameData& data, const Game::Roster& roster,
                                      GameSetupContext* context, bool& created) {
    created = false;
    if (Game* existing = getGameById(data.getGameId())) {
        Debug::Logf("[GMGR] ERROR: Cannot create a new local game(%u), a local game already exists with that id.\n",
                    data.getGameId());
        // The existing game keeps its own set-up, if it has one; the context brought along for the
        // second one is given up.
        abandonSetupContext(context);
        return existing;
    }
    void* memory = mGamePool.alloc("OverflowMem");
    if (!memory) {
        Debug::Logf("[GMGR] Warning: no memory for game(%u); skipped.\n", data.getGameId());
        abandonSetupContext(context);
        return nullptr;
    }
    Game* game = new (memory) Game(*this, data, &roster, context, mMemGroupId);
    // A duplicate id was ruled out above, so a failed insert means that the map had no room.
    if (!mGameMap.insert(std::make_pair(game->getId(), game)).second) {
        Debug::Logf("[GMGR] Warning: no memory to hold game(%u); skipped.\n", data.getGameId());
        // The context is taken back from the game before the game is freed, so that it is given up
        // exactly once, by the call below.
        game->releaseGameSetupContext();
        mGamePool.free(game);
        abandonSetupContext(context);
        return nullptr;
    }
    // The UUID keys the game's peer tunnel: only its length is shown.
    Debug::Logf("[GMGR] Local game(%u:%s) created; UUID of %u characters.\n", game->getId(), game->getName(),
                unsigned(std::strlen(game->getUUID())));
    created = true;
    return game;
}

// Starts the network and reports through the completion. Without an adapter the completion runs
// before this method returns, so the title may already have been called when the caller continues.
void GameManagerAPI::initGameNetwork(Game& game, const GameNetworkAdapter::IdCb& completion) {
    if (!mNetworkAdapter) {
        completion(GameNetworkAdapter::ERR_CANNOT_INIT_NETWORK, game.getId());
        return;
    }
    // Exactly one side hosts and everyone else joins. The test is for the topology host, which
    // need not be the platform host.
    if (game.isTopologyHost()) {
        Debug::Logf("[GMGR] Calling NetworkAdapter hostGame()\n");
        mNetworkAdapter->hostGame(GAME_NETWORK_NAME, getVexorHub(), &game, GAME_NETWORK_PORT, completion, false, false);
    } else {
        mNetworkAdapter->joinGame(GAME_NETWORK_NAME, getVexorHub(), &game, GAME_NETWORK_PORT, completion, false, false);
    }
}

void GameManagerAPI::createGameNetworkCb(GameNetworkError error, unsigned int gameId) {
    Debug::Logf("[GMGR] Network for game(%u) created. ERR(%u)\n", gameId, unsigned(error));
    // Found again by id because the game can be destroyed while the network is being built. A game
    // without a context has finished its set-up already, for example after a failure reported by
    // gameNetworkCreated.
    Game* game = getGameById(gameId);
    GameSetupContext* context = game ? game->getGameSetupContext() : nullptr;
    if (!context)
        return;
    // Read now because dispatchGameSetupCallback frees the context, and the choice between
    // destroying and leaving is still needed after it.
    const bool destroy = context->getDispatchType() == GameSetupContext::DISPATCH_CREATE_GAME_TITLE_CALLBACK;
    if (context->isSetupCanceled()) {
        Debug::Logf("[GMGR] Leaving game(%u) due to cancel job or MM session.\n", gameId);
        cancelGameSetupSilently(*game, destroy);
        return;
    }
    if (error != GameNetworkAdapter::ERR_OK) {
        // The title gets ERR_SYSTEM and not the adapter's own error, which appears only in the log
        // line above.
        if (context->isDispatchRequiredOnError())
            dispatchGameSetupCallback(*game, ERR_SYSTEM);
        cancelGameSetupSilently(*game, destroy);
        return;
    }
    // A dedicated server host is not a player, so it does not take part in joining the peers.
    if (!game->isDedicatedServerHost())
        game->startJoiningPeerMesh();
    // For the topology host the set-up is not over yet: the server must first learn the session
    // data. The title is called from internalFinalizeGameCreationCb, and the context stays with
    // the game until then.
    if (game->isTopologyHost()) {
        if (!sender())
            return;
        UpdateGameSessionRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        initUpdateGameSessionRequest(*game, request);
        sender()->finalizeGameCreation<unsigned int>(
            request,
            RpcJob1<void, void, unsigned int>::FunctorType(this, &GameManagerAPI::internalFinalizeGameCreationCb),
            gameId, JobId(), kTimeoutMs);
        return;
    }
    // Copied before the callback, because the title may destroy the game inside it. For the same
    // reason the game is looked up by id again before the session update is sent.
    const bool platformHost = game->isPlatformHost();
    dispatchGameSetupCallback(*game, ERR_OK);
    if (platformHost && sender() && getGameById(gameId)) {
        UpdateGameSessionRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        request.setGameId(gameId);
        sender()->updateGameSession(request, GameManager::UpdateGameSessionCb(), JobId(), kTimeoutMs);
    }
}

void GameManagerAPI::internalFinalizeGameCreationCb(VexorError error, JobId, unsigned int gameId) {
    // Game and context are looked up afresh, since both can have gone while the request was under
    // way.
    Game* game = getGameById(gameId);
    GameSetupContext* context = game ? game->getGameSetupContext() : nullptr;
    if (!context)
        return;
    // Kept for the cancel call at the end, when the context may already be freed.
    const bool destroy = context->getDispatchType() == GameSetupContext::DISPATCH_CREATE_GAME_TITLE_CALLBACK;
    // A cancellation outweighs the server's answer: even a successfully finalized game is given up
    // without telling the title.
    if (context->isSetupCanceled()) {
        cancelGameSetupSilently(*game, destroy);
        return;
    }
    if (error == ERR_OK) {
        dispatchGameSetupCallback(*game, ERR_OK);
        return;
    }
    if (context->isDispatchRequiredOnError())
        dispatchGameSetupCallback(*game, ERR_SYSTEM);
    cancelGameSetupSilently(*game, destroy);
}

// Ends the set-up by telling the one party that waits for it, chosen by the context's dispatch
// type. It does nothing without a context or after a cancellation, so a second call for the same
// set-up has no effect.
void GameManagerAPI::dispatchGameSetupCallback(Game& game, VexorError error) {
    GameSetupContext* context = game.getGameSetupContext();
    if (!context || context->isSetupCanceled())
        return;
    // The context is freed before anybody is told: whatever the callback
    // does, the set-up is over and is not reported again.
    switch (context->getDispatchType()) {
    case GameSetupContext::DISPATCH_CREATE_GAME_TITLE_CALLBACK: {
        // Everything needed is copied out of the job first; then the job is finished, the context
        // cleared, and the title called last.
        CreateGameJob* job = context->getCreateGameJob();
        const JobId id = job->getId();
        const CreateGameCb titleCb = job->getTitleCb();
        finishTitleJob(job);
        game.clearGameSetupContext();
        titleCb(error, id, &game);
        return;
    }
    case GameSetupContext::DISPATCH_JOIN_GAME_TITLE_CALLBACK: {
        JoinGameJob* job = context->getJoinGameJob();
        const JobId id = job->getId();
        const JoinGameCb titleCb = job->getTitleCb();
        finishTitleJob(job);
        game.clearGameSetupContext();
        // The last argument is the failed entry criterion, and at this stage there is none to
        // name.
        titleCb(error, id, &game, "");
        return;
    }
    case GameSetupContext::DISPATCH_MATCHMAKING_FINISHED_LISTENER: {
        // Fetched before the context is cleared. It can be null when the session is gone, and then
        // only the log shows that the game was set up.
        MatchmakingSession* session = context->getMatchmakingSession();
        game.clearGameSetupContext();
        if (!session) {
            Debug::Logf("[GMGR] dispatchGameSetupCallback: Skip dispatching NotifyMatchmakingFinished as matchmaking "
                        "session is cancelled. game(%u)\n",
                        game.getId());
            return;
        }
        if (error != ERR_OK) {
            // A failure that follows a cancellation is shown as SESSION_CANCELED, so the title
            // does not take its own cancel for an error.
            session->setMatchmakingResult(session->isCanceled() ? SESSION_CANCELED : SESSION_ERROR_GAME_SETUP_FAILED);
            // On success the listeners are told only when the session is already finished. An
            // unfinished session is not reported from here, even though the game is ready.
            dispatchNotifyMatchmakingFinished(*session, &game);
        } else if (session->isFinished()) {
            dispatchNotifyMatchmakingFinished(*session, &game);
        }
        return;
    }
    case GameSetupContext::DISPATCH_USERGROUP_JOIN_GAME_LISTENER:
        game.clearGameSetupContext();
        mDispatcher.dispatch(&GameManagerAPIListener::onUserGroupJoinGame, &game);
        return;
    case GameSetupContext::DISPATCH_JOIN_GAME_FROM_QUEUE_LISTENER:
        game.clearGameSetupContext();
        // The local player can be missing by now, and the event makes no sense without one.
        if (Player* local = game.getLocalPlayer())
            game.dispatch(&GameListener::onPlayerJoinedFromQueue, local);
        return;
    // An unknown type still clears the context, so the set-up does not stay open.
    default:
        game.clearGameSetupContext();
        return;
    }
}

// Gives up a game on the server without the title hearing of it: both requests get an empty
// callback. Callers pass destroy as true only if this client created the game.
void GameManagerAPI::cancelGameSetupSilently(Game& game, bool destroy) {
    if (destroy)
        game.destroyGame(HOST_LEAVING, Game::ChangeGameStateCb());
    else
        game.leaveGame(Game::ChangeGameStateCb(), nullptr);
}

// Ends the local game only: no request to leave is sent from here. The order is fixed: out of the
// map, set-up reported, listeners told, network closed, memory freed.
void GameManagerAPI::destroyLocalGame(Game* game, bool destroyAsTopologyHost, bool destroyAsPeer) {
    if (!game)
        return;
    // Id and pointer must both match the map, so a game that is already being destroyed, or
    // another object with the same id, is left alone.
    auto found = mGameMap.find(game->getId());
    if (found == mGameMap.end() || found->second != game)
        return;
    Debug::Logf("[GMGR] Destroying local game representation for game(%u:%s)\n", game->getId(), game->getName());
    // Removed before any callback runs. A listener that looks the game up no longer finds it, and
    // a nested call for the same game returns at the test above.
    mGameMap.erase(found);
    GameSetupContext* context = game->getGameSetupContext();
    // Whoever still waits for the set-up must get an answer before the game goes away, and it is
    // ERR_SYSTEM.
    if (context && context->isDispatchRequiredOnError()) {
        if (context->getDispatchType() == GameSetupContext::DISPATCH_MATCHMAKING_FINISHED_LISTENER)
            Debug::Logf("[GMGR] Game (%u:%s) destroyed with matchmaking context\n", game->getId(), game->getName());
        dispatchGameSetupCallback(*game, ERR_SYSTEM);
    }
    mDispatcher.dispatch(&GameManagerAPIListener::onGameDestructing, this, game);
    if (mNetworkAdapter) {
        // The host's flag wins if both are set; with neither, the adapter is not called, as for a
        // game whose network was never started.
        if (destroyAsTopologyHost)
            mNetworkAdapter->hostDestroyGame(getUserIndex(), game, GameNetworkAdapter::MeshCb());
        else if (destroyAsPeer)
            mNetworkAdapter->peerDestroyGame(getUserIndex(), game, GameNetworkAdapter::MeshCb());
    }
    // Comes last because the listeners and the adapter are still given the game's pointer above.
    mGamePool.free(game);
}

void GameManagerAPI::onNotifyGameRemoved(const NotifyGameRemoved* notification) {
    Game* game = getGameById(notification->getGameId());
    if (!game) {
        Debug::Logf("[GMGR] Warning: dropping async NotifyGameRemoved for unknown game(%u)\n",
                    notification->getGameId());
        return;
    }
    // The server that hosts the game closes the network as topology host, which the clients do
    // not.
    if (game->isDedicatedServerHost()) {
        destroyLocalGame(game, true, false);
        return;
    }
    // A client without a player of its own in the game (a dedicated server
    // that is not in the roster) hears of no removal of its own: this ends it.
    if (!game->getLocalPlayer())
        destroyLocalGame(game, false, true);
}

// ---------------------------------------------------------------------------
// The adapter's network events

Game* GameManagerAPI::gameOfMesh(const Mesh* mesh) const {
    // Turns the adapter's mesh into a local game, or null if it is of another type or no longer
    // held. The network events below start with this lookup.
    if (!mesh || mesh->getMeshType() != Mesh::MESH_TYPE_GAME)
        return nullptr;
    Game* game = getGameById(mesh->getId());
    // The id alone is not enough: a late event for an old mesh could meet a newer game with the
    // same id. The cast to Mesh makes sure that addresses of the same base are compared.
    return game && static_cast<const Mesh*>(game) == mesh ? game : nullptr;
}

void GameManagerAPI::gameNetworkCreated(const Mesh* mesh, GameNetworkError error) {
    Game* game = gameOfMesh(mesh);
    if (!game)
        return;
    Debug::Logf("[GMGR] GNA: GameManagerAPI::gameNetworkCreated(Error: %d). Waiting for "
                "GameManagerAPI::createGameNetworkCb().\n",
                int(error));
    // Success only informs the game's listeners. The set-up goes on in createGameNetworkCb, which
    // is called separately.
    if (error == GameNetworkAdapter::ERR_OK) {
        game->dispatch(&GameListener::onNetworkCreated, game);
        return;
    }
    // On failure the set-up is ended here. If createGameNetworkCb has already done so, the context
    // is gone and nothing is reported twice.
    GameSetupContext* context = game->getGameSetupContext();
    if (!context)
        return;
    const bool destroy = context->getDispatchType() == GameSetupContext::DISPATCH_CREATE_GAME_TITLE_CALLBACK;
    if (context->isDispatchRequiredOnError())
        dispatchGameSetupCallback(*game, ERR_SYSTEM);
    cancelGameSetupSilently(*game, destroy);
}

void GameManagerAPI::gameNetworkDestroyed(const Mesh* mesh, GameNetworkError) {
    Game* game = gameOfMesh(mesh);
    if (!game)
        return;
    Debug::Logf("[GMGR] Adapter destroyed the game(%u:%s) network\n", game->getId(), game->getName());
    // While the game is being destroyed, the loss of its network is expected and the server is not
    // told.
    if (!game->isDestructing())
        sendUpdateMeshConnection(game->getId(), game->getHostId(), DISCONNECTED);
}

void GameManagerAPI::connectedToHost(const Mesh* mesh, GameNetworkError) {
    Game* game = gameOfMesh(mesh);
    if (!game)
        return;
    Debug::Logf("[GMGR] Adapter connected to topology host of game(%u:%s)\n", game->getId(), game->getName());
    // The connection to the topology host is reported under the host's id; the one to a peer uses
    // the endpoint's id.
    sendUpdateMeshConnection(game->getId(), game->getHostId(), PlayerNetConnectionStatus::CONNECTED);
}

void GameManagerAPI::disconnectedFromHost(const Mesh* mesh, bool act, GameNetworkError) {
    Game* game = gameOfMesh(mesh);
    // The adapter's act flag decides whether a lost connection counts; when it is false, the event
    // is ignored entirely.
    if (!game || !act)
        return;
    Debug::Logf("[GMGR] Adapter disconnected from topology host(%u) of game(%u:%s)\n", game->getHostId(), game->getId(),
                game->getName());
    if (!game->isDestructing())
        sendUpdateMeshConnection(game->getId(), game->getHostId(), DISCONNECTED);
}

void GameManagerAPI::connectedToPeer(const MeshEndpoint* endpoint, GameNetworkError) {
    // The endpoint is tested before its mesh is asked for, so a null endpoint ends in the same
    // early return as an unknown game.
    Game* game = endpoint ? gameOfMesh(endpoint->getMesh()) : nullptr;
    if (!game)
        return;
    Debug::Logf("[GMGR] Adapter connected to peer player(%u:%s)\n", endpoint->getId(), endpoint->getName());
    sendUpdateMeshConnection(game->getId(), endpoint->getId(), PlayerNetConnectionStatus::CONNECTED);
}

void GameManagerAPI::disconnectedFromPeer(const MeshEndpoint* endpoint, bool act, GameNetworkError) {
    Game* game = endpoint ? gameOfMesh(endpoint->getMesh()) : nullptr;
    if (!game || !act)
        return;
    Debug::Logf("[GMGR] Adapter disconnected from peer player(%u:%s)\n", endpoint->getId(), endpoint->getName());
    // As with the host, connections that close because the game is going away are not reported.
    if (!game->isDestructing())
        sendUpdateMeshConnection(game->getId(), endpoint->getId(), DISCONNECTED);
}

// Reports one connection per request, without waiting for an answer.
void GameManagerAPI::sendUpdateMeshConnection(uint32_t gameId, uint32_t targetPlayerId,
                                              PlayerNetConnectionStatus status) const {
    if (!sender())
        return;
    UpdateMeshConnectionRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameId(gameId);
    // The list may be unable to grow; the entry is filled in only if there is one.
    if (PlayerConnectionStatus* entry = request.getMeshConnectionStatusList().pull_back()) {
        entry->setTargetPlayer(targetPlayerId);
        entry->setPlayerNetConnectionStatus(status);
    }
    sender()->updateMeshConnection(request, GameManager::UpdateMeshConnectionCb(), JobId(), kTimeoutMs);
}

// Tells the server about the new session data once the adapter has moved the network.
void GameManagerAPI::networkAdapterMigrateGameCb(GameNetworkError error, unsigned int gameId) {
    Game* game = getGameById(gameId);
    if (!game)
        return;
    Debug::Logf("[GMGR] Network for game(%u) being migrated. Hosting(%s) ERR(%u)\n", gameId,
                game->isPlatformHost() ? "true" : "false", unsigned(error));
    // The migration can be over, or the move can have failed, by the time this runs; in either
    // case there is no new session to announce.
    if (!game->isMigrating() || error != GameNetworkAdapter::ERR_OK || !sender())
        return;
    UpdateGameSessionRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    initUpdateGameSessionRequest(*game, request);
    sender()->updateGameSession(request, GameManager::UpdateGameSessionCb(), JobId(), kTimeoutMs);
}

}  // namespace GameManager
}  // namespace Vexor
