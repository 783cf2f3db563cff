/*
 * Sends the player's requests to create, join, matchmake and list games to the online service, and
 * hosts games when the service asks for one. Replies come back through the callbacks and listener
 * methods, which record them in status fields for the screens and pass a new game to GamePlay.
 * While a hosting is under way, a player's create or join is held as a closure and sent once
 * HostedGameCb has run, or failed on sign-out. Listening starts when onVexorStateChange sees the
 * authenticated state. The object owns the current game list and the cloned matchmaking
 * configuration.
 */
#include "online/client/GameManagement.h"

#include "online/client/GamePlay.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/VexorCore.h"
#include "online/client/OnlineLog.h"

#include "VexorSDK/gamemanager/gamebrowsergame.h"
#include "VexorSDK/gamemanager/gamebrowserlist.h"
#include "VexorSDK/gamemanager/gamebrowserplayer.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/gamemanager/matchmakingsession.h"
#include "VexorSDK/shared/framework/tdf/tdflayout.h"
#include "VexorSDK/vexorhub.h"

#include "gamemanagercomponent.h"

#include <cstring>
#include <string>
#include <utility>

namespace vdl {
namespace GR4 {

namespace {

using Vexor::GameManager::GameManagerAPI;

const int32_t kTopologyPeerHosted = 0;
const uint16_t kQueueCapacity = 0;

// Null while there is no hub. Creates, joins and matchmaking then fail their status at once; list
// and configuration requests simply send nothing.
GameManagerAPI* Api() {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    return hub != nullptr ? hub->getGameManagerAPI() : nullptr;
}

// Clamps instead of casting, since a bare cast would wrap: 70000 becomes 65535 rather than 4464,
// and -1 becomes 0.
uint16_t Capacity(int32_t capacity) {
    return static_cast<uint16_t>(capacity < 0 ? 0 : capacity > 0xFFFF ? 0xFFFF : capacity);
}

// A member of a generated record by its tag, read through the record's
// layout: the notification's records carry no getters for these members.
const Vexor::TdfMemberLayout* MemberOf(const Vexor::Tdf& record, uint32_t tag, Vexor::TdfMemberKind kind) {
    const Vexor::TdfRecordLayout* layout = record.getMemberLayout();
    if (layout == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < layout->count; ++index) {
        const Vexor::TdfMemberLayout& member = layout->members[index];
        // The layout keeps a tag in the upper 24 bits, so 0xB69900 is looked up as 0xB6990000. A
        // member of another kind counts as absent, which keeps callers from reading its memory as
        // the wrong type.
        if (member.tag == (tag << 8))
            return member.kind == kind ? &member : nullptr;
    }
    return nullptr;
}

// T must be as wide as the member that kind names, because sizeof(T) bytes are copied straight
// from the record. The fallback is returned when the tag is absent or of another kind.
template <typename T>
T NumberOf(const Vexor::Tdf& record, uint32_t tag, Vexor::TdfMemberKind kind, T fallback) {
    const Vexor::TdfMemberLayout* member = MemberOf(record, tag, kind);
    if (member == nullptr)
        return fallback;
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + member->offset, sizeof value);
    return value;
}

// Returns an empty string, not null, for an absent member. The text is not copied here, so use it
// only while the record lives.
const char* TextOf(const Vexor::Tdf& record, uint32_t tag) {
    const Vexor::TdfMemberLayout* member = MemberOf(record, tag, Vexor::TDF_MEMBER_STRING);
    if (member == nullptr)
        return "";
    return reinterpret_cast<const Vexor::TdfStringBase*>(reinterpret_cast<const char*>(&record) + member->offset)
        ->c_str();
}

// Tags of the dynamic dedicated-server request's members.
const uint32_t kTagMachineId = 0xB69900;
const uint32_t kTagProtocolVersion = 0x9F6972;
const uint32_t kTagTopology = 0xBB4BF0;
const uint32_t kTagVoip = 0xDAFA70;
const uint32_t kTagMaxPlayers = 0xC2D878;
const uint32_t kTagReservedGameId = 0xCA7A64;
const uint32_t kTagJoiningTeamId = 0xD2586D;

const char kOwnGamePrefix[] = "r05_";

// A list with only its terminator, so that readers can walk mGames without a null test after a
// request or a failure.
SampleGame** EmptyGames() {
    SampleGame** games = new SampleGame*[1];
    games[0] = nullptr;
    return games;
}

// The list entry of a browsed game; null for a game that is not listed.
SampleGame* ListedGame(const Vexor::GameManager::GameBrowserGame& browsed) {
    const char* name = browsed.getName();
    const size_t prefix = sizeof kOwnGamePrefix - 1;
    // Only names with the prefix are listed, and it is cut off for display: "r05_Arena" is shown
    // as "Arena", while "Arena" alone is skipped.
    if (name == nullptr || std::strncmp(name, kOwnGamePrefix, prefix) != 0)
        return nullptr;
    int32_t state = SampleGame::STATE_OTHER;
    if (browsed.getGameState() == Vexor::GameManager::PRE_GAME)
        state = SampleGame::STATE_PRE_GAME;
    else if (browsed.getGameState() == Vexor::GameManager::IN_GAME)
        state = SampleGame::STATE_IN_GAME;
    else
        return nullptr;
    SampleGame* game = new SampleGame();
    SampleUser::SetText(game->mName, name + prefix);
    game->mGameId = static_cast<int32_t>(browsed.getId());
    game->mPlayerCount = browsed.getPlayerCount();
    game->mGameState = state;
    const Vexor::GameManager::GameBrowserGame::PlayerVector& players = browsed.getPlayerVector();
    // Room for every player plus the terminator. Null entries are skipped, so the terminator goes
    // after the last player stored, which may be before the end of the array.
    game->mPlayers = new SampleUser*[players.size() + 1];
    size_t count = 0;
    for (size_t index = 0; index < players.size(); ++index) {
        if (players[index] == nullptr)
            continue;
        SampleUser* user = new SampleUser();
        SampleUser::SetText(user->mPersonaName, players[index]->getName());
        game->mPlayers[count++] = user;
    }
    game->mPlayers[count] = nullptr;
    return game;
}

template <typename Map>
void CopyEntries(Map& into, const Map& from) {
    // Entries are added or overwritten; keys that exist only in the target stay.
    for (auto entry = from.begin(); entry != from.end(); ++entry)
        into[entry->first] = entry->second;
}

}  // namespace

GameManagement* GameManagement::mGlobalGameManagement = nullptr;

GameManagement* GameManagement::get() {
    // The constructor stores the new object in mGlobalGameManagement, so the result needs no
    // assignment here.
    if (mGlobalGameManagement == nullptr)
        new GameManagement();
    return mGlobalGameManagement;
}

GameManagement::GameManagement() { mGlobalGameManagement = this; }

GameManagement::~GameManagement() {
    releaseMatchmakingConfig();
    ReleaseSampleGames(mGames);
    if (mGlobalGameManagement == this)
        mGlobalGameManagement = nullptr;
}

void GameManagement::releaseMatchmakingConfig() {
    Vexor::destroyInGroup(Vexor::MEM_GROUP_FRAMEWORK_TEMP, mMatchmakingConfig);
    // Clearing the pointer matters because sign-out, a new configuration and the destructor can
    // all come through here in turn.
    mMatchmakingConfig = nullptr;
}

// Returns the request and list state to its start. A held request is discarded without a failure,
// and mGames becomes null rather than an empty list; the matchmaking configuration is kept.
void GameManagement::reset() {
    mIsCreator = false;
    mCreateStatus = STATUS_NONE;
    mJoinStatus = STATUS_NONE;
    mListError = false;
    mListErrorCode = Vexor::ERR_OK;
    mListUpdated = false;
    ReleaseSampleGames(mGames);
    mGames = nullptr;
    mHosting = false;
    mHostedGameId = 0;
    mHeldRequest = nullptr;
    mHeldIsJoin = false;
}

bool GameManagement::playerRequestOrGame() const {
    if (mCreateStatus == STATUS_SENT || mJoinStatus == STATUS_SENT || mHeldRequest)
        return true;
    // The id -1 means no game. A game hosted for the service is not the player's own, so it does
    // not count.
    const int32_t current = GamePlay::get()->getGameId();
    return current != -1 && static_cast<uint32_t>(current) != mHostedGameId;
}

bool GameManagement::holdWhileHosting(std::function<void()> send, bool join) {
    // A true result means the request was stored and the caller must return without sending. The
    // closure calls the same method again later, so it has to own its arguments.
    if (!mHosting)
        return false;
    // One held at a time: the screens make one request each, the last one counts.
    mHeldRequest = std::move(send);
    mHeldIsJoin = join;
    OnlineLog("GameManagement: the player's %s waits for the hosting under way", join ? "join" : "create");
    return true;
}

void GameManagement::sendHeldRequest() {
    // The request is moved out and the member emptied before the call, because the request runs
    // through holdWhileHosting again and may store a new one there.
    std::function<void()> send = std::move(mHeldRequest);
    mHeldRequest = nullptr;
    if (send)
        send();
}

void GameManagement::dropHeldRequest() {
    if (!mHeldRequest)
        return;
    mHeldRequest = nullptr;
    // The screen is waiting on the status of the request it made, so only that one is failed.
    if (mHeldIsJoin)
        mJoinStatus = STATUS_FAILED;
    else
        mCreateStatus = STATUS_FAILED;
    OnlineLog("GameManagement: the player's held %s failed: signed out before the hosting reported",
              mHeldIsJoin ? "join" : "create");
}

// Has VexorCore call the state handler again for this object, which repeats the listener
// registration and the rest of the sign-in steps after a create.
void GameManagement::replayState() { VexorCore::get()->recallVexorStateEventHandler(this, -1, -1); }

void GameManagement::resetDedicatedServer(const char* gameName, int32_t capacity, uint32_t settings) {
    // Set before the request can be held, so that the screen sees it as sent while it waits and
    // playerRequestOrGame counts it.
    mCreateStatus = STATUS_SENT;
    // The closure keeps its own copy of the name, as the caller's pointer may be gone when the
    // request is finally sent.
    const std::string name = gameName != nullptr ? gameName : "";
    if (holdWhileHosting([this, name, capacity, settings] { resetDedicatedServer(name.c_str(), capacity, settings); },
                         false))
        return;
    GameManagerAPI* api = Api();
    if (api == nullptr) {
        mCreateStatus = STATUS_FAILED;
        return;
    }
    Game::ResetGameParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    params.mGameName.set(gameName != nullptr ? gameName : "");
    params.mGameSettings.setBits(settings);
    params.mNetworkTopology = TOPOLOGY_DEDICATED_MESH;
    params.mPlayerCapacity[Vexor::GameManager::SLOT_PUBLIC] = Capacity(capacity);
    params.mQueueCapacity = kQueueCapacity;
    // The reply comes to JoinGameCb, which also serves plain joins; this flag tells it not to
    // report a finished join.
    mIsCreator = true;
    api->resetDedicatedServer(params, GameManagerAPI::JoinGameCb(this, &GameManagement::JoinGameCb));
    replayState();
}

void GameManagement::sendCreateGame(const char* gameName, int32_t capacity, uint32_t settings) {
    mCreateStatus = STATUS_SENT;
    const std::string name = gameName != nullptr ? gameName : "";
    if (holdWhileHosting([this, name, capacity, settings] { sendCreateGame(name.c_str(), capacity, settings); }, false))
        return;
    GameManagerAPI* api = Api();
    if (api == nullptr) {
        mCreateStatus = STATUS_FAILED;
        return;
    }
    Game::CreateGameParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    params.mGameName.set(gameName != nullptr ? gameName : "");
    // The same protocol version that requestList and matchMake ask for, so games made here can
    // match those searches.
    params.mGameProtocolVersion = 1;
    params.mGameSettings.setBits(settings);
    params.mNetworkTopology = TOPOLOGY_DEDICATED_MESH;
    params.mVoipNetwork = 0;
    // Total and public capacity are equal, so every place in the game is a public one.
    params.mMaxPlayerCapacity = Capacity(capacity);
    params.mPlayerCapacity[Vexor::GameManager::SLOT_PUBLIC] = Capacity(capacity);
    params.mQueueCapacity = kQueueCapacity;
    mIsCreator = true;
    api->createGame(params, GameManagerAPI::CreateGameCb(this, &GameManagement::CreateGameCb));
    replayState();
}

// This and the next three entry points differ only in the settings bits and in whether a dedicated
// server is reset or a game is created.
void GameManagement::actionCreateDedicatedServerGame(const char* gameName, int32_t capacity) {
    resetDedicatedServer(gameName, capacity, SETTINGS_PUBLIC);
}

void GameManagement::createPrivateDedicatedGame(const char* gameName, int32_t capacity) {
    resetDedicatedServer(gameName, capacity, SETTINGS_PRIVATE);
}

void GameManagement::createGame(const char* gameName, int32_t capacity) {
    sendCreateGame(gameName, capacity, SETTINGS_PUBLIC);
}

void GameManagement::createPrivateGame(const char* gameName, int32_t capacity) {
    sendCreateGame(gameName, capacity, SETTINGS_PRIVATE);
}

void GameManagement::joinGame(int32_t gameId) { sendJoin(gameId, Vexor::GameManager::JOIN_BY_BROWSING); }

void GameManagement::joinInvitedGame(int32_t gameId) { sendJoin(gameId, Vexor::GameManager::JOIN_BY_INVITES); }

void GameManagement::sendJoin(int32_t gameId, Vexor::GameManager::JoinMethod method) {
    mJoinStatus = STATUS_SENT;
    // With the flag cleared, a successful reply in JoinGameCb marks the join as done.
    mIsCreator = false;
    if (holdWhileHosting([this, gameId, method] { sendJoin(gameId, method); }, true))
        return;
    if (GameManagerAPI* api = Api())
        api->joinGameById(static_cast<uint32_t>(gameId), method,
                          GameManagerAPI::JoinGameCb(this, &GameManagement::JoinGameCb));
    else
        mJoinStatus = STATUS_FAILED;
}

void GameManagement::matchMake(bool unused, const char* gameName, int32_t capacity) {
    // The join status starts at none here, not at sent; it changes when starting fails or when
    // onMatchmakingSessionFinished reports a result.
    mJoinStatus = STATUS_NONE;
    mIsCreator = false;
    const std::string name = gameName != nullptr ? gameName : "";
    if (holdWhileHosting([this, unused, name, capacity] { matchMake(unused, name.c_str(), capacity); }, true))
        return;
    GameManagerAPI* api = Api();
    if (api == nullptr) {
        mJoinStatus = STATUS_FAILED;
        return;
    }
    Vexor::GameManager::MatchmakingSession::MatchmakingSessionParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    // Sets the two lowest mode bits and keeps those the parameters were constructed with.
    params.mSessionMode.setBits(params.mSessionMode.getBits() | 0x3u);
    params.mSessionDurationMS = 15000;
    params.mCriteriaData.setGameProtocolVersion(1);
    params.mCriteriaData.getGameSizeRulePrefs().setMaxPlayerCount(Capacity(capacity));
    // These parameters describe the game the session creates if it does not join an existing one.
    Vexor::GameManager::MatchmakingSession::MatchmakingCreateGameParameters& create = params.mCreateGameParameters;
    create.mGameName.set(gameName != nullptr ? gameName : "");
    create.mGameSettings.setBits(SETTINGS_MATCHMAKING);
    create.mNetworkTopology = kTopologyPeerHosted;
    create.mVoipTopology = 0;
    create.mQueueCapacity = kQueueCapacity;
    create.mMaxPlayerCapacity = Capacity(capacity);
    create.mIgnoreEntryCriteriaWithInvite = 0;
    api->startMatchmakingSession(
        params, GameManagerAPI::StartMatchmakingSessionCb(this, &GameManagement::StartMatchmakingSessionCb));
}

void GameManagement::refreshMatchmakingConfig() {
    if (GameManagerAPI* api = Api())
        api->getMatchmakingConfig(GameManagerAPI::GetMatchmakingConfigCb(this, &GameManagement::GetMatchmakingConfigCb));
}

// Takes ownership of the new array and frees the old one, so a pointer obtained from getGames is
// no longer valid after the next update or failed request.
void GameManagement::replaceGames(SampleGame** games) {
    ReleaseSampleGames(mGames);
    mGames = games;
}

// Returns a list that is normally still empty: the games arrive later through
// onGameBrowserListUpdated, which sets mListUpdated. The array stays owned by this object.
SampleGame** GameManagement::getGames() {
    mListError = false;
    mListErrorCode = Vexor::ERR_OK;
    mListUpdated = false;
    replaceGames(EmptyGames());
    requestList(true);
    return mGames;
}

void GameManagement::refuseJoin(Vexor::VexorError error) {
    mJoinStatus = STATUS_FAILED;
    VexorCore::get()->mLastError = error;
    VexorCore::reportVexorError(error);
}

void GameManagement::onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList* list,
                                              const GameBrowserGameVector*, const GameBrowserGameVector*) {
    if (list == nullptr)
        return;
    const Vexor::vector<Vexor::GameManager::GameBrowserGame*>& view = list->getDefaultGameView();
    // The list is rebuilt from the whole default view instead of from the changes passed in, so
    // games that are gone or no longer listed drop out. The size leaves room for each game and the
    // terminator.
    SampleGame** games = new SampleGame*[view.size() + 1];
    size_t count = 0;
    for (size_t index = 0; index < view.size(); ++index)
        if (view[index] != nullptr)
            if (SampleGame* game = ListedGame(*view[index]))
                games[count++] = game;
    games[count] = nullptr;
    replaceGames(games);
    mListUpdated = true;
}

