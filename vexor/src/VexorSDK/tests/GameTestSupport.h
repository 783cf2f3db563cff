// Games and players for the game tests, decoded from the fake server's own
// Heat payloads (written apart from the SDK's encoder); API parameters, a
// hub-less API with the recording network adapter, and listeners that hear
// nothing unless told.
#pragma once

#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "online/FakeGameManager.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordingNetworkAdapter.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace VexorTest {

// A create-game answer: game data and roster, as a new game takes them.
struct DecodedGame {
    DecodedGame(const vexortest::FakeGame& game, const std::vector<vexortest::FakeGamePlayer>& roster)
        : bytes(vexortest::FakeGameManager::CreateGameResponsePayload(game, roster)),
          response(Vexor::MEM_GROUP_FRAMEWORK_TEMP) {
        decoded = decodeBytes(bytes, response, true);
    }
    const Vexor::GameManager::ReplicatedGameData& data() const { return response.getGameData(); }
    const Vexor::GameManager::Game::Roster& roster() const { return response.getGameRoster(); }

    std::vector<uint8_t> bytes;
    Vexor::GameManager::CreateGameResponse response;
    bool decoded = false;
};

struct DecodedPlayer {
    explicit DecodedPlayer(const vexortest::FakeGamePlayer& player)
        : bytes(vexortest::EncodeHeat(vexortest::FakeGameManager::PlayerRecord(player))),
          rep(Vexor::MEM_GROUP_FRAMEWORK_TEMP) {
        decoded = decodeBytes(bytes, rep, true);
    }
    std::vector<uint8_t> bytes;
    Vexor::GameManager::ReplicatedGamePlayer rep;
    bool decoded = false;
};

inline vexortest::FakeGamePlayer MakePlayer(uint32_t playerId, int32_t state, uint8_t slotId, int32_t slotType = 0,
                                            uint16_t teamIndex = 0xFFFF, uint16_t teamId = 0xFFFF) {
    vexortest::FakeGamePlayer player;
    player.playerId = playerId;
    player.name = "player" + std::to_string(playerId);
    player.state = state;
    player.slotId = slotId;
    player.slotType = slotType;
    player.teamIndex = teamIndex;
    player.teamId = teamId;
    return player;
}

// Parameters with every reservation at `maxGames` (0: none) and the
// protocol text that matches any game's.
inline Vexor::GameManager::GameManagerAPI::GameManagerApiParams ApiParams(
    Vexor::VexorNetworkAdapter::GameNetworkAdapter* adapter, uint32_t maxGames = 2, uint32_t maxPerList = 0) {
    return Vexor::GameManager::GameManagerAPI::GameManagerApiParams(
        adapter, 0, maxGames, maxGames, maxPerList, maxGames, "match_any_protocol", Vexor::MEM_GROUP_GAMEMANAGER);
}

// Every operation does nothing; a test overrides what it listens for.
class QuietApiListener : public Vexor::GameManager::GameManagerAPIListener {
public:
    void onGameDestructing(Vexor::GameManager::GameManagerAPI*, Vexor::GameManager::Game*) override {}
    void onMatchmakingSessionFinished(Vexor::GameManager::MatchmakingResult, Vexor::GameManager::MatchmakingSession*,
                                      Vexor::GameManager::Game*) override {}
    void onMatchmakingAsyncStatus(Vexor::GameManager::MatchmakingSession*, const MatchmakingAsyncStatusList*) override {}
    void onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList*, const GameBrowserGameVector*,
                                  const GameBrowserGameVector*) override {}
    void onUserGroupJoinGame(Vexor::GameManager::Game*) override {}
};

// A game of a hub-less API, made from the fake server's record; the API
// frees it unless the test destroys it first.
inline Vexor::GameManager::Game* CreateTestGame(Vexor::GameManager::GameManagerAPI& api, const vexortest::FakeGame& game,
                                          const std::vector<vexortest::FakeGamePlayer>& roster,
                                          Vexor::GameManager::GameSetupContext* context = nullptr) {
    DecodedGame decoded(game, roster);
    EXPECT_TRUE(decoded.decoded);
    return api.createLocalGame(decoded.data(), decoded.roster(), context);
}

