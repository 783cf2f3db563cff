// One online game of `players` players, every end in this process, each
// remote player joined to the host by a pair of the network library's game
// links over reliable UDP transports on loopback (one pair of ports each),
// with an engine socket on both sides of every pair: the piece path as a
// game's connection manager lays it. Needs no socket layer of its own (it
// makes and ends one).
#pragma once

#include "online/client/CNetSocket_vexor.h"
#include "online/client/GamePlay.h"
#include "online/client/NetworkSession.h"
#include "online/client/Transmission.h"
#include "online/client/tests/PeerGameFixture.h"

#include "TavvyTestSupport.h"

#include "krt/time/CQueueManager.h"

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {

// The links as a game's connection manager makes them: the online layer's
// packet width (357) and the transport's 13 bytes, 32 slots each way, a link
// queue of 1024 bytes.
constexpr int32_t kLoopbackLinkWidth = 357 + 13;
constexpr int32_t kLoopbackLinkSlots = 32;
constexpr int32_t kLoopbackLinkQueue = 1024;

// One player's side of the game: a hub-less game API whose local player it is.
class LoopbackPlayerEnd : public PeerGameTest {
public:
    Game* open(uint32_t localId, uint32_t players) { return makeGame(localId, HOST, 0, {}, players); }
    Vexor::GameManager::GameManagerAPI* api() const { return mApi.get(); }
    uint64_t allocations() const { return static_cast<uint64_t>(mAllocator.mAllocs); }
    // The API goes while the game's allocator still lives.
    void close() { mApi.reset(); }
    static constexpr uint32_t kHost = HOST;

private:
    void TestBody() override {}
};

// Two transports connected to each other on loopback, each under a game link.
struct LoopbackLinkPair {
    CommUDPRef* near = nullptr;
    CommUDPRef* far = nullptr;
    NetGameLinkRefT* nearLink = nullptr;
    NetGameLinkRefT* farLink = nullptr;
    bool open() {
        const unsigned nearPort = tavvytest::FreeLoopbackPort();
        const unsigned farPort = tavvytest::FreeLoopbackPort();
        if (nearPort == 0 || farPort == 0)
            return false;
        near = CommUDPConstruct(kLoopbackLinkWidth, kLoopbackLinkSlots, kLoopbackLinkSlots);
        far = CommUDPConstruct(kLoopbackLinkWidth, kLoopbackLinkSlots, kLoopbackLinkSlots);
        char address[64];
        std::snprintf(address, sizeof(address), "127.0.0.1:%u:%u#piece", nearPort, farPort);
        CommUDPConnect(near, address);
        std::snprintf(address, sizeof(address), "127.0.0.1:%u:%u#piece", farPort, nearPort);
        CommUDPConnect(far, address);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (CommUDPStatus(near) != COMM_STATUS_OPEN || CommUDPStatus(far) != COMM_STATUS_OPEN) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            CommUDPEvent(nullptr, 0, nullptr);
        }
        nearLink = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(near), 0, kLoopbackLinkQueue);
        farLink = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(far), 0, kLoopbackLinkQueue);
        return nearLink != nullptr && farLink != nullptr;
    }
    ~LoopbackLinkPair() {
        if (nearLink != nullptr)
            NetGameLinkDestroy(nearLink);
        if (farLink != nullptr)
            NetGameLinkDestroy(farLink);
        if (near != nullptr)
            CommUDPDestroy(near);
        if (far != nullptr)
            CommUDPDestroy(far);
    }
};

class LoopbackPieceGame {
public:
    // Every end's SDK records come from this one allocator, the default for
    // the whole game: the ends' games take turns as the current game, and a
    // record made in one end's turn is freed in another's (an end's own
    // allocator would count that free as foreign and leak the block).
    VexorTest::CountingAllocator allocator;
    krtQueueManager queues;
    std::vector<std::unique_ptr<LoopbackPlayerEnd>> ends;  // [0] the host, then players 2 ..
    std::vector<Vexor::GameManager::Game*> games;
    std::vector<std::unique_ptr<LoopbackLinkPair>> pairs;  // one a remote player: near the host's end
    std::vector<krtNetSocket> hostSockets;                 // the host's, one a remote player
    std::vector<krtNetSocket> remoteSockets;               // each remote player's, to the host
    Transmission::LinkCalls calls = Transmission::NetworkLibraryCalls();
    bool ok = false;

