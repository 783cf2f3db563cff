// Loopback pieces shared by the SDK benchmarks: a started hub whose
// redirector is a local port (alone, or with a fake redirector and server
// pumped beside it), and the bare loopback echo of a request and a reply of
// given sizes that round trips through the fake server are set against.
#pragma once

#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/vexorhub.h"
#include "online/FakeOnlineServer.h"

#include <TavvySDK/tavvysock/tavvylib.h>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// A started hub (plain, no QoS) whose redirector is on the given port.
inline Vexor::VexorHub* StartBenchHub(QX::Allocator::ICoreAllocator* allocator, uint16_t redirectorPort) {
    Vexor::VexorHub::InitParameters params;
    std::strcpy(params.ClientName, "bench");
    std::strcpy(params.ClientVersion, "1");
    std::strcpy(params.ClientSkuId, "bench");
    std::strcpy(params.ServiceName, "bench");
    params.Secure = false;
    params.EnableQos = false;
    std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
    params.RedirectorPortOverride = redirectorPort;
    Vexor::VexorHub* hub = nullptr;
    if (Vexor::VexorHub::initialize(&hub, params, allocator, nullptr, nullptr) != Vexor::ERR_OK) {
        Vexor::VexorHub::shutdown(hub);
        return nullptr;
    }
    return hub;
}

// A started hub with a fake redirector and server on loopback (the network
// library started by the caller); hub null when it did not start.
struct LoopbackOnline {
    explicit LoopbackOnline(QX::Allocator::ICoreAllocator* allocator)
        : hub(StartBenchHub(allocator, redirector.port())) {}
    ~LoopbackOnline() {
        if (hub != nullptr)
            Vexor::VexorHub::shutdown(hub);
    }
    LoopbackOnline(const LoopbackOnline&) = delete;
    LoopbackOnline& operator=(const LoopbackOnline&) = delete;

    // Both servers pumped, then the hub's idle.
    void pass() {
        redirector.pump(NetTick());
        server.pump(NetTick());
        hub->idle();
    }
    // The redirector names the server and the hub connects to it.
    void connect() {
        redirector.scriptRedirector("", 0x7F000001, server.port(), false);
        hub->getConnectionManager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false);
    }

    vexortest::FakeOnlineServer redirector;
    vexortest::FakeOnlineServer server;
    Vexor::VexorHub* hub;
};

// Request and reply bytes of the given sizes over a bare loopback TCP pair,
// echoed in the same thread.
inline void EchoRoundTrips(benchmark::State& state, size_t requestSize, size_t replySize) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int server = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::vector<uint8_t> request(requestSize, 0x11);
    std::vector<uint8_t> reply(replySize, 0x22);
    std::vector<uint8_t> in(4096);
    for (auto _ : state) {
        send(client, request.data(), request.size(), 0);
        for (size_t got = 0; got < request.size();)
            got += static_cast<size_t>(recv(server, in.data(), in.size(), 0));
        send(server, reply.data(), reply.size(), 0);
        for (size_t got = 0; got < reply.size();)
            got += static_cast<size_t>(recv(client, in.data(), in.size(), 0));
    }
    state.SetItemsProcessed(state.iterations());
    close(client);
    close(server);
    close(listener);
}

}  // namespace
