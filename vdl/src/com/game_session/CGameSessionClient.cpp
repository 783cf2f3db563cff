/*
 * Joins a hosted game over one connection and keeps a local copy of what the host reports. The two
 * create functions build a session object and hand it out through the caller's handle when Init
 * succeeds. Init opens the connection, declares and binds the messages and then sends the join
 * request, so its success means that joining has begun, not that the host has agreed. Messages
 * from the host later update the player list or start data and reach the listener through
 * NotifyResult, while ConnectionResult reports a lost connection. End detaches the callbacks
 * before it lets go of the connection.
 */
#include "CGameSessionClient.h"

#include <cstring>

#include "krt/net/krtNetMsg.h"

namespace vdl {

namespace {
bool CreateClient(comGameSession* session, const comServerAddr* hostAddress, const krtNetInt64& serviceId,
                  const char* playerName, bool remote, const comGameSession::TResultListener& listener) {
    if (session == nullptr) return false;
    *session = comGameSession();
    auto* client = new com::CGameSessionClient();
    if (client == nullptr) return false;
    // The handle takes the object before Init runs, and the caller's session receives it on
    // success only. After a failed Init the caller is left with the default handle assigned above.
    const comGameSession handle(client);
    if (client->Init(hostAddress, serviceId, playerName, remote, listener)) *session = handle;
    return session->IsOk();
}
}  // namespace

bool comGameSession_CreateLocalClient(comGameSession* session, const comServerAddr* hostAddress,
                                      const krtNetInt64& serviceId, const char* playerName,
                                      const comGameSession::TResultListener& listener) {
    return CreateClient(session, hostAddress, serviceId, playerName, false, listener);
}

bool comGameSession_CreateRemoteClient(comGameSession* session, const comServerAddr* hostAddress,
                                       const krtNetInt64& serviceId, const char* playerName,
                                       const comGameSession::TResultListener& listener) {
    return CreateClient(session, hostAddress, serviceId, playerName, true, listener);
}

namespace com {

CGameSessionClient::CGameSessionClient() : mRemote(false) {}

CGameSessionClient::~CGameSessionClient() { CGameSessionClient::End(); }

bool CGameSessionClient::Init(const comServerAddr* address, const krtNetInt64& serviceId, const char* playerName,
                              bool remote, const TResultListener& listener) {
    if (address == nullptr) return false;
    // One byte longer than the address field and zero-filled, so a host name that uses all
    // kHostSize bytes still ends in a terminator after the copy.
    char host[comServerAddr::kHostSize + 1] = {};
    std::memcpy(host, address->mHost, comServerAddr::kHostSize);
    return Init(host, address->mPort, address->mConnectionId, serviceId, playerName, remote, listener);
}

bool CGameSessionClient::Init(const char* host, uint16_t port, const krtNetInt64& listenerId,
                              const krtNetInt64& serviceId, const char* playerName, bool remote,
                              const TResultListener& listener) {
    // Lets an object be initialised again: an earlier connection and its callbacks go first. On a
    // fresh object End returns at once.
    End();
    mRemote = false;
    if (!CGameSession::Init(listener)) {
        End();
        return false;
    }
    mRemote = remote;
    const krtNetConnection::TResultListener connectionListener(this, &CGameSessionClient::ConnectionResult);
    // Only the remote talker needs listenerId to pick out the host's listener; a local one is
    // reached by host and port, and listenerId is ignored.
    const bool opened = remote ? krtNetConnection_CreateRemoteTalker(mConnection, host, port, listenerId,
                                                                     connectionListener)
                               : krtNetConnection_CreateLocalTalker(mConnection, host, port, connectionListener);
    if (!opened) {
        End();
        return false;
    }
    mServiceId = serviceId;
    mPlayerName = TText(playerName != nullptr ? playerName : "");

    // All messages are declared and bound before the join request is sent below, so the host's
    // answer finds its handler. Types and sizes have to agree with those CGameSessionServer::Init
    // declares for the same names.
    mContainer.Init(mConnection);
    mContainer.SetDefaultResponse(TNetResponse(this, &CGameSessionClient::MessagesResponse));
    mContainer.AddMsg(gid_AskJoinGame, dtl::TypeId<comPlayerGameInfo>(), sizeof(comPlayerGameInfo));
    mContainer.AddMsg(gid_ResStartGame);
    mContainer.AddMsg(gid_InfPlayerRemoved, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64));
    mContainer.BindDefaultResponse(gid_ResJoinGame, dtl::TypeId<TJoinGameResult>(), sizeof(TJoinGameResult));
    mContainer.BindDefaultResponse(gid_InfPlayerAdded, dtl::TypeId<comPlayerGameInfo>(), sizeof(comPlayerGameInfo));
    mContainer.BindDefaultResponse(gid_InfPlayerRemoved, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64));
    mContainer.BindDefaultResponse(gid_InfPlayerPing, dtl::TypeId<TPlayerPing>(), sizeof(TPlayerPing));
    // Bound without a fixed size because the start data is as long as the host chose to make it.
    mContainer.BindDefaultResponseVariable(gid_AskStartGame);
    mContainer.BindDefaultResponse(gid_KickPlayer, dtl::TypeId<TTypeKickPlayer>(), sizeof(TTypeKickPlayer));

