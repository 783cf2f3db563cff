#include "sal/net/CNetiPhoneBase.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "sal/libc/libc.h"

namespace vdl {
namespace sal {

namespace {
constexpr int kMaxAddresses = 16;
int sInitCount = 0;
uint32_t sIPAddresses[kMaxAddresses];
int sIPAddressCount = 0;
uint8_t sHardwareAddresses[kMaxAddresses][6];
int sHardwareAddressCount = 0;

void ReadAddresses() {
    sIPAddressCount = 0;
    sHardwareAddressCount = 0;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return;
    }
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_INET && sIPAddressCount < kMaxAddresses) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            sIPAddresses[sIPAddressCount++] = ntohl(address->sin_addr.s_addr);
        } else if (entry->ifa_addr->sa_family == AF_PACKET &&
                   sHardwareAddressCount < kMaxAddresses) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            if (link->sll_halen == 6) {
                MemoryCopy(sHardwareAddresses[sHardwareAddressCount++], link->sll_addr, 6);
            }
        }
    }
    freeifaddrs(list);
}
}  // namespace

bool CNetiPhoneBase::Init() {
    if (sInitCount++ == 0) {
        ReadAddresses();
    }
    return true;
}

void CNetiPhoneBase::End() {
    if (sInitCount == 0) {
        return;
    }
    if (--sInitCount == 0) {
        sIPAddressCount = 0;
        sHardwareAddressCount = 0;
    }
}

int CNetiPhoneBase::GetInitCount() { return sInitCount; }
int CNetiPhoneBase::GetIPAddressCount() { return sIPAddressCount; }
uint32_t CNetiPhoneBase::GetIPAddress(int index) {
    return index >= 0 && index < sIPAddressCount ? sIPAddresses[index] : 0;
}
int CNetiPhoneBase::GetHardwareAddressCount() { return sHardwareAddressCount; }
const uint8_t* CNetiPhoneBase::GetHardwareAddress(int index) {
    return index >= 0 && index < sHardwareAddressCount ? sHardwareAddresses[index] : nullptr;
}

}  // namespace sal
}  // namespace vdl
