#include "TavvySDK/proto/protoadvt.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kAdvtTag = TavvyFourCC("padv");
constexpr int32_t kAdvtKind = 8;
constexpr int32_t kAdvtName = 40;
constexpr int32_t kAdvtNote = 72;
constexpr int32_t kAdvtAddr = 264;

struct AdvtEntry {
    uint8_t packet[PROTOADVT_PACKET];
    uint32_t tick;  // seen: expiry; own: next send (0 withdraws)
    char addrText[16];
    uint32_t announcerAddr;
    uint32_t localAddr;
    uint32_t isLocal;
    AdvtEntry* next;
};
static_assert(offsetof(AdvtEntry, next) == PROTOADVT_ENTRY, "snooped part of an entry");

std::atomic<uint32_t> g_advtTarget{0xFFFFFFFFu};
std::atomic<uint16_t> g_advtPort{9999};

}  // namespace

struct ProtoAdvtRef {
    NetCritT crit;
    int32_t tableSize;
    AdvtEntry* seen;
    int32_t memGroup;
    void* memGroupData;
    std::atomic<int32_t> queryPending;
    std::atomic<int32_t> missed;  // the handler gave way to a reader
    AdvtEntry* own;
    SocketT* socket;
    TavvySockaddrT target;
    uint16_t boundPort;
    std::atomic<int32_t> changeCount;
};

