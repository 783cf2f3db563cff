// An in-process stand-in for the network library's connection calls, with
// no socket: what the client sends collects here and what the test writes
// as the server is handed to the client's receive calls. Tests install its
// table with Vexor::ProtoFire::setSocketApi before creating the transport.
// Connection records made while a link lives talk to it; once it is gone
// they fail every call. Single-threaded.
#pragma once

#include "VexorSDK/protofire.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexortest {

class MemoryProtoSSL {
public:
    MemoryProtoSSL();
    ~MemoryProtoSSL();
    MemoryProtoSSL(const MemoryProtoSSL&) = delete;
    MemoryProtoSSL& operator=(const MemoryProtoSSL&) = delete;

    static const Vexor::ProtoFire::SocketApi* socketApi();

    // The server's side. Bytes written reach the client in order; after
    // close the client reads what is left, then a failure.
    void serverWrite(const uint8_t* data, size_t size) { mIncoming.insert(mIncoming.end(), data, data + size); }
    void serverWrite(const std::vector<uint8_t>& bytes) { serverWrite(bytes.data(), bytes.size()); }
    void serverClose() { mClosed = true; }
    // Takes everything the client sent since the last call.
    std::vector<uint8_t> takeSent();

    // Behaviour knobs: connection refused; at most this many bytes per
    // receive or send call (0: no limit).
    void setRefuseConnect(bool refuse) { mRefuse = refuse; }
    void setRecvChunk(size_t bytes) { mRecvChunk = bytes; }
    void setSendChunk(size_t bytes) { mSendChunk = bytes; }

    bool isConnected() const { return mState > 0; }
    uint32_t connects() const { return mConnects; }
    size_t pendingIncoming() const { return mIncoming.size() - mIncomingAt; }

private:
    struct Ref;
    static MemoryProtoSSL* fromRef(ProtoSSLRefT* ref);
    static ProtoSSLRefT* create();
    static void destroy(ProtoSSLRefT* ref);
    static int32_t connect(ProtoSSLRefT* ref, int32_t secure, const char* host, uint32_t hostAddr, int32_t port);
    static int32_t disconnect(ProtoSSLRefT* ref);
    static void update(ProtoSSLRefT* ref);
    static int32_t stat(ProtoSSLRefT* ref, int32_t selector, void* buffer, int32_t size);
    static int32_t send(ProtoSSLRefT* ref, const char* data, int32_t length);
    static int32_t recv(ProtoSSLRefT* ref, char* buffer, int32_t size);

    std::vector<uint8_t> mIncoming;
    size_t mIncomingAt = 0;
    std::vector<uint8_t> mSent;
    int32_t mState = 0;  // 0 idle or connecting, 1 connected, -1 failed or closed
    bool mConnecting = false;
    bool mClosed = false;
    bool mRefuse = false;
    size_t mRecvChunk = 0;
    size_t mSendChunk = 0;
    uint32_t mConnects = 0;
};

}  // namespace vexortest
