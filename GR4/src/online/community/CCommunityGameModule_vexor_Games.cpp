// The community module's online games: the list, create, join (a listed
// game, quick join, an invitation), the engine session over the joined game,
// its lobby and the session's results.
#include "online/community/CCommunityGameModule_vexor.h"

#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "multiplayer/Invitations.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "online/community/CGameSession_vexor.h"
#include "online/client/GameManagement.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/VexorCore.h"
#include "online/community/VexorController.h"

#include "gui/CSettings.h"

#include <cstdio>

namespace vdl {
namespace GR4 {

namespace {

const uint32_t kHostCheckMs = 1000;
const int32_t kMatchConfigBroadcastFrames = 10;

}  // namespace

const char* CCommunityGameModule_vexor::PublicPlayerName() const {
    SampleUser* user = VexorController::getLoggedInUser();
    return user != nullptr && user->mPersonaName != nullptr ? user->mPersonaName : "";
}

void CCommunityGameModule_vexor::OnDoGetAvailableGames() {
    VexorController::getAvailableGames();
    mState = eSt_StartListingHosts;
}

void CCommunityGameModule_vexor::UpdateGamesList(SampleGame** games) {
    mGames.clear();
    for (SampleGame** entry = games; entry != nullptr && *entry != nullptr; ++entry) {
        const SampleGame& listed = **entry;
        if (listed.mPlayerCount >= int32_t(mMaxPlayers))
            continue;
        mGames.emplace_back();
        CHostsList::TGame& game = mGames.back();
        game.name = listed.mName != nullptr ? listed.mName : "";
        game.players = listed.mPlayerCount;
        game.serviceId = listed.mGameId;
        CHostsList::ParseGameName(game.name.c_str(), game);
    }
    mGamesChanged = true;
}

void CCommunityGameModule_vexor::CheckGamesListRefusal() {
    // A list refused for want of a connection (the service lost, perhaps
    // heard already during a match) shows the connection error as every
    // online screen does; any other refusal leaves the list empty.
    const int32_t error = VexorController::takeGameListError();
    if (error != int32_t(Vexor::SDK_ERR_NOT_CONNECTED))
        return;
    SetText("error_message", GetVexorErrorMessage(Vexor::VexorError(error)));
    if (mConnectionState == eConn_ConnectionError)
        RaiseAction("CommunityModule_ConnectionError");
    else
        SetConnectionState(eConn_ConnectionError);
}

void CCommunityGameModule_vexor::UpdateHostsTable() {
    if (!mGamesChanged)
        return;
    if (mGamesHandedOver && mNowMs - mGamesHandedOverMs <= kHostsListHandOverMs)
        return;
    mHostsList.UpdateData(mGames.data(), uint32_t(mGames.size()));
    // Scripts and logs see when the list a player chooses from changed.
    std::printf("Community: games listed %u\n", unsigned(mGames.size()));
    mGamesChanged = false;
    mGamesHandedOver = true;
    mGamesHandedOverMs = mNowMs;
}

void CCommunityGameModule_vexor::Update_ListingHosts() {
    // A game still held keeps the list waiting; its end clears the flag.
    if (!VexorController::didGameGetDestroyed())
        return;
    if (mHostCheckStarted && mNowMs - mHostCheckMs < kHostCheckMs)
        return;
    mHostCheckStarted = true;
    mHostCheckMs = mNowMs;
    uint32_t row = 0;
    const float valid =
        Real("host") >= 0.0f && CGR4MultiplayerGameModule::SelectedRow(Real("host"), mHostsList.GetRowCount(), row)
            ? 1.0f
            : 0.0f;
    if (Real("host_valid") != valid)
        SetReal("host_valid", valid);
}

void CCommunityGameModule_vexor::OnDoCreateGame() {
    if (mState == eSt_DoCreateGame_WaitingServer)
        return;
    if (mState > eSt_StartListingHosts) {
        SetText("error_message", "UNABLE TO CREATE GAME");
        RaiseAction("DoCreateGame_error");
        return;
    }
    if (Real("private_match") != 0.0f)
        VexorController::createPrivateGame(int32_t(mMaxPlayers));
    else
        VexorController::createGame(CHostsList::GetNewGameName(int32_t(mMaxPlayers), PublicPlayerName(), mSettings),
                                    int32_t(mMaxPlayers));
    mState = eSt_DoCreateGame_WaitingServer;
    mCreateSinceMs = mNowMs;
}

void CCommunityGameModule_vexor::Update_DoCreateGame_WaitingServer() {
    switch (VexorController::getGameCreationStatus()) {
    case GameManagement::STATUS_FAILED:
        SetText("error_message", "UNABLE TO CREATE GAME");
        mState = eSt_None;
        RaiseAction("DoCreateGame_error");
        break;
    case GameManagement::STATUS_PRE_GAME:
        mState = eSt_None;
        if (!CreateOnlineGameSession()) {
            SetText("error_message", "UNABLE TO CREATE GAME");
            RaiseAction("DoCreateGame_error");
        }
        break;
    default:
        if (mNowMs - mCreateSinceMs < kCreateTimeoutMs)
            break;
        std::printf("Community: the create got no game within %u ms\n", unsigned(kCreateTimeoutMs));
        SetText("error_message", "ERR_TIMEOUT");
        mState = eSt_None;
        RaiseAction("DoCreateGame_error");
        break;
    }
}

void CCommunityGameModule_vexor::RefuseJoin() {
    SetText("error_message", "GAME NOT AVAILABLE");
    RaiseAction("DoJoinGame_error");
}

void CCommunityGameModule_vexor::BeginJoinWait() {
    mState = eSt_DoJoinGame_WaitingResponse;
    SetText("progress_title", "JOINING GAME");
    RaiseAction("DoJoinGame_begin");
}

void CCommunityGameModule_vexor::OnDoJoinGame() {
    uint32_t row = 0;
    const float host = Real("host");
    if (mState > eSt_StartListingHosts || host < 0.0f ||
        !CGR4MultiplayerGameModule::SelectedRow(host, mHostsList.GetRowCount(), row)) {
        RefuseJoin();
        return;
    }
    VexorController::joinGame(mHostsList.GetGames()[row].serviceId);
    BeginJoinWait();
}

void CCommunityGameModule_vexor::OnDoQuickJoinGame() {
    if (mState > eSt_StartListingHosts) {
        RefuseJoin();
        return;
    }
    SetReal("time_limit", 3.0f);
    SetReal("kills_limit", 0.0f);
    SetReal("multiplayer_auto_target", 0.0f);
    SetReal("multiplayer_game_type", 0.0f);
    VexorController::startMatchmaking(CHostsList::GetNewGameName(int32_t(mMaxPlayers), PublicPlayerName(), mSettings),
                                      int32_t(mMaxPlayers));
    BeginJoinWait();
}

void CCommunityGameModule_vexor::OnDoJoinInvitation() {
    if (mState > eSt_StartListingHosts) {
        RefuseJoin();
        return;
    }
    VexorController::joinInvitedGame(VexorController::joinGameIdOnStartup);
    BeginJoinWait();
    // Hides the invitation's pop-up and forgets its game id and inviter.
    DropPendingInvitation();
}

void CCommunityGameModule_vexor::Update_DoJoinGame_WaitingResponse() {
    switch (VexorController::getGameJoinStatus()) {
    case GameManagement::STATUS_FAILED:
        SetText("error_message", GetVexorErrorMessage(Vexor::VexorError(VexorController::getErrorCode())));
        mState = eSt_StartListingHosts;
        RaiseAction("DoJoinGame_error");
        break;
    case GameManagement::STATUS_DONE:
        mState = eSt_None;
        if (!CreateOnlineGameSession())
            RefuseJoin();
        break;
    default:
        break;
    }
}

bool CCommunityGameModule_vexor::CreateOnlineGameSession() {
    if (mGameSession == nullptr)
        return false;
    return comGameSession_Create_vexor(
        mGameSession, comGameSession::TResultListener(this, &CCommunityGameModule_vexor::GameSessionResult));
}

void CCommunityGameModule_vexor::GameSessionResult(comGameSession& session, comPlayerInfo* player,
                                                   comGameSession::EResult result, const comGameSession::TStr& text) {
    const char* playerName = player != nullptr ? player->mName : "";
    // Each result is an event of its own: its actions are named even when
    // the previous result raised the same one (two players lost in a row).
    mLastLoggedAction.clear();
    // The session's texts are fixed ("Host disconnected" and the like): the
    // log says why a match broke off.
    if (result == comGameSession::eConnectionFailed || result == comGameSession::eGameEndedWithReason)
        std::printf("Community: session result %d %s\n", int(result), text.GetText());
    switch (result) {
    case comGameSession::eConnected:
        RaiseAction(session.IsServer() ? "DoCreateGame_done" : "DoJoinGame_done");
        break;
    case comGameSession::ePlayerRemoved:
        SetText("LastPlayerLost_Name", playerName);
        RaiseAction("PlayerLost");
        break;
    case comGameSession::eConnectionFailed:
        // Whichever screen is up (lobby, join or create) leaves on one of them.
        SetText("error_message", "CONNECTION ERROR");
        RaiseAction("GameSession_ConnectionError");
        RaiseAction("JoinLocalGame_error");
        RaiseAction("CreateLocalGame_error");
        break;
    case comGameSession::eGameStarted:
        RaiseAction("StartGameReady");
        break;
    case comGameSession::eGameEnded:
        OnGameFinished();
        break;
    case comGameSession::eKicked:
    case comGameSession::eKickedOther:
        SetText("LastPlayerKicked_Name", playerName);
        RaiseAction("PlayerKicked");
        break;
    case comGameSession::eGameEndedWithReason:
        SetText("error_message", "SDK_ERR_SERVER_DISCONNECT");
        RaiseAction("GameSession_GameEnded");
        break;
    default:
        break;
    }
}

void CCommunityGameModule_vexor::OnGameFinished() {
    if (mGameSession != nullptr && mGameSession->IsOk()) {
        // The handle may be emptied while the session ends: hold it.
        comGameSession held = *mGameSession;
        held.Get()->End();
        // An ended session serves no later game.
        if (*mGameSession == held)
            *mGameSession = comGameSession();
    }
    mConnectionState = eConn_Disconnected;
    RaiseAction("DoLeaveGame_done");
}

void CCommunityGameModule_vexor::OnDoLeaveGame() {
    const bool live = mGameSession != nullptr && mGameSession->IsOk();
    DisconnectGameSession();
    // A live session answers with its end (result 9).
    if (!live)
        RaiseAction("DoLeaveGame_done");
}

void CCommunityGameModule_vexor::DisconnectGameSession() {
    mConnectionState = eConn_Unknown;
    EndMatchConfig();
    if (mGameSession != nullptr && mGameSession->IsOk()) {
        comGameSession held = *mGameSession;
        held.EndGame();
    }
}

void CCommunityGameModule_vexor::EndMatchConfig() {
    if (mMatchConfig == nullptr)
        return;
    if (mLobby != nullptr && mLobby->mConfig == mMatchConfig) mLobby->mConfig = nullptr;
    mMatchConfig->End();
    delete mMatchConfig;
    mMatchConfig = nullptr;
}

void CCommunityGameModule_vexor::OnInitMatchConfig() {
    if (mMatchConfig != nullptr || mGameSession == nullptr || !mGameSession->IsOk())
        return;
    mMatchConfig = new CMatchConfig(mStateManager, *mGameSession, mSettings, mWeapons);
    mMatchConfig->SetErrors(mMatchErrors);
    mMatchConfig->Init();
    if (mLobby != nullptr) mLobby->mConfig = mMatchConfig;
    mMatchConfigFrames = 0;
    RaiseAction("MatchConfig");
}

void CCommunityGameModule_vexor::UpdateMatchConfig() {
    if (mMatchConfig == nullptr || mMatchConfig->IsMatchStarted())
        return;
    if (++mMatchConfigFrames < kMatchConfigBroadcastFrames)
        return;
    mMatchConfigFrames = 0;
    mMatchConfig->BroadcastPlayerConfig();
    if (mGameSession != nullptr && mGameSession->IsOk() && mGameSession->IsServer())
        mMatchConfig->BroadcastMatchConfig();
}

bool CCommunityGameModule_vexor::LobbyGameLive() const {
    if (mGameSession == nullptr || !mGameSession->IsOk())
        return false;
    return !static_cast<const CGameSession_vexor*>(mGameSession->Get())->IsGameGone();
}

void CCommunityGameModule_vexor::OnDoBeginGame() {
    // A leave asked (Back, then begin before its answer) ended the lobby's
    // configuration: the game is going, nothing starts.
    if (!LobbyGameLive()) {
        std::printf("Community: begin ignored: the game is being left\n");
        return;
    }
    if (mMatchConfig == nullptr)
        return;
    // Before the service has the game in its pre-game (a quick join's game
    // while its host's set-up is unanswered) the start would be refused:
    // the host is told, and nothing is recorded as started.
    if (mGameSession->IsServer() &&
        !static_cast<const CGameSession_vexor*>(mGameSession->Get())->IsReadyToStart()) {
        std::printf("Community: begin refused: the game is not ready\n");
        if (mMatchErrors != nullptr)
            mMatchErrors->ShowMatchError("ONLINE_GAME_NOT_READY");
        return;
    }
    mMatchConfig->BroadcastMatchStart();
}

void CCommunityGameModule_vexor::OnDoInviteFriends() {
    // Invitations name the current game: none once its leave was asked.
    if (!LobbyGameLive()) {
        std::printf("Community: invite ignored: the game is being left\n");
        return;
    }
    RaiseAction("DoInviteFriends_done");
}

void CCommunityGameModule_vexor::OnStartGame() {
    if (mGameSession == nullptr || !mGameSession->IsOk() || !mGameSession->IsServer())
        return;
    // The online session does not read the start data.
    const uint8_t zeroes[4] = {0, 0, 0, 0};
    mGameSession->StartGame(zeroes, int(sizeof zeroes));
}

}  // namespace GR4
}  // namespace vdl
