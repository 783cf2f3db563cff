/*
 * Fills a process-wide table of the IPv4 addresses of the interfaces that are up, as paired C
 * strings. GetIPAddresses empties the table, then has WalkUpInterfaces call FillEntry for the
 * interfaces it accepts. if_names and ip_names share one index, and nextAddr is both the next free
 * slot and the number of filled ones. The table is plain global state without a lock, and its
 * strings stay valid until the next GetIPAddresses or FreeAddresses.
 */
#include "sal/net/NetInterfaces.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vdl {
namespace sal {

char* if_names[kMaxInterfaceAddresses];
char* ip_names[kMaxInterfaceAddresses];
int nextAddr = 0;

namespace {

// With the 40-byte ifreq of 64-bit Linux this holds 100 records.
constexpr int kInterfaceListBytes = 4000;

char* CopyText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// Tells the walk that a copy could not be allocated, since a visitor returns nothing.
struct TFillState {
    bool mOutOfMemory;
};

// A full table drops further addresses silently; only a failed allocation ends the walk.
void FillEntry(const char* name, const ifreq& request, uint32_t, void* context) {
    TFillState& state = *static_cast<TFillState*>(context);
    if (state.mOutOfMemory || nextAddr >= kMaxInterfaceAddresses) {
        return;
    }
    sockaddr_in address;
    std::memcpy(&address, &request.ifr_addr, sizeof address);
    char* nameCopy = CopyText(name);
    // inet_ntoa returns a static buffer that its next call overwrites, so the text has to be
    // copied.
    char* addressCopy = nameCopy != nullptr ? CopyText(inet_ntoa(address.sin_addr)) : nullptr;
    if (addressCopy == nullptr) {
        std::free(nameCopy);
        state.mOutOfMemory = true;
        return;
    }
    if_names[nextAddr] = nameCopy;
    ip_names[nextAddr] = addressCopy;
    ++nextAddr;
}

}  // namespace

// Forgets the pointers without freeing them, so it suits a table that owns nothing; FreeAddresses
// is the one for a filled table.
void InitAddresses() {
    for (int index = 0; index < kMaxInterfaceAddresses; ++index) {
        if_names[index] = nullptr;
        ip_names[index] = nullptr;
    }
    nextAddr = 0;
}

bool WalkUpInterfaces(TInterfaceVisitor visitor, void* context) {
    const int query = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (query < 0) {
        std::perror("socket failed");
        return false;
    }
    // Linux lists fixed-size ifreq records (no length byte in the address).
    alignas(ifreq) char list[kInterfaceListBytes];
    ifconf configuration;
    configuration.ifc_len = sizeof list;
    configuration.ifc_buf = list;
    if (ioctl(query, SIOCGIFCONF, &configuration) < 0) {
        std::perror("ioctl error");
        close(query);
        return false;
    }
    const int length = configuration.ifc_len < int(sizeof list) ? configuration.ifc_len : int(sizeof list);
    char previous[IFNAMSIZ + 1] = "";
    bool stopped = false;
    for (int offset = 0; offset + int(sizeof(ifreq)) <= length && !stopped; offset += int(sizeof(ifreq))) {
        ifreq item;
        std::memcpy(&item, list + offset, sizeof item);
        if (item.ifr_addr.sa_family != AF_INET) {
            continue;
        }
        char name[IFNAMSIZ + 1];
        std::memcpy(name, item.ifr_name, IFNAMSIZ);
        name[IFNAMSIZ] = 0;
        if (char* colon = std::strchr(name, ':')) {
            *colon = 0;
        }
        // Aliases share the name before the colon: after "eth0", a record "eth0:1" is cut to
        // "eth0" and skipped. Only neighbouring records are compared.
        if (std::strncmp(name, previous, IFNAMSIZ) == 0) {
            continue;
        }
        std::memcpy(previous, name, sizeof previous);
        // SIOCGIFFLAGS writes its answer over the union that holds the address, so it works on a
        // copy and the visitor still gets the address in item.
        ifreq flags = item;
        if (ioctl(query, SIOCGIFFLAGS, &flags) < 0 || (flags.ifr_flags & IFF_UP) == 0) {
            continue;
        }
        visitor(name, item, static_cast<uint16_t>(flags.ifr_flags), context);
        // The context is known to be a TFillState only when the visitor is FillEntry, so the
        // comparison must come first.
        if (visitor == &FillEntry && static_cast<TFillState*>(context)->mOutOfMemory) {
            stopped = true;
        }
    }
    close(query);
    return true;
}

void GetIPAddresses() {
    // Entries are null or owned: freeing empties the table without a leak.
    FreeAddresses();
    TFillState state = {false};
    WalkUpInterfaces(&FillEntry, &state);
}

void FreeAddresses() {
    for (int index = 0; index < kMaxInterfaceAddresses; ++index) {
        std::free(if_names[index]);
        std::free(ip_names[index]);
        if_names[index] = nullptr;
        ip_names[index] = nullptr;
    }
    nextAddr = 0;
}

}  // namespace sal
}  // namespace vdl
