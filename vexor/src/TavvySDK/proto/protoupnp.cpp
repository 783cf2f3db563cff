#include "TavvySDK/proto/protoupnp.h"

#include <cstring>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protohttp.h"
#include "TavvySDK/proto/protoudp.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvySDK/xml/xmlparse.h"
#include "proto/protoupnppriv.h"

namespace {

constexpr int32_t kUpnpTag = TavvyFourCC("pupp");
constexpr int32_t kUpnpMaxServices = 5;
constexpr int32_t kUpnpResponseSize = 16384;
constexpr int32_t kUpnpRequestSize = 2048;
constexpr uint32_t kUpnpSearchInterval = 15000;

const char _ProtoUpnp_strDescription[] = "QX Tunnel";
const char _ProtoUpnp_strSearch[] =
    "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nST:urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n"
    "Man:\"ssdp:discover\"\r\nMX:3\r\n\r\n";

enum UpnpStateE : int32_t {
    UPNP_IDLE = 0,
    UPNP_DISC,
    UPNP_DESC,
    UPNP_SDSC,
    UPNP_GVAR,
    UPNP_GADR,
    UPNP_GPRT,
    UPNP_DPRT,
    UPNP_APRT
};

const int32_t _ProtoUpnp_aStateMap[] = {
    TavvyFourCC("idle"), TavvyFourCC("disc"), TavvyFourCC("desc"), TavvyFourCC("sdsc"), TavvyFourCC("gvar"),
    TavvyFourCC("gadr"), TavvyFourCC("gprt"), TavvyFourCC("dprt"), TavvyFourCC("aprt")};

const ProtoUpnpMacroT _ProtoUpnp_cmd_dscg[] = {
    {TavvyFourCC("disc"), 0, 0, nullptr}, {TavvyFourCC("desc"), 0, 0, nullptr}, {TavvyFourCC("gadr"), 0, 0, nullptr},
    {0, 0, 0, nullptr}};
const ProtoUpnpMacroT _ProtoUpnp_cmd_addp[] = {
    {TavvyFourCC("gprt"), 0, 0, nullptr}, {TavvyFourCC("aprt"), 0, 0, nullptr}, {0, 0, 0, nullptr}};
const ProtoUpnpMacroT _ProtoUpnp_cmd_upnp[] = {
    {TavvyFourCC("disc"), 0, 0, nullptr}, {TavvyFourCC("desc"), 0, 0, nullptr}, {TavvyFourCC("gadr"), 0, 0, nullptr},
    {TavvyFourCC("gprt"), 0, 0, nullptr}, {TavvyFourCC("aprt"), 0, 0, nullptr}, {0, 0, 0, nullptr}};
const ProtoUpnpMacroT _ProtoUpnp_cmd_test[] = {
    {TavvyFourCC("disc"), 0, 0, nullptr},    {TavvyFourCC("desc"), 0, 0, nullptr},
    {TavvyFourCC("sdsc"), 0, 0, nullptr},    {TavvyFourCC("gadr"), 0, 0, nullptr},
    {TavvyFourCC("gprt"), 0, 0, nullptr},    {TavvyFourCC("aprt"), 0, 0, nullptr},
    {TavvyFourCC("dprt"), 0, 0, nullptr},    {TavvyFourCC("host"), 0, 0, nullptr},
    {TavvyFourCC("aprt"), 0, 0, nullptr},    {TavvyFourCC("gprt"), 0, 0, nullptr},
    {TavvyFourCC("dprt"), 0, 0, nullptr},    {TavvyFourCC("host"), -1, 0, nullptr},
    {TavvyFourCC("extp"), 0, 0, nullptr},    {TavvyFourCC("aprt"), 0, 0, nullptr},
    {TavvyFourCC("gprt"), 0, 0, nullptr},    {TavvyFourCC("dprt"), 0, 0, nullptr},
    {TavvyFourCC("extp"), 3000, 0, nullptr}, {TavvyFourCC("aprt"), 0, 0, nullptr},
    {TavvyFourCC("gprt"), 0, 0, nullptr},    {TavvyFourCC("dprt"), 0, 0, nullptr},
    {0, 0, 0, nullptr}};

struct UpnpServiceT {
    char serviceType[64];
    char scpdUrl[128];
    char controlUrl[256];
};

struct UpnpMappingT {
    uint32_t internalClient;
    int32_t internalPort;
    char description[31];
    uint8_t enabled;
};

uint32_t upnpSearchAddr = 0xEFFFFFFAu;  // 239.255.255.250
int32_t upnpSearchPort = 1900;

}  // namespace

