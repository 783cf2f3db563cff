/*
 * Carries framed messages over one SSL connection: it writes and reads the frame header, queues
 * outgoing frames and reassembles incoming ones. The owner calls connect() and then idle()
 * repeatedly; idle() finishes the connect, reads whole frames into the packet callback and flushes
 * unsent bytes. send() encodes a frame behind the queued ones and tries to write at once, using a
 * temporary overflow buffer when the default one cannot take it. A large incoming payload likewise
 * gets a temporary block. Both temporary blocks end with their use or in disconnect(), which
 * itself calls no callback.
 */
#include "VexorSDK/protofire.h"

#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"

#include <TavvySDK/proto/protossl.h>
#include <TavvySDK/tavvysock/tavvymem.h>

#include <cstring>

namespace Vexor {

// Writes the 12-byte base header and then the optional fields, the high size half before the
// context. A size of 70000 (0x11170) puts 0x1170 at offset 0 and 1 at offset 12. The buffer must
// have room for each optional field that is chosen.
FireFrame::FireFrame(uint8_t* buffer, uint32_t size, uint16_t component, uint16_t command, uint16_t errorCode,
                     MessageType msgType, uint32_t userIndex, uint32_t options, uint32_t msgNum, uint32_t context)
    : mBuffer(buffer) {
    if (size > 0xFFFF)
        options |= OPTION_JUMBO_FRAME;
    if (context != 0)
        options |= OPTION_CONTEXT;
    write16(0, size & 0xFFFF);
    write16(2, component);
    write16(4, command);
    write16(6, errorCode);
    mBuffer[8] = static_cast<uint8_t>(((uint32_t(msgType) & 0xF) << 4) | (userIndex & 0xF));
    // The message number has 20 bits, and its top four share this byte with the options: 0x12345
    // leaves 1 here and 0x2345 at offset 10. Higher bits are cut off.
    mBuffer[9] = static_cast<uint8_t>(((options & 0xF) << 4) | ((msgNum >> 16) & 0xF));
    write16(10, msgNum & 0xFFFF);
    uint32_t at = HEADER_SIZE;
    if (options & OPTION_JUMBO_FRAME) {
        write16(at, size >> 16);
        at += 2;
    }
    if (options & OPTION_CONTEXT) {
        write16(at, context >> 16);
        write16(at + 2, context & 0xFFFF);
    }
}

void FireFrame::setSize(uint32_t size) {
    write16(0, size & 0xFFFF);
    // A frame that is already jumbo gets its high half rewritten even for a small size, or a stale
    // value would remain there. The two bytes after the base header must already be reserved,
    // because the payload is not moved.
    if (size > 0xFFFF || isJumboFrame()) {
        setOptions(getOptions() | OPTION_JUMBO_FRAME);
        write16(HEADER_SIZE, size >> 16);
    }
}

uint32_t FireFrame::getSize() const {
    uint32_t size = read16(0);
    if (isJumboFrame())
        size |= uint32_t(read16(HEADER_SIZE)) << 16;
    return size;
}

namespace {

// Returns null both when the group has no allocator and when the allocation fails; callers treat
// the two alike.
uint8_t* allocFireBlock(MemoryGroupId group, uint32_t size, const char* name) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(group);
    return allocator ? static_cast<uint8_t*>(allocator->Alloc(size, name, allocationFlags(group))) : nullptr;
}

// The group must be the one the block was allocated from. Null is accepted, so teardown can pass
// blocks that were never made.
void freeFireBlock(MemoryGroupId group, uint8_t* block) {
    if (block != nullptr)
        Allocator::getAllocator(group)->Free(block, 0);
}

const int32_t kStatSelector = 0x73746174;  // 'stat'

const ProtoFire::SocketApi kNetworkLibrarySocketApi = {
    &ProtoSSLCreate, &ProtoSSLDestroy, &ProtoSSLConnect, &ProtoSSLDisconnect,
    &ProtoSSLUpdate, &ProtoSSLStat,    &ProtoSSLSend,    &ProtoSSLRecv,
};
// Each transport copies this pointer when it is constructed, so a change affects only transports
// created later.
const ProtoFire::SocketApi* sSocketApi = &kNetworkLibrarySocketApi;

}  // namespace

