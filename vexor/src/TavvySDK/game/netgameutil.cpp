#include "TavvySDK/game/netgameutil.h"

#include <cstring>
#include <initializer_list>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protoadvt.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kUtilTag = TavvyFourCC("ngut");
constexpr const char* kUtilTemplate = "TCP:~1:1024\tUDP:~1:1024";
constexpr const char* kUtilMeetKind = "GmUtil";

}  // namespace

struct NetGameUtilRefT {
    int32_t memGroup;
    void* memGroupData;
    char kind[32];
    char text[128];
    ProtoAdvtRef* advert;
    ProtoAdvtRef* meet;
    int32_t joinSide;
    uint32_t hostAddr;
    uint32_t hostPort;
    uint32_t peerAddr;
    uint32_t peerPort;
    SocketT* socketRef;
    int32_t packetWidth;
    int32_t outputSlots;
    int32_t inputSlots;
    int32_t advertInterval;
    int32_t localClientId;
    int32_t remoteClientId;
    int32_t metaType;
    CommConstructT construct;
    CommTransportT* transport;
};

namespace {

void UtilDropAdvertisers(NetGameUtilRefT* ref) {
    TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
    for (ProtoAdvtRef** advertiser : {&ref->advert, &ref->meet}) {
        ProtoAdvtDestroy(*advertiser);
        *advertiser = nullptr;
    }
    TavvyMemGroupLeave();
}

}  // namespace

NetGameUtilRefT* NetGameUtilCreate() {
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    auto* ref = static_cast<NetGameUtilRefT*>(TavvyMemAlloc(sizeof(NetGameUtilRefT), kUtilTag, group, groupData));
    if (ref == nullptr)
        return nullptr;
    std::memset(ref, 0, sizeof(*ref));
    ref->memGroup = group;
    ref->memGroupData = groupData;
    NetGameUtilControl(ref, TavvyFourCC("mwid"), 240);
    NetGameUtilControl(ref, TavvyFourCC("minp"), 32);
    NetGameUtilControl(ref, TavvyFourCC("mout"), 32);
    return ref;
}

void NetGameUtilReset(NetGameUtilRefT* ref) {
    if (ref->transport != nullptr) {
        ref->transport->Destroy(ref->transport);
        ref->transport = nullptr;
    }
    UtilDropAdvertisers(ref);
    ref->construct = nullptr;
}

void NetGameUtilDestroy(NetGameUtilRefT* ref) {
    if (ref == nullptr)
        return;
    NetGameUtilReset(ref);
    TavvyMemFree(ref, kUtilTag, ref->memGroup, ref->memGroupData);
}

void NetGameUtilControl(NetGameUtilRefT* ref, int32_t selector, int32_t value) {
    if (selector == TavvyFourCC("mwid") && value <= 1200)
        ref->packetWidth = value + 13;
    else if (selector == TavvyFourCC("minp"))
        ref->inputSlots = value;
    else if (selector == TavvyFourCC("mout"))
        ref->outputSlots = value;
    else if (selector == TavvyFourCC("advf"))
        ref->advertInterval = value;
    else if (selector == TavvyFourCC("clid"))
        ref->localClientId = value;
    else if (selector == TavvyFourCC("rcid"))
        ref->remoteClientId = value;
    else if (selector == TavvyFourCC("meta"))
        ref->metaType = value;
    if (ref->transport != nullptr && ref->transport->Control != nullptr)
        ref->transport->Control(ref->transport, selector, value, nullptr);
}

int32_t NetGameUtilConnect(NetGameUtilRefT* ref, int32_t flags, const char* text, CommConstructT construct) {
    if ((flags & 3) == 0 || construct == nullptr || text == nullptr)
        return -1;
    tv_strnzcpy(ref->text, text, sizeof(ref->text));
    ref->joinSide = (flags & NETGAMEUTIL_CONNECT) != 0 ? 1 : 0;
    if (ref->transport != nullptr) {
        ref->transport->Destroy(ref->transport);
        ref->transport = nullptr;
    }
    if ((flags & 3) == 3) {
        ref->construct = construct;
        if (ref->meet == nullptr) {
            TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
            ref->meet = ProtoAdvtConstruct(8);
            TavvyMemGroupLeave();
        }
        if (ref->meet != nullptr)
            ProtoAdvtAnnounce(ref->meet, kUtilMeetKind, ref->text, "", kUtilTemplate, 0);
        return 0;
    }
    TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
    ref->transport = construct(ref->packetWidth, ref->inputSlots, ref->outputSlots);
    TavvyMemGroupLeave();
    if (ref->transport == nullptr)
        return 0;
    CommTransportT* transport = ref->transport;
    if (transport->Control != nullptr) {
        transport->Control(transport, TavvyFourCC("clid"), ref->localClientId, nullptr);
        transport->Control(transport, TavvyFourCC("rcid"), ref->remoteClientId, nullptr);
        transport->Control(transport, TavvyFourCC("meta"), ref->metaType, nullptr);
    }
    const int32_t result = (flags & NETGAMEUTIL_CONNECT) != 0 ? transport->Connect(transport, ref->text)
                                                              : transport->Listen(transport, ref->text);
    ref->socketRef = transport->socketRef;
    ref->hostAddr = transport->hostAddr;
    ref->hostPort = transport->hostPort;
    return result;
}

