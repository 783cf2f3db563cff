// A loopback stand-in for the NAT demangler service: address requests and
// reports over the scripted HTTP server, probes on a UDP port. Peers that
// ask under the same cookie are told to probe the UDP port from their game
// port; once both peers' probes have been seen, each gets the other's
// address and port as the probes showed them. Scripted answers, when queued,
// and then a standing answer, when set, are served before that logic.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "http/CScriptedHttpServer.h"
#include "udp/LoopbackUdpService.h"

namespace vexortest {

struct TMangleProbe {
    std::string mSourceIp;  // as the datagram names it
    int mSourcePort = 0;
    std::string mTag;
    int mSendCount = 0;
    uint32_t mSeenAddr = 0;  // as it arrived
    uint16_t mSeenPort = 0;
};

class FakeDemanglerServer {
public:
    bool Start();
    void Stop();
    uint16_t HttpPort() const { return mHttp.Port(); }
    uint16_t ProbePort() const { return mUdp.Port(); }

    // A raw answer body for the next address request.
    void EnqueueAnswer(const std::string& body);
    // Answers every address request with a probe order, never with the peer.
    void SetAlwaysProbe(bool always);
    // Answers every address request with this body once the queued answers
    // are used up (empty: the peer logic again).
    void SetStandingAnswer(const std::string& body);
    // The HTTP status of report answers (200 by default).
    void SetReportStatus(int status);

    std::vector<THttpRequest> Requests() const { return mHttp.Requests(); }
    std::vector<TMangleProbe> Probes() const;
    CLoopbackUdpService& Udp() { return mUdp; }

private:
    THttpReply Answer(const THttpRequest& request);

    CScriptedHttpServer mHttp;
    CLoopbackUdpService mUdp;
    mutable std::mutex mMutex;
    std::vector<std::string> mScript;
    bool mAlwaysProbe = false;
    std::string mStandingAnswer;
    int mReportStatus = 200;
    // Per cookie: the game ports of the peers in the order they asked.
    std::map<std::string, std::vector<int>> mPeers;
};

}  // namespace vexortest