void ProtoFire::setSocketApi(const SocketApi* api) {
    sSocketApi = api ? api : &kNetworkLibrarySocketApi;
}

ProtoFire::ProtoFire(const CreateParams& params)
    : mApi(sSocketApi),
      mDefaultIncomingPacketSize(params.defaultIncomingPacketSize),
      mMaxIncomingPacketSize(params.maxIncomingPacketSize),
      mOverflowOutgoingBufferSize(params.overflowOutgoingBufferSize),
      mConnectCallback(params.connectCallback),
      mDisconnectCallback(params.disconnectCallback),
      mPacketReceivedCallback(params.packetReceivedCallback) {
    // A failed allocation is not reported here: the pointer stays null and connect() refuses
    // later.
    mReceiveMemory = allocFireBlock(MEM_GROUP_FRAMEWORK, mDefaultIncomingPacketSize, "ProtoFire::ReceiveBuffer");
    if (mReceiveMemory)
        mReceiveBuffer.setBuffer(mReceiveMemory, mDefaultIncomingPacketSize);
    mDefaultSendMemory = allocFireBlock(MEM_GROUP_FRAMEWORK, params.outgoingBufferSize, "ProtoFire::SendBuffer");
    if (mDefaultSendMemory)
        mDefaultSendBuffer.setBuffer(mDefaultSendMemory, params.outgoingBufferSize);
    // Entering and leaving the memory group must stay paired around create(), so that the library
    // works with the framework allocator only for this call.
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(MEM_GROUP_FRAMEWORK));
    mProtoSSL = mApi->create();
    TavvyMemGroupLeave();
}

// The connection is closed before the SSL object is destroyed, and the buffers go last because the
// calls before still touch them. The disconnect callback is not called.
ProtoFire::~ProtoFire() {
    if (mStatus != DISCONNECTED)
        disconnect();
    useDefaultSendBuffer();
    if (mProtoSSL)
        mApi->destroy(mProtoSSL);
    freeFireBlock(MEM_GROUP_FRAMEWORK, mReceiveMemory);
    freeFireBlock(MEM_GROUP_FRAMEWORK_TEMP, mTempReceiveMemory);
    freeFireBlock(MEM_GROUP_FRAMEWORK, mDefaultSendMemory);
}

// Only starts the connect. A failure here is told by the return value alone; once ERR_OK is
// returned, the outcome comes through mConnectCallback from idle().
VexorError ProtoFire::connect(const char* host, uint16_t port, int8_t secure) {
    // Without its SSL object or buffers the transport cannot carry anything.
    if (mProtoSSL == nullptr || mReceiveMemory == nullptr || mDefaultSendMemory == nullptr ||
        mApi->connect(mProtoSSL, secure ? 1 : 0, host, 0, port) != 0) {
        mStatus = DISCONNECTED;
        return SDK_ERR_CONN_FAILED;
    }
    mStatus = CONNECTING;
    mReceiveState = 0;
    return ERR_OK;
}

// Drops everything queued or half received, so a later connect() starts with empty buffers.
// Callers that must report the loss call mDisconnectCallback afterwards, when the status already
// reads DISCONNECTED.
void ProtoFire::disconnect() {
    if (mProtoSSL)
        mApi->disconnect(mProtoSSL);
    mStatus = DISCONNECTED;
    mReceiveState = 0;
    if (mTempReceiveMemory) {
        freeFireBlock(MEM_GROUP_FRAMEWORK_TEMP, mTempReceiveMemory);
        mTempReceiveMemory = nullptr;
        // The receive buffer still points into the block just freed, so it must return to the
        // permanent memory before anything uses it.
        mReceiveBuffer.setBuffer(mReceiveMemory, mDefaultIncomingPacketSize);
    }
    mReceiveBuffer.reset();
    mDefaultSendBuffer.reset();
    useDefaultSendBuffer();
}

