// The game link between two peer processes through the packet tunnel, as two
// game clients use it (connection manager, tunnel on a port of each, game
// port virtual through it), against an ENet pair split over two processes
// the same way. The far process echoes every packet: round trip of 64-byte
// reliable packets (median and p99 in counters) and throughput of 200
// 1024-byte reliable packets echoed back, 16 in flight (the transport's window
// set to hold them). Goal: at most 1.2x ENet.
//
// The tunnel enciphers every record (ARC4, a keystream per direction), so the
// ENet anchor of the goals carries the same protection as an ENet application
// adds it: each payload enciphered with libcrypto's RC4 (EVP, one context per
// direction, keyed once at connect) into the packet it sends, and deciphered
// in place on receive; the echo deciphers and enciphers again, as the far
// tunnel end does. The clear ENet pair stays beside it, reported without a
// goal, so that the cipher's cost stays visible. Every end checks that the
// echo it deciphered is what it sent.
//
// Both ENet ends wait for their host's next event in enet_host_service with
// a time-out, as ENet servers and clients are written (the service sends
// what is queued and sleeps in the kernel until a datagram comes), and then
// take what else waits without waiting. They used to call it with no
// time-out in a loop, which keeps both processes spinning on their cores and
// is not how the library is meant to be driven. The link ends pump as a host
// loop does for kSpin after their last progress (reading the tunnel's socket
// themselves, so the socket layer leaves it to them), then hand the socket
// back to its receive thread ('idle') and sleep until the link's arrival
// callback (run by the
// socket layer's receive thread once the tunnel pushed the records to the
// game port) or a time-out of kLinkWait, which bounds a notice lost on the
// way. Ends that only yielded between passes stayed runnable however long
// the other end took, so on a loaded machine every pass queued behind other
// work. The pair is timed from its ninth trip in a row answered without a
// time-out (a new link's first trips wait out the time-out at either end).
#include <benchmark/benchmark.h>

#include <enet/enet.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSmoke.h"
#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/game/connapi.h"
#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/game/netgameutil.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "bench/EnetPair.h"
#include "bench/RoundTripCounters.h"

namespace {

using BenchClock = std::chrono::steady_clock;

constexpr int32_t kGamePort = 3659;
// The tunnels' real ports, set once at start-up (before any far process is
// forked) from the process id, so that runs side by side do not meet on one
// port. The ENet echo binds an ephemeral port and tells it.
const uint16_t kPortBase = static_cast<uint16_t>(40000 + (getpid() % 5000) * 4);
const uint16_t kNearTunnel = kPortBase;
const uint16_t kFarTunnel = static_cast<uint16_t>(kPortBase + 1);
// How long a connection or a burst may take before the run gives up: a burst
// takes a fraction of a second, and the bound leaves room for a loaded
// machine, where the far process may wait long for a core.
constexpr std::chrono::seconds kWaitBound(20);
// Connection slots of the far ENet host, more than the client's retries in
// kWaitBound (one every 2 s).
constexpr size_t kEnetSlots = 16;
// How long an ENet end waits in its service for the next event (it returns
// as soon as one comes).
constexpr enet_uint32 kEnetWaitMs = 5;
// How long a tunnel end waits for its link's arrival callback: the link
// misses a notice that comes while its owner holds it, and the next pass
// after this wait finds the records.
constexpr std::chrono::milliseconds kLinkWait(kEnetWaitMs);
// How long an end keeps pumping after its last progress before it sleeps on
// the arrival callback: a round trip on loopback takes tens of microseconds,
// and a wake-up through the receive thread costs two thread switches a
// direction where pumping reads the tunnel's socket at once.
constexpr std::chrono::microseconds kSpin(100);
constexpr int kBurst = 200;
// The bulk payload, with room for the link's and the tunnel's headers.
constexpr int kBulk = 1024;
// Records in flight at once: the echo must not outrun the receive queues.
constexpr int kWindow = 16;
// A bulk record on the transport: the payload, the link's timing trailer (12
// bytes) and its kind byte.
constexpr int32_t kBulkOnTransport = kBulk + 13;

// True once the parent closed its end of `fd` (or died).
bool ParentGone(int fd) {
    struct pollfd entry = {fd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

// A payload of `size` bytes that tells a garbled echo from the original.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t index = 0; index < size; ++index)
        data[index] = static_cast<uint8_t>(index * 131 + 7);
    return data;
}

// The far process: runs `echo` until the parent closes the pipe, at most two minutes.
template <typename Echo>
pid_t SpawnFar(int* stopFd, Echo echo) {
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        alarm(120);
        close(pipes[1]);
        _exit(echo(pipes[0]));
    }
    close(pipes[0]);
    *stopFd = pipes[1];
    return child;
}

void StopFar(pid_t child, int stopFd) {
    close(stopFd);
    if (child > 0)
        waitpid(child, nullptr, 0);
}

// ---- Game link through the tunnel ----------------------------------------

// Arrival notices of one end's link, counted by its callback on the socket
// layer's receive thread.
struct Arrivals {
    std::mutex lock;
    std::condition_variable arrived;
    uint64_t count = 0;

