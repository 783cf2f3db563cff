#include "online/client/Transmission.h"

#include "online/client/GamePlay.h"
#include "online/client/LittleEndian.h"
#include "online/client/VexorCore.h"
#include "online/client/OnlineLog.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/player.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include <TavvySDK/comm/commudp.h>
#include <TavvySDK/game/connapi.h>
#include <TavvySDK/game/netgamedist.h>
#include <TavvySDK/game/netgamelink.h>
#include <TavvySDK/tavvysock/tavvylib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vdl {
namespace GR4 {

namespace {

// A record's head before its payload: size (int32), length (uint16), kind, pad.
constexpr int32_t kRecordHead = 8;
// Records handed per receive call; the link hands as many whole ones as fit.
constexpr int32_t kReceiveBuffer = 16 * (kRecordHead + GAME_PACKET_MAX + 12);

NetGameLinkRefT* LinkOfClient(const ConnApiClientT* client) {
    return client != nullptr ? client->pGameLinkRef : nullptr;
}

// The game server's client record ('gsrv', which answers 0 when it copied it).
NetGameLinkRefT* ServerLinkOf(ConnApiRefT* connApi) {
    if (connApi == nullptr)
        return nullptr;
    ConnApiClientT server;
    std::memset(&server, 0, sizeof(server));
    if (ConnApiStatus(connApi, TavvyFourCC("gsrv"), &server, sizeof(server)) != 0)
        return nullptr;
    return server.pGameLinkRef;
}

ConnApiRefT* AdapterConnApi(const Transmission::Game* game) {
    Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter = VexorCore::get()->getConnApiAdapter();
    return adapter != nullptr && game != nullptr ? adapter->getConnApiRefT(game) : nullptr;
}

NetGameLinkRefT* AdapterLinkForPlayer(const Transmission::Player* player) {
    Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter = VexorCore::get()->getConnApiAdapter();
    if (player == nullptr || adapter == nullptr)
        return nullptr;
    const Transmission::Game* game = player->getGame();
    if (game == nullptr)
        return nullptr;
    if (game->getNetworkTopology() == Transmission::TOPOLOGY_DEDICATED && adapter->isDedicatedServerTavvyCast())
        return ServerLinkOf(adapter->getConnApiRefT(game));
    if (NetGameLinkRefT* own = LinkOfClient(adapter->getClientHandleForPlayer(player)))
        return own;
    return LinkOfClient(adapter->getClientHandleForHost(game));
}

bool AdapterClientSlots(Transmission::Game* game, int32_t* self, int32_t* slots) {
    ConnApiRefT* connApi = AdapterConnApi(game);
    if (connApi == nullptr)
        return false;
    ConnApiGetClientList(connApi);
    *self = ConnApiStatus(connApi, TavvyFourCC("self"), nullptr, 0);
    *slots = ConnApiStatus(connApi, TavvyFourCC("mplr"), nullptr, 0);
    return true;
}

NetGameLinkRefT* AdapterGameServerLink(Transmission::Game* game) { return ServerLinkOf(AdapterConnApi(game)); }

void IgnoreStreamMessage(NetGameDistStreamT*, int32_t, int32_t, const void*, int32_t) {}

// Released frames counted in word 2.
void CountSyncedFrame(NetGameDistPrivateData* record, char* const*, const int32_t*, const int32_t*) {
    ++record->words[Transmission::WORD_SYNC_RECEIVED];
}

// Receive buffers of the lock-step frames, one per client slot the
// distribution can hold.
char sSyncedBuffers[NETGAMEDIST_MAXPLAYERS][NETGAMEDIST_INPUT_MAX];

const Transmission::LinkCalls kNetworkLibraryCalls = {
    &NetGameLinkSend,       &NetGameLinkRecv,   &AdapterLinkForPlayer, &NetGameLinkStatus, &NetGameLinkControl,
    &AdapterClientSlots,    &AdapterGameServerLink, &CommUDPBatchBegin, &CommUDPBatchEnd};
const Transmission::LinkCalls* sLinkCalls = &kNetworkLibraryCalls;

// By game id; few games at a time, so a list.
std::vector<std::pair<uint32_t, NetGameDistPrivateData>>& CounterRecords() {
    static std::vector<std::pair<uint32_t, NetGameDistPrivateData>> records;
    return records;
}

void Count(Transmission::Game* game, int word) {
    if (NetGameDistPrivateData* record = Transmission::CountersOf(game))
        ++record->words[word];
}

// Lays out the link record of one body (sender id, receiver id or 0, the
// data); false when there is none to send: no sender, a sender sending to
// itself, or a body that does not fit one record's payload with the link's 12
// spare bytes.
bool MakeRecord(const Transmission::Player* from, const Transmission::Player* to, const char* data, int32_t length,
                bool reliable, GamePacketRecord& record) {
    if (from == nullptr || length < 0 || (length > 0 && data == nullptr))
        return false;
    if (to != nullptr && to->getId() == from->getId())
        return false;
    if (length > GAME_PACKET_MAX - Transmission::BODY_HEADER)
        return false;
    std::memset(&record, 0, kRecordHead + Transmission::BODY_HEADER);
    record.length = static_cast<uint16_t>(Transmission::BODY_HEADER + length);
    record.kind = static_cast<uint8_t>(reliable ? Transmission::KIND_RELIABLE : Transmission::KIND_UNRELIABLE);
    PutLittleInt32(record.payload, static_cast<int32_t>(from->getId()));
    PutLittleInt32(record.payload + 4, to != nullptr ? static_cast<int32_t>(to->getId()) : 0);
    if (length > 0)
        std::memcpy(record.payload + Transmission::BODY_HEADER, data, static_cast<size_t>(length));
    return true;
}

// Records a link refused because its transport's send ring was full, oldest
// first, sent before anything newer on that link as soon as the ring has room:
// the records of one link carry byte streams, which a lost or overtaken
// record would corrupt. An entry stays, empty, once its link has held
// records, so that a link the ring refuses every frame reuses its buffer; it
// goes with its game, and when its link reaches no player of the game.
struct HeldRecords {
    NetGameLinkRefT* link;
    uint32_t gameId;
    // Whole laid-out records from `front` on, each at its link step (head,
    // body, 12 spare bytes).
    std::vector<uint8_t> bytes;
    size_t front;
    bool Empty() const { return front == bytes.size(); }
};
std::vector<HeldRecords>& Held() {
    static std::vector<HeldRecords> held;
    return held;
}

HeldRecords* HeldFor(const NetGameLinkRefT* link) {
    for (HeldRecords& held : Held()) {
        if (held.link == link)
            return &held;
    }
    return nullptr;
}

int32_t RecordStep(const GamePacketRecord& record) { return (kRecordHead + record.length + 12 + 3) & ~3; }

// Sends what the link takes, oldest first; true when nothing is left held. A
// record the link refuses outright (not open, too long) could never be sent:
// it goes, as it would have unheld.
bool SendHeld(HeldRecords& held) {
    while (!held.Empty()) {
        auto* record = reinterpret_cast<GamePacketRecord*>(held.bytes.data() + held.front);
        const int32_t step = RecordStep(*record);
        if (sLinkCalls->send(held.link, record, 1) == 0)
            return false;
        held.front += static_cast<size_t>(step);
    }
    held.bytes.clear();
    held.front = 0;
    return true;
}

// A peer that leaves this much unacknowledged behind a full ring takes no
// more: its transport is disconnected (the connection manager then reports
// the link lost) rather than the hold growing with every other player's data.
constexpr size_t kHeldBytesMax = 1u << 20;

void Hold(const Transmission::Player* from, NetGameLinkRefT* link, HeldRecords* held, const GamePacketRecord& record) {
    const uint32_t gameId = from->getGame() != nullptr ? from->getGame()->getId() : 0;
    if (held == nullptr) {
        Held().push_back(HeldRecords{link, gameId, {}, 0});
        held = &Held().back();
    }
    // An empty entry may have outlived its link and come to another at the same address.
    if (held->Empty())
        held->gameId = gameId;
    const size_t step = static_cast<size_t>(RecordStep(record));
    if (held->bytes.size() - held->front + step > kHeldBytesMax) {
        std::vector<uint8_t>().swap(held->bytes);
        held->front = 0;
        GamePacketRecord disconnect;
        std::memset(&disconnect, 0, kRecordHead + Transmission::BODY_HEADER);
        disconnect.kind = GAME_KIND_DISCONNECT;
        sLinkCalls->send(link, &disconnect, 1);
        return;
    }
    if (held->front > 0 && held->front >= held->bytes.size() / 2) {
        held->bytes.erase(held->bytes.begin(), held->bytes.begin() + static_cast<std::ptrdiff_t>(held->front));
        held->front = 0;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    const size_t at = held->bytes.size();
    held->bytes.insert(held->bytes.end(), bytes, bytes + kRecordHead + record.length);
    held->bytes.resize(at + step, 0);
}

// Hands a laid-out record to the link behind what it holds, and counts it as
// sent by `from`'s game.
void SendRecord(const Transmission::Player* from, NetGameLinkRefT* link, GamePacketRecord& record) {
    HeldRecords* held = HeldFor(link);
    const bool waiting = held != nullptr && !held->Empty() && !SendHeld(*held);
    if (waiting || sLinkCalls->send(link, &record, 1) == 0)
        Hold(from, link, held, record);
    Count(from->getGame(), Transmission::WORD_LINK_SENT);
}

// Whether `link` still reaches a player of `game`: a held link that no player
// is reached by any more may have been destroyed with its peer.
bool GameUsesLink(Transmission::Game* game, const NetGameLinkRefT* link) {
    if (Transmission::getNetGameLinkForPlayer(game->getLocalPlayer()) == link ||
        Transmission::getNetGameLinkForPlayer(game->getHostPlayer()) == link)
        return true;
    for (uint16_t i = 0; i < game->getActivePlayerCount(); ++i) {
        if (Transmission::getNetGameLinkForPlayer(game->getActivePlayerByIndex(i)) == link)
            return true;
    }
    return false;
}

// Sends what the game's links hold, as far as their rings take it.
void SendHeldOf(Transmission::Game* game) {
    std::vector<HeldRecords>& all = Held();
    for (size_t index = 0; index < all.size();) {
        HeldRecords& held = all[index];
        if (held.gameId != game->getId() || held.Empty()) {
            ++index;
            continue;
        }
        if (!GameUsesLink(game, held.link))
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(index));
        else {
            SendHeld(held);
            ++index;
        }
    }
}

void DropHeldOf(uint32_t gameId) {
    std::vector<HeldRecords>& all = Held();
    all.erase(std::remove_if(all.begin(), all.end(), [gameId](const HeldRecords& held) { return held.gameId == gameId; }),
              all.end());
}

}  // namespace

NetGameDistPrivateData* Transmission::AttachCounters(const Game* game) {
    if (game == nullptr)
        return nullptr;
    NetGameDistPrivateData fresh = {};
    fresh.words[WORD_SYNC_INTERVAL] = 33;
    fresh.words[6] = -1;
    // A new record: a distribution the old one held is released with it.
    if (NetGameDistPrivateData* held = CountersOf(game)) {
        destroyNetGameDist(held);
        *held = fresh;
        return held;
    }
    CounterRecords().emplace_back(game->getId(), fresh);
    return &CounterRecords().back().second;
}

NetGameDistPrivateData* Transmission::CountersOf(const Game* game) {
    return game != nullptr ? CountersOf(game->getId()) : nullptr;
}

NetGameDistPrivateData* Transmission::CountersOf(uint32_t gameId) {
    for (auto& record : CounterRecords()) {
        if (record.first == gameId)
            return &record.second;
    }
    return nullptr;
}

void Transmission::ReleaseCounters(const Game* game) {
    if (game == nullptr)
        return;
    auto& records = CounterRecords();
    for (auto record = records.begin(); record != records.end(); ++record) {
        if (record->first == game->getId()) {
            destroyNetGameDist(&record->second);
            records.erase(record);
            break;
        }
    }
    DropHeldOf(game->getId());
}

void Transmission::ReleaseAllCounters() {
    for (auto& record : CounterRecords())
        destroyNetGameDist(&record.second);
    CounterRecords().clear();
    Held().clear();
}

const Transmission::LinkCalls& Transmission::NetworkLibraryCalls() { return kNetworkLibraryCalls; }

void Transmission::SetLinkCalls(const LinkCalls* calls) { sLinkCalls = calls != nullptr ? calls : &kNetworkLibraryCalls; }

Transmission::SendBatch::SendBatch() : mCalls(sLinkCalls) {
    if (mCalls->beginSends != nullptr)
        mCalls->beginSends();
}

Transmission::SendBatch::~SendBatch() {
    if (mCalls->endSends != nullptr)
        mCalls->endSends();
}

bool Transmission::IsDirectMesh(Game* game) {
    return game->isTopologyHost() ||
           (game->getNetworkTopology() != TOPOLOGY_DEDICATED && game->getHostMeshEndpoint() == nullptr);
}

void Transmission::SendTo(const Player* from, const Player* to, NetGameLinkRefT* link, const char* data, int32_t length,
                          bool reliable) {
    GamePacketRecord record;
    if (link == nullptr || !MakeRecord(from, to, data, length, reliable, record))
        return;
    SendRecord(from, link, record);
}

void Transmission::SendToAll(Game* game, const char* data, int32_t length) {
    if (game == nullptr || game->getLocalPlayer() == nullptr)
        return;
    Player* local = game->getLocalPlayer();
    SendBatch batch;
    if (IsDirectMesh(game)) {
        for (uint16_t i = 0; i < game->getActivePlayerCount(); ++i) {
            Player* player = game->getActivePlayerByIndex(i);
            if (player != nullptr && !player->isLocalPlayer())
                SendTo(local, player, getNetGameLinkForPlayer(player), data, length, true);
        }
        return;
    }
    if (game->getNetworkTopology() == TOPOLOGY_DEDICATED) {
        SendTo(local, nullptr, getNetGameLinkForPlayer(local), data, length, true);
        return;
    }
    SendTo(local, nullptr, getNetGameLinkForPlayer(game->getHostPlayer()), data, length, true);
}

void Transmission::ReceiveFrom(Game* game, NetGameLinkRefT* link, const ReceiveCb& receive, const Player* owner) {
    if (game == nullptr || link == nullptr)
        return;
    static uint8_t buffer[kReceiveBuffer];
    for (;;) {
        const int32_t handed = sLinkCalls->recv(link, buffer, kReceiveBuffer, 0);
        if (handed <= 0)
            return;
        const int32_t total = std::min(handed, kReceiveBuffer);
        int32_t offset = 0;
        while (total - offset >= kRecordHead) {
            // Fields by copy: a hostile size can leave the next head unaligned.
            int32_t size = 0;
            uint16_t length = 0;
            uint8_t kind = 0;
            std::memcpy(&size, buffer + offset, sizeof(size));
            std::memcpy(&length, buffer + offset + 4, sizeof(length));
            std::memcpy(&kind, buffer + offset + 6, sizeof(kind));
            if (size < kRecordHead || size > total - offset)
                size = total - offset;
            // The body is cut to the bytes the link handed for this record.
            const int32_t body = std::min<int32_t>(length, size - kRecordHead);
            const uint8_t* payload = buffer + offset + kRecordHead;
            offset += size;
            if (body <= BODY_HEADER)
                continue;
            const int32_t senderId = GetLittleInt32(payload);
            const int32_t receiverId = GetLittleInt32(payload + 4);
            if (owner != nullptr && owner->getId() != static_cast<uint32_t>(senderId))
                continue;
            Player* sender = getPlayerFromId(game, senderId);
            if (sender == nullptr)
                continue;
            Player* receiver = receiverId != 0 ? getPlayerFromId(game, receiverId) : nullptr;
            char* data = reinterpret_cast<char*>(const_cast<uint8_t*>(payload + BODY_HEADER));
            const int32_t dataLength = body - BODY_HEADER;
            const bool reliable = kind == KIND_RELIABLE;
            if (game->isTopologyHost()) {
                // One record for every relay: it names the sender and receiver, never the link.
                GamePacketRecord relay;
                bool laidOut = false;
                bool relayable = false;
                for (uint16_t i = 0; i < game->getActivePlayerCount(); ++i) {
                    Player* player = game->getActivePlayerByIndex(i);
                    if (player == nullptr || player->isLocalPlayer() || player->getId() == sender->getId())
                        continue;
                    NetGameLinkRefT* link = getNetGameLinkForPlayer(player);
                    if (link == nullptr)
                        continue;
                    if (!laidOut) {
                        relayable = MakeRecord(sender, receiver, data, dataLength, true, relay);
                        laidOut = true;
                    }
                    if (!relayable)
                        continue;
                    SendRecord(sender, link, relay);
                }
            }
            if (receive.isValid())
                receive(game, sender, receiver, data, dataLength, reliable);
            Count(game, WORD_LINK_RECEIVED);
        }
    }
}

void Transmission::ReceiveFromAll(Game* game, const ReceiveCb& receive) {
    if (game == nullptr)
        return;
    SendBatch relays;
    if (!Held().empty())
        SendHeldOf(game);
    if (IsDirectMesh(game)) {
        for (uint16_t i = 0; i < game->getActivePlayerCount(); ++i) {
            Player* player = game->getActivePlayerByIndex(i);
            if (player != nullptr && !player->isLocalPlayer())
                ReceiveFrom(game, getNetGameLinkForPlayer(player), receive, player);
        }
        return;
    }
    if (game->getNetworkTopology() == TOPOLOGY_DEDICATED) {
        ReceiveFrom(game, getNetGameLinkForPlayer(game->getLocalPlayer()), receive);
        return;
    }
    ReceiveFrom(game, getNetGameLinkForPlayer(game->getHostPlayer()), receive);
}

NetGameLinkRefT* Transmission::getNetGameLinkForPlayer(const Player* player) {
    return player != nullptr ? sLinkCalls->linkForPlayer(player) : nullptr;
}

Transmission::Player* Transmission::getPlayerFromId(Game* game, int32_t id) {
    // The active players first, then the queue: the order of getPlayerByIndex.
    return game != nullptr ? game->getPlayerById(static_cast<uint32_t>(id)) : nullptr;
}

uint16_t Transmission::getCheckSumValue(const char* data, int32_t length) {
    uint16_t sum = 0;
    if (data == nullptr)
        return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < length; i += 2) {
        const uint16_t low = bytes[i];
        const uint16_t high = i + 1 < length ? bytes[i + 1] : 0;
        sum = static_cast<uint16_t>(sum ^ (low | (high << 8)));
    }
    return sum;
}