void GameManagement::requestList(bool subscription) {
    GameManagerAPI* api = Api();
    if (api == nullptr)
        return;
    Vexor::GameManager::GameBrowserList::GameBrowserListParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    params.mListType = subscription ? Vexor::GameManager::GameBrowserList::LIST_TYPE_SUBSCRIPTION
                                    : Vexor::GameManager::GameBrowserList::LIST_TYPE_SNAPSHOT;
    params.mListCapacity = 0xFFFFFFFFu;
    params.mListConfigName.set("default");
    params.mListCriteria.setGameProtocolVersion(1);
    Vexor::GameManager::GameSizeRulePrefs& size = params.mListCriteria.getGameSizeRulePrefs();
    // The two kinds of list filter differently: a subscription asks for 1 to 3 players, a snapshot
    // for 1 to 30 with 8 preferred.
    if (subscription) {
        size.setMaxPlayerCount(3);
        size.setMinPlayerCount(1);
    } else {
        size.setDesiredPlayerCount(8);
        size.setMaxPlayerCount(30);
        size.setMinPlayerCount(1);
    }
    api->createGameBrowserList(params,
                               GameManagerAPI::CreateGameBrowserListCb(this, &GameManagement::CreateGameBrowserListCb));
}

void GameManagement::actionCreateNewDynamicDedicatedServerGame(
    const Vexor::GameManager::NotifyCreateDynamicDedicatedServerGame* notification) {
    GameManagerAPI* api = Api();
    if (api == nullptr || notification == nullptr)
        return;
    const Vexor::GameManager::CreateGameRequest& request = notification->getCreateGameRequest();
    const char* machineId = TextOf(*notification, kTagMachineId);
    // Only one hosting runs at a time, and the player's own request or game takes precedence over
    // it.
    if (mHosting || playerRequestOrGame()) {
        // The service hears of no game and asks another machine when its job times out.
        OnlineLog("GameManagement: hosting of game(%u:%s) refused: %s",
                  NumberOf<uint32_t>(request, kTagReservedGameId, Vexor::TDF_MEMBER_UINT32, 0), machineId,
                  mHosting ? "another hosting is under way" : "the player's own game comes first");
        return;
    }
    Game::CreateGameParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    // The machine id serves as the game's name; it is an empty string when the notification
    // carries none.
    params.mGameName.set(machineId);
    params.mGameProtocolVersion = NumberOf<int32_t>(request, kTagProtocolVersion, Vexor::TDF_MEMBER_INT32, 0);
    params.mReservedDynamicDSGameId = NumberOf<uint32_t>(request, kTagReservedGameId, Vexor::TDF_MEMBER_UINT32, 0);
    params.mNetworkTopology = NumberOf<int32_t>(request, kTagTopology, Vexor::TDF_MEMBER_INT32, 0);
    params.mVoipNetwork = NumberOf<int32_t>(request, kTagVoip, Vexor::TDF_MEMBER_INT32, 0);
    params.mMaxPlayerCapacity = NumberOf<uint16_t>(request, kTagMaxPlayers, Vexor::TDF_MEMBER_UINT16, 0);
    // Only the first slot capacity is used, for the public slots; an empty list leaves the default
    // in place.
    if (request.getSlotCapacities().size() > 0)
        params.mPlayerCapacity[Vexor::GameManager::SLOT_PUBLIC] = request.getSlotCapacities()[0];
    // The joining team falls back to 0xFFFF when absent, unlike the numbers above, which fall back
    // to 0.
    params.mJoiningTeamId = NumberOf<uint16_t>(request, kTagJoiningTeamId, Vexor::TDF_MEMBER_UINT16, 0xFFFF);
    params.mTeamCapacities = request.getTeamCapacities();
    params.mGameSettings.setBits(request.getGameSettings().getBits());
    CopyEntries(params.mGameAttributes, request.getGameAttribs());
    // Set before the call, so a reply that clears it is not overwritten. From here on the player's
    // creates and joins are held.
    mHosting = true;
    // The reply goes to HostedGameCb, not CreateGameCb, so the player's create status is left
    // alone.
    api->createGame(params, GameManagerAPI::CreateGameCb(this, &GameManagement::HostedGameCb));
    replayState();
}

