// An ENet server and client connected on loopback: the anchor of the
// benchmarks of reliable transports (bench only; nothing else links ENet).
// Servers bind an ephemeral port, so that runs side by side never meet on
// one.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <vector>

// An ENet server host on an ephemeral port of loopback with room for `peers`,
// its address in `address`; null when it does not open.
inline ENetHost* EnetLoopbackServer(size_t peers, ENetAddress* address) {
    enet_address_set_host(address, "127.0.0.1");
    address->port = 0;
    ENetHost* server = enet_host_create(address, peers, 1, 0, 0);
    if (server != nullptr && enet_socket_get_address(server->socket, address) != 0) {
        enet_host_destroy(server);
        return nullptr;
    }
    return server;
}

struct EnetPair {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
    EnetPair() {
        enet_initialize();
        ENetAddress address;
        server = EnetLoopbackServer(4, &address);
        if (server == nullptr)
            return;
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        if (client == nullptr)
            return;
        toServer = enet_host_connect(client, &address, 1, 0);
        ENetEvent event;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && toClient == nullptr) {
            enet_host_service(client, &event, 0);
            if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                toClient = event.peer;
        }
        for (int round = 0; round < 1000; ++round)
            enet_host_service(client, &event, 0);
    }
    ~EnetPair() {
        if (client != nullptr)
            enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
        enet_deinitialize();
    }
    EnetPair(const EnetPair&) = delete;
    EnetPair& operator=(const EnetPair&) = delete;
};

// An ENet server with `count` clients connected on loopback.
struct EnetStar {
    ENetHost* server = nullptr;
    std::vector<ENetHost*> clients;
    std::vector<ENetPeer*> toClients;  // the server's peers, in the order they connected
    explicit EnetStar(size_t count) {
        enet_initialize();
        ENetAddress address;
        server = EnetLoopbackServer(count, &address);
        if (server == nullptr)
            return;
        for (size_t index = 0; index < count; ++index) {
            ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
            if (client == nullptr)
                return;
            clients.push_back(client);
            enet_host_connect(client, &address, 1, 0);
        }
        ENetEvent event;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && toClients.size() < count) {
            for (ENetHost* client : clients) enet_host_service(client, &event, 0);
            if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                toClients.push_back(event.peer);
        }
        for (int round = 0; round < 200; ++round) {
            for (ENetHost* client : clients) enet_host_service(client, &event, 0);
            enet_host_service(server, &event, 0);
        }
    }
    ~EnetStar() {
        for (ENetHost* client : clients) enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
        enet_deinitialize();
    }
    EnetStar(const EnetStar&) = delete;
    EnetStar& operator=(const EnetStar&) = delete;
};