void Transmission::createNetGameDist(Game* game, NetGameLinkRefT* link) {
    NetGameDistPrivateData* record = CountersOf(game);
    if (record == nullptr || sLinkCalls->clientSlots == nullptr)
        return;
    int32_t self = -1;
    int32_t slots = 0;
    if (!sLinkCalls->clientSlots(game, &self, &slots))
        return;
    // The distribution holds 1 to NETGAMEDIST_MAXPLAYERS slots with its own
    // among them; word 11 always names the slots it was set up with.
    const bool slotsFit = slots >= 1 && slots <= NETGAMEDIST_MAXPLAYERS && self >= 0 && self < slots;
    if (record->dist != nullptr) {
        NetGameDistUpdate(record->dist);
        NetGameDistInputClear(record->dist);
        if (slotsFit) {
            NetGameDistMultiSetup(record->dist, self, slots);
            record->words[WORD_SYNC_SLOTS] = slots;
        }
        return;
    }
    if (game->getNetworkTopology() == TOPOLOGY_DEDICATED)
        link = sLinkCalls->gameServerLink != nullptr ? sLinkCalls->gameServerLink(game) : nullptr;
    else if (game->getActivePlayerCount() < 2)
        return;
    if (link == nullptr || !slotsFit)
        return;
    NetGameDistRefT* dist = NetGameDistCreate(link, sLinkCalls->status, sLinkCalls->send, sLinkCalls->recv, 0x28000,
                                              0x28000);
    if (dist == nullptr)
        return;
    record->dist = dist;
    record->distLink = link;
    NetGameDistSetLinkProc(dist, sLinkCalls->control);
    record->words[WORD_SYNC_SLOTS] = slots;
    NetGameDistMultiSetup(dist, self, slots);
    NetGameDistInputRate(dist, 33);
    record->distStream =
        NetGameDistCreateStream(dist, slots, TavvyFourCC("str0"), 1024, 1024, 1024, &IgnoreStreamMessage);
    NetGameDistControl(dist, TavvyFourCC("lrcv"), 1);
    NetGameDistControl(dist, TavvyFourCC("crcs"), 1);
}

