// A loopback stand-in for an Internet gateway device: it answers SSDP
// searches on a UDP port (the client's search address is a setting), serves
// its device description and service document over the scripted HTTP
// server, and keeps a table of port mappings behind a SOAP control URL.
// Faults can be queued per action; every SOAP call is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http/CScriptedHttpServer.h"
#include "udp/LoopbackUdpService.h"

namespace vexortest {

struct TSoapCall {
    std::string mAction;      // from the SOAPAction header, behind '#'
    std::string mSoapAction;  // the header as sent
    std::string mPath;
    std::string mBody;
    std::map<std::string, std::string> mArgs;  // simple elements of the action
};

struct TPortMapping {
    std::string mRemoteHost;
    std::string mClient;
    int mInternalPort = 0;
    int mEnabled = 0;
    std::string mDescription;
    int mLease = 0;
};

class FakeUpnpGateway {
public:
    bool Start();
    void Stop();
    uint16_t SearchPort() const { return mUdp.Port(); }
    uint16_t HttpPort() const { return mHttp.Port(); }
    std::string BaseUrl() const { return mHttp.BaseUrl(); }

    // The device description served at /rootDesc.xml; "{BASE}" is replaced by
    // the HTTP base URL. The default has one WANConnectionDevice with a
    // WANIPConnection service at /ctl/IPConn; every path under /ctl/ is a
    // control URL of the same connection.
    void SetDescription(const std::string& xml);
    static std::string DefaultDescription();
    // A description whose one WANConnectionDevice lists the given services as
    // (type, control URL) pairs, each with the SCPD URL /WANIPCn.xml, under
    // the URLBase when one is given. Texts go in as written: they may hold
    // references and "{BASE}".
    static std::string ConnectionDescription(const std::vector<std::pair<std::string, std::string>>& services,
                                             const std::string& urlBase = "");
    // The search answer; "{LOCATION}" is replaced by the description URL and
    // "{BASE}" by the HTTP base URL. Empty: searches are recorded but not
    // answered.
    void SetSearchAnswer(const std::string& answer);
    // The default answer with its LOCATION field's value replaced.
    static std::string SearchAnswerWithLocation(const std::string& location);
    void SetExternalAddress(const std::string& address);
    // The next call of that action answers with a UPnP fault of that code.
    void QueueFault(const std::string& action, int code);

    std::vector<TSoapCall> Calls() const;
    std::vector<TUdpDatagram> Searches() const { return mUdp.Received(); }
    std::map<int, TPortMapping> Mappings() const;
    std::vector<THttpRequest> Requests() const { return mHttp.Requests(); }

private:
    THttpReply Answer(const THttpRequest& request);
    THttpReply Soap(const THttpRequest& request);

    CScriptedHttpServer mHttp;
    CLoopbackUdpService mUdp;
    mutable std::mutex mMutex;
    std::string mDescription;
    std::string mSearchAnswer;
    std::string mExternalAddress = "203.0.113.7";
    std::deque<std::pair<std::string, int>> mFaults;
    std::vector<TSoapCall> mCalls;
    std::map<int, TPortMapping> mMappings;
};

}  // namespace vexortest
