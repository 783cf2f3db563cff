// The online piece path of one game on loopback, every player in this
// process: each remote player's engine socket cuts 1004 engine bytes into
// four type-116 pieces of 251 bytes; they go over the network library's game
// links (reliable UDP transport, one pair of ports a remote player), the
// host's game play pumps them into the packet session, whose update hands
// them to the router, and the host's engine sockets read them back with
// Receive. With 10 players the host relays every piece to the eight others,
// who read them off their links within the timed loop (their stand-in games
// are meshed, so each drops a body whose sender is not the link's player, as
// Transmission does). The anchor runs the same star over
// ENet: every client sends four reliable 251-byte packets to the server, which
// relays each to the other clients. Time per iteration is per 4 x (players -
// 1) pieces on both sides. Allocations per piece (operator new and the online
// SDK's allocators) are counted on the piece path only: ENet allocates with
// malloc, which nothing here counts. Goal: at most 2x ENet.
#include <benchmark/benchmark.h>

#include "BenchAllocations.h"
#include "bench/EnetPair.h"
#include "tests/TavvyTestSupport.h"

#include "iPhone/vexor/CNetSocket_vexor.h"
#include "iPhone/vexor/GamePlay.h"
#include "iPhone/vexor/NetworkSession.h"
#include "iPhone/vexor/Transmission.h"
#include "iPhone/vexor/tests/PeerGameFixture.h"

#include "krt/time/CQueueManager.h"

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;
using vdl::GR4::CNetSocket_vexor;
using vdl::GR4::GamePlay;
using vdl::GR4::NetworkSession;
using vdl::GR4::Transmission;
using vdl::krtNetSocket;
using vdl::krtQueueManager;

constexpr int kPiecesEach = 4;
constexpr int kMessage = kPiecesEach * CNetSocket_vexor::PIECE_DATA_MAX;
// The links as a game's connection manager makes them: the online layer's
// packet width (357) and the transport's 13 bytes, 32 slots each way, a link
// queue of 1024 bytes.
constexpr int32_t kWidth = 357 + 13;
constexpr int32_t kSlots = 32;
constexpr int32_t kLinkQueue = 1024;

// One player's side of the game: a hub-less game API whose local player it is.
class PlayerEnd : public vdl::GR4::test::PeerGameTest {
public:
    Game* open(uint32_t localId, uint32_t players) { return makeGame(localId, HOST, 0, {}, players); }
    Vexor::GameManager::GameManagerAPI* api() const { return mApi.get(); }
    uint64_t allocations() const { return static_cast<uint64_t>(mAllocator.mAllocs); }
    // The API goes while every end's allocator still lives: an API's records
    // may come from another end's allocator, the default at the time.
    void close() { mApi.reset(); }
    static constexpr uint32_t kHost = HOST;

private:
    void TestBody() override {}
};

// The link each game reaches a player by.
std::map<std::pair<const Vexor::GameManager::Game*, uint32_t>, NetGameLinkRefT*> gLinks;

NetGameLinkRefT* LinkFor(const Transmission::Player* player) {
    auto found = gLinks.find({player->getGame(), player->getId()});
    return found != gLinks.end() ? found->second : nullptr;
}

void Pump() { CommUDPEvent(nullptr, 0, nullptr); }

