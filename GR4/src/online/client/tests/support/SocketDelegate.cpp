#include "online/client/tests/support/SocketDelegate.h"

#include "online/client/LittleEndian.h"

#include "krt/time/CQueueManager.h"

#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace vdl {
namespace GR4 {

namespace {

// Seconds from the Unix epoch to the reference date.
constexpr double kReferenceDateOffset = 978307200.0;

// a - b with two's-complement wrap.
int64_t WrappingDifference(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// The time exchange's 64-bit little-endian fields.
void PutLittleInt64(uint8_t* out, int64_t value) {
    const uint64_t bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int64_t GetLittleInt64(const uint8_t* in) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(in[i]) << (8 * i);
    return static_cast<int64_t>(bits);
}

unsigned __int128 IntegerSquareRoot(unsigned __int128 value) {
    unsigned __int128 low = 0;
    unsigned __int128 high = uint64_t(1) << 40;  // above the root of any sum of ten 33-bit squares
    while (low < high) {
        const unsigned __int128 middle = (low + high + 1) / 2;
        if (middle * middle <= value)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

}  // namespace

int64_t SocketDelegate::ReferenceNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double seconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - kReferenceDateOffset;
    return static_cast<int64_t>(seconds * 1000.0);
}

SocketDelegate::SocketDelegate(Clock clock) : mClock(std::move(clock)) { mQueue.reserve(16); }

SocketDelegate::~SocketDelegate() {
    if (mTask.IsOk())
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    if (mSocket != nullptr)
        SocketClose(mSocket);
}

bool SocketDelegate::init() {
    if (mSocket == nullptr)
        mSocket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_STREAM, 0);
    mTimerRunning = true;
    mLastTimerFire = mClock();
    mQueue.clear();
    if (!mTask.IsOk() && krtQueueManager::GetDefault().IsOk())
        mTask = krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eIdle,
                                                         krtTask::TDelegate(this, &SocketDelegate::PumpTask),
                                                         dtl::any_ptr(),
                                                         krt::HashString<krt::CHStrMgrNS>("SocketDelegate update"));
    return mSocket != nullptr;
}

krtTask::EState SocketDelegate::PumpTask(int, krtTask task, dtl::any_ptr&) {
    pump();
    task.MarkIdle();
    return krtTask::eRunning;
}

bool SocketDelegate::connectToHost(const char* host, uint16_t port) {
    if (mSocket == nullptr || host == nullptr)
        return false;
    TavvySockaddrT address;
    SockaddrInit(&address, TAVVY_AF_INET);
    if (SockaddrInSetAddrText(&address, host) < 0)
        return false;
    SockaddrInSetPort(&address, port);
    if (SocketConnect(mSocket, &address, sizeof(address)) < 0)
        return false;
    mConnecting = true;
    mStartOfConnect = mClock();
    return true;
}

void SocketDelegate::queuePacket(uint8_t type, const void* data, int32_t length) {
    Packet packet{type, {}};
    if (data != nullptr && length > 0)
        packet.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    mQueue.push_back(std::move(packet));
}

void SocketDelegate::sendPendingPackets() {
    // Packets queued by a send are written on the next tick.
    std::vector<Packet> pending;
    pending.swap(mQueue);
    mQueue.reserve(16);
    for (const Packet& packet : pending)
        sendPacket(packet.type, packet.data.data(), static_cast<int32_t>(packet.data.size()));
}

void SocketDelegate::sendPacket(uint8_t type, const void* data, int32_t length) {
    if (length < 0 || (length > 0 && data == nullptr))
        length = 0;
    uint8_t header[HEADER_SIZE];
    PutLittleInt32(header, length);
    header[4] = type;
    mOutput.insert(mOutput.end(), header, header + HEADER_SIZE);
    if (length > 0)
        mOutput.insert(mOutput.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}

void SocketDelegate::sendTimestampPacket(uint8_t type) {
    uint8_t payload[8];
    PutLittleInt64(payload, nowMilliseconds());
    sendPacket(type, payload, sizeof(payload));
}

void SocketDelegate::log(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

int64_t SocketDelegate::nowMilliseconds() const { return mClock(); }

int32_t SocketDelegate::Latency(int64_t now, int64_t t0, int64_t s1, int64_t s2) {
    // Round trip less the time the peer held the request.
    return Low32(WrappingDifference(WrappingDifference(now, t0), WrappingDifference(s2, s1)));
}

int32_t SocketDelegate::Delta(int64_t now, int64_t t0, int64_t s1, int64_t s2) {
    const __int128 sum = __int128(WrappingDifference(s1, t0)) + __int128(WrappingDifference(s2, now));
    return Low32(static_cast<int64_t>(sum / 2));
}

int32_t SocketDelegate::FinalClockDelta(const int32_t deltas[EXCHANGES]) {
    int64_t sum = 0;
    for (int i = 0; i < EXCHANGES; ++i)
        sum += deltas[i];
    const int64_t mean = sum / EXCHANGES;
    unsigned __int128 squares = 0;
    for (int i = 0; i < EXCHANGES; ++i) {
        const int64_t deviation = int64_t(deltas[i]) - mean;
        const uint64_t magnitude = deviation < 0 ? uint64_t(-deviation) : uint64_t(deviation);
        squares += static_cast<unsigned __int128>(magnitude) * magnitude;
    }
    const unsigned __int128 sigma = IntegerSquareRoot(squares / EXCHANGES);
    int64_t keptSum = 0;
    int64_t kept = 0;
    for (int i = 0; i < EXCHANGES; ++i) {
        const int64_t deviation = int64_t(deltas[i]) - mean;
        const uint64_t magnitude = deviation < 0 ? uint64_t(-deviation) : uint64_t(deviation);
        if (magnitude <= sigma) {
            keptSum += deltas[i];
            ++kept;
        }
    }
    return kept > 0 ? static_cast<int32_t>(keptSum / kept) : static_cast<int32_t>(mean);
}

void SocketDelegate::pump() {
    if (mTimerRunning && mClock() - mLastTimerFire >= SEND_INTERVAL) {
        mLastTimerFire = mClock();
        sendPendingPackets();
    }
    if (mSocket == nullptr || mClosed)
        return;
    if (mConnecting) {
        const int32_t status = SocketInfo(mSocket, TavvyFourCC("stat"), 0, nullptr, 0);
        if (status > 0) {
            mConnecting = false;
            onConnected();
        } else if (status < 0) {
            // A connect that never came up is not reported.
            mConnecting = false;
            mClosed = true;
            return;
        }
    }
    if (!mConnected)
        return;
    flush();
    if (mConnected)
        readStream();
    if (mConnected)
        flush();
}

void SocketDelegate::onConnected() {
    mConnected = true;
    mConnectTime = double(mClock() - mStartOfConnect) / 1000.0;
    char line[64];
    std::snprintf(line, sizeof(line), "connected in %f seconds...\n", mConnectTime);
    log(line);
    sendTimestampPacket(FIRST_TIMESTAMP_TYPE);
}

void SocketDelegate::close() {
    mConnected = false;
    mClosed = true;
    mOutput.clear();
    mInput.clear();
    if (mSocket != nullptr) {
        SocketClose(mSocket);
        mSocket = nullptr;
    }
}

void SocketDelegate::onDisconnected() {
    close();
    if (mListener != nullptr)
        mListener->disconnected();
}

void SocketDelegate::flush() {
    size_t written = 0;
    while (written < mOutput.size()) {
        const int32_t chunk = static_cast<int32_t>(std::min<size_t>(mOutput.size() - written, 1 << 20));
        const int32_t sent = SocketSendto(mSocket, mOutput.data() + written, chunk, 0, nullptr, 0);
        if (sent < 0) {
            onDisconnected();
            return;
        }
        if (sent == 0)
            break;
        written += static_cast<size_t>(sent);
    }
    mOutput.erase(mOutput.begin(), mOutput.begin() + static_cast<std::ptrdiff_t>(written));
}

void SocketDelegate::readStream() {
    uint8_t chunk[16384];
    bool peerClosed = false;
    while (!mClosed) {
        const int32_t got = SocketRecvfrom(mSocket, chunk, sizeof(chunk), 0, nullptr, nullptr);
        if (got < 0) {
            // Frames already whole are still delivered before the close.
            peerClosed = true;
            break;
        }
        if (got == 0)
            break;
        onStreamBytes(chunk, static_cast<size_t>(got));
        if (got < static_cast<int32_t>(sizeof(chunk)))
            break;
    }
    if (peerClosed && !mClosed)
        onDisconnected();
}

void SocketDelegate::onStreamBytes(const uint8_t* data, size_t size) {
    if (mClosed || data == nullptr || size == 0)
        return;
    mInput.insert(mInput.end(), data, data + size);
    size_t offset = 0;
    while (!mClosed && mInput.size() - offset >= size_t(HEADER_SIZE)) {
        const int32_t length = GetLittleInt32(mInput.data() + offset);
        const uint8_t type = mInput[offset + 4];
        if (length > MAX_PAYLOAD) {
            onDisconnected();
            return;
        }
        const size_t payload = length < 1 ? 0 : size_t(length);
        if (mInput.size() - offset < HEADER_SIZE + payload)
            break;
        // Copied out: the listener may send, and a close clears the input.
        std::vector<uint8_t> body(mInput.begin() + static_cast<std::ptrdiff_t>(offset + HEADER_SIZE),
                                  mInput.begin() + static_cast<std::ptrdiff_t>(offset + HEADER_SIZE + payload));
        offset += HEADER_SIZE + payload;
        onBody(type, body.data(), static_cast<int32_t>(body.size()));
    }
    if (mClosed)
        return;
    mInput.erase(mInput.begin(), mInput.begin() + static_cast<std::ptrdiff_t>(offset));
}

void SocketDelegate::onBody(uint8_t type, const uint8_t* data, int32_t length) {
    if (type >= FIRST_TIMESTAMP_TYPE && type <= LAST_TIMESTAMP_TYPE) {
        if (length < TIMESTAMP_REPLY_SIZE)
            return;
        onTimestampReply(type, data, length);
    }
    if (mListener != nullptr) {
        PacketReader reader(data, length);
        mListener->handlePacket(type, reader);
    }
}

void SocketDelegate::onTimestampReply(uint8_t type, const uint8_t* data, int32_t length) {
    (void)length;
    const int64_t now = nowMilliseconds();
    const int index = type - FIRST_TIMESTAMP_TYPE;
    const int64_t t0 = GetLittleInt64(data);
    const int64_t s1 = GetLittleInt64(data + 8);
    const int64_t s2 = GetLittleInt64(data + 16);
    mLatency[index] = Latency(now, t0, s1, s2);
    char line[64];
    std::snprintf(line, sizeof(line), "latency = %d ms\n", mLatency[index]);
    log(line);
    mDelta[index] = Delta(now, t0, s1, s2);
    if (type < LAST_TIMESTAMP_TYPE) {
        sendTimestampPacket(static_cast<uint8_t>(type + 1));
        return;
    }
    mFinalClockDelta = FinalClockDelta(mDelta);
    log("\n");
    std::snprintf(line, sizeof(line), "final clock delta = %d ms\n", mFinalClockDelta);
    log(line);
}

}  // namespace GR4
}  // namespace vdl
