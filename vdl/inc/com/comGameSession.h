// A game session: one multiplayer game among a host (the session server) and
// the players that joined it (session clients). The handle comGameSession
// holds one counted reference to a com::CGameSession and is safe on an empty
// value; the game's multiplayer layer works through it only. A session keeps
// the list of players, reports what happens to its result listeners (holding
// a reference while it reports, so a listener may drop the last handle),
// starts and ends the game, and lets the game register and send its own
// messages over the session's connection. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "com/comGameTypes.h"
#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsgDescContainer.h"
#include "krt/time/CTask.h"

namespace vdl {

class comMatchMaking;

namespace com {
class CGameSession;
}

class comGameSession {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    enum EResult : int32_t {
        eConnected = 0,
        ePlayerRemoved = 1,  // before the player leaves the list
        ePlayerConnecting = 2,
        ePlayerAdded = 3,
        ePlayerPingChanged = 4,
        eConnectionFailed = 5,
        eJoinRefusedFull = 6,
        eJoinRefusedBlocked = 7,
        eGameStarted = 8,
        eGameEnded = 9,
        eKicked = 10,
        eKickedOther = 11,
        eGameEndedWithReason = 12
    };
    enum EState : int32_t { eStateIdle = 0, eStateConnecting = 1, eStateConnected = 2, eStateClosed = 3 };

    // (the session, the player concerned or null, the result, a reason text).
    using TResultListener = dtl::delegate<void(comGameSession&, comPlayerInfo*, EResult, const TStr&)>;

    comGameSession() = default;
    comGameSession(com::CGameSession* session);

    bool IsOk() const { return static_cast<bool>(mSession); }
    bool operator==(const comGameSession& other) const { return mSession == other.mSession; }
    bool operator!=(const comGameSession& other) const { return mSession != other.mSession; }

    bool IsServer() const;
    bool IsRemote() const;
    void BeginPublish();
    void FinishPublish();
    // The handle must be live.
    std::vector<comPlayerInfo>& Players();
    const std::vector<comPlayerInfo>& Players() const;
    std::vector<comPlayerInfo>& PlayersConnecting();
    const std::vector<comPlayerInfo>& PlayersConnecting() const;
    krtNetInt64 MyPlayerId() const;
    EState State() const;
    krtNetInt64 ServiceId() const;
    bool StartGame(const void* data, int length);
    bool EndGame();
    bool KickPlayer(const krtNetInt64& playerId);
    // Binds the game's own container to the session's connection.
    bool CreateMsgDescContainer(krtNetMsgDescContainer* container);
    bool Send(krtNetMsgDesc& desc);
    bool Send(krtNetMsgDesc& desc, krtNetData& data);
    bool Broadcast(krtNetMsgDesc& desc);
    bool Broadcast(krtNetMsgDesc& desc, krtNetData& data);
    // Copies at most min(bufferSize, kept length) bytes of the last start data;
    // `length` gets the kept length.
    bool GetStartGameData(void* buffer, int bufferSize, int* length) const;
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);

    com::CGameSession* Get() const { return mSession.Get(); }

private:
    dtl::CRefPtr<com::CGameSession> mSession;
};

// Factories: each empties the handle, makes the session and runs its Init;
// the handle takes the session only when Init succeeded. Return IsOk.
bool comGameSession_CreateLocalServer(comGameSession* session, comMatchMaking& matchMaking, const char* gameName,
                                      int32_t maxPlayers, uint16_t port, const char* hostPlayerName,
                                      const comGameSession::TResultListener& listener);
bool comGameSession_CreateRemoteServer(comGameSession* session, comMatchMaking& matchMaking,
                                       const comServerAddr* registryAddress, const comServerAddr* balancerAddress,
                                       const char* gameName, int32_t maxPlayers, const char* hostPlayerName,
                                       const comGameSession::TResultListener& listener);
bool comGameSession_CreateLocalClient(comGameSession* session, const comServerAddr* hostAddress,
                                      const krtNetInt64& serviceId, const char* playerName,
                                      const comGameSession::TResultListener& listener);
