// Peers as separate processes, each in a network namespace of its own on one
// bridge (10.77.0.0/24), all binding the same game and tunnel ports as real
// devices do. The test makes a user and network namespace holding the bridge
// (so no root is needed where unprivileged namespaces are allowed), forks one
// process per peer into a network namespace of its own and joins it to the
// bridge with a veth pair. Skipped with a message where namespaces are refused.
//
// The peers run on the library's own clock: connect requests are resent every
// second and attempts end after ten, far beyond what a bridge between
// namespaces needs; every wait is bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/game/connapi.h"
#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/game/netgameutil.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"

namespace {

constexpr int kMaxPeers = 4;
// Exit codes of the namespace holder and the peers besides a peer's failed step.
constexpr int kNamespaceRefused = 77;
constexpr int kSetupFailed = 78;
constexpr int kPeerHung = 79;

constexpr uint32_t PeerAddr(int index) {
    return 0x0A4D0001u + static_cast<uint32_t>(index);  // 10.77.0.1, .2, ...
}

// Shared by the test and every process it forks (an anonymous shared mapping
// made before the first fork).
struct Board {
    std::atomic<int> finished;  // peers whose own checks are done
    char notes[kMaxPeers][512];
    char holder[256];           // why the namespaces could not be made
};

using PeerMain = int (*)(int index, int peers, Board* board);

void Note(Board* board, int index, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(board->notes[index], sizeof(board->notes[index]), format, args);
    va_end(args);
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool WriteFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Waits for `child` within the generous bound of the test helpers; kills it
// when it hangs. The child's exit code, or kPeerHung.
int Reap(pid_t child) {
    int status = 0;
    if (!tavvytest::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; })) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return kPeerHung;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kPeerHung;
}

// One peer: a network namespace of its own, then its address on the veth end
// that the holder moved in, then the scenario.
int RunPeer(int index, int peers, Board* board, PeerMain main, int readyFd, int goFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a holder that was killed takes its peers along
    if (unshare(CLONE_NEWNET) != 0)
        return kSetupFailed;
    char byte = 1;
    if (write(readyFd, &byte, 1) != 1 || read(goFd, &byte, 1) != 1 || byte != 1)
        return kSetupFailed;
    char setup[256];
    std::snprintf(setup, sizeof(setup),
                  "ip link set lo up && ip addr add 10.77.0.%d/24 brd + dev eth0 && ip link set eth0 up && "
                  "ip route add default dev eth0",
                  index + 1);
    if (!Shell(setup))
        return kSetupFailed;
    return main(index, peers, board);
}

// The namespace holder: a user namespace (mapping the caller to root inside)
// with a network namespace holding the bridge, and the peers below it.
int RunHolder(int peers, Board* board, PeerMain main) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            std::snprintf(board->holder, sizeof(board->holder), "the user namespace's id maps were refused");
            return kNamespaceRefused;
        }
    } else {
        // A process with helper threads (ThreadSanitizer's) cannot make a user
        // namespace; one that may make network namespaces needs none.
        const int userError = errno;
        if (unshare(CLONE_NEWNET) != 0) {
            std::snprintf(board->holder, sizeof(board->holder), "user namespace: %s; network namespace: %s",
                          std::strerror(userError), std::strerror(errno));
            return kNamespaceRefused;
        }
    }
    if (!Shell("ip link set lo up && ip link add br0 type bridge && ip link set br0 up"))
        return kSetupFailed;
    std::vector<pid_t> children;
    int result = 0;
    for (int index = 0; index < peers && result == 0; ++index) {
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return kSetupFailed;
        const pid_t child = fork();
        if (child < 0)
            return kSetupFailed;
        if (child == 0) {
            close(ready[0]);
            close(go[1]);
            _exit(RunPeer(index, peers, board, main, ready[1], go[0]));
        }
        close(ready[1]);
        close(go[0]);
        children.push_back(child);
        char byte = 0;
        bool joined = read(ready[0], &byte, 1) == 1;
        if (joined) {
            char link[256];
            std::snprintf(link, sizeof(link),
                          "ip link add hub%d type veth peer name eth0 netns %d && ip link set hub%d master br0 && "
                          "ip link set hub%d up",
                          index, static_cast<int>(child), index, index);
            joined = Shell(link);
        }
        byte = joined ? 1 : 0;
        if (write(go[1], &byte, 1) != 1 || !joined)
            result = kSetupFailed;
        close(ready[0]);
        close(go[1]);
    }
    for (pid_t child : children) {
        const int code = Reap(child);
        if (result == 0)
            result = code;
    }
    return result;
}

