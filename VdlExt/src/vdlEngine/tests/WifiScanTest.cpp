// The engine object's Wi-Fi test over injected interface lists, and once
// over a real veth interface in a private network namespace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VdlExt/vdlEngine/vdlEngine.h"
#include "sal/net/CNetReachability.h"
#include "sal/platform/CHostSettings.h"

namespace {

struct TInterface {
    const char* name;
    int family;
    unsigned flags;
};

// The list the injected reader hands out; storage lives in the test.
std::vector<ifaddrs> sEntries;
std::vector<sockaddr_storage> sAddresses;
bool sUnreadable = false;
int sReleased = 0;

void Publish(const std::vector<TInterface>& interfaces) {
    sEntries.assign(interfaces.size(), ifaddrs{});
    sAddresses.assign(interfaces.size(), sockaddr_storage{});
    for (size_t i = 0; i < interfaces.size(); ++i) {
        sAddresses[i].ss_family = sa_family_t(interfaces[i].family);
        sEntries[i].ifa_name = const_cast<char*>(interfaces[i].name);
        sEntries[i].ifa_flags = interfaces[i].flags;
        sEntries[i].ifa_addr = interfaces[i].family < 0 ? nullptr : reinterpret_cast<sockaddr*>(&sAddresses[i]);
        sEntries[i].ifa_next = i + 1 < interfaces.size() ? &sEntries[i + 1] : nullptr;
    }
}

int ReadPublished(ifaddrs** list) {
    if (sUnreadable) return -1;
    *list = sEntries.empty() ? nullptr : &sEntries[0];
    return 0;
}

void ReleasePublished(ifaddrs*) { ++sReleased; }

class WifiScan : public testing::Test {
protected:
    void SetUp() override {
        vdl::GR4::SetInterfaceScan(&ReadPublished, &ReleasePublished);
        sUnreadable = false;
        sReleased = 0;
    }
    void TearDown() override {
        vdl::GR4::SetInterfaceScan(nullptr, nullptr);
        vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_UNKNOWN;
        vdl::sal::CHostSettings::Get().Remove(vdl::sal::CHostSettings::SECTION_BUNDLE, "WiFiInterface");
    }
    vdl::GR4::vdlEngine mEngine;  // never started: the tests read no engine state
};

TEST_F(WifiScan, InterfacesAndStatusGiveTheResult) {
    const unsigned up = IFF_UP;
    const struct {
        const char* what;
        std::vector<TInterface> interfaces;
        vdl::sal::ENetStatus status;
        bool scan;   // localWiFiAvailable
        bool local;  // IsLocalWifiAvailable
    } cases[] = {
        {"en0 with IPv4", {{"lo", AF_INET, IFF_LOOPBACK}, {"en0", AF_INET, up}}, vdl::sal::NET_STATUS_UNKNOWN, true, true},
        {"en0 with IPv4 while the status says mobile", {{"en0", AF_INET, up}}, vdl::sal::NET_STATUS_MOBILE, true, true},
        {"en0 with IPv6 only", {{"en0", AF_INET6, up}}, vdl::sal::NET_STATUS_MOBILE, false, false},
        {"en0 marked loopback", {{"en0", AF_INET, IFF_LOOPBACK}}, vdl::sal::NET_STATUS_UNKNOWN, false, false},
        {"en0 without an address", {{"en0", -1, up}}, vdl::sal::NET_STATUS_UNKNOWN, false, false},
        {"another name", {{"en1", AF_INET, up}, {"eth0", AF_INET, up}}, vdl::sal::NET_STATUS_NOT_REACHABLE, false, false},
        {"a longer name", {{"en00", AF_INET, up}}, vdl::sal::NET_STATUS_UNKNOWN, false, false},
        {"no interfaces, status Wi-Fi", {}, vdl::sal::NET_STATUS_WIFI, false, true},
        {"en0 IPv6 and IPv4", {{"en0", AF_INET6, up}, {"en0", AF_INET, up}}, vdl::sal::NET_STATUS_UNKNOWN, true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        Publish(row.interfaces);
        vdl::sal::CNetReachability::mLocalStatus = row.status;
        EXPECT_EQ(vdl::GR4::localWiFiAvailable(), row.scan);
        EXPECT_EQ(mEngine.IsLocalWifiAvailable(), row.local);
    }
    int lists = 0;
    for (const auto& row : cases) lists += row.interfaces.empty() ? 0 : 2;
    EXPECT_EQ(sReleased, lists) << "every list read is released (an empty one is null)";
}

TEST_F(WifiScan, UnreadableListMeansNoWifi) {
    Publish({{"en0", AF_INET, IFF_UP}});
    sUnreadable = true;
    EXPECT_FALSE(vdl::GR4::localWiFiAvailable());
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_WIFI;
    EXPECT_TRUE(mEngine.IsLocalWifiAvailable()) << "the status still counts";
    EXPECT_EQ(sReleased, 0) << "nothing read, nothing released";
}

TEST_F(WifiScan, TheInterfaceNameIsAHostSetting) {
    EXPECT_STREQ(vdl::GR4::GetWifiInterfaceName(), "en0");
    ASSERT_TRUE(vdl::sal::CHostSettings::Get().Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "WiFiInterface", "wlan0"));
    EXPECT_STREQ(vdl::GR4::GetWifiInterfaceName(), "wlan0");
    Publish({{"en0", AF_INET, IFF_UP}, {"wlan0", AF_INET6, IFF_UP}});
    EXPECT_FALSE(vdl::GR4::localWiFiAvailable());
    Publish({{"en0", AF_INET, IFF_UP}, {"wlan0", AF_INET, IFF_UP}});
    EXPECT_TRUE(vdl::GR4::localWiFiAvailable());
}

bool WriteFile(const char* path, const std::string& text) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

// In a child with its own user and network namespaces: "en0" made as a veth
// with an IPv4 address is found by the real getifaddrs, and not before.
// Exit codes: 0 pass, 1 fail, 77 namespaces or ip unavailable.
int ProbeInNamespace() {
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) return 77;
    if (std::system("command -v ip >/dev/null 2>&1") != 0) return 77;
    return 0;
}

TEST_F(WifiScan, RealVethNamedEn0InANetworkNamespace) {
    vdl::GR4::SetInterfaceScan(nullptr, nullptr);
    if (ProbeInNamespace() == 77) GTEST_SKIP() << "unshare -rn or ip is unavailable: no private network namespace";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child becomes root of a new user namespace with a new network
        // namespace, where it may make interfaces.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(77);
        // Root inside, so that the ip command keeps its rights across exec.
        const std::string uidMap = "0 " + std::to_string(uid) + " 1";
        const std::string gidMap = "0 " + std::to_string(gid) + " 1";
        if (!WriteFile("/proc/self/setgroups", "deny") || !WriteFile("/proc/self/uid_map", uidMap) ||
            !WriteFile("/proc/self/gid_map", gidMap)) {
            _exit(77);
        }
        const bool before = vdl::GR4::localWiFiAvailable();
        if (std::system("ip link add en0 type veth peer name peer0 >/dev/null 2>&1") != 0) _exit(77);
        const bool withoutAddress = vdl::GR4::localWiFiAvailable();
        if (std::system("ip addr add 10.9.8.7/24 dev en0 && ip link set en0 up && ip link set peer0 up") != 0) _exit(77);
        const bool withAddress = vdl::GR4::localWiFiAvailable();
        _exit(!before && !withoutAddress && withAddress ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a veth interface cannot be made in a private namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "en0 is found only once it has an IPv4 address";
}

}  // namespace
