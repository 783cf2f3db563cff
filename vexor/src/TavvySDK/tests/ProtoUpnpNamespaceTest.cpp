// End to end against a real gateway: Debian's miniupnpd inside a network
// namespace that the test makes (two veth pairs, LAN and WAN), with the real
// SSDP multicast search. Skipped with a message where namespaces, the tools or
// the daemon are not available.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvyTestSupport.h"

extern char** environ;

namespace {

// Exit codes of the child that runs inside the namespace.
constexpr int kNamespaceRefused = 77;
constexpr int kSetupFailed = 78;
constexpr int kDaemonSilent = 79;

const char kMiniupnpd[] = "/usr/sbin/miniupnpd";

bool GatewayListening() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0xC0A84D01u);  // 192.168.77.1
    address.sin_port = htons(5555);
    const bool ok = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(probe);
    return ok;
}

// Runs in the forked child: gives the exit code. The result word written to
// `out` is the 'stat' flags, then the external address and the external port
// answered for 'upnp'.
int RunInNamespace(const std::string& folder, int out) {
    if (unshare(CLONE_NEWNET) != 0)
        return kNamespaceRefused;
    // The LAN pair first, so that the first address of the host is the LAN one.
    const char* setup =
        "ip link set lo up && "
        "ip link add int0 type veth peer name int1 && ip addr add 192.168.77.1/24 dev int0 && "
        "ip link set int0 up && ip link set int1 up && "
        "ip link add ext0 type veth peer name ext1 && ip addr add 5.6.7.8/24 dev ext0 && "
        "ip link set ext0 up && ip link set ext1 up && "
        "ip route add 239.0.0.0/8 dev int0";
    if (std::system(setup) != 0)
        return kSetupFailed;
    // The tables and chains the daemon fills with its rules.
    const std::string rules = folder + "/miniupnpd.nft";
    std::ofstream(rules) << "table inet miniupnpd {\n"
                            " chain forward { type filter hook forward priority 0; policy accept; }\n"
                            " chain prerouting { type nat hook prerouting priority -100; policy accept; }\n"
                            " chain postrouting { type nat hook postrouting priority 100; policy accept; }\n"
                            "}\n";
    if (std::system(("nft -f " + rules).c_str()) != 0)
        return kSetupFailed;
    const std::string config = folder + "/miniupnpd.conf";
    std::ofstream(config) << "ext_ifname=ext0\nlistening_ip=int0\nhttp_port=5555\nenable_natpmp=no\n"
                             "enable_upnp=yes\nsecure_mode=no\nsystem_uptime=yes\n"
                             "upnp_table_name=miniupnpd\nupnp_nat_table_name=miniupnpd\nupnp_forward_chain=forward\n"
                             "upnp_nat_chain=prerouting\nupnp_nat_postrouting_chain=postrouting\n"
                             "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
                             "allow 1024-65535 0.0.0.0/0 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
    // A pid file of its own: the default one is shared by every namespace on
    // the machine, and a second run beside this one would take it for a daemon
    // already running and exit.
    const std::string pidFile = folder + "/miniupnpd.pid";
    const char* argv[] = {kMiniupnpd, "-f", config.c_str(), "-P", pidFile.c_str(), "-d", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder + "/miniupnpd.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t daemon = 0;
    const int spawned = posix_spawn(&daemon, kMiniupnpd, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return kSetupFailed;
    int code = 0;
    if (!tavvytest::WaitUntil(GatewayListening)) {
        code = kDaemonSilent;
    } else {
        NetConnStartup("");
        ProtoUpnpRefT* upnp = ProtoUpnpGetRef();
        ProtoUpnpControl(upnp, TavvyFourCC("port"), 3659, 0, nullptr);
        ProtoUpnpControl(upnp, TavvyFourCC("macr"), TavvyFourCC("upnp"), 0, nullptr);
        const bool settled = tavvytest::RunUntil([&] { ProtoUpnpUpdate(upnp); }, [&] {
            return ProtoUpnpStatus(upnp, TavvyFourCC("idle"), nullptr, 0) == 1 &&
                   ProtoUpnpStatus(upnp, TavvyFourCC("macr"), nullptr, 0) == 0;
        });
        int32_t result[3] = {settled ? ProtoUpnpStatus(upnp, TavvyFourCC("stat"), nullptr, 0) : -1,
                             ProtoUpnpStatus(upnp, TavvyFourCC("extn"), nullptr, 0),
                             NetConnStatus(TavvyFourCC("upnp"), 0, nullptr, 0)};
        if (write(out, result, sizeof(result)) != static_cast<ssize_t>(sizeof(result)))
            code = kSetupFailed;
        NetConnShutdown(0);
    }
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    return code;
}

TEST(ProtoUpnpGateway, MapsThePortThroughMiniupnpdInANamespace) {
    if (access(kMiniupnpd, X_OK) != 0)
        GTEST_SKIP() << "miniupnpd is not installed (Debian package miniupnpd-nftables)";
    const std::string folder = tavvytest::TempDir();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        _exit(RunInNamespace(folder, pipeEnds[1]));
    }
    close(pipeEnds[1]);
    int32_t result[3] = {0, 0, 0};
    const ssize_t got = read(pipeEnds[0], result, sizeof(result));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == kNamespaceRefused)
        GTEST_SKIP() << "network namespaces are refused here (needs root or CAP_SYS_ADMIN)";
    if (code == kSetupFailed)
        GTEST_SKIP() << "the namespace's veth pairs, nftables tables or miniupnpd could not be set up";
    ASSERT_NE(code, kDaemonSilent) << "miniupnpd did not listen; see " << folder << "/miniupnpd.log";
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof(result)));
    EXPECT_NE(result[0], -1) << "the macro settles";
    EXPECT_EQ(result[0] & (PROTOUPNP_STATUS_DISCOVERED | PROTOUPNP_STATUS_DESCRIBED | PROTOUPNP_STATUS_GOTEXTADDR),
              PROTOUPNP_STATUS_DISCOVERED | PROTOUPNP_STATUS_DESCRIBED | PROTOUPNP_STATUS_GOTEXTADDR)
        << "the real multicast search finds the gateway, its description and external address";
    EXPECT_EQ(static_cast<uint32_t>(result[1]), 0x05060708u) << "the WAN address of the namespace";
    EXPECT_EQ(result[0] & PROTOUPNP_STATUS_ADDPORTMAP, PROTOUPNP_STATUS_ADDPORTMAP)
        << "the mapping is added; see " << folder << "/miniupnpd.log";
    EXPECT_EQ(result[2], 3659) << "start-up reports the mapped port";
}

}  // namespace