    static void Notify(void* self, int32_t) {
        auto* arrivals = static_cast<Arrivals*>(self);
        {
            std::lock_guard<std::mutex> hold(arrivals->lock);
            ++arrivals->count;
        }
        arrivals->arrived.notify_one();
    }
    uint64_t seen() {
        std::lock_guard<std::mutex> hold(lock);
        return count;
    }
    // After a pass that moved nothing: within kSpin of the last progress
    // (`moved`) yields the core, as a host loop pumps; later sleeps until a
    // notice came after `since` was read, or the time-out.
    void idle(uint64_t since, BenchClock::time_point moved) {
        if (BenchClock::now() - moved < kSpin)
            std::this_thread::yield();
        else
            wait(since);
    }
    void wait(uint64_t since) {
        // The end stops reading the tunnel's socket: the socket layer's
        // receive thread, which the pumping may have left it to, reads it.
        if (tunnel != nullptr)
            SocketControl(tunnel, TavvyFourCC("idle"), 0, nullptr, nullptr);
        std::unique_lock<std::mutex> hold(lock);
        if (!arrived.wait_for(hold, kLinkWait, [&] { return count != since; })) {
            ++timeouts;
        }
    }
    // Waits that ran out; read by the owner only.
    uint64_t timeouts = 0;
    // The tunnel's socket, once linked.
    SocketT* tunnel = nullptr;
};

struct TunnelEnd {
    ConnApiRefT* ref = nullptr;
    NetGameLinkRefT* link = nullptr;
    int32_t peer = 0;
    Arrivals arrivals;