// True means the overflow buffer is in place, whether it was made now or by an earlier send. It
// stays in use until it has drained or the connection closes.
bool ProtoFire::useOverflowSendBuffer() {
    if (mOverflowSendMemory)
        return true;
    mOverflowSendMemory =
        allocFireBlock(MEM_GROUP_FRAMEWORK_TEMP, mOverflowOutgoingBufferSize, "ProtoFire::OverflowSendBuffer");
    if (!mOverflowSendMemory)
        return false;
    mOverflowSendBuffer.setBuffer(mOverflowSendMemory, mOverflowOutgoingBufferSize);
    return true;
}

void ProtoFire::useDefaultSendBuffer() {
    if (!mOverflowSendMemory)
        return;
    // idle() asks this buffer for its data size even when no overflow memory exists, so it must
    // not keep pointing at the freed block.
    mOverflowSendBuffer.setBuffer(nullptr, 0);
    freeFireBlock(MEM_GROUP_FRAMEWORK_TEMP, mOverflowSendMemory);
    mOverflowSendMemory = nullptr;
}

// Returns the bytes written to the socket during the call, which may belong to older frames. 0
// means that the frame is queued, and a negative value is a failure.
int ProtoFire::send(uint32_t userIndex, uint16_t component, uint16_t command, FireFrame::MessageType msgType,
                    uint32_t msgNum, const Tdf* tdf) {
    int result = sendWithActiveSendBuffer(userIndex, component, command, msgType, msgNum, tdf);
    // The status test tells the two kinds of failure apart. A frame that did not fit leaves the
    // connection up and is tried again in the overflow buffer; a socket error has already
    // disconnected, so nothing is sent again.
    if (result < 0 && mStatus == CONNECTED && mOverflowOutgoingBufferSize != 0 && useOverflowSendBuffer())
        result = sendWithActiveSendBuffer(userIndex, component, command, msgType, msgNum, tdf);
    return result;
}

int ProtoFire::sendWithActiveSendBuffer(uint32_t userIndex, uint16_t component, uint16_t command,
                                        FireFrame::MessageType msgType, uint32_t msgNum, const Tdf* tdf) {
    RawBuffer& buffer = getActiveSendBuffer();
    uint8_t* start = buffer.tail();
    // The header length must be fixed before the payload size is known, so it follows from the
    // capacity. A buffer of 65536 bytes leaves at most 65524 after a 12-byte header, which fits
    // the 16-bit size; a larger buffer reserves 14 bytes.
    bool jumbo = buffer.capacity() > 65536;
    uint32_t headerSize = jumbo ? 14u : 12u;
    uint8_t* header = buffer.acquire(headerSize);
    if (header == nullptr)
        return -1;
    FireFrame frame(header, 0, component, command, 0, msgType, userIndex, 0, msgNum, 0);
    buffer.put(headerSize);
    if (tdf != nullptr) {
        HeatEncoder encoder;
        if (!encoder.encode(&buffer, tdf)) {
            // Takes back the header and whatever was encoded, leaving the earlier queued frames
            // intact and no partial frame to go out.
            buffer.trim(static_cast<uint32_t>(buffer.tail() - start));
            return -1;
        }
    }
    // Set even when the payload is small, because 14 bytes were reserved: without the flag the
    // receiver would take the last two header bytes for payload.
    if (jumbo)
        frame.setOptions(FireFrame::OPTION_JUMBO_FRAME);
    // The size field counts the payload only, so a message without a Tdf has size 0.
    frame.setSize(static_cast<uint32_t>(buffer.tail() - start) - headerSize);
    return sslSend();
}

