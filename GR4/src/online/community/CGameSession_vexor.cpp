/*
 * Runs an online match as an engine session over the game the SDK holds: the game's players become
 * session records and network connections, its events become session results. Creation copies the
 * roster and registers a listener on the game, and SDK callbacks keep the roster current from then
 * on. Starts and ends are sent as requests answered later, and the update task reports the end
 * once the SDK's game is gone. The current game is fetched anew at each use, since it may vanish
 * between two calls.
 */
#include "online/community/CGameSession_vexor.h"

#include "online/client/CNetSocket_vexor.h"
#include "online/client/GamePlay.h"
#include "online/client/GameReporter.h"
#include "online/client/VexorCore.h"
#include "online/community/VexorController.h"

#include "ids/GIDs.h"
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/gamemanager/player.h"
#include "VexorSDK/vexorhub.h"

#include "krt/net/krtNetMsg.h"

#include <algorithm>
#include <cstdio>

namespace vdl {
namespace GR4 {

namespace {

// A start or an end asked of the game, answered later by the game manager.
// Each request carries its own kind and a counted handle on the session that
// asked, so that a late answer is taken for what it answers and never
// reaches a freed session. Requests live in sPending until answered.
class CChangeStateRequest {
public:
    enum EKind { eStart, eEnd };
    CChangeStateRequest(EKind kind, bool forceLeave, const comGameSession& session)
        : mKind(kind), mForceLeave(forceLeave), mSession(session) {}

    void ChangeGameStateCb(Vexor::VexorError error, Vexor::GameManager::Game* game);