    // Both ends list the same two users; index 0 hosts.
    bool open(int index) {
        SocketCreate(0);
        SocketControl(nullptr, TavvyFourCC("vadd"), kGamePort, nullptr, nullptr);
        ref = ConnApiCreate2(kGamePort, 2, nullptr, nullptr, CommUDPConstructTransport);
        if (ref == nullptr)
            return false;
        ConnApiControl(ref, TavvyFourCC("auto"), 0, 0, nullptr);
        ConnApiControl(ref, TavvyFourCC("vset"), 0, 0, nullptr);
        // The links take records up to the bulk payload (240 bytes by default).
        ConnApiControl(ref, TavvyFourCC("mwid"), kBulk, 0, nullptr);
        char key[] = "bench-tunnel-key";
        ConnApiControl(ref, TavvyFourCC("tunl"), 1, index == 0 ? kNearTunnel : kFarTunnel, key);
        ConnApiOnline(ref, "Bench", index == 0 ? "near" : "far", nullptr);
        ConnApiUserInfoT users[2];
        std::memset(users, 0, sizeof(users));
        for (int user = 0; user < 2; ++user) {
            users[user].uAddr = 0x7F000001;
            users[user].uLocalAddr = 0x7F000001;
            users[user].uClientId = static_cast<uint32_t>(user + 1);
            users[user].uTunnelPort = user == 0 ? kNearTunnel : kFarTunnel;
            users[user].uLocalTunnelPort = users[user].uTunnelPort;
            std::strncpy(users[user].strName, user == 0 ? "near" : "far", sizeof(users[user].strName) - 1);
            std::strncpy(users[user].strUniqueId, user == 0 ? "uid-near" : "uid-far",
                         sizeof(users[user].strUniqueId) - 1);
        }
        if (index == 0)
            ConnApiHost(ref, users, 2, 0x5EED);
        else
            ConnApiConnect(ref, users, 2, 0x5EED);
        peer = 1 - index;
        const auto deadline = BenchClock::now() + kWaitBound;
        while (BenchClock::now() < deadline) {
            pump();
            const ConnApiClientT& client = ConnApiGetClientList(ref)->Clients[peer];
            if (client.GameInfo.eStatus == CONNAPI_STATUS_ACTV && client.pGameLinkRef != nullptr) {
                link = client.pGameLinkRef;
                // The transport's window (2,048 unacknowledged bytes by
                // default, eight records of the default width) is widened to
                // what this link keeps in flight, sixteen bulk records, as
                // ENet's window holds them: the helper hands the setting to
                // the transport.
                NetGameUtilControl(client.pGameUtilRef, TavvyFourCC("ulmt"), kWindow * kBulkOnTransport);
                NetGameLinkCallback(link, &arrivals, &Arrivals::Notify);
                SocketInfo(nullptr, TavvyFourCC("bndu"), index == 0 ? kNearTunnel : kFarTunnel, &arrivals.tunnel,
                           sizeof(arrivals.tunnel));
                return true;
            }
            // Sleeps between pumps while connecting, as the ENet pair's
            // connection waits in its service call: a forked far process
            // starts on its parent's core, and two ends that never block stay
            // there sharing it, slice by slice, until the load balancer moves
            // one (tens of milliseconds, the whole first burst).
            std::this_thread::sleep_for(kLinkWait);
        }
        return false;
    }
    // The manager destroys the link once the peer left: `link` follows it
    // and is null from then on.
    void pump() {
        ConnApiUpdate(ref);
        CommUDPEvent(nullptr, 0, nullptr);
        if (link != nullptr)
            link = ConnApiGetClientList(ref)->Clients[peer].pGameLinkRef;
    }
    // Queues one reliable game record of `length` bytes: above 0 when taken,
    // 0 while the link's queue is full, below 0 when the link refuses it.
    int32_t send(const uint8_t* data, int32_t length) {
        if (link == nullptr)
            return -1;
        alignas(8) uint8_t record[sizeof(GamePacketRecord)] = {};
        auto* head = reinterpret_cast<GamePacketRecord*>(record);
        head->length = static_cast<uint16_t>(length);
        head->kind = GAME_KIND_GAME;
        std::memcpy(head->payload, data, static_cast<size_t>(length));
        return NetGameLinkSend(link, head, 1);
    }
    // Hands each record that arrived to `take(payload, length)`: the link
    // gives as many at once as the buffer holds. The count handed.
    template <typename Take>
    int32_t recv(Take take) {
        if (link == nullptr)
            return 0;
        alignas(8) uint8_t buffer[4 * sizeof(GamePacketRecord)];
        const int32_t handed = NetGameLinkRecv(link, buffer, sizeof(buffer), 0);
        const int32_t headSize = static_cast<int32_t>(offsetof(GamePacketRecord, payload));
        int32_t count = 0;
        for (int32_t at = 0; at + headSize <= handed;) {
            const auto* head = reinterpret_cast<const GamePacketRecord*>(buffer + at);
            if (head->size < headSize || at + head->size > handed)
                break;
            take(head->payload, static_cast<int32_t>(head->length));
            at += head->size;
            ++count;
        }
        return count;
    }
    void close() {
        if (ref != nullptr) {
            ConnApiDisconnect(ref);
            ConnApiDestroy(ref);
        }
        SocketDestroy(0);
    }
};

int TunnelEcho(int stopFd) {
    TunnelEnd end;
    if (!end.open(1))
        return 1;
    std::vector<std::vector<uint8_t>> backlog;
    auto keep = [&](const uint8_t* payload, int32_t length) { backlog.emplace_back(payload, payload + length); };
    bool linked = true;
    BenchClock::time_point lastMoved = BenchClock::now();
    while (linked && !ParentGone(stopFd)) {
        // As the ENet echo serves its host until a call finds nothing, the
        // parent is checked only after a pass that moved no record.
        bool moved = true;
        uint64_t seen = 0;
        while (moved) {
            seen = end.arrivals.seen();
            end.pump();
            if (end.link == nullptr) {
                linked = false;
                break;
            }
            int32_t taken = 0;
            for (int32_t count; (count = end.recv(keep)) > 0;)
                taken += count;
            size_t sent = 0;
            while (sent < backlog.size() &&
                   end.send(backlog[sent].data(), static_cast<int32_t>(backlog[sent].size())) > 0)
                ++sent;
            backlog.erase(backlog.begin(), backlog.begin() + static_cast<std::ptrdiff_t>(sent));
            moved = taken > 0 || sent > 0;
            if (moved)
                lastMoved = BenchClock::now();
        }
        end.arrivals.idle(seen, lastMoved);
    }
    end.close();
    return 0;
}

struct TunnelPair {
    TunnelEnd near;
    pid_t far = -1;
    int stopFd = -1;
    bool open = false;
    TunnelPair() {
        far = SpawnFar(&stopFd, TunnelEcho);
        open = far > 0 && near.open(0) && echoed();
    }
    // Records there and back, untimed, until eight in a row came back on the
    // link's arrival callback: the far end may still be opening its side
    // when this one is linked, and the first trips of a new link wait out
    // the time-out at either end (some 30 ms in all).
    bool echoed() {
        const std::vector<uint8_t> packet = Pattern(64);
        const int32_t size = static_cast<int32_t>(packet.size());
        const auto deadline = BenchClock::now() + kWaitBound;
        for (int prompt = 0; prompt < 8;) {
            while (near.send(packet.data(), size) == 0)
                near.pump();
            const auto sent = BenchClock::now();
            const uint64_t timeouts = near.arrivals.timeouts;
            int32_t back = 0;
            while (back == 0) {
                if (BenchClock::now() > deadline)
                    return false;
                const uint64_t seen = near.arrivals.seen();
                near.pump();
                back = near.recv([](const uint8_t*, int32_t) {});
                if (back == 0)
                    near.arrivals.idle(seen, sent);
            }
            prompt = near.arrivals.timeouts == timeouts ? prompt + 1 : 0;
        }
        return true;
    }
    ~TunnelPair() {
        near.close();
        StopFar(far, stopFd);
    }
};

void BM_TunnelLinkRoundTrip64(benchmark::State& state) {
    TunnelPair pair;
    if (!pair.open) {
        state.SkipWithError("the game link through the tunnel did not open");
        return;
    }
    const std::vector<uint8_t> packet = Pattern(64);
    const int32_t size = static_cast<int32_t>(packet.size());
    bool garbled = false;
    auto check = [&](const uint8_t* payload, int32_t length) {
        garbled = garbled || length != size || std::memcmp(payload, packet.data(), packet.size()) != 0;
    };
    std::vector<double> micros;
    const CRunQueueWait waited(pair.far);
    const uint64_t timeoutsBefore = pair.near.arrivals.timeouts;
    for (auto _ : state) {
        if (garbled)
            break;
        const auto start = BenchClock::now();
        while (pair.near.send(packet.data(), size) == 0)
            pair.near.pump();
        for (uint64_t seen = pair.near.arrivals.seen(); pair.near.pump(), pair.near.recv(check) == 0;
             seen = pair.near.arrivals.seen())
            pair.near.arrivals.idle(seen, start);
        micros.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - start).count());
    }
    waited.Count(state);
    // Waits of the near end that ran out rather than end on a notice.
    state.counters["wait_timeouts"] = double(pair.near.arrivals.timeouts - timeoutsBefore);
    if (garbled)
        state.SkipWithError("the echo differs from what was sent");
    else
        Percentiles(state, micros);
}

