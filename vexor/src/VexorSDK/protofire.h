// Frames of the connection to the online service (a big-endian header of
// 12 to 18 bytes, then the Heat-encoded payload) and the transport that
// carries them over the network library's SSL client or plain TCP.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

struct ProtoSSLRefT;

namespace Vexor {

class Tdf;

// A view over one header in somebody else's buffer; owns nothing.
class FireFrame {
public:
    enum MessageType { REQUEST = 0, REPLY = 1, NOTIFICATION = 2, ERROR_REPLY = 3 };
    enum { OPTION_JUMBO_FRAME = 1, OPTION_CONTEXT = 2 };
    enum { HEADER_SIZE = 12, MAX_HEADER_SIZE = 18 };

    explicit FireFrame(uint8_t* header) : mBuffer(header) {}
    // Writes a whole header into `buffer` (room for 18 bytes). A size above
    // 0xFFFF adds the jumbo option, a non-zero context the context option.
    FireFrame(uint8_t* buffer, uint32_t size, uint16_t component, uint16_t command, uint16_t errorCode,
              MessageType msgType, uint32_t userIndex, uint32_t options, uint32_t msgNum, uint32_t context);

    void setBuffer(uint8_t* header) { mBuffer = header; }
    void setOptions(uint32_t options) { mBuffer[9] = static_cast<uint8_t>(((options & 0xF) << 4) | (mBuffer[9] & 0xF)); }
    void setSize(uint32_t size);

    uint32_t getSize() const;
    uint16_t getComponent() const { return read16(2); }
    uint16_t getCommand() const { return read16(4); }
    uint16_t getErrorCode() const { return read16(6); }
    uint32_t getMsgType() const { return mBuffer[8] >> 4; }
    uint32_t getUserIndex() const { return mBuffer[8] & 0xF; }
    uint32_t getOptions() const { return mBuffer[9] >> 4; }
    uint32_t getMsgNum() const { return (uint32_t(mBuffer[9] & 0xF) << 16) | read16(10); }
    bool isJumboFrame() const { return (getOptions() & OPTION_JUMBO_FRAME) != 0; }
    bool hasContext() const { return (getOptions() & OPTION_CONTEXT) != 0; }
    uint16_t getHeaderSize() const { return static_cast<uint16_t>(HEADER_SIZE + getExtraSize()); }
    uint32_t getExtraSize() const { return (isJumboFrame() ? 2u : 0u) + (hasContext() ? 4u : 0u); }

private:
    uint16_t read16(uint32_t at) const { return static_cast<uint16_t>((mBuffer[at] << 8) | mBuffer[at + 1]); }
    void write16(uint32_t at, uint32_t value) {
        mBuffer[at] = static_cast<uint8_t>(value >> 8);
        mBuffer[at + 1] = static_cast<uint8_t>(value);
    }
    uint8_t* mBuffer;
};

class ProtoFire {
public:
    // The network library's connection calls that the transport makes (the
    // SSL client's signatures); tests install an in-process stand-in.
    struct SocketApi {
        ProtoSSLRefT* (*create)();
        void (*destroy)(ProtoSSLRefT* ref);
        int32_t (*connect)(ProtoSSLRefT* ref, int32_t secure, const char* host, uint32_t hostAddr, int32_t port);
        int32_t (*disconnect)(ProtoSSLRefT* ref);
        void (*update)(ProtoSSLRefT* ref);
        int32_t (*stat)(ProtoSSLRefT* ref, int32_t selector, void* buffer, int32_t size);
        int32_t (*send)(ProtoSSLRefT* ref, const char* data, int32_t length);
        int32_t (*recv)(ProtoSSLRefT* ref, char* buffer, int32_t size);
    };
    // Transports created afterwards use `api`; null restores the network library's.
    static void setSocketApi(const SocketApi* api);

    typedef Functor1<VexorError> ConnectionCallback;
    typedef Functor2<const FireFrame*, const uint8_t*> PacketReceivedCallback;

    struct CreateParams {
        uint32_t defaultIncomingPacketSize = 0;
        uint32_t maxIncomingPacketSize = 0;
        uint32_t outgoingBufferSize = 0;
        // 0: a send that does not fit fails without a retry.
        uint32_t overflowOutgoingBufferSize = 0;
        ConnectionCallback connectCallback;
        ConnectionCallback disconnectCallback;
        PacketReceivedCallback packetReceivedCallback;
    };
    enum Status { DISCONNECTED = 0, CONNECTING = 1, CONNECTED = 2 };

    explicit ProtoFire(const CreateParams& params);
    ~ProtoFire();
    ProtoFire(const ProtoFire&) = delete;
    ProtoFire& operator=(const ProtoFire&) = delete;

    // Host text may carry ":port", which wins over `port`.
    VexorError connect(const char* host, uint16_t port, int8_t secure);
    void disconnect();
    int getStatus() const { return mStatus; }
    void idle();
    // The count that the network library accepted (0 or more), negative on failure.
    int send(uint32_t userIndex, uint16_t component, uint16_t command, FireFrame::MessageType msgType, uint32_t msgNum,
             const Tdf* tdf);

    // Inspection for tests and diagnostics.
    bool isUsingOverflowSendBuffer() const { return getUseOverflowSendBuffer(); }
    bool isUsingTemporaryReceiveMemory() const { return mTempReceiveMemory != nullptr; }
    uint32_t getReceiveCapacity() const { return mReceiveBuffer.capacity(); }
    uint32_t getUnsentDefaultBytes() const { return mDefaultSendBuffer.datasize(); }

private:
    int sendWithActiveSendBuffer(uint32_t userIndex, uint16_t component, uint16_t command,
                                 FireFrame::MessageType msgType, uint32_t msgNum, const Tdf* tdf);
    int sslSend();
    bool sslReceive(uint32_t count);
    VexorError setupForPayload(FireFrame& frame);
    RawBuffer& getActiveSendBuffer() { return getUseOverflowSendBuffer() ? mOverflowSendBuffer : mDefaultSendBuffer; }
    bool getUseOverflowSendBuffer() const { return mOverflowSendMemory != nullptr; }
    bool useOverflowSendBuffer();
    void useDefaultSendBuffer();
    void receiveLoop();

    const SocketApi* mApi;
    ProtoSSLRefT* mProtoSSL = nullptr;
    uint32_t mDefaultIncomingPacketSize;
    uint32_t mMaxIncomingPacketSize;
    uint32_t mOverflowOutgoingBufferSize;
    uint8_t* mReceiveMemory = nullptr;
    uint8_t* mTempReceiveMemory = nullptr;
    RawBuffer mReceiveBuffer;
    uint8_t* mDefaultSendMemory = nullptr;
    RawBuffer mDefaultSendBuffer;
    uint8_t* mOverflowSendMemory = nullptr;
    RawBuffer mOverflowSendBuffer;
    int mStatus = DISCONNECTED;
    ConnectionCallback mConnectCallback;
    ConnectionCallback mDisconnectCallback;
    PacketReceivedCallback mPacketReceivedCallback;
    int mReceiveState = 0;
};

}  // namespace Vexor
