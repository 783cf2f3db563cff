/*
 * Runs the connection's life on top of the socket layer and the UPnP client. NetConnStartup
 * creates both and registers NetConnUpdate in a fixed table of idle callbacks; NetConnConnect then
 * starts an attempt, and the host's calls to NetConnIdle drive the update that notices the result
 * and starts UPnP. Status and control selectors not answered here are passed to the socket layer
 * with a null socket. The single connection record and the callback table are plain statics
 * without a lock.
 */
#include "TavvySDK/tavvysock/netconn.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kNetConnTag = TavvyFourCC("ncon");
constexpr int32_t kHostIdleSlots = 32;

struct NetConnRefT {
    int32_t iMemGroup;
    void* pMemGroupData;
    int32_t iState;  // 0 down, 1 coming up, 2 online
    // Last status polled from the socket layer; 0 again after NetConnDisconnect.
    int32_t iConnStatus;
    ProtoUpnpRefT* pUpnp;
    int32_t iPeerPort;
};

struct HostIdleSlotT {
    NetConnIdleCallbackT callback;
    void* ref;
};

// Null means not started, which is how the entry points tell.
NetConnRefT* netConn = nullptr;
HostIdleSlotT hostIdle[kHostIdleSlots];
uint32_t lastIdleTick = 0;
bool lastIdleSet = false;
char macText[16];

// Tests only the top byte, so a status of 0, as left by a disconnect, does not count as down.
bool StatusIsDown(int32_t status) {
    return ((static_cast<uint32_t>(status) >> 24) & 0xFFu) == '-';
}

// Moves the state on from the idle table. UPnP is started only on the pass that leaves state 1, so
// once for each successful connect.
void NetConnUpdate(void* ref, uint32_t tick) {
    NetConnRefT* state = static_cast<NetConnRefT*>(ref);
    SocketControl(nullptr, TavvyFourCC("idle"), static_cast<int32_t>(tick), nullptr, nullptr);
    if (state->iState == 1) {
        state->iConnStatus = SocketInfo(nullptr, TavvyFourCC("conn"), 0, nullptr, 0);
        if (state->iConnStatus == TavvyFourCC("+onl")) {
            if (state->pUpnp != nullptr) {
                // A nonzero peer port is handed over before its macro starts; with port 0 a
                // different macro runs and no port is set.
                if (state->iPeerPort != 0) {
                    ProtoUpnpControl(state->pUpnp, TavvyFourCC("port"), state->iPeerPort, 0, nullptr);
                    ProtoUpnpControl(state->pUpnp, TavvyFourCC("macr"), TavvyFourCC("upnp"), 0, nullptr);
                } else {
                    ProtoUpnpControl(state->pUpnp, TavvyFourCC("macr"), TavvyFourCC("dscg"), 0, nullptr);
                }
            }
            state->iState = 2;
        }
    } else if (state->iState == 2 && !StatusIsDown(state->iConnStatus)) {
        // Keeps the status current while online. Once it reads as down, polling stops until a
        // disconnect and a new connect.
        state->iConnStatus = SocketInfo(nullptr, TavvyFourCC("conn"), 0, nullptr, 0);
    }
    // A failed attempt ends in state 2 as well, so NetConnConnect ignores further calls until
    // NetConnDisconnect resets the state.
    if (state->iState != 2 && StatusIsDown(state->iConnStatus))
        state->iState = 2;
}

}  // namespace

int32_t NetConnStartup(const char* /*params*/) {
    if (netConn != nullptr)
        return -1;
    int32_t group;
    void* groupData;
    // The group is stored in the record, because NetConnShutdown must free the block with the same
    // group it came from.
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(NetConnRefT)), kNetConnTag, group, groupData);
    if (block == nullptr)
        return -2;
    std::memset(block, 0, sizeof(NetConnRefT));
    netConn = static_cast<NetConnRefT*>(block);
    netConn->iMemGroup = group;
    netConn->pMemGroupData = groupData;
    SocketCreate(10);
    lastIdleSet = false;
    netConn->pUpnp = ProtoUpnpCreate();
    NetConnIdleAdd(NetConnUpdate, netConn);
    return 0;
}

int32_t NetConnShutdown(uint32_t /*flags*/) {
    if (netConn == nullptr)
        return -1;
    // UPnP goes first, while the socket layer still exists. The update callback leaves the table
    // before its record is freed, and the disconnect needs both netConn and the socket layer.
    if (netConn->pUpnp != nullptr) {
        ProtoUpnpDestroy(netConn->pUpnp);
        netConn->pUpnp = nullptr;
    }
    NetConnIdleDel(NetConnUpdate, netConn);
    NetConnIdleShutdown();
    NetConnDisconnect();
    SocketDestroy(0);
    NetConnRefT* state = netConn;
    netConn = nullptr;
    TavvyMemFree(state, kNetConnTag, state->iMemGroup, state->pMemGroupData);
    return 0;
}