void BM_TunnelLinkThroughput1024(benchmark::State& state) {
    TunnelPair pair;
    if (!pair.open) {
        state.SkipWithError("the game link through the tunnel did not open");
        return;
    }
    const std::vector<uint8_t> packet = Pattern(kBulk);
    const int32_t size = static_cast<int32_t>(packet.size());
    int received = 0;
    bool garbled = false;
    auto count = [&](const uint8_t* payload, int32_t length) {
        garbled = garbled || length != size || std::memcmp(payload, packet.data(), packet.size()) != 0;
        ++received;
    };
    bool stopped = false;
    bool refused = false;
    const uint64_t timeoutsBefore = pair.near.arrivals.timeouts;
    for (auto _ : state) {
        if (stopped || refused || garbled)
            break;
        int sent = 0;
        received = 0;
        const auto deadline = BenchClock::now() + kWaitBound;
        BenchClock::time_point lastMoved = BenchClock::now();
        while (received < kBurst && !refused) {
            while (sent < kBurst && sent - received < kWindow) {
                const int32_t taken = pair.near.send(packet.data(), size);
                refused = taken < 0;
                if (taken <= 0)
                    break;
                ++sent;
            }
            const uint64_t seen = pair.near.arrivals.seen();
            pair.near.pump();
            const int before = received;
            while (pair.near.recv(count) > 0) {
            }
            if (received != before)
                lastMoved = BenchClock::now();
            else
                pair.near.arrivals.idle(seen, lastMoved);
            if (BenchClock::now() > deadline) {
                stopped = true;
                break;
            }
        }
    }
    state.counters["wait_timeouts"] = double(pair.near.arrivals.timeouts - timeoutsBefore);
    if (refused)
        state.SkipWithError("the link refuses the records");
    else if (garbled)
        state.SkipWithError("the echo differs from what was sent");
    else if (stopped)
        state.SkipWithError("the echoes stopped");
    else
        state.SetBytesProcessed(state.iterations() * 2 * kBurst * static_cast<int64_t>(packet.size()));
}

