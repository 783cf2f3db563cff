// The engine message format and the network core. A message is a 12-byte
// little-endian header (three 32-bit words: message id; item count << 16 |
// payload size; flags, bit 0 = broadcast) followed by the raw bytes of one
// data block. Messages are built in 4 shared temporary buffers, cut out of the
// incoming byte stream by a receive buffer, and handed to their descriptors'
// handlers by ProcessMessage. Main thread only.
#pragma once

#include <cstdint>

#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"
#include "krt/net/krtNetMsgReg.h"

namespace vdl {

class krtNetConnection;

// The header as handlers see it.
struct krtNetMsgHeader {
    uint16_t mMsgId;
    uint16_t mZero;
    uint16_t mDataSize;    // payload bytes
    uint16_t mItemsCount;
    uint32_t mFlags;       // bit 0: relay to the listener's other clients
};
static_assert(sizeof(krtNetMsgHeader) == 12, "the message header is 12 bytes on the wire");

enum : uint32_t { krtNetMsgFlag_Broadcast = 1u };
enum : int { krtNetMsgHeaderSize = 12, krtNetMsgMaxPayload = 0xFFFF, krtNetMsgMaxItems = 0xFFFF };

// Fills the kernel's network hooks with this library's start and end, and the
// platform layer's network base start and end. Call before the platform
// layer and the kernel start (the game does it with its start-up flags).
void krtNetInstall();

namespace krt {

// The network layer's start and end behind vdl::krtNetInit / krtNetEnd: the
// platform network base, the temporary buffers and the default socket manager.
bool NetCoreInit();
void NetCoreEnd();

// Writes one message (header and payload) at the start of `buffer`. False,
// nothing written and the position unchanged, when the data does not fit the
// descriptor's type, the buffer is too small, the data has no reader/writer,
// or the payload passes 65535 bytes or 65535 items (reported: the header
// could not describe it).
bool NetCreateMsg(uint8_t* buffer, int& position, int size, const krtNetMsgDesc& desc, const krtNetData& data,
                  uint32_t flags);

// At most 4 buffers at once; a 5th request gets null.
uint8_t* NetLockTempBuffer(int size);
void NetUnlockTempBuffer(uint8_t* buffer);
// Frees every temporary buffer and the slots.
void NetEndTempBuffer();

// One complete message in a locked temporary buffer; length -1 (and no
// buffer) after a failure. The destructor unlocks the buffer.
class CNetRawMsg {
public:
    CNetRawMsg(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags);
    ~CNetRawMsg() { Release(); }
    CNetRawMsg(const CNetRawMsg&) = delete;
    CNetRawMsg& operator=(const CNetRawMsg&) = delete;

    void Release();
    const uint8_t* Buffer() const { return mBuffer; }
    int Length() const { return mLength; }

private:
    uint8_t* mBuffer;
    int32_t mLength;
};

// Cuts the incoming byte stream into messages. The buffer grows to exactly
// what is needed, compacts in place first and never shrinks.
class CRecvBuffer {
public:
    CRecvBuffer() : mData(nullptr), mCapacity(0), mWrite(0), mRead(0) {}
    ~CRecvBuffer();
    CRecvBuffer(const CRecvBuffer&) = delete;
    CRecvBuffer& operator=(const CRecvBuffer&) = delete;

    bool Init(int capacity, const krtNetMsgReg& registry);
    // Room for at least n more bytes (strictly more free bytes leave the
    // buffer as it is); false only when memory runs out.
    bool SpaceNeeded(int n);
    uint8_t* WriteBufferPtr() { return FreeSize() > 0 ? mData + mWrite : nullptr; }
    int FreeSize() const { return mCapacity - mWrite; }
    void WrittenData(int n);
    // With nothing unread, the next bytes go to the start of the buffer again
    // (where it is still in the cache); otherwise nothing changes.
    void RewindWhenEmpty() {
        if (mRead == mWrite) mRead = mWrite = 0;
    }
    // The descriptor of the next complete message with a known id (messages
    // with unknown ids are skipped), or empty.
    krtNetMsgDesc NextMsgDesc();
    // Consumes the next message. The header stays valid until the next read.
    // False (header null, data empty) for a payload that does not fit its
    // descriptor, which is skipped; true with empty data for a message
    // without reader/writer.
    bool ReadNextMsg(const krtNetMsgHeader** header, krtNetData& data);

    int Unread() const { return mWrite - mRead; }
    int Capacity() const { return mCapacity; }
    int ReadPosition() const { return mRead; }
    const krtNetMsgReg& Registry() const { return mRegistry; }

private:
    krtNetMsgHeader PeekHeader() const;
    // A new, empty block for the next message: the last message's block when
    // nobody kept it (its data area too when the size is the same), else a
    // block of its own.
    krtNetData FreshBlock(dtl::TTypeId typeId, uint16_t itemSize);

    uint8_t* mData;
    int32_t mCapacity;
    int32_t mWrite;
    int32_t mRead;
    krtNetMsgReg mRegistry;
    krtNetMsgHeader mHeader;
    krtNetData mBlock;
};

// Bytes kept for later sending, in order.
class CSendBuffer {
public:
    explicit CSendBuffer(int capacity);
    ~CSendBuffer();
    CSendBuffer(const CSendBuffer&) = delete;
    CSendBuffer& operator=(const CSendBuffer&) = delete;

    // Appends source[start] .. source[end - 1]; grows by a fifth of the
    // capacity and the missing bytes. False when memory runs out.
    bool Save(const uint8_t* source, int end, int start);
    // Drops the first n bytes.
    void Cut(int n);
    int Size() const { return mSize; }
    int Capacity() const { return mCapacity; }
    const uint8_t* BufferPtr() const { return mBuffer; }

private:
    uint8_t* mBuffer;
    int32_t mCapacity;
    int32_t mSize;
};

// A message sent on behalf of another connection through a bridge: one
// variable-size item of unsigned char holding the connection id (8 bytes), the
// inner message's length (2 bytes), 2 zero bytes and the inner message.
bool WrapBehalfMessage(krtNetData& out, const krtNetMsgDesc& desc, const krtNetData& data,
                       const krtNetInt64& connectionId, uint32_t flags);
// False for a block of another type, a length of 0 or one that the block does
// not hold, or an inner message that is incomplete or of an unknown id.
bool UnwrapBehalfMessage(CRecvBuffer& buffer, krtNetMsgDesc& desc, const krtNetMsgHeader** header,
                         krtNetData& data, krtNetInt64& connectionId, const krtNetData& behalf,
                         const krtNetMsgReg& registry);
// The inner message's name, or "**** Unknown".
const char* GetBehalfMessageName(const krtNetData& behalf, const krtNetMsgReg& registry);
void LogBehalfMessage(const krtNetData& behalf, const krtNetConnection& connection);

// Hands a received message to its descriptor's handlers, in order (handlers
// added meanwhile are called too), after its trace line.
void ProcessMessage(const krtNetConnection& connection, const krtNetMsgHeader* header, const krtNetMsgDesc& desc,
                    const krtNetData& data);

}  // namespace krt
}  // namespace vdl