struct ProtoUpnpRefT {
    int32_t refCount;
    int32_t memGroup;
    void* memGroupData;
    ProtoUdpRefT* udp;
    ProtoHttpRefT* http;
    uint32_t localAddr;
    uint32_t lastSearchTime;
    TavvySockaddrT searchAddr;
    int32_t statusFlags;
    int32_t currentService;
    // Cleared by a new discovery: from here to the end of the service table.
    char descriptionUrl[128];
    char urlBase[64];
    char deviceUdn[64];
    char deviceName[127];
    uint8_t discovered;
    uint32_t externalAddr;
    UpnpMappingT mapping;
    int32_t serviceCount;
    UpnpServiceT services[kUpnpMaxServices];
    // Kept across discoveries.
    int32_t state;
    int32_t requestBodyLength;
    int32_t upnpError;
    int32_t remoteHost;
    int32_t externalPort;
    int32_t internalPort;
    int32_t leaseDuration;
    const ProtoUpnpMacroT* macro;
    int32_t macroIndex;
    uint8_t requestBusy;
    uint8_t enabled;
    uint8_t mappingExists;
    uint8_t verbosity;
    uint8_t socketBound;
    char actionName[64];
    char requestBody[kUpnpRequestSize];
    char responseBody[kUpnpResponseSize];
};