// Returns 0 even when it does nothing, that is before startup or when an attempt or connection
// already exists.
int32_t NetConnConnect(const void* /*config*/, const char* params, int32_t /*flags*/) {
    if (netConn == nullptr || netConn->iState != 0)
        return 0;
    netConn->iPeerPort = 0;
    const char* peerPort = params != nullptr ? std::strstr(params, "peerport=") : nullptr;
    if (peerPort != nullptr) {
        // Skips the nine characters of the key. Parsing stops at the first non-digit, and a port
        // out of range becomes 0: "peerport=3659&x" gives 3659, "peerport=70000" gives 0.
        long port = std::strtol(peerPort + 9, nullptr, 10);
        netConn->iPeerPort = port < 0 || port > 65535 ? 0 : static_cast<int32_t>(port);
    }
    // May block: the socket layer runs its test fetch inside this call when a test URL is set. The
    // next update pass picks up the status.
    SocketControl(nullptr, TavvyFourCC("conn"), 0, nullptr, nullptr);
    netConn->iState = 1;
    return 0;
}

int32_t NetConnDisconnect() {
    if (netConn != nullptr && netConn->iState != 0) {
        SocketControl(nullptr, TavvyFourCC("disc"), 0, nullptr, nullptr);
        netConn->iState = 0;
        netConn->iConnStatus = 0;
    }
    return 0;
}

int32_t NetConnControl(int32_t selector, int32_t value, int32_t /*value2*/, void* pointer, void* pointer2) {
    if (netConn == nullptr)
        return -1;
    return SocketControl(nullptr, selector, value, pointer, pointer2);
}

int32_t NetConnStatus(int32_t selector, int32_t /*value*/, void* buffer, int32_t size) {
    // Cleared before any check, so the caller never reads stale bytes after a failed query.
    if (buffer != nullptr && size > 0)
        std::memset(buffer, 0, static_cast<size_t>(size));
    if (selector == TavvyFourCC("open"))
        return netConn != nullptr ? 1 : 0;
    if (selector == TavvyFourCC("vers"))
        return NETCONN_VERSION;
    if (netConn == nullptr)
        return -1;
    if (selector == TavvyFourCC("bbnd"))
        return 1;
    if (selector == TavvyFourCC("conn"))
        return netConn->iConnStatus;
    if (selector == TavvyFourCC("onln"))
        return netConn->iConnStatus == TavvyFourCC("+onl") ? 1 : 0;
    if (selector == TavvyFourCC("envi") || selector == TavvyFourCC("type"))
        return 4;
    // The external port is reported only once the mapping flag is set; until then the selector
    // falls through to the socket layer, which answers -1.
    if (selector == TavvyFourCC("upnp") && netConn->pUpnp != nullptr &&
        (ProtoUpnpStatus(netConn->pUpnp, TavvyFourCC("stat"), nullptr, 0) & PROTOUPNP_STATUS_ADDPORTMAP) != 0)
        return ProtoUpnpStatus(netConn->pUpnp, TavvyFourCC("extp"), nullptr, 0);
    return SocketInfo(nullptr, selector, 0, buffer, size);
}

void NetConnIdle() {
    if (netConn == nullptr)
        return;
    uint32_t tick = NetTick();
    if (!lastIdleSet) {
        // Makes the first call pass the gate below. Unsigned wrap keeps this right near zero: tick
        // 2 stores 0xFFFFFFFD, and the difference is still 5.
        lastIdleTick = tick - 5;
        lastIdleSet = true;
    }
    // Callbacks run at most once every 5 ticks: after a run at 100, a call at 104 returns and one
    // at 105 runs.
    if (tick - lastIdleTick <= 4)
        return;
    lastIdleTick = tick;
    for (HostIdleSlotT& slot : hostIdle)
        if (slot.callback != nullptr)
            slot.callback(slot.ref, tick);
}

// Takes the first free slot, including one emptied by NetConnIdleDel; a full table gives -2.
int32_t NetConnIdleAdd(NetConnIdleCallbackT callback, void* ref) {
    for (HostIdleSlotT& slot : hostIdle) {
        if (slot.callback == nullptr) {
            slot.callback = callback;
            slot.ref = ref;
            return 0;
        }
        if (slot.callback == callback && slot.ref == ref)
            return -1;
    }
    return -2;
}

int32_t NetConnIdleDel(NetConnIdleCallbackT callback, void* ref) {
    for (HostIdleSlotT& slot : hostIdle) {
        // The null test keeps a null pair from matching an empty slot and reporting a removal.
        if (slot.callback == callback && slot.ref == ref && callback != nullptr) {
            slot.callback = nullptr;
            slot.ref = nullptr;
            return 0;
        }
    }
    return -1;
}

void NetConnIdleShutdown() {
    for (HostIdleSlotT& slot : hostIdle) {
        slot.callback = nullptr;
        slot.ref = nullptr;
    }
}

const char* NetConnMAC() {
    if (macText[0] != 0)
        return macText;
    uint8_t address[16];
    if (NetConnStatus(TavvyFourCC("macx"), 0, address, sizeof(address)) > 0)
        tv_snzprintf(macText, sizeof(macText), "$%02x%02x%02x%02x%02x%02x", address[0], address[1], address[2],
                     address[3], address[4], address[5]);
    return macText;
}

uint32_t NetConnElapsed() {
    return NetTick();
}

void NetConnSleep(int32_t milliseconds) {
    if (milliseconds > 0)
        usleep(static_cast<useconds_t>(milliseconds) * 1000u);
}

int32_t NetConnQuery(const char* /*device*/, void* /*list*/, int32_t /*listSize*/) {
    return 0;
}
