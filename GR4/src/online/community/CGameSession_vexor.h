// The engine game session over the current online game: the game's admin is
// the session's server, every other game player a session player reached
// through a peer-link engine socket. The game's events become the session's
// results; the session's start and end start and end the game. Main thread
// only: the session task runs in the kernel's queues, the game's events in
// the hub's idle.
#pragma once

#include "com/comGameSession.h"
#include "com/comGameTypes.h"
#include "dtl/CRefCount.h"

#include "online/client/QuietGameListener.h"

#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vdl {
namespace GR4 {

class CGameSession_vexor;

// A session player's user data: the game player's id. Owned by the session
// and freed with its player (removal, EndGame, End).
struct TPlayerCustomData {
    int32_t mPlayerId = 0;
    // 1 for a player added after Init (its join completed later).
    int32_t mLateJoin = 0;
};

// The session's listener on one game. It names the game by id, so that it
// leaves that game (when the game manager still holds it) whatever game is
// current, and never touches a game that is gone.
class CGameListenerVexor : public QuietGameListener {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;

    CGameListenerVexor(CGameSession_vexor* session, Game* game);
    ~CGameListenerVexor() override;
    CGameListenerVexor(const CGameListenerVexor&) = delete;
    CGameListenerVexor& operator=(const CGameListenerVexor&) = delete;

    void onGameStarted(Game* game) override;
    void onGameEnded(Game* game) override;
    void onPlayerJoining(Player* player) override;
    void onPlayerJoinComplete(Player* player) override;
    void onPlayerRemoved(Game* game, const Player* player, Vexor::GameManager::PlayerRemovedReason reason,
                         uint16_t titleContext) override;

private:
    CGameSession_vexor* mSession;  // not owned; the session owns the listener
    uint32_t mGameId;
};

class CGameSession_vexor : public com::CGameSession {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    enum EEndState : int32_t { eEndNone = 0, eEndAsked = 1, eEndAnswered = 2 };

    CGameSession_vexor();
    ~CGameSession_vexor() override;

    bool Init(const TResultListener& listener);
    void End() override;
    bool IsServer() const override { return mServer; }
    bool IsRemote() const override { return true; }
    krtNetConnection& Connection() override { return mConnection; }
    krtNetInt64 ServiceId() const override { return krtNetServiceIdInvalid; }
    void BeginPublish() override {}
    void FinishPublish() override {}
    bool KickPlayer(const krtNetInt64&) override { return false; }
    bool CreateMsgDescContainer(krtNetMsgDescContainer* container) override;
    bool Send(krtNetMsgDesc& desc) override;
    bool Send(krtNetMsgDesc& desc, krtNetData& data) override;
    bool Broadcast(krtNetMsgDesc& desc) override;
    bool Broadcast(krtNetMsgDesc& desc, krtNetData& data) override;
    bool StartGame(const void* data, int length) override;
    bool EndGame() override;
    krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData) override;

    // The current game's id, 0 without one.
    static int32_t GetGameId();
    // Forgets the start and end requests still waiting for an answer (the
    // hub that would answer them is gone); their sessions are released.
    static void DropPendingRequests();
    static size_t PendingRequests();

    // The end was asked or the game lost: nothing more is done on the game.
    bool IsGameGone() const { return mGameGone; }
    // The game can be started: it is current, not gone, and the service has
    // it in its pre-game (a game a matchmaking made is initialising until
    // its host's set-up is answered).
    bool IsReadyToStart() const;
    void SetEndState(int32_t state) { mEndState = state; }

    // The listener's events.
    void OnGameStarted();
    void OnGameEnded() { mStarted = false; }
    void OnPlayerJoining(Player* player);
    void OnPlayerJoinComplete(Player* player);
    void OnPlayerRemoved(Game* game, const Player* player, Vexor::GameManager::PlayerRemovedReason reason);

private:
    friend struct CGameSession_vexorProbe;
    void MessagesResponse(krtNetResponseParams* params);
    void ConnectionResults(krtNetConnection& connection, krtNetConnection& other, krtNetConnection::EResult result);
    // The session record of a game player; its user data is a new record owned here.
    comPlayerInfo MakeRecord(const Game& game, const Player& player);
    // A peer-link socket to the player, and its connection: accepted on the
    // server's listener, a talker on a client. Empty when none could be made.
    krtNetConnection ConnectTo(const Player& player);
    void RemovePlayerAndData(const krtNetInt64& playerId);
    void FreeAllCustomData();

    int32_t mEndState;
    krtNetConnection mConnection;
    bool mServer;
    std::unique_ptr<CGameListenerVexor> mListener;
    krtNetMsgDescContainer mContainer;
    bool mStarted;
    // EndGame was asked, or the loss of the game was reported: a game the
    // SDK drops after that is no loss to report.
    bool mGameGone;
    std::vector<std::unique_ptr<TPlayerCustomData>> mCustomData;
};

// Makes `*session` the engine session over the current online game; empty
// (and false) when there is none or the local player is not in it.
bool comGameSession_Create_vexor(comGameSession* session, const comGameSession::TResultListener& listener);

}  // namespace GR4
}  // namespace vdl
