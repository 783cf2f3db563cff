// The fake online server's game-manager answers (component 4): payloads of
// replies and notifications written with the server's own Heat writer,
// every member in tag order as the SDK writes it. Tests
// use them as golden bytes; a scripted server answers with them.
//
// `serve` answers the proxy's commands over a game table the test sets.
// Members are the clients that created or joined a game, each reached on
// its own connection, and players the test adds (`addPlayer`), for whom the
// server pushes the notifications. createGame makes the client host of a
// new INITIALIZING game and, unless its topology is a dedicated server's
// (1 or 132: the creator is that server), pushes NotifyJoinGame;
// finalizeGameCreation, updateGameSession and updateMeshConnection are
// answered and recorded. joinGame (by id, or by a member's user id or name)
// refuses an
// unknown id (0x0002), a full game (0x0004), a started game without join in
// progress (0x000B) and another protocol (0x000A; "match_any_protocol"
// matches any), else answers, pushes NotifyJoinGame to the joiner and
// NotifyPlayerJoining to the other members; every accepted change of a
// game (state, settings, capacities, attributes, custom data, teams,
// admins, host, removal) is answered and its notification pushed to every
// member, the requester included (a state change only from an admin, when
// the game has admins: others get 0x001E, permission denied); each game a
// client makes has its id as its reporting id (a change of a game the table does not
// hold is answered empty); destroy answers with the id and tells the
// other members of their removal. Lists (100, 101) answer a list id and
// push an update of two games and two removed ids, final; a subscription
// stays until destroyGameList and hears every updateSubscriptions.
// resetDedicatedServer (25) takes a pooled server (kPooledServerId, topology
// host and platform host, no player) into a new game of the request's name,
// settings, topology and capacities, the requester its admin and only
// player; it answers the game id, pushes NotifyJoinGame of the INITIALIZING
// game and then its state change to PRE_GAME; the game is hosted at the
// server's IpAddress and game port, its mesh attributes name the server's
// tunnel port ("tprt") and, with uuidPrefix, it has a UUID (the tunnel key). returnDedicatedServerToPool
// (20) makes the game RESETABLE, then removes every player (GAME_ENDED, each
// removal told to every member); so does a start (IN_GAME) with endOnStart.
// A client whose connection closes without its leave (a process killed,
// a device gone) is removed from every game it was in with
// VEXORSERVER_CONN_LOST, told to every other member, as the service does
// once it lost a client; a game left without players is forgotten, and the
// client's lists and held searches go with it. A member's report that its
// link to another member is down (updateMeshConnection, DISCONNECTED)
// takes one of the two out with PLAYER_CONN_LOST, told to every member: the
// one that is no admin (the reporter when both or neither are). A report
// that a link is up (CONNECTED) completes the join of a connecting player
// once its link with every other player (in a game of topology 0, hosted by
// a player: with the host) was reported up by both ends: the
// player turns ACTIVE_CONNECTED and every member hears the state change and
// NotifyPlayerJoinCompleted. A pooled server's creator and a search's maker
// are ACTIVE_CONNECTED from the start, a game's creator from its
// finalizeGameCreation (every member told of the state change). Reports about players no longer in the
// game change nothing.
// Slots: a joiner takes the lowest slot id that no player holds and that
// is not a dedicated server's (the pooled server holds slot 0 of its game).
// A client's address is the one its create, reset, join or matchmaking
// request names (with addressFromRequests), kept as sent.
// startMatchmaking answers a session id, pushes one progress notification,
// then NotifyJoinGame and NotifyMatchmakingFinished (joining the first open
// game, else creating one of topology 0 whose admin and platform host is
// the searcher), or refuses criteria whose game-size minimum is
// above the maximum with 0x00C8 and a MatchmakingCriteriaError. A held
// session finishes when the test says, or when its client cancels it
// (result 4, no game).
#pragma once

#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexortest {

typedef std::vector<std::pair<std::string, std::string>> FakeAttributes;  // sorted by name, case ignored

