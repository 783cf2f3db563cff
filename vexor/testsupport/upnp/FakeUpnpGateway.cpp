#include "upnp/FakeUpnpGateway.h"

#include <cstdlib>

namespace vexortest {

namespace {

const char kSearchAnswer[] =
    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n"
    "USN: uuid:fake-gateway-1::urn:schemas-upnp-org:device:WANConnectionDevice:1\r\nEXT:\r\n"
    "SERVER: Test/1.0 UPnP/1.1 FakeGateway/1.0\r\nLOCATION: {LOCATION}\r\n\r\n";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

// Elements <Name>value</Name> and <Name /> directly inside the action element.
std::map<std::string, std::string> SoapArguments(const std::string& body, const std::string& action) {
    std::map<std::string, std::string> args;
    size_t start = body.find(":" + action);
    if (start == std::string::npos) {
        return args;
    }
    start = body.find('>', start);
    const size_t end = body.find("</u:" + action);
    while (start != std::string::npos && start < end) {
        const size_t open = body.find('<', start);
        if (open == std::string::npos || open >= end) {
            break;
        }
        const size_t close = body.find('>', open);
        std::string tag = body.substr(open + 1, close - open - 1);
        if (!tag.empty() && tag.back() == '/') {
            tag.pop_back();
            while (!tag.empty() && tag.back() == ' ') {
                tag.pop_back();
            }
            args[tag] = "";
            start = close + 1;
            continue;
        }
        const size_t closing = body.find("</" + tag + ">", close);
        if (closing == std::string::npos) {
            break;
        }
        args[tag] = body.substr(close + 1, closing - close - 1);
        start = closing + tag.size() + 3;
    }
    return args;
}

std::string SoapEnvelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>\r\n";
}

THttpReply SoapReply(const std::string& action, const std::string& arguments) {
    return THttpReply::Make(200, "text/xml; charset=\"utf-8\"",
                            SoapEnvelope("<u:" + action +
                                         "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" +
                                         arguments + "</u:" + action + "Response>"));
}

THttpReply SoapFault(int code) {
    return THttpReply::Make(500, "text/xml; charset=\"utf-8\"",
                            SoapEnvelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                                         "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                                         std::to_string(code) +
                                         "</errorCode><errorDescription>fault</errorDescription></UPnPError>"
                                         "</detail></s:Fault>"));
}

}  // namespace

std::string FakeUpnpGateway::DefaultDescription() {
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
           "<specVersion><major>1</major><minor>0</minor></specVersion>"
           "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
           "<friendlyName>Fake router</friendlyName><manufacturer>Example</manufacturer>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
           "<controlURL>/ctl/L3F</controlURL><SCPDURL>/L3F.xml</SCPDURL></service></serviceList>"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1"
           "</serviceType><controlURL>/ctl/CmnIfCfg</controlURL><SCPDURL>/WANCfg.xml</SCPDURL></service>"
           "</serviceList><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
           "<friendlyName>WAN connection</friendlyName><manufacturer>Example Networks</manufacturer>"
           "<modelName>Gateway</modelName><modelNumber>7</modelNumber>"
           "<UDN>uuid:fake-gateway-1</UDN><serviceList><service>"
           "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
           "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
           "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
           "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList>"
           "</device></deviceList></device></root>\r\n";
}

std::string FakeUpnpGateway::ConnectionDescription(const std::vector<std::pair<std::string, std::string>>& services,
                                                   const std::string& urlBase) {
    std::string xml = "<?xml version=\"1.0\"?><root>";
    if (!urlBase.empty()) {
        xml += "<URLBase>" + urlBase + "</URLBase>";
    }
    xml += "<device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
           "<manufacturer>M</manufacturer><modelName>N</modelName><modelNumber>1</modelNumber>"
           "<UDN>uuid:x</UDN><serviceList>";
    for (const auto& service : services) {
        xml += "<service><serviceType>" + service.first + "</serviceType><controlURL>" + service.second +
               "</controlURL><SCPDURL>/WANIPCn.xml</SCPDURL></service>";
    }
    return xml + "</serviceList></device></root>";
}

std::string FakeUpnpGateway::SearchAnswerWithLocation(const std::string& location) {
    std::string answer = kSearchAnswer;
    ReplaceAll(answer, "{LOCATION}", location);
    return answer;
}

bool FakeUpnpGateway::Start() {
    mDescription = DefaultDescription();
    mSearchAnswer = kSearchAnswer;
    mHttp.SetHandler([this](const THttpRequest& request) { return Answer(request); });
    mUdp.SetHandler([this](const TUdpDatagram& datagram) {
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            answer = mSearchAnswer;
        }
        if (datagram.mData.compare(0, 8, "M-SEARCH") != 0 || answer.empty()) {
            return;
        }
        ReplaceAll(answer, "{LOCATION}", mHttp.BaseUrl() + "/rootDesc.xml");
        ReplaceAll(answer, "{BASE}", mHttp.BaseUrl());
        mUdp.Send(answer, datagram.mAddr, datagram.mPort);
    });
    return mHttp.Start() && mUdp.Start();
}

void FakeUpnpGateway::Stop() {
    mUdp.Stop();
    mHttp.Stop();
}

void FakeUpnpGateway::SetDescription(const std::string& xml) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDescription = xml;
}