namespace {

ProtoAdvtRef* g_advtRef = nullptr;
int32_t g_advtCount = 0;

const char* AdvtText(const AdvtEntry& entry, int32_t offset) {
    return reinterpret_cast<const char*>(entry.packet + offset);
}

char* AdvtField(AdvtEntry& entry, int32_t offset) {
    return reinterpret_cast<char*>(entry.packet + offset);
}

bool AdvtMatch(const char* want, const char* have) {
    return want == nullptr || want[0] == '\0' || tv_stricmp(want, have) == 0;
}

void AdvtSend(ProtoAdvtRef* ref, const void* packet) {
    SocketSendto(ref->socket, packet, PROTOADVT_PACKET, 0, &ref->target, sizeof(ref->target));
}

void AdvtSendQuery(ProtoAdvtRef* ref) {
    uint8_t packet[PROTOADVT_PACKET] = {'g', 'Q', 'X'};
    packet[kAdvtKind] = '?';
    AdvtSend(ref, packet);
}

void AdvtStoreSeen(ProtoAdvtRef* ref, const uint8_t* packet, const TavvySockaddrT& from, uint32_t now) {
    // Texts are cut to their fields whatever the sender put there.
    AdvtEntry incoming;
    std::memset(&incoming, 0, sizeof(incoming));
    std::memcpy(incoming.packet, packet, PROTOADVT_PACKET);
    AdvtField(incoming, kAdvtKind)[31] = '\0';
    AdvtField(incoming, kAdvtName)[31] = '\0';
    AdvtField(incoming, kAdvtNote)[191] = '\0';
    AdvtField(incoming, kAdvtAddr)[119] = '\0';
    if (AdvtText(incoming, kAdvtName)[0] == '\0')
        return;
    TavvySockaddrT local;
    SocketHost(&local, sizeof(local), &from, sizeof(from));
    const uint32_t fromAddr = SockaddrInGetAddr(&from);
    // A loopback source is this device whatever its interface address.
    const bool loopback = (fromAddr >> 24) == 127;
    const uint32_t localAddr = loopback ? fromAddr : SockaddrInGetAddr(&local);
    const uint32_t isLocal = from.uFamily == TAVVY_AF_INET && local.uFamily == TAVVY_AF_INET &&
                             localAddr == fromAddr && SockaddrInGetPort(&from) == ref->boundPort;
    // The identity is the announcer's clock when it announced: two devices
    // announcing one service in the same millisecond are told apart by source.
    AdvtEntry* entry = nullptr;
    for (int32_t index = 0; index < ref->tableSize && entry == nullptr; ++index) {
        AdvtEntry& candidate = ref->seen[index];
        if (AdvtText(candidate, kAdvtName)[0] != '\0' &&
            tv_stricmp(AdvtText(candidate, kAdvtKind), AdvtText(incoming, kAdvtKind)) == 0 &&
            tv_stricmp(AdvtText(candidate, kAdvtName), AdvtText(incoming, kAdvtName)) == 0 &&
            std::memcmp(candidate.packet + 4, incoming.packet + 4, 4) == 0 && candidate.announcerAddr == fromAddr &&
            candidate.isLocal == isLocal)
            entry = &candidate;
    }
    if (entry == nullptr) {
        for (int32_t index = 0; index < ref->tableSize && entry == nullptr; ++index) {
            if (AdvtText(ref->seen[index], kAdvtName)[0] == '\0')
                entry = &ref->seen[index];
        }
        if (entry == nullptr)
            return;  // table full
        std::memset(entry, 0, sizeof(*entry));
        std::memcpy(entry->packet, incoming.packet, kAdvtAddr);
    }
    std::memcpy(AdvtField(*entry, kAdvtNote), AdvtText(incoming, kAdvtNote), 192);
    std::memcpy(AdvtField(*entry, kAdvtAddr), AdvtText(incoming, kAdvtAddr), 120);
    entry->packet[3] = incoming.packet[3];
    const uint32_t interval = incoming.packet[3];
    entry->tick = now + interval * 2000u + 1000u;
    if (entry->tick == 0)
        entry->tick = 1;
    entry->isLocal = isLocal;
    entry->announcerAddr = fromAddr;
    entry->localAddr = localAddr;
    SocketInAddrGetText2(fromAddr, entry->addrText, sizeof(entry->addrText));
    ref->changeCount++;
}

// Enters the section, or, when it is held, raises the flag for its holder's
// leave. The flag is raised before a second try: a holder that left between
// the two tries, having read the flag before it was raised, would leave the
// datagram unhandled until the next one came (a lost announcement on a loaded
// machine); now either the second try gets in or the holder's leave sees the
// flag. Both sides swap the flag (never a plain store): a holder's swap read
// here follows its leave, so the second try finds the section left.
bool AdvtEnterOrFlag(ProtoAdvtRef* ref) {
    if (NetCritTry(&ref->crit))
        return true;
    ref->missed.exchange(1);
    return NetCritTry(&ref->crit) != 0;
}

// One pass of the handler, inside the section: what arrived, expiries, own
// announcements due.
void AdvtPass(ProtoAdvtRef* ref) {
    const uint32_t now = NetTick();
    if (ref->queryPending.exchange(0) != 0)
        AdvtSendQuery(ref);
    uint8_t packet[PROTOADVT_PACKET];
    TavvySockaddrT from;
    for (int32_t guard = 0; guard < 256; ++guard) {
        std::memset(packet, 0, sizeof(packet));
        int32_t fromLength = sizeof(from);
        const int32_t length = SocketRecvfrom(ref->socket, packet, sizeof(packet), 0, &from, &fromLength);
        if (length <= 0 || packet[kAdvtKind] == 0)
            break;
        if (std::memcmp(packet, "gQX", 3) != 0)
            continue;
        if (packet[kAdvtKind] == '?' && packet[kAdvtKind + 1] == 0) {
            for (AdvtEntry* own = ref->own; own != nullptr; own = own->next) {
                if (own->tick != 0 && static_cast<int32_t>(own->tick - (now + 1000)) > 0)
                    own->tick = now + 1000;
            }
            continue;
        }
        AdvtStoreSeen(ref, packet, from, now);
    }
    for (int32_t index = 0; index < ref->tableSize; ++index) {
        AdvtEntry& entry = ref->seen[index];
        if (AdvtText(entry, kAdvtName)[0] == '\0')
            continue;
        if (AdvtText(entry, kAdvtAddr)[0] == '\0' || entry.tick == 0 || static_cast<int32_t>(now - entry.tick) > 0) {
            std::memset(&entry, 0, sizeof(entry));
            ref->changeCount++;
        }
    }
    for (AdvtEntry** link = &ref->own; *link != nullptr;) {
        AdvtEntry* own = *link;
        if (own->tick == 0) {
            *link = own->next;
            std::memset(AdvtField(*own, kAdvtAddr), 0, 120);
            AdvtSend(ref, own->packet);
            TavvyMemFree(own, kAdvtTag, ref->memGroup, ref->memGroupData);
            continue;
        }
        if (static_cast<int32_t>(now - own->tick) >= 0) {
            AdvtSend(ref, own->packet);
            own->tick = now + own->packet[3] * 1000u;
            if (own->tick == 0)
                own->tick = 1;
        }
        link = &own->next;
    }
}

// Leaves the section; a handler run that gave way meanwhile is made up here
// (by whoever leaves, a reader or a handler run), since the socket layer does
// not call again for a datagram it already handed over.
void AdvtLeave(ProtoAdvtRef* ref) {
    for (;;) {
        NetCritLeave(&ref->crit);
        if (ref->missed.exchange(0) == 0 || !AdvtEnterOrFlag(ref))
            return;
        AdvtPass(ref);
    }
}

// Socket event or idle tick; gives way when the section is busy.
int32_t AdvtHandler(SocketT*, int32_t, void* opaque) {
    auto* ref = static_cast<ProtoAdvtRef*>(opaque);
    if (!AdvtEnterOrFlag(ref))
        return 0;
    ref->missed = 0;
    AdvtPass(ref);
    AdvtLeave(ref);
    return 0;
}

int32_t AdvtList(ProtoAdvtRef* ref, const char* kind, const char* protocols, char* buffer, int32_t size,
                 int32_t includeOwn);

}  // namespace

