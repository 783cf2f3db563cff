// 10,000 messages of 32 bytes from a talker to its listener on loopback,
// against 10,000 reliable ENet packets of 32 bytes, client to server.
#include "NetBenchSupport.h"
#include "bench/EnetPair.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kBytes = 32;

struct Counter {
    int mReceived = 0;
    void AtListener(vdl::krtNetResponseParams*) { ++mReceived; }
    void AtTalker(vdl::krtNetResponseParams*) {}
};

void BM_EngineMessages(benchmark::State& state) {
    netbench::Kernel kernel;
    Counter counter;
    netbench::EnginePair pair("Data", &counter, &Counter::AtListener, &Counter::AtTalker);
    if (!pair.IsOnline()) {
        state.SkipWithError("the talker did not go online");
        return;
    }
    const vdl::krtNetData payload = vdl::krtNetMakeData<unsigned char>(nullptr, kBytes);
    for (auto _ : state) {
        counter.mReceived = 0;
        for (int message = 0; message < kMessages; ++message) pair.mTalker.Send(pair.mDesc, payload, 0);
        while (counter.mReceived < kMessages) netbench::Frame();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_EnetReliableMessages(benchmark::State& state) {
    EnetPair pair;
    if (pair.toClient == nullptr) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    uint8_t packet[kBytes] = {3};
    ENetEvent event;
    for (auto _ : state) {
        for (int message = 0; message < kMessages; ++message) {
            enet_peer_send(pair.toServer, 0, enet_packet_create(packet, sizeof packet, ENET_PACKET_FLAG_RELIABLE));
        }
        int received = 0;
        while (received < kMessages) {
            enet_host_service(pair.client, &event, 0);
            while (enet_host_service(pair.server, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                    ++received;
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

}  // namespace

BENCHMARK(BM_EngineMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnetReliableMessages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return netbench::RunNetBenchmarks(argc, argv); }