    EKind mKind;
    // Set when no end was asked of the SDK: the answer then leaves the game whatever the error
    // says.
    bool mForceLeave;
    comGameSession mSession;
};

// Owns the requests, while the SDK's callbacks hold only raw pointers to them. Each request has
// its own heap block, so growth of the vector does not move one that is waiting for its answer.
std::vector<std::unique_ptr<CChangeStateRequest>>& Pending() {
    static std::vector<std::unique_ptr<CChangeStateRequest>> pending;
    return pending;
}

// The returned pointer stays owned by the pending list: callers must not delete it, nor use it
// once its callback has run.
CChangeStateRequest* NewRequest(CChangeStateRequest::EKind kind, bool forceLeave, const comGameSession& session) {
    // The core's shutdown forgets what its hub can no longer answer.
    VexorCore::setHubShutdownHook(&CGameSession_vexor::DropPendingRequests);
    Pending().emplace_back(new CChangeStateRequest(kind, forceLeave, session));
    return Pending().back().get();
}

// Removes the request from the pending ones and frees it.
void Forget(CChangeStateRequest* request) {
    auto& pending = Pending();
    auto found = std::find_if(pending.begin(), pending.end(),
                              [request](const std::unique_ptr<CChangeStateRequest>& held) { return held.get() == request; });
    if (found != pending.end())
        pending.erase(found);
}

// Called by the SDK with its answer, or directly by EndGame for a forced leave. An end first sends
// the traffic report, then marks the session, and only then leaves the game, so the report goes
// out before the leave is asked.
void CChangeStateRequest::ChangeGameStateCb(Vexor::VexorError error, Vexor::GameManager::Game* game) {
    // A refused start is not reported.
    if (mKind == eEnd) {
        if (GameReporter::reportingComponent() != nullptr)
            VexorController::submitGameReport(VexorController::getTrafficReport());
        // This only records the answer. UpdateTask treats asked and answered alike and goes on
        // waiting for the game itself to disappear.
        if (CGameSession_vexor* session = static_cast<CGameSession_vexor*>(mSession.Get()))
            session->SetEndState(CGameSession_vexor::eEndAnswered);
        // An accepted end: a pooled server's game moves to its end by itself
        // (back to the pool); a peer-hosted game has no pool and is left.
        if (!mForceLeave && error == Vexor::ERR_OK && game != nullptr && !game->isDedicatedServer() &&
            GamePlay::get()->getGame() == game) {
            VexorController::leaveGame();
        } else if (mForceLeave || error != Vexor::ERR_OK) {
            GamePlay* play = GamePlay::get();
            if (play->getGame() != nullptr) {
                if (play->mGameDestroyed)
                    play->mGameDestroyed = false;
                else
                    VexorController::leaveGame();
            }
        }
    }
    // Frees this request and its handle on the session, perhaps the last one, so it has to stay
    // the final statement.
    Forget(this);
}

}  // namespace

// ---- CGameListenerVexor ----

CGameListenerVexor::CGameListenerVexor(CGameSession_vexor* session, Game* game)
    : mSession(session), mGameId(game != nullptr ? game->getId() : 0) {}

// The game is looked up by id because it may be gone before the session is; a stored pointer could
// dangle here. If it is not found there is nothing to unregister from.
CGameListenerVexor::~CGameListenerVexor() {
    if (Game* game = GamePlay::get()->findGame(mGameId))
        game->removeListener(this);
}

// The session owns this listener, and a result raised by a handler can lead to End, which destroys
// it. Nothing in these forwarders may touch a member after the call.
void CGameListenerVexor::onGameStarted(Game*) { mSession->OnGameStarted(); }
void CGameListenerVexor::onGameEnded(Game*) { mSession->OnGameEnded(); }
void CGameListenerVexor::onPlayerJoining(Player* player) { mSession->OnPlayerJoining(player); }
void CGameListenerVexor::onPlayerJoinComplete(Player* player) { mSession->OnPlayerJoinComplete(player); }
void CGameListenerVexor::onPlayerRemoved(Game* game, const Player* player,
                                         Vexor::GameManager::PlayerRemovedReason reason, uint16_t) {
    mSession->OnPlayerRemoved(game, player, reason);
}

// ---- CGameSession_vexor ----

bool comGameSession_Create_vexor(comGameSession* session, const comGameSession::TResultListener& listener) {
    // The caller's handle is emptied first and filled only after a successful Init, so a failure
    // never leaves the previous session in it.
    if (session == nullptr)
        return false;
    *session = comGameSession();
    // A local handle holds the new session while Init runs. Without it, a temporary handle made
    // from the raw pointer and dropped again would free the session midway. After a failed Init
    // this handle releases it.
    CGameSession_vexor* created = new CGameSession_vexor();
    const comGameSession handle(created);
    if (created->Init(listener))
        *session = handle;
    else
        created->End();
    return session->IsOk();
}

CGameSession_vexor::CGameSession_vexor() : mEndState(eEndNone), mServer(false), mStarted(false), mGameGone(false) {}

CGameSession_vexor::~CGameSession_vexor() { CGameSession_vexor::End(); }

int32_t CGameSession_vexor::GetGameId() {
    Game* game = GamePlay::get()->getGame();
    return game != nullptr ? static_cast<int32_t>(game->getId()) : 0;
}

// Also releases the handles the requests hold, so a session kept alive only by an unanswered
// request is freed here.
void CGameSession_vexor::DropPendingRequests() { Pending().clear(); }

size_t CGameSession_vexor::PendingRequests() { return Pending().size(); }

// Besides filling the record, this appends an entry to mCustomData, and the record's mUserData
// points into it. The pointer holds until that entry is erased. OnPlayerJoinComplete relies on the
// new entry being the last one.
comPlayerInfo CGameSession_vexor::MakeRecord(const Game& game, const Player& player) {
    comPlayerInfo record;
    record.mPlayerId.Set(static_cast<int64_t>(player.getId()));
    // The engine's copy leaves a name that does not fit unchanged: cut first.
    char name[comPlayerGameInfo::kNameSize];
    std::snprintf(name, sizeof name, "%s", player.getName() != nullptr ? player.getName() : "");
    record.SetName(name);
    record.mHost = game.isAdmin(player.getId());
    record.mMatchId = comMatchIdInvalid;
    record.mServerId = comServerIdInvalid;
    record.mSlot = -1;
    mCustomData.emplace_back(new TPlayerCustomData());
    mCustomData.back()->mPlayerId = static_cast<int32_t>(player.getId());
    record.mUserData = dtl::any_ptr(mCustomData.back().get());
    return record;
}

// On the server the player's socket joins the one listening connection; on a client each remote
// player gets a talker of its own. If the socket can't be created, the returned connection is
// empty, and callers store it as it is.
krtNetConnection CGameSession_vexor::ConnectTo(const Player& player) {
    krtNetSocket socket;
    krtNetConnection connection;
    if (!krtNetSocket_CreateTalker_vexor(&socket, static_cast<int32_t>(player.getId()), krtNetSocket::TResultDelegate()))
        return connection;
    if (mServer)
        connection = mConnection.AddExternalSocket(socket);
    else
        krtNetConnection_CreateTalker(connection, socket, false,
                                      krtNetConnection::TResultListener(this, &CGameSession_vexor::ConnectionResults));
    return connection;
}

// Needs a current game with a local player in it. Any earlier state is dropped first, so a session
// can be initialised again, and each failure passes through End.
bool CGameSession_vexor::Init(const TResultListener& listener) {
    End();
    mListener.reset();
    mEndState = eEndNone;
    mStarted = false;
    mGameGone = false;
    if (!CGameSession::Init(listener)) {
        End();
        return false;
    }
    Game* game = GamePlay::get()->getGame();
    const Player* local = game != nullptr ? game->getLocalPlayer() : nullptr;
    if (game == nullptr || local == nullptr) {
        End();
        return false;
    }
    mServer = game->isAdmin(local->getId());
    // The listening connection has to exist before the loop below, because ConnectTo adds the
    // players' sockets to it.
    if (mServer &&
        !krtNetConnection_CreateEmptyListener(mConnection, 0,
                                              krtNetConnection::TResultListener(this, &CGameSession_vexor::ConnectionResults))) {
        End();
        return false;
    }
    for (uint16_t index = 0; index < game->getPlayerCount(); ++index) {
        const Player* player = game->getPlayerByIndex(index);
        if (player == nullptr)
            continue;
        comPlayerInfo record = MakeRecord(*game, *player);
        record.mStarted = !record.mHost;
        if (player->getId() == local->getId())
            mMyPlayerId = record.mPlayerId;
        else
            record.mConnection = ConnectTo(*player);
        // The host's record goes to the front whatever the SDK's order: A, host, B becomes host,
        // A, B. On a client the host's link also becomes mConnection, the one used for all
        // sending.
        if (record.mHost) {
            if (!mServer)
                mConnection = record.mConnection;
            mPlayers.insert(mPlayers.begin(), record);
        } else {
            mPlayers.push_back(record);
        }
    }
    // A client counts as started from the outset, so its EndGame asks the SDK for an end. A server
    // counts as started only after StartGame.
    if (!mServer)
        mStarted = true;
    // Registered after the roster is filled, so that an event finds the players already listed.
    mListener.reset(new CGameListenerVexor(this, game));
    game->addListener(mListener.get());
    mConnection.SetBroadcastEnbled(true);
    // The container is tied to mConnection, which on a client is settled only by the loop above.
    mContainer.Init(mConnection);
    mContainer.SetDefaultResponse(TNetResponse(this, &CGameSession_vexor::MessagesResponse));
    mContainer.BindDefaultResponse(gid_testing_vexor);
    NotifyConnecting();
    return true;
}

// Frees the local side only; asking the SDK to end the game is EndGame's work. The listener goes
// first so that no event reaches a half-cleared session, and the records go before the custom data
// they point to. A second call returns at once.
void CGameSession_vexor::End() {
    if (!IsInitialised())
        return;
    mListener.reset();
    mContainer.End();
    mConnection = krtNetConnection();
    mPlayers.clear();
    mPlayersConnecting.clear();
    FreeAllCustomData();
    CGameSession::End();
}

void CGameSession_vexor::FreeAllCustomData() { mCustomData.clear(); }

// Pass a copy of the id, not a reference into a record of mPlayers: the id is read again after
// RemovePlayer has dropped that record.
void CGameSession_vexor::RemovePlayerAndData(const krtNetInt64& playerId) {
    RemovePlayer(playerId);
    mCustomData.erase(std::remove_if(mCustomData.begin(), mCustomData.end(),
                                     [&playerId](const std::unique_ptr<TPlayerCustomData>& data) {
                                         // The id was stored as a signed 32-bit value, so it goes
                                         // through uint32_t to avoid sign extension. Id 3000000000
                                         // is stored as -1294967296 and widens back to 3000000000;
                                         // without the cast it would match no player.
                                         return krtNetInt64(static_cast<int64_t>(uint32_t(data->mPlayerId))) == playerId;
                                     }),
                      mCustomData.end());
}

bool CGameSession_vexor::CreateMsgDescContainer(krtNetMsgDescContainer* container) {
    return container != nullptr && container->Init(mConnection);
}

// On a client these four reach the host's link; on the server, the listener that holds the
// players' sockets.
bool CGameSession_vexor::Send(krtNetMsgDesc& desc) { return mConnection.Send(desc, 0); }
bool CGameSession_vexor::Send(krtNetMsgDesc& desc, krtNetData& data) { return mConnection.Send(desc, data, 0); }
bool CGameSession_vexor::Broadcast(krtNetMsgDesc& desc) { return mConnection.Send(desc, krtNetMsgFlag_Broadcast); }
bool CGameSession_vexor::Broadcast(krtNetMsgDesc& desc, krtNetData& data) {
    return mConnection.Send(desc, data, krtNetMsgFlag_Broadcast);
}

// True means the request was not turned away here, not that the match runs: that is reported later
// through OnGameStarted. With no current game it also returns true, but mStarted stays false.
bool CGameSession_vexor::StartGame(const void*, int) {
    // A session being left (or whose game is lost) starts nothing.
    if (mGameGone)
        return false;
    Game* game = GamePlay::get()->getGame();
    if (game == nullptr) {
        mStarted = false;
        return true;
    }
    // Set before the answer comes, so an end asked in between goes through endGame instead of a
    // forced leave.
    mStarted = true;
    CChangeStateRequest* request = NewRequest(CChangeStateRequest::eStart, false, comGameSession(this));
    game->startGame(Game::ChangeGameStateCb(request, &CChangeStateRequest::ChangeGameStateCb));
    return true;
}

bool CGameSession_vexor::IsReadyToStart() const {
    if (mGameGone)
        return false;
    const Game* game = GamePlay::get()->getGame();
    return game != nullptr && game->getGameState() == Vexor::GameManager::PRE_GAME;
}

// Asks for the end and returns; the eGameEnded result comes later from UpdateTask. The local
// handle keeps the session alive when the request, and its handle, are freed inside this call.
bool CGameSession_vexor::EndGame() {
    const comGameSession keep(this);
    // Both flags are set before the request is made, because the forced path answers at once and
    // moves mEndState on to eEndAnswered; setting it afterwards would undo that.
    mEndState = eEndAsked;
    mGameGone = true;
    Game* game = GamePlay::get()->getGame();
    CChangeStateRequest* request = NewRequest(CChangeStateRequest::eEnd, false, keep);
    if (game != nullptr && mStarted) {
        game->endGame(Game::ChangeGameStateCb(request, &CChangeStateRequest::ChangeGameStateCb));
    } else {
        // Never started here: report and leave at once.
        request->mForceLeave = true;
        // The request is freed by this call and must not be used below it.
        request->ChangeGameStateCb(Vexor::ERR_OK, game);
    }
    CGameSession::EndGame();
    FreeAllCustomData();
    CNetSocket_vexor::ClearAll();
    return true;
}

krtTask::EState CGameSession_vexor::UpdateTask(int, krtTask, dtl::any_ptr&) {
    // A listener told of the end may drop its own handle on the session, so this one keeps the
    // object valid until the function returns.
    const comGameSession keep(this);
    if (mState == comGameSession::eStateConnecting)
        NotifyResult(comGameSession::eConnected, nullptr);
    // The end is reported once the SDK holds no game or mGameDestroyed is raised. The flag is then
    // lowered, so that it isn't taken for the end of a later game.
    if (mEndState == eEndAsked || mEndState == eEndAnswered) {
        GamePlay* play = GamePlay::get();
        if (play->getGame() != nullptr) {
            if (!play->mGameDestroyed)
                return krtTask::eRunning;
            play->mGameDestroyed = false;
        }
        // Cleared before the result is raised, so the end is reported once even if the listener
        // calls back into the session.
        mEndState = eEndNone;
        NotifyResult(comGameSession::eGameEnded, nullptr);
    } else if (mServer && !mGameGone && mState == comGameSession::eStateConnected &&
               GamePlay::get()->getGame() == nullptr) {
        // The SDK dropped the server's game while the session ran (the
        // service was lost): a client hears of it from its host's link,
        // the server from nothing else.
        mGameGone = true;
        // mGameGone is already set at this point, which keeps the next update from reporting the
        // same loss again.
        NotifyResult(comGameSession::eConnectionFailed, nullptr, TStr("Connection error"));
    }
    return krtTask::eRunning;
}

// Messages that fall to the default response are ignored.
void CGameSession_vexor::MessagesResponse(krtNetResponseParams*) {}

void CGameSession_vexor::ConnectionResults(krtNetConnection&, krtNetConnection&, krtNetConnection::EResult result) {
    if (result == krtNetConnection::eResult_Closed || result == krtNetConnection::eResult_Error ||
        result == krtNetConnection::eResult_VersionError)
        NotifyResult(comGameSession::eConnectionFailed, nullptr, TStr("Connection error"));
}

void CGameSession_vexor::OnGameStarted() {
    // A start answered after the end was asked (the lobby's start and leave
    // in one frame) is the start of a game being ended: the leave wins.
    if (mGameGone) {
        VexorController::logOutput("game(%d) started after its end was asked: not reported", int(GetGameId()));
        return;
    }
    NotifyResult(comGameSession::eGameStarted, nullptr);
}

// The player is only noted as connecting here; the full record and the connection are made in
// OnPlayerJoinComplete.
void CGameSession_vexor::OnPlayerJoining(Player* player) {
    if (player == nullptr)
        return;
    char name[comPlayerGameInfo::kNameSize];
    std::snprintf(name, sizeof name, "%s", player->getName() != nullptr ? player->getName() : "");
    AddPlayerConnecting(krtNetInt64(static_cast<int64_t>(player->getId())), name);
    NotifyResult(comGameSession::ePlayerConnecting, nullptr);
}

void CGameSession_vexor::OnPlayerJoinComplete(Player* player) {
    Game* game = player != nullptr ? player->getGame() : nullptr;
    // Players already listed, such as those Init copied from the game, are skipped, so nobody gets
    // two records.
    if (game == nullptr || FindPlayer(krtNetInt64(static_cast<int64_t>(player->getId()))) != nullptr)
        return;
    const comGameSession keep(this);
    comPlayerInfo record = MakeRecord(*game, *player);
    TPlayerCustomData* data = mCustomData.back().get();
    data->mLateJoin = 1;
    const krtNetConnection connection = ConnectTo(*player);
    comPlayerInfo* added = AddNewPlayer(&record, comServerIdInvalid, comPlayerIdInvalid, connection, record.mUserData);
    // MakeRecord has already stored custom data for this player, so a refused record must take
    // that entry with it.
    if (added == nullptr) {
        RemovePlayerAndData(record.mPlayerId);
        return;
    }
    NotifyResult(comGameSession::ePlayerAdded, added);
}

// Raises results first and removes the player last, since listeners read the name from the record.
// For example, when a client sees its host go for a reason the switch does not list, it raises
// ePlayerRemoved, then eConnectionFailed with "Host disconnected", and then drops the record.
void CGameSession_vexor::OnPlayerRemoved(Game*, const Player* player, Vexor::GameManager::PlayerRemovedReason reason) {
    if (player == nullptr)
        return;
    const comGameSession keep(this);
    const krtNetInt64 playerId(static_cast<int64_t>(player->getId()));
    comPlayerInfo* record = FindPlayer(playerId);
    // A player may go before the join completes, and is then found only among those connecting. An
    // unknown player is ignored.
    if (record == nullptr) {
        for (comPlayerInfo& connecting : mPlayersConnecting)
            if (connecting.mPlayerId == playerId)
                record = &connecting;
    }
    if (record == nullptr)
        return;
    const bool mine = playerId == mMyPlayerId;
    switch (reason) {
    case Vexor::GameManager::PLAYER_JOIN_TIMEOUT:
    case Vexor::GameManager::PLAYER_CONN_LOST:
        if (mine)
            NotifyResult(comGameSession::eConnectionFailed, nullptr, TStr("Player connection Lost"));
        break;
    case Vexor::GameManager::GAME_ENDED:
        break;
    case Vexor::GameManager::PLAYER_KICKED:
    case Vexor::GameManager::PLAYER_KICKED_WITH_BAN:
        NotifyResult(comGameSession::eKicked, record);
        break;
    default:
        NotifyResult(comGameSession::ePlayerRemoved, record);
        break;
    }
    // A listener may have changed the lists: look the record up again.
    record = FindPlayer(playerId);
    // Someone who was only connecting has no record in this second lookup, so there is no
    // connection to drop.
    if (!mine && record != nullptr) {
        if (mServer) {
            mConnection.RemoveExternalSocket(record->mConnection);
        } else if (record->mHost) {
            if (reason == Vexor::GameManager::GAME_ENDED)
                NotifyResult(comGameSession::eGameEndedWithReason, nullptr, TStr("Game ended received"));
            else
                NotifyResult(comGameSession::eConnectionFailed, nullptr, TStr("Host disconnected"));
        }
    }
    RemovePlayerAndData(playerId);
}

}  // namespace GR4
}  // namespace vdl