// Where a player or host is reached: a host name and port, an IPv4 pair
// (internal ip and port; the external ones, the internal again when
// externalIp is 0), a single IPv4 address (a server's), or no address.
struct FakeAddress {
    std::string hostName;  // empty and no ip: no alternative chosen
    uint16_t port = 0;
    uint32_t ip = 0;  // host order; not 0: an IpPairAddress, or with single an IpAddress
    uint32_t externalIp = 0;
    uint16_t externalPort = 0;
    bool single = false;
};
// The address as the NetworkAddress union of the wire.
HeatValue NetworkAddressValue(const FakeAddress& where);

struct FakeGamePlayer {
    uint32_t playerId = 0;
    uint32_t gameId = 0;
    std::string name;
    uint64_t externalId = 0;
    uint32_t accountLocale = 0;
    std::string customData;
    FakeAttributes attributes;
    FakeAddress address;
    uint8_t slotId = 0;
    int32_t slotType = 0;
    int32_t state = 0;
    uint16_t teamId = 0xFFFF;
    uint16_t teamIndex = 0xFFFF;
    // The server's connection of a client member, 0 for a test player.
    uint32_t connection = 0;
    uint8_t userIndex = 0;
};

struct FakeTeam {
    uint16_t capacity = 0;
    uint16_t teamId = 0;
    uint16_t teamIndex = 0;
};

struct FakeGame {
    uint32_t gameId = 0;
    std::string name;
    int32_t state = 0;
    uint32_t settings = 0;
    uint16_t publicSlots = 0;
    uint16_t privateSlots = 0;
    uint16_t maxPlayers = 0;
    uint16_t queueCapacity = 0;
    int32_t topology = 0;
    int32_t protocolVersion = 0;
    std::string protocolVersionText;
    uint32_t hostId = 0;
    uint8_t hostSlot = 0;
    uint32_t platformHostId = 0;
    uint8_t platformHostSlot = 0;
    uint32_t reportingId = 0;
    uint32_t sharedSeed = 0;
    std::vector<uint32_t> admins;
    FakeAttributes attributes;
    FakeAttributes meshAttributes;
    FakeAttributes entryCriteria;  // values of at most 64 characters
    std::vector<FakeAddress> hostAddresses;
    std::vector<FakeTeam> teams;
    std::string uuid;
    std::string persistedId;
    std::string persistedIdSecret;
};

struct FakeGameEntry {
    FakeGame game;
    std::vector<FakeGamePlayer> roster;
    // Links that a member reported up: (reporter, other player).
    std::vector<std::pair<uint32_t, uint32_t>> linksUp;
};

class FakeGameManager {
public:
    static const uint32_t kPooledServerId = 0x7FFF0001u;
    // The tunnel port a pooled (relay) server names in its games' mesh
    // attributes ("tprt").
    static const uint16_t kPooledServerTunnelPort = 3658;
    // Where a pooled server's game is hosted: its IpAddress and game port.
    static const uint32_t kPooledServerIp = 0x7F000001u;
    static const uint16_t kPooledServerGamePort = 1899;
    std::vector<FakeGameEntry> games;
    // The user id and name of each user index that sends requests, unless
    // the connection's own user is known.
    uint32_t userIdByIndex[4] = {0, 0, 0, 0};
    std::string userNameByIndex[4];
    struct ClientUser {
        uint32_t userId = 0;
        std::string name;
        // Echoed as the member's network address.
        FakeAddress address;
    };
    std::map<uint32_t, ClientUser> usersByConnection;
    uint32_t nextGameId = 1000;
    // Set: a client whose connection names no address is reached where its
    // create (the first host address) or join request says it listens.
    bool addressFromRequests = false;
    // Not empty: each game a client creates gets this text and its id as UUID.
    std::string uuidPrefix;
    uint32_t nextListId = 1;
    uint32_t nextSessionId = 500;

