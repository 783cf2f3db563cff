// The engine's GUI module for local multiplayer. While active it browses the
// local network for hosted games of the game's service type and learns each
// one's player count over a short connection, hosts a local game on
// "CreateLocalGame", joins the selected game on "JoinLocalGame", lets the host
// start on "StartGame", and reports every step to the UI state machine as a
// named action, with 15000 ms time-outs on the engine clock for hosting and
// for joining. The session it makes lives in a handle that belongs to the
// module's creator. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "com/comGameSession.h"
#include "com/comMatchMaking.h"
#include "gui/IGameModule.h"
#include "krt/net/krtNetMsgDescContainer.h"
#include "krt/net/krtNetServiceBrowser.h"

namespace vdl {
namespace gui {
class CStateManager;
}

namespace com {
namespace game {

class CMultiplayerGameModule : public gui::IGameModule {
public:
    using TStr = gui::IGameModule::TStr;
    // Typed names keep their letter case.
    using TText = krt::HashString<krt::CHStrMgrCS>;

    enum : int32_t { kTimeOutMs = 15000 };

    struct TCreateInfo {
        gui::CStateManager* mStateManager;
        comGameSession* mSession;  // owned by the creator
        int32_t mMaxPlayers;
        const char* mPlayerName;
        uint16_t mPort;
        const char* mServiceType;
    };

    // One per found game, in the order found.
    struct TConnectedService {
        krtNetInt64 mServiceId;
        krtNetConnection mConnection;  // a talker to the found host
        krtNetMsgDescContainer mContainer;
        uint32_t mNumPlayers;  // 0 until the host reported it

        // Stores a received count (a block of another item type is ignored).
        void OnNumPlayersUpdated(krtNetResponseParams* params);
    };

    explicit CMultiplayerGameModule(const TCreateInfo& info);
    ~CMultiplayerGameModule() override;

    void OnEnter() override;
    void Update(uint32_t milliseconds) override;
    void OnLeave() override;
    // Destroys the module (its creator made it with new).
    void End() override;
    const TStr& GetModuleName() override;
    virtual void OnBackground();
    virtual void OnForeground();
    virtual void OnGameCreated() {}
    virtual void OnGameDestroying() {}
    virtual void OnCreateLocalGame();
    virtual void ServiceBrowserResults(krtNetServiceBrowser& browser, krtNetServiceDesc* desc,
                                       krtNetServiceBrowser::EResult result);

    void OnJoinLocalGame();
    // Trigger "StartGame": the host starts its session's game; a client sends
    // nothing (derived modules may let a client into a game already running).
    virtual void OnStartGame();
    void OnBeginHostsSearch();
    void OnStopHostsSearch();
    // The count last reported by the host of that found game; 0 when none.
    uint32_t GetNumPlayers(const krtNetServiceDesc& desc) const;
    const krtNetServiceBrowser::TServices* GetServicesFound() const;
    void RaiseAction(const TStr& name);
    void AddTrigger(const TStr& name, const dtl::delegate<void()>& trigger);

    void CreateGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                                 const TStr& reason);
    void JoinGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                               const TStr& reason);
    void OnTimeOutCreateLocalGame(krtNetInt64 id);
    void OnTimeOutJoinLocalGame(krtNetInt64 id);
    void ConnectionResult(krtNetConnection& connection, krtNetConnection& other, krtNetConnection::EResult result);

    // Fields the game's derived module reads and writes.
    gui::CStateManager* mStateManager;
    std::vector<TStr> mTriggersAdded;
    TStr mUnused;
    bool mEndPending;
    bool mSearching;
    comGameSession* mSession;
    comMatchMaking mMatchMaking;  // always empty
    TText mPlayerName;
    TText mGameName;
    TStr mServiceType;
    int32_t mMaxPlayers;
    uint16_t mPort;
    krtNetInt64 mHostTimeOutId;
    krtNetInt64 mJoinTimeOutId;
    krtNetServiceBrowser mBrowser;
    krtNetServiceDesc mSelectedGame;
    std::vector<TConnectedService> mConnectedServices;

private:
    void CreateLocalGameTrigger() { OnCreateLocalGame(); }
    // The entries move as the list grows: the handler finds its entry by connection.
    void NumPlayersUpdated(krtNetResponseParams* params);
    void DropSession();
};

}  // namespace game
}  // namespace com
}  // namespace vdl
