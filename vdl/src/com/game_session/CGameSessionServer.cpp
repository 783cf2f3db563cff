/*
 * Hosts a game: it opens a listener, publishes it as a network service, admits players and keeps
 * them informed of each other. Init creates the listener and service and puts the host into the
 * player list as its first entry; connection, service and message callbacks drive the rest. A new
 * connection becomes a player only when OnAskJoinGame accepts its request, and RemoveClient takes
 * it out again when the connection is lost. Both change mPlayers, then refresh the published
 * record and the player count. UpdateTask has to run regularly, as it delivers queued results and
 * passes on changed pings. In remote mode, publishing also registers a match through mMatchServer.
 */
#include "CGameSessionServer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "krt/net/krtNetMsg.h"
#include "krt/time/Clock.h"
#include "sal/libc/libc.h"

namespace vdl {

// Local hosting passes no registry or balancer address; matchMaking is handed on, but Init stores
// it for remote sessions only.
bool comGameSession_CreateLocalServer(comGameSession* session, comMatchMaking& matchMaking, const char* gameName,
                                      int32_t maxPlayers, uint16_t port, const char* hostPlayerName,
                                      const comGameSession::TResultListener& listener) {
    if (session == nullptr) return false;
    *session = comGameSession();
    auto* server = new com::CGameSessionServer();
    if (server == nullptr) return false;
    // Holds the object during Init. Only a successful Init copies the handle to the caller, who
    // otherwise keeps the default one.
    const comGameSession handle(server);
    if (server->Init(matchMaking, nullptr, nullptr, gameName, maxPlayers, port, hostPlayerName, false, listener)) {
        *session = handle;
    }
    return session->IsOk();
}

bool comGameSession_CreateRemoteServer(comGameSession* session, comMatchMaking& matchMaking,
                                       const comServerAddr* registryAddress, const comServerAddr* balancerAddress,
                                       const char* gameName, int32_t maxPlayers, const char* hostPlayerName,
                                       const comGameSession::TResultListener& listener) {
    if (session == nullptr) return false;
    *session = comGameSession();
    auto* server = new com::CGameSessionServer();
    if (server == nullptr) return false;
    const comGameSession handle(server);
    // The port argument is read by Init's local branch only, so the value given here has no effect
    // on a remote session.
    if (server->Init(matchMaking, registryAddress, balancerAddress, gameName, maxPlayers, 0xFFFF, hostPlayerName,
                     true, listener)) {
        *session = handle;
    }
    return session->IsOk();
}

namespace com {

namespace {
// Type and domain follow DNS service discovery naming. Both kinds of session publish under the
// type, while the domain is used by the local one alone.
const char* const kGameServiceType = "_gr4game._tcp";
const char* const kGameServiceDomain = "local";

// Messages only the server sends: never relayed from a client.
const TStaticName* const kServerOnlyMessages[] = {&gid_KickPlayer,   &gid_InfPlayerAdded, &gid_InfPlayerRemoved,
                                                  &gid_AskStartGame, &gid_InfPlayerPing,  &gid_NumPlayersUpdated,
                                                  &gid_ResJoinGame};
}  // namespace

CGameSessionServer::CGameSessionServer()
    : mMaxPlayers(0), mBlockNewUsers(false), mRemote(false), mMatchId(comMatchIdInvalid) {}

CGameSessionServer::~CGameSessionServer() { CGameSessionServer::End(); }

bool CGameSessionServer::Init(comMatchMaking& matchMaking, const comServerAddr* registryAddress,
                              const comServerAddr* balancerAddress, const char* gameName, int32_t maxPlayers,
                              uint16_t port, const char* hostPlayerName, bool remote,
                              const TResultListener& listener) {
    // Clears what an earlier run left behind, so the object can be initialised again; the fields
    // below are reset too, because End does nothing on an uninitialised object.
    End();
    mBlockNewUsers = false;
    mRemote = false;
    mMatchMaking = comMatchMaking();
    mMatchId = comMatchIdInvalid;
    // The result is kept rather than returned on, so that a failure here, in the listener or in
    // the service takes the same clean-up path below.
    const bool baseOk = CGameSession::Init(listener);
    mRemote = remote;
    const char* name = gameName != nullptr ? gameName : "";
    const krtNetConnection::TResultListener connectionListener(this, &CGameSessionServer::ConnectionResult);
    const krtNetService::TResultListener serviceListener(this, &CGameSessionServer::ServiceResult);
    bool made = false;
    if (!remote) {
        // The order matters: the service announces the port read back from the listener, which
        // therefore has to exist first. A failed step stops the chain.
        made = baseOk && krtNetConnection_CreateLocalListener(mListener, port, connectionListener) &&
               krtNetService_CreateLocal(&mService, mListener.Port(), kGameServiceDomain, kGameServiceType, name,
                                         serviceListener);
    } else {
        // Kept for remote sessions only; MatchMakingPublish uses it once the service is published.
        mMatchMaking = matchMaking;
        // The bridged road: a remote listener that gets its bridge from the
        // balancer, published as a remote service on the registry.
        made = baseOk && registryAddress != nullptr && balancerAddress != nullptr;
        if (made) {
            // Each buffer has one zeroed byte more than the address field, so a host name of full
            // length is still terminated.
            char balancer[comServerAddr::kHostSize + 1] = {};
            char registry[comServerAddr::kHostSize + 1] = {};
            std::memcpy(balancer, balancerAddress->mHost, comServerAddr::kHostSize);
            std::memcpy(registry, registryAddress->mHost, comServerAddr::kHostSize);
            made = krtNetConnection_CreateRemoteListener(mListener, balancer, balancerAddress->mPort,
                                                         connectionListener) &&
                   krtNetService_CreateRemote(&mService, registry, registryAddress->mPort, mListener,
                                              kGameServiceType, name, serviceListener);
        }
    }
    if (!made) {
        End();
        return false;
    }
    mMaxPlayers = maxPlayers;
    mGameName = TText(name);
    mHostPlayerName = TText(hostPlayerName != nullptr ? hostPlayerName : "");

    // The host is a player like the others and counts towards mMaxPlayers: with a maximum of 4,
    // three clients can join. It must stay the first entry, because MatchServerResultDelegate
    // takes mPlayers.front() as the host.
    mPlayers.emplace_back();
    comPlayerInfo& host = mPlayers.back();
    host.mPlayerId = krtNetCreateUnicId();
    host.mHost = true;
    host.mStarted = true;
    // Still comMatchIdInvalid at this point; MatchServerResultDelegate fills in the real match
    // once it is registered.
    host.mMatchId = mMatchId;
    host.mServerId = mService.ServiceId();
    host.mSlot = 0;
    host.SetName(mHostPlayerName.GetText());
    mMyPlayerId = host.mPlayerId;

    // Messages are declared before Init returns, so a client's first join request finds its
    // handler. AddMsg covers what this side sends, BindDefaultResponse the two messages it acts
    // on. Types and sizes have to match those in the client's Init.
    mContainer.Init(mListener);
    mContainer.SetDefaultResponse(TNetResponse(this, &CGameSessionServer::MessagesResponse));
    mContainer.AddMsg(gid_ResJoinGame, dtl::TypeId<TJoinGameResult>(), sizeof(TJoinGameResult));
    mContainer.AddMsg(gid_InfPlayerAdded, dtl::TypeId<comPlayerGameInfo>(), sizeof(comPlayerGameInfo));
    mContainer.AddMsg(gid_InfPlayerRemoved, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64));
    mContainer.AddMsg(gid_ResStartGame);
    mContainer.AddMsg(gid_InfPlayerPing, dtl::TypeId<TPlayerPing>(), sizeof(TPlayerPing));
    mContainer.AddMsgVariable(gid_AskStartGame);
    mContainer.AddMsg(gid_KickPlayer, dtl::TypeId<TTypeKickPlayer>(), sizeof(TTypeKickPlayer));
    mContainer.AddMsg(gid_NumPlayersUpdated, dtl::TypeId<uint32_t>(), sizeof(uint32_t));
    mContainer.BindDefaultResponse(gid_AskJoinGame, dtl::TypeId<comPlayerGameInfo>(), sizeof(comPlayerGameInfo));
    mContainer.BindDefaultResponse(gid_ResStartGame);
    // A new message that only the host may send must be added to kServerOnlyMessages as well, or
    // clients could have it relayed.
    for (const TStaticName* serverOnly : kServerOnlyMessages) mListener.SetServerOnlyMsg(*serverOnly);