// Every operation does nothing; a test overrides what it listens for.
class QuietGameListener : public Vexor::GameManager::GameListener {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    void onPreGame(Game*) override {}
    void onGameStarted(Game*) override {}
    void onGameEnded(Game*) override {}
    void onGameReset(Game*) override {}
    void onReturnDServerToPool(Game*) override {}
    void onGameAttributeUpdated(Game*, const Vexor::GameManager::GameBase::AttributeMap*) override {}
    void onGameSettingUpdated(Game*) override {}
    void onPlayerCapacityUpdated(Game*) override {}
    void onGameTeamIdUpdated(Game*, uint16_t, uint16_t) override {}
    void onPlayerJoining(Player*) override {}
    void onPlayerJoiningQueue(Player*) override {}
    void onPlayerJoinComplete(Player*) override {}
    void onQueueChanged(Game*) override {}
    void onPlayerJoinedFromQueue(Player*) override {}
    void onPlayerRemoved(Game*, const Player*, Vexor::GameManager::PlayerRemovedReason, uint16_t) override {}
    void onAdminListChanged(Game*, const Player*, Vexor::GameManager::UpdateAdminListOperation, uint32_t) override {}
    void onPlayerAttributeUpdated(Player*) override {}
    void onPlayerTeamUpdated(Player*, uint16_t, uint16_t) override {}
    void onPlayerCustomDataUpdated(Player*) override {}
    void onHostMigrationStarted(Game*) override {}
    void onHostMigrationEnded(Game*) override {}
    void onNetworkCreated(Game*) override {}
};