void Transmission::destroyNetGameDist(NetGameDistPrivateData* record) {
    if (record == nullptr || record->dist == nullptr)
        return;
    NetGameDistDestroyStream(record->dist, record->distStream);
    NetGameDistDestroy(record->dist);
    record->dist = nullptr;
    record->distLink = nullptr;
    record->distStream = nullptr;
}

void Transmission::updateNetGameDist(Game* game) {
    NetGameDistPrivateData* record = CountersOf(game);
    if (record != nullptr && record->dist != nullptr)
        NetGameDistUpdate(record->dist);
}

void Transmission::RegulateSyncedSendReceived(Game* game) {
    NetGameDistPrivateData* record = CountersOf(game);
    if (record == nullptr)
        return;
    const uint32_t now = NetTick();
    const uint32_t last = static_cast<uint32_t>(record->words[WORD_LAST_SYNC_SEND]);
    if (static_cast<int64_t>(now - last) > record->words[WORD_SYNC_INTERVAL]) {
        SendSynced(record, "test", 4, 3);
        record->words[WORD_LAST_SYNC_SEND] = static_cast<int32_t>(now);
    }
    ReceiveSynced(record, SyncedCb(&CountSyncedFrame));
}

void Transmission::SendSynced(NetGameDistPrivateData* record, const char* data, int32_t length, uint8_t type) {
    if (record == nullptr || record->dist == nullptr)
        return;
    if (length < 0 || (length > 0 && data == nullptr))
        return;
    std::vector<char> copy(data, data + length);
    const uint16_t sum = getCheckSumValue(data, length);
    copy.push_back(static_cast<char>(sum & 0xFF));
    copy.push_back(static_cast<char>(sum >> 8));
    int32_t types[NETGAMEDIST_MAXPLAYERS] = {type};
    const void* buffers[NETGAMEDIST_MAXPLAYERS] = {copy.data()};
    int32_t lengths[NETGAMEDIST_MAXPLAYERS] = {length + SYNC_CHECKSUM};
    const int32_t result = NetGameDistInputLocalMulti(record->dist, types, buffers, lengths, 0);
    if (result != 1) {
        OnlineLog("Transmission: synced input refused (%d)", result);
        return;
    }
    ++record->words[WORD_SYNC_SENT];
}