// ---- ENet, split the same way --------------------------------------------

// RC4 is in OpenSSL 3's legacy provider. Loading a provider by name keeps the
// default one from loading itself, so both are loaded. Null when the library
// offers no RC4.
const EVP_CIPHER* Rc4() {
    static EVP_CIPHER* const cipher = []() -> EVP_CIPHER* {
        if (OSSL_PROVIDER_load(nullptr, "legacy") == nullptr || OSSL_PROVIDER_load(nullptr, "default") == nullptr)
            return nullptr;
        return EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    }();
    return cipher;
}

// The keys both ends know, one per direction.
constexpr uint8_t kNearToFarKey[16] = {'b', 'e', 'n', 'c', 'h', '-', 'n', 'e', 'a', 'r', '-', 't', 'o', '-', 'f', 'r'};
constexpr uint8_t kFarToNearKey[16] = {'b', 'e', 'n', 'c', 'h', '-', 'f', 'a', 'r', '-', 't', 'o', '-', 'n', 'e', 'r'};

// One end's ciphers of one peer: a keystream per direction, running over the
// reliable channel's packets in their order. With `on` false the payloads go
// as they are (the clear pair).
struct EnetCipher {
    bool on = false;
    EVP_CIPHER_CTX* send = nullptr;
    EVP_CIPHER_CTX* recv = nullptr;
    // Payload bytes enciphered and deciphered.
    int64_t bytes = 0;

    EnetCipher() = default;
    EnetCipher(const EnetCipher&) = delete;
    EnetCipher& operator=(const EnetCipher&) = delete;
    ~EnetCipher() { reset(); }

    void reset() {
        EVP_CIPHER_CTX_free(send);
        EVP_CIPHER_CTX_free(recv);
        send = recv = nullptr;
    }
    // Keys both directions at connect; false when libcrypto fails.
    bool key(bool nearEnd) {
        reset();
        if (!on)
            return true;
        const EVP_CIPHER* rc4 = Rc4();
        send = EVP_CIPHER_CTX_new();
        recv = EVP_CIPHER_CTX_new();
        return rc4 != nullptr && send != nullptr && recv != nullptr &&
               EVP_CipherInit_ex2(send, rc4, nearEnd ? kNearToFarKey : kFarToNearKey, nullptr, 1, nullptr) == 1 &&
               EVP_CipherInit_ex2(recv, rc4, nearEnd ? kFarToNearKey : kNearToFarKey, nullptr, 0, nullptr) == 1;
    }
    bool apply(EVP_CIPHER_CTX* context, uint8_t* out, const uint8_t* in, size_t size) {
        int written = 0;
        if (!on) {
            if (out != in)
                std::memcpy(out, in, size);
            return true;
        }
        bytes += static_cast<int64_t>(size);
        return EVP_CipherUpdate(context, out, &written, in, static_cast<int>(size)) == 1 &&
               written == static_cast<int>(size);
    }
    // A reliable packet holding `data` enciphered, or null.
    ENetPacket* seal(const void* data, size_t size) {
        ENetPacket* packet = enet_packet_create(nullptr, size, ENET_PACKET_FLAG_RELIABLE);
        if (packet != nullptr && !apply(send, packet->data, static_cast<const uint8_t*>(data), size)) {
            enet_packet_destroy(packet);
            return nullptr;
        }
        return packet;
    }
    // Enciphers a packet in place for sending.
    bool seal(ENetPacket* packet) { return apply(send, packet->data, packet->data, packet->dataLength); }
    // Deciphers a received packet in place.
    bool open(ENetPacket* packet) { return apply(recv, packet->data, packet->data, packet->dataLength); }
};