namespace {

ProtoUpnpRefT* _ProtoUpnp_pRef = nullptr;

// Gateway texts that reach a request line or a header (the description URL,
// URL base, control and service URLs, service type) are refused whole when
// they hold a blank or a control character, as decoded: such a text could
// end the line and add lines of its own. The XML scanner gives 0x1A for
// references that name no byte, so those are refused too.
bool UpnpRequestTextSafe(const char* text) {
    for (; *text != 0; ++text)
        if (static_cast<unsigned char>(*text) <= 0x20 || *text == 0x7F)
            return false;
    return true;
}

void _ProtoUpnpError(ProtoUpnpRefT* ref, const char* /*reason*/) {
    ref->state = UPNP_IDLE;
    ref->requestBusy = 0;
}

void _ProtoUpnpReset(ProtoUpnpRefT* ref) {
    std::memset(ref->descriptionUrl, 0,
                reinterpret_cast<char*>(&ref->services[kUpnpMaxServices]) - ref->descriptionUrl);
    ref->lastSearchTime = NetTick() - kUpnpSearchInterval;
    ref->statusFlags = 0;
    ref->currentService = 0;
}

void _ProtoUpnpHttpReset(ProtoUpnpRefT* ref) {
    ref->upnpError = 0;
    ref->requestBusy = 1;
    std::memset(ref->responseBody, 0, sizeof(ref->responseBody));
    ProtoHttpControl(ref->http, TavvyFourCC("keep"), 0, 0, nullptr);
}

void _ProtoUpnpMakeFullUrl(const ProtoUpnpRefT* ref, char* out, int32_t size, const char* url) {
    if (tv_strnicmp(url, "http", 4) == 0) {
        tv_strnzcpy(out, url, size);
        return;
    }
    tv_strnzcpy(out, ref->urlBase, size);
    if (url[0] != '/')
        tv_strnzcat(out, "/", size);
    tv_strnzcat(out, url, size);
}

void _ProtoUpnpSendDiscoveryRequest(ProtoUpnpRefT* ref) {
    if (!ref->socketBound && ProtoUdpBind(ref->udp, 0) == 0)
        ref->socketBound = 1;
    ProtoUdpSendTo(ref->udp, _ProtoUpnp_strSearch, static_cast<int32_t>(sizeof(_ProtoUpnp_strSearch)),
                   &ref->searchAddr);
}

void _ProtoUpnpParseDiscoveryResponse(ProtoUpnpRefT* ref, const char* text) {
    if (std::strncmp(text, "HTTP", 4) != 0 ||
        tv_stristr(text, "urn:schemas-upnp-org:device:wanconnectiondevice") == nullptr)
        return;
    const char* location = tv_stristr(text, "Location:");
    if (location == nullptr)
        return;
    location += 9;
    while (*location != 0 && static_cast<unsigned char>(*location) <= 0x20)
        ++location;
    int32_t length = 0;
    while (location[length] != 0 && location[length] != '\r' && location[length] != '\n' && length < 127)
        ++length;
    // White space that ends the field belongs to the line, not the URL.
    while (length > 0 && (location[length - 1] == ' ' || location[length - 1] == '\t'))
        --length;
    char descriptionUrl[sizeof(ref->descriptionUrl)];
    tv_strsubzcpy(descriptionUrl, sizeof(descriptionUrl), location, length);
    if (!UpnpRequestTextSafe(descriptionUrl))
        return;
    tv_strnzcpy(ref->descriptionUrl, descriptionUrl, sizeof(ref->descriptionUrl));
    ref->urlBase[0] = 0;
    if (tv_strnicmp(ref->descriptionUrl, "http", 4) == 0) {
        const char* slashes = std::strstr(ref->descriptionUrl, "//");
        const char* slash = slashes != nullptr ? std::strchr(slashes + 2, '/') : nullptr;
        if (slash != nullptr)
            tv_strsubzcpy(ref->urlBase, sizeof(ref->urlBase), ref->descriptionUrl,
                          static_cast<int32_t>(slash - ref->descriptionUrl));
    }
    ref->discovered = 1;
    ref->state = UPNP_IDLE;
}

bool _ProtoUpnpXmlParseDescription(ProtoUpnpRefT* ref) {
    const char* body = ref->responseBody;
    char text[256];
    const char* base = XmlFind(body, "root.URLBase");
    if (base != nullptr) {
        int32_t length = XmlContentGetString(base, text, 64, "");
        // Every relative URL of the description is joined to the base.
        if (!UpnpRequestTextSafe(text))
            return false;
        if (length > 0) {
            if (text[length - 1] == '/')
                text[length - 1] = 0;
            tv_strnzcpy(ref->urlBase, text, sizeof(ref->urlBase));
        }
    }
    const char* device = XmlFind(body, "root.device");
    const char* matched = nullptr;
    // Devices nest a few levels; the walk is bounded whatever the document.
    for (int32_t visited = 0; device != nullptr && visited < 64; ++visited) {
        if (device[0] != '<' || device[1] == '/')
            break;
        const char* type = XmlFind(device, ".deviceType");
        XmlContentGetString(type, text, sizeof(text), "");
        if (tv_stristr(text, "WANConnectionDevice") != nullptr) {
            matched = device;
            XmlContentGetString(XmlFind(type, "UDN"), ref->deviceUdn, sizeof(ref->deviceUdn), "");
            char manufacturer[256];
            char modelName[256];
            char modelNumber[256];
            XmlContentGetString(XmlFind(type, "manufacturer"), manufacturer, sizeof(manufacturer), "");
            XmlContentGetString(XmlFind(type, "modelName"), modelName, sizeof(modelName), "");
            XmlContentGetString(XmlFind(type, "modelNumber"), modelNumber, sizeof(modelNumber), "");
            tv_snzprintf(ref->deviceName, sizeof(ref->deviceName), "%s %s %s", manufacturer, modelName, modelNumber);
            break;
        }
        const char* child = XmlFind(device, ".deviceList.device");
        device = child != nullptr ? child : XmlSkip(device);
    }
    if (matched == nullptr)
        return false;
    for (const char* service = XmlFind(matched, ".serviceList.service"); service != nullptr;
         service = XmlNext(service)) {
        XmlContentGetString(XmlFind(service, ".serviceType"), text, sizeof(text), "");
        if (tv_stristr(text, "connection") == nullptr || ref->serviceCount >= kUpnpMaxServices)
            continue;
        char controlUrl[256];
        const char* control = XmlFind(service, ".controlURL");
        if (control == nullptr)
            continue;
        XmlContentGetString(control, controlUrl, sizeof(controlUrl), "");
        char scpdUrl[128];
        XmlContentGetString(XmlFind(service, ".SCPDURL"), scpdUrl, sizeof(scpdUrl), "");
        // The type goes into the SOAPAction header and the URLs into request lines.
        if (!UpnpRequestTextSafe(text) || !UpnpRequestTextSafe(controlUrl) || !UpnpRequestTextSafe(scpdUrl))
            continue;
        UpnpServiceT& entry = ref->services[ref->serviceCount];
        _ProtoUpnpMakeFullUrl(ref, entry.controlUrl, sizeof(entry.controlUrl), controlUrl);
        _ProtoUpnpMakeFullUrl(ref, entry.scpdUrl, sizeof(entry.scpdUrl), scpdUrl);
        tv_strnzcpy(entry.serviceType, text, sizeof(entry.serviceType));
        ++ref->serviceCount;
    }
    return ref->serviceCount > 0;
}

void UpnpBodyAppend(ProtoUpnpRefT* ref, const char* format, const char* a, const char* b = "",
                    const char* c = "") {
    char piece[kUpnpRequestSize];
    int32_t length = tv_snzprintf(piece, sizeof(piece), format, a, b, c);
    if (length > 0 && ref->requestBodyLength + length < kUpnpRequestSize) {
        std::memcpy(ref->requestBody + ref->requestBodyLength, piece, static_cast<size_t>(length) + 1);
        ref->requestBodyLength += length;
    }
}

void _ProtoUpnpSoapRequestOpen(ProtoUpnpRefT* ref, const char* action) {
    const UpnpServiceT& service = ref->services[ref->currentService];
    char header[256];
    tv_snzprintf(header, sizeof(header),
                 "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"%s#%s\"\r\nCache-Control: no-cache\r\n",
                 service.serviceType, action);
    ProtoHttpControl(ref->http, TavvyFourCC("apnd"), 0, 0, header);
    ref->requestBody[0] = 0;
    ref->requestBodyLength = 0;
    UpnpBodyAppend(ref, "%s%s%s",
                   "<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" ",
                   "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">", "\r\n");
    UpnpBodyAppend(ref, "%s", " <s:Body>\r\n");
    UpnpBodyAppend(ref, "  <u:%s xmlns:u=\"%s\">\r\n", action, service.serviceType);
    tv_strnzcpy(ref->actionName, action, sizeof(ref->actionName));
}

void _ProtoUpnpSoapRequestAdd(ProtoUpnpRefT* ref, const char* name, const char* value) {
    if (value[0] == 0)
        UpnpBodyAppend(ref, "   <%s />\r\n", name);
    else
        UpnpBodyAppend(ref, "   <%s>%s</%s>\r\n", name, value, name);
}

void _ProtoUpnpSoapRequestClose(ProtoUpnpRefT* ref) {
    UpnpBodyAppend(ref, "  </u:%s>\r\n </s:Body>\r\n</s:Envelope>\r\n\r\n", ref->actionName);
}

void _ProtoUpnpSoapRequestPost(ProtoUpnpRefT* ref, int32_t state) {
    _ProtoUpnpHttpReset(ref);
    ProtoHttpPost(ref->http, ref->services[ref->currentService].controlUrl, ref->requestBody,
                  ref->requestBodyLength, 0);
    ref->state = state;
}

void UpnpAddressText(uint32_t address, char* text, int32_t size) {
    SocketInAddrGetText2(address, text, size);
}

void UpnpAddPortArgs(ProtoUpnpRefT* ref) {
    char remote[20] = "";
    if (ref->remoteHost != -1 && ref->remoteHost != 0)
        UpnpAddressText(static_cast<uint32_t>(ref->remoteHost), remote, sizeof(remote));
    char port[16];
    tv_snzprintf(port, sizeof(port), "%d", ref->externalPort);
    _ProtoUpnpSoapRequestAdd(ref, "NewRemoteHost", remote);
    _ProtoUpnpSoapRequestAdd(ref, "NewExternalPort", port);
    _ProtoUpnpSoapRequestAdd(ref, "NewProtocol", "UDP");
}

void UpnpSendAddPortMapping(ProtoUpnpRefT* ref) {
    _ProtoUpnpSoapRequestOpen(ref, "AddPortMapping");
    UpnpAddPortArgs(ref);
    char number[16];
    char client[20];
    tv_snzprintf(number, sizeof(number), "%d", ref->internalPort);
    _ProtoUpnpSoapRequestAdd(ref, "NewInternalPort", number);
    UpnpAddressText(ref->localAddr, client, sizeof(client));
    _ProtoUpnpSoapRequestAdd(ref, "NewInternalClient", client);
    tv_snzprintf(number, sizeof(number), "%d", ref->enabled);
    _ProtoUpnpSoapRequestAdd(ref, "NewEnabled", number);
    _ProtoUpnpSoapRequestAdd(ref, "NewPortMappingDescription", _ProtoUpnp_strDescription);
    tv_snzprintf(number, sizeof(number), "%d", ref->leaseDuration);
    _ProtoUpnpSoapRequestAdd(ref, "NewLeaseDuration", number);
    _ProtoUpnpSoapRequestClose(ref);
    _ProtoUpnpSoapRequestPost(ref, UPNP_APRT);
}

void UpnpSendSimple(ProtoUpnpRefT* ref, const char* action, int32_t state, bool portArgs) {
    _ProtoUpnpSoapRequestOpen(ref, action);
    if (portArgs)
        UpnpAddPortArgs(ref);
    _ProtoUpnpSoapRequestClose(ref);
    _ProtoUpnpSoapRequestPost(ref, state);
}

void UpnpSendGet(ProtoUpnpRefT* ref, const char* action, const char* url, int32_t state) {
    tv_strnzcpy(ref->actionName, action, sizeof(ref->actionName));
    _ProtoUpnpHttpReset(ref);
    ProtoHttpControl(ref->http, TavvyFourCC("apnd"), 0, 0, const_cast<char*>(""));
    ProtoHttpGet(ref->http, url, 0);
    ref->state = state;
}

// 1 success, -1 failure, 0 waiting.
int32_t _ProtoUpnpHttpWaitResponse(ProtoUpnpRefT* ref) {
    ProtoHttpUpdate(ref->http);
    int32_t result = ProtoHttpRecvAll(ref->http, ref->responseBody, sizeof(ref->responseBody));
    if (result == 0 && ProtoHttpStatus(ref->http, TavvyFourCC("done"), nullptr, 0) != 0) {
        ref->responseBody[0] = 0;
        result = -1;
    }
    if (result == 0)
        return 0;
    ref->requestBusy = 0;
    ref->state = UPNP_IDLE;
    return result > 0 ? 1 : -1;
}

// The SOAP outcome of an HTTP result: 1 success, -1 failure (a fault's UPnP
// error code is kept).
int32_t UpnpSoapOutcome(ProtoUpnpRefT* ref, int32_t httpResult, int32_t code) {
    if (code == 200)
        return httpResult;
    if (code == 500) {
        const char* fault = XmlFind(ref->responseBody, "%*:Envelope.%*:Body.%*:Fault.detail.UPnPError");
        ref->upnpError = XmlContentGetInteger(XmlFind(fault, ".errorCode"), 0);
    }
    return -1;
}

int32_t _ProtoUpnpSoapWaitResponse(ProtoUpnpRefT* ref) {
    int32_t result = _ProtoUpnpHttpWaitResponse(ref);
    if (result == 0)
        return 0;
    return UpnpSoapOutcome(ref, result, ProtoHttpStatus(ref->http, TavvyFourCC("code"), nullptr, 0));
}

const char* UpnpResponseElement(const ProtoUpnpRefT* ref, const char* action) {
    char path[96];
    tv_snzprintf(path, sizeof(path), "%%*:Envelope.%%*:Body.%%*:%s", action);
    return XmlFind(ref->responseBody, path);
}

void UpnpUpdateDisc(ProtoUpnpRefT* ref) {
    if (NetTick() - ref->lastSearchTime > kUpnpSearchInterval - 1) {
        _ProtoUpnpSendDiscoveryRequest(ref);
        ref->lastSearchTime += kUpnpSearchInterval;
    }
    ProtoUdpUpdate(ref->udp);
    // The wrapper's slots hold at most 1024 bytes, so every datagram fits.
    int32_t length = ProtoUdpRecvFrom(ref->udp, ref->responseBody, 1024, nullptr);
    if (length > 0) {
        ref->responseBody[length] = 0;
        _ProtoUpnpParseDiscoveryResponse(ref, ref->responseBody);
        ref->statusFlags |= PROTOUPNP_STATUS_DISCOVERED;
    }
}

// Acts on a finished exchange of `state`: result 1 success, -1 failure.
void UpnpHandleOutcome(ProtoUpnpRefT* ref, int32_t state, int32_t result) {
    if (state == UPNP_DESC) {
        if (result > 0) {
            if (_ProtoUpnpXmlParseDescription(ref))
                ref->statusFlags |= PROTOUPNP_STATUS_DESCRIBED;
            else
                _ProtoUpnpError(ref, "parsing description");
        } else if (result < 0) {
            _ProtoUpnpError(ref, "getting description");
        }
    } else if (state == UPNP_SDSC) {
        if (result < 0)
            _ProtoUpnpError(ref, "getting service description");
    } else if (state == UPNP_GVAR) {
        if (result < 0)
            _ProtoUpnpError(ref, "querying state variable");
    } else if (state == UPNP_GADR) {
        if (result > 0) {
            const char* response = UpnpResponseElement(ref, "GetExternalIPAddressResponse");
            uint32_t address = static_cast<uint32_t>(XmlContentGetAddress(response, 0));
            if (address == 0)
                address = static_cast<uint32_t>(XmlContentGetAddress(XmlFind(response, ".NewExternalIPAddress"), 0));
            if (address != 0) {
                ref->externalAddr = address;
                ref->statusFlags |= PROTOUPNP_STATUS_GOTEXTADDR;
            } else if (ref->currentService < ref->serviceCount - 1) {
                ++ref->currentService;
                UpnpSendSimple(ref, "GetExternalIPAddress", UPNP_GADR, false);
            }
        } else if (result < 0) {
            _ProtoUpnpError(ref, "getting external address");
        }
    } else if (state == UPNP_GPRT) {
        if (result > 0) {
            const char* response = UpnpResponseElement(ref, "GetSpecificPortMappingEntryResponse");
            ref->mapping.internalClient =
                static_cast<uint32_t>(XmlContentGetAddress(XmlFind(response, ".NewInternalClient"), 0));
            ref->mapping.internalPort = XmlContentGetInteger(XmlFind(response, ".NewInternalPort"), 0);
            ref->mapping.enabled = static_cast<uint8_t>(XmlContentGetInteger(XmlFind(response, ".NewEnabled"), 0));
            XmlContentGetString(XmlFind(response, ".NewPortMappingDescription"), ref->mapping.description,
                                sizeof(ref->mapping.description), "");
            ref->mappingExists = 1;
        } else if (result < 0) {
            if (ref->upnpError == 714 || ref->upnpError == 501)
                ref->mappingExists = 0;
            else
                _ProtoUpnpError(ref, "getting portmapping");
        }
    } else if (state == UPNP_DPRT) {
        if (result > 0) {
            ref->statusFlags |= PROTOUPNP_STATUS_DELPORTMAP;
            ref->mappingExists = 0;
        } else if (result < 0) {
            if (ref->upnpError == 714)
                ref->mappingExists = 0;
            else
                _ProtoUpnpError(ref, "deleting port mapping");
        }
    } else if (state == UPNP_APRT) {
        if (result > 0) {
            ref->statusFlags |= PROTOUPNP_STATUS_ADDPORTMAP;
        } else if (result < 0) {
            const int32_t error = ref->upnpError;
            bool retry = false;
            if (error == 725) {
                ref->leaseDuration = 0;
                retry = true;
            } else if (error == 726) {
                ref->remoteHost = 0;
                retry = true;
            } else if (error != 716) {
                if (ref->leaseDuration != 0) {
                    ref->leaseDuration = 0;
                    retry = true;
                } else if (ref->remoteHost != 0) {
                    ref->remoteHost = 0;
                    retry = true;
                }
            }
            if (retry)
                UpnpSendAddPortMapping(ref);
            else
                _ProtoUpnpError(ref, "adding port mapping");
        }
    }
}

void UpnpUpdateExchange(ProtoUpnpRefT* ref) {
    const int32_t state = ref->state;
    const bool soap = state != UPNP_DESC && state != UPNP_SDSC;
    const int32_t result = soap ? _ProtoUpnpSoapWaitResponse(ref) : _ProtoUpnpHttpWaitResponse(ref);
    if (result != 0)
        UpnpHandleOutcome(ref, state, result);
}

void _ProtoUpnpIdle(void* ref, uint32_t /*tick*/) {
    ProtoUpnpUpdate(static_cast<ProtoUpnpRefT*>(ref));
}

void UpnpApplySearchAddress(ProtoUpnpRefT* ref) {
    SockaddrInit(&ref->searchAddr, TAVVY_AF_INET);
    SockaddrInSetAddr(&ref->searchAddr, upnpSearchAddr);
    SockaddrInSetPort(&ref->searchAddr, upnpSearchPort);
}

}  // namespace

ProtoUpnpRefT* ProtoUpnpCreate() {
    if (_ProtoUpnp_pRef != nullptr) {
        ++_ProtoUpnp_pRef->refCount;
        return _ProtoUpnp_pRef;
    }
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(ProtoUpnpRefT)), kUpnpTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(ProtoUpnpRefT));
    auto* ref = static_cast<ProtoUpnpRefT*>(block);
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->udp = ProtoUdpCreate(1024, 4);
    ref->http = ProtoHttpCreate(1024);
    if (ref->udp == nullptr || ref->http == nullptr) {
        if (ref->udp != nullptr)
            ProtoUdpDestroy(ref->udp);
        if (ref->http != nullptr)
            ProtoHttpDestroy(ref->http);
        TavvyMemFree(ref, kUpnpTag, group, groupData);
        return nullptr;
    }
    ProtoHttpControl(ref->http, TavvyFourCC("spam"), 0, 0, nullptr);
    UpnpApplySearchAddress(ref);
    ref->state = UPNP_IDLE;
    ref->leaseDuration = 14400;
    ref->externalPort = 3658;
    ref->internalPort = 3658;
    ref->enabled = 1;
    ref->remoteHost = -1;
    NetConnIdleAdd(_ProtoUpnpIdle, ref);
    ref->refCount = 1;
    _ProtoUpnp_pRef = ref;
    return ref;
}