    krtNetData request;
    // Only the name is filled in: the host assigns the player id and clears the host flag itself.
    if (comPlayerGameInfo* record = krtNetData_Create(&request)) record->SetName(mPlayerName.GetText());
    mConnection.Send(mContainer.GetMsgDesc(gid_AskJoinGame), request, 0);
    NotifyConnecting();
    return true;
}

void CGameSessionClient::End() {
    if (!mInitialised) return;
    mContainer.End();
    // The delegate is found by comparison, so this listener must be built from the same object and
    // method as the one Init passed in. It has to happen while mConnection still refers to the old
    // connection.
    mConnection.RemoveResultDelegate(krtNetConnection::TResultListener(this, &CGameSessionClient::ConnectionResult));
    mConnection = krtNetConnection();
    CGameSession::End();
}

void CGameSessionClient::Clear() {
    mRemote = false;
    CGameSession::Clear();
}

bool CGameSessionClient::CreateMsgDescContainer(krtNetMsgDescContainer* container) {
    return container != nullptr && container->Init(mConnection);
}

bool CGameSessionClient::Send(krtNetMsgDesc& desc) { return mConnection.Send(desc, 0); }
bool CGameSessionClient::Send(krtNetMsgDesc& desc, krtNetData& data) { return mConnection.Send(desc, data, 0); }
// The broadcast flag marks a message for the other clients as well; MessagesResponse on their side
// ignores session control that carries it.
bool CGameSessionClient::Broadcast(krtNetMsgDesc& desc) { return mConnection.Send(desc, krtNetMsgFlag_Broadcast); }
bool CGameSessionClient::Broadcast(krtNetMsgDesc& desc, krtNetData& data) {
    return mConnection.Send(desc, data, krtNetMsgFlag_Broadcast);
}

void CGameSessionClient::ConnectionResult(krtNetConnection&, krtNetConnection&, krtNetConnection::EResult result) {
    // Online is not enough: the session counts as connected once the join is accepted.
    if (IsTalkerFailure(result)) NotifyResult(comGameSession::eConnectionFailed, nullptr);
}

