#include "demangler/FakeDemanglerServer.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace vexortest {

namespace {

// The value of key=value in a query or a probe text; "" when absent.
std::string FieldOf(const std::string& text, const std::string& key, char separator) {
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find(separator, position);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = text.substr(position, end - position);
        if (item.compare(0, key.size() + 1, key + "=") == 0) {
            return item.substr(key.size() + 1);
        }
        position = end + 1;
    }
    return std::string();
}

std::string AddressText(uint32_t addr) {
    in_addr address{};
    address.s_addr = htonl(addr);
    return inet_ntoa(address);
}

}  // namespace

bool FakeDemanglerServer::Start() {
    mHttp.SetHandler([this](const THttpRequest& request) { return Answer(request); });
    return mUdp.Start() && mHttp.Start();
}

void FakeDemanglerServer::Stop() {
    mHttp.Stop();
    mUdp.Stop();
}

void FakeDemanglerServer::EnqueueAnswer(const std::string& body) {
    std::lock_guard<std::mutex> lock(mMutex);
    mScript.push_back(body);
}

void FakeDemanglerServer::SetAlwaysProbe(bool always) {
    std::lock_guard<std::mutex> lock(mMutex);
    mAlwaysProbe = always;
}

void FakeDemanglerServer::SetStandingAnswer(const std::string& body) {
    std::lock_guard<std::mutex> lock(mMutex);
    mStandingAnswer = body;
}

void FakeDemanglerServer::SetReportStatus(int status) {
    std::lock_guard<std::mutex> lock(mMutex);
    mReportStatus = status;
}

std::vector<TMangleProbe> FakeDemanglerServer::Probes() const {
    std::vector<TMangleProbe> probes;
    for (const TUdpDatagram& datagram : mUdp.Received()) {
        // The text ends with its terminating zero byte.
        std::string text = datagram.mData;
        if (!text.empty() && text.back() == 0) {
            text.pop_back();
        }
        std::string lines;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r') {
                lines += text[i];
            }
        }
        TMangleProbe probe;
        probe.mSourceIp = FieldOf(lines, "sourceIP", '\n');
        probe.mSourcePort = std::atoi(FieldOf(lines, "sourcePort", '\n').c_str());
        probe.mTag = FieldOf(lines, "tag", '\n');
        probe.mSendCount = std::atoi(FieldOf(lines, "sendCount", '\n').c_str());
        probe.mSeenAddr = datagram.mAddr;
        probe.mSeenPort = datagram.mPort;
        probes.push_back(probe);
    }
    return probes;
}

THttpReply FakeDemanglerServer::Answer(const THttpRequest& request) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (request.mPath == "/connectionStatus") {
        return THttpReply::Make(mReportStatus, "text/plain", "status=ok\n");
    }
    if (request.mPath != "/getPeerAddress") {
        return THttpReply::Make(404, "text/plain", "");
    }
    if (!mScript.empty()) {
        const std::string body = mScript.front();
        mScript.erase(mScript.begin());
        return THttpReply::Make(200, "text/plain", body);
    }
    if (!mStandingAnswer.empty()) {
        return THttpReply::Make(200, "text/plain", mStandingAnswer);
    }
    const std::string cookie = FieldOf(request.Header("Cookie"), "sessionID", ';');
    const int port = std::atoi(FieldOf(request.mQuery, "myPort", '&').c_str());
    std::vector<int>& peers = mPeers[cookie];
    size_t self = 0;
    while (self < peers.size() && peers[self] != port) {
        ++self;
    }
    if (self == peers.size()) {
        peers.push_back(port);
    }
    // Where each peer's probes came from, by tag.
    std::map<std::string, std::pair<uint32_t, uint16_t>> seen;
    for (const TMangleProbe& probe : Probes()) {
        seen[probe.mTag] = {probe.mSeenAddr, probe.mSeenPort};
    }
    const std::string ownTag = cookie + "-" + std::to_string(self);
    if (!mAlwaysProbe && peers.size() == 2 && seen.count(cookie + "-0") != 0 && seen.count(cookie + "-1") != 0) {
        const auto& other = seen[cookie + "-" + std::to_string(1 - self)];
        return THttpReply::Make(200, "text/plain",
                                "status=success\npeerIP=" + AddressText(other.first) +
                                    "\npeerPort=" + std::to_string(other.second) + "\n");
    }
    std::string body = "status=probe\n";
    body += "targetIP-0=127.0.0.1\ntargetPort-0=" + std::to_string(mUdp.Port()) + "\ntag-0=" + ownTag +
            "\nsendCount-0=2\nsourcePort-0=" + std::to_string(port) + "\n";
    return THttpReply::Make(200, "text/plain", body);
}

}  // namespace vexortest