void GameManagement::HostedGameCb(Vexor::VexorError error, Vexor::JobId, Game* game) {
    // Cleared first, otherwise the request sent at the end would be held again.
    mHosting = false;
    if (error == Vexor::ERR_OK && game != nullptr) {
        // Stored before setupGame makes the game current, so that playerRequestOrGame does not
        // take it for the player's own.
        mHostedGameId = game->getId();
        GamePlay::get()->setupGame(game);
    } else {
        OnlineLog("GameManagement: hosting for the service failed");
    }
    VexorCore::reportVexorError(error);
    // Sent last, after the hosted game is set up, and also when the hosting failed.
    sendHeldRequest();
}

void GameManagement::CreateGameCb(Vexor::VexorError error, Vexor::JobId, Game* game) {
    if (error != Vexor::ERR_OK) {
        VexorCore::get()->mLastError = error;
        mCreateStatus = STATUS_FAILED;
    } else {
        mCreateStatus = STATUS_DONE;
        GamePlay::get()->setupGame(game);
    }
    VexorCore::reportVexorError(error);
}

// Answers both joins and dedicated-server resets, and mIsCreator tells them apart on success.
void GameManagement::JoinGameCb(Vexor::VexorError error, Vexor::JobId, Game* game, const char*) {
    if (error != Vexor::ERR_OK) {
        // A failed reset of a dedicated server fails the create screen too.
        mJoinStatus = STATUS_FAILED;
        mCreateStatus = STATUS_FAILED;
        VexorCore::get()->mLastError = error;
    } else {
        GamePlay::get()->setupGame(game);
        // The creator's screen waits for the pre-game status instead.
        if (!mIsCreator)
            mJoinStatus = STATUS_DONE;
    }
    VexorCore::reportVexorError(error);
}