// The far end: binds an ephemeral port of loopback and writes it to
// `portFd`, then reads each packet (deciphered) and sends it back
// (enciphered).
int EnetEcho(int stopFd, int portFd, bool ciphered) {
    enet_initialize();
    ENetAddress address;
    // Room for the client's retries: a retry made while an earlier attempt
    // still holds a slot must find another one free.
    ENetHost* server = EnetLoopbackServer(kEnetSlots, &address);
    const bool told = server != nullptr && write(portFd, &address.port, sizeof address.port) == sizeof address.port;
    close(portFd);
    if (!told) {
        if (server != nullptr)
            enet_host_destroy(server);
        enet_deinitialize();
        return 1;
    }
    EnetCipher cipher;
    cipher.on = ciphered;
    int failed = 0;
    ENetEvent event;
    ENetPeer* client = nullptr;
    while (failed == 0 && !ParentGone(stopFd)) {
        for (int served = enet_host_service(server, &event, kEnetWaitMs); served > 0;
             served = enet_host_service(server, &event, 0)) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                client = event.peer;
                if (!cipher.key(false))
                    failed = 2;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE && client != nullptr && event.peer == client &&
                       cipher.open(event.packet) && cipher.seal(event.packet)) {
                enet_peer_send(client, 0, event.packet);
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
    }
    enet_host_destroy(server);
    enet_deinitialize();
    return failed;
}

// The port the far ENet echo wrote to `fd`, waited for at most kWaitBound;
// false when it closed the pipe first (it did not bind) or took longer.
bool ReadPort(int fd, enet_uint16* port) {
    struct pollfd entry = {fd, POLLIN, 0};
    const int waitMs = static_cast<int>(std::chrono::milliseconds(kWaitBound).count());
    return poll(&entry, 1, waitMs) > 0 && read(fd, port, sizeof *port) == sizeof *port;
}

struct EnetSplitPair {
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    EnetCipher cipher;
    pid_t far = -1;
    int stopFd = -1;
    bool open = false;
    // Set when the echo deciphered is not what was sent.
    bool garbled = false;
    explicit EnetSplitPair(bool ciphered) {
        cipher.on = ciphered;
        // Loaded before the fork, so that both processes have the cipher.
        if (ciphered && Rc4() == nullptr)
            return;
        int port[2];
        if (pipe(port) != 0)
            return;
        far = SpawnFar(&stopFd, [ciphered, port](int fd) {
            close(port[0]);
            return EnetEcho(fd, port[1], ciphered);
        });
        close(port[1]);
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        const bool told = far > 0 && ReadPort(port[0], &address.port);
        close(port[0]);
        if (!told)
            return;
        enet_initialize();
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetEvent event;
        const auto deadline = BenchClock::now() + kWaitBound;
        // A connect lost on a loaded machine: connect again until it answers.
        while (client != nullptr && !open && BenchClock::now() < deadline) {
            toServer = enet_host_connect(client, &address, 1, 0);
            const auto retry = BenchClock::now() + std::chrono::seconds(2);
            while (!open && BenchClock::now() < retry) {
                if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                    open = true;
            }
            if (!open)
                enet_peer_reset(toServer);
        }
        open = open && cipher.key(true);
    }
    ~EnetSplitPair() {
        if (client != nullptr) {
            enet_host_destroy(client);
            enet_deinitialize();
        }
        StopFar(far, stopFd);
    }
    bool send(const void* data, size_t size) {
        ENetPacket* packet = cipher.seal(data, size);
        return packet != nullptr && enet_peer_send(toServer, 0, packet) == 0;
    }
    // Deciphers an echo and checks it against what was sent, then frees it.
    void take(ENetPacket* packet, const void* sent, size_t size) {
        if (!cipher.open(packet) || packet->dataLength != size || std::memcmp(packet->data, sent, size) != 0)
            garbled = true;
        enet_packet_destroy(packet);
    }
    // Wire bytes of this end, both ways.
    void count(benchmark::State& state) const {
        if (client == nullptr)
            return;
        const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["wire_out_B"] = client->totalSentData / iterations;
        state.counters["wire_in_B"] = client->totalReceivedData / iterations;
        state.counters["ciphered_B"] = static_cast<double>(cipher.bytes) / iterations;
    }
};

