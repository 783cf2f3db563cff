// Data between the players of one online game over the network library's
// game links. Each link packet's body is the sender's player id, the
// receiver's player id (0: none) and the data, all little-endian. The game's
// topology host relays every packet it receives to every other active
// player. The per-game counters live in the game-play keeper's record. A
// record a link refuses because its transport's send ring is full is held and
// sent, before anything newer on that link, at the next send on it or the
// next ReceiveFromAll of its game; a peer that leaves 1 MiB held is
// disconnected. Main thread only.
#pragma once

#include "VexorSDK/functor.h"

#include <cstdint>

struct NetGameLinkRefT;
struct GamePacketRecord;

namespace Vexor {
namespace GameManager {
class Game;
class Player;
}  // namespace GameManager
}  // namespace Vexor

namespace vdl {
namespace GR4 {

// Per-game counters, twelve 32-bit words (see Transmission::WORD_*); the
// words of the network library's lock-step distribution, which this game
// does not use, keep their places and values (word 1 its input interval).
struct NetGameDistPrivateData {
    int32_t words[12];
};

class Transmission {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    // (game, sender, receiver or null, data, data length, reliable)
    typedef Vexor::Functor6<Game*, Player*, Player*, char*, int32_t, bool> ReceiveCb;

    enum : int32_t {
        BODY_HEADER = 8,
        KIND_RELIABLE = 6,
        KIND_UNRELIABLE = 7,
        WORD_SYNC_INTERVAL = 1,
        WORD_LINK_RECEIVED = 4,
        WORD_LINK_SENT = 5,
        TOPOLOGY_DEDICATED = 1,
    };

    // The link functions; tests put in-memory links in their place.
    struct LinkCalls {
        int32_t (*send)(NetGameLinkRefT* link, GamePacketRecord* record, int32_t total);
        int32_t (*recv)(NetGameLinkRefT* link, void* buffer, int32_t length, int32_t family);
        // The link to reach a player by (its own, the host's, the game server's).
        NetGameLinkRefT* (*linkForPlayer)(const Player* player);
        // Open and close a batch of link sends (see SendBatch); null when the
        // links send at once.
        void (*beginSends)();
        void (*endSends)();
    };
    static const LinkCalls& NetworkLibraryCalls();
    // Null puts the network library's calls back.
    static void SetLinkCalls(const LinkCalls* calls);

    // While one lives, link sends only queue; its end hands every link's
    // queued packets to the transport together, so the packets of one frame
    // to one peer share datagrams where the transport's bundles allow, and
    // leave in one socket call. The receive-and-relay pass, a broadcast and an
    // engine socket's pieces each send under one. Scopes nest.
    class SendBatch {
    public:
        SendBatch();
        ~SendBatch();
        SendBatch(const SendBatch&) = delete;
        SendBatch& operator=(const SendBatch&) = delete;

    private:
        const LinkCalls* mCalls;
    };

    static void SendTo(const Player* from, const Player* to, NetGameLinkRefT* link, const char* data, int32_t length,
                       bool reliable);
    static void SendToAll(Game* game, const char* data, int32_t length);
    // `owner`: the player whose own link this is; a body naming another
    // sender is dropped. Null on the host's link, which carries relays.
    static void ReceiveFrom(Game* game, NetGameLinkRefT* link, const ReceiveCb& receive, const Player* owner = nullptr);
    // Sends what the game's links hold first.
    static void ReceiveFromAll(Game* game, const ReceiveCb& receive);

    // The per-game counters record, in place of the game's title-data slot:
    // one per game id, attached by whoever takes the game over (GamePlay,
    // the sample's GameController), counted by the sends and receives
    // here, released when the game goes. Attach gives a fresh record (word 1
    // = 33, word 6 = -1, the others 0), replacing one held; pointers stay
    // valid until the next attach or release. Releasing also drops what the
    // game's links hold.
    static NetGameDistPrivateData* AttachCounters(const Game* game);
    static NetGameDistPrivateData* CountersOf(const Game* game);
    static NetGameDistPrivateData* CountersOf(uint32_t gameId);
    static void ReleaseCounters(const Game* game);
    static void ReleaseAllCounters();

    static NetGameLinkRefT* getNetGameLinkForPlayer(const Player* player);
    static Player* getPlayerFromId(Game* game, int32_t id);

private:
    static bool IsDirectMesh(Game* game);
};

}  // namespace GR4
}  // namespace vdl