void ProtoAdvtSetTarget(uint32_t broadcastAddr, uint16_t port) {
    g_advtTarget = broadcastAddr;
    g_advtPort = port;
}

ProtoAdvtRef* ProtoAdvtConstruct(int32_t tableSize) {
    if (g_advtRef != nullptr) {
        ++g_advtCount;
        return g_advtRef;
    }
    if (tableSize < 4)
        tableSize = 4;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    auto* ref = static_cast<ProtoAdvtRef*>(TavvyMemAlloc(sizeof(ProtoAdvtRef), kAdvtTag, group, groupData));
    if (ref == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(ref), 0, sizeof(*ref));
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->tableSize = tableSize;
    ref->seen = static_cast<AdvtEntry*>(
        TavvyMemAlloc(static_cast<int32_t>(sizeof(AdvtEntry)) * tableSize, kAdvtTag, group, groupData));
    ref->socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    if (ref->seen == nullptr || ref->socket == nullptr) {
        if (ref->socket != nullptr)
            SocketClose(ref->socket);
        TavvyMemFree(ref->seen, kAdvtTag, group, groupData);
        TavvyMemFree(ref, kAdvtTag, group, groupData);
        return nullptr;
    }
    std::memset(static_cast<void*>(ref->seen), 0, sizeof(AdvtEntry) * static_cast<size_t>(tableSize));
    NetCritInit(&ref->crit, "protoadvt");
    ref->changeCount = 1;
    ref->boundPort = g_advtPort.load();
    SockaddrInit(&ref->target, TAVVY_AF_INET);
    SockaddrInSetAddr(&ref->target, g_advtTarget.load());
    SockaddrInSetPort(&ref->target, ref->boundPort);
    TavvySockaddrT bindAddr;
    SockaddrInit(&bindAddr, TAVVY_AF_INET);
    SockaddrInSetPort(&bindAddr, ref->boundPort);
    SocketBind(ref->socket, &bindAddr, sizeof(bindAddr));  // a failed bind leaves the advertiser deaf
    AdvtSendQuery(ref);
    ref->queryPending = 1;
    g_advtRef = ref;
    g_advtCount = 1;
    SocketCallback(ref->socket, TAVVY_CALLBACK_RECV, 100, ref, AdvtHandler);
    return ref;
}

void ProtoAdvtDestroy(ProtoAdvtRef* ref) {
    if (ref == nullptr || ref != g_advtRef)
        return;
    if (--g_advtCount > 0)
        return;
    // The receive thread's handler unlinks entries under the section, so the
    // list head is read there too.
    for (;;) {
        NetCritEnter(&ref->crit);
        AdvtEntry* own = ref->own;
        if (own != nullptr)
            own->tick = 0;
        NetCritLeave(&ref->crit);
        if (own == nullptr)
            break;
        AdvtHandler(ref->socket, 0, ref);
    }
    SocketCallback(ref->socket, 0, 0, nullptr, nullptr);
    SocketClose(ref->socket);
    NetCritKill(&ref->crit);
    g_advtRef = nullptr;
    TavvyMemFree(ref->seen, kAdvtTag, ref->memGroup, ref->memGroupData);
    TavvyMemFree(ref, kAdvtTag, ref->memGroup, ref->memGroupData);
}