void GameManagement::StartMatchmakingSessionCb(Vexor::VexorError error, Vexor::JobId,
                                               Vexor::GameManager::MatchmakingSession*, const char*) {
    // A started session has no result yet; onMatchmakingSessionFinished delivers it.
    if (error == Vexor::ERR_OK)
        return;
    mJoinStatus = STATUS_FAILED;
    VexorCore::get()->mLastError = error;
    VexorCore::reportVexorError(error);
}

void GameManagement::GetMatchmakingConfigCb(Vexor::VexorError error, Vexor::JobId,
                                            const Vexor::GameManager::GetMatchmakingConfigResponse* response) {
    if (error != Vexor::ERR_OK)
        VexorCore::get()->mLastError = error;
    else if (response != nullptr) {
        // The old configuration is released before it is replaced. The clone uses the memory group
        // that releaseMatchmakingConfig destroys from, and the two must agree. A reply without a
        // response keeps the old one.
        releaseMatchmakingConfig();
        mMatchmakingConfig = response->clone(Vexor::MEM_GROUP_FRAMEWORK_TEMP, false);
    }
    VexorCore::reportVexorError(error);
}

void GameManagement::CreateGameBrowserListCb(Vexor::VexorError error, Vexor::JobId,
                                             Vexor::GameManager::GameBrowserList*, const char*) {
    // Success only clears the last error, since the games themselves arrive through
    // onGameBrowserListUpdated.
    if (error == Vexor::ERR_OK) {
        VexorCore::get()->mLastError = Vexor::ERR_OK;
        return;
    }
    // A failure also empties the list, so the screen does not show old games beside the error.
    replaceGames(EmptyGames());
    mListError = true;
    mListErrorCode = error;
    VexorCore::reportVexorError(error);
}