bool comGameSession_CreateRemoteClient(comGameSession* session, const comServerAddr* hostAddress,
                                       const krtNetInt64& serviceId, const char* playerName,
                                       const comGameSession::TResultListener& listener);

namespace com {

// The results of a talker that end it: closed, error, connect error, version
// error, keep-alive time-out.
bool IsTalkerFailure(krtNetConnection::EResult result);

// Kick kind (4 bytes): 0 from the server's kick; 1 is never sent here.
class CGameSession : public dtl::CRefCount {
public:
    using EResult = comGameSession::EResult;
    using EState = comGameSession::EState;
    using TResultListener = comGameSession::TResultListener;
    using TStr = comGameSession::TStr;
    // Names as typed: players and games keep their letter case.
    using TText = krt::HashString<krt::CHStrMgrCS>;

    struct TTypeKickPlayer {
        int32_t mKind;
    };

    CGameSession();
    ~CGameSession() override;

    virtual void End();
    virtual bool IsServer() const = 0;
    // The base answers a process-wide empty handle.
    virtual krtNetConnection& Connection();
    virtual krtNetInt64 ServiceId() const { return krtNetServiceIdInvalid; }
    virtual bool IsRemote() const = 0;
    virtual void BeginPublish() {}
    virtual void FinishPublish() {}
    virtual bool StartGame(const void* /*data*/, int /*length*/) { return false; }
    // Empties both player lists; false.
    virtual bool EndGame();
    virtual bool KickPlayer(const krtNetInt64& /*playerId*/) { return false; }
    virtual bool CreateMsgDescContainer(krtNetMsgDescContainer* container) = 0;
    virtual bool Send(krtNetMsgDesc& desc) = 0;
    virtual bool Send(krtNetMsgDesc& desc, krtNetData& data) = 0;
    virtual bool Broadcast(krtNetMsgDesc& desc) = 0;
    virtual bool Broadcast(krtNetMsgDesc& desc, krtNetData& data) = 0;
    virtual krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData);

    // Ends a running session first; adds the update task "CGameSession Update".
    bool Init(const TResultListener& listener);
    void NotifyResult(EResult result, comPlayerInfo* player);
    void NotifyResult(EResult result, comPlayerInfo* player, const TStr& reason);
    void NotifyConnecting() { mState = comGameSession::eStateConnecting; }
    void SetState(EState state) { mState = state; }
    void Clear();
    comPlayerInfo* AddPlayerConnecting(const krtNetInt64& playerId, const char* name);
    // The existing player for a listed id; null for a second player on the
    // same live connection.
    comPlayerInfo* AddNewPlayer(const comPlayerGameInfo* info, const krtNetInt64& serverId,
                                const krtNetInt64& matchId, const krtNetConnection& connection,
                                const dtl::any_ptr& userData);
    void RemovePlayer(const krtNetInt64& playerId);
    comPlayerInfo* FindPlayer(const krtNetInt64& playerId);
    comPlayerInfo* FindPlayer(const krtNetConnection& connection);
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);
    bool GetStartGameData(void* buffer, int bufferSize, int* length) const;
    void LogCurrentPlayers() {}
    void UpdateWatches() {}

    std::vector<comPlayerInfo>& Players() { return mPlayers; }
    std::vector<comPlayerInfo>& PlayersConnecting() { return mPlayersConnecting; }
    const krtNetInt64& MyPlayerId() const { return mMyPlayerId; }
    EState State() const { return mState; }
    bool IsInitialised() const { return mInitialised; }
    size_t ResultListenersCount() const { return mResultListeners.size(); }

protected:
    // Replaces the kept start data by a copy of `length` bytes.
    void KeepStartData(const void* data, int length);
    void FreeStartData();

    std::vector<comPlayerInfo> mPlayers;
    std::vector<comPlayerInfo> mPlayersConnecting;
    bool mInitialised;
    EState mState;
    krtNetInt64 mMyPlayerId;
    TResultListener mInitialListener;
    std::vector<TResultListener> mResultListeners;
    krtTask mUpdateTask;
    int32_t mStartDataLength;
    // Pool 2: a 32-bit length, then the bytes.
    uint8_t* mStartData;
};

}  // namespace com
}  // namespace vdl
