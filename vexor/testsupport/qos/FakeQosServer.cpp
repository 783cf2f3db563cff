#include "qos/FakeQosServer.h"

#include <chrono>
#include <thread>

namespace vexortest {

namespace {

uint32_t Get32(const std::string& data, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3]));
}

void Put32(std::string& data, uint32_t value) {
    data += static_cast<char>(value >> 24);
    data += static_cast<char>(value >> 16);
    data += static_cast<char>(value >> 8);
    data += static_cast<char>(value);
}

}  // namespace

bool FakeQosServer::Start() {
    mHttp.SetHandler([this](const THttpRequest& request) { return Answer(request); });
    mProbe.SetHandler([this](const TUdpDatagram& datagram) { Reply(datagram); });
    return mHttp.Start() && mProbe.Start() && mInterfaces[0].Start() && mInterfaces[1].Start();
}

void FakeQosServer::Stop() {
    mHttp.Stop();
    mProbe.Stop();
    mInterfaces[0].Stop();
    mInterfaces[1].Stop();
}

void FakeQosServer::SetSettings(const TQosServerSettings& settings) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings = settings;
}

void FakeQosServer::OverrideNext(const std::string& page, const std::string& body) {
    std::lock_guard<std::mutex> lock(mMutex);
    mOverrides[page].push_back(body);
}

std::vector<TUdpDatagram> FakeQosServer::FirewallProbes(int interfaceIndex) const {
    return mInterfaces[interfaceIndex].Received();
}

bool FakeQosServer::FirewallSeen(int interfaceIndex) const {
    for (const TUdpDatagram& datagram : mInterfaces[interfaceIndex].Received()) {
        if (datagram.mData.size() == 8 && Get32(datagram.mData, 0) == mSettings.mFirewallRequestId &&
            Get32(datagram.mData, 4) == mSettings.mFirewallSecret) {
            return true;
        }
    }
    return false;
}

THttpReply FakeQosServer::Answer(const THttpRequest& request) {
    const std::string page = request.mPath.compare(0, 5, "/qos/") == 0 ? request.mPath.substr(5) : "";
    TQosServerSettings settings;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mOverrides.find(page);
        if (found != mOverrides.end() && !found->second.empty()) {
            const std::string body = found->second.front();
            found->second.erase(found->second.begin());
            return THttpReply::Make(200, "text/xml", body);
        }
        settings = mSettings;
    }
    if (page == "qos") {
        const bool bandwidth = request.mQuery.find("qtyp=2") != std::string::npos;
        return THttpReply::Make(
            200, "text/xml",
            "<qos><numprobes>" + std::to_string(bandwidth ? settings.mBandwidthProbes : 0) + "</numprobes><probesize>" +
                std::to_string(bandwidth ? settings.mBandwidthProbeSize : 0) + "</probesize><qosport>" +
                std::to_string(mProbe.Port()) + "</qosport><requestid>" + std::to_string(settings.mRequestId) +
                "</requestid><reqsecret>" + std::to_string(settings.mSecret) + "</reqsecret></qos>");
    }
    if (page == "firewall") {
        return THttpReply::Make(
            200, "text/xml",
            "<firewall><numinterfaces>2</numinterfaces><ips><ips>127.0.0.1</ips><ips>127.0.0.1</ips></ips>"
            "<ports><ports>" + std::to_string(mInterfaces[0].Port()) + "</ports><ports>" +
                std::to_string(mInterfaces[1].Port()) + "</ports></ports><requestid>" +
                std::to_string(settings.mFirewallRequestId) + "</requestid><reqsecret>" +
                std::to_string(settings.mFirewallSecret) + "</reqsecret></firewall>");
    }
    if (page == "firetype") {
        int natType = settings.mNatType;
        if (natType == 0) {
            // The client sends its probe sets while this answer is awaited.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!(FirewallSeen(0) && FirewallSeen(1)) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            natType = FirewallSeen(0) && FirewallSeen(1) ? 1 : 4;
        }
        return THttpReply::Make(200, "text/xml",
                                "<firetype><firetype>" + std::to_string(natType) + "</firetype></firetype>");
    }
    return THttpReply::Make(404, "text/plain", "");
}

void FakeQosServer::Reply(const TUdpDatagram& datagram) {
    TQosServerSettings settings;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        settings = mSettings;
    }
    const std::string& probe = datagram.mData;
    if (probe.size() < 20) {
        return;
    }
    std::string reply;
    if (probe.size() == 20) {
        if (settings.mHoldLatency) {
            std::lock_guard<std::mutex> lock(mMutex);
            mHeld.push_back(datagram);
            return;
        }
        AnswerLatency(datagram, settings);
        return;
    } else {
        if (!settings.mAnswerBandwidth || Get32(probe, 4) != settings.mRequestId) {
            return;
        }
        reply = probe.substr(0, 12);
        Put32(reply, Get32(probe, 12) + 1);
        Put32(reply, 0);
        Put32(reply, settings.mUpstreamBps);
        reply += std::string(2, '\0');
        Put32(reply, 0);
    }
    mProbe.Send(reply, datagram.mAddr, datagram.mPort);
}

void FakeQosServer::AnswerLatency(const TUdpDatagram& datagram, const TQosServerSettings& settings) {
    if (!settings.mAnswerLatency) {
        return;
    }
    const std::string& probe = datagram.mData;
    std::string reply = probe.substr(0, 4);
    Put32(reply, 0);
    reply += probe.substr(8, 12);
    Put32(reply, datagram.mAddr);
    reply += static_cast<char>(datagram.mPort >> 8);
    reply += static_cast<char>(datagram.mPort);
    Put32(reply, static_cast<uint32_t>(settings.mReplyData.size()));
    reply += settings.mReplyData;
    mProbe.Send(reply, datagram.mAddr, datagram.mPort);
}

void FakeQosServer::ReleaseHeldProbes() {
    std::vector<TUdpDatagram> held;
    TQosServerSettings settings;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        held.swap(mHeld);
        settings = mSettings;
    }
    for (const TUdpDatagram& datagram : held) {
        AnswerLatency(datagram, settings);
    }
}

size_t FakeQosServer::HeldProbes() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mHeld.size();
}

}  // namespace vexortest
