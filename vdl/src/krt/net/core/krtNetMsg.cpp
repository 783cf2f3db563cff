/*
 * Turns typed data into framed messages and back, and owns the start and end of the network core.
 * Outgoing data passes through CNetRawMsg, which borrows a shared temporary buffer and has
 * NetCreateMsg write header and payload into it. Incoming bytes gather in a CRecvBuffer, where
 * NextMsgDesc finds the next complete known message and ReadNextMsg turns it into a data block for
 * ProcessMessage to dispatch. The behalf functions pack a whole message, with a connection id,
 * into the payload of another. The temporary slots and the socket manager are shared by the
 * process and last from NetCoreInit to NetCoreEnd.
 */
#include "krt/net/krtNetMsg.h"

#include <cstring>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/net/krtNet.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetNames.h"
#include "krt/time/KernelQueueManager.h"
#include "sal/net/CNetSocketManager.h"
#include "sal/net/CSocket.h"
#include "sal/net/CNetiPhoneBase.h"
#include "sal/platform/PlatformServices.h"

namespace vdl {

namespace {

sal::CNetSocketManager* sNetSocketManager = nullptr;

}  // namespace

// Only registers entry points; no network work starts until one of them is called.
void krtNetInstall() {
    SetNetHooks({&krt::NetCoreInit, &krt::NetCoreEnd});
    sal::TPlatformServices& services = sal::PlatformServices();
    // The lambda drops the result of salNetInit, which NetCoreInit by contrast checks.
    services.NetBaseInit = [] { salNetInit(); };
    services.NetBaseEnd = &salNetEnd;
}

namespace krt {

namespace {

constexpr int kTempSlots = 4;
constexpr int kTempBufferBytes = 51200;

struct TTempSlot {
    uint8_t* mBuffer;
    int32_t mSize;
    // Set while a caller uses mBuffer; a locked slot is neither handed out nor resized.
    bool mLocked;
};

TTempSlot* sTempSlots = nullptr;

// Creates the slot table on first use. The memory comes raw from the allocator, so each field is
// assigned here. A slot whose buffer couldn't be allocated gets size 0, and NetLockTempBuffer
// tries again when it picks that slot.
bool CreateTempSlots() {
    if (sTempSlots != nullptr) {
        return true;
    }
    sTempSlots = static_cast<TTempSlot*>(mem::Alloc(sizeof(TTempSlot) * kTempSlots, mem::POOL_DEFAULT));
    if (sTempSlots == nullptr) {
        return false;
    }
    for (int index = 0; index < kTempSlots; ++index) {
        sTempSlots[index].mBuffer = static_cast<uint8_t*>(mem::Alloc(kTempBufferBytes, mem::POOL_DEFAULT));
        sTempSlots[index].mSize = sTempSlots[index].mBuffer != nullptr ? kTempBufferBytes : 0;
        sTempSlots[index].mLocked = false;
    }
    return true;
}

// The pool is freed again at process exit when the network end did not run.
struct TTempSlotsAtExit {
    // After a regular NetCoreEnd the table pointer is already null, so this second call returns at
    // once.
    ~TTempSlotsAtExit() { NetEndTempBuffer(); }
} sTempSlotsAtExit;

// Stores the lowest byte first whatever the processor's own order: 0x0A0B0C0D becomes 0D 0C 0B 0A.
// ReadWord is the exact inverse, and the two must change together.
void WriteWord(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t ReadWord(const uint8_t* at) {
    // Each byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24
    // would otherwise run into the sign bit of an int.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

bool NetCoreInit() {
    if (!salNetInit()) {
        return false;
    }
    // Locking and releasing a small buffer creates the slot table now instead of at the first
    // message. If the lock fails, unlocking null does nothing.
    NetUnlockTempBuffer(NetLockTempBuffer(10));
    // A repeated start without an end in between replaces the earlier manager rather than leaking
    // it.
    if (sNetSocketManager != nullptr) {
        sNetSocketManager->End();
        delete sNetSocketManager;
        sNetSocketManager = nullptr;
    }
    sNetSocketManager = new sal::CNetSocketManager();
    if (sNetSocketManager != nullptr) sNetSocketManager->Init();
    // CNetSocket finds the manager through this pointer, so no engine socket can be connected
    // before it is set.
    sal::CNetSocketManager::sNetSocketManagerDefault = sNetSocketManager;
    SetQueueUpdateHooks({&sal::SocketWriteBatchBegin, &sal::SocketWriteBatchEnd});
    return true;
}

// Undoes NetCoreInit in reverse: the queue hooks go first, so queue updates no longer call into
// the socket layer while it is taken down. A CNetSocket that outlives this finds no manager and
// skips the destroy call.
void NetCoreEnd() {
    SetQueueUpdateHooks({nullptr, nullptr});
    if (sNetSocketManager != nullptr) {
        sNetSocketManager->End();
        delete sNetSocketManager;
    }
    sNetSocketManager = nullptr;
    sal::CNetSocketManager::sNetSocketManagerDefault = nullptr;
    NetEndTempBuffer();
    salNetEnd();
}

// Lends the first unlocked slot, so at most four buffers are out at a time; a fifth request gets
// null. The contents are whatever the last user left. Every successful lock needs a
// NetUnlockTempBuffer with the same pointer.
uint8_t* NetLockTempBuffer(int size) {
    if (size < 0 || !CreateTempSlots()) {
        return nullptr;
    }
    for (int index = 0; index < kTempSlots; ++index) {
        TTempSlot& slot = sTempSlots[index];
        if (slot.mLocked) continue;
        // Growth is lasting: a request for 60,000 bytes replaces a 51,200-byte buffer, and the
        // slot keeps the larger one. Later free slots aren't searched for a better fit.
        if (slot.mBuffer == nullptr || slot.mSize < size) {
            uint8_t* buffer = static_cast<uint8_t*>(mem::Alloc(uint32_t(size > 0 ? size : 1), mem::POOL_DEFAULT));
            if (buffer == nullptr) return nullptr;
            // The old buffer is freed only once the new one exists, so a failed allocation leaves
            // the slot usable at its old size.
            mem::Free(slot.mBuffer);
            slot.mBuffer = buffer;
            slot.mSize = size;
        }
        slot.mLocked = true;
        return slot.mBuffer;
    }
    return nullptr;
}

// Finds the slot by its address; null or an address that matches no slot changes nothing, so the
// result of a failed lock can be passed in.
void NetUnlockTempBuffer(uint8_t* buffer) {
    if (sTempSlots == nullptr || buffer == nullptr) {
        return;
    }
    for (int index = 0; index < kTempSlots; ++index) {
        if (sTempSlots[index].mBuffer == buffer) sTempSlots[index].mLocked = false;
    }
}

// Frees locked buffers as well, so no borrowed pointer may be used after this.
void NetEndTempBuffer() {
    if (sTempSlots == nullptr) {
        return;
    }
    for (int index = 0; index < kTempSlots; ++index) mem::Free(sTempSlots[index].mBuffer);
    mem::Free(sTempSlots);
    sTempSlots = nullptr;
}

namespace {

// Whether the header can describe the block: at most 65535 payload bytes and
// items, and a payload of whole items. Reported otherwise.
bool PayloadFitsHeader(const krtNetMsgDesc& desc, const krtNetData& data) {
    const int64_t itemCount = data.ItemsCount();
    const int64_t payload = data.DataSize();
    // The header has 16 bits for each of the two numbers; a larger one would be cut and the
    // receiver would misread the stream.
    if (payload > krtNetMsgMaxPayload || itemCount > krtNetMsgMaxItems) {
        VDL_NOTIFY(dbg::LIB_KRT, "message '%s' not built: %lld payload bytes in %lld items (at most 65535 of each)",
                   desc.MsgStrId().GetText(), static_cast<long long>(payload), static_cast<long long>(itemCount));
        return false;
    }
    // The receiver rebuilds the block from count and item size, so 10 bytes announced as 3 items
    // of 4 bytes can't be sent.
    if (payload != itemCount * data.TypeSize()) {
        VDL_NOTIFY(dbg::LIB_KRT, "message '%s' not built: %lld payload bytes are not a whole number of %d-byte items",
                   desc.MsgStrId().GetText(), static_cast<long long>(payload), int(data.TypeSize()));
        return false;
    }
    return true;
}

}  // namespace

// Writes header and payload and moves position past them; CNetRawMsg passes 0 and gets the message
// length back. The data's type must match the description, and an empty data handle is accepted
// only for a message described without a type. On failure position keeps its value.
bool NetCreateMsg(uint8_t* buffer, int& position, int size, const krtNetMsgDesc& desc, const krtNetData& data,
                  uint32_t flags) {
    const bool fits = data.IsOk() ? data.TypeId() == desc.DataTypeId() : desc.DataTypeId() == nullptr;
    if (!fits || buffer == nullptr || !PayloadFitsHeader(desc, data)) {
        return false;
    }
    const int payload = data.DataSize();
    const int64_t needed = krtNetMsgHeaderSize + int64_t(payload);
    if (position < 0 || int64_t(size) - position < needed) {
        return false;
    }
    // With data present but no copy functions there is no way to write the payload, so this is
    // refused before the header is touched.
    if (data.IsOk() && desc.DataRW() == nullptr) {
        return false;
    }
    const uint32_t itemCount = uint32_t(data.ItemsCount());
    WriteWord(buffer, desc.MsgId());
    // Item count in the upper half, payload bytes in the lower: 3 items of 4 bytes give
    // 0x0003000C.
    WriteWord(buffer + 4, itemCount << 16 | (uint32_t(payload) & 0xFFFFu));
    WriteWord(buffer + 8, flags);
    const int start = position;
    position += krtNetMsgHeaderSize;
    if (!data.IsOk()) {
        return true;
    }
    int write = krtNetMsgHeaderSize;
    // Anything short of eComplete counts as failure, and position goes back to its start so that
    // the caller doesn't send the half-written message.
    if (desc.DataRW()->mRead(data, buffer, write, size) != CNetData::eComplete) {
        position = start;
        return false;
    }
    position = start + write;
    return true;
}

// Borrows a temporary slot and keeps it while the message is in use. A null buffer and a length of
// -1 mark a message that couldn't be built; callers must test for that.
CNetRawMsg::CNetRawMsg(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags)
    : mBuffer(nullptr), mLength(-1) {
    // Refused before a temporary buffer grows for it.
    if (!PayloadFitsHeader(desc, data)) {
        return;
    }
    const int length = krtNetMsgHeaderSize + data.DataSize();
    mBuffer = NetLockTempBuffer(length);
    int position = 0;
    if (mBuffer == nullptr || !NetCreateMsg(mBuffer, position, length, desc, data, flags)) {
        NetUnlockTempBuffer(mBuffer);
        mBuffer = nullptr;
        mLength = -1;
        return;
    }
    mLength = position;
}

// Returns the slot to the pool, after which the next lock may overwrite the bytes. A second call
// finds a null buffer and changes nothing.
void CNetRawMsg::Release() {
    NetUnlockTempBuffer(mBuffer);
    mBuffer = nullptr;
    mLength = -1;
}

CRecvBuffer::~CRecvBuffer() { mem::Free(mData); }

// Starts over with a new block, dropping unread bytes and positions. Succeeds only with both a
// usable registry and memory, so a capacity of 0 fails.
bool CRecvBuffer::Init(int capacity, const krtNetMsgReg& registry) {
    mem::Free(mData);
    mData = capacity > 0 ? static_cast<uint8_t*>(mem::Alloc(uint32_t(capacity), mem::POOL_DEFAULT)) : nullptr;
    mCapacity = mData != nullptr ? capacity : 0;
    mWrite = 0;
    mRead = 0;
    mRegistry = registry;
    return mRegistry.IsOk() && mData != nullptr;
}

// Makes room for n more bytes by moving the unread ones to the front or, if that isn't enough,
// into a larger block. With capacity 100, write at 90 and read at 40, a request for 30 moves the
// 50 unread bytes and leaves 50 free; a request for 80 allocates 130. Fetch WriteBufferPtr after
// this call, since the data may have moved.
bool CRecvBuffer::SpaceNeeded(int n) {
    const int free = mCapacity - mWrite;
    if (n < 0 || free > n) {
        return true;
    }
    const int unread = mWrite - mRead;
    if (n <= free + mRead) {
        if (unread > 0) std::memmove(mData, mData + mRead, size_t(unread));
    } else {
        const int64_t capacity = int64_t(unread) + n;
        if (capacity > INT32_MAX) return false;
        auto* block = static_cast<uint8_t*>(mem::Alloc(uint32_t(capacity), mem::POOL_DEFAULT));
        if (block == nullptr) return false;
        if (unread > 0) std::memcpy(block, mData + mRead, size_t(unread));
        mem::Free(mData);
        mData = block;
        mCapacity = int32_t(capacity);
    }
    mWrite = unread;
    mRead = 0;
    return true;
}

// Called after bytes were copied to WriteBufferPtr, to make them readable. A count beyond the
// capacity is ignored entirely.
void CRecvBuffer::WrittenData(int n) {
    if (n >= 0 && int64_t(mWrite) + n <= mCapacity) mWrite += n;
}

// Decodes the header without consuming it. At least a full header must be unread, which both
// callers check first.
krtNetMsgHeader CRecvBuffer::PeekHeader() const {
    const uint8_t* at = mData + mRead;
    const uint32_t word0 = ReadWord(at);
    const uint32_t word1 = ReadWord(at + 4);
    krtNetMsgHeader header;
    header.mMsgId = uint16_t(word0);
    header.mZero = uint16_t(word0 >> 16);
    header.mDataSize = uint16_t(word1);
    header.mItemsCount = uint16_t(word1 >> 16);
    header.mFlags = ReadWord(at + 8);
    return header;
}

// Leaves the message it describes unread, so ReadNextMsg can take it next. An empty description
// means that more bytes are needed.
krtNetMsgDesc CRecvBuffer::NextMsgDesc() {
    for (;;) {
        if (Unread() < krtNetMsgHeaderSize) {
            return krtNetMsgDesc();
        }
        const krtNetMsgHeader header = PeekHeader();
        // The payload hasn't fully arrived; the read position stays on the header so that the same
        // message is tried again after more data.
        if (krtNetMsgHeaderSize + int(header.mDataSize) > Unread()) {
            return krtNetMsgDesc();
        }
        if (mRegistry.IsValidMsgId(header.mMsgId)) {
            return mRegistry.GetMsgInfo(header.mMsgId);
        }
        // An id that the registry doesn't know is stepped over by its announced size, which keeps
        // the reader aligned with the next header.
        mRead += krtNetMsgHeaderSize + header.mDataSize;
    }
}

krtNetData CRecvBuffer::FreshBlock(dtl::TTypeId typeId, uint16_t itemSize) {
    CNetData* last = mBlock.Get();
    // A count of 1 means only mBlock still refers to the block, so its memory can serve again. If
    // a receiver kept the data of an earlier message, a new block is made and the kept data isn't
    // overwritten.
    if (last == nullptr || last->GetRefCount() != 1) {
        mBlock = krtNetData(typeId, itemSize);
        return mBlock;
    }
    last->mState = CNetData::eNew;
    last->mTypeId = typeId;
    last->mItemSize = itemSize;
    last->mWritten = 0;
    return mBlock;
}

// Returns false both for an incomplete message, which stays unread, and for a malformed one, which
// is consumed. The header pointer refers to mHeader, so it holds only until the next read and no
// longer than this buffer lives.
bool CRecvBuffer::ReadNextMsg(const krtNetMsgHeader** header, krtNetData& data) {
    // Letting go of the caller's previous block first is what allows FreshBlock to reuse it for
    // this message.
    data = krtNetData();
    if (header != nullptr) *header = nullptr;
    if (Unread() < krtNetMsgHeaderSize) {
        return false;
    }
    mHeader = PeekHeader();
    if (krtNetMsgHeaderSize + int(mHeader.mDataSize) > Unread()) {
        return false;
    }
    // From here on the message is consumed; the refusing paths below also step over the payload,
    // so one bad message can't block those behind it.
    mRead += krtNetMsgHeaderSize;
    const krtNetMsgDesc desc = mRegistry.GetMsgInfo(mHeader.mMsgId);
    const int payload = mHeader.mDataSize;
    const int count = mHeader.mItemsCount;
    // A known message without copy functions is still delivered, with its header and empty data;
    // any payload bytes are skipped.
    if (!desc.IsOk() || desc.DataRW() == nullptr) {
        mRead += payload;
        if (header != nullptr) *header = desc.IsOk() ? &mHeader : nullptr;
        return desc.IsOk();
    }
    // The count is checked first: a variable-size message of 0 items has no
    // item size to derive.
    int itemSize = 0;
    if (count >= 1) {
        // For variable sizes the item size follows from the header: 12 bytes in 3 items give 4.
        // With 13 bytes the division also gives 4, but 3 times 4 isn't 13, so the check below
        // refuses the message.
        itemSize = desc.DataTypeSize() == krtNetMsgVariableSize ? uint16_t(payload / count) : desc.DataTypeSize();
    }
    // In 64 bits: both factors come from the peer.
    if (count < 1 || itemSize < 1 || int64_t(payload) != int64_t(count) * itemSize) {
        mRead += payload;
        return false;
    }
    krtNetData block = FreshBlock(desc.DataTypeId(), uint16_t(itemSize));
    // A copy, so that a writer failing halfway can't leave mRead at a position in the middle of
    // the payload.
    int position = mRead;
    if (!block.BeginWriting(count) ||
        desc.DataRW()->mWrite(block, count, mData, position, mWrite) != CNetData::eComplete) {
        mRead += payload;
        return false;
    }
    mRead = position;
    data = block;
    if (header != nullptr) *header = &mHeader;
    return true;
}

// A failed allocation leaves a capacity of 0, and the first Save then tries to allocate again.
CSendBuffer::CSendBuffer(int capacity)
    : mBuffer(capacity > 0 ? static_cast<uint8_t*>(mem::Alloc(uint32_t(capacity), mem::POOL_DEFAULT)) : nullptr),
      mCapacity(mBuffer != nullptr ? capacity : 0),
      mSize(0) {}

CSendBuffer::~CSendBuffer() { mem::Free(mBuffer); }

// Appends the bytes of source from start up to, but not including, end; note that end comes first.
// An empty range succeeds, a reversed one fails, and on failure the stored bytes remain.
bool CSendBuffer::Save(const uint8_t* source, int end, int start) {
    const int bytes = end - start;
    if (bytes <= 0 || source == nullptr) {
        return bytes == 0;
    }
    if (int64_t(mCapacity) < int64_t(mSize) + bytes) {
        // Room for what is needed plus a fifth of the old capacity, so that small appends don't
        // reallocate each time. With capacity 30,720, 30,000 bytes held and 1,000 new ones: 6,144
        // + 1 + 30,000 + 1,000 = 37,145.
        const int64_t capacity = int64_t(int(float(mCapacity) * 0.2f)) + 1 + mSize + bytes;
        if (capacity > INT32_MAX) return false;
        auto* block = static_cast<uint8_t*>(mem::Alloc(uint32_t(capacity), mem::POOL_DEFAULT));
        if (block == nullptr) return false;
        if (mSize > 0) std::memcpy(block, mBuffer, size_t(mSize));
        mem::Free(mBuffer);
        mBuffer = block;
        mCapacity = int32_t(capacity);
    }
    std::memcpy(mBuffer + mSize, source + start, size_t(bytes));
    mSize += bytes;
    return true;
}

// Removes the n oldest bytes and shifts the rest to the front: of 100 bytes, Cut(30) leaves 70.
// The memory is kept for later use.
void CSendBuffer::Cut(int n) {
    if (n <= 0) {
        return;
    }
    if (n >= mSize) {
        mSize = 0;
        return;
    }
    std::memmove(mBuffer, mBuffer + n, size_t(mSize - n));
    mSize -= n;
}

namespace {

struct TBehalfPrefix {
    krtNetInt64 mConnectionId;
    uint16_t mLength;
};

// Eight bytes of connection id, two of length and two written as zero; WrapBehalfMessage writes
// this layout and ReadBehalfPrefix reads it.
constexpr int kBehalfPrefixSize = 12;

bool ReadBehalfPrefix(const krtNetData& behalf, TBehalfPrefix& prefix) {
    // The size is tested before any byte is read, since the fixed offsets below need a full
    // prefix.
    if (!behalf.IsOk() || behalf.TypeId() != dtl::TypeId<unsigned char>() || behalf.DataSize() < kBehalfPrefixSize ||
        behalf.DataPtr() == nullptr) {
        return false;
    }
    const uint8_t* bytes = behalf.DataPtr();
    prefix.mConnectionId.mLow = ReadWord(bytes);
    prefix.mConnectionId.mHigh = ReadWord(bytes + 4);
    prefix.mLength = uint16_t(bytes[8] | bytes[9] << 8);
    // The inner message must lie within the block.
    return prefix.mLength != 0 && kBehalfPrefixSize + int(prefix.mLength) <= behalf.DataSize();
}

}  // namespace

// Builds the inner message complete with its own header, then copies it behind the prefix. The
// output handle is assigned only at the end, so a failure leaves it unchanged.
bool WrapBehalfMessage(krtNetData& out, const krtNetMsgDesc& desc, const krtNetData& data,
                       const krtNetInt64& connectionId, uint32_t flags) {
    const CNetRawMsg inner(desc, data, flags);
    if (inner.Buffer() == nullptr || inner.Length() <= 0) {
        return false;
    }
    const int total = inner.Length() + kBehalfPrefixSize;
    // The outer message has the same payload limit, so the prefix lowers the largest inner
    // message, header included, by 12 bytes.
    if (total > krtNetMsgMaxPayload) {
        return false;
    }
    // The block is a single item as long as the whole content, so the limit tested above also
    // keeps the size within 16 bits.
    krtNetData block(dtl::TypeId<unsigned char>(), uint16_t(total));
    if (!block.BeginWriting(1)) {
        return false;
    }
    uint8_t* bytes = block.DataPtr();
    WriteWord(bytes, connectionId.mLow);
    WriteWord(bytes + 4, connectionId.mHigh);
    bytes[8] = uint8_t(inner.Length());
    bytes[9] = uint8_t(inner.Length() >> 8);
    bytes[10] = 0;
    bytes[11] = 0;
    std::memcpy(bytes + kBehalfPrefixSize, inner.Buffer(), size_t(inner.Length()));
    out = block;
    return true;
}

// Feeds the inner bytes through an ordinary CRecvBuffer, so an inner message meets the same checks
// as one from a socket. The buffer belongs to the caller because the returned header points into
// it. The connection id is set as soon as the prefix is valid, even if a later step returns false.
bool UnwrapBehalfMessage(CRecvBuffer& buffer, krtNetMsgDesc& desc, const krtNetMsgHeader** header,
                         krtNetData& data, krtNetInt64& connectionId, const krtNetData& behalf,
                         const krtNetMsgReg& registry) {
    TBehalfPrefix prefix;
    if (!ReadBehalfPrefix(behalf, prefix)) {
        return false;
    }
    connectionId = prefix.mConnectionId;
    if (!buffer.Init(prefix.mLength, registry) || !buffer.SpaceNeeded(prefix.mLength) ||
        buffer.FreeSize() < prefix.mLength) {
        return false;
    }
    std::memcpy(buffer.WriteBufferPtr(), behalf.DataPtr() + kBehalfPrefixSize, prefix.mLength);
    buffer.WrittenData(prefix.mLength);
    // Must come before ReadNextMsg, which consumes the message and doesn't hand out its
    // description.
    desc = buffer.NextMsgDesc();
    if (!desc.IsOk()) {
        return false;
    }
    return buffer.ReadNextMsg(header, data);
}

const char* GetBehalfMessageName(const krtNetData& behalf, const krtNetMsgReg& registry) {
    CRecvBuffer buffer;
    krtNetMsgDesc desc;
    const krtNetMsgHeader* header = nullptr;
    krtNetData data;
    krtNetInt64 connectionId;
    // The payload is decoded as well, so a known message with a malformed payload is also named
    // unknown.
    if (!UnwrapBehalfMessage(buffer, desc, &header, data, connectionId, behalf, registry)) {
        return "**** Unknown";
    }
    return desc.MsgStrId().GetText();
}

void LogBehalfMessage(const krtNetData& behalf, const krtNetConnection& connection) {
    CRecvBuffer buffer;
    krtNetMsgDesc desc;
    const krtNetMsgHeader* header = nullptr;
    krtNetData data;
    krtNetInt64 connectionId;
    UnwrapBehalfMessage(buffer, desc, &header, data, connectionId, behalf, connection.Registry());
}

// Calls the registered handlers one after the other on the caller's thread. A message without
// handlers is only logged, with empty data in place of its own.
void ProcessMessage(const krtNetConnection& connection, const krtNetMsgHeader* header, const krtNetMsgDesc& desc,
                    const krtNetData& data) {
    const uint32_t traceId = connection.TraceId();
    if (desc.ResponsesCount() == 0) {
        NetLogMessage(traceId, "<=read=> (skipped)", desc, krtNetDataEmpty);
        return;
    }
    NetLogMessage(traceId, "<=read=>", desc, data);
    krtNetResponseParams params;
    params.mConnection = connection;
    // Passed on as a pointer, so a handler that needs the header after it returns must copy it.
    params.mHeader = header;
    params.mData = data;
    params.mDesc = desc;
    // Held for the dispatch: a handler may drop the last other reference.
    const krtNetMsgDesc keep = desc;
    for (uint32_t index = 0; index < keep.ResponsesCount(); ++index) {
        const TNetResponse response = keep.Get()->mResponses[index];
        // The handlers share one parameter object, so a change made by one is visible to the next.
        response(&params);
    }
}

}  // namespace krt
}  // namespace vdl
