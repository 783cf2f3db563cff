// An ENet server and client connected on loopback: the anchor of the
// benchmarks of reliable transports (bench only; nothing else links ENet).
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <vector>

struct EnetPair {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
    explicit EnetPair(enet_uint16 port = 47821) {
        enet_initialize();
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        server = enet_host_create(&address, 4, 1, 0, 0);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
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
        enet_host_destroy(client);
        enet_host_destroy(server);
        enet_deinitialize();
    }
    EnetPair(const EnetPair&) = delete;
    EnetPair& operator=(const EnetPair&) = delete;
};

// An ENet server with `count` clients connected on loopback; port 0 binds an
// ephemeral port.
struct EnetStar {
    ENetHost* server = nullptr;
    std::vector<ENetHost*> clients;
    std::vector<ENetPeer*> toClients;  // the server's peers, in the order they connected
    EnetStar(size_t count, enet_uint16 port) {
        enet_initialize();
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        server = enet_host_create(&address, count, 1, 0, 0);
        if (server != nullptr && address.port == 0)
            enet_socket_get_address(server->socket, &address);
        for (size_t index = 0; index < count; ++index) {
            clients.push_back(enet_host_create(nullptr, 1, 1, 0, 0));
            enet_host_connect(clients.back(), &address, 1, 0);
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
        enet_host_destroy(server);
        enet_deinitialize();
    }
    EnetStar(const EnetStar&) = delete;
    EnetStar& operator=(const EnetStar&) = delete;
};
