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
struct NetGameLinkStatT;
struct NetGameDistRefT;
struct NetGameDistStreamT;
struct GamePacketRecord;

namespace Vexor {
namespace GameManager {
class Game;
class Player;
}  // namespace GameManager
}  // namespace Vexor

namespace vdl {
namespace GR4 {

// Per-game counters, twelve 32-bit words (see Transmission::WORD_*), and the
// lock-step distribution of the game. The handles of words 8 to 10 do not fit
// a 32-bit word: they are kept in pointer width beside the words, which stay
// 0. The record owns the distribution and its stream (Transmission::
// destroyNetGameDist releases them); the link is the connection manager's.
struct NetGameDistPrivateData {
    int32_t words[12];
    NetGameDistRefT* dist;
    NetGameLinkRefT* distLink;
    NetGameDistStreamT* distStream;
};

class Transmission {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    // (game, sender, receiver or null, data, data length, reliable)
    typedef Vexor::Functor6<Game*, Player*, Player*, char*, int32_t, bool> ReceiveCb;
    // One released lock-step frame: (record, buffers, lengths, types), one
    // entry per client slot (word 11 of them), each entry's data followed by
    // its 2-byte checksum. An entry that was short or failed its checksum
    // arrives as no input (type NETGAMEDIST_TYPE_NONE, length 0).
    typedef Vexor::Functor4<NetGameDistPrivateData*, char* const*, const int32_t*, const int32_t*> SyncedCb;

    enum : int32_t {
        BODY_HEADER = 8,
        KIND_RELIABLE = 6,
        KIND_UNRELIABLE = 7,
        WORD_LAST_SYNC_SEND = 0,
        WORD_SYNC_INTERVAL = 1,
        WORD_SYNC_RECEIVED = 2,
        WORD_SYNC_SENT = 3,
        WORD_LINK_RECEIVED = 4,
        WORD_LINK_SENT = 5,
        WORD_SYNC_SLOTS = 11,
        SYNC_CHECKSUM = 2,
        TOPOLOGY_DEDICATED = 1,
    };

    // The link functions; tests put in-memory links in their place.
    struct LinkCalls {
        int32_t (*send)(NetGameLinkRefT* link, GamePacketRecord* record, int32_t total);
        int32_t (*recv)(NetGameLinkRefT* link, void* buffer, int32_t length, int32_t family);
        // The link to reach a player by (its own, the host's, the game server's).
        NetGameLinkRefT* (*linkForPlayer)(const Player* player);
        // The lock-step distribution's link status and control functions.
        NetGameLinkStatT* (*status)(NetGameLinkRefT* link);
        int32_t (*control)(NetGameLinkRefT* link, int32_t selector, int32_t value, void* pointer);
        // The game's connection manager, its client list refreshed: own client
        // index ('self') and client slots ('mplr'). False without one.
        bool (*clientSlots)(Game* game, int32_t* self, int32_t* slots);
        // The game server's link ('gsrv' record), or null.
        NetGameLinkRefT* (*gameServerLink)(Game* game);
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
    // Exclusive or of the little-endian 16-bit words; an odd last byte is
    // taken as the low half of a word.
    static uint16_t getCheckSumValue(const char* data, int32_t length);

    // Lock-step mode over the network library's input distribution, run only
    // when VexorCore::isUsingNetGameDist. Each works on the game's counters
    // record; without one (or without a distribution) it does nothing.
    static void createNetGameDist(Game* game, NetGameLinkRefT* link);
    static void updateNetGameDist(Game* game);
    // Sends "test" (type 3) once word 1 milliseconds of NetTick have passed
    // since word 0, then counts every released frame in word 2.
    static void RegulateSyncedSendReceived(Game* game);
    static void SendSynced(NetGameDistPrivateData* record, const char* data, int32_t length, uint8_t type);
    static void ReceiveSynced(NetGameDistPrivateData* record, const SyncedCb& handler);
    // Releases the record's stream and distribution; the record stays.
    static void destroyNetGameDist(NetGameDistPrivateData* record);

private:
    static bool IsDirectMesh(Game* game);
};

}  // namespace GR4
}  // namespace vdl