CommTransportT* NetGameUtilComplete(NetGameUtilRefT* ref) {
    if (ref->transport == nullptr && ref->construct != nullptr && ref->meet != nullptr) {
        uint32_t own = 0;
        const uint32_t partner = ProtoAdvtLocate(ref->meet, kUtilMeetKind, ref->text, &own, 0);
        if (partner != 0) {
            CommConstructT construct = ref->construct;
            char stored[128];
            tv_strnzcpy(stored, ref->text, sizeof(stored));
            if (partner > own) {
                char text[160];
                tv_snzprintf(text, sizeof(text), "%s%s", SocketInAddrGetText(partner), stored);
                NetGameUtilConnect(ref, NETGAMEUTIL_CONNECT, text, construct);
                ref->hostAddr = partner;
                ref->peerAddr = own;
            } else {
                NetGameUtilConnect(ref, NETGAMEUTIL_LISTEN, stored, construct);
                ref->hostAddr = own;
                ref->peerAddr = partner;
            }
            tv_strnzcpy(ref->text, stored, sizeof(ref->text));
            ref->construct = construct;
        }
    }
    if (ref->transport == nullptr || ref->transport->Status(ref->transport) != COMM_STATUS_OPEN)
        return nullptr;
    // The receive thread may record the peer again while the link is open.
    ref->peerAddr = __atomic_load_n(&ref->transport->peerAddr, __ATOMIC_RELAXED);
    ref->peerPort = __atomic_load_n(&ref->transport->peerPort, __ATOMIC_RELAXED);
    UtilDropAdvertisers(ref);
    return ref->transport;
}

int32_t NetGameUtilStatus(NetGameUtilRefT* ref, int32_t selector, void* buffer, int32_t size) {
    if (selector == TavvyFourCC("hoip"))
        return static_cast<int32_t>(ref->hostAddr);
    if (selector == TavvyFourCC("hprt"))
        return static_cast<int32_t>(ref->hostPort);
    if (selector == TavvyFourCC("peip"))
        return static_cast<int32_t>(ref->peerAddr);
    if (selector == TavvyFourCC("pprt"))
        return static_cast<int32_t>(ref->peerPort);
    if (selector == TavvyFourCC("host"))
        return ref->joinSide ? 0 : 1;
    if (selector == TavvyFourCC("join"))
        return ref->joinSide;
    // The handle is pointer-sized.
    if (selector == TavvyFourCC("sock") && buffer != nullptr && size == static_cast<int32_t>(sizeof(SocketT*))) {
        std::memcpy(buffer, &ref->socketRef, sizeof(SocketT*));
        return size;
    }
    return -1;
}

int32_t NetGameUtilAdvert(NetGameUtilRefT* ref, const char* kind, const char* name, const char* note) {
    tv_strnzcpy(ref->kind, kind != nullptr ? kind : "", sizeof(ref->kind));
    if (ref->advert == nullptr) {
        TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
        ref->advert = ProtoAdvtConstruct(16);
        TavvyMemGroupLeave();
        if (ref->advert == nullptr)
            return -1;
    }
    return ProtoAdvtAnnounce(ref->advert, kind, name, note, kUtilTemplate, ref->advertInterval);
}

void NetGameUtilWithdraw(NetGameUtilRefT* ref, const char* kind, const char* name) {
    if (ref->advert != nullptr)
        ProtoAdvtCancel(ref->advert, kind, name);
}

uint32_t NetGameUtilLocate(NetGameUtilRefT* ref, const char* kind, const char* name) {
    if (ref->advert == nullptr)
        return 0;
    return ProtoAdvtLocate(ref->advert, kind != nullptr ? kind : ref->kind, name, nullptr, 0);
}

int32_t NetGameUtilQuery(NetGameUtilRefT* ref, const char* kind, char* buffer, int32_t size) {
    if (ref->advert == nullptr) {
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return ProtoAdvtQuery(ref->advert, kind != nullptr ? kind : ref->kind, "", buffer, size, 0);
}