void FakeUpnpGateway::SetSearchAnswer(const std::string& answer) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSearchAnswer = answer;
}

void FakeUpnpGateway::SetExternalAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(mMutex);
    mExternalAddress = address;
}

void FakeUpnpGateway::QueueFault(const std::string& action, int code) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults.emplace_back(action, code);
}

std::vector<TSoapCall> FakeUpnpGateway::Calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

std::map<int, TPortMapping> FakeUpnpGateway::Mappings() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMappings;
}

THttpReply FakeUpnpGateway::Answer(const THttpRequest& request) {
    if (request.mMethod == "POST") {
        return Soap(request);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (request.mPath == "/rootDesc.xml") {
        std::string xml = mDescription;
        ReplaceAll(xml, "{BASE}", mHttp.BaseUrl());
        return THttpReply::Make(200, "text/xml", xml);
    }
    if (request.mPath == "/WANIPCn.xml") {
        return THttpReply::Make(200, "text/xml",
                                "<?xml version=\"1.0\"?><scpd><actionList><action><name>AddPortMapping</name>"
                                "</action></actionList></scpd>");
    }
    return THttpReply::Make(404, "text/plain", "");
}

THttpReply FakeUpnpGateway::Soap(const THttpRequest& request) {
    TSoapCall call;
    call.mSoapAction = request.Header("SOAPAction");
    call.mPath = request.mPath;
    call.mBody = request.mBody;
    const size_t hash = call.mSoapAction.find('#');
    if (hash != std::string::npos) {
        call.mAction = call.mSoapAction.substr(hash + 1);
        if (!call.mAction.empty() && call.mAction.back() == '"') {
            call.mAction.pop_back();
        }
    }
    call.mArgs = SoapArguments(request.mBody, call.mAction);
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(call);
    if (request.mPath.compare(0, 5, "/ctl/") != 0) {
        return SoapFault(401);
    }
    for (auto fault = mFaults.begin(); fault != mFaults.end(); ++fault) {
        if (fault->first == call.mAction) {
            const int code = fault->second;
            mFaults.erase(fault);
            return SoapFault(code);
        }
    }
    const std::string& action = call.mAction;
    const int port = std::atoi(call.mArgs["NewExternalPort"].c_str());
    if (action == "GetExternalIPAddress") {
        return SoapReply(action, "<NewExternalIPAddress>" + mExternalAddress + "</NewExternalIPAddress>");
    }
    if (action == "AddPortMapping") {
        if (call.mArgs["NewProtocol"] != "UDP" || port <= 0 || port > 65535) {
            return SoapFault(402);
        }
        TPortMapping mapping;
        mapping.mRemoteHost = call.mArgs["NewRemoteHost"];
        mapping.mClient = call.mArgs["NewInternalClient"];
        mapping.mInternalPort = std::atoi(call.mArgs["NewInternalPort"].c_str());
        mapping.mEnabled = std::atoi(call.mArgs["NewEnabled"].c_str());
        mapping.mDescription = call.mArgs["NewPortMappingDescription"];
        mapping.mLease = std::atoi(call.mArgs["NewLeaseDuration"].c_str());
        mMappings[port] = mapping;
        return SoapReply(action, "");
    }
    if (action == "GetSpecificPortMappingEntry" || action == "DeletePortMapping") {
        auto found = mMappings.find(port);
        if (found == mMappings.end()) {
            return SoapFault(714);
        }
        if (action == "DeletePortMapping") {
            mMappings.erase(found);
            return SoapReply(action, "");
        }
        const TPortMapping& mapping = found->second;
        return SoapReply(action, "<NewInternalPort>" + std::to_string(mapping.mInternalPort) +
                                     "</NewInternalPort><NewInternalClient>" + mapping.mClient +
                                     "</NewInternalClient><NewEnabled>" + std::to_string(mapping.mEnabled) +
                                     "</NewEnabled><NewPortMappingDescription>" + mapping.mDescription +
                                     "</NewPortMappingDescription><NewLeaseDuration>" +
                                     std::to_string(mapping.mLease) + "</NewLeaseDuration>");
    }
    if (action == "QueryStateVariable") {
        return THttpReply::Make(
            200, "text/xml",
            SoapEnvelope("<u:QueryStateVariableResponse xmlns:u=\"urn:schemas-upnp-org:control-1-0\"><return>" +
                         std::string(call.mArgs["varName"] == "ConnectionStatus" ? "Connected" : "") +
                         "</return></u:QueryStateVariableResponse>"));
    }
    if (action == "GetGenericPortMappingEntry") {
        const int index = std::atoi(call.mArgs["NewPortMappingIndex"].c_str());
        if (index < 0 || index >= static_cast<int>(mMappings.size())) {
            return SoapFault(713);
        }
        auto entry = mMappings.begin();
        std::advance(entry, index);
        return SoapReply(action, "<NewExternalPort>" + std::to_string(entry->first) +
                                     "</NewExternalPort><NewInternalPort>" +
                                     std::to_string(entry->second.mInternalPort) + "</NewInternalPort>"
                                     "<NewInternalClient>" + entry->second.mClient + "</NewInternalClient>"
                                     "<NewEnabled>1</NewEnabled><NewPortMappingDescription>" +
                                     entry->second.mDescription + "</NewPortMappingDescription>");
    }
    return SoapFault(401);
}

}  // namespace vexortest
