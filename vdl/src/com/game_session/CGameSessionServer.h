// The host's side of a game session: a listener connection that clients join,
// a network service that publishes it, the players up to a maximum (the host
// included), pings, the start with start data every client acknowledges,
// kicks and the end of the game. The session-control messages are marked
// server-only on the listener, so a client can never have them relayed.
//
// A joiner's record is the host's to fill: the id is the host's (a claimed
// id and the host flag are ignored), and a name another player of the
// session holds already (ignoring case) takes a suffix (" 2", " 3", ...).
// Joins from one peer address are limited to as many as the game has
// players at once, then one every kJoinIntervalMs; beyond that a join is
// refused as blocked.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "com/comGameSession.h"
#include "com/comMatchMaking.h"
#include "krt/net/krtNetService.h"

namespace vdl {
namespace com {

class CGameSessionServer : public CGameSession {
public:
    CGameSessionServer();
    ~CGameSessionServer() override;

    bool Init(comMatchMaking& matchMaking, const comServerAddr* registryAddress,
              const comServerAddr* balancerAddress, const char* gameName, int32_t maxPlayers, uint16_t port,
              const char* hostPlayerName, bool remote, const TResultListener& listener);
    void End() override;
    bool IsServer() const override { return true; }
    krtNetConnection& Connection() override { return mListener; }
    krtNetInt64 ServiceId() const override { return mService.ServiceId(); }
    bool IsRemote() const override { return mRemote; }
    void BeginPublish() override;
    void FinishPublish() override;
    bool StartGame(const void* data, int length) override;
    bool EndGame() override;
    bool KickPlayer(const krtNetInt64& playerId) override;
    bool CreateMsgDescContainer(krtNetMsgDescContainer* container) override;
    // The host addresses its players with Broadcast: false, nothing sent.
    bool Send(krtNetMsgDesc&) override { return false; }
    bool Send(krtNetMsgDesc&, krtNetData&) override { return false; }
    bool Broadcast(krtNetMsgDesc& desc) override;
    bool Broadcast(krtNetMsgDesc& desc, krtNetData& data) override;
    krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData) override;
    virtual void SetBlockNewUsers(bool block) { mBlockNewUsers = block; }

    static constexpr uint32_t kJoinIntervalMs = 2000;

    krtNetService& Service() { return mService; }
    const comMatchServer& MatchServer() const { return mMatchServer; }

private:
    void ConnectionResult(krtNetConnection& listener, krtNetConnection& client, krtNetConnection::EResult result);
    void ServiceResult(krtNetService& service, krtNetService::EResult result);
    void MessagesResponse(krtNetResponseParams* params);
    void MatchServerResultDelegate(comMatchServer& server, int32_t result, krtNetInt64 id);
    void OnAskJoinGame(krtNetResponseParams* params);
    void OnResStartGame(krtNetResponseParams* params);
    void RemoveClient(const krtNetConnection& client);
    void MatchMakingPublish();
    void WriteServiceUserData();
    void SendNumPlayers(const krtNetConnection* only);
    void SendJoinAnswer(const krtNetConnection& client, int32_t answer, const krtNetInt64& playerId);
    // Spends one of the address's joins; false when it has none left now.
    bool TakeJoin(const krtNetConnection& client);
    // The name with the first suffix no player of the session holds.
    void MakeNameUnique(comPlayerGameInfo& record) const;
    // The connections of every player but the host (and but `except`).
    std::vector<krtNetConnection> PlayerConnections(const krtNetInt64& except) const;
    // To every player but the host (and but `except`).
    void SendToPlayers(const krtNetMsgDesc& desc, const krtNetData& data, const krtNetInt64& except);

    krtNetConnection mListener;
    krtNetService mService;
    int32_t mMaxPlayers;
    TText mGameName;
    TText mHostPlayerName;
    bool mBlockNewUsers;
    bool mRemote;
    krtNetMsgDescContainer mContainer;
    std::vector<EResult> mPendingResults;
    comMatchMaking mMatchMaking;
    comMatchServer mMatchServer;
    krtNetInt64 mMatchId;
    // Per peer address: the joins it may still make now, and when that was
    // last counted (engine clock, ms).
    struct TJoins {
        float allowance;
        uint32_t at;
    };
    std::map<std::string, TJoins> mJoins;
};

}  // namespace com
}  // namespace vdl