// Two transports connected to each other on loopback, each under a game link.
struct LinkPair {
    CommUDPRef* near = nullptr;
    CommUDPRef* far = nullptr;
    NetGameLinkRefT* nearLink = nullptr;
    NetGameLinkRefT* farLink = nullptr;
    bool open() {
        const unsigned nearPort = tavvytest::FreeLoopbackPort();
        const unsigned farPort = tavvytest::FreeLoopbackPort();
        if (nearPort == 0 || farPort == 0)
            return false;
        near = CommUDPConstruct(kWidth, kSlots, kSlots);
        far = CommUDPConstruct(kWidth, kSlots, kSlots);
        char address[64];
        std::snprintf(address, sizeof(address), "127.0.0.1:%u:%u#piece", nearPort, farPort);
        CommUDPConnect(near, address);
        std::snprintf(address, sizeof(address), "127.0.0.1:%u:%u#piece", farPort, nearPort);
        CommUDPConnect(far, address);
        const auto deadline = BenchClock::now() + std::chrono::seconds(10);
        while (CommUDPStatus(near) != COMM_STATUS_OPEN || CommUDPStatus(far) != COMM_STATUS_OPEN) {
            if (BenchClock::now() > deadline)
                return false;
            Pump();
        }
        nearLink = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(near), 0, kLinkQueue);
        farLink = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(far), 0, kLinkQueue);
        return nearLink != nullptr && farLink != nullptr;
    }
    ~LinkPair() {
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

// The game of `players` players, every end in this process, its links on loopback.
struct PieceMatch {
    krtQueueManager queues;
    std::vector<std::unique_ptr<PlayerEnd>> ends;  // [0] the host, then players 2 ..
    std::vector<Vexor::GameManager::Game*> games;
    std::vector<std::unique_ptr<LinkPair>> pairs;  // one a remote player
    std::vector<krtNetSocket> hostSockets;         // the host's, one a remote player
    std::vector<krtNetSocket> remoteSockets;       // each remote player's, to the host
    Transmission::LinkCalls calls = Transmission::NetworkLibraryCalls();
    bool ok = false;

    explicit PieceMatch(uint32_t players) {
        SocketCreate(0);
        if (!queues.Init(30))
            return;
        krtQueueManager::SetDefault(queues);
        for (uint32_t id = PlayerEnd::kHost; id < PlayerEnd::kHost + players; ++id) {
            ends.emplace_back(new PlayerEnd());
            games.push_back(ends.back()->open(id, players));
            if (games.back() == nullptr)
                return;
        }
        calls.linkForPlayer = &LinkFor;
        Transmission::SetLinkCalls(&calls);
        NetworkSession::get()->setState(1);
        for (size_t remote = 1; remote < ends.size(); ++remote) {
            pairs.emplace_back(new LinkPair());
            if (!pairs.back()->open())
                return;
            const uint32_t remoteId = PlayerEnd::kHost + static_cast<uint32_t>(remote);
            gLinks[{games[0], remoteId}] = pairs.back()->nearLink;
            gLinks[{games[remote], PlayerEnd::kHost}] = pairs.back()->farLink;
            become(0);
            hostSockets.emplace_back();
            if (!vdl::GR4::krtNetSocket_CreateTalker_vexor(&hostSockets.back(), static_cast<int32_t>(remoteId),
                                                           krtNetSocket::TResultDelegate()))
                return;
            become(remote);
            remoteSockets.emplace_back();
            if (!vdl::GR4::krtNetSocket_CreateTalker_vexor(&remoteSockets.back(),
                                                           static_cast<int32_t>(PlayerEnd::kHost),
                                                           krtNetSocket::TResultDelegate()))
                return;
        }
        ok = true;
    }
    ~PieceMatch() {
        hostSockets.clear();
        remoteSockets.clear();
        CNetSocket_vexor::ClearAll();
        NetworkSession::destroy();
        Transmission::SetLinkCalls(nullptr);
        gLinks.clear();
        pairs.clear();
        GamePlay::get()->reset();
        for (auto end = ends.rbegin(); end != ends.rend(); ++end)
            (*end)->close();
        while (!ends.empty())
            ends.pop_back();  // newest first: each restores the allocator before it
        krtQueueManager::SetDefault(krtQueueManager());
        SocketDestroy(0);
    }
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
    uint64_t allocations() const {
        uint64_t total = 0;
        for (const auto& end : ends)
            total += end->allocations();
        return total;
    }
};

void BM_PiecePath(benchmark::State& state) {
    const uint32_t players = static_cast<uint32_t>(state.range(0));
    PieceMatch match(players);
    if (!match.ok) {
        state.SkipWithError("the game or its loopback links did not open");
        return;
    }
    std::vector<uint8_t> message(kMessage);
    std::iota(message.begin(), message.end(), uint8_t(1));
    std::vector<uint8_t> received(2 * kMessage);
    const size_t remotes = match.remoteSockets.size();
    const uint64_t sdkBefore = gSdkAllocs + match.allocations();
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        for (size_t remote = 0; remote < remotes; ++remote) {
            match.become(remote + 1);
            match.remoteSockets[remote].Send(message.data(), kMessage);
        }
        std::vector<int> got(remotes, 0);
        size_t complete = 0;
        const auto deadline = BenchClock::now() + std::chrono::seconds(5);
        while (complete < remotes) {
            Pump();
            match.frame(0);
            for (size_t remote = 0; remote < remotes; ++remote) {
                if (got[remote] == kMessage)
                    continue;
                got[remote] += match.hostSockets[remote].Receive(received.data(), static_cast<int>(received.size()));
                if (got[remote] == kMessage)
                    ++complete;
            }
            if (players > 2) {
                for (size_t remote = 1; remote <= remotes; ++remote)
                    match.frame(remote);
            }
            if (BenchClock::now() > deadline)
                break;
        }
        if (complete < remotes) {
            state.SkipWithError("pieces were lost on the way");
            break;
        }
    }
    const double pieces = static_cast<double>(state.iterations()) * static_cast<double>(remotes * kPiecesEach);
    const double allocations = static_cast<double>((gSdkAllocs + match.allocations() - sdkBefore) +
                                                   (gNewCalls - newBefore));
    state.counters["allocs_per_piece"] = pieces > 0 ? allocations / pieces : 0;
    state.SetItemsProcessed(static_cast<int64_t>(pieces));
}
BENCHMARK(BM_PiecePath)->Arg(2)->Arg(10);

void BM_EnetPiecePath(benchmark::State& state) {
    const size_t clients = static_cast<size_t>(state.range(0)) - 1;
    EnetStar star(clients, 0);
    if (star.toClients.size() != clients) {
        state.SkipWithError("the ENet clients did not connect");
        return;
    }
    uint8_t piece[CNetSocket_vexor::PIECE_DATA_MAX];
    std::iota(piece, piece + sizeof(piece), uint8_t(1));
    const size_t target = clients * kPiecesEach;
    ENetEvent event;
    for (auto _ : state) {
        for (ENetHost* client : star.clients) {
            for (int index = 0; index < kPiecesEach; ++index)
                enet_peer_send(&client->peers[0], 0,
                               enet_packet_create(piece, sizeof(piece), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(client);
        }
        size_t got = 0;
        const auto deadline = BenchClock::now() + std::chrono::seconds(5);
        while (got < target && BenchClock::now() < deadline) {
            while (enet_host_service(star.server, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE)
                    continue;
                ++got;
                for (ENetPeer* peer : star.toClients) {
                    if (peer != event.peer)
                        enet_peer_send(peer, 0, event.packet);
                }
                if (event.packet->referenceCount == 0)
                    enet_packet_destroy(event.packet);
            }
            enet_host_flush(star.server);
            for (ENetHost* client : star.clients) {
                while (enet_host_service(client, &event, 0) > 0) {
                    if (event.type == ENET_EVENT_TYPE_RECEIVE)
                        enet_packet_destroy(event.packet);
                }
            }
        }
        if (got < target) {
            state.SkipWithError("ENet packets were lost on the way");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(target));
}
BENCHMARK(BM_EnetPiecePath)->Arg(2)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
