// Shared fixtures of the networking tests: the kernel's task queues and the
// network core on the hand clock, a frame pump, a raw TCP peer that speaks
// the wire format byte by byte, and recorders of connection results and
// received messages.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NetLoopback.h"
#include "TaskTestSupport.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/time/KernelQueueManager.h"
#include "sal/net/CNetSocketManager.h"

namespace nettest {

using tasktest::HandClock;
using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// One kernel update after the clock moved on by `stepMs` (at least the queue
// manager's budget, so that every task runs exactly once).
inline void Frame(uint32_t stepMs = 1) {
    HandClock::Advance(stepMs);
    vdl::krt::QueueManagerUpdate();
}

inline void Pump(int frames, uint32_t stepMs = 1) {
    for (int frame = 0; frame < frames; ++frame) Frame(stepMs);
}

// Frames until `done` holds, at most `maxFrames`; whether it held.
template <class TDone>
bool PumpUntil(TDone done, int maxFrames = 2000, uint32_t stepMs = 1) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (done()) return true;
        Frame(stepMs);
    }
    return done();
}

// The task queues and the network core for one test, on the hand clock.
class NetKernel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::QueueManagerInit());
        ASSERT_TRUE(vdl::krt::NetCoreInit());
    }
    void TearDown() override {
        // Sockets still closing are given their time-out, so that the end of
        // the network core does not wait on the hand clock.
        vdl::sal::CNetSocketManager* manager = vdl::sal::CNetSocketManager::sNetSocketManagerDefault;
        PumpUntil([&] { return manager == nullptr || (manager->ManagedCount() == 0 && manager->NewCount() == 0 &&
                                                      manager->PendingDestroyCount() == 0); },
                  400, 100);
        vdl::krt::NetCoreEnd();
        vdl::krt::QueueManagerEnd();
    }

    HandClock mClock;
};

// Connection results as they were reported.
struct ResultLog {
    struct TEntry {
        vdl::krtNetConnection::EResult mResult;
        vdl::krtNetConnection mClient;
    };

    void OnResult(vdl::krtNetConnection&, vdl::krtNetConnection& client, vdl::krtNetConnection::EResult result) {
        mEntries.push_back({result, client});
    }
    vdl::krtNetConnection::TResultListener Listener() {
        return vdl::krtNetConnection::TResultListener(this, &ResultLog::OnResult);
    }
    int Count(vdl::krtNetConnection::EResult result) const {
        int count = 0;
        for (const TEntry& entry : mEntries) count += entry.mResult == result ? 1 : 0;
        return count;
    }
    vdl::krtNetConnection Client(vdl::krtNetConnection::EResult result) const {
        for (const TEntry& entry : mEntries) {
            if (entry.mResult == result) return entry.mClient;
        }
        return vdl::krtNetConnection();
    }

    std::vector<TEntry> mEntries;
};

// Received messages: name, flags and payload bytes.
struct MessageLog {
    struct TEntry {
        std::string mName;
        uint32_t mFlags;
        std::vector<uint8_t> mBytes;
        vdl::krtNetConnection mConnection;
    };

    void OnMessage(vdl::krtNetResponseParams* params) {
        TEntry entry;
        entry.mName = params->mDesc.MsgStrId().GetText();
        entry.mFlags = params->mHeader != nullptr ? params->mHeader->mFlags : 0;
        if (params->mData.DataPtr() != nullptr) {
            entry.mBytes.assign(params->mData.DataPtr(), params->mData.DataPtr() + params->mData.DataSize());
        }
        entry.mConnection = params->mConnection;
        mEntries.push_back(entry);
    }
    vdl::TNetResponse Response() { return vdl::TNetResponse(this, &MessageLog::OnMessage); }
    int Count(const std::string& name) const {
        int count = 0;
        for (const TEntry& entry : mEntries) count += entry.mName == name ? 1 : 0;
        return count;
    }

    std::vector<TEntry> mEntries;
};