void GameManagement::onMatchmakingSessionFinished(Vexor::GameManager::MatchmakingResult result,
                                                  Vexor::GameManager::MatchmakingSession*, Game* game) {
    switch (result) {
    case Vexor::GameManager::SESSION_CREATED_NEW_GAME:
    case Vexor::GameManager::SESSION_JOINED_NEW_GAME:
        mIsCreator = true;
        break;
    case Vexor::GameManager::SESSION_JOINED_EXISTING_GAME:
        break;
    default:
        mJoinStatus = STATUS_FAILED;
        return;
    }
    if (game == nullptr) {
        mJoinStatus = STATUS_FAILED;
        return;
    }
    // A player who is alone in a joined game is treated as its creator, even when the session
    // found an existing one.
    if (game->getActivePlayerCount() == 1)
        mIsCreator = true;
    // The status is set to done before setupGame so that a change made meanwhile shows. If
    // refuseJoin fails it or onGameDestructing resets it to none, the check below leaves it
    // failed.
    mJoinStatus = STATUS_DONE;
    GamePlay::get()->setupGame(game);
    if (mJoinStatus != STATUS_DONE)
        mJoinStatus = STATUS_FAILED;
}

void GameManagement::onGameDestructing(Vexor::GameManager::GameManagerAPI*, Game* game) {
    // Determined before gameDestroyed is called, because that call may change GamePlay's current
    // game id.
    const bool current = game != nullptr && static_cast<int32_t>(game->getId()) == GamePlay::get()->getGameId();
    if (game != nullptr && game->getId() == mHostedGameId)
        mHostedGameId = 0;
    GamePlay::get()->gameDestroyed(game);
    // The end of some other game, such as one already left, must not reset the status of the
    // present one.
    if (!current)
        return;
    mIsCreator = false;
    mCreateStatus = STATUS_NONE;
    mJoinStatus = STATUS_NONE;
}