    // What the clients reported, in arrival order.
    struct MeshReport {
        uint32_t gameId = 0;
        uint32_t targetPlayer = 0;
        int32_t status = 0;
    };
    std::vector<MeshReport> meshReports;
    std::vector<uint32_t> sessionUpdates;
    std::vector<uint32_t> finalizedGames;
    // Sessions wait for finishMatchmaking (or their cancel) after their progress.
    bool holdMatchmaking = false;
    // Set: a game moved to IN_GAME is ended by the service right after its
    // members heard of it, as returnDedicatedServerToPool ends one (a server
    // that stopped as its match began).
    bool endOnStart = false;
    // Set: a game's move to PRE_GAME (its platform host's set-up) is
    // answered but not made, so the game stays INITIALIZING, not ready to
    // start (a service slow to take a new game in).
    bool holdPreGame = false;
    static const int32_t kInGame = 131;
    // Not empty: askToHost asks each client once, by
    // NotifyCreateDynamicDedicatedServerGame (220), to host a game of this
    // name (its machine id) on the reserved id below, of topology
    // dynamicServerTopology, 4 public slots and settings 0x107; a create
    // naming a reserved id gets that id.
    std::string dynamicServerName;
    uint32_t dynamicServerGameId = 7001;
    int32_t dynamicServerTopology = 0;
    // When the ask goes out: once the client's network info is in (askToHost),
    // or in the answer to the client's first create or reset of a pooled
    // server, right after its reply and before the game's notifications (a
    // request that meets the player's own create under way).
    enum class HostAsk { OnNetworkInfo, OnCreate };
    HostAsk dynamicServerAsk = HostAsk::OnNetworkInfo;

    // Answers the proxy's commands; the manager must outlive the server's pumps.
    void serve(FakeOnlineServer& server);
    FakeScript answer(const WireFrame& request);
    // A test player joins a game: the server pushes NotifyPlayerJoining to
    // every client member (to `userIndex` of the latest connection when the
    // game has none).
    void addPlayer(FakeOnlineServer& server, uint8_t userIndex, uint32_t gameId, const FakeGamePlayer& player);
    FakeGameEntry* find(uint32_t gameId);
    // The client of `connection` is gone (serve has the server call it).
    void connectionLost(uint32_t connection);
    // The request's client, ready for games (its network info is in), is
    // asked to host a dynamic dedicated server game (see dynamicServerName):
    // the push goes into `script`, once per connection.
    void askToHost(const WireFrame& request, FakeScript& script);
    // A held session joins the first open game, else creates one, and its
    // client hears NotifyJoinGame and NotifyMatchmakingFinished.
    void finishMatchmaking(FakeOnlineServer& server, uint32_t sessionId);
    // Every subscription list hears the table's games, not final.
    void updateSubscriptions(FakeOnlineServer& server);

    static HeatValue GameRecord(const FakeGame& game);
    static HeatValue PlayerRecord(const FakeGamePlayer& player);