// Every title callback, API listener call and game listener call as one
// line of text in arrival order: "create 0x00000000 1000", "join 0x40010000
// 900 ''", "destructing 900", "joining 7" and so on; "none" for a null
// object. The job ids the callbacks carry are kept beside.
class ApiEvents : public Vexor::GameManager::GameManagerAPIListener, public QuietGameListener {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    static std::string hex(Vexor::VexorError error) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", unsigned(error));
        return text;
    }
    template <typename T>
    static std::string idOf(const T* object) {
        return object ? std::to_string(object->getId()) : std::string("none");
    }
    static std::string textOf(const char* text) { return text ? "'" + std::string(text) + "'" : std::string("null"); }

    // Title callbacks.
    void onCreate(Vexor::VexorError error, Vexor::JobId id, Game* game) {
        add("create " + hex(error) + " " + idOf(game), id);
    }
    void onJoin(Vexor::VexorError error, Vexor::JobId id, Game* game, const char* text) {
        add("join " + hex(error) + " " + idOf(game) + " " + textOf(text), id);
    }
    void onStart(Vexor::VexorError error, Vexor::JobId id, Vexor::GameManager::MatchmakingSession* session,
                 const char* text) {
        add("mmStart " + hex(error) + " " + idOf(session) + " " + textOf(text), id);
        lastSession = session;
    }
    void onList(Vexor::VexorError error, Vexor::JobId id, Vexor::GameManager::GameBrowserList* list, const char* text) {
        add("list " + hex(error) + " " + (list ? std::to_string(list->getListId()) : std::string("none")) + " " +
                textOf(text),
            id);
        lastList = list;
    }
    void onLookup(Vexor::VexorError error, Vexor::JobId id, const Vexor::GameManager::GameBrowserDataList* data) {
        add("lookup " + hex(error) + " " + (data ? std::to_string(data->getGameData().size()) : std::string("none")), id);
    }
    void onConfig(Vexor::VexorError error, Vexor::JobId id, const Vexor::GameManager::GetMatchmakingConfigResponse* data) {
        add("config " + hex(error) + " " + (data ? "reply" : "none"), id);
    }
    Vexor::GameManager::GameManagerAPI::CreateGameCb created() {
        return Vexor::GameManager::GameManagerAPI::CreateGameCb(this, &ApiEvents::onCreate);
    }
    Vexor::GameManager::GameManagerAPI::JoinGameCb joined() {
        return Vexor::GameManager::GameManagerAPI::JoinGameCb(this, &ApiEvents::onJoin);
    }
    Vexor::GameManager::GameManagerAPI::StartMatchmakingSessionCb started() {
        return Vexor::GameManager::GameManagerAPI::StartMatchmakingSessionCb(this, &ApiEvents::onStart);
    }
    Vexor::GameManager::GameManagerAPI::CreateGameBrowserListCb listed() {
        return Vexor::GameManager::GameManagerAPI::CreateGameBrowserListCb(this, &ApiEvents::onList);
    }
    Vexor::GameManager::GameManagerAPI::LookupGamesByUserCb looked() {
        return Vexor::GameManager::GameManagerAPI::LookupGamesByUserCb(this, &ApiEvents::onLookup);
    }
    Vexor::GameManager::GameManagerAPI::GetMatchmakingConfigCb configured() {
        return Vexor::GameManager::GameManagerAPI::GetMatchmakingConfigCb(this, &ApiEvents::onConfig);
    }

    // The API's listener.
    void onGameDestructing(Vexor::GameManager::GameManagerAPI*, Game* game) override {
        add("destructing " + idOf(game));
    }
    void onMatchmakingSessionFinished(Vexor::GameManager::MatchmakingResult result,
                                      Vexor::GameManager::MatchmakingSession* session, Game* game) override {
        add("mmFinished " + std::to_string(int(result)) + " " + idOf(session) + " " + idOf(game));
        lastPercent = session ? session->getFitScorePercent() : -1.0f;
    }
    void onMatchmakingAsyncStatus(Vexor::GameManager::MatchmakingSession* session,
                                  const MatchmakingAsyncStatusList* status) override {
        add("mmStatus " + idOf(session) + " " + std::to_string(status ? status->size() : 0));
    }
    void onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList* list, const GameBrowserGameVector* removed,
                                  const GameBrowserGameVector* updated) override {
        add("listUpdated " + std::to_string(list->getListId()) + " -" + std::to_string(removed->size()) + " +" +
            std::to_string(updated->size()));
    }
    void onUserGroupJoinGame(Game* game) override { add("groupJoin " + idOf(game)); }

    // A game's listener.
    void onPreGame(Game*) override { add("preGame"); }
    void onGameStarted(Game*) override { add("started"); }
    void onGameEnded(Game*) override { add("ended"); }
    void onGameReset(Game*) override { add("reset"); }
    void onReturnDServerToPool(Game*) override { add("toPool"); }
    void onGameAttributeUpdated(Game*, const Vexor::GameManager::GameBase::AttributeMap* changed) override {
        add("attributes " + std::to_string(changed ? changed->size() : 0));
    }
    void onGameSettingUpdated(Game*) override { add("settings"); }
    void onPlayerCapacityUpdated(Game*) override { add("capacity"); }
    void onGameTeamIdUpdated(Game*, uint16_t index, uint16_t teamId) override {
        add("teamId " + std::to_string(index) + " " + std::to_string(teamId));
    }
    void onPlayerJoining(Player* player) override { add("joining " + idOf(player)); }
    void onPlayerJoiningQueue(Player* player) override { add("joiningQueue " + idOf(player)); }
    void onPlayerJoinComplete(Player* player) override { add("joinComplete " + idOf(player)); }
    void onQueueChanged(Game*) override { add("queue"); }
    void onPlayerJoinedFromQueue(Player* player) override { add("fromQueue " + idOf(player)); }
    void onPlayerRemoved(Game*, const Player* player, Vexor::GameManager::PlayerRemovedReason reason,
                         uint16_t context) override {
        add("removed " + idOf(player) + " " + std::to_string(int(reason)) + " " + std::to_string(context));
    }
    void onAdminListChanged(Game*, const Player* admin, Vexor::GameManager::UpdateAdminListOperation operation,
                            uint32_t updater) override {
        add("admins " + idOf(admin) + " " + std::to_string(int(operation)) + " " + std::to_string(updater));
    }
    void onPlayerAttributeUpdated(Player* player) override { add("playerAttributes " + idOf(player)); }
    void onPlayerTeamUpdated(Player* player, uint16_t previousIndex, uint16_t previousId) override {
        add("team " + idOf(player) + " " + std::to_string(previousIndex) + " " + std::to_string(previousId));
    }
    void onPlayerCustomDataUpdated(Player* player) override { add("customData " + idOf(player)); }
    void onHostMigrationStarted(Game*) override { add("migrationStarted"); }
    void onHostMigrationEnded(Game*) override { add("migrationEnded"); }
    void onNetworkCreated(Game* game) override { add("network " + idOf(game)); }

    void clear() {
        log.clear();
        title.clear();
        ids.clear();
    }
    std::vector<std::string> log;
    // The title callbacks alone, and the job ids they carried.
    std::vector<std::string> title;
    std::vector<Vexor::JobId> ids;
    Vexor::GameManager::MatchmakingSession* lastSession = nullptr;
    Vexor::GameManager::GameBrowserList* lastList = nullptr;
    float lastPercent = -1.0f;