ProtoUpnpRefT* ProtoUpnpGetRef() {
    return _ProtoUpnp_pRef;
}

void ProtoUpnpDestroy(ProtoUpnpRefT* ref) {
    if (ref == nullptr || --ref->refCount > 0)
        return;
    ProtoHttpDestroy(ref->http);
    ProtoUdpDestroy(ref->udp);
    NetConnIdleDel(_ProtoUpnpIdle, ref);
    if (_ProtoUpnp_pRef == ref)
        _ProtoUpnp_pRef = nullptr;
    TavvyMemFree(ref, kUpnpTag, ref->memGroup, ref->memGroupData);
}

int32_t ProtoUpnpControl(ProtoUpnpRefT* ref, int32_t selector, int32_t value, int32_t /*value2*/,
                         const void* pointer) {
    if (selector == TavvyFourCC("abrt")) {
        if (ref->requestBusy)
            ProtoHttpAbort(ref->http);
        ref->state = UPNP_IDLE;
        ref->requestBusy = 0;
        return 0;
    }
    if (selector == TavvyFourCC("extp")) {
        ref->externalPort = value;
        return 0;
    }
    if (selector == TavvyFourCC("host")) {
        ref->remoteHost = value;
        return 0;
    }
    if (selector == TavvyFourCC("intp")) {
        ref->internalPort = value;
        return 0;
    }
    if (selector == TavvyFourCC("ldur")) {
        ref->leaseDuration = value;
        return 0;
    }
    if (selector == TavvyFourCC("port")) {
        ref->externalPort = value;
        ref->internalPort = value;
        return 0;
    }
    if (selector == TavvyFourCC("spam")) {
        ProtoHttpControl(ref->http, TavvyFourCC("spam"), value, 0, nullptr);
        ref->verbosity = static_cast<uint8_t>(value);
        return 0;
    }
    if (ref->state != UPNP_IDLE || ref->requestBusy)
        return -1;
    if (selector == TavvyFourCC("macr")) {
        const ProtoUpnpMacroT* table = static_cast<const ProtoUpnpMacroT*>(pointer);
        if (value == TavvyFourCC("dscg"))
            table = _ProtoUpnp_cmd_dscg;
        else if (value == TavvyFourCC("addp"))
            table = _ProtoUpnp_cmd_addp;
        else if (value == TavvyFourCC("upnp"))
            table = _ProtoUpnp_cmd_upnp;
        else if (value == TavvyFourCC("test"))
            table = _ProtoUpnp_cmd_test;
        if (table == nullptr)
            return -1;
        ref->macro = table;
        ref->macroIndex = 0;
        if (table[0].selector == 0) {
            ref->macro = nullptr;
            return 0;
        }
        ProtoUpnpControl(ref, table[0].selector, table[0].value, table[0].value2, table[0].pointer);
        return 0;
    }
    if (selector == TavvyFourCC("disc")) {
        _ProtoUpnpReset(ref);
        ref->state = UPNP_DISC;
        return 0;
    }
    if (ref->discovered != 1)
        return -1;
    if (selector == TavvyFourCC("desc")) {
        UpnpSendGet(ref, "Description", ref->descriptionUrl, UPNP_DESC);
        return 0;
    }
    if (ref->serviceCount == 0)
        return -1;
    if (selector == TavvyFourCC("aprt")) {
        if (ref->localAddr == 0)
            ref->localAddr = static_cast<uint32_t>(NetConnStatus(TavvyFourCC("addr"), 0, nullptr, 0));
        if (ref->mappingExists == 1) {
            UpnpSendSimple(ref, "DeletePortMapping", UPNP_DPRT, true);
            if (ref->macro != nullptr)
                --ref->macroIndex;
        } else {
            UpnpSendAddPortMapping(ref);
        }
        return 0;
    }
    if (selector == TavvyFourCC("dprt")) {
        UpnpSendSimple(ref, "DeletePortMapping", UPNP_DPRT, true);
        return 0;
    }
    if (selector == TavvyFourCC("gadr")) {
        UpnpSendSimple(ref, "GetExternalIPAddress", UPNP_GADR, false);
        return 0;
    }
    if (selector == TavvyFourCC("ggpt")) {
        _ProtoUpnpSoapRequestOpen(ref, "GetGenericPortMappingEntry");
        char index[16];
        tv_snzprintf(index, sizeof(index), "%d", value);
        _ProtoUpnpSoapRequestAdd(ref, "NewPortMappingIndex", index);
        _ProtoUpnpSoapRequestClose(ref);
        _ProtoUpnpSoapRequestPost(ref, UPNP_GPRT);
        return 0;
    }
    if (selector == TavvyFourCC("gprt")) {
        UpnpSendSimple(ref, "GetSpecificPortMappingEntry", UPNP_GPRT, true);
        return 0;
    }
    if (selector == TavvyFourCC("gvar")) {
        const char* name = static_cast<const char*>(pointer);
        _ProtoUpnpSoapRequestOpen(ref, "QueryStateVariable");
        _ProtoUpnpSoapRequestAdd(ref, "varName", name != nullptr ? name : "");
        _ProtoUpnpSoapRequestClose(ref);
        _ProtoUpnpSoapRequestPost(ref, UPNP_GVAR);
        return 0;
    }
    if (selector == TavvyFourCC("sdsc")) {
        UpnpSendGet(ref, "ServiceDesc", ref->services[ref->currentService].scpdUrl, UPNP_SDSC);
        return 0;
    }
    return -1;
}

