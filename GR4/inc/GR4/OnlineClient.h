// What a console client of the online service takes from the game's online
// layer: the player and game records the layer reports in, the client's
// identity as the game's edition and the host's settings give it, the game
// manager as the game makes it, and the peer data's counters and reception.
// The online layer implements these over its own controllers; the game's
// tools use them (GR4/tools), the game itself reaches the controllers.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VexorSDK/functor.h"
#include "VexorSDK/vexorhub.h"

namespace Vexor {
namespace GameManager {
class Game;
class Player;
}  // namespace GameManager
namespace VexorNetworkAdapter {
class ConnApiAdapter;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

// One player as the online layer knows it. Texts are new[] copies owned by
// the record; the password is held in memory only and never logged.
struct SampleUser {
    SampleUser() = default;
    ~SampleUser();
    SampleUser(const SampleUser&) = delete;
    SampleUser& operator=(const SampleUser&) = delete;
    // Replaces a text field by a copy of `text` (null clears it); a password
    // being replaced is overwritten first.
    static void SetText(char*& field, const char* text);
    // Overwrites the password and releases it.
    void WipePassword();

    char* mEmail = nullptr;
    char* mPassword = nullptr;
    char* mPersonaName = nullptr;
    int32_t mUserId = -1;
    char* mKernovaId = nullptr;
    int32_t mKernovaIdLength = 0;
    int32_t mPacketCount = 0;
    bool mIsOnline = false;
};

// Zeroes `length` bytes where the compiler cannot drop the writes.
void WipeBytes(void* data, size_t length);

// A game as the facade reports it; owns its name and its player records.
struct SampleGame {
    enum : int32_t { STATE_OTHER = 0, STATE_PRE_GAME = 1, STATE_IN_GAME = 2 };
    SampleGame() = default;
    ~SampleGame();
    SampleGame(const SampleGame&) = delete;
    SampleGame& operator=(const SampleGame&) = delete;
    char* mName = nullptr;
    int32_t mGameId = -1;
    // Null-terminated, one record per listed player with only the persona
    // name filled; null for a game not taken from a game list.
    SampleUser** mPlayers = nullptr;
    int32_t mPlayerCount = 0;
    int32_t mGameState = STATE_OTHER;
};
// Releases a null-terminated array of games and the games; null is nothing.
void ReleaseSampleGames(SampleGame** games);

class OnlineClient {
public:
    using Game = Vexor::GameManager::Game;
    using Player = Vexor::GameManager::Player;
    // (game, sender, receiver or null, data, data length, reliable)
    using ReceiveCb = Vexor::Functor6<Game*, Player*, Player*, char*, int32_t, bool>;

    // The hub's start-up names: the service and SKU of the host's bundle
    // settings, the game's client name and version.
    static const char* ServiceName();
    static const char* SkuId();
    static const char* ClientName();
    static const char* ClientVersion();
    // The locale word of a language and country: language[0], language[1],
    // country[0], country[1] from the high byte down.
    static uint32_t LocaleOf(const char* language, const char* country);
    // Names the bundle's service to the hub (its redirector for the bundle's
    // environment) and drops TLS from `params` only for a plain loopback
    // redirector the bundle asks for; QoS runs either way.
    static void ApplyBundleService(Vexor::VexorHub::InitParameters& params);
    // The game's listen port: [defaults] "VexorGamePort" when it is a port
    // number (two games on one machine), else the game's own.
    static uint16_t GamePort();
    // Starts the hub's game manager on `adapter`, games listening on `port`,
    // with the game's protocol and no further limits.
    static void CreateGameManagerAPI(Vexor::VexorHub* hub, Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter,
                                     uint16_t port);
    // A new null-terminated array of new records, persona name and user id of
    // each active player of `game`; the caller owns both.
    static SampleUser** ActivePlayers(const Game& game);
    // The game's peer-data counters, in place of its title-data slot: a fresh
    // record attached by whoever takes the game over, released when the game
    // goes (which also drops what the game's links hold).
    static void AttachCounters(const Game* game);
    static void ReleaseCounters(const Game* game);
    // Hands what the game's links received to `receive`; sends what they
    // hold first.
    static void ReceiveFromAll(Game* game, const ReceiveCb& receive);
};

}  // namespace GR4
}  // namespace vdl
