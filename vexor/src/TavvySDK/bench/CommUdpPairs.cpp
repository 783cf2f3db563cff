// Reliable UDP transport against ENet on loopback, side by side: round trip
// of 64-byte reliable packets (median and p99 in counters) and throughput of
// 1200-byte reliable packets. Goal: round trip at most 2x ENet's median.
#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "bench/EnetPair.h"
#include "bench/RoundTripCounters.h"

namespace {

using BenchClock = std::chrono::steady_clock;

// Two ends of one connection in the same process, driven by the same thread. The ports are fixed,
// so only one pair should exist at a time; each benchmark holds its own as a local.
struct TavvyPair {
    CommUDPRef* a = nullptr;
    CommUDPRef* b = nullptr;
    bool open = false;
    explicit TavvyPair(int32_t width) {
        SocketCreate(0);
        a = CommUDPConstruct(width, 64, 64);
        b = CommUDPConstruct(width, 64, 64);
        // The two address strings mirror each other's ports and share the name after "#", so each
        // end points at the other.
        CommUDPConnect(a, "127.0.0.1:47811:47812#bench");
        CommUDPConnect(b, "127.0.0.1:47812:47811#bench");
        // Polls without sleeping until both ends are open. After ten seconds it gives up with
        // `open` still false, and the benchmarks then skip with an error instead of waiting for
        // packets.
        const auto deadline = BenchClock::now() + std::chrono::seconds(10);
        while (BenchClock::now() < deadline) {
            CommUDPEvent(nullptr, 0, nullptr);
            if (CommUDPStatus(a) == COMM_STATUS_OPEN && CommUDPStatus(b) == COMM_STATUS_OPEN) {
                open = true;
                break;
            }
        }
    }
    ~TavvyPair() {
        // Both ends go before the socket layer they were created on, the reverse of the
        // constructor's order.
        CommUDPDestroy(a);
        CommUDPDestroy(b);
        SocketDestroy(0);
    }
};

void BM_TavvyRoundTrip64(benchmark::State& state) {
    TavvyPair pair(256);
    if (!pair.open) {
        state.SkipWithError("transports did not open");
        return;
    }
    char packet[64] = {1};
    char buffer[256];
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = BenchClock::now();
        CommUDPSend(pair.a, packet, sizeof(packet), 0);
        bool echoed = false;
        // One thread plays both sides: it polls the transport, lets `b` send back what it
        // received, then looks for the echo at `a`. The sample therefore includes this busy
        // polling.
        while (!echoed) {
            CommUDPEvent(nullptr, 0, nullptr);
            if (CommUDPRecv(pair.b, buffer, sizeof(buffer), nullptr) > 0)
                CommUDPSend(pair.b, buffer, sizeof(packet), 0);
            echoed = CommUDPRecv(pair.a, buffer, sizeof(buffer), nullptr) > 0;
        }
        // The clock is read before push_back stores the sample, so growth of the vector stays out
        // of the figures handed to Percentiles.
        micros.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - start).count());
    }
    Percentiles(state, micros);
}

void BM_TavvyThroughput1200(benchmark::State& state) {
    TavvyPair pair(1200);
    if (!pair.open) {
        state.SkipWithError("transports did not open");
        return;
    }
    char packet[1200] = {2};
    char buffer[1300];
    const int kBurst = 200;
    for (auto _ : state) {
        int sent = 0;
        int received = 0;
        while (received < kBurst) {
            // Sends until the burst is out or the transport takes no more. In the second case
            // polling and draining below make progress and the outer loop tries again, so sending
            // and receiving interleave.
            while (sent < kBurst && CommUDPSend(pair.a, packet, sizeof(packet), 0) > 0)
                ++sent;
            CommUDPEvent(nullptr, 0, nullptr);
            while (CommUDPRecv(pair.b, buffer, sizeof(buffer), nullptr) > 0)
                ++received;
        }
    }
    // One iteration counts 200 * 1200 = 240000 payload bytes, without protocol overhead.
    state.SetBytesProcessed(state.iterations() * kBurst * static_cast<int64_t>(sizeof(packet)));
}

void BM_EnetRoundTrip64(benchmark::State& state) {
    EnetPair pair;
    if (pair.toClient == nullptr) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    char packet[64] = {1};
    std::vector<double> micros;
    ENetEvent event;
    for (auto _ : state) {
        const auto start = BenchClock::now();
        // ENet takes over the packet once it is queued, so it is not destroyed here. It goes out
        // when the client host is next serviced.
        enet_peer_send(pair.toServer, 0, enet_packet_create(packet, sizeof(packet), ENET_PACKET_FLAG_RELIABLE));
        bool echoed = false;
        while (!echoed) {
            // A timeout of 0 makes the call return at once, which matches the busy polling of the
            // other transport's loop.
            if (enet_host_service(pair.client, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
                echoed = true;
            }
            if (enet_host_service(pair.server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                // The received packet itself is sent back, which hands it to ENet again;
                // destroying it here as well would free it twice. The client's copy has no further
                // use and is destroyed on arrival.
                enet_peer_send(pair.toClient, 0, event.packet);
            }
        }
        micros.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - start).count());
    }
    Percentiles(state, micros);
}

void BM_EnetThroughput1200(benchmark::State& state) {
    EnetPair pair;
    if (pair.toClient == nullptr) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    char packet[1200] = {2};
    const int kBurst = 200;
    ENetEvent event;
    for (auto _ : state) {
        // ENet queues the whole burst up front, where the other benchmark has to stop when its
        // transport takes no more.
        for (int index = 0; index < kBurst; ++index)
            enet_peer_send(pair.toServer, 0, enet_packet_create(packet, sizeof(packet), ENET_PACKET_FLAG_RELIABLE));
        int received = 0;
        while (received < kBurst) {
            // The client must be serviced in every round as well: that sends its queued packets
            // and handles the acknowledgements.
            enet_host_service(pair.client, &event, 0);
            while (enet_host_service(pair.server, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                    ++received;
                }
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kBurst * static_cast<int64_t>(sizeof(packet)));
}

}  // namespace

// Fixed counts give both transports the same work: 2000 round trips leave about 20 samples above
// the p99, and 20 bursts make 4000 packets.
BENCHMARK(BM_TavvyRoundTrip64)->Iterations(2000);
BENCHMARK(BM_EnetRoundTrip64)->Iterations(2000);
BENCHMARK(BM_TavvyThroughput1200)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnetThroughput1200)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