private:
    void add(const std::string& line, Vexor::JobId id) {
        log.push_back(line);
        title.push_back(line);
        ids.push_back(id);
    }
    void add(const std::string& line) { log.push_back(line); }
};

// A hub-less game manager API fed through its own proxy, as a signed-in
// client's is fed by its connection; the proxy has no connection, so
// nothing can be sent, and without a scheduler of the test's nothing is
// reported. Everything the API keeps is freed by the test's end.
class HublessGameApiTest : public LeakCheckedTest {
protected:
    typedef Vexor::GameManager::GameManagerAPI GameManagerAPI;
    void makeApi(uint32_t localUserId, const GameManagerAPI::GameManagerApiParams& params,
                 Vexor::MemoryGroupId memGroupId = Vexor::MEM_GROUP_GAMEMANAGER, bool withProxy = true) {
        mApi.reset();  // before the next one installs its handlers
        mApi.reset(new GameManagerAPI(params, memGroupId, withProxy ? &mProxy : nullptr, mScheduler.get()));
        mApi->setLocalUserId(localUserId);
    }
    // The next API made reports through a scheduler of the test's own, pumped by pumpScheduler.
    Vexor::JobScheduler& useScheduler() {
        if (!mScheduler)
            mScheduler.reset(new Vexor::JobScheduler(Vexor::MEM_GROUP_FRAMEWORK));
        return *mScheduler;
    }
    void pumpScheduler() { mScheduler->idle(0, 0); }
    void makeApi(uint32_t localUserId, uint32_t maxGames = 2) {
        makeApi(localUserId, ApiParams(&mAdapter, maxGames));
    }
    // The recording adapter reports the network of a game whose set-up waits for it.
    void networkCreated(uint32_t gameId, Vexor::VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error =
                                             Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_OK) {
        EXPECT_TRUE(mAdapter.reportNetworkCreated(mApi->getGameById(gameId), error));
    }
    void notify(uint16_t type, const std::vector<uint8_t>& payload) {
        mProxy.handleNotification(type, payload.data(), static_cast<uint32_t>(payload.size()));
    }
    HublessGameApiTest() { mAdapter.createAtOnce = true; }
    void TearDown() override {
        mApi.reset();
        mScheduler.reset();
        LeakCheckedTest::TearDown();
    }

    Vexor::GameManager::GameManager mProxy{nullptr};
    // Every game's network comes up inside its host or join call unless a test says otherwise.
    RecordingNetworkAdapter mAdapter;
    std::unique_ptr<Vexor::JobScheduler> mScheduler;
    std::unique_ptr<GameManagerAPI> mApi;
};

}  // namespace VexorTest