    static std::vector<uint8_t> CreateGameResponsePayload(const FakeGame& game,
                                                          const std::vector<FakeGamePlayer>& roster);
    static std::vector<uint8_t> JoinGameResponsePayload(uint32_t gameId);
    static std::vector<uint8_t> NotifyJoinGamePayload(const FakeGame& game, const std::vector<FakeGamePlayer>& roster,
                                                      uint32_t joinError = 0, uint32_t matchmakingSessionId = 0);
    static std::vector<uint8_t> NotifyPlayerJoiningPayload(uint32_t gameId, const FakeGamePlayer& player);
    // A user group's leader took the group into a game: every member should join.
    static std::vector<uint8_t> NotifyGroupPreJoinedGamePayload(uint32_t gameId, uint64_t userGroupId,
                                                                int32_t joinMethod, uint32_t matchmakingSessionId);
    static std::vector<uint8_t> NotifyPlayerRemovedPayload(uint32_t gameId, uint32_t playerId, int32_t reason,
                                                           uint16_t titleContext = 0);
    static std::vector<uint8_t> NotifyGameStateChangePayload(uint32_t gameId, int32_t newState);
    static std::vector<uint8_t> DestroyGameResponsePayload(uint32_t gameId);
    static std::vector<uint8_t> NotifyGameRemovedPayload(uint32_t gameId, int32_t reason);
    static std::vector<uint8_t> NotifyPlayerJoinCompletedPayload(uint32_t gameId, uint32_t playerId);
    static std::vector<uint8_t> NotifyQueueChangedPayload(uint32_t gameId, const std::vector<uint32_t>& playerIds);
    static std::vector<uint8_t> NotifyHostMigrationStartPayload(uint32_t gameId, uint32_t newHostId, uint8_t slotId,
                                                                int32_t migrationType);
    static std::vector<uint8_t> NotifyHostMigrationFinishedPayload(uint32_t gameId);
    static std::vector<uint8_t> NotifyPlatformHostInitializedPayload(uint32_t gameId, uint8_t slotId);
    static std::vector<uint8_t> NotifyGameAttribChangePayload(uint32_t gameId, const FakeAttributes& attributes);
    static std::vector<uint8_t> NotifyPlayerAttribChangePayload(uint32_t gameId, uint32_t playerId,
                                                                const FakeAttributes& attributes);
    static std::vector<uint8_t> NotifyPlayerCustomDataChangePayload(uint32_t gameId, uint32_t playerId,
                                                                    const std::string& customData);
    static std::vector<uint8_t> NotifyGameSettingsChangePayload(uint32_t gameId, uint32_t settings);
    // Teams as (capacity, team id) in team order.
    static std::vector<uint8_t> NotifyGameCapacityChangePayload(uint32_t gameId, uint16_t publicSlots,
                                                                uint16_t privateSlots,
                                                                const std::vector<std::pair<uint16_t, uint16_t>>& teams);
    static std::vector<uint8_t> NotifyGameResetPayload(const FakeGame& game);
    static std::vector<uint8_t> NotifyGameReportingIdChangePayload(uint32_t gameId, uint32_t reportingId);
    static std::vector<uint8_t> NotifyGamePlayerStateChangePayload(uint32_t gameId, uint32_t playerId, int32_t state);
    static std::vector<uint8_t> NotifyGamePlayerTeamChangePayload(uint32_t gameId, uint32_t playerId, uint16_t teamId,
                                                                  uint16_t teamIndex);
    static std::vector<uint8_t> NotifyGameTeamIdChangePayload(uint32_t gameId, uint16_t teamIndex, uint16_t oldTeamId,
                                                              uint16_t newTeamId);
    static std::vector<uint8_t> NotifyAdminListChangePayload(uint32_t gameId, uint32_t adminId, int32_t operation,
                                                             uint32_t updaterId);

    // Game browsing: a listed game with its players (counts per slot type and
    // team sizes from the roster), list replies and updates.
    static HeatValue BrowserGameRecord(const FakeGame& game, const std::vector<FakeGamePlayer>& roster,
                                       uint32_t fitScore = 0);
    static std::vector<uint8_t> GetGameListResponsePayload(uint32_t listId, uint32_t maxPossibleFitScore);
    static std::vector<uint8_t> NotifyGameListUpdatePayload(uint32_t listId, const std::vector<HeatValue>& games,
                                                            const std::vector<uint32_t>& removedGameIds,
                                                            uint8_t isFinalUpdate);
    static std::vector<uint8_t> GameBrowserDataListPayload(const std::vector<HeatValue>& games);
    static std::vector<uint8_t> GetFullGameDataResponsePayload(const FakeGame& game,
                                                               const std::vector<FakeGamePlayer>& roster);

