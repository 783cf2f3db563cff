// Shared part of the session fuzz targets: the kernel's queues and the
// network core once per process, and the input read as a list of session
// messages, each handed to its handlers as the receive path would: a
// selector byte (the message), a connection byte, a flags byte, a 16-bit
// payload length bounded by the bytes left, then the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/comGameTypes.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/net/krtNetMsgReg.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/KernelQueueManager.h"

namespace sessionfuzz {

inline void InitKernel() {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::QueueManagerInit();
    vdl::krt::NetCoreInit();
}

inline const vdl::com::TStaticName* const* MessageNames(size_t& count) {
    static const vdl::com::TStaticName* const kNames[] = {
        &vdl::com::gid_AskJoinGame,  &vdl::com::gid_ResJoinGame,  &vdl::com::gid_InfPlayerAdded,
        &vdl::com::gid_InfPlayerRemoved, &vdl::com::gid_AskStartGame, &vdl::com::gid_ResStartGame,
        &vdl::com::gid_InfPlayerPing, &vdl::com::gid_KickPlayer,   &vdl::com::gid_NumPlayersUpdated};
    count = sizeof kNames / sizeof kNames[0];
    return kNames;
}

// The descriptor of the name in the registry, online or still offline.
inline vdl::krtNetMsgDesc Find(const vdl::krtNetMsgReg& registry, const vdl::krt::HashString<vdl::krt::CHStrMgrNS>& name) {
    vdl::krt::CNetMsgRegImp* imp = registry.Get();
    if (imp == nullptr) return vdl::krtNetMsgDesc();
    const vdl::krtNetMsgDesc online = imp->FindOnline(name);
    if (online.IsOk()) return online;
    const int offline = imp->FindOffline(name);
    return offline >= 0 ? imp->mOffline[size_t(offline)] : vdl::krtNetMsgDesc();
}

// Dispatches every message of the input; `connections` are the senders the
// connection byte picks from; `between` runs after each message.
template <class TBetween>
void Dispatch(const uint8_t* data, size_t size, const vdl::krtNetMsgReg& registry,
              const std::vector<vdl::krtNetConnection>& connections, TBetween between) {
    size_t namesCount = 0;
    const vdl::com::TStaticName* const* names = MessageNames(namesCount);
    size_t at = 0;
    for (int message = 0; message < 64 && at + 5 <= size; ++message) {
        const vdl::krtNetMsgDesc desc = Find(registry, *names[data[at] % namesCount]);
        const vdl::krtNetConnection& connection = connections[data[at + 1] % connections.size()];
        const uint32_t flags = data[at + 2] & 1u;
        size_t length = size_t(data[at + 3]) | size_t(data[at + 4]) << 8;
        at += 5;
        if (length > size - at) length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        if (!desc.IsOk()) continue;
        // What the receive buffer would hand over: whole items of the
        // descriptor's size, one item of a variable-size message, no block
        // for a message without data.
        vdl::krtNetData block;
        uint16_t items = 0;
        const uint16_t itemSize = desc.DataTypeSize();
        if (itemSize == vdl::krtNetMsgVariableSize) {
            if (length == 0) continue;
            block = vdl::krtNetData(desc.DataTypeId(), uint16_t(length));
            items = 1;
        } else if (itemSize > 0) {
            if (length % itemSize != 0) continue;
            items = uint16_t(length / itemSize);
            block = vdl::krtNetData(desc.DataTypeId(), itemSize);
        } else if (length != 0) {
            continue;
        }
        if (block.IsOk() && (!block.BeginWriting(items) || !block.WriteRaw(payload, int(length)))) continue;
        const vdl::krtNetMsgHeader header = {desc.MsgId(), 0, uint16_t(length), items, flags};
        vdl::krt::ProcessMessage(connection, &header, desc, block);
        between();
    }
}

// Kernel updates until the sockets the input made are gone again.
inline void Settle() {
    for (int frame = 0; frame < 4; ++frame) vdl::krt::QueueManagerUpdate();
}

}  // namespace sessionfuzz