int32_t ProtoUpnpStatus(ProtoUpnpRefT* ref, int32_t selector, void* buffer, int32_t size) {
    char* text = static_cast<char*>(buffer);
    auto copy = [&](const char* source) {
        if (text != nullptr && size > 0)
            tv_strnzcpy(text, source, size);
        return 0;
    };
    if (selector == TavvyFourCC("body"))
        return copy(ref->responseBody);
    if (selector == TavvyFourCC("ctrl"))
        return _ProtoUpnp_aStateMap[ref->state];
    if (selector == TavvyFourCC("disc"))
        return ref->discovered;
    if (selector == TavvyFourCC("dnam"))
        return copy(ref->deviceName);
    if (selector == TavvyFourCC("durn"))
        return copy(ref->deviceUdn);
    if (selector == TavvyFourCC("extn"))
        return static_cast<int32_t>(ref->externalAddr);
    if (selector == TavvyFourCC("extp"))
        return ref->externalPort;
    if (selector == TavvyFourCC("idle"))
        return ref->state == UPNP_IDLE ? 1 : 0;
    if (selector == TavvyFourCC("intp"))
        return ref->internalPort;
    if (selector == TavvyFourCC("macr")) {
        if (ref->macro == nullptr)
            return 0;
        if (text != nullptr)
            copy(ref->actionName);
        return ref->macro[ref->macroIndex < 0 ? 0 : ref->macroIndex].selector;
    }
    if (selector == TavvyFourCC("rbdy"))
        return copy(ref->requestBody);
    if (selector == TavvyFourCC("stat"))
        return ref->statusFlags;
    return ProtoHttpStatus(ref->http, selector, buffer, size);
}

