/*
 * Runs the QoS prober over loopback against a fake QoS server or a bare UDP peer, and checks the
 * bytes it sends, the status flags it reports and the counters it keeps. The fixture starts the
 * net layer inside a counting memory group and creates one prober, whose callback appends to
 * `events_`. Service requests are driven in real time by calling NetConnIdle until an ending
 * status arrives. Latency and time-out tests instead step a manual clock and call _QosApiUpdate
 * themselves, and the bandwidth test hands datagrams straight to the handler with chosen arrival
 * times. Teardown runs in reverse order, so a leaked block shows as a live allocation.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "TavvySDK/misc/qosapi.h"
#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "misc/qosapipriv.h"
#include "qos/FakeQosServer.h"

namespace {

using vexortest::FakeQosServer;
using vexortest::TQosServerSettings;

// Tick source for NetTickSetSource; `ref` is the test's own counter, so time stands still until
// the test adds to it. The counter is atomic because replies are taken in while the test only
// waits, so the tick may be read away from the test's thread.
uint32_t QosManualTick(void* ref) {
    return static_cast<std::atomic<uint32_t>*>(ref)->load();
}

// Writes the high byte first, as the wire has it: 0x7F000001 becomes 7F 00 00 01.
std::string Be32(uint32_t value) {
    std::string text(4, '\0');
    text[0] = static_cast<char>(value >> 24);
    text[1] = static_cast<char>(value >> 16);
    text[2] = static_cast<char>(value >> 8);
    text[3] = static_cast<char>(value);
    return text;
}

// Inverse of Be32. The cast to uint8_t comes first because char may be signed, and a byte such as
// 0xFF would otherwise spread ones over the higher bytes. The caller makes sure that `at + 3` lies
// inside the data.
uint32_t Read32(const std::string& data, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3]));
}

// A reply of 30 bytes plus data, as a listener or QoS server sends it.
std::string Reply(uint32_t requestId, uint32_t word4, uint32_t word12, uint32_t echoedTick, uint32_t word20,
                  uint16_t port, const std::string& data, uint32_t claimedLength) {
    // Six words fill bytes 0 to 23, the port takes 24 and 25, the length 26 to 29, and data starts
    // at 30. The length is a parameter of its own rather than `data.size()`, so a test can claim
    // more bytes than it sends.
    return Be32(requestId) + Be32(word4) + Be32(0) + Be32(word12) + Be32(echoedTick) + Be32(word20) +
           std::string{static_cast<char>(port >> 8), static_cast<char>(port)} + Be32(claimedLength) + data;
}

// A plain UDP socket on 127.0.0.1 standing for a peer's listener.
class QosPeer {
public:
    // The helper binds the socket and writes back the port it got, which tests then hand to the
    // prober as the destination.
    QosPeer() {
        int32_t port = 0;
        fd_ = tavvytest::BoundDatagramSocket(INADDR_LOOPBACK, &port);
        port_ = static_cast<uint16_t>(port);
    }
    ~QosPeer() { close(fd_); }
    uint16_t Port() const { return port_; }
    // The next datagram within a bounded wait; empty when none came.
    std::string Receive(uint16_t* fromPort = nullptr) {
        pollfd entry{fd_, POLLIN, 0};
        // Both a time-out (0) and a poll error (-1) end here, so a lost datagram fails the
        // caller's size check instead of hanging the test.
        if (poll(&entry, 1, 5000) <= 0)
            return std::string();
        char buffer[4096];
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        ssize_t got = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (fromPort != nullptr)
            *fromPort = ntohs(from.sin_port);
        // An empty datagram and a failed read give the same empty string; callers expect at least
        // 20 bytes, so they need not tell them apart.
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }
    // Sends from the bound socket, so the source port of a reply is the port the probe was sent
    // to.
    void SendTo(uint16_t port, const std::string& data) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A copy of what one callback reported, with the request record held by value so that a test can
// read it after the callback has returned.
struct QosEvent {
    QosApiCBTypeE type;
    int32_t natType;
    uint32_t oldStatus;
    uint32_t newStatus;
    QosApiRequestInfoT info;
};

// `user` is the fixture's `events_`, as given to QosApiCreate. The vector has no lock, so a
// callback must not run while the test reads it.
void RecordQosEvent(QosApiRefT*, QosApiCBInfoT* info, QosApiCBTypeE type, void* user) {
    QosEvent event{type, info->iNatType, info->uOldStatus, info->uNewStatus, {}};
    // Without a request record `info` stays zeroed, so its request id is 0 and matches no real
    // request.
    if (info->pRequestInfo != nullptr)
        event.info = *info->pRequestInfo;
    static_cast<std::vector<QosEvent>*>(user)->push_back(event);
}

class QosApi : public testing::Test {
protected:
    void SetUp() override {
        // Entered before the net layer starts, so that what the layer and the prober allocate is
        // counted.
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(NetConnStartup(""), 0);
        ref_ = QosApiCreate(RecordQosEvent, &events_, 0);
        ASSERT_NE(ref_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp failed, and then there may be no prober to
        // destroy.
        if (ref_ != nullptr)
            QosApiDestroy(ref_);
        NetConnShutdown(0);
        NetTickSetSource(nullptr, nullptr);
        TavvyMemGroupLeave();
        // Checked last, once the prober and the net layer have both given back their memory; any
        // earlier and their live blocks would count as leaks.
        EXPECT_EQ(allocator_.Live(), 0u) << "every block is freed under the group it came from";
    }

    // Takes a snapshot of the request's record, selected by id. For an unknown id the expectation
    // fails and the caller gets a zeroed record.
    QosApiRequestInfoT Info(uint32_t id) {
        QosApiRequestInfoT info{};
        EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("requ"), static_cast<int32_t>(id), &info, sizeof(info)), 0);
        return info;
    }
    // A direct request to `peer`'s port on 127.0.0.1.
    uint32_t DirectRequest(QosPeer& peer, uint32_t probes) {
        // The request takes an address without a port; the port it probes comes from this setting,
        // so it has to be set before the request is made.
        QosApiControl(ref_, TavvyFourCC("lprt"), peer.Port(), nullptr);
        TavvyAddrT address;
        const uint32_t loopback = 0x7F000001u;
        TavvyAddrFromHostAddr(&address, &loopback);
        return QosApiRequest(ref_, &address, probes, 0, 0);
    }
    // Nothing is pumped here: replies come in on their own and the test just polls the record. A
    // failed ASSERT leaves this helper but not the test that called it, which runs on already
    // marked as failed.
    void WaitReceived(uint32_t id, uint32_t count) {
        ASSERT_TRUE(tavvytest::WaitUntil([&] { return Info(id).uProbesRecv >= count; })) << "replies reach the prober";
    }
    // Keeps the order of the callbacks and leaves out the NAT type events, so `back()` is the
    // latest status.
    std::vector<uint32_t> StatusChanges() const {
        std::vector<uint32_t> changes;
        for (const QosEvent& event : events_)
            if (event.type == QOSAPI_CBTYPE_STATUS)
                changes.push_back(event.newStatus);
        return changes;
    }

    tavvytest::CountingAllocator allocator_;
    // Filled through the pointer given to QosApiCreate. Tests clear it between requests so that an
    // earlier ending is not taken for the next one.
    std::vector<QosEvent> events_;
    QosApiRefT* ref_ = nullptr;
};

TEST_F(QosApi, ServiceRequestRunsLatencyBandwidthAndFirewallPhases) {
    FakeQosServer server;
    ASSERT_TRUE(server.Start());
    TQosServerSettings settings;
    settings.mReplyData = "site-7";
    server.SetSettings(settings);
    // Sends the HTTP queries to the fake server. The 3659 passed to the request below is a
    // different port: it turns up as `prpt` in the queries.
    QosApiControl(ref_, TavvyFourCC("sprt"), server.HttpPort(), nullptr);
    // Raised to a minute, like the next setting, so that on a slow machine neither a time-out nor
    // a resend upsets the exact probe counts below.
    QosApiControl(ref_, TavvyFourCC("time"), 60000, nullptr);
    QosApiControl(ref_, TavvyFourCC("rira"), 60000, nullptr);
    const uint32_t id = QosApiServiceRequest2(ref_, "127.0.0.1", 3659, 0, 8, 0, 0);
    ASSERT_EQ(id, 2u) << "ids start at 2";
    // Waiting for any of the three endings lets a failed request stop the loop at once; the exact
    // comparison afterwards then shows which flags it had.
    const uint32_t ending = QOSAPI_STATFL_COMPLETE | QOSAPI_STATFL_TIMEDOUT | QOSAPI_STATFL_FAILED;
    ASSERT_TRUE(tavvytest::RunUntil([&] { NetConnIdle(); },
                                    [&] { return !events_.empty() && (events_.back().newStatus & ending) != 0; }));
    // Copied, because `events_` is cleared further down for the second request.
    const QosEvent last = events_.back();
    // Compared whole, not masked: the partial, data and contacted flags stay set next to the
    // complete flag, and nothing else may be.
    EXPECT_EQ(last.newStatus, QOSAPI_STATFL_COMPLETE | QOSAPI_STATFL_PARTIAL | QOSAPI_STATFL_DATA |
                                  QOSAPI_STATFL_CONTACTED);
    EXPECT_EQ(last.info.uProbesRecv, 8u);
    EXPECT_EQ(last.info.uProbesSent, 8u);
    EXPECT_EQ(last.info.uUpBitsPerSec, settings.mUpstreamBps);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.info.aData), last.info.uDataLen), "site-7");
    EXPECT_EQ(last.info.uResponderAddr, 0x7F000001u);
    EXPECT_EQ(QosApiGetNatType(ref_), 1) << "both interfaces saw the firewall probes";
    // The NAT type comes as an event of its own kind, so the whole list is searched rather than
    // just its end.
    bool natReported = false;
    for (const QosEvent& event : events_)
        natReported |= event.type == QOSAPI_CBTYPE_NATTYPE && event.natType == 1;
    EXPECT_TRUE(natReported);

    // On loopback no address translation lies between the two ends, so the external address the
    // server reports must equal the prober's own bound port and 127.0.0.1.
    const int32_t boundPort = QosApiStatus(ref_, TavvyFourCC("clpt"), 0, nullptr, 0);
    TavvySockaddrT external;
    ASSERT_EQ(QosApiStatus(ref_, TavvyFourCC("extn"), static_cast<int32_t>(id), &external, sizeof(external)), 0);
    EXPECT_EQ(SockaddrInGetAddr(&external), 0x7F000001u);
    EXPECT_EQ(SockaddrInGetPort(&external), boundPort) << "the server saw the prober's bound port";

    const auto requests = server.Requests();
    // One query for each step, in this order: latency, bandwidth, firewall, firetype. The size is
    // asserted first because the checks below index the list.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].mTarget, "/qos/qos?vers=1&qtyp=1&prpt=3659");
    EXPECT_EQ(requests[1].mTarget, "/qos/qos?vers=1&qtyp=2&prpt=3659");
    EXPECT_EQ(requests[2].mTarget, "/qos/firewall?vers=1&nint=2");
    // The address goes into `inip` as a single decimal number, not as dotted text.
    const std::string firetype = "/qos/firetype?vers=1&rqid=77&rqsc=" + std::to_string(settings.mFirewallSecret) +
                                 "&inip=" + std::to_string(NetConnStatus(TavvyFourCC("addr"), 0, nullptr, 0)) +
                                 "&inpt=" + std::to_string(boundPort);
    EXPECT_EQ(requests[3].mTarget, firetype);

    int latency = 0;
    int bandwidth = 0;
    for (const auto& probe : server.Probes()) {
        // Latency probes are 20 bytes and the bandwidth probes here 1000, so the size alone tells
        // them apart.
        if (probe.mData.size() == 20) {
            ++latency;
            EXPECT_EQ(Read32(probe.mData, 0), id);
            EXPECT_EQ(Read32(probe.mData, 4), settings.mRequestId);
            EXPECT_EQ(Read32(probe.mData, 8), settings.mSecret);
            EXPECT_EQ(Read32(probe.mData, 12), 0u) << "a full request";
        } else {
            ++bandwidth;
            // Asserted rather than expected, since Read32 on a shorter probe would run past its
            // end.
            ASSERT_EQ(probe.mData.size(), 1000u);
            // The word at byte 16 is 4, the same as the number of bandwidth probes counted after
            // the loop.
            EXPECT_EQ(Read32(probe.mData, 16), 4u);
            EXPECT_EQ(probe.mData.find_first_not_of('\0', 20), std::string::npos) << "zero after byte 20";
        }
    }
    EXPECT_EQ(latency, 8);
    EXPECT_EQ(bandwidth, 4);
    // Just presence is checked, for each of the two interfaces; how many firewall probes go out is
    // left open.
    EXPECT_FALSE(server.FirewallProbes(0).empty());
    EXPECT_FALSE(server.FirewallProbes(1).empty());

    // A second full request, with the NAT type known, ends after its burst.
    const uint32_t second = QosApiServiceRequest2(ref_, "127.0.0.1", 3659, 0, 2, 0, 0);
    ASSERT_EQ(second, 3u);
    // The first request's ending is still in the list and would satisfy the wait below before the
    // second request had done anything.
    events_.clear();
    ASSERT_TRUE(tavvytest::RunUntil([&] { NetConnIdle(); },
                                    [&] { return !events_.empty() && (events_.back().newStatus & ending) != 0; }));
    EXPECT_EQ(events_.back().newStatus & QOSAPI_STATFL_COMPLETE, QOSAPI_STATFL_COMPLETE);
    // The four queries from before plus one for latency and one for bandwidth. The known NAT type
    // spares the other two.
    EXPECT_EQ(server.Requests().size(), 6u) << "no firewall or firetype request the second time";
    server.Stop();
}

TEST_F(QosApi, LatencyOnlyServiceRequestAndRefusedAnswers) {
    FakeQosServer server;
    ASSERT_TRUE(server.Start());
    QosApiControl(ref_, TavvyFourCC("sprt"), server.HttpPort(), nullptr);
    QosApiControl(ref_, TavvyFourCC("time"), 60000, nullptr);
    QosApiControl(ref_, TavvyFourCC("rira"), 60000, nullptr);
    // A usable answer for the latency phase. Cases that break the bandwidth answer put this one
    // first, so that the request gets far enough to read the second.
    const std::string good = "<qos><numprobes>4</numprobes><probesize>1000</probesize><qosport>" +
                             std::to_string(server.ProbePort()) +
                             "</qosport><requestid>4242</requestid><reqsecret>1</reqsecret></qos>";
    auto qosWith = [&](const std::string& numprobes, const std::string& probesize) {
        return "<qos><numprobes>" + numprobes + "</numprobes><probesize>" + probesize + "</probesize><qosport>" +
               std::to_string(server.ProbePort()) + "</qosport><requestid>4242</requestid><reqsecret>1</reqsecret></qos>";
    };
    // `httpRequests` shows how far a case got: 1 ends at the latency query, 2 at the bandwidth
    // query, 3 at the firewall query, and 4 goes through to firetype. The sizes 19 and 2049 lie
    // one step outside the accepted 20 to 2048.
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<std::pair<std::string, std::string>> overrides;
        uint32_t ending;
        size_t httpRequests;
    } cases[] = {
        {"latency only", QOSAPI_REQUESTFL_LATENCY, {}, QOSAPI_STATFL_COMPLETE, 1},
        {"no request id", 0, {{"qos", "<qos><qosport>9</qosport></qos>"}}, QOSAPI_STATFL_FAILED, 1},
        {"not a qos answer", 0, {{"qos", "<other/>"}}, QOSAPI_STATFL_FAILED, 1},
        {"bandwidth probes below 20 bytes", 0, {{"qos", good}, {"qos", qosWith("4", "19")}}, QOSAPI_STATFL_FAILED, 2},
        {"bandwidth probes above 2048 bytes", 0, {{"qos", good}, {"qos", qosWith("4", "2049")}}, QOSAPI_STATFL_FAILED,
         2},
        {"more bandwidth probes than the setting", 0, {{"qos", good}, {"qos", qosWith("65", "100")}},
         QOSAPI_STATFL_FAILED, 2},
        {"a single bandwidth probe", 0, {{"qos", good}, {"qos", qosWith("1", "100")}}, QOSAPI_STATFL_FAILED, 2},
        {"firewall without ports", 0,
         {{"firewall", "<firewall><numinterfaces>1</numinterfaces><ips><ips>127.0.0.1</ips></ips>"
                       "<requestid>5</requestid></firewall>"}},
         QOSAPI_STATFL_FAILED, 3},
        {"firewall with fewer interfaces than it names", 0,
         {{"firewall", "<firewall><numinterfaces>2</numinterfaces><ips><ips>127.0.0.1</ips></ips>"
                       "<ports><ports>9</ports></ports><requestid>5</requestid></firewall>"}},
         QOSAPI_STATFL_FAILED, 3},
        {"firewall with three interfaces uses two", 0,
         {{"firewall", "<firewall><numinterfaces>3</numinterfaces><ips><ips>127.0.0.1</ips><ips>127.0.0.1</ips>"
                       "<ips>127.0.0.1</ips></ips><ports><ports>9</ports><ports>9</ports><ports>9</ports></ports>"
                       "<requestid>5</requestid><reqsecret>6</reqsecret></firewall>"},
          {"firetype", "<firetype><firetype>3</firetype></firetype>"}},
         QOSAPI_STATFL_COMPLETE, 4},
    };
    // The order of the cases matters. The last one finds a NAT type, and a request made once the
    // type is known sends no firewall query, so a firewall case placed after it would count 2
    // requests instead of 3.
    for (const Case& c : cases) {
        // Two overrides with the same name are used one after the other, the first for the latency
        // query and the second for the bandwidth query.
        for (const auto& entry : c.overrides)
            server.OverrideNext(entry.first, entry.second);
        // The server's list grows over the whole test, so each case measures the difference from
        // here.
        const size_t before = server.Requests().size();
        events_.clear();
        const uint32_t id = QosApiServiceRequest2(ref_, "127.0.0.1", 0, 0, 4, 0, c.flags);
        ASSERT_NE(id, 0u) << c.name;
        const uint32_t ending = QOSAPI_STATFL_COMPLETE | QOSAPI_STATFL_TIMEDOUT | QOSAPI_STATFL_FAILED;
        ASSERT_TRUE(tavvytest::RunUntil([&] { NetConnIdle(); },
                                        [&] { return !events_.empty() && (events_.back().newStatus & ending) != 0; }))
            << c.name;
        // Masked, because a request that failed in a later phase may already carry flags such as
        // contacted.
        EXPECT_EQ(events_.back().newStatus & ending, c.ending) << c.name;
        EXPECT_EQ(server.Requests().size() - before, c.httpRequests) << c.name;
        // A finished request stays on record until it is cancelled: the first cancel finds it, the
        // second no longer does.
        EXPECT_EQ(QosApiCancelRequest(ref_, id), 0);
        EXPECT_EQ(QosApiCancelRequest(ref_, id), -1);
    }
    EXPECT_EQ(QosApiGetNatType(ref_), 3);
    server.Stop();
}

// The service port is read when each request is made: two sites on two
// ports, both asked before either query goes out, each reach their own.
TEST_F(QosApi, EachServiceRequestKeepsItsServicePort) {
    FakeQosServer first;
    FakeQosServer second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    QosApiControl(ref_, TavvyFourCC("time"), 60000, nullptr);
    QosApiControl(ref_, TavvyFourCC("rira"), 60000, nullptr);
    QosApiControl(ref_, TavvyFourCC("sprt"), first.HttpPort(), nullptr);
    const uint32_t one = QosApiServiceRequest2(ref_, "127.0.0.1", 0, 0, 4, 0, QOSAPI_REQUESTFL_LATENCY);
    // Changed before anything calls NetConnIdle. Were the port read when the query goes out, both
    // requests would reach the second server, giving 0 and 2 queries instead of 1 and 1.
    QosApiControl(ref_, TavvyFourCC("sprt"), second.HttpPort(), nullptr);
    const uint32_t two = QosApiServiceRequest2(ref_, "127.0.0.1", 0, 0, 4, 0, QOSAPI_REQUESTFL_LATENCY);
    ASSERT_NE(one, 0u);
    ASSERT_NE(two, 0u);
    const uint32_t ending = QOSAPI_STATFL_COMPLETE | QOSAPI_STATFL_TIMEDOUT | QOSAPI_STATFL_FAILED;
    // Searches the whole list by request id, since the events of the two requests can interleave
    // and the last one may belong to either.
    auto ended = [&](uint32_t id) {
        for (const auto& event : events_)
            if (event.info.uRequestId == id && (event.newStatus & ending) != 0)
                return true;
        return false;
    };
    ASSERT_TRUE(tavvytest::RunUntil([&] { NetConnIdle(); }, [&] { return ended(one) && ended(two); }));
    EXPECT_EQ(first.Requests().size(), 1u) << "the first site's query went to its own port";
    EXPECT_EQ(second.Requests().size(), 1u) << "the second site's query went to its own port";
    first.Stop();
    second.Stop();
}

TEST_F(QosApi, LookupFailureFailsTheRequest) {
    // The `.invalid` domain is reserved and never resolves, so the request fails at the lookup,
    // before any server is contacted.
    const uint32_t id = QosApiServiceRequest2(ref_, "nowhere.invalid", 0, 0, 4, 0, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(tavvytest::RunUntil([&] { NetConnIdle(); }, [&] { return !events_.empty(); }));
    // The failed flag stands alone: without an address there was no contact and no data.
    EXPECT_EQ(events_.back().newStatus, QOSAPI_STATFL_FAILED);
}

TEST_F(QosApi, LatencyFlagsSamplesAndReissue) {
    std::atomic<uint32_t> now{100000};
    NetTickSetSource(QosManualTick, &now);
    QosPeer peer;
    const uint32_t id = DirectRequest(peer, 8);
    ASSERT_NE(id, 0u);
    const int32_t bound = QosApiStatus(ref_, TavvyFourCC("clpt"), 0, nullptr, 0);
    ASSERT_NE(bound, peer.Port()) << "the peer holds the listen port, so the prober binds another";
    std::vector<std::string> probes;
    // Each update sends one probe, so eight calls give eight datagrams.
    for (int step = 0; step < 8; ++step) {
        _QosApiUpdate(ref_, now);
        probes.push_back(peer.Receive());
        ASSERT_EQ(probes.back().size(), 20u);
        EXPECT_EQ(Read32(probes.back(), 0), id);
        EXPECT_EQ(Read32(probes.back(), 12), QOSAPI_REQUESTFL_LATENCY) << "a direct request is latency only";
    }
    // A ninth update must send nothing more, which the unchanged count of 8 shows.
    _QosApiUpdate(ref_, now);
    EXPECT_EQ(Info(id).uProbesSent, 8u);

    // Samples 30, 10, 20 ms, then 5: minimum and median as they come.
    const uint32_t samples[] = {30, 10, 20, 5};
    // Latency is the current tick less the echoed one: with the clock at 100000, an echo of 99970
    // measures 30 ms.
    const uint32_t minimum[] = {30, 10, 10, 5};
    // The median is the sorted sample at index count / 2, the upper one for an even count: {10,
    // 30} gives 30 and {5, 10, 20, 30} gives 20.
    const uint32_t median[] = {30, 30, 20, 20};
    const uint32_t flags[] = {QOSAPI_STATFL_CONTACTED, QOSAPI_STATFL_CONTACTED | QOSAPI_STATFL_PARTIAL,
                              QOSAPI_STATFL_CONTACTED | QOSAPI_STATFL_PARTIAL,
                              QOSAPI_STATFL_CONTACTED | QOSAPI_STATFL_PARTIAL};
    for (int index = 0; index < 4; ++index) {
        peer.SendTo(static_cast<uint16_t>(bound), Reply(id, 0, 1, now - samples[index], 0x0A000001u, 4000, "", 0));
        // Waits for each reply by itself, because the expected values hold for exactly this number
        // of samples.
        WaitReceived(id, static_cast<uint32_t>(index + 1));
        const QosApiRequestInfoT info = Info(id);
        EXPECT_EQ(info.uMinLatency, minimum[index]) << "after sample " << index;
        EXPECT_EQ(info.uMedianLatency, median[index]) << "after sample " << index;
        EXPECT_EQ(info.uStatusFlags, flags[index]) << "a quarter of 8 replies sets the partial flag";
    }
    // Probes 5 to 8 are lost: after the reissue interval the four go again.
    now += 1000;
    _QosApiUpdate(ref_, now);
    now += 1;
    // The missing probes go out one to an update, as the first ones did; five calls leave one to
    // spare for the four.
    for (int step = 0; step < 5; ++step)
        _QosApiUpdate(ref_, now);
    for (int resent = 0; resent < 4; ++resent)
        EXPECT_EQ(peer.Receive().size(), 20u) << "missing probe " << resent << " is sent again";
    EXPECT_EQ(Info(id).uProbesSent, 8u) << "reissued probes count once the request ends";
    for (int index = 0; index < 4; ++index)
        peer.SendTo(static_cast<uint16_t>(bound), Reply(id, 1, 1, now - 7, 0x0A000001u, 4000, "", 0));
    WaitReceived(id, 8);
    // One more update after the last reply, so that the request can come to its end before the
    // status is read.
    _QosApiUpdate(ref_, now);
    const QosApiRequestInfoT info = Info(id);
    EXPECT_EQ(info.uStatusFlags & QOSAPI_STATFL_COMPLETE, QOSAPI_STATFL_COMPLETE);
    EXPECT_EQ(info.uProbesSent, 12u) << "eight probes and four reissued";
    EXPECT_EQ(SockaddrInGetAddr(&info.ExternalAddr), 0x0A000001u);
    EXPECT_EQ(SockaddrInGetPort(&info.ExternalAddr), 4000);
    EXPECT_EQ(StatusChanges().back(), info.uStatusFlags);
}

TEST_F(QosApi, RepliesThatDoNotFitAreIgnored) {
    std::atomic<uint32_t> now{5000};
    NetTickSetSource(QosManualTick, &now);
    QosPeer peer;
    const uint32_t id = DirectRequest(peer, 64);
    // One probe to an update: 64 calls send the whole set, so that 64 replies can be counted.
    for (int step = 0; step < 64; ++step)
        _QosApiUpdate(ref_, now);
    const uint16_t bound = static_cast<uint16_t>(QosApiStatus(ref_, TavvyFourCC("clpt"), 0, nullptr, 0));
    // A data block longer than the datagram, and one of 300 claimed bytes.
    peer.SendTo(bound, Reply(id, 0, 1, now, 0, 0, "abc", 4));
    peer.SendTo(bound, Reply(id, 0, 1, now, 0, 0, "abc", 300));
    // One byte short of the 30-byte header.
    peer.SendTo(bound, Reply(id, 0, 1, now, 0, 0, "", 0).substr(0, 29));
    // Then 70 good replies: only 64 count.
    for (int index = 0; index < 70; ++index)
        peer.SendTo(bound, Reply(id, 0, 1, now, 0, 0, "xy", 2));
    // A marker behind them all: datagrams are handled in order.
    ASSERT_EQ(QosApiControl(ref_, TavvyFourCC("lena"), 0, nullptr), 0);
    // Request id 0 with a full 30-byte header: long enough to be looked at, yet matching no
    // request, so it raises the unmatched counter.
    peer.SendTo(bound, Be32(0) + std::string(26, '\0'));
    // Once the marker is counted, the replies sent before it have been handled too, including
    // those that must leave no trace. Without it the test could look at the record too early and
    // miss a 65th reply being counted.
    ASSERT_TRUE(tavvytest::WaitUntil([&] {
        uint32_t counters[6] = {};
        QosApiStatus(ref_, TavvyFourCC("list"), 0, counters, sizeof(counters));
        return counters[3] == 1;
    }));
    const QosApiRequestInfoT info = Info(id);
    EXPECT_EQ(info.uProbesRecv, 64u) << "replies past 64 are ignored";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.aData), info.uDataLen), "xy")
        << "the first data block that fits its datagram";
}

TEST_F(QosApi, NoReplyTimesOut) {
    // Starts 4096 ms before the tick wraps. Adding 5000 brings it to 904, so the time-out has to
    // come from an unsigned difference; comparing the ticks themselves would go wrong.
    std::atomic<uint32_t> now{0xFFFFF000u};
    NetTickSetSource(QosManualTick, &now);
    // Keeps resends out of the 5001 ms this test covers.
    QosApiControl(ref_, TavvyFourCC("rira"), 100000, nullptr);
    QosPeer peer;
    const uint32_t id = DirectRequest(peer, 2);
    _QosApiUpdate(ref_, now);
    _QosApiUpdate(ref_, now);
    now += 5000;
    _QosApiUpdate(ref_, now);
    EXPECT_EQ(Info(id).uStatusFlags, 0u) << "5000 ms are not more than the time-out";
    now += 1;
    _QosApiUpdate(ref_, now);
    EXPECT_EQ(Info(id).uStatusFlags, QOSAPI_STATFL_TIMEDOUT);
    ASSERT_FALSE(events_.empty());
    // The status goes from nothing straight to timed out, with no contacted flag, as no reply ever
    // came.
    EXPECT_EQ(events_.back().oldStatus, 0u);
    EXPECT_EQ(events_.back().newStatus, QOSAPI_STATFL_TIMEDOUT);
}

TEST_F(QosApi, BandwidthFromRepliesInSixtyFourBits) {
    FakeQosServer server;
    ASSERT_TRUE(server.Start());
    TQosServerSettings settings;
    // The server stays silent in this phase, so the replies counted are those the test feeds in by
    // hand.
    settings.mAnswerBandwidth = false;
    settings.mBandwidthProbeSize = 2048;
    settings.mBandwidthProbes = 64;
    server.SetSettings(settings);
    QosApiControl(ref_, TavvyFourCC("sprt"), server.HttpPort(), nullptr);
    QosApiControl(ref_, TavvyFourCC("time"), 600000, nullptr);
    QosApiControl(ref_, TavvyFourCC("rira"), 600000, nullptr);
    const uint32_t id = QosApiServiceRequest2(ref_, "127.0.0.1", 0, 0, 1, 0, 0);
    ASSERT_TRUE(tavvytest::RunUntil([&] { NetConnIdle(); },
                                    [&] {
                                        // A probe of the burst size at the server shows that the
                                        // request has reached its bandwidth phase, where the
                                        // replies fed below count.
                                        size_t bandwidth = 0;
                                        for (const auto& probe : server.Probes())
                                            bandwidth += probe.mData.size() == 2048 ? 1 : 0;
                                        return bandwidth > 0;
                                    }))
        << "the burst leaves (the phase moves before its first probe)";
    TavvySockaddrT from;
    SockaddrInit(&from, TAVVY_AF_INET);
    SockaddrInSetAddr(&from, 0x7F000001u);
    // Calls the handler directly, past the socket, so that the arrival tick is exact. The sequence
    // sits at byte 12 and the upstream rate, 999, at byte 20.
    auto feed = [&](uint32_t sequence, uint32_t at) {
        const std::string reply = Be32(id) + Be32(settings.mRequestId) + Be32(settings.mSecret) + Be32(sequence) +
                                  Be32(0) + Be32(999) + std::string(2, '\0') + Be32(0);
        _QosApiHandleDatagram(ref_, reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int32_t>(reply.size()),
                              &from, at);
    };
    feed(1, 1000);
    // A reply with a wrong secret is not counted.
    const std::string forged = Be32(id) + Be32(settings.mRequestId) + Be32(1) + Be32(2) + std::string(18, '\0');
    // Had this one counted, the total below would come from 301 replies instead of 300.
    _QosApiHandleDatagram(ref_, reinterpret_cast<const uint8_t*>(forged.data()), 30, &from, 1001);
    for (uint32_t sequence = 2; sequence <= 300; ++sequence)
        feed(sequence, 1001);
    QosApiRequestInfoT info = Info(id);
    EXPECT_EQ(info.uUpBitsPerSec, 999u) << "upstream from the first reply";
    // Bytes times 8000 (8 bits, 1000 ms) over the time from first to last reply, here 1 ms:
    // 614,400 * 8000 = 4,915,200,000, above the 32-bit limit of 4,294,967,295. The first reply's
    // bytes are included.
    EXPECT_EQ(info.uDownBitsPerSec, 2048ull * 300 * 8000 / 1) << "past 32 bits without wrapping";
    // 4 replies of 1000 bytes over 40 ms give 800000 bits per second.
    const uint32_t second = QosApiServiceRequest2(ref_, "127.0.0.1", 0, 0, 1, 0, 0);
    settings.mBandwidthProbeSize = 1000;
    settings.mBandwidthProbes = 4;
    // Set after the request is made but before the next NetConnIdle sends its query, so the answer
    // already carries the new sizes.
    server.SetSettings(settings);
    ASSERT_TRUE(tavvytest::RunUntil([&] { NetConnIdle(); },
                                    [&] {
                                        // The first request's 2048-byte probes are still in the
                                        // server's list; counting just the 1000-byte ones picks
                                        // out the second burst.
                                        size_t bandwidth = 0;
                                        for (const auto& probe : server.Probes())
                                            bandwidth += probe.mData.size() == 1000 ? 1 : 0;
                                        return bandwidth > 0;
                                    }));
    // The gaps are uneven on purpose: the rate depends on the first and last arrival alone, 2040 -
    // 2000 = 40 ms, so 4 * 1000 * 8000 / 40 = 800,000.
    const uint32_t times[] = {2000, 2010, 2030, 2040};
    for (uint32_t sequence = 1; sequence <= 4; ++sequence) {
        const std::string reply = Be32(second) + Be32(settings.mRequestId) + Be32(settings.mSecret) + Be32(sequence) +
                                  std::string(14, '\0');
        _QosApiHandleDatagram(ref_, reinterpret_cast<const uint8_t*>(reply.data()), 30, &from, times[sequence - 1]);
    }
    EXPECT_EQ(Info(second).uDownBitsPerSec, 800000u);
    server.Stop();
}

TEST_F(QosApi, ListenerAnswersAndLimitsEachSource) {
    const std::string data = "listen-data";
    // With 0 as the listen port the system picks a free one, which is read back below once the
    // listener is bound.
    QosApiControl(ref_, TavvyFourCC("lprt"), 0, nullptr);
    EXPECT_EQ(QosApiControl(ref_, TavvyFourCC("lena"), 0, nullptr), -2) << "no socket yet";
    ASSERT_EQ(QosApiListen(ref_, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), 0,
                           0),
              0);
    const uint16_t port = static_cast<uint16_t>(QosApiStatus(ref_, TavvyFourCC("clpt"), 0, nullptr, 0));
    ASSERT_NE(port, 0);
    QosPeer peer;
    // A 20-byte latency probe whose last word, 12345, stands for the sender's tick and must come
    // back unchanged.
    const std::string probe = Be32(9) + Be32(0) + Be32(0) + Be32(1) + Be32(12345);
    peer.SendTo(port, probe);
    uint16_t from = 0;
    const std::string answer = peer.Receive(&from);
    EXPECT_EQ(from, port);
    const std::string sender{static_cast<char>(peer.Port() >> 8), static_cast<char>(peer.Port())};
    // The answer repeats the probe's 20 bytes, then adds the sender's address and port as the
    // listener saw them, the data length and the data: 30 + 11 = 41 bytes.
    EXPECT_EQ(answer, probe + Be32(0x7F000001u) + sender + Be32(static_cast<uint32_t>(data.size())) + data);

    // One source gets at most 256 answers in a window; the probes still
    // count. Sent one at a time so that no socket buffer overflows.
    uint32_t counters[6] = {};
    // Starts at 2 because the probe answered above was the first; it counts towards both the 300
    // probes and the 256 answers.
    for (uint32_t index = 2; index <= 300; ++index) {
        peer.SendTo(port, probe);
        ASSERT_TRUE(tavvytest::WaitUntil([&] {
            QosApiStatus(ref_, TavvyFourCC("list"), 0, counters, sizeof(counters));
            return counters[2] == index;
        })) << "probe " << index;
    }
    EXPECT_EQ(counters[1], 300u) << "probes received while listen data is set";
    EXPECT_EQ(counters[5], 256u) << "answers sent to one source";
    EXPECT_EQ(counters[4], 256u);
    peer.SendTo(port, Be32(0) + std::string(26, '\0'));
    ASSERT_TRUE(tavvytest::WaitUntil([&] {
        QosApiStatus(ref_, TavvyFourCC("list"), 0, counters, sizeof(counters));
        return counters[3] == 1;
    })) << "request id 0 counts as unmatched";
    // A buffer one byte too small is refused outright rather than filled in part.
    EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("list"), 0, counters, sizeof(counters) - 1), -1);
    EXPECT_EQ(QosApiListen(ref_, nullptr, 0, 0, QOSAPI_LISTENFL_STOP), 0);
}

TEST_F(QosApi, SettingsIdsAndStatusBuffers) {
    QosApiControl(ref_, TavvyFourCC("time"), 3000, nullptr);
    // Values below 5000 are raised to it, so 3000 reads back as 5000 while 7000 is kept.
    EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("time"), 0, nullptr, 0), 5000);
    QosApiControl(ref_, TavvyFourCC("time"), 7000, nullptr);
    EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("time"), 0, nullptr, 0), 7000);
    EXPECT_EQ(QosApiControl(ref_, TavvyFourCC("zzzz"), 0, nullptr), -1);
    EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("zzzz"), 0, nullptr, 0), -1);
    EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("sess"), 0, nullptr, 0), 0);

    // 'cbfp' takes the callback itself in the pointer argument; null restores the default.
    static int replaced = 0;
    // A lambda turns into a plain function pointer only if it captures nothing, hence the static
    // counter.
    QosApiCallbackT counting = [](QosApiRefT*, QosApiCBInfoT*, QosApiCBTypeE, void*) { ++replaced; };
    ASSERT_EQ(QosApiControl(ref_, TavvyFourCC("cbfp"), 0, reinterpret_cast<void*>(counting)), 0);
    std::atomic<uint32_t> now{1000};
    NetTickSetSource(QosManualTick, &now);
    QosPeer silent;
    const uint32_t timed = DirectRequest(silent, 1);
    _QosApiUpdate(ref_, now);
    now += 7001;  // past the 7000 ms set above
    _QosApiUpdate(ref_, now);
    EXPECT_EQ(replaced, 1) << "the time-out reaches the replaced callback";
    // The replacement takes the place of the first callback instead of running beside it.
    EXPECT_TRUE(events_.empty());
    ASSERT_EQ(QosApiControl(ref_, TavvyFourCC("cbfp"), 0, nullptr), 0);
    EXPECT_EQ(QosApiCancelRequest(ref_, timed), 0);
    NetTickSetSource(nullptr, nullptr);

    QosPeer peer;
    const uint32_t first = DirectRequest(peer, 0);
    // The timed-out request had id 2, and cancelling it does not hand that id out again at once.
    ASSERT_EQ(first, 3u);
    QosApiRequestInfoT info;
    EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("requ"), 3, &info, sizeof(info) - 1), -1) << "buffer one byte short";
    // An unknown id gives -2, apart from the -1 for a buffer that is too small.
    EXPECT_EQ(QosApiStatus(ref_, TavvyFourCC("requ"), 99, &info, sizeof(info)), -2);
    EXPECT_EQ(QosApiCancelRequest(ref_, first), 0);
    // Ids run to 65535 and start again at 2.
    uint32_t id = 0;
    for (uint32_t expected = 4; expected <= 65535; ++expected) {
        id = DirectRequest(peer, 1);
        ASSERT_EQ(id, expected);
        // Cancelled at once, so that no more than one request is open at a time and id 2 is free
        // when the count comes round.
        QosApiCancelRequest(ref_, id);
    }
    // After 65535 the count skips 0 and 1. An id of 0 could not be told from a refused request,
    // which the tests above recognise by that value.
    EXPECT_EQ(DirectRequest(peer, 1), 2u);
}

}  // namespace