void CGameSessionClient::MessagesResponse(krtNetResponseParams* params) {
    // The comparison also drops a message from an earlier connection that arrives after End or a
    // new Init has replaced mConnection.
    if (params == nullptr || params->mHeader == nullptr || params->mConnection != mConnection) return;
    // The server sends session control to this connection alone; a flagged
    // copy is another client's, relayed.
    if ((params->mHeader->mFlags & krtNetMsgFlag_Broadcast) != 0) return;
    // The listener called through NotifyResult may release its own handle to this session; this
    // one keeps the object alive until the method returns.
    const comGameSession keep(this);
    const TStr name = params->mDesc.MsgStrId();
    krtNetData& data = params->mData;
    if (name == gid_ResJoinGame) {
        // Type and count are checked before the copy, so a message of another type or an empty one
        // is dropped instead of being read past its end.
        if (!data.Holds<TJoinGameResult>() || data.ItemsCount() < 1) return;
        TJoinGameResult answer;
        std::memcpy(&answer, data.DataPtr(), sizeof answer);
        if (answer.mAnswer == TJoinGameResult::eAccepted) {
            // The id is stored and broadcasting enabled before the listener hears of the
            // connection, so it can use both from inside its callback.
            mMyPlayerId = answer.mPlayerId;
            mConnection.SetBroadcastEnbled(true);
            NotifyResult(comGameSession::eConnected, nullptr);
        } else if (answer.mAnswer == TJoinGameResult::eRefusedFull) {
            NotifyResult(comGameSession::eJoinRefusedFull, nullptr);
        } else if (answer.mAnswer == TJoinGameResult::eRefusedBlocked) {
            NotifyResult(comGameSession::eJoinRefusedBlocked, nullptr);
        } else {
            // An answer code not known here ends as a failed connection, so the listener is not
            // left waiting.
            NotifyResult(comGameSession::eConnectionFailed, nullptr);
        }
    } else if (name == gid_InfPlayerAdded) {
        // The host sends one such record for each player already present and then one for the
        // newcomer, so this client's own entry arrives this way too.
        if (!data.Holds<comPlayerGameInfo>() || data.ItemsCount() < 1) return;
        const comPlayerGameInfo record = comPlayerGameInfo::FromWire(data.DataPtr());
        comPlayerInfo* player = AddNewPlayer(&record, record.mServerId, record.mMatchId, krtNetConnection(),
                                             dtl::any_ptr());
        NotifyResult(comGameSession::ePlayerAdded, player);
    } else if (name == gid_InfPlayerRemoved) {
        if (!data.Holds<krtNetInt64>() || data.ItemsCount() < 1) return;
        krtNetInt64 id;
        std::memcpy(&id, data.DataPtr(), sizeof id);
        if (comPlayerInfo* player = FindPlayer(id)) {
            // The listener is told while the entry still exists, since it receives a pointer into
            // the player list. Removal then goes by id, which stays valid even if the callback
            // changed the list. An unknown id is ignored.
            NotifyResult(comGameSession::ePlayerRemoved, player);
            RemovePlayer(id);
        }
    } else if (name == gid_AskStartGame) {
        // The kept length is what arrived, never more.
        KeepStartData(data.DataPtr(), data.DataPtr() != nullptr ? data.DataSize() : 0);
        // The host reports its own start once all clients have sent this acknowledgement. The data
        // is kept first, so the listener can read it when eGameStarted arrives.
        mConnection.Send(mContainer.GetMsgDesc(gid_ResStartGame), 0);
        NotifyResult(comGameSession::eGameStarted, nullptr);
    } else if (name == gid_InfPlayerPing) {
        if (!data.Holds<TPlayerPing>() || data.ItemsCount() < 1) return;
        TPlayerPing ping;
        std::memcpy(&ping, data.DataPtr(), sizeof ping);
        // Goes by index and reads the size again on each pass, because the listener may change the
        // list during the callback.
        for (size_t index = 0; index < mPlayers.size(); ++index) {
            if (mPlayers[index].mPlayerId != ping.mPlayerId) continue;
            mPlayers[index].mPing = ping.mPing;
            NotifyResult(comGameSession::ePlayerPingChanged, &mPlayers[index]);
        }
    } else if (name == gid_KickPlayer) {
        if (!data.Holds<TTypeKickPlayer>() || data.ItemsCount() < 1) return;
        TTypeKickPlayer kick;
        std::memcpy(&kick, data.DataPtr(), sizeof kick);
        // Kind 0 and kind 1 give the listener different results, and other kinds are ignored.
        // Nothing in this branch closes the connection.
        if (kick.mKind == 0) {
            NotifyResult(comGameSession::eKicked, nullptr);
        } else if (kick.mKind == 1) {
            NotifyResult(comGameSession::eKickedOther, nullptr);
        }
    }
}

}  // namespace com
}  // namespace vdl
