// Shared by the networking fuzz targets that feed handlers: an input is a
// run of messages, each a selector byte, a 16-bit little-endian length and
// that many payload bytes; the payload becomes a data block of the
// descriptor's type, as the receive path would build it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/KernelQueueManager.h"

namespace netfuzz {

// Names, task queues and the network core, once per process.
inline int InitNetwork() {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::QueueManagerInit();
    vdl::krt::NetCoreInit();
    return 0;
}

// Lets the socket manager hand back the sockets an input's objects released.
inline void ReleaseSockets() {
    for (int update = 0; update < 3; ++update) vdl::krt::QueueManagerUpdate();
}

struct TMessage {
    uint8_t mSelector;
    const uint8_t* mPayload;
    int mLength;
};

// The next message of the input; false at its end.
inline bool NextMessage(const uint8_t*& at, const uint8_t* end, TMessage& message) {
    if (end - at < 3) return false;
    message.mSelector = at[0];
    int length = at[1] | at[2] << 8;
    at += 3;
    if (length > end - at) length = int(end - at);
    message.mPayload = at;
    message.mLength = length;
    at += length;
    return true;
}

// The payload as the descriptor's block: whole items only; one item of every
// byte for messages of variable size.
inline vdl::krtNetData BlockFor(const vdl::krtNetMsgDesc& desc, const uint8_t* bytes, int length) {
    if (desc.DataRW() == nullptr || desc.DataTypeSize() == 0) return vdl::krtNetData();
    const bool variable = desc.DataTypeSize() == vdl::krtNetMsgVariableSize;
    const int itemSize = variable ? length : desc.DataTypeSize();
    const int count = variable ? (length > 0 ? 1 : 0) : length / itemSize;
    vdl::krtNetData block(desc.DataTypeId(), uint16_t(itemSize));
    if (count > 0 && block.BeginWriting(count)) block.WriteRaw(bytes, count * itemSize);
    return block;
}

// Hands the payload to the descriptor's handlers as coming from `connection`.
inline void Deliver(const vdl::krtNetConnection& connection, const vdl::krtNetMsgDesc& desc, const TMessage& message,
                    uint32_t flags = 0) {
    if (!desc.IsOk()) return;
    const vdl::krtNetData block = BlockFor(desc, message.mPayload, message.mLength);
    vdl::krtNetMsgHeader header;
    header.mMsgId = desc.MsgId();
    header.mZero = 0;
    header.mDataSize = uint16_t(block.DataSize());
    header.mItemsCount = uint16_t(block.ItemsCount());
    header.mFlags = flags;
    vdl::krt::ProcessMessage(connection, &header, desc, block);
}

}  // namespace netfuzz