void GameManagement::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t, Vexor::VexorStateProvider::VexorState,
                                        Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError) {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    GameManagerAPI* api = hub != nullptr ? hub->getGameManagerAPI() : nullptr;
    if (newState != Vexor::VexorStateProvider::AUTHENTICATED) {
        // The hub's end drops the hosting's job without a report.
        mHosting = false;
        // Comes after mHosting is cleared: no HostedGameCb will follow to send the held request,
        // so its screen has to be told of the failure.
        dropHeldRequest();
        if (api != nullptr)
            api->removeListener(this);
        // The configuration is destroyed only at this state or a lower one; other states that are
        // not authenticated keep it.
        if (newState <= Vexor::VexorStateProvider::UNINITIALIZED)
            releaseMatchmakingConfig();
        return;
    }
    if (api == nullptr)
        return;
    // The dispatcher keeps one entry per listener.
    api->addListener(this);
    // Runs on every repeat of the state, so each create also fetches the configuration again
    // through replayState.
    refreshMatchmakingConfig();
    // This handler is what lets the service ask this client to host a game; without the component
    // no such request arrives.
    if (Vexor::GameManager::GameManager* component = api->getGameManagerComponent())
        component->setNotifyCreateDynamicDedicatedServerGameHandler(
            Vexor::GameManager::GameManager::NotifyCreateDynamicDedicatedServerGameCb(
                this, &GameManagement::actionCreateNewDynamicDedicatedServerGame));
}

}  // namespace GR4
}  // namespace vdl
