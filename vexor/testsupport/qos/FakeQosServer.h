// A loopback stand-in for a QoS server: the qos, firewall and firetype
// pages over the scripted HTTP server, latency and bandwidth probes answered
// on one UDP port, and firewall probes taken on two more (the server's
// "interfaces"). The NAT type it reports is 1 when a firewall probe with the
// right id and secret reached both interfaces, else 4, unless set.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "http/CScriptedHttpServer.h"
#include "udp/LoopbackUdpService.h"

namespace vexortest {

struct TQosServerSettings {
    uint32_t mRequestId = 4242;
    uint32_t mSecret = 0x5EC12E7u;
    int mBandwidthProbes = 4;     // numprobes of the qtyp=2 answer
    int mBandwidthProbeSize = 1000;
    uint32_t mUpstreamBps = 1234567;
    uint32_t mFirewallRequestId = 77;
    uint32_t mFirewallSecret = 0xF1E2u;
    int mNatType = 0;              // 0: decided by the firewall probes
    std::string mReplyData;        // data block of latency replies
    bool mAnswerLatency = true;
    // Latency probes are kept unanswered until ReleaseHeldProbes.
    bool mHoldLatency = false;
    bool mAnswerBandwidth = true;
};

class FakeQosServer {
public:
    bool Start();
    void Stop();
    uint16_t HttpPort() const { return mHttp.Port(); }
    uint16_t ProbePort() const { return mProbe.Port(); }

    void SetSettings(const TQosServerSettings& settings);
    // A raw body for the next request of that page ("qos", "firewall",
    // "firetype"), served instead of the page's own answer.
    void OverrideNext(const std::string& page, const std::string& body);

    // Answers the latency probes kept while mHoldLatency was set, in
    // arrival order, with the settings of now.
    void ReleaseHeldProbes();
    // The number of latency probes kept and not yet answered.
    size_t HeldProbes() const;

    std::vector<THttpRequest> Requests() const { return mHttp.Requests(); }
    std::vector<TUdpDatagram> Probes() const { return mProbe.Received(); }
    std::vector<TUdpDatagram> FirewallProbes(int interfaceIndex) const;

private:
    THttpReply Answer(const THttpRequest& request);
    void Reply(const TUdpDatagram& datagram);
    void AnswerLatency(const TUdpDatagram& datagram, const TQosServerSettings& settings);
    bool FirewallSeen(int interfaceIndex) const;

    CScriptedHttpServer mHttp;
    CLoopbackUdpService mProbe;
    CLoopbackUdpService mInterfaces[2];
    mutable std::mutex mMutex;
    TQosServerSettings mSettings;
    std::map<std::string, std::vector<std::string>> mOverrides;
    std::vector<TUdpDatagram> mHeld;
};

}  // namespace vexortest