void Transmission::ReceiveSynced(NetGameDistPrivateData* record, const SyncedCb& handler) {
    if (record == nullptr || record->dist == nullptr)
        return;
    char* buffers[NETGAMEDIST_MAXPLAYERS];
    void* targets[NETGAMEDIST_MAXPLAYERS];
    for (int32_t slot = 0; slot < NETGAMEDIST_MAXPLAYERS; ++slot)
        targets[slot] = buffers[slot] = sSyncedBuffers[slot];
    int32_t types[NETGAMEDIST_MAXPLAYERS];
    int32_t lengths[NETGAMEDIST_MAXPLAYERS];
    const int32_t slots = std::min<int32_t>(std::max<int32_t>(record->words[WORD_SYNC_SLOTS], 0), NETGAMEDIST_MAXPLAYERS);
    for (;;) {
        const int32_t result = NetGameDistInputQueryMulti(record->dist, types, targets, lengths);
        if (result == 0)
            return;
        if (result < 0) {
            OnlineLog("Transmission: synced query failed (%d)", result);
            return;
        }
        for (int32_t slot = 0; slot < slots; ++slot) {
            if (types[slot] & NETGAMEDIST_TYPE_CRC)
                NetGameDistControl(record->dist, TavvyFourCC("lcrc"), 0);
            if ((types[slot] & 7) == NETGAMEDIST_TYPE_NONE)
                continue;
            // A peer's entry: at least its checksum, within the buffer, and the
            // checksum of what precedes it; anything else is no input.
            const int32_t length = lengths[slot];
            bool sound = length >= SYNC_CHECKSUM && length <= NETGAMEDIST_INPUT_MAX;
            if (sound) {
                const uint8_t* tail = reinterpret_cast<const uint8_t*>(buffers[slot]) + length - SYNC_CHECKSUM;
                const uint16_t carried = static_cast<uint16_t>(tail[0] | (tail[1] << 8));
                sound = carried == getCheckSumValue(buffers[slot], length - SYNC_CHECKSUM);
            }
            if (!sound) {
                types[slot] = NETGAMEDIST_TYPE_NONE;
                lengths[slot] = 0;
            }
        }
        if (handler.isValid())
            handler(record, buffers, lengths, types);
    }
}

}  // namespace GR4
}  // namespace vdl