// The bytes of one message as the wire carries it.
inline std::vector<uint8_t> WireMessage(uint16_t id, uint16_t items, const std::vector<uint8_t>& payload,
                                        uint32_t flags = 0) {
    std::vector<uint8_t> bytes(12);
    const uint32_t words[3] = {id, uint32_t(items) << 16 | (uint32_t(payload.size()) & 0xFFFF), flags};
    for (int word = 0; word < 3; ++word) {
        for (int byte = 0; byte < 4; ++byte) bytes[size_t(word * 4 + byte)] = uint8_t(words[word] >> (8 * byte));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

template <class T>
std::vector<uint8_t> Bytes(const T& value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// A listening descriptor of the test's own on 127.0.0.1, port chosen by the system.
class RawServer {
public:
    RawServer() : mDescriptor(ListenOnLoopback(mPort, SOCK_NONBLOCK)) {}
    ~RawServer() { close(mDescriptor); }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;
    // -1 while nobody connected.
    int Accept() { return accept4(mDescriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }
    uint16_t Port() const { return mPort; }

private:
    uint16_t mPort = 0;
    int mDescriptor;
};

// A TCP port on 127.0.0.1 where connections are refused for the holder's
// life: bound, never listening, so that no socket made meanwhile (a listener
// on port 0 included) can take it. A port whose socket was closed is free to
// be handed out again at once.
class RefusingPort {
public:
    RefusingPort() : mDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address;
        std::memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (mDescriptor >= 0 && bind(mDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(mDescriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            mPort = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() {
        if (mDescriptor >= 0) close(mDescriptor);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    // 0 when no port could be bound.
    uint16_t Port() const { return mPort; }

private:
    int mDescriptor;
    uint16_t mPort = 0;
};

// A TCP peer on loopback that the test drives byte by byte.
class RawPeer {
public:
    struct TMessage {
        uint16_t mId;
        uint16_t mItems;
        uint32_t mFlags;
        std::vector<uint8_t> mPayload;
    };

    RawPeer() = default;
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Connects (blocking) to 127.0.0.1:port; `receiveBuffer` > 0 sets SO_RCVBUF first.
    bool Connect(uint16_t port, int receiveBuffer = 0) {
        mDescriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mDescriptor < 0) return false;
        if (receiveBuffer > 0) setsockopt(mDescriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address;
        std::memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(mDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        Prepare();
        return true;
    }
    // Takes a descriptor accepted elsewhere (the peer then plays the listener).
    void Adopt(int descriptor) {
        Close();
        mDescriptor = descriptor;
        Prepare();
    }
    void Close() {
        if (mDescriptor >= 0) close(mDescriptor);
        mDescriptor = -1;
    }
    int Descriptor() const { return mDescriptor; }

    bool Send(const std::vector<uint8_t>& bytes) {
        size_t sent = 0;
        for (int tries = 0; sent < bytes.size() && tries < 100000; ++tries) {
            const ssize_t count = send(mDescriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count > 0) sent += size_t(count);
            else if (count < 0 && errno != EAGAIN && errno != EINTR) return false;
        }
        return sent == bytes.size();
    }
    // Reads what has arrived, at most `limit` bytes; false once the stream ended.
    bool Read(size_t limit = size_t(-1)) {
        uint8_t chunk[65536];
        while (limit > 0) {
            const ssize_t count = recv(mDescriptor, chunk, limit < sizeof chunk ? limit : sizeof chunk, MSG_DONTWAIT);
            if (count > 0) {
                mReceived.insert(mReceived.end(), chunk, chunk + count);
                limit -= size_t(count);
                continue;
            }
            if (count == 0) mEnded = true;
            break;
        }
        return !mEnded;
    }
    bool Ended() const { return mEnded; }
    // Frames until the stream ends (what arrives meanwhile is kept).
    bool AwaitEnd(int maxFrames = 2000, uint32_t stepMs = 1) {
        return PumpUntil(
            [&] {
                Read();
                return Ended();
            },
            maxFrames, stepMs);
    }
    // Cuts the next complete message off what was read.
    bool Next(TMessage& message) {
        if (mReceived.size() < 12) return false;
        const uint8_t* at = mReceived.data();
        const uint32_t word0 = at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24;
        const uint32_t word1 = at[4] | at[5] << 8 | at[6] << 16 | uint32_t(at[7]) << 24;
        const uint32_t word2 = at[8] | at[9] << 8 | at[10] << 16 | uint32_t(at[11]) << 24;
        const size_t payload = word1 & 0xFFFF;
        if (mReceived.size() < 12 + payload) return false;
        message.mId = uint16_t(word0);
        message.mItems = uint16_t(word1 >> 16);
        message.mFlags = word2;
        message.mPayload.assign(mReceived.begin() + 12, mReceived.begin() + 12 + long(payload));
        mReceived.erase(mReceived.begin(), mReceived.begin() + 12 + long(payload));
        return true;
    }
    // Frames until a message with the id arrives (others are kept in `skipped`).
    bool Await(uint16_t id, TMessage& message, int maxFrames = 500) {
        return PumpUntil(
            [&] {
                Read();
                TMessage next;
                while (Next(next)) {
                    // Later tables extend the one the handshake received.
                    if (next.mId == 3 && !mTable.empty()) mTable.insert(mTable.end(), next.mPayload.begin(), next.mPayload.end());
                    if (next.mId == id) {
                        message = next;
                        return true;
                    }
                    mSkipped.push_back(next);
                }
                return false;
            },
            maxFrames);
    }
    // The talker's side of the handshake: version 2, the table; true with the
    // connection id received.
    bool Handshake(vdl::krtNetInt64* connectionId = nullptr, std::vector<uint8_t>* table = nullptr) {
        TMessage message;
        if (!Await(1, message)) return false;  // InfMasterReady
        if (!Send(WireMessage(10, 1, Bytes(int32_t(2))))) return false;
        if (!Await(11, message) || message.mPayload.size() != 1 || message.mPayload[0] != 1) return false;
        if (!Send(WireMessage(2, 0, {}))) return false;
        if (!Await(3, message)) return false;
        mTable = message.mPayload;
        if (table != nullptr) *table = message.mPayload;
        const int idOfConnectionId = IdOf("InfConnectionId");
        if (idOfConnectionId < 0) return false;
        TMessage id;
        if (!Await(uint16_t(idOfConnectionId), id) || id.mPayload.size() != 8) return false;
        if (connectionId != nullptr) std::memcpy(connectionId, id.mPayload.data(), 8);
        return true;
    }
    // The id of a message in the table received by Handshake, or -1.
    int IdOf(const char* name) const {
        for (size_t entry = 0; (entry + 1) * 68 <= mTable.size(); ++entry) {
            if (std::strncmp(reinterpret_cast<const char*>(mTable.data() + entry * 68), name, 64) == 0) {
                return int(entry);
            }
        }
        return -1;
    }

    std::vector<uint8_t> mReceived;
    std::vector<TMessage> mSkipped;
    std::vector<uint8_t> mTable;

private:
    // Non-blocking, and without the small-write delay: frames on the hand
    // clock pass in microseconds, far less than a delayed acknowledgement.
    void Prepare() {
        fcntl(mDescriptor, F_SETFL, fcntl(mDescriptor, F_GETFL) | O_NONBLOCK);
        const int one = 1;
        setsockopt(mDescriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    int mDescriptor = -1;
    bool mEnded = false;
};

// A talker against a raw listener whose answers the test chooses.
struct RawListener {
    // Connects a talker and announces InfMasterReady to it.
    bool Start() {
        if (!vdl::krtNetConnection_CreateLocalTalker(mTalker, "127.0.0.1", mServer.Port(), mTalkerLog.Listener()) ||
            !nettest::PumpUntil([&] {
                const int descriptor = mServer.Accept();
                if (descriptor >= 0) mPeer.Adopt(descriptor);
                return descriptor >= 0;
            })) {
            return false;
        }
        return mPeer.Send(WireMessage(1, 0, {}));
    }

    nettest::RawServer mServer;
    nettest::RawPeer mPeer;
    nettest::ResultLog mTalkerLog;
    vdl::krtNetConnection mTalker;
};

}  // namespace nettest