int32_t ProtoAdvtAnnounce(ProtoAdvtRef* ref, const char* kind, const char* name, const char* note,
                          const char* addressTemplate, int32_t interval) {
    if (kind == nullptr || kind[0] == '\0')
        return -1;
    if (name == nullptr || name[0] == '\0')
        return -2;
    if (note == nullptr)
        return -3;
    if (addressTemplate == nullptr)
        return -4;
    if (interval == 0)
        interval = 30;
    else if (interval <= 1)
        interval = 2;
    else if (interval > 250)
        interval = 250;
    NetCritEnter(&ref->crit);
    for (AdvtEntry* own = ref->own; own != nullptr; own = own->next) {
        if (tv_stricmp(AdvtText(*own, kAdvtKind), kind) == 0 && tv_stricmp(AdvtText(*own, kAdvtName), name) == 0) {
            if (std::strncmp(AdvtText(*own, kAdvtAddr), addressTemplate, 119) != 0 ||
                std::strncmp(AdvtText(*own, kAdvtNote), note, 191) != 0) {
                tv_strnzcpy(AdvtField(*own, kAdvtAddr), addressTemplate, 120);
                tv_strnzcpy(AdvtField(*own, kAdvtNote), note, 192);
                if (own->tick != 0)
                    own->tick = NetTick();
            }
            AdvtLeave(ref);
            return 0;
        }
    }
    auto* own = static_cast<AdvtEntry*>(TavvyMemAlloc(sizeof(AdvtEntry), kAdvtTag, ref->memGroup, ref->memGroupData));
    if (own == nullptr) {
        AdvtLeave(ref);
        return -1;
    }
    std::memset(own, 0, sizeof(*own));
    std::memcpy(own->packet, "gQX", 3);
    own->packet[3] = static_cast<uint8_t>(interval);
    const uint32_t now = NetTick();
    own->packet[4] = static_cast<uint8_t>(now >> 24);
    own->packet[5] = static_cast<uint8_t>(now >> 16);
    own->packet[6] = static_cast<uint8_t>(now >> 8);
    own->packet[7] = static_cast<uint8_t>(now);
    tv_strnzcpy(AdvtField(*own, kAdvtKind), kind, 32);
    tv_strnzcpy(AdvtField(*own, kAdvtName), name, 32);
    tv_strnzcpy(AdvtField(*own, kAdvtNote), note, 192);
    tv_strnzcpy(AdvtField(*own, kAdvtAddr), addressTemplate, 120);
    AdvtSend(ref, own->packet);
    own->tick = now + 250;
    if (own->tick == 0)
        own->tick = 1;
    own->next = ref->own;
    ref->own = own;
    AdvtLeave(ref);
    return 0;
}

int32_t ProtoAdvtCancel(ProtoAdvtRef* ref, const char* kind, const char* name) {
    int32_t result = -1;
    NetCritEnter(&ref->crit);
    for (AdvtEntry* own = ref->own; own != nullptr; own = own->next) {
        if (own->tick != 0 && (kind == nullptr || tv_stricmp(kind, AdvtText(*own, kAdvtKind)) == 0) &&
            (name == nullptr || tv_stricmp(name, AdvtText(*own, kAdvtName)) == 0)) {
            own->tick = 0;
            result = 0;
            break;
        }
    }
    AdvtLeave(ref);
    return result;
}

