#include "online/MemoryProtoSSL.h"

#include <algorithm>
#include <cstring>

namespace vexortest {

namespace {

MemoryProtoSSL* sCurrent = nullptr;

}  // namespace

// The connection record handed to the transport: it only points back at the link.
struct MemoryProtoSSL::Ref {
    MemoryProtoSSL* link;
};

MemoryProtoSSL::MemoryProtoSSL() { sCurrent = this; }

MemoryProtoSSL::~MemoryProtoSSL() {
    if (sCurrent == this)
        sCurrent = nullptr;
}

const Vexor::ProtoFire::SocketApi* MemoryProtoSSL::socketApi() {
    static const Vexor::ProtoFire::SocketApi api = {
        &MemoryProtoSSL::create, &MemoryProtoSSL::destroy, &MemoryProtoSSL::connect, &MemoryProtoSSL::disconnect,
        &MemoryProtoSSL::update, &MemoryProtoSSL::stat,    &MemoryProtoSSL::send,    &MemoryProtoSSL::recv,
    };
    return &api;
}

std::vector<uint8_t> MemoryProtoSSL::takeSent() {
    std::vector<uint8_t> sent;
    sent.swap(mSent);
    return sent;
}

MemoryProtoSSL* MemoryProtoSSL::fromRef(ProtoSSLRefT* ref) {
    // A record that outlived its link is detached: every call on it fails.
    MemoryProtoSSL* link = ref ? reinterpret_cast<Ref*>(ref)->link : nullptr;
    return link == sCurrent ? link : nullptr;
}

ProtoSSLRefT* MemoryProtoSSL::create() {
    if (sCurrent == nullptr)
        return nullptr;
    return reinterpret_cast<ProtoSSLRefT*>(new Ref{sCurrent});
}

void MemoryProtoSSL::destroy(ProtoSSLRefT* ref) {
    delete reinterpret_cast<Ref*>(ref);
}

int32_t MemoryProtoSSL::connect(ProtoSSLRefT* ref, int32_t, const char*, uint32_t, int32_t) {
    MemoryProtoSSL* link = fromRef(ref);
    if (link == nullptr)
        return -1;
    ++link->mConnects;
    link->mState = 0;
    link->mConnecting = true;
    link->mClosed = false;
    link->mIncoming.clear();
    link->mIncomingAt = 0;
    link->mSent.clear();
    return 0;
}

int32_t MemoryProtoSSL::disconnect(ProtoSSLRefT* ref) {
    if (MemoryProtoSSL* link = fromRef(ref)) {
        link->mState = 0;
        link->mConnecting = false;
    }
    return 0;
}

void MemoryProtoSSL::update(ProtoSSLRefT* ref) {
    MemoryProtoSSL* link = fromRef(ref);
    if (link == nullptr)
        return;
    if (link->mConnecting) {
        link->mConnecting = false;
        link->mState = link->mRefuse ? -1 : 1;
    }
    if (link->mState > 0 && link->mClosed && link->pendingIncoming() == 0)
        link->mState = -1;
}

int32_t MemoryProtoSSL::stat(ProtoSSLRefT* ref, int32_t, void*, int32_t) {
    MemoryProtoSSL* link = fromRef(ref);
    return link ? link->mState : -1;
}

int32_t MemoryProtoSSL::send(ProtoSSLRefT* ref, const char* data, int32_t length) {
    MemoryProtoSSL* link = fromRef(ref);
    if (link == nullptr || link->mState <= 0 || length < 0)
        return -1;
    size_t count = static_cast<size_t>(length);
    if (link->mSendChunk != 0)
        count = std::min(count, link->mSendChunk);
    link->mSent.insert(link->mSent.end(), data, data + count);
    return static_cast<int32_t>(count);
}

// As the SSL client: 0 when nothing is waiting, a zero byte behind a short read.
int32_t MemoryProtoSSL::recv(ProtoSSLRefT* ref, char* buffer, int32_t size) {
    MemoryProtoSSL* link = fromRef(ref);
    if (link == nullptr || link->mState < 0 || size <= 0)
        return -1;
    size_t count = std::min(static_cast<size_t>(size), link->pendingIncoming());
    if (link->mRecvChunk != 0)
        count = std::min(count, link->mRecvChunk);
    if (count == 0) {
        if (link->mClosed) {
            link->mState = -1;
            return -1;
        }
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, link->mIncoming.data() + link->mIncomingAt, count);
    link->mIncomingAt += count;
    if (link->mIncomingAt == link->mIncoming.size()) {
        link->mIncoming.clear();
        link->mIncomingAt = 0;
    }
    if (count < static_cast<size_t>(size))
        buffer[count] = 0;
    return static_cast<int32_t>(count);
}

}  // namespace vexortest
