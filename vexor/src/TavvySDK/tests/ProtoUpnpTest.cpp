#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "upnp/FakeUpnpGateway.h"

namespace {

using vexortest::FakeUpnpGateway;
using vexortest::TSoapCall;

uint32_t UpnpManualTick(void* ref) {
    return static_cast<std::atomic<uint32_t>*>(ref)->load();
}

std::string Description(const std::vector<std::pair<std::string, std::string>>& services,
                        const std::string& urlBase = "") {
    return FakeUpnpGateway::ConnectionDescription(services, urlBase);
}

class ProtoUpnp : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_TRUE(gateway_.Start());
        ProtoUpnpSetSearchAddress(0x7F000001u, gateway_.SearchPort());
        // Start-up makes the shared instance; this reference is the test's.
        ASSERT_EQ(NetConnStartup(""), 0);
        ref_ = ProtoUpnpCreate();
        ASSERT_NE(ref_, nullptr);
        ASSERT_EQ(ref_, ProtoUpnpGetRef());
    }
    void TearDown() override {
        if (ref_ != nullptr)
            ProtoUpnpDestroy(ref_);
        NetConnShutdown(0);
        EXPECT_EQ(ProtoUpnpGetRef(), nullptr) << "start-up's reference is the last";
        gateway_.Stop();
        NetTickSetSource(nullptr, nullptr);
        ProtoUpnpSetSearchAddress(0xEFFFFFFAu, 1900);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "every block is freed under the group it came from";
    }

    int32_t Status(const char (&selector)[5]) { return ProtoUpnpStatus(ref_, TavvyFourCC(selector), nullptr, 0); }
    int32_t Control(const char (&selector)[5], int32_t value = 0, const void* pointer = nullptr) {
        return ProtoUpnpControl(ref_, TavvyFourCC(selector), value, 0, pointer);
    }
    // Runs updates until the machine is idle with no macro left.
    bool Settle() {
        return tavvytest::RunUntil([&] { ProtoUpnpUpdate(ref_); },
                                   [&] { return Status("idle") == 1 && Status("macr") == 0; });
    }
    std::vector<std::string> Actions() {
        std::vector<std::string> actions;
        for (const TSoapCall& call : gateway_.Calls())
            actions.push_back(call.mAction);
        return actions;
    }
    bool Discover() {
        return Control("macr", TavvyFourCC("dscg")) == 0 && Settle();
    }

    tavvytest::CountingAllocator allocator_;
    FakeUpnpGateway gateway_;
    ProtoUpnpRefT* ref_ = nullptr;
};