uint32_t ProtoAdvtLocate(ProtoAdvtRef* ref, const char* kind, const char* name, uint32_t* localAddr,
                         uint32_t defaultAddr) {
    if (ref == nullptr)
        ref = g_advtRef;
    if (ref == nullptr)
        return defaultAddr;
    uint32_t found = defaultAddr;
    NetCritEnter(&ref->crit);
    for (int32_t index = 0; index < ref->tableSize; ++index) {
        const AdvtEntry& entry = ref->seen[index];
        if (AdvtText(entry, kAdvtName)[0] == '\0' || entry.isLocal || entry.announcerAddr == 0)
            continue;
        if (!AdvtMatch(kind, AdvtText(entry, kAdvtKind)) || !AdvtMatch(name, AdvtText(entry, kAdvtName)))
            continue;
        if (localAddr != nullptr)
            *localAddr = entry.localAddr;
        found = entry.announcerAddr;
        break;
    }
    AdvtLeave(ref);
    return found;
}

int32_t ProtoAdvtQuery(ProtoAdvtRef* ref, const char* kind, const char* protocols, char* buffer, int32_t size,
                       int32_t includeOwn) {
    if (buffer == nullptr || size <= 4)
        return -1;
    NetCritEnter(&ref->crit);
    const int32_t count = AdvtList(ref, kind, protocols, buffer, size, includeOwn);
    AdvtLeave(ref);
    return count;
}

namespace {

int32_t AdvtList(ProtoAdvtRef* ref, const char* kind, const char* protocols, char* buffer, int32_t size,
                 int32_t includeOwn) {
    buffer[0] = '\0';
    int32_t count = 0;
    int32_t used = 0;
    for (int32_t index = 0; index < ref->tableSize; ++index) {
        const AdvtEntry& entry = ref->seen[index];
        if (AdvtText(entry, kAdvtName)[0] == '\0' || (entry.isLocal && !includeOwn))
            continue;
        if (kind == nullptr || tv_stricmp(kind, AdvtText(entry, kAdvtKind)) != 0)
            continue;
        const char* item = AdvtText(entry, kAdvtAddr);
        while (*item != '\0') {
            const char* end = std::strchr(item, '\t');
            const int32_t itemLength = end != nullptr ? static_cast<int32_t>(end - item) : static_cast<int32_t>(std::strlen(item));
            char text[128];
            tv_strsubzcpy(text, sizeof(text), item, itemLength);
            item += itemLength + (end != nullptr ? 1 : 0);
            if (itemLength <= 4 || text[3] != ':')
                continue;
            char protocol[4] = {text[0], text[1], text[2], '\0'};
            if (protocols != nullptr && protocols[0] != '\0' && std::strstr(protocols, protocol) == nullptr)
                continue;
            if (std::strstr(text, "~2") != nullptr || (std::strstr(text, "~1") != nullptr && entry.addrText[0] == '\0'))
                continue;
            char expanded[192] = "";
            for (const char* at = text; *at != '\0';) {
                if (at[0] == '~' && at[1] == '1') {
                    tv_strnzcat(expanded, entry.addrText, sizeof(expanded));
                    at += 2;
                } else {
                    tv_strsubzcat(expanded, sizeof(expanded), at, 1);
                    ++at;
                }
            }
            char line[448];
            tv_snzprintf(line, sizeof(line), "%s\t%s\t%s\n", AdvtText(entry, kAdvtName), AdvtText(entry, kAdvtNote),
                         expanded);
            const int32_t lineLength = static_cast<int32_t>(std::strlen(line));
            if (size - used < lineLength + 5) {
                tv_strnzcat(buffer, "...\n", size);
                return count;
            }
            tv_strnzcat(buffer, line, size);
            used += lineLength;
            ++count;
        }
    }
    return count;
}

}  // namespace

int32_t ProtoAdvtSnoop(ProtoAdvtRef* ref, int32_t* changeCount, void* buffer, int32_t size) {
    const int32_t current = ref->changeCount.load();
    if (changeCount != nullptr) {
        if (*changeCount == current)
            return 0;
        *changeCount = current;
    }
    int32_t copied = 0;
    NetCritEnter(&ref->crit);
    if (buffer != nullptr) {
        auto* out = static_cast<uint8_t*>(buffer);
        for (int32_t index = 0; index < ref->tableSize && size - copied >= PROTOADVT_ENTRY; ++index) {
            std::memcpy(out + copied, &ref->seen[index], PROTOADVT_ENTRY);
            copied += PROTOADVT_ENTRY;
        }
    }
    AdvtLeave(ref);
    return copied;
}
