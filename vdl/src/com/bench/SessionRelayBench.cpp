// A 100-byte match message broadcast by one of ten session clients through
// the host's relay to the nine others on loopback, one message at a time
// until all nine have it; against the same star over ENet: one client sends
// a reliable packet to the server, which sends it reliably to the nine other
// peers.
#include <cstring>

#include "NetBenchSupport.h"
#include "bench/EnetPair.h"
#include "com/comGameSession.h"
#include "com/comMatchMaking.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace {

constexpr int kClients = 10;
constexpr int kBytes = 100;

// One counter shared by the callbacks of all clients, so it gives the total of deliveries rather
// than who received them.
struct Delivery {
    int mReceived = 0;
    void AtClient(vdl::krtNetResponseParams*) { ++mReceived; }
};

// Runs frames until `done` holds or the limit is reached, with one last check after the final
// frame. The limit keeps a failed setup from hanging the benchmark.
template <class TDone>
bool FramesUntil(TDone done, int maxFrames = 5000) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (done()) return true;
        netbench::Frame();
    }
    return done();
}

void BM_SessionRelayBroadcast(benchmark::State& state) {
    // The kernel and the counter are declared before the sessions and containers, so they are
    // destroyed after them. The callbacks hold the counter's address, which must stay valid until
    // the clients are gone.
    netbench::Kernel kernel;
    Delivery delivery;
    {
        const vdl::krt::HashString<vdl::krt::CHStrMgrNS> match("Match");
        vdl::comMatchMaking none;
        vdl::comGameSession host;
        vdl::comGameSession_CreateLocalServer(&host, none, "Bench", kClients + 1, 0, "Host",
                                              vdl::comGameSession::TResultListener());
        // The host has to be connected before its port is read for the clients' address below.
        if (!FramesUntil([&] { return host.State() == vdl::comGameSession::eStateConnected; })) {
            state.SkipWithError("the host did not come up");
            return;
        }
        vdl::krtNetMsgDescContainer hostGame;
        host.CreateMsgDescContainer(&hostGame);
        hostGame.AddMsgVariable(match);
        vdl::comServerAddr address;
        address.Set("127.0.0.1", host.Get()->Connection().Port(), vdl::krtNetConnectionIdInvalid);
        vdl::comGameSession clients[kClients];
        vdl::krtNetMsgDescContainer games[kClients];
        for (int index = 0; index < kClients; ++index) {
            vdl::comGameSession_CreateLocalClient(&clients[index], &address, vdl::krtNetServiceIdInvalid, "Player",
                                                  vdl::comGameSession::TResultListener());
            clients[index].CreateMsgDescContainer(&games[index]);
            // Bound for every client, the sender included, though only nine deliveries are waited
            // for: the broadcast goes to the others.
            games[index].BindResponseVariable(match, vdl::TNetResponse(&delivery, &Delivery::AtClient));
        }
        // A connected session is not enough. The message variable must also have received its id
        // in each client's container before it can be used for sending.
        const bool ready = FramesUntil([&] {
            for (int index = 0; index < kClients; ++index) {
                if (clients[index].State() != vdl::comGameSession::eStateConnected ||
                    games[index][match].MsgId() == vdl::krtNetMsgIdNone) {
                    return false;
                }
            }
            return true;
        });
        if (!ready) {
            state.SkipWithError("the clients did not join");
            return;
        }
        // Further frames outside the timed loop give traffic left over from joining time to be
        // handled.
        for (int frame = 0; frame < 20; ++frame) netbench::Frame();
        // Built once, so that the timing covers the sending and not the making of the payload.
        vdl::krtNetData payload = vdl::krtNetMakeData<unsigned char>(nullptr, kBytes);
        for (auto _ : state) {
            // Reset before each send. The next message goes out only when nine deliveries have
            // been counted, so one message is under way at a time.
            delivery.mReceived = 0;
            clients[0].Broadcast(games[0][match], payload);
            while (delivery.mReceived < kClients - 1) netbench::Frame();
        }
        // One item is one broadcast message, not one of its nine deliveries.
        state.SetItemsProcessed(state.iterations());
    }
}
BENCHMARK(BM_SessionRelayBroadcast)->Unit(benchmark::kMicrosecond);

void BM_EnetRelayBroadcast(benchmark::State& state) {
    EnetStar star(kClients);
    if (star.toClients.size() != size_t(kClients)) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    // The server's peer of the sending client.
    ENetPeer* sender = nullptr;
    ENetEvent event;
    uint8_t packet[kBytes];
    std::memset(packet, 7, sizeof packet);
    // An untimed packet goes through first and the wait ends when the server has received it. It
    // is not relayed, so the clients see no extra delivery that the first timed round would count.
    enet_peer_send(&star.clients[0]->peers[0], 0, enet_packet_create(packet, sizeof packet, ENET_PACKET_FLAG_RELIABLE));
    while (sender == nullptr) {
        // ENet sends queued packets while a host is being serviced, so the client needs this call
        // as much as the server does. The timeout of 0 makes it return at once.
        enet_host_service(star.clients[0], &event, 0);
        while (sender == nullptr && enet_host_service(star.server, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                sender = event.peer;
                enet_packet_destroy(event.packet);
            }
        }
    }
    for (auto _ : state) {
        enet_peer_send(&star.clients[0]->peers[0], 0,
                       enet_packet_create(packet, sizeof packet, ENET_PACKET_FLAG_RELIABLE));
        int received = 0;
        while (received < kClients - 1) {
            // Client 0 expects no message, but servicing it sends its packet and handles the
            // acknowledgements.
            enet_host_service(star.clients[0], &event, 0);
            while (enet_host_service(star.server, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                for (ENetPeer* peer : star.toClients) {
                    // The peer that sent the message is left out, which leaves nine receivers.
                    if (peer == event.peer) continue;
                    // Each peer gets its own packet with a copy of the data, as ENet takes over a
                    // packet that is sent. The received packet remains the server's to destroy
                    // once the copies are made.
                    enet_peer_send(peer, 0, enet_packet_create(event.packet->data, event.packet->dataLength,
                                                               ENET_PACKET_FLAG_RELIABLE));
                }
                enet_packet_destroy(event.packet);
                // Puts the nine queued packets on the wire now instead of at the next service
                // call.
                enet_host_flush(star.server);
            }
            // Starts at 1 because client 0 is the sender. The count is the sum over the other
            // nine, and the round ends when it reaches 9.
            for (size_t index = 1; index < star.clients.size(); ++index) {
                while (enet_host_service(star.clients[index], &event, 0) > 0) {
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                        ++received;
                        enet_packet_destroy(event.packet);
                    }
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnetRelayBroadcast)->Unit(benchmark::kMicrosecond);

}  // namespace
int main(int argc, char** argv) { return netbench::RunNetBenchmarks(argc, argv); }