// Runs `peers` processes of `main`; skips the calling test where namespaces
// cannot be made. The holder's result: 0, or the first failing peer's code.
struct MeshRun {
    int code = -1;
    std::string notes;
    std::string holder;
};

MeshRun RunMesh(int peers, PeerMain main) {
    MeshRun run;
    void* shared = mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return run;
    auto* board = new (shared) Board();
    std::fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0)
        _exit(RunHolder(peers, board, main));
    if (holder > 0)
        run.code = Reap(holder);
    for (int index = 0; index < peers; ++index)
        run.notes += "\n  peer " + std::to_string(index) + ": " + board->notes[index];
    run.holder = board->holder;
    munmap(shared, sizeof(Board));
    return run;
}

#define SKIP_WITHOUT_NAMESPACES(run)                                                                          \
    do {                                                                                                      \
        if ((run).code == kNamespaceRefused)                                                                  \
            GTEST_SKIP() << "this machine refuses unprivileged user and network namespaces, which the peer "  \
                            "processes need (each binds the same ports): "                                    \
                         << (run).holder;                                                                     \
        if ((run).code == kSetupFailed)                                                                       \
            GTEST_SKIP() << "the bridge or the veth pairs between the namespaces could not be made (iproute2, " \
                            "bridge and veth support needed)"                                                 \
                         << (run).notes;                                                                      \
    } while (0)

// Keeps `step` running until every peer has finished its own checks, so that
// none leaves while another still waits for its packets.
template <typename Step>
bool StayUntilAllFinished(Board* board, int peers, Step step) {
    board->finished.fetch_add(1);
    return tavvytest::RunUntil(step, [&] { return board->finished.load() >= peers; });
}

// ---- Connection managers -------------------------------------------------

struct MeshEvent {
    int32_t index;
    int32_t type;
    int32_t from;
    int32_t to;
};

void RecordMeshEvent(ConnApiRefT*, ConnApiCbInfoT* info, void* userData) {
    static_cast<std::vector<MeshEvent>*>(userData)->push_back(
        {info->iClientIndex, info->eType, info->eOldStatus, info->eNewStatus});
}

const char* const kNames[kMaxPeers] = {"alice", "bob", "carol", "dave"};

ConnApiUserInfoT MeshUser(int index) {
    ConnApiUserInfoT user;
    std::memset(&user, 0, sizeof(user));
    user.uAddr = PeerAddr(index);
    user.uLocalAddr = PeerAddr(index);
    user.uClientId = static_cast<uint32_t>(index + 1);
    user.uTunnelPort = 3658;
    user.uLocalTunnelPort = 3658;
    std::strncpy(user.strName, kNames[index], sizeof(user.strName) - 1);
    std::snprintf(user.strUniqueId, sizeof(user.strUniqueId), "uid-%s", kNames[index]);
    return user;
}