    // Matchmaking: fit scores and the configuration are canned.
    static std::vector<uint8_t> StartMatchmakingResponsePayload(uint32_t sessionId);
    // The fit score out of the highest possible one.
    static std::vector<uint8_t> NotifyMatchmakingFinishedPayload(uint32_t sessionId, uint32_t gameId, int32_t result,
                                                                 uint32_t userId, uint32_t fitScore = 80,
                                                                 uint32_t maxFitScore = 100);
    static std::vector<uint8_t> MatchmakingConfigPayload();
    // The server asks a client to create a game as a dynamic dedicated server.
    static std::vector<uint8_t> NotifyCreateDynamicDedicatedServerGamePayload(const std::string& machineId,
                                                                             uint32_t reservedGameId, int32_t topology,
                                                                             uint16_t slots, uint32_t settings);
    // One status with every rule's record, the find-game value set.
    static std::vector<uint8_t> NotifyMatchmakingAsyncStatusPayload(uint32_t sessionId, uint32_t findGameValue);
    static std::vector<uint8_t> MatchmakingCriteriaErrorPayload(const std::string& message);

private:
    // The client behind a request: its connection's user, else its index's.
    FakeGamePlayer requester(const WireFrame& request) const;
    // With addressFromRequests, the address the request names for a client
    // that has none.
    void takeRequestedAddress(const HeatValue& record, FakeGamePlayer& client) const;
    // Pushes to every client member of the game (the requester's after its
    // reply, in `script`), and to the requester when `requesterToo` holds
    // and it is no member.
    void pushToMembers(const FakeGameEntry& entry, const WireFrame& request, FakeScript& script, uint16_t id,
                       const std::vector<uint8_t>& payload, bool requesterToo = true);
    // A new INITIALIZING game of the next id from a create or reset request.
    FakeGame requestedGame(const HeatValue& record);
    FakeScript changeGame(const WireFrame& request, const HeatValue& record);
    // The game RESETABLE, then every player removed (GAME_ENDED), each
    // change told to every member; the pushes to the requester go into `script`.
    void endGame(FakeGameEntry& entry, const WireFrame& request, FakeScript& script);
    FakeScript join(const WireFrame& request, const HeatValue& record);
    // The lowest slot id a new player of the game may take.
    static uint8_t freeSlot(const FakeGameEntry& entry);
    // Takes the player out of the game, every member (the player too) told
    // of the removal with the reason; a game left empty is forgotten.
    // False when the player is not in the game.
    bool removeMember(uint32_t gameId, uint32_t playerId, int32_t reason);
    // A member's report that its link to `target` is down, or up.
    void linkDown(const WireFrame& request, uint32_t gameId, uint32_t target);
    void linkUp(const WireFrame& request, uint32_t gameId, uint32_t target);
    // A notification to each client connection among the game's members, once.
    void notifyMembers(const FakeGameEntry& entry, uint16_t id, const std::vector<uint8_t>& payload);
    // NotifyPlayerJoining of `joining` to every other member of the game.
    void announceJoining(const FakeGameEntry& entry, const FakeGamePlayer& joining);
    // Joins the client to the first open game, else creates one; the pushes go into `script`.
    void matchmake(const FakeGamePlayer& client, const std::string& gameName, uint16_t slots,
                   const std::string& protocol, uint32_t sessionId, FakeScript& script);

    struct HeldSession {
        uint32_t sessionId = 0;
        FakeGamePlayer client;
        std::string gameName;
        uint16_t slots = 0;
        std::string protocol;
    };
    std::vector<HeldSession> mHeldSessions;
    struct Subscription {
        uint32_t listId = 0;
        uint32_t connection = 0;
        uint8_t userIndex = 0;
    };
    std::vector<Subscription> mSubscriptions;
    // Asks the request's client to host (see dynamicServerName) unless it
    // was asked already: the push goes into `script`.
    void pushHostAsk(const WireFrame& request, FakeScript& script);
    // Connections already asked to host a dynamic dedicated server game.
    std::vector<uint32_t> mAskedToHost;

    FakeOnlineServer* mServer = nullptr;
};

}  // namespace vexortest