TEST_F(ProtoUpnp, UpnpMacroDiscoversDescribesAndMapsThePort) {
    ASSERT_EQ(Control("port", 3659), 0);
    ASSERT_EQ(Control("macr", TavvyFourCC("upnp")), 0);
    EXPECT_EQ(Status("macr"), TavvyFourCC("disc"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Status("stat"), PROTOUPNP_STATUS_DISCOVERED | PROTOUPNP_STATUS_DESCRIBED |
                                  PROTOUPNP_STATUS_GOTEXTADDR | PROTOUPNP_STATUS_ADDPORTMAP);
    EXPECT_EQ(Status("disc"), 1);
    EXPECT_EQ(static_cast<uint32_t>(Status("extn")), 0xCB007107u) << "203.0.113.7";
    char text[128];
    ProtoUpnpStatus(ref_, TavvyFourCC("dnam"), text, sizeof(text));
    EXPECT_STREQ(text, "Example Networks Gateway 7");
    ProtoUpnpStatus(ref_, TavvyFourCC("durn"), text, sizeof(text));
    EXPECT_STREQ(text, "uuid:fake-gateway-1");
    EXPECT_EQ(Actions(), (std::vector<std::string>{"GetExternalIPAddress", "GetSpecificPortMappingEntry",
                                                   "AddPortMapping"}));

    // The search datagram: the text and its terminating zero, 132 bytes.
    const auto searches = gateway_.Searches();
    ASSERT_EQ(searches.size(), 1u);
    const std::string search =
        "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nST:urn:schemas-upnp-org:device:WANConnectionDevice:1"
        "\r\nMan:\"ssdp:discover\"\r\nMX:3\r\n\r\n";
    EXPECT_EQ(searches[0].mData, search + std::string(1, '\0'));
    EXPECT_EQ(searches[0].mData.size(), 132u);

    const auto mappings = gateway_.Mappings();
    ASSERT_EQ(mappings.count(3659), 1u);
    const vexortest::TPortMapping& mapping = mappings.at(3659);
    EXPECT_EQ(mapping.mInternalPort, 3659);
    EXPECT_EQ(mapping.mClient, SocketInAddrGetText(static_cast<uint32_t>(NetConnStatus(TavvyFourCC("addr"), 0,
                                                                                       nullptr, 0))));
    EXPECT_EQ(mapping.mDescription, "QX Tunnel");
    EXPECT_EQ(mapping.mLease, 14400);
    EXPECT_EQ(mapping.mRemoteHost, "") << "remote host -1 is sent empty";

    const TSoapCall add = gateway_.Calls().back();
    EXPECT_EQ(add.mSoapAction, "\"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"");
    EXPECT_EQ(add.mPath, "/ctl/IPConn");
    char body[2048];
    ProtoUpnpStatus(ref_, TavvyFourCC("rbdy"), body, sizeof(body));
    const std::string expected =
        "<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n <s:Body>\r\n"
        "  <u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
        "   <NewRemoteHost />\r\n   <NewExternalPort>3659</NewExternalPort>\r\n   <NewProtocol>UDP</NewProtocol>\r\n"
        "   <NewInternalPort>3659</NewInternalPort>\r\n   <NewInternalClient>" +
        mapping.mClient +
        "</NewInternalClient>\r\n   <NewEnabled>1</NewEnabled>\r\n"
        "   <NewPortMappingDescription>QX Tunnel</NewPortMappingDescription>\r\n"
        "   <NewLeaseDuration>14400</NewLeaseDuration>\r\n  </u:AddPortMapping>\r\n </s:Body>\r\n</s:Envelope>\r\n\r\n";
    EXPECT_EQ(std::string(body), expected);
    EXPECT_EQ(add.mBody, expected);
}

TEST_F(ProtoUpnp, SearchRepeatsEveryFifteenSecondsWithoutAnAnswer) {
    std::atomic<uint32_t> now{0x10000};
    NetTickSetSource(UpnpManualTick, &now);
    gateway_.SetSearchAnswer("");
    ASSERT_EQ(Control("disc"), 0);
    ProtoUpnpUpdate(ref_);
    EXPECT_TRUE(tavvytest::WaitUntil([&] { return gateway_.Searches().size() == 1; })) << "the first goes at once";
    now += 14999;
    ProtoUpnpUpdate(ref_);
    now += 1;
    ProtoUpnpUpdate(ref_);
    ProtoUpnpUpdate(ref_);
    EXPECT_TRUE(tavvytest::WaitUntil([&] { return gateway_.Searches().size() == 2; }));
    EXPECT_EQ(Status("ctrl"), TavvyFourCC("disc")) << "no overall time-out";
    EXPECT_EQ(Control("gadr"), -1) << "refused while searching";
    EXPECT_EQ(Control("abrt"), 0);
    EXPECT_EQ(Status("idle"), 1);
    EXPECT_EQ(Control("desc"), -1) << "refused without a discovery";
}

TEST_F(ProtoUpnp, SearchAnswersAndUrlJoining) {
    struct Case {
        const char* name;
        std::string answer;
        std::string description;  // empty: the default
        int32_t discovered;
        int32_t status;
        std::string controlPath;  // where the SOAP call of 'gadr' must go
    };
    const std::string location = "LOCATION: {LOCATION}\r\n";
    const std::string head = "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n";
    const std::string base = gateway_.BaseUrl();
    const std::string ip = "urn:schemas-upnp-org:service:WANIPConnection:1";
    Case cases[] = {
        {"not http", "NOTIFY * HTTP/1.1\r\nNT: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n" + location, "",
         0, PROTOUPNP_STATUS_DISCOVERED, ""},
        {"other device", "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:MediaServer:1\r\n" + location, "", 0,
         PROTOUPNP_STATUS_DISCOVERED, ""},
        {"no location", head + "\r\n", "", 0, PROTOUPNP_STATUS_DISCOVERED, ""},
        {"relative control URL", head + location, Description({{ip, "ctl/IPConn"}}), 1,
         PROTOUPNP_STATUS_DISCOVERED | PROTOUPNP_STATUS_DESCRIBED | PROTOUPNP_STATUS_GOTEXTADDR, "/ctl/IPConn"},
        {"absolute path", head + location, Description({{ip, "/ctl/abs"}}), 1,
         PROTOUPNP_STATUS_DISCOVERED | PROTOUPNP_STATUS_DESCRIBED | PROTOUPNP_STATUS_GOTEXTADDR, "/ctl/abs"},
        {"full URL", head + location, Description({{ip, base + "/ctl/full"}}), 1,
         PROTOUPNP_STATUS_DISCOVERED | PROTOUPNP_STATUS_DESCRIBED | PROTOUPNP_STATUS_GOTEXTADDR, "/ctl/full"},
        {"URLBase with a slash", head + location, Description({{ip, "ctl/based"}}, "{BASE}/"), 1,
         PROTOUPNP_STATUS_DISCOVERED | PROTOUPNP_STATUS_DESCRIBED | PROTOUPNP_STATUS_GOTEXTADDR, "/ctl/based"},
        {"no connection service", head + location,
         Description({{"urn:schemas-upnp-org:service:Layer3Forwarding:1", "/ctl/x"}}), 1,
         PROTOUPNP_STATUS_DISCOVERED, ""},
        {"service type with a line break", head + location, Description({{ip + "&#13;&#10;X-A: 1", "/ctl/x"}}), 1,
         PROTOUPNP_STATUS_DISCOVERED, ""},
        {"control URL with a blank", head + location, Description({{ip, "/ctl/x HTTP/1.0"}}), 1,
         PROTOUPNP_STATUS_DISCOVERED, ""},
    };
    for (const Case& c : cases) {
        gateway_.SetSearchAnswer(c.answer);
        gateway_.SetDescription(c.description.empty() ? FakeUpnpGateway::DefaultDescription() : c.description);
        const size_t callsBefore = gateway_.Calls().size();
        ASSERT_EQ(Control("disc"), 0) << c.name;
        ASSERT_TRUE(tavvytest::RunUntil([&] { ProtoUpnpUpdate(ref_); },
                                        [&] { return (Status("stat") & PROTOUPNP_STATUS_DISCOVERED) != 0; }))
            << c.name;
        EXPECT_EQ(Status("disc"), c.discovered) << c.name;
        if (c.discovered == 1) {
            EXPECT_EQ(Control("desc"), 0) << c.name;
            ASSERT_TRUE(Settle()) << c.name;
            if (Control("gadr") == 0) {
                ASSERT_TRUE(Settle()) << c.name;
            }
        } else {
            EXPECT_EQ(Control("abrt"), 0);
        }
        EXPECT_EQ(Status("stat"), c.status) << c.name;
        const auto calls = gateway_.Calls();
        if (!c.controlPath.empty()) {
            ASSERT_EQ(calls.size(), callsBefore + 1) << c.name;
            EXPECT_EQ(calls.back().mPath, c.controlPath) << c.name;
        } else {
            EXPECT_EQ(calls.size(), callsBefore) << c.name << ": no SOAP call without a usable service";
        }
    }
}

// Texts from the gateway that would reach a request line or header are
// refused as decoded, before any request uses them: a CR LF written as
// references, references above 255 that would wrap to CR, LF, a blank or a
// NUL, blanks and other control characters.
TEST_F(ProtoUpnp, HostileRequestTextsAreRefusedBeforeAnyRequest) {
    const std::string ip = "urn:schemas-upnp-org:service:WANIPConnection:1";
    const std::pair<const char*, std::string> encoded[] = {
        {"CR LF", "&#13;&#10;X-Injected:1"},
        {"hex CR LF", "&#xd;&#xA;X-Injected:1"},
        {"wrapped CR LF", "&#x10D;&#x10A;X-Injected:1"},
        {"wrapped decimal CR LF", "&#269;&#266;X-Injected:1"},
        {"wrapped past 32 bits", "&#4294967309;&#4294967306;X-Injected:1"},
        {"blank", "&#32;HTTP/1.0"},
        {"wrapped blank", "&#x120;HTTP/1.0"},
        {"raw blank", "/x HTTP/1.0"},
        {"tab", "&#9;x"},
        {"NUL", "&#0;/x"},
        {"wrapped NUL", "&#x100;/x"},
        {"delete", "&#127;"},
    };
    struct Case {
        std::string name;
        std::string description;
    };
    std::vector<Case> described;
    for (const auto& payload : encoded) {
        const std::string name = payload.first;
        described.push_back({"URLBase with " + name, Description({{ip, "ctl/IPConn"}}, "{BASE}" + payload.second)});
        described.push_back({"controlURL with " + name, Description({{ip, "/ctl/IPConn" + payload.second}})});
        described.push_back({"serviceType with " + name, Description({{ip + payload.second, "/ctl/IPConn"}})});
    }
    for (const Case& c : described) {
        SCOPED_TRACE(c.name);
        gateway_.SetDescription(c.description);
        const size_t requestsBefore = gateway_.Requests().size();
        const size_t callsBefore = gateway_.Calls().size();
        ASSERT_TRUE(Discover());
        EXPECT_EQ(Status("stat") & PROTOUPNP_STATUS_DESCRIBED, 0) << "the description is refused";
        const auto requests = gateway_.Requests();
        ASSERT_GT(requests.size(), requestsBefore);
        EXPECT_EQ(requests[requestsBefore].mPath, "/rootDesc.xml");
        EXPECT_EQ(requests.size(), requestsBefore + 1) << "nothing is requested after the description";
        EXPECT_EQ(gateway_.Calls().size(), callsBefore) << "no SOAP action reaches the gateway";
    }

    // The search answer's LOCATION: a header line, so CR and LF end it; any
    // other control character or a blank refuses the answer.
    const std::pair<const char*, std::string> locations[] = {
        {"blank", "{BASE}/rootDesc.xml HTTP/1.0"},
        {"tab", "{BASE}/rootDesc.xml\tX-Injected:1"},
        {"vertical tab", "{BASE}/rootDesc.xml\x0bX-Injected:1"},
        {"form feed", "{BASE}/root\x0c"},
        {"escape", "{BASE}/root\x1b[0m"},
        {"delete", "{BASE}/root\x7f"},
        {"blank in the host", "http://127.0.0.1 /rootDesc.xml"},
    };
    for (const auto& location : locations) {
        SCOPED_TRACE(std::string("LOCATION with a ") + location.first);
        gateway_.SetSearchAnswer(FakeUpnpGateway::SearchAnswerWithLocation(location.second));
        const size_t requestsBefore = gateway_.Requests().size();
        ASSERT_EQ(Control("disc"), 0);
        ASSERT_TRUE(tavvytest::RunUntil([&] { ProtoUpnpUpdate(ref_); },
                                        [&] { return (Status("stat") & PROTOUPNP_STATUS_DISCOVERED) != 0; }))
            << "the answer arrives";
        EXPECT_EQ(Status("disc"), 0) << "the answer names no usable gateway";
        EXPECT_EQ(Control("abrt"), 0);
        EXPECT_EQ(Control("desc"), -1) << "nothing to fetch";
        ASSERT_TRUE(Settle());
        EXPECT_EQ(gateway_.Requests().size(), requestsBefore) << "no request is made";
    }

    // White space after the URL ends the field and is no part of it.
    gateway_.SetSearchAnswer(FakeUpnpGateway::SearchAnswerWithLocation("{LOCATION} \t "));
    gateway_.SetDescription(FakeUpnpGateway::DefaultDescription());
    ASSERT_TRUE(Discover());
    EXPECT_EQ(Status("stat") & PROTOUPNP_STATUS_GOTEXTADDR, PROTOUPNP_STATUS_GOTEXTADDR);
    EXPECT_EQ(gateway_.Requests().back().mPath, "/ctl/IPConn");
}

TEST_F(ProtoUpnp, LongLocationIsCutAndDeviceNameNeedsAWanDevice) {
    char name[128] = "unset";
    ProtoUpnpStatus(ref_, TavvyFourCC("dnam"), name, sizeof(name));
    EXPECT_STREQ(name, "") << "empty before a description";
    const std::string longPath(200, 'p');
    gateway_.SetSearchAnswer("HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:wanconnectiondevice:1\r\n"
                             "location:   {LOCATION}" + longPath + "\r\n\r\n");
    ASSERT_TRUE(Discover());
    EXPECT_EQ(Status("disc"), 1);
    EXPECT_EQ(Status("stat") & PROTOUPNP_STATUS_DESCRIBED, 0) << "the cut URL names no description";
    const auto requests = gateway_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(gateway_.BaseUrl().size() + requests[0].mTarget.size(), 127u) << "the URL is cut to 127 characters";
}

TEST_F(ProtoUpnp, SevenConnectionServicesYieldFiveAndZeroAddressesWalkThem) {
    std::vector<std::pair<std::string, std::string>> services;
    for (int index = 1; index <= 7; ++index)
        services.emplace_back("urn:schemas-upnp-org:service:WANPPPConnection:" + std::to_string(index),
                              "/ctl/c" + std::to_string(index));
    gateway_.SetDescription(Description(services));
    gateway_.SetExternalAddress("0.0.0.0");
    ASSERT_TRUE(Discover());
    std::vector<std::string> paths;
    for (const TSoapCall& call : gateway_.Calls())
        paths.push_back(call.mPath);
    EXPECT_EQ(paths, (std::vector<std::string>{"/ctl/c1", "/ctl/c2", "/ctl/c3", "/ctl/c4", "/ctl/c5"}))
        << "a zero address moves on to the next service, and only five are taken";
    EXPECT_EQ(Status("stat") & PROTOUPNP_STATUS_GOTEXTADDR, 0);
    EXPECT_EQ(gateway_.Calls()[2].mSoapAction, "\"urn:schemas-upnp-org:service:WANPPPConnection:3#GetExternalIPAddress\"");
}

TEST_F(ProtoUpnp, ImpossibleExternalAddressesAreNotTaken) {
    for (const char* impossible : {"300.1.2.3.4", "999.999.999.999", "1.2.3.4.5"}) {
        gateway_.SetExternalAddress(impossible);
        ASSERT_TRUE(Discover()) << impossible;
        EXPECT_EQ(Status("stat") & PROTOUPNP_STATUS_GOTEXTADDR, 0) << impossible;
        EXPECT_EQ(Status("extn"), 0) << impossible << " gives no external address";
    }
}

TEST_F(ProtoUpnp, AddingOverAnExistingMappingDeletesItFirst) {
    ASSERT_TRUE(Discover());
    ASSERT_EQ(Control("macr", TavvyFourCC("addp")), 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Control("macr", TavvyFourCC("addp")), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Actions(), (std::vector<std::string>{"GetExternalIPAddress", "GetSpecificPortMappingEntry",
                                                   "AddPortMapping", "GetSpecificPortMappingEntry",
                                                   "DeletePortMapping", "AddPortMapping"}));
    EXPECT_EQ(Status("stat") & (PROTOUPNP_STATUS_ADDPORTMAP | PROTOUPNP_STATUS_DELPORTMAP),
              PROTOUPNP_STATUS_ADDPORTMAP | PROTOUPNP_STATUS_DELPORTMAP);
    EXPECT_EQ(gateway_.Mappings().count(3658), 1u);
}

TEST_F(ProtoUpnp, AddPortMappingFaultsAndRetries) {
    struct Case {
        const char* name;
        std::vector<int> faults;
        std::vector<std::pair<std::string, std::string>> sent;  // (lease, remote host) of each AddPortMapping
        bool added;
    } cases[] = {
        {"725 drops the lease", {725}, {{"14400", ""}, {"0", ""}}, true},
        {"716 gives up", {716}, {{"14400", ""}}, false},
        {"726 drops the remote host", {726}, {{"14400", "10.0.0.9"}, {"14400", ""}}, true},
        {"other codes: lease, then remote host, then give up",
         {402, 402, 402},
         {{"14400", ""}, {"0", ""}, {"0", ""}},
         false},
    };
    ASSERT_TRUE(Discover());
    for (const Case& c : cases) {
        Control("ldur", 14400);
        Control("host", std::string(c.name).find("726") != std::string::npos ? 0x0A000009 : -1);
        for (int fault : c.faults)
            gateway_.QueueFault("AddPortMapping", fault);
        const size_t before = gateway_.Calls().size();
        ASSERT_EQ(Control("aprt"), 0) << c.name;
        ASSERT_TRUE(Settle()) << c.name;
        std::vector<std::pair<std::string, std::string>> sent;
        const auto calls = gateway_.Calls();
        for (size_t index = before; index < calls.size(); ++index) {
            auto args = calls[index].mArgs;
            sent.emplace_back(args["NewLeaseDuration"], args["NewRemoteHost"]);
        }
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(gateway_.Mappings().count(3658), c.added ? 1u : 0u) << c.name;
        if (c.added) {
            ASSERT_EQ(Control("dprt"), 0);
            ASSERT_TRUE(Settle());
        }
    }
}

TEST_F(ProtoUpnp, TestMacroRunsEveryCommand) {
    ASSERT_EQ(Control("macr", TavvyFourCC("test")), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Actions(),
              (std::vector<std::string>{
                  "GetExternalIPAddress", "GetSpecificPortMappingEntry", "AddPortMapping", "DeletePortMapping",
                  "AddPortMapping", "GetSpecificPortMappingEntry", "DeletePortMapping",
                  // external port 0 is refused by the gateway: three attempts
                  "AddPortMapping", "AddPortMapping", "AddPortMapping", "GetSpecificPortMappingEntry",
                  "DeletePortMapping", "AddPortMapping", "GetSpecificPortMappingEntry", "DeletePortMapping"}));
    EXPECT_TRUE(gateway_.Mappings().empty()) << "every mapping the macro made is deleted again";
    const auto requests = gateway_.Requests();
    bool fetchedService = false;
    for (const auto& request : requests)
        fetchedService |= request.mPath == "/WANIPCn.xml";
    EXPECT_TRUE(fetchedService) << "'sdsc' fetches the service document";
    EXPECT_EQ(Status("extp"), 3000);
}

TEST_F(ProtoUpnp, RefusalsAndTheSharedInstance) {
    EXPECT_EQ(Control("macr", TavvyFourCC("none")), -1) << "an unknown name without a table";
    EXPECT_EQ(Control("aprt"), -1) << "no discovery yet";
    EXPECT_EQ(Control("what"), -1);
    const ProtoUpnpMacroT table[] = {{TavvyFourCC("disc"), 0, 0, nullptr}, {0, 0, 0, nullptr}};
    EXPECT_EQ(Control("macr", TavvyFourCC("mine"), table), 0);
    EXPECT_EQ(Status("ctrl"), TavvyFourCC("disc"));
    EXPECT_EQ(Control("macr", TavvyFourCC("dscg")), -1) << "busy";
    EXPECT_EQ(Control("extp", 1234), 0) << "value selectors are taken while busy";
    EXPECT_EQ(Control("spam", 2), 0);
    EXPECT_EQ(Status("extp"), 1234);
    ASSERT_TRUE(Settle());

    ProtoUpnpRefT* second = ProtoUpnpCreate();
    EXPECT_EQ(second, ref_);
    EXPECT_EQ(ProtoUpnpGetRef(), ref_);
    ProtoUpnpDestroy(second);
    EXPECT_EQ(ProtoUpnpGetRef(), ref_) << "the first reference keeps it alive";
    EXPECT_EQ(Status("disc"), 1);

    // A 'gvar' query and a generic entry through the same service.
    ASSERT_EQ(Control("desc"), 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Control("gvar", 0, "ConnectionStatus"), 0);
    ASSERT_TRUE(Settle());
    char body[512];
    ProtoUpnpStatus(ref_, TavvyFourCC("body"), body, sizeof(body));
    EXPECT_NE(std::strstr(body, "<return>Connected</return>"), nullptr);
    EXPECT_EQ(gateway_.Calls().back().mArgs["varName"], "ConnectionStatus");
    ASSERT_EQ(Control("ggpt", 0), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(gateway_.Calls().back().mArgs["NewPortMappingIndex"], "0");
}

}  // namespace