// The default buffer drains before the overflow buffer so frames leave in the order written.
int ProtoFire::sslSend() {
    int total = 0;
    for (;;) {
        RawBuffer* buffer = &mDefaultSendBuffer;
        // Suppose 300 bytes wait in the default buffer and 5000 in the overflow buffer. The first
        // pass sends the 300 and loops; if the second sends 2000, the call returns 2300 and the
        // other 3000 wait for a later call.
        if (buffer->datasize() == 0 && getUseOverflowSendBuffer())
            buffer = &mOverflowSendBuffer;
        if (buffer->datasize() == 0 || mProtoSSL == nullptr)
            return total;
        int32_t sent = mApi->send(mProtoSSL, reinterpret_cast<const char*>(buffer->data()),
                                    static_cast<int32_t>(buffer->datasize()));
        if (sent < 0) {
            disconnect();
            mDisconnectCallback(SDK_ERR_SERVER_DISCONNECT);
            return sent;
        }
        buffer->pull(static_cast<uint32_t>(sent));
        total += sent;
        // A partial write means the socket takes no more for now; the rest stays at the front and
        // is retried by idle() or the next send().
        if (buffer->datasize() != 0)
            return total;
        buffer->reset();
        if (buffer == &mOverflowSendBuffer) {
            // Once drained, the overflow block is freed and new frames go to the default buffer
            // again, which was already empty at this point.
            useDefaultSendBuffer();
            return total;
        }
        if (!getUseOverflowSendBuffer())
            return total;
    }
}

// Reads at most count bytes. True means only that the connection still stands, as zero bytes may
// have arrived, so callers check the buffer again. False means stop reading.
bool ProtoFire::sslReceive(uint32_t count) {
    if (count == 0)
        return false;
    if (mReceiveBuffer.tailroom() < count) {
        // The connection is closed before the callback runs, so the callback finds the transport
        // already disconnected.
        disconnect();
        mDisconnectCallback(SDK_ERR_DISCONNECT_OVERFLOW);
        return false;
    }
    int32_t received = mApi->recv(mProtoSSL, reinterpret_cast<char*>(mReceiveBuffer.tail()),
                                    static_cast<int32_t>(count));
    if (received < 0) {
        disconnect();
        mDisconnectCallback(SDK_ERR_SERVER_DISCONNECT);
        return false;
    }
    mReceiveBuffer.put(static_cast<uint32_t>(received));
    return true;
}

// Called once the whole header has been consumed. It makes sure the payload fits, keeping the
// permanent buffer when it has room and otherwise moving the frame to a block of exactly header
// plus payload.
VexorError ProtoFire::setupForPayload(FireFrame& frame) {
    uint32_t payloadSize = frame.getSize();
    if (mReceiveBuffer.tailroom() >= payloadSize)
        return ERR_OK;
    if (payloadSize > mMaxIncomingPacketSize) {
        mDisconnectCallback(SDK_ERR_DISCONNECT_OVERFLOW);
        return SDK_ERR_DISCONNECT_OVERFLOW;
    }
    uint32_t headerSize = frame.getHeaderSize();
    // The sum is made in 64 bits because a 32-bit one could wrap: a 12-byte header and a payload
    // of 0xFFFFFFFF would give 11.
    uint64_t blockSize = uint64_t(headerSize) + payloadSize;
    uint8_t* block = blockSize <= UINT32_MAX
                         ? allocFireBlock(MEM_GROUP_FRAMEWORK_TEMP, static_cast<uint32_t>(blockSize),
                                          "ProtoFire::TempReceiveBuffer")
                         : nullptr;
    if (block == nullptr) {
        mDisconnectCallback(SDK_ERR_DISCONNECT_OVERFLOW);
        return SDK_ERR_DISCONNECT_OVERFLOW;
    }
    // Only the header has been read so far, so it is all there is to move.
    std::memcpy(block, mReceiveMemory, headerSize);
    mTempReceiveMemory = block;
    mReceiveBuffer.setBuffer(block, static_cast<uint32_t>(blockSize));
    // Adding and then consuming the header bytes restores the state the old buffer was in: size()
    // counts the header, while datasize() counts payload only.
    mReceiveBuffer.put(headerSize);
    mReceiveBuffer.pull(headerSize);
    // The caller goes on using this frame, so it must view the header in the new block, next to
    // the payload.
    frame.setBuffer(block);
    return ERR_OK;
}

