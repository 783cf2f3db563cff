// In-memory game links for the peer transmission's tests and fuzz target:
// each player id has a link whose sent records are kept and whose inbound
// bytes are handed to the next receive as the network library hands them
// (whole records, each led by its size word). One set at a time.
#pragma once

#include "online/client/Transmission.h"

#include "VexorSDK/gamemanager/player.h"

#include <TavvySDK/game/netgamelink.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {

struct SentBody {
    int32_t sender;
    int32_t receiver;
    uint8_t kind;
    std::vector<uint8_t> data;
};

class MemoryLinks {
public:
    struct Link {
        std::vector<SentBody> sent;
        std::vector<uint8_t> inbound;
        // Records the link takes before it refuses them as a full transport
        // does (0); -1 takes every one. A disconnect (kind 2) is always taken.
        int32_t room = -1;
    };

    MemoryLinks() {
        current() = this;
        // No lock-step distribution over these links: no status, control or client slots.
        static const Transmission::LinkCalls calls = {&send,   &recv,   &linkFor, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr};
        Transmission::SetLinkCalls(&calls);
    }
    ~MemoryLinks() {
        Transmission::SetLinkCalls(nullptr);
        current() = nullptr;
    }
    MemoryLinks(const MemoryLinks&) = delete;
    MemoryLinks& operator=(const MemoryLinks&) = delete;

    // The link that reaches `playerId`.
    Link& of(uint32_t playerId) {
        std::unique_ptr<Link>& link = mLinks[playerId];
        if (!link)
            link.reset(new Link());
        return *link;
    }
    NetGameLinkRefT* ref(uint32_t playerId) { return reinterpret_cast<NetGameLinkRefT*>(&of(playerId)); }
    // Players without a link of their own are reached over this player's.
    uint32_t fallback = 0;

    // A record as the link hands it: size word (rounded to 4 unless given),
    // length, kind, pad, then the body.
    static std::vector<uint8_t> Record(const std::vector<uint8_t>& body, int32_t size = -1, int32_t length = -1,
                                       uint8_t kind = 6) {
        const int32_t bodyLength = static_cast<int32_t>(body.size());
        if (length < 0)
            length = bodyLength;
        if (size < 0)
            size = (8 + bodyLength + 3) / 4 * 4;
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &size, 4);
        const uint16_t shortLength = static_cast<uint16_t>(length);
        std::memcpy(bytes.data() + 4, &shortLength, 2);
        bytes[6] = kind;
        bytes.insert(bytes.end(), body.begin(), body.end());
        bytes.resize(std::max<size_t>(bytes.size(), size_t(std::max(size, 0))));
        return bytes;
    }
    static std::vector<uint8_t> Body(int32_t sender, int32_t receiver, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &sender, 4);
        std::memcpy(bytes.data() + 4, &receiver, 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    }
    void deliver(uint32_t fromPlayer, const std::vector<uint8_t>& record) {
        std::vector<uint8_t>& inbound = of(fromPlayer).inbound;
        inbound.insert(inbound.end(), record.begin(), record.end());
    }

private:
    static MemoryLinks*& current() {
        static MemoryLinks* links = nullptr;
        return links;
    }
    static int32_t send(NetGameLinkRefT* ref, GamePacketRecord* record, int32_t) {
        Link* link = reinterpret_cast<Link*>(ref);
        if (record->kind != GAME_KIND_DISCONNECT) {
            if (link->room == 0)
                return 0;
            if (link->room > 0)
                --link->room;
        }
        SentBody body;
        std::memcpy(&body.sender, record->payload, 4);
        std::memcpy(&body.receiver, record->payload + 4, 4);
        body.kind = record->kind;
        if (record->length > 8)
            body.data.assign(record->payload + 8, record->payload + record->length);
        link->sent.push_back(body);
        return 1;
    }
    static int32_t recv(NetGameLinkRefT* ref, void* buffer, int32_t length, int32_t) {
        Link* link = reinterpret_cast<Link*>(ref);
        const int32_t handed = std::min<int32_t>(length, static_cast<int32_t>(link->inbound.size()));
        if (handed <= 0)
            return 0;
        std::memcpy(buffer, link->inbound.data(), static_cast<size_t>(handed));
        link->inbound.erase(link->inbound.begin(), link->inbound.begin() + handed);
        return handed;
    }
    static NetGameLinkRefT* linkFor(const Transmission::Player* player) {
        MemoryLinks* links = current();
        if (links == nullptr || player == nullptr)
            return nullptr;
        auto found = links->mLinks.find(player->getId());
        if (found != links->mLinks.end())
            return reinterpret_cast<NetGameLinkRefT*>(found->second.get());
        return links->fallback != 0 ? links->ref(links->fallback) : nullptr;
    }

    std::map<uint32_t, std::unique_ptr<Link>> mLinks;
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