    explicit LoopbackPieceGame(uint32_t players) {
        SocketCreate(0);
        if (!queues.Init(30))
            return;
        krtQueueManager::SetDefault(queues);
        for (uint32_t id = LoopbackPlayerEnd::kHost; id < LoopbackPlayerEnd::kHost + players; ++id) {
            ends.emplace_back(new LoopbackPlayerEnd());
            Vexor::Allocator::setAllocator(&allocator);
            games.push_back(ends.back()->open(id, players));
            if (games.back() == nullptr)
                return;
        }
        calls.linkForPlayer = &LinkFor;
        Transmission::SetLinkCalls(&calls);
        NetworkSession::get()->setState(1);
        for (size_t remote = 1; remote < ends.size(); ++remote) {
            pairs.emplace_back(new LoopbackLinkPair());
            if (!pairs.back()->open())
                return;
            const uint32_t remoteId = LoopbackPlayerEnd::kHost + static_cast<uint32_t>(remote);
            Links()[{games[0], remoteId}] = pairs.back()->nearLink;
            Links()[{games[remote], LoopbackPlayerEnd::kHost}] = pairs.back()->farLink;
            become(0);
            hostSockets.emplace_back();
            if (!krtNetSocket_CreateTalker_vexor(&hostSockets.back(), static_cast<int32_t>(remoteId),
                                                 krtNetSocket::TResultDelegate()))
                return;
            become(remote);
            remoteSockets.emplace_back();
            if (!krtNetSocket_CreateTalker_vexor(&remoteSockets.back(), static_cast<int32_t>(LoopbackPlayerEnd::kHost),
                                                 krtNetSocket::TResultDelegate()))
                return;
        }
        ok = true;
    }
    ~LoopbackPieceGame() {
        hostSockets.clear();
        remoteSockets.clear();
        CNetSocket_vexor::ClearAll();
        NetworkSession::destroy();
        Transmission::SetLinkCalls(nullptr);
        Links().clear();
        pairs.clear();
        GamePlay::get()->reset();
        for (auto end = ends.rbegin(); end != ends.rend(); ++end)
            (*end)->close();
        while (!ends.empty())
            ends.pop_back();
        krtQueueManager::SetDefault(krtQueueManager());
        SocketDestroy(0);
    }
    LoopbackPieceGame(const LoopbackPieceGame&) = delete;
    LoopbackPieceGame& operator=(const LoopbackPieceGame&) = delete;

    // The game-play keeper works on this end's game (every game has the same
    // id; getGame takes it from the API as the current game).
    void become(size_t end) {
        GamePlay::get()->useGameApi(ends[end]->api());
        GamePlay::get()->getGame();
    }
    // One end's frame of the online layer: its links into the packet session, delivered.
    void frame(size_t end) {
        become(end);
        GamePlay::get()->idle();
        NetworkSession::get()->update();
    }
    // The transports' pump, as the socket layer's callbacks run it.
    static void pump() { CommUDPEvent(nullptr, 0, nullptr); }
    uint64_t allocations() const {
        uint64_t total = static_cast<uint64_t>(allocator.mAllocs);
        for (const auto& end : ends)
            total += end->allocations();
        return total;
    }

private:
    // The link each game reaches a player by.
    using LinkMap = std::map<std::pair<const Vexor::GameManager::Game*, uint32_t>, NetGameLinkRefT*>;
    static LinkMap& Links() {
        static LinkMap links;
        return links;
    }
    static NetGameLinkRefT* LinkFor(const Transmission::Player* player) {
        auto found = Links().find({player->getGame(), player->getId()});
        return found != Links().end() ? found->second : nullptr;
    }
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
