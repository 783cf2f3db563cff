// The engine's interface to a match-making back end. comMatchMaking is the
// connection to the back end, comMatchServer a session server's registration
// in it with its matches. The engine holds no back end: com::CMatchMaking
// answers every request with false or null; a back end derives from it,
// gives a live connection and a container declaring "NewServer",
// "ServerLost", "ServerCreatesMatch", "MatchLost", "NewPlayer" and
// "PlayerLost", and reports acknowledgements through NotifyResult. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "com/comGameTypes.h"
#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace vdl {

class comMatchServer;

namespace com {
class CMatchMaking;
class CMatchServer;

extern TStaticName gid_NewServer;
extern TStaticName gid_ServerLost;
extern TStaticName gid_ServerCreatesMatch;
extern TStaticName gid_MatchLost;
extern TStaticName gid_NewPlayer;
extern TStaticName gid_PlayerLost;
}  // namespace com

class comMatchMaking {
public:
    enum EResult : int32_t {
        eServerAcknowledged = 2,  // datum: the krtNetInt64 request id of "NewServer"
        eMatchAcknowledged = 3    // datum: the krtNetInt64 request id of the match
    };
    using TResultListener = dtl::delegate<void(comMatchMaking&, EResult, const void*)>;
    using TMatchServerListener = dtl::delegate<void(comMatchServer&, int32_t, krtNetInt64)>;
    using TMatchBrowserListener = dtl::delegate<void(comMatchBrowser&, int32_t, const comMatchInServer*)>;

    comMatchMaking() = default;
    comMatchMaking(com::CMatchMaking* implementation);

    bool IsOk() const { return static_cast<bool>(mImplementation); }
    bool operator==(const comMatchMaking& other) const { return mImplementation == other.mImplementation; }

    // Creates the base implementation on an empty handle, then runs its
    // virtual Init (false in the base).
    bool Init(const comSession* session, const comDirectory* directory, const TResultListener& listener);
    void End();
    // 2 on an empty handle.
    int32_t GetState() const;
    bool CreateServer(comMatchServer* server, const comServerInfo& info, const TMatchServerListener& listener);
    bool CreateMatchBrowser(comMatchBrowser* browser, const comGameInfo& game,
                            const TMatchBrowserListener& listener);
    krtNetConnection* GetMatchMakingConnection() const;
    krtNetMsgDescContainer* GetMsgDescContainer() const;
    bool IsRemote() const;
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);

    com::CMatchMaking* Get() const { return mImplementation.Get(); }

private:
    dtl::CRefPtr<com::CMatchMaking> mImplementation;
};

class comMatchServer {
public:
    enum EResult : int32_t { eServerRegistered = 0, eMatchRegistered = 2 };
    using TResultListener = comMatchMaking::TMatchServerListener;

    comMatchServer() = default;
    comMatchServer(com::CMatchServer* server);

    bool IsOk() const { return static_cast<bool>(mServer); }
    bool operator==(const comMatchServer& other) const { return mServer == other.mServer; }

    // Creates a server on an empty handle and registers it ("NewServer").
    bool Init(const comMatchMaking& matchMaking, const comServerInfo& info, const TResultListener& listener);
    void End();
    // comMatchIdInvalid on an empty handle.
    krtNetInt64 CreateMatch(const comMatchInfo& match);
    void RemoveMatch(const krtNetInt64& matchId);
    void NewPlayer(const comPlayerInfo* player);
    void PlayerLost(const comPlayerInfo* player);
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);

    com::CMatchServer* Get() const { return mServer.Get(); }

private:
    dtl::CRefPtr<com::CMatchServer> mServer;
};

namespace com {

class CMatchMaking : public dtl::CRefCount {
public:
    using TResultListener = comMatchMaking::TResultListener;

    CMatchMaking() : mState(0), mInitialised(false) {}
    ~CMatchMaking() override;

    virtual bool Init(const comSession* session, const comDirectory* directory, const TResultListener& listener);
    virtual bool CreateServer(comMatchServer* server, const comServerInfo& info,
                              const comMatchMaking::TMatchServerListener& listener);
    virtual bool CreateMatchBrowser(comMatchBrowser* browser, const comGameInfo& game,
                                    const comMatchMaking::TMatchBrowserListener& listener);
    virtual krtNetConnection* GetMatchMakingConnection() { return nullptr; }
    virtual krtNetMsgDescContainer* GetMsgDescContainer() { return nullptr; }
    virtual bool IsRemote() const { return false; }

    // For back ends: drops earlier listeners, keeps this one; true.
    bool Init(const TResultListener& listener);
    void End();
    void NotifyResult(comMatchMaking::EResult result, const void* datum);
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);

    int32_t GetState() const { return mState; }
    size_t ResultListenersCount() const { return mResultListeners.size(); }

protected:
    int32_t mState;
    bool mInitialised;
    std::vector<TResultListener> mResultListeners;
};

class CMatchServer : public dtl::CRefCount {
public:
    using TResultListener = comMatchServer::TResultListener;

    CMatchServer();
    ~CMatchServer() override;

    bool Init(const comMatchMaking& matchMaking, const comServerInfo& info, const TResultListener& listener);
    void End();
    krtNetInt64 CreateMatch(const comMatchInfo& match);
    void RemoveMatch(const krtNetInt64& matchId);
    void NewPlayer(const comPlayerInfo* player);
    void PlayerLost(const comPlayerInfo* player);
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);

    const krtNetInt64& ServerId() const { return mServerId; }
    const std::vector<comMsgMatch>& PendingMatches() const { return mPendingMatches; }

private:
    void MatchMakingResult(comMatchMaking& matchMaking, comMatchMaking::EResult result, const void* datum);
    void NotifyResult(comMatchServer::EResult result, const krtNetInt64& id);
    // Sends over the match maker's live connection with its container's
    // descriptor of that name; skipped silently otherwise.
    void SendRecord(const krt::HashString<krt::CHStrMgrNS>& name, const krtNetData& data);

    bool mInitialised;
    comMatchMaking mMatchMaking;
    krtNetInt64 mServerId;
    comServerInfo mServerInfo;
    std::vector<TResultListener> mResultListeners;
    std::vector<comMsgMatch> mPendingMatches;
};

}  // namespace com
}  // namespace vdl