// Every peer: a manager on game port 3659 (with the tunnel, over tunnel port
// 3658), the same client list, peer 0 hosting; every link reaches ACTIVE with
// events INIT->CONN->ACTV, and a record crosses every link both ways.
int ConnMeshPeer(int index, int peers, Board* board, bool tunnel) {
    if (SocketCreate(0) != 0)
        return 2;
    std::vector<MeshEvent> events;
    ConnApiRefT* ref = ConnApiCreate2(3659, kMaxPeers, RecordMeshEvent, &events, CommUDPConstructTransport);
    if (ref == nullptr)
        return 3;
    ConnApiControl(ref, TavvyFourCC("auto"), 0, 0, nullptr);
    ConnApiControl(ref, TavvyFourCC("mngl"), 0, 0, nullptr);
    ConnApiControl(ref, TavvyFourCC("vset"), 0, 0, nullptr);  // game links only
    ConnApiControl(ref, TavvyFourCC("peer"), 1, 0, nullptr);  // every pair links, not only to the host
    ConnApiControl(ref, TavvyFourCC("tunl"), tunnel ? 1 : 0, 0, nullptr);
    ConnApiOnline(ref, "Racer", kNames[index], nullptr);
    if (tunnel && ConnApiStatus(ref, TavvyFourCC("tprt"), nullptr, 0) != 3658) {
        Note(board, index, "the tunnel did not bind port 3658");
        return 4;
    }
    std::vector<ConnApiUserInfoT> list;
    for (int peer = 0; peer < peers; ++peer)
        list.push_back(MeshUser(peer));
    if (index == 0)
        ConnApiHost(ref, list.data(), peers, 0x5EED);
    else
        ConnApiConnect(ref, list.data(), peers, 0x5EED);
    const ConnApiClientListT* clients = ConnApiGetClientList(ref);
    auto pump = [&] {
        ConnApiUpdate(ref);
        CommUDPEvent(nullptr, 0, nullptr);
    };
    auto allActive = [&] {
        for (int peer = 0; peer < peers; ++peer) {
            if (peer != index && clients->Clients[peer].GameInfo.eStatus != CONNAPI_STATUS_ACTV)
                return false;
        }
        return true;
    };
    int code = 0;
    if (!tavvytest::RunUntil(pump, allActive)) {
        std::string states;
        for (int peer = 0; peer < peers; ++peer)
            states += std::to_string(clients->Clients[peer].GameInfo.eStatus) + " ";
        Note(board, index, "links did not all become active: statuses %s", states.c_str());
        code = 5;
    }
    for (int peer = 0; peer < peers && code == 0; ++peer) {
        if (peer == index)
            continue;
        std::vector<MeshEvent> seen;
        for (const MeshEvent& event : events) {
            if (event.index == peer)
                seen.push_back(event);
        }
        const bool ordered = seen.size() == 2 && seen[0].type == CONNAPI_CBTYPE_GAMEEVENT &&
                             seen[0].from == CONNAPI_STATUS_INIT && seen[0].to == CONNAPI_STATUS_CONN &&
                             seen[1].type == CONNAPI_CBTYPE_GAMEEVENT && seen[1].from == CONNAPI_STATUS_CONN &&
                             seen[1].to == CONNAPI_STATUS_ACTV;
        if (!ordered) {
            Note(board, index, "events for peer %d: %zu, not INIT->CONN then CONN->ACTV", peer, seen.size());
            code = 6;
        }
        const bool tunnelled = clients->Clients[peer].iTunnelId > 0;
        if (code == 0 && tunnelled != tunnel) {
            Note(board, index, "link to peer %d: tunnel id %d", peer, clients->Clients[peer].iTunnelId);
            code = 7;
        }
    }
    // One record to every peer, one from every peer, naming sender and receiver.
    if (code == 0) {
        for (int peer = 0; peer < peers; ++peer) {
            if (peer == index)
                continue;
            alignas(8) uint8_t record[64] = {};
            auto* head = reinterpret_cast<GamePacketRecord*>(record);
            const std::string text = std::to_string(index) + ">" + std::to_string(peer);
            head->length = static_cast<uint16_t>(text.size());
            head->kind = GAME_KIND_GAME;
            std::memcpy(head->payload, text.data(), text.size());
            if (NetGameLinkSend(clients->Clients[peer].pGameLinkRef, head, 1) <= 0) {
                Note(board, index, "send to peer %d refused", peer);
                code = 8;
            }
        }
    }
    std::vector<std::string> got(kMaxPeers);
    auto received = [&] {
        for (int peer = 0; peer < peers; ++peer) {
            if (peer == index)
                continue;
            alignas(8) uint8_t buffer[256];
            NetGameLinkRefT* link = clients->Clients[peer].pGameLinkRef;
            if (link != nullptr && got[static_cast<size_t>(peer)].empty() &&
                NetGameLinkRecv(link, buffer, sizeof(buffer), 0) > 0) {
                const auto* head = reinterpret_cast<const GamePacketRecord*>(buffer);
                got[static_cast<size_t>(peer)].assign(reinterpret_cast<const char*>(head->payload), head->length);
            }
            if (got[static_cast<size_t>(peer)].empty())
                return false;
        }
        return true;
    };
    if (code == 0 && !tavvytest::RunUntil(pump, received)) {
        Note(board, index, "records from every peer did not arrive");
        code = 9;
    }
    for (int peer = 0; peer < peers && code == 0; ++peer) {
        const std::string expected = std::to_string(peer) + ">" + std::to_string(index);
        if (peer != index && got[static_cast<size_t>(peer)] != expected) {
            Note(board, index, "from peer %d came '%s'", peer, got[static_cast<size_t>(peer)].c_str());
            code = 10;
        }
    }
    if (!StayUntilAllFinished(board, peers, pump) && code == 0) {
        Note(board, index, "another peer never finished");
        code = 11;
    }
    if (code == 0)
        Note(board, index, "all %d links active", peers - 1);
    ConnApiDisconnect(ref);
    ConnApiDestroy(ref);
    SocketDestroy(0);
    return code;
}