    NotifyConnecting();
    return true;
}

void CGameSessionServer::End() {
    if (!mInitialised) return;
    // The match handles go first, so nothing is reported to matchmaking while the rest is taken
    // down.
    mMatchMaking = comMatchMaking();
    mMatchServer = comMatchServer();
    mContainer.End();
    // The listener may outlive this session (a report in progress holds it).
    mListener.RemoveResultDelegate(krtNetConnection::TResultListener(this, &CGameSessionServer::ConnectionResult));
    mListener = krtNetConnection();
    // As with the listener, the delegate is matched by object and method and must be removed
    // before the handle is replaced.
    mService.RemoveResultDelegate(krtNetService::TResultListener(this, &CGameSessionServer::ServiceResult));
    mService = krtNetService();
    CGameSession::End();
}

void CGameSessionServer::BeginPublish() { mService.BeginPublish(); }

void CGameSessionServer::FinishPublish() {
    // Without a match server, later joins and departures are no longer reported to it, and players
    // who join from now on carry the invalid match id.
    mMatchServer = comMatchServer();
    mMatchId = comMatchIdInvalid;
    mService.FinishPublish();
}

bool CGameSessionServer::StartGame(const void* data, int length) {
    // A bad length or a missing pointer does not stop the start; the game starts with empty data.
    // The upper limit comes from the 16-bit item count below, where a length of 65536 would turn
    // into 0.
    if (length < 0 || length > 0xFFFF || (data == nullptr && length > 0)) length = 0;
    KeepStartData(data, length);
    // With the host alone there is no client to acknowledge the start, so it is reported here.
    // Otherwise OnResStartGame reports it after the last acknowledgement.
    if (mPlayers.size() < 2) {
        NotifyResult(comGameSession::eGameStarted, nullptr);
        return true;
    }
    krtNetData block(dtl::TypeId<unsigned char>(), uint16_t(length));
    if (block.BeginWriting(1) && length > 0) block.WriteRaw(data, length);
    // Passing comPlayerIdInvalid as the exception leaves nobody out.
    SendToPlayers(mContainer.GetMsgDesc(gid_AskStartGame), block, comPlayerIdInvalid);
    return true;
}

bool CGameSessionServer::EndGame() {
    FinishPublish();
    // Queued instead of reported here: the listener receives eGameEnded from the next UpdateTask.
    mPendingResults.push_back(comGameSession::eGameEnded);
    CGameSession::EndGame();
    return false;
}

// Only sends the message. The player stays in mPlayers until its connection ends and RemoveClient
// runs. An unknown id, or the host's own, which has no connection, sends nothing and still returns
// true.
bool CGameSessionServer::KickPlayer(const krtNetInt64& playerId) {
    const TTypeKickPlayer kick = {0};
    for (const comPlayerInfo& player : mPlayers) {
        if (player.mPlayerId == playerId && player.mConnection.IsOk()) {
            player.mConnection.Send(mContainer.GetMsgDesc(gid_KickPlayer), krtNetData_Create(kick), 0);
        }
    }
    return true;
}

bool CGameSessionServer::CreateMsgDescContainer(krtNetMsgDescContainer* container) {
    return container != nullptr && container->Init(mListener);
}

// The session's players only: the listener's own broadcast also reaches
// connections that are no player (a games list asking for the player count,
// a join the full game refused).
bool CGameSessionServer::Broadcast(krtNetMsgDesc& desc) {
    for (const krtNetConnection& target : PlayerConnections(comPlayerIdInvalid)) {
        target.Send(desc, krtNetMsgFlag_Broadcast);
    }
    // The result does not depend on the single sends; a connection that fails is dealt with
    // through ConnectionResult.
    return true;
}

bool CGameSessionServer::Broadcast(krtNetMsgDesc& desc, krtNetData& data) {
    for (const krtNetConnection& target : PlayerConnections(comPlayerIdInvalid)) {
        target.Send(desc, data, krtNetMsgFlag_Broadcast);
    }
    return true;
}

krtTask::EState CGameSessionServer::UpdateTask(int, krtTask, dtl::any_ptr&) {
    // A listener may release its handle during the callbacks below; this one keeps the session
    // alive until the update is finished.
    const comGameSession keep(this);
    while (!mPendingResults.empty()) {
        const EResult result = mPendingResults.front();
        // Taken off the queue before the listener is called, so a callback that adds a result or
        // updates again does not see this one twice.
        mPendingResults.erase(mPendingResults.begin());
        NotifyResult(result, nullptr);
    }
    // An index is used because the listener may change mPlayers during the callback, which would
    // invalidate iterators.
    for (size_t index = 0; index < mPlayers.size(); ++index) {
        if (mPlayers[index].mPlayerId == mMyPlayerId || !mPlayers[index].mConnection.IsOk()) continue;
        const int ping = mPlayers[index].mConnection.GetPing();
        // Only a changed ping is reported and sent, so a steady connection causes no traffic here.
        if (ping == mPlayers[index].mPing) continue;
        mPlayers[index].mPing = ping;
        // Copied before the listener runs, because the entry at this index may be another
        // player's, or gone, by the time the record is sent.
        const TPlayerPing record = {mPlayers[index].mPlayerId, ping};
        NotifyResult(comGameSession::ePlayerPingChanged, &mPlayers[index]);
        SendToPlayers(mContainer.GetMsgDesc(gid_InfPlayerPing), krtNetData_Create(record), comPlayerIdInvalid);
    }
    return krtTask::eRunning;
}

// The second connection is the client concerned. Failures of the listener itself end in
// eConnectionFailed, while the loss of one client only removes that player.
void CGameSessionServer::ConnectionResult(krtNetConnection&, krtNetConnection& client,
                                          krtNetConnection::EResult result) {
    switch (result) {
        case krtNetConnection::eResult_Online:
            NotifyResult(comGameSession::eConnected, nullptr);
            break;
        case krtNetConnection::eResult_Closed:
        case krtNetConnection::eResult_Error:
        case krtNetConnection::eResult_KeepAliveTimeOut:
            NotifyResult(comGameSession::eConnectionFailed, nullptr);
            break;
        case krtNetConnection::eResult_NewClient:
            // A new connection is not a player yet, but it learns the player count at once, even
            // if it never asks to join.
            SendNumPlayers(&client);
            break;
        case krtNetConnection::eResult_ClientDisconnected:
        case krtNetConnection::eResult_ClientDropped:
            RemoveClient(client);
            break;
        default:
            break;
    }
}

void CGameSessionServer::ServiceResult(krtNetService&, krtNetService::EResult result) {
    if (result == krtNetService::ePublished) {
        // The user data describes the published service, so it is first written here and rewritten
        // whenever the player list changes. Matchmaking has to wait for this moment too, as it
        // needs the published connection's address.
        WriteServiceUserData();
        if (mRemote) MatchMakingPublish();
    } else if (result == krtNetService::eUnpublished) {
        NotifyResult(comGameSession::eConnectionFailed, nullptr);
    }
}

void CGameSessionServer::MessagesResponse(krtNetResponseParams* params) {
    if (params == nullptr || !params->mConnection.IsOk()) return;
    const TStr name = params->mDesc.MsgStrId();
    if (name == gid_AskJoinGame) {
        OnAskJoinGame(params);
    } else if (name == gid_ResStartGame) {
        OnResStartGame(params);
    }
}

// Admits a player or says why not. The checks run in a fixed order: a player already known, joins
// blocked, game full, then the limit per address. Only a request that passes them all gets an id
// and an entry in mPlayers.
void CGameSessionServer::OnAskJoinGame(krtNetResponseParams* params) {
    if (!params->mData.Holds<comPlayerGameInfo>() || params->mData.ItemsCount() < 1) return;
    const krtNetConnection client = params->mConnection;
    // The connection's own player, when it already has one: a repeated join
    // adds nobody and is answered with that player's id, never another's.
    if (const comPlayerInfo* existing = FindPlayer(client)) {
        SendJoinAnswer(client, TJoinGameResult::eAccepted, existing->mPlayerId);
        return;
    }
    if (mBlockNewUsers) {
        SendJoinAnswer(client, TJoinGameResult::eRefusedBlocked, comGameIdInvalid);
        return;
    }
    if (int32_t(mPlayers.size()) >= mMaxPlayers) {
        SendJoinAnswer(client, TJoinGameResult::eRefusedFull, comGameIdInvalid);
        return;
    }
    // Comes last because it spends part of the address's allowance; repeated requests and those
    // refused as blocked or full cost nothing.
    if (!TakeJoin(client)) {
        SendJoinAnswer(client, TJoinGameResult::eRefusedBlocked, comGameIdInvalid);
        return;
    }
    comPlayerGameInfo record = comPlayerGameInfo::FromWire(params->mData.DataPtr());
    // Replaces whatever id the client sent, so two players cannot share one by claiming it.
    record.mPlayerId = krtNetCreateUnicId();
    // Only the server's own player hosts.
    record.mHost = false;
    // Runs before the record is added, as the newcomer would otherwise clash with its own name.
    MakeNameUnique(record);
    comPlayerInfo* added = AddNewPlayer(&record, mService.ServiceId(), mMatchId, client, dtl::any_ptr());
    if (added == nullptr) return;
    const krtNetInt64 newId = added->mPlayerId;
    // The answer goes out ahead of the player records, so the client knows its own id when they
    // arrive.
    SendJoinAnswer(client, TJoinGameResult::eAccepted, newId);
    if (mMatchServer.IsOk()) mMatchServer.NewPlayer(added);
    const krtNetMsgDesc& added_desc = mContainer.GetMsgDesc(gid_InfPlayerAdded);
    // The newcomer gets the existing players here, and the send below gives its own record to all
    // clients. If C joins a host H and a client A, C receives H and A, then both A and C receive
    // C.
    for (const comPlayerInfo& player : mPlayers) {
        if (player.mPlayerId == newId) continue;
        client.Send(added_desc, krtNetData_Create(static_cast<const comPlayerGameInfo&>(player)), 0);
    }
    comPlayerInfo* newPlayer = FindPlayer(newId);
    const krtNetData newRecord = krtNetData_Create(static_cast<const comPlayerGameInfo&>(*newPlayer));
    SendToPlayers(added_desc, newRecord, comPlayerIdInvalid);
    client.SetCheckPing(true);
    WriteServiceUserData();
    const comGameSession keep(this);
    NotifyResult(comGameSession::ePlayerAdded, FindPlayer(newId));
    // Goes to all connections of the listener, so those that only watch the player count are
    // updated as well.
    SendNumPlayers(nullptr);
}

// Each address has an allowance that refills with time up to the maximum number of players. With a
// maximum of 4, four joins pass at once and leave 0; 1500 ms later the allowance is 0.75 and a
// join is refused, and after another 500 ms it reaches 1 and one passes.
bool CGameSessionServer::TakeJoin(const krtNetConnection& client) {
    char address[64] = {};
    // A bridged peer's address is not known: no address, no limit.
    if (!client.PeerAddress(address, int(sizeof address)) || address[0] == '\0') return true;
    // At least 1, since a lower cap would keep the allowance below the price of a single join.
    const float most = float(mMaxPlayers > 1 ? mMaxPlayers : 1);
    const uint32_t now = krt::time::GetCurrentMili();
    auto found = mJoins.find(address);
    // An address seen for the first time starts with the full allowance.
    if (found == mJoins.end()) found = mJoins.emplace(address, TJoins{most, now}).first;
    TJoins& joins = found->second;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x100 it gives 512. The cap stops a long quiet time from saving up more than one full round
    // of joins.
    joins.allowance = std::min(most, joins.allowance + float(now - joins.at) / float(kJoinIntervalMs));
    joins.at = now;
    // A refused attempt is not charged, and the fraction gained so far is kept, so trying often
    // does not delay the next join.
    if (joins.allowance < 1.0f) return false;
    joins.allowance -= 1.0f;
    return true;
}

// If "Ann" is taken, "Ann 2" is tried, then "Ann 3", until one is free; a name nobody holds is
// left as it is. With three players in the session the numbers 2, 3 and 4 are tried.
void CGameSessionServer::MakeNameUnique(comPlayerGameInfo& record) const {
    const auto taken = [this](const char* name) {
        for (const comPlayerInfo& player : mPlayers) {
            if (strcasecmp(player.mName, name) == 0) return true;
        }
        return false;
    };
    if (!taken(record.mName)) return;
    // The length is bounded, so a name without a terminator is not read past its field, and one
    // byte stays free for the terminator.
    const std::string base(record.mName, strnlen(record.mName, comPlayerGameInfo::kNameSize - 1));
    for (uint32_t number = 2; number <= uint32_t(mPlayers.size()) + 1; ++number) {
        // An empty name becomes just the number, without a leading space.
        const std::string suffix = (base.empty() ? "" : " ") + std::to_string(number);
        // Cut whole characters off the base to make room.
        size_t keep = std::min(base.size(), size_t(comPlayerGameInfo::kNameSize - 1) - suffix.size());
        while (keep > 0 && keep < base.size() && (uint8_t(base[keep]) & 0xC0) == 0x80) --keep;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut was moved back to
        // where that character starts. For a two-byte character at index 5, a cut at 6 becomes 5
        // and the whole character is dropped.
        const std::string name = base.substr(0, keep) + suffix;
        if (taken(name.c_str())) continue;
        record.SetName(name.c_str());
        return;
    }
}

// Reports the start once no client is outstanding. With clients A and B both still to answer, A's
// acknowledgement returns early in the loop because of B, and B's then reaches the notification.
void CGameSessionServer::OnResStartGame(krtNetResponseParams* params) {
    comPlayerInfo* player = FindPlayer(params->mConnection);
    if (player != nullptr) player->mStarted = true;
    for (const comPlayerInfo& other : mPlayers) {
        if (other.mPlayerId != mMyPlayerId && !other.mStarted) return;
    }
    NotifyResult(comGameSession::eGameStarted, nullptr);
}

void CGameSessionServer::RemoveClient(const krtNetConnection& client) {
    // Keeps the session alive in case the listener releases it while the removal is still under
    // way.
    const comGameSession keep(this);
    // A connection that never became a player, such as one refused by a full game, skips this
    // block and only causes the count to be sent again.
    if (comPlayerInfo* player = FindPlayer(client)) {
        // The id is copied because the steps below need it after the entry may have moved or gone.
        const krtNetInt64 leaving = player->mPlayerId;
        SendToPlayers(mContainer.GetMsgDesc(gid_InfPlayerRemoved), krtNetData_Create(leaving), leaving);
        if (mMatchServer.IsOk()) mMatchServer.PlayerLost(player);
        // Looked up again, since the earlier calls may have changed the list. The listener is told
        // before the removal, so it can still read the player's data.
        NotifyResult(comGameSession::ePlayerRemoved, FindPlayer(leaving));
        RemovePlayer(leaving);
        // Must follow the removal, as the record takes its player count from mPlayers.
        WriteServiceUserData();
    }
    SendNumPlayers(nullptr);
}

// Registration takes two steps. Once the server is registered, a match is created and its id kept;
// when that same id is reported as registered, the host is announced as its first player. Results
// for other ids are ignored.
void CGameSessionServer::MatchServerResultDelegate(comMatchServer&, int32_t result, krtNetInt64 id) {
    if (result == comMatchServer::eServerRegistered) {
        comMatchInfo match;
        match.SetName(mGameName.GetText());
        match.mFactions.mCounts[0] = uint32_t(mMaxPlayers);
        match.mFactions.mCounts[1] = 1;
        match.mFactions.mCounts[2] = 1;
        mMatchId = mMatchServer.CreateMatch(match);
    } else if (result == comMatchServer::eMatchRegistered && id == mMatchId && !mPlayers.empty()) {
        comPlayerInfo& host = mPlayers.front();
        host.mMatchId = mMatchId;
        host.mServerId = mService.ServiceId();
        host.mSlot = 0;
        mMatchServer.NewPlayer(&host);
    }
}

void CGameSessionServer::MatchMakingPublish() {
    if (!mMatchMaking.IsOk()) return;
    comServerInfo info;
    // Matchmaking is given the address, port and id of the published connection, which is what
    // remote clients need to reach this host.
    if (krtNetConnection* published = mService.GetPublishConn()) {
        char address[comServerAddr::kHostSize] = {};
        published->Address(address, int(sizeof address));
        info.mAddress.Set(address, published->Port(), published->Id());
    }
    info.mGame.Set("TIDEBREAKER", "ALL_VS_ALL");
    info.mCount = 1;
    info.mServerId = mService.ServiceId();
    // Fills mMatchServer, through which joins and departures are reported from then on; the
    // outcome arrives in MatchServerResultDelegate.
    mMatchMaking.CreateServer(&mMatchServer, info,
                              comMatchServer::TResultListener(this, &CGameSessionServer::MatchServerResultDelegate));
}

// Builds the whole record afresh from the current state, so it has to be called after each change
// to mPlayers for the published count to stay right.
void CGameSessionServer::WriteServiceUserData() {
    comMatchInServer record;
    record.SetName(mGameName.GetText());
    record.mFactions.mCounts[0] = uint32_t(mMaxPlayers);
    record.mFactions.mCounts[1] = 1;
    record.mFactions.mCounts[2] = 1;
    record.mServerId = comServerIdInvalid;
    record.mMatchId = mMatchId;
    record.mPlayersCount = uint32_t(mPlayers.size());
    mService.SetUserData(&record, sizeof record);
}

// With a connection given, it alone gets the count; with null, the listener broadcasts it, which
// also reaches connections that are not players.
void CGameSessionServer::SendNumPlayers(const krtNetConnection* only) {
    const uint32_t count = uint32_t(mPlayers.size());
    const krtNetData data = krtNetMakeData(&count, 1);
    const krtNetMsgDesc& desc = mContainer.GetMsgDesc(gid_NumPlayersUpdated);
    if (only != nullptr) {
        only->Send(desc, data, 0);
    } else {
        mListener.Send(desc, data, krtNetMsgFlag_Broadcast);
    }
}

// A refusal carries an invalid id; only an accepted join brings one the client may keep as its
// own.
void CGameSessionServer::SendJoinAnswer(const krtNetConnection& client, int32_t answer,
                                        const krtNetInt64& playerId) {
    const TJoinGameResult result = {answer, playerId};
    client.Send(mContainer.GetMsgDesc(gid_ResJoinGame), krtNetData_Create(result), 0);
}

std::vector<krtNetConnection> CGameSessionServer::PlayerConnections(const krtNetInt64& except) const {
    // Handles copied: a send may report a failure that changes the list.
    std::vector<krtNetConnection> targets;
    for (const comPlayerInfo& player : mPlayers) {
        // The host is left out because it is this process and has no connection to send to.
        if (player.mPlayerId == mMyPlayerId || player.mPlayerId == except || !player.mConnection.IsOk()) continue;
        targets.push_back(player.mConnection);
    }
    return targets;
}

void CGameSessionServer::SendToPlayers(const krtNetMsgDesc& desc, const krtNetData& data, const krtNetInt64& except) {
    // Sends with no flags, because clients discard session control that carries the broadcast
    // flag.
    for (const krtNetConnection& target : PlayerConnections(except)) target.Send(desc, data, 0);
}

}  // namespace com
}  // namespace vdl