void ProtoFire::idle() {
    if (mStatus == CONNECTING) {
        mApi->update(mProtoSSL);
        // Negative is a failed connect, positive an established one, and zero leaves the status at
        // CONNECTING for the next call.
        int32_t stat = mApi->stat(mProtoSSL, kStatSelector, nullptr, 0);
        if (stat < 0) {
            disconnect();
            mConnectCallback(SDK_ERR_CONN_FAILED);
        } else if (stat > 0) {
            mStatus = CONNECTED;
            mReceiveState = 0;
            mConnectCallback(ERR_OK);
        }
        return;
    }
    if (mStatus != CONNECTED)
        return;
    mApi->update(mProtoSSL);
    receiveLoop();
    // The status is tested again because receiving, or a packet callback, may have closed the
    // connection.
    if (mStatus == CONNECTED && (mDefaultSendBuffer.datasize() != 0 || mOverflowSendBuffer.datasize() != 0))
        sslSend();
}

// Reads frames until data runs out. mReceiveState remembers the stage between calls: 0 is the base
// header, 1 the optional header fields, 2 the payload. Each read asks only for what the current
// stage lacks, so bytes of the next frame never enter the buffer.
void ProtoFire::receiveLoop() {
    for (;;) {
        // A payload may be half received in the temporary block from an earlier call, and its
        // header is then there too.
        FireFrame frame(mTempReceiveMemory ? mTempReceiveMemory : mReceiveMemory);
        if (mReceiveState == 0) {
            if (!sslReceive(FireFrame::HEADER_SIZE - mReceiveBuffer.size()))
                return;
            if (mReceiveBuffer.size() < FireFrame::HEADER_SIZE)
                return;
            // Consuming the header does not lower size(), which state 1 relies on. For a jumbo
            // frame size() is 12 and the header 14, so two more bytes are read and then consumed.
            mReceiveBuffer.pull(FireFrame::HEADER_SIZE);
            if (frame.getExtraSize() != 0) {
                mReceiveState = 1;
            } else {
                if (setupForPayload(frame) != ERR_OK)
                    return;
                mReceiveState = 2;
            }
        }
        if (mReceiveState == 1) {
            uint32_t headerSize = frame.getHeaderSize();
            if (mReceiveBuffer.size() < headerSize && !sslReceive(headerSize - mReceiveBuffer.size()))
                return;
            if (mReceiveBuffer.size() < headerSize)
                return;
            mReceiveBuffer.pull(headerSize - FireFrame::HEADER_SIZE);
            if (setupForPayload(frame) != ERR_OK)
                return;
            mReceiveState = 2;
        }
        // mReceiveState == 2: the header is consumed; unconsumed data is the payload so far.
        uint32_t payloadSize = frame.getSize();
        // An empty payload needs no read and goes straight to the callback.
        if (mReceiveBuffer.datasize() < payloadSize && !sslReceive(payloadSize - mReceiveBuffer.datasize()))
            return;
        if (mReceiveBuffer.datasize() < payloadSize)
            return;
        // The frame and the payload pointer are valid only during the callback, since the buffer
        // is released or reused right after it.
        mPacketReceivedCallback(&frame, mReceiveBuffer.data());
        // Tested after the callback, because a disconnect() made inside it has already freed the
        // block and cleared the pointer.
        if (mTempReceiveMemory) {
            mReceiveBuffer.setBuffer(mReceiveMemory, mDefaultIncomingPacketSize);
            freeFireBlock(MEM_GROUP_FRAMEWORK_TEMP, mTempReceiveMemory);
            mTempReceiveMemory = nullptr;
        }
        mReceiveBuffer.reset();
        mReceiveState = 0;
        // The callback may have closed the connection; reading on would report a spurious disconnect.
        if (mStatus != CONNECTED)
            return;
    }
}

}  // namespace Vexor