void ProtoUpnpUpdate(ProtoUpnpRefT* ref) {
    if (ref->state == UPNP_IDLE && ref->macro != nullptr) {
        ++ref->macroIndex;
        const ProtoUpnpMacroT& step = ref->macro[ref->macroIndex];
        if (step.selector == 0)
            ref->macro = nullptr;
        else
            ProtoUpnpControl(ref, step.selector, step.value, step.value2, step.pointer);
    }
    if (ref->state == UPNP_DISC)
        UpnpUpdateDisc(ref);
    else if (ref->state != UPNP_IDLE)
        UpnpUpdateExchange(ref);
}

void ProtoUpnpSetSearchAddress(uint32_t hostAddr, int32_t port) {
    upnpSearchAddr = hostAddr;
    upnpSearchPort = port;
    if (_ProtoUpnp_pRef != nullptr)
        UpnpApplySearchAddress(_ProtoUpnp_pRef);
}

void _ProtoUpnpFeedAnswer(ProtoUpnpRefT* ref, int32_t state, int32_t code, const char* text, int32_t length) {
    const int32_t limit = state == UPNP_DISC ? 1024 : kUpnpResponseSize - 1;
    if (length > limit)
        length = limit;
    std::memcpy(ref->responseBody, text, static_cast<size_t>(length));
    ref->responseBody[length] = 0;
    if (state == UPNP_DISC) {
        _ProtoUpnpParseDiscoveryResponse(ref, ref->responseBody);
        return;
    }
    ref->state = UPNP_IDLE;
    ref->requestBusy = 0;
    const bool soap = state != UPNP_DESC && state != UPNP_SDSC;
    const int32_t result = soap ? UpnpSoapOutcome(ref, 1, code) : (code == 200 ? 1 : -1);
    UpnpHandleOutcome(ref, state, result);
}
