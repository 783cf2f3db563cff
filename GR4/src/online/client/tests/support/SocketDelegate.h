// A TCP client for typed packets over the network library's stream sockets.
// Every frame on the stream is a 4-byte little-endian payload length, a type
// byte and the payload. Outgoing packets are queued and written by a 0.25 s
// repeating timer; incoming packets go to one INetworkListener. Once
// connected it runs ten timestamp exchanges (types '0' to '9') and keeps the
// clock offset to its peer. Main thread only: `pump` runs the timer, the
// connection and the stream, once per frame. Test support: the online layer
// itself speaks through NetworkSession's transports.
#pragma once

#include "online/client/NetworkSession.h"

#include "krt/time/CTask.h"

#include <cstdint>
#include <functional>
#include <vector>

struct SocketT;

namespace vdl {
namespace GR4 {

class SocketDelegate {
public:
    enum : int32_t {
        HEADER_SIZE = 5,
        // Payloads above this close the connection.
        MAX_PAYLOAD = 64 * 1024,
        TIMESTAMP_REPLY_SIZE = 24,
        EXCHANGES = 10,
    };
    enum : uint8_t { FIRST_TIMESTAMP_TYPE = 48, LAST_TIMESTAMP_TYPE = 57 };
    // Milliseconds between timer ticks.
    static constexpr int64_t SEND_INTERVAL = 250;

    // Milliseconds since the reference date (1 January 2001, UTC): the
    // platform date in seconds (a double) times 1000, truncated.
    using Clock = std::function<int64_t()>;
    static int64_t ReferenceNow();

    struct Packet {
        uint8_t type;
        std::vector<uint8_t> data;
    };

    explicit SocketDelegate(Clock clock = &ReferenceNow);
    ~SocketDelegate();
    SocketDelegate(const SocketDelegate&) = delete;
    SocketDelegate& operator=(const SocketDelegate&) = delete;

    // Opens the socket and starts the timer. Needs the network library's
    // socket module started. With a kernel queue manager, `pump` also runs
    // as an idle task of its default queue.
    bool init();
    // Starts a connect to a dotted IPv4 address; false when refused at once.
    bool connectToHost(const char* host, uint16_t port);
    void registerPacketHandler(INetworkListener* listener) { mListener = listener; }
    void queuePacket(uint8_t type, const void* data, int32_t length);
    void sendPendingPackets();
    // Appends one frame to the stream's output (written as the socket allows).
    void sendPacket(uint8_t type, const void* data, int32_t length);
    void sendTimestampPacket(uint8_t type);
    int32_t clockDelta() const { return mFinalClockDelta; }
    static void log(const char* text);

    // One frame: the timer, the connect, writes, then every whole frame read.
    void pump();

    // Bytes as read from the stream: every whole frame among them is handled
    // (a body under its own type, so type 0 carries payloads too).
    void onStreamBytes(const uint8_t* data, size_t size);

    bool isConnected() const { return mConnected; }
    bool isClosed() const { return mClosed; }
    double connectTime() const { return mConnectTime; }
    int32_t latency(int index) const { return mLatency[index]; }
    int32_t delta(int index) const { return mDelta[index]; }
    size_t queuedCount() const { return mQueue.size(); }

    // The final clock delta over ten deltas: the mean of those within one
    // standard deviation (integer arithmetic, squares summed in 128 bits).
    static int32_t FinalClockDelta(const int32_t deltas[EXCHANGES]);
    // The timestamp arithmetic on milliseconds; differences wrap.
    static int32_t Latency(int64_t now, int64_t t0, int64_t s1, int64_t s2);
    static int32_t Delta(int64_t now, int64_t t0, int64_t s1, int64_t s2);

private:
    int64_t nowMilliseconds() const;
    void onConnected();
    void onDisconnected();
    void close();
    void flush();
    void readStream();
    void onBody(uint8_t type, const uint8_t* data, int32_t length);
    void onTimestampReply(uint8_t type, const uint8_t* data, int32_t length);

    krtTask::EState PumpTask(int calls, krtTask task, dtl::any_ptr& userData);

    Clock mClock;
    krtTask mTask;
    SocketT* mSocket = nullptr;
    bool mConnecting = false;
    bool mConnected = false;
    bool mClosed = false;
    bool mTimerRunning = false;
    int64_t mStartOfConnect = 0;
    double mConnectTime = 0.0;
    int64_t mLastTimerFire = 0;
    std::vector<Packet> mQueue;
    std::vector<uint8_t> mOutput;
    std::vector<uint8_t> mInput;
    int32_t mLatency[EXCHANGES] = {};
    int32_t mDelta[EXCHANGES] = {};
    int32_t mFinalClockDelta = 0;
    INetworkListener* mListener = nullptr;
};

}  // namespace GR4
}  // namespace vdl
