// The online piece path of one game on loopback, every player in this
// process: each remote player's engine socket cuts 1004 engine bytes into
// four type-116 pieces of 251 bytes; they go over the network library's game
// links (reliable UDP transport, one pair of ports a remote player), the
// host's game play pumps them into the packet session, whose update hands
// them to the router, and the host's engine sockets read them back with
// Receive. With 10 players the host relays every piece to the eight others,
// and a round ends only when each of them has read its 32 relayed records off
// its link (its stand-in game is meshed and would drop a body whose sender is
// not the link's player, as Transmission does, so the records are read and
// counted at the link). The anchor runs the same star over ENet: every
// client sends four reliable 251-byte packets to the server, which relays
// each to the other clients, and a round ends when every client has its
// relayed packets. Time per iteration is per 4 x (players - 1) pieces on both
// sides. Allocations per piece (operator new and the online SDK's allocators)
// are counted on the piece path only: ENet allocates with malloc, which
// nothing here counts. Goal: at most 2x ENet.
#include <benchmark/benchmark.h>

#include "BenchAllocations.h"
#include "bench/EnetPair.h"

#include "online/client/tests/LoopbackPieceGame.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;
using vdl::GR4::CNetSocket_vexor;
using vdl::GR4::test::LoopbackPieceGame;

constexpr int kPiecesEach = 4;
constexpr int kMessage = kPiecesEach * CNetSocket_vexor::PIECE_DATA_MAX;

void Pump() { LoopbackPieceGame::pump(); }

void BM_PiecePath(benchmark::State& state) {
    const uint32_t players = static_cast<uint32_t>(state.range(0));
    LoopbackPieceGame match(players);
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
    // Records each remote player is relayed a round: the other players' pieces.
    const int relayedEach = players > 2 ? static_cast<int>(remotes - 1) * kPiecesEach : 0;
    std::vector<uint8_t> records(4096);
    // Made once: the counter above counts what the piece path allocates.
    std::vector<int> got(remotes, 0);
    std::vector<int> relayed(remotes, 0);
    for (auto _ : state) {
        for (size_t remote = 0; remote < remotes; ++remote) {
            match.become(remote + 1);
            match.remoteSockets[remote].Send(message.data(), kMessage);
        }
        std::fill(got.begin(), got.end(), 0);
        std::fill(relayed.begin(), relayed.end(), 0);
        size_t complete = relayedEach > 0 ? 0 : remotes;
        const auto deadline = BenchClock::now() + std::chrono::seconds(5);
        while (complete < 2 * remotes) {
            Pump();
            match.frame(0);
            for (size_t remote = 0; remote < remotes; ++remote) {
                if (got[remote] == kMessage)
                    continue;
                got[remote] += match.hostSockets[remote].Receive(received.data(), static_cast<int>(received.size()));
                if (got[remote] == kMessage)
                    ++complete;
            }
            for (size_t remote = 0; remote < remotes && relayedEach > 0; ++remote) {
                if (relayed[remote] == relayedEach)
                    continue;
                int32_t handed = 0;
                while ((handed = NetGameLinkRecv(match.pairs[remote]->farLink, records.data(),
                                                 static_cast<int32_t>(records.size()), 0)) > 0) {
                    for (int32_t offset = 0; offset + 8 <= handed;) {
                        const auto* record = reinterpret_cast<const GamePacketRecord*>(records.data() + offset);
                        if (record->length > vdl::GR4::Transmission::BODY_HEADER)
                            ++relayed[remote];
                        offset += record->size > 0 ? record->size : handed;
                    }
                }
                if (relayed[remote] == relayedEach)
                    ++complete;
            }
            if (BenchClock::now() > deadline)
                break;
        }
        if (complete < 2 * remotes) {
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
    EnetStar star(clients);
    if (star.toClients.size() != clients) {
        state.SkipWithError("the ENet clients did not connect");
        return;
    }
    uint8_t piece[CNetSocket_vexor::PIECE_DATA_MAX];
    std::iota(piece, piece + sizeof(piece), uint8_t(1));
    const size_t target = clients * kPiecesEach;
    // Packets each client is relayed a round.
    const size_t relayedEach = (clients - 1) * kPiecesEach;
    ENetEvent event;
    for (auto _ : state) {
        for (ENetHost* client : star.clients) {
            for (int index = 0; index < kPiecesEach; ++index)
                enet_peer_send(&client->peers[0], 0,
                               enet_packet_create(piece, sizeof(piece), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(client);
        }
        size_t got = 0;
        size_t relayed = 0;
        const auto deadline = BenchClock::now() + std::chrono::seconds(5);
        while ((got < target || relayed < clients * relayedEach) && BenchClock::now() < deadline) {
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
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                        ++relayed;
                        enet_packet_destroy(event.packet);
                    }
                }
            }
        }
        if (got < target || relayed < clients * relayedEach) {
            state.SkipWithError("ENet packets were lost on the way");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(target));
}
BENCHMARK(BM_EnetPiecePath)->Arg(2)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