bool EnetUnusable(benchmark::State& state, const EnetSplitPair& pair) {
    if (pair.cipher.on && Rc4() == nullptr)
        state.SkipWithError("libcrypto offers no RC4 (legacy provider)");
    else if (!pair.open)
        state.SkipWithError("ENet did not connect");
    return !pair.open;
}

void EnetSplitRoundTrip64(benchmark::State& state, bool ciphered) {
    EnetSplitPair pair(ciphered);
    if (EnetUnusable(state, pair))
        return;
    const std::vector<uint8_t> packet = Pattern(64);
    std::vector<double> micros;
    ENetEvent event;
    bool failed = false;
    const CRunQueueWait waited(pair.far);
    for (auto _ : state) {
        if (failed || pair.garbled)
            break;
        const auto start = BenchClock::now();
        failed = !pair.send(packet.data(), packet.size());
        bool echoed = false;
        while (!failed && !echoed) {
            if (enet_host_service(pair.client, &event, kEnetWaitMs) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                pair.take(event.packet, packet.data(), packet.size());
                echoed = true;
            }
        }
        micros.push_back(std::chrono::duration<double, std::micro>(BenchClock::now() - start).count());
    }
    waited.Count(state);
    if (failed)
        state.SkipWithError("a packet was not sent");
    else if (pair.garbled)
        state.SkipWithError("the deciphered echo differs from what was sent");
    else
        Percentiles(state, micros);
    pair.count(state);
}

void EnetSplitThroughput1024(benchmark::State& state, bool ciphered) {
    EnetSplitPair pair(ciphered);
    if (EnetUnusable(state, pair))
        return;
    const std::vector<uint8_t> packet = Pattern(kBulk);
    ENetEvent event;
    bool stopped = false;
    bool failed = false;
    for (auto _ : state) {
        if (stopped || failed || pair.garbled)
            break;
        int sent = 0;
        int received = 0;
        const auto deadline = BenchClock::now() + kWaitBound;
        while (received < kBurst && !failed) {
            for (; sent < kBurst && sent - received < kWindow && !failed; ++sent)
                failed = !pair.send(packet.data(), packet.size());
            if (BenchClock::now() > deadline) {
                stopped = true;
                break;
            }
            for (int served = enet_host_service(pair.client, &event, kEnetWaitMs); served > 0;
                 served = enet_host_service(pair.client, &event, 0)) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    pair.take(event.packet, packet.data(), packet.size());
                    ++received;
                }
            }
        }
    }
    if (failed)
        state.SkipWithError("a packet was not sent");
    else if (pair.garbled)
        state.SkipWithError("the deciphered echo differs from what was sent");
    else if (stopped)
        state.SkipWithError("the echoes stopped");
    else
        state.SetBytesProcessed(state.iterations() * 2 * kBurst * static_cast<int64_t>(packet.size()));
    pair.count(state);
}

void BM_EnetSplitRc4RoundTrip64(benchmark::State& state) { EnetSplitRoundTrip64(state, true); }
void BM_EnetSplitRc4Throughput1024(benchmark::State& state) { EnetSplitThroughput1024(state, true); }
void BM_EnetSplitRoundTrip64(benchmark::State& state) { EnetSplitRoundTrip64(state, false); }
void BM_EnetSplitThroughput1024(benchmark::State& state) { EnetSplitThroughput1024(state, false); }

}  // namespace

BENCHMARK(BM_TunnelLinkRoundTrip64)->Iterations(vdlbench::FixedIterations(2000))->UseRealTime();
BENCHMARK(BM_EnetSplitRc4RoundTrip64)->Iterations(vdlbench::FixedIterations(2000))->UseRealTime();
BENCHMARK(BM_EnetSplitRoundTrip64)->Iterations(vdlbench::FixedIterations(2000))->UseRealTime();
BENCHMARK(BM_TunnelLinkThroughput1024)->Iterations(vdlbench::FixedIterations(20))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnetSplitRc4Throughput1024)->Iterations(vdlbench::FixedIterations(20))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnetSplitThroughput1024)->Iterations(vdlbench::FixedIterations(20))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