int DirectPeer(int index, int peers, Board* board) {
    return ConnMeshPeer(index, peers, board, false);
}

int TunnelPeer(int index, int peers, Board* board) {
    return ConnMeshPeer(index, peers, board, true);
}

TEST(PeerMesh, ManagersInSeparateProcessesReachActiveDirectlyAndThroughTheTunnel) {
    struct Case {
        const char* name;
        int peers;
        PeerMain main;
    } cases[] = {
        {"two peers, direct", 2, DirectPeer},
        {"three peers, direct", 3, DirectPeer},
        {"two peers, tunnel", 2, TunnelPeer},
        {"three peers, tunnel", 3, TunnelPeer},
    };
    for (const Case& entry : cases) {
        const MeshRun run = RunMesh(entry.peers, entry.main);
        SKIP_WITHOUT_NAMESPACES(run);
        EXPECT_EQ(run.code, 0) << entry.name << ": the code of the first peer that failed" << run.notes;
    }
}

// ---- Meeting through advertising ------------------------------------------

// Both peers announce the same connection text; the one with the lower
// address connects, the other listens, and a packet crosses both ways.
int MeetPeer(int index, int peers, Board* board) {
    if (SocketCreate(0) != 0)
        return 2;
    NetGameUtilRefT* util = NetGameUtilCreate();
    if (NetGameUtilConnect(util, NETGAMEUTIL_LISTEN | NETGAMEUTIL_CONNECT, ":3659:3659#meet", CommUDPConstructTransport) != 0)
        return 3;
    CommTransportT* transport = nullptr;
    auto pump = [&] { CommUDPEvent(nullptr, 0, nullptr); };
    int code = 0;
    // Shorter than the holder's bound, so a peer that never meets says where
    // it stood before the holder kills it.
    if (!tavvytest::RunUntil([&] { pump(); transport = NetGameUtilComplete(util); },
                             [&] { return transport != nullptr; }, std::chrono::seconds(20))) {
        // Host and peer addresses stay 0 until the partner's advertisement is heard.
        Note(board, index, "never met: join %d host %d, host %08x peer %08x",
             NetGameUtilStatus(util, TavvyFourCC("join"), nullptr, 0),
             NetGameUtilStatus(util, TavvyFourCC("host"), nullptr, 0),
             static_cast<uint32_t>(NetGameUtilStatus(util, TavvyFourCC("hoip"), nullptr, 0)),
             static_cast<uint32_t>(NetGameUtilStatus(util, TavvyFourCC("peip"), nullptr, 0)));
        code = 4;
    }
    const int partner = 1 - index;
    if (code == 0) {
        const int32_t joins = NetGameUtilStatus(util, TavvyFourCC("join"), nullptr, 0);
        if (joins != (index == 0 ? 1 : 0) || transport->peerAddr != PeerAddr(partner)) {
            Note(board, index, "join %d with peer %08x", joins, transport->peerAddr);
            code = 5;
        }
    }
    std::string got;
    if (code == 0) {
        const std::string text = "hello from " + std::to_string(index);
        if (transport->Send(transport, text.data(), static_cast<int32_t>(text.size()), 0) <= 0)
            code = 6;
        char buffer[64];
        if (code == 0 && !tavvytest::RunUntil(pump, [&] {
                const int32_t length = transport->Recv(transport, buffer, sizeof(buffer), nullptr);
                if (length > 0)
                    got.assign(buffer, static_cast<size_t>(length));
                return !got.empty();
            })) {
            Note(board, index, "nothing came over the transport");
            code = 7;
        }
        if (code == 0 && got != "hello from " + std::to_string(partner)) {
            Note(board, index, "came '%s'", got.c_str());
            code = 8;
        }
    }
    if (!StayUntilAllFinished(board, peers, pump) && code == 0)
        code = 9;
    if (code == 0)
        Note(board, index, "met and exchanged as the %s side", index == 0 ? "connecting" : "listening");
    NetGameUtilDestroy(util);
    SocketDestroy(0);
    return code;
}

TEST(PeerMesh, TwoProcessesMeetThroughAdvertising) {
    const MeshRun run = RunMesh(2, MeetPeer);
    SKIP_WITHOUT_NAMESPACES(run);
    EXPECT_EQ(run.code, 0) << "the code of the first peer that failed" << run.notes;
}

}  // namespace
