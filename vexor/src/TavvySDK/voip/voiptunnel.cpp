/*
 * Relays voice datagrams between the clients of a game through one UDP socket. The receive
 * callback finds the sender by the id in the packet, learns its address and port, then passes the
 * datagram either to the game members its masks allow or to one named client. Games are added
 * first and clients into them; VoipTunnelUpdate has to run regularly to end talk turns and forget
 * silent sources. The receive thread and the caller share the client, game and lookup tables under
 * one lock, and event callbacks run while it is held.
 */
#include "TavvySDK/voip/voiptunnel.h"

#include <cstring>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvySDK/util/lobbyutil.h"

namespace {

constexpr int32_t kRelayTag = TavvyFourCC("vtun");
constexpr int32_t kRelayRecvSize = 1024;
// The furthest field read is the four bytes at offset 10, so a packet needs at least 14.
constexpr int32_t kRelayHeader = 14;
// Milliseconds without a datagram before a client's learned port is forgotten.
constexpr uint32_t kRelaySilence = 15000;

// One entry of the index sorted by client id; `index` is a position in `clients` and goes stale
// whenever that array shifts.
struct RelayLookupT {
    uint32_t clientId;
    int32_t index;
};

uint32_t RelayRead32(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

}  // namespace

struct VoipTunnelRefT {
    int32_t memGroup;
    void* memGroupData;
    NetCritT crit;  // the tables, between the receive thread and the caller's
    SocketT* socket;
    VoipTunnelCallbackT callback;
    void* callbackData;
    uint16_t port;
    uint16_t talkTimeout;
    uint8_t verbosity;
    uint8_t useOwnPort;
    // When set, a leaving member's place in its game stays empty, so the mask bits of the others
    // keep their meaning.
    uint8_t keepPositions;
    int32_t numClients;
    int32_t maxClients;
    int32_t maxBroadcasters;
    // Null for tunnels of fewer than 32 clients; RelayFind then scans the array.
    RelayLookupT* lookup;
    int32_t maxGames;
    int32_t voiceDropped;
    int32_t maxReached;
    // A game whose iNumClients is -1 has not been added.
    VoipTunnelGameT* games;
    VoipTunnelClientT* clients;
};

namespace {

// Each caller holds `crit`, so a callback blocks the relay while it runs. The client pointer is
// good for the duration of the call, but a later deletion can shift the records.
void RelayEvent(VoipTunnelRefT* ref, int32_t kind, VoipTunnelClientT* client, int32_t value) {
    if (ref->callback == nullptr)
        return;
    VoipTunnelEventDataT event = {kind, client, value};
    ref->callback(ref, &event, ref->callbackData);
}

int32_t RelayLookupCompare(void*, const void* a, const void* b) {
    // Compares instead of subtracting, as the difference of two unsigned ids may not fit the
    // signed result.
    return static_cast<const RelayLookupT*>(a)->clientId > static_cast<const RelayLookupT*>(b)->clientId ? 1 : -1;
}

// Must follow each change to the order or number of `clients`, or RelayFind would return the wrong
// record.
void RelayLookupBuild(VoipTunnelRefT* ref) {
    if (ref->lookup == nullptr)
        return;
    for (int32_t index = 0; index < ref->numClients; ++index)
        ref->lookup[index] = {ref->clients[index].uClientId, index};
    LobbyMSort(nullptr, ref->lookup, ref->numClients, sizeof(RelayLookupT), RelayLookupCompare);
}

VoipTunnelClientT* RelayFind(VoipTunnelRefT* ref, uint32_t clientId) {
    // Zero marks an empty place in a game's list, so it must not match a client.
    if (clientId == 0)
        return nullptr;
    if (ref->lookup != nullptr) {
        int32_t low = 0;
        int32_t high = ref->numClients - 1;
        // With no clients `high` starts at -1 and the loop is skipped.
        while (low <= high) {
            const int32_t middle = low + (high - low) / 2;
            const uint32_t id = ref->lookup[middle].clientId;
            if (id == clientId)
                return &ref->clients[ref->lookup[middle].index];
            if (id < clientId)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return nullptr;
    }
    for (int32_t index = 0; index < ref->numClients; ++index) {
        if (ref->clients[index].uClientId == clientId)
            return &ref->clients[index];
    }
    return nullptr;
}

// Gives back the client's broadcaster place, if it has one, and announces that places are
// available when the game had been full. Returns the number of places left.
int32_t RelayRelease(VoipTunnelRefT* ref, VoipTunnelClientT* client) {
    VoipTunnelGameT& game = ref->games[client->iGameIdx];
    if (client->uFlags & VOIPTUNNEL_CLIENTFLAG_BROADCASTING) {
        client->uFlags &= static_cast<uint8_t>(~VOIPTUNNEL_CLIENTFLAG_BROADCASTING);
        game.iNumBroadcasters--;
        if (game.uFlags & VOIPTUNNEL_GAMEFLAG_MAXBROADCASTERS) {
            game.uFlags &= ~VOIPTUNNEL_GAMEFLAG_MAXBROADCASTERS;
            RelayEvent(ref, VOIPTUNNEL_EVENT_AVAIL_GAMEBROADCASTERS, client, client->iGameIdx);
        }
    }
    return ref->maxBroadcasters - game.iNumBroadcasters;
}

// Takes a broadcaster place for the client unless it already has one. With a limit of 4, the
// fourth talker raises the count to 4, sets the full flag, sends the event and gets 0. A fifth
// finds no place, is counted as dropped and gets -1.
int32_t RelayAcquire(VoipTunnelRefT* ref, VoipTunnelClientT* client) {
    VoipTunnelGameT& game = ref->games[client->iGameIdx];
    if (!(client->uFlags & VOIPTUNNEL_CLIENTFLAG_BROADCASTING) && game.iNumBroadcasters < ref->maxBroadcasters) {
        client->uFlags |= VOIPTUNNEL_CLIENTFLAG_BROADCASTING;
        game.iNumBroadcasters++;
    }
    // The flag makes the event and the counter fire once each time the game fills up, not for each
    // packet while it is full.
    if (!(game.uFlags & VOIPTUNNEL_GAMEFLAG_MAXBROADCASTERS) && game.iNumBroadcasters >= ref->maxBroadcasters) {
        game.uFlags |= VOIPTUNNEL_GAMEFLAG_MAXBROADCASTERS;
        ref->maxReached++;
        RelayEvent(ref, VOIPTUNNEL_EVENT_MAX_GAMEBROADCASTERS, client, client->iGameIdx);
    }
    if (client->uFlags & VOIPTUNNEL_CLIENTFLAG_BROADCASTING)
        return ref->maxBroadcasters - game.iNumBroadcasters;
    ref->voiceDropped++;
    game.iVoiceDataDropped++;
    return -1;
}

void RelaySendTo(VoipTunnelRefT* ref, VoipTunnelClientT* to, const uint8_t* data, int32_t length,
                 const TavvySockaddrT& from) {
    if (to == nullptr)
        return;
    // The copy supplies the address family and also the port: without `useOwnPort` the datagram
    // goes to the recipient's address at the port the sender used.
    TavvySockaddrT destination = from;
    SockaddrInSetAddr(&destination, to->uRemoteAddr);
    if (ref->useOwnPort) {
        // The recipient has not been heard yet, or its port was cleared after silence, so there is
        // nowhere to send.
        if (to->uRemotePort == 0)
            return;
        SockaddrInSetPort(&destination, to->uRemotePort);
    }
    const int32_t sent = SocketSendto(ref->socket, data, length, 0, &destination, sizeof(destination));
    RelayEvent(ref, VOIPTUNNEL_EVENT_SENDVOICE, to, sent);
}

// The type at `at` or 0: 1 "CO", 2 "DSC", 3 "PNG", 4 "MIC".
int32_t RelayPacketType(const uint8_t* at, int32_t length) {
    // Two letters are enough here because the third byte is the version, which RelayRoute reads.
    if (length >= 2 && at[0] == 'C' && at[1] == 'O')
        return 1;
    if (length < 3)
        return 0;
    if (std::memcmp(at, "DSC", 3) == 0)
        return 2;
    if (std::memcmp(at, "PNG", 3) == 0)
        return 3;
    if (std::memcmp(at, "MIC", 3) == 0)
        return 4;
    return 0;
}

// Voice (type 4) goes to the members of the sender's game; the other types go to the one client
// named at offset 10. The whole datagram is forwarded, including bytes in front of the packet.
void RelayRoute(VoipTunnelRefT* ref, VoipTunnelClientT* sender, int32_t type, const uint8_t* packet,
                const uint8_t* datagram, int32_t length, const TavvySockaddrT& from, uint32_t now) {
    if (type == 4) {
        // Stamped before a place is sought, so a client turned away also counts as talking, and
        // VoipTunnelUpdate measures its pause from here.
        sender->uLastVoice = now;
        sender->uFlags |= VOIPTUNNEL_CLIENTFLAG_TALKING;
        if (RelayAcquire(ref, sender) < 0)
            return;
        // Later versions carry a send mask where other types have the recipient's id. Older ones
        // keep the all-ones mask given when they were added.
        if (sender->uVoipVersion > 'b')
            sender->uSendMask = RelayRead32(packet + 10);
        const VoipTunnelGameT& game = ref->games[sender->iGameIdx];
        for (int32_t member = 0; member < VOIPTUNNEL_MAXGROUPSIZE; ++member) {
            const uint32_t id = game.aClientList[member];
            if (id == 0 || id == sender->uClientId)
                continue;
            // Bits stand for places in the game's list, and both masks must allow one. With 0b1111
            // from the sender and 0b0110 from the game, only members 1 and 2 receive.
            if (((sender->uSendMask & sender->uGameSendMask) >> member & 1u) == 0)
                continue;
            RelaySendTo(ref, RelayFind(ref, id), datagram, length, from);
        }
        return;
    }
    // Only the first version seen is kept.
    if (type == 1 && sender->uVoipVersion == 0)
        sender->uVoipVersion = static_cast<char>(packet[2]);
    RelaySendTo(ref, RelayFind(ref, RelayRead32(packet + 10)), datagram, length, from);
}

int32_t RelayRecvCallback(SocketT* socket, int32_t, void* opaque) {
    auto* ref = static_cast<VoipTunnelRefT*>(opaque);
    uint8_t datagram[kRelayRecvSize];
    // Handles at most 64 datagrams per call, so a steady stream cannot hold the callback forever.
    for (int32_t guard = 0; guard < 64; ++guard) {
        const uint32_t now = NetTick();
        TavvySockaddrT from;
        int32_t fromLength = sizeof(from);
        const int32_t length = SocketRecvfrom(socket, datagram, sizeof(datagram), 0, &from, &fromLength);
        if (length <= 0)
            return 0;
        const uint8_t* packet = datagram;
        int32_t packetLength = length;
        // The packet may follow two leading bytes, so offset 2 is tried first and then the start.
        // The length test keeps the match inside the datagram.
        int32_t type = length > 2 ? RelayPacketType(datagram + 2, length - 2) : 0;
        if (type != 0) {
            packet += 2;
            packetLength -= 2;
        } else {
            type = RelayPacketType(datagram, length);
        }
        // Guarantees that the ids at offsets 4 and 10 lie within the received bytes.
        if (type == 0 || packetLength < kRelayHeader)
            continue;
        NetCritEnter(&ref->crit);
        VoipTunnelClientT* sender = RelayFind(ref, RelayRead32(packet + 4));
        const uint32_t fromAddr = SockaddrInGetAddr(&from);
        const uint16_t fromPort = static_cast<uint16_t>(SockaddrInGetPort(&from));
        // A client's source is fixed once learned, until silence clears it.
        if (sender != nullptr && sender->uRemotePort != 0 &&
            (sender->uRemoteAddr != fromAddr || sender->uRemotePort != fromPort))
            sender = nullptr;
        if (sender != nullptr) {
            // Reached with a difference only while no port is known. A client added with the right
            // address raises just the port event.
            if (sender->uRemoteAddr != fromAddr) {
                sender->uRemoteAddr = fromAddr;
                RelayEvent(ref, VOIPTUNNEL_EVENT_MATCHADDR, sender, 0);
            }
            if (sender->uRemotePort != fromPort) {
                sender->uRemotePort = fromPort;
                RelayEvent(ref, VOIPTUNNEL_EVENT_MATCHPORT, sender, 0);
            }
            RelayEvent(ref, VOIPTUNNEL_EVENT_RECVVOICE, sender, length);
            RelayRoute(ref, sender, type, packet, datagram, length, from, now);
            // Stamped under the same lock that covered learning the port; otherwise an update on
            // another thread could see the new port with an old time and clear it.
            sender->uLastRecv = now;
        }
        NetCritLeave(&ref->crit);
    }
    return 0;
}

void RelayGameRemove(VoipTunnelRefT* ref, VoipTunnelClientT* client) {
    VoipTunnelGameT& game = ref->games[client->iGameIdx];
    int32_t member = 0;
    while (member < VOIPTUNNEL_MAXGROUPSIZE && game.aClientList[member] != client->uClientId)
        ++member;
    // A client missing from the list holds no place to free, and the count must not drop.
    if (member == VOIPTUNNEL_MAXGROUPSIZE)
        return;
    RelayRelease(ref, client);
    if (ref->keepPositions) {
        game.aClientList[member] = 0;
    } else {
        // Closing the gap moves later members to other mask bits: removing A from A, B, C takes C
        // from bit 2 to bit 1.
        for (; member < VOIPTUNNEL_MAXGROUPSIZE - 1; ++member)
            game.aClientList[member] = game.aClientList[member + 1];
        game.aClientList[VOIPTUNNEL_MAXGROUPSIZE - 1] = 0;
    }
    game.iNumClients--;
    // The remaining members' masks still refer to the old places, so they are rebuilt. This enters
    // `crit` again, so the lock has to allow nested entry by its owner.
    for (int32_t other = 0; other < VOIPTUNNEL_MAXGROUPSIZE; ++other) {
        VoipTunnelClientT* peer = RelayFind(ref, game.aClientList[other]);
        if (peer != nullptr && peer != client)
            VoipTunnelClientRefreshSendMask(ref, peer);
    }
}

// The order matters: the event and the game clean-up need the record and the lookup as they are,
// so the array is shifted only afterwards. Pointers to later clients then refer to their
// neighbours; client ids stay usable.
void RelayDelete(VoipTunnelRefT* ref, int32_t index) {
    VoipTunnelClientT* client = &ref->clients[index];
    RelayEvent(ref, VOIPTUNNEL_EVENT_DELCLIENT, client, 0);
    RelayGameRemove(ref, client);
    std::memmove(client, client + 1, sizeof(VoipTunnelClientT) * static_cast<size_t>(ref->numClients - index - 1));
    ref->numClients--;
    std::memset(&ref->clients[ref->numClients], 0, sizeof(VoipTunnelClientT));
    RelayLookupBuild(ref);
}

int32_t RelayStatus(VoipTunnelRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size);

}  // namespace

VoipTunnelRefT* VoipTunnelCreate(uint32_t port, int32_t maxClients, int32_t maxGames) {
    if (maxClients <= 0 || maxGames <= 0)
        return nullptr;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    // The client array sits directly behind the reference in one block and is freed with it.
    const size_t size = sizeof(VoipTunnelRefT) + sizeof(VoipTunnelClientT) * static_cast<size_t>(maxClients);
    auto* block = static_cast<uint8_t*>(TavvyMemAlloc(static_cast<int32_t>(size), kRelayTag, group, groupData));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    auto* ref = reinterpret_cast<VoipTunnelRefT*>(block);
    ref->clients = reinterpret_cast<VoipTunnelClientT*>(block + sizeof(VoipTunnelRefT));
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->maxClients = maxClients;
    ref->maxGames = maxGames;
    ref->maxBroadcasters = 4;
    ref->talkTimeout = 1000;
    ref->port = static_cast<uint16_t>(port);
    ref->games = static_cast<VoipTunnelGameT*>(
        TavvyMemAlloc(static_cast<int32_t>(sizeof(VoipTunnelGameT)) * maxGames, kRelayTag, group, groupData));
    // The index pays off only for larger tables. It needs no clearing, as only the first
    // `numClients` entries are read.
    if (maxClients >= 32)
        ref->lookup = static_cast<RelayLookupT*>(
            TavvyMemAlloc(static_cast<int32_t>(sizeof(RelayLookupT)) * maxClients, kRelayTag, group, groupData));
    ref->socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvySockaddrT address;
    SockaddrInit(&address, TAVVY_AF_INET);
    SockaddrInSetPort(&address, static_cast<int32_t>(port));
    if (ref->games == nullptr || (maxClients >= 32 && ref->lookup == nullptr) || ref->socket == nullptr ||
        SocketBind(ref->socket, &address, sizeof(address)) != 0) {
        if (ref->socket != nullptr)
            SocketClose(ref->socket);
        TavvyMemFree(ref->games, kRelayTag, group, groupData);
        TavvyMemFree(ref->lookup, kRelayTag, group, groupData);
        TavvyMemFree(block, kRelayTag, group, groupData);
        return nullptr;
    }
    // All bytes 0xFF make iNumClients read as -1, the mark of a game not yet added.
    std::memset(ref->games, 0xFF, sizeof(VoipTunnelGameT) * static_cast<size_t>(maxGames));
    // The lock must be ready before the callback is set, since a datagram may arrive at once.
    NetCritInit(&ref->crit, "voiptunnel");
    SocketCallback(ref->socket, TAVVY_CALLBACK_RECV, 100, ref, RelayRecvCallback);
    return ref;
}

void VoipTunnelDestroy(VoipTunnelRefT* ref) {
    if (ref == nullptr)
        return;
    // Receiving is stopped before the lock and tables it uses are released. The reference goes
    // last because it holds the memory group needed to free the others.
    SocketCallback(ref->socket, 0, 0, nullptr, nullptr);
    SocketClose(ref->socket);
    NetCritKill(&ref->crit);
    TavvyMemFree(ref->games, kRelayTag, ref->memGroup, ref->memGroupData);
    TavvyMemFree(ref->lookup, kRelayTag, ref->memGroup, ref->memGroupData);
    TavvyMemFree(ref, kRelayTag, ref->memGroup, ref->memGroupData);
}

void VoipTunnelCallback(VoipTunnelRefT* ref, VoipTunnelCallbackT callback, void* userData) {
    // Function and data change together, so the receive thread cannot pair a new callback with old
    // data.
    NetCritEnter(&ref->crit);
    ref->callback = callback;
    ref->callbackData = userData;
    NetCritLeave(&ref->crit);
}

// Returns 0 when added, -1 for an index out of range and -2 when the game already exists. Clients
// can join only after this.
int32_t VoipTunnelGameListAdd(VoipTunnelRefT* ref, int32_t gameIdx) {
    if (gameIdx < 0 || gameIdx >= ref->maxGames)
        return -1;
    NetCritEnter(&ref->crit);
    int32_t result = -2;
    if (ref->games[gameIdx].iNumClients == -1) {
        std::memset(&ref->games[gameIdx], 0, sizeof(VoipTunnelGameT));
        result = 0;
    }
    NetCritLeave(&ref->crit);
    return result;
}

int32_t VoipTunnelGameListDel(VoipTunnelRefT* ref, int32_t gameIdx) {
    if (gameIdx < 0 || gameIdx >= ref->maxGames)
        return 0;
    NetCritEnter(&ref->crit);
    int32_t deleted = 0;
    // Runs downwards because RelayDelete moves later clients down. Going up, the client moved into
    // the freed position would be skipped.
    for (int32_t index = ref->numClients - 1; index >= 0; --index) {
        if (ref->clients[index].iGameIdx == gameIdx) {
            RelayDelete(ref, index);
            ++deleted;
        }
    }
    std::memset(&ref->games[gameIdx], 0xFF, sizeof(VoipTunnelGameT));
    NetCritLeave(&ref->crit);
    return deleted;
}

// Copies the caller's record into the table and gives it the first empty place in its game.
// Returns 0, or a negative code: -1 table full, -2 bad game index, -3 game not added, -4 game
// full, -5 id already in the game, -6 no empty place.
int32_t VoipTunnelClientListAdd2(VoipTunnelRefT* ref, const VoipTunnelClientT* client, VoipTunnelClientT** out) {
    NetCritEnter(&ref->crit);
    int32_t result = 0;
    const int32_t gameIdx = client->iGameIdx;
    VoipTunnelGameT* game = gameIdx >= 0 && gameIdx < ref->maxGames ? &ref->games[gameIdx] : nullptr;
    int32_t member = 0;
    if (ref->numClients >= ref->maxClients)
        result = -1;
    else if (game == nullptr)
        result = -2;
    else if (game->iNumClients == -1)
        result = -3;
    else if (game->iNumClients >= VOIPTUNNEL_MAXGROUPSIZE)
        result = -4;
    else {
        // An id of 0 is turned away here too, because it equals the empty places.
        for (uint32_t id : game->aClientList) {
            if (id == client->uClientId)
                result = -5;
        }
        while (result == 0 && member < VOIPTUNNEL_MAXGROUPSIZE && game->aClientList[member] != 0)
            ++member;
        if (result == 0 && member == VOIPTUNNEL_MAXGROUPSIZE)
            result = -6;
    }
    if (result == 0) {
        VoipTunnelClientT* added = &ref->clients[ref->numClients++];
        *added = *client;
        // Allows every member until a voice packet brings a mask. uGameSendMask stays as the
        // caller passed it until VoipTunnelClientRefreshSendMask runs.
        added->uSendMask = 0xFFFFFFFFu;
        if (added->iNumTalkers > VOIPTUNNEL_MAXTALKERS)
            added->iNumTalkers = VOIPTUNNEL_MAXTALKERS;
        game->aClientList[member] = client->uClientId;
        game->iNumClients++;
        RelayLookupBuild(ref);
        RelayEvent(ref, VOIPTUNNEL_EVENT_ADDCLIENT, added, 0);
        if (out != nullptr)
            *out = added;
    }
    NetCritLeave(&ref->crit);
    return result;
}

VoipTunnelClientT* VoipTunnelClientListAdd(VoipTunnelRefT* ref, const VoipTunnelClientT* client) {
    VoipTunnelClientT* added = nullptr;
    return VoipTunnelClientListAdd2(ref, client, &added) == 0 ? added : nullptr;
}

void VoipTunnelClientListDel(VoipTunnelRefT* ref, VoipTunnelClientT* client, int32_t index) {
    NetCritEnter(&ref->crit);
    // A given pointer takes precedence over `index`; the range check below then covers both.
    if (client != nullptr)
        index = static_cast<int32_t>(client - ref->clients);
    if (index >= 0 && index < ref->numClients)
        RelayDelete(ref, index);
    NetCritLeave(&ref->crit);
}

VoipTunnelClientT* VoipTunnelClientListMatchId(VoipTunnelRefT* ref, uint32_t clientId) {
    NetCritEnter(&ref->crit);
    VoipTunnelClientT* found = RelayFind(ref, clientId);
    NetCritLeave(&ref->crit);
    return found;
}

VoipTunnelClientT* VoipTunnelClientListMatchAddr(VoipTunnelRefT* ref, uint32_t addr) {
    for (int32_t index = 0; index < ref->numClients; ++index) {
        if (ref->clients[index].uRemoteAddr == addr)
            return &ref->clients[index];
    }
    return nullptr;
}

VoipTunnelClientT* VoipTunnelClientListMatchIndex(VoipTunnelRefT* ref, uint32_t index) {
    // A negative number passed as the index becomes a large unsigned value and gives null.
    return index < static_cast<uint32_t>(ref->numClients) ? &ref->clients[index] : nullptr;
}

VoipTunnelClientT* VoipTunnelClientListMatchFunc(VoipTunnelRefT* ref, VoipTunnelMatchFuncT match, void* data) {
    for (int32_t index = 0; index < ref->numClients; ++index) {
        // The match function returns 0 for a hit, like a comparison.
        if (match(&ref->clients[index], data) == 0)
            return &ref->clients[index];
    }
    return nullptr;
}

// Sets a bit for each place in the game whose client is in this client's talker list. With places
// 7, 9, 0, 5 and talkers 5 and 7, bits 0 and 3 give 9. Call it after changing the talker list; a
// bad game index gives 0.
void VoipTunnelClientRefreshSendMask(VoipTunnelRefT* ref, VoipTunnelClientT* client) {
    NetCritEnter(&ref->crit);
    uint32_t mask = 0;
    if (client->iGameIdx >= 0 && client->iGameIdx < ref->maxGames) {
        const VoipTunnelGameT& game = ref->games[client->iGameIdx];
        const int32_t talkers = client->iNumTalkers < VOIPTUNNEL_MAXTALKERS ? client->iNumTalkers : VOIPTUNNEL_MAXTALKERS;
        for (int32_t member = 0; member < VOIPTUNNEL_MAXGROUPSIZE; ++member) {
            const uint32_t id = game.aClientList[member];
            for (int32_t talker = 0; id != 0 && talker < talkers; ++talker) {
                if (client->aTalkerIds[talker] == id) {
                    mask |= 1u << member;
                    break;
                }
            }
        }
    }
    client->uGameSendMask = mask;
    NetCritLeave(&ref->crit);
}

int32_t VoipTunnelStatus(VoipTunnelRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size) {
    NetCritEnter(&ref->crit);
    // The work is in a helper so that its many early returns cannot skip leaving the lock.
    const int32_t result = RelayStatus(ref, selector, value, buffer, size);
    NetCritLeave(&ref->crit);
    return result;
}

namespace {

int32_t RelayStatus(VoipTunnelRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size) {
    if (selector == TavvyFourCC("game")) {
        if (buffer == nullptr || size < static_cast<int32_t>(sizeof(VoipTunnelGameT)) || value < 0 || value >= ref->maxGames)
            return -1;
        std::memcpy(buffer, &ref->games[value], sizeof(VoipTunnelGameT));
        return 0;
    }
    if (selector == TavvyFourCC("nusr")) {
        // A value of -1 asks for the total over all games. For one game the answer is its count,
        // which is also -1 if the game was never added.
        if (value == -1)
            return ref->numClients;
        if (value < 0 || value >= ref->maxGames)
            return -1;
        return ref->games[value].iNumClients;
    }
    if (selector == TavvyFourCC("sock")) {
        if (buffer == nullptr || size < static_cast<int32_t>(sizeof(SocketT*)))
            return -1;
        std::memcpy(buffer, &ref->socket, sizeof(SocketT*));
        return 0;
    }
    if (selector == TavvyFourCC("vddm"))
        return ref->voiceDropped;
    if (selector == TavvyFourCC("vmtm"))
        return ref->maxReached;
    return -1;
}

}  // namespace

int32_t VoipTunnelControl(VoipTunnelRefT* ref, int32_t selector, int32_t value) {
    // The limit is read when a client next asks for a place; places already held are not taken
    // back here.
    if (selector == TavvyFourCC("bvma"))
        ref->maxBroadcasters = value;
    else if (selector == TavvyFourCC("dcst"))
        ref->keepPositions = static_cast<uint8_t>(value);
    else if (selector == TavvyFourCC("rtim"))
        ref->talkTimeout = static_cast<uint16_t>(value);
    else if (selector == TavvyFourCC("spam"))
        ref->verbosity = static_cast<uint8_t>(value);
    else if (selector == TavvyFourCC("xnat"))
        ref->useOwnPort = static_cast<uint8_t>(value);
    else
        return -1;
    return 0;
}

void VoipTunnelUpdate(VoipTunnelRefT* ref) {
    NetCritEnter(&ref->crit);
    // Read after entering the lock: the receive thread stamps with times taken before it enters,
    // so no stamp is later than this. A later one would wrap the unsigned difference to a huge
    // value and end the talk turn at once.
    const uint32_t now = NetTick();
    for (int32_t index = 0; index < ref->numClients; ++index) {
        VoipTunnelClientT* client = &ref->clients[index];
        // Unsigned subtraction also works across a tick wrap: 0x10 minus 0xFFFFFFF0 is 32.
        if ((client->uFlags & VOIPTUNNEL_CLIENTFLAG_TALKING) && now - client->uLastVoice > ref->talkTimeout) {
            client->uFlags &= static_cast<uint8_t>(~VOIPTUNNEL_CLIENTFLAG_TALKING);
            RelayRelease(ref, client);
        }
        if (client->uRemotePort != 0 && now - client->uLastRecv > kRelaySilence) {
            // The client stays listed and keeps its address, but the next datagram with its id may
            // come from a new source, which is then learned.
            client->uRemotePort = 0;
            RelayEvent(ref, VOIPTUNNEL_EVENT_DEADVOICE, client, 0);
        }
    }
    NetCritLeave(&ref->crit);
}
