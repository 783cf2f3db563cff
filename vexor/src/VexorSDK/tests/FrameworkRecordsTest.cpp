// The framework records that the server's components share: hand-typed wire
// bytes, string-buffer figures, union switching and the enum conversions.
#include "census.h"
#include "censusdatatype.h"
#include "entrycriteria.h"
#include "metrics.h"
#include "networkaddress.h"
#include "qosdatatypes.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"

#include "HeatTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vexor;
using VexorTest::encodeHex;
using VexorTest::expect;
using VexorTest::hexBytes;

namespace {

class FrameworkRecordsTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(mAllocator.live(), 0u) << "every alternative, string and element is freed"; }
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mScope{&mAllocator};
};


std::string repeat(char c, size_t count) { return std::string(count, c); }

}  // namespace

TEST_F(FrameworkRecordsTest, DefaultUserIdentificationIs59BytesAndReadsOnline) {
    UserIdentification user(MEM_GROUP_FRAMEWORK);
    const std::string golden = expect(
        "86 99 00 88 00 00 00 00 00 00 00 00"  // AccountId
        " 86 CB E3 74 00 00 00 00"             // AccountLocale
        " 97 88 A2 B0"                         // ExternalBlob, empty
        " 97 8A 64 98 00 00 00 00 00 00 00 00"  // ExternalId
        " A6 40 00 74 00 00 00 00"             // VexorId
        " BA 1B 65 11 00"                      // Name
        " BE EB 2E 21 01"                      // IsOnline
        " C2 99 00 11 00");                    // PersonaId
    EXPECT_EQ(hexBytes(golden).size(), 59u);
    EXPECT_EQ(encodeHex(user), golden);
    EXPECT_EQ(user.getIsOnline(), 1);
    EXPECT_EQ(user.getRequiredStringBufferSize(false), 290u);
    EXPECT_EQ(user.getRequiredStringBufferSize(true), 2u);

    // Input without IsOnline leaves the default standing.
    std::vector<uint8_t> withoutOnline = hexBytes("A6 40 00 74 00 00 00 2A BA 1B 65 14 61 62 63 00");
    UserIdentification decoded(MEM_GROUP_FRAMEWORK);
    ASSERT_TRUE(VexorTest::decodeBytes(withoutOnline, decoded, true));
    EXPECT_EQ(decoded.getVexorId(), 42u);
    EXPECT_STREQ(decoded.getName(), "abc");
    EXPECT_EQ(decoded.getIsOnline(), 1) << "a user is online unless the server says otherwise";
}

// Each address alternative, and none, inside a NetworkInfo (its Address is
// visited first and the empty latency map writes nothing).
TEST_F(FrameworkRecordsTest, NetworkAddressAlternativesOnTheWire) {
    const std::string qosData =
        " BB 1B F3 00 92 2C 33 74 00 00 00 00 BA 1D 34 64 00 00 00 00 D6 2C 33 74 00 00 00 00 00";
    struct Case {
        const char* name;
        std::function<void(NetworkAddress&)> fill;
        const char* address;
    } cases[] = {
        {"none", [](NetworkAddress&) {}, "86 49 32 D0 7F"},
        {"console client",
         [](NetworkAddress& a) {
             a.switchActiveMember(NetworkAddress::MEMBER_XBOXCLIENTADDRESS);
             const uint8_t bytes[] = {10, 0, 0, 7};
             a.getXboxClientAddress()->getXnAddr().setData(bytes, 4);
             a.getXboxClientAddress()->setConsoleId(5);
         },
         "86 49 32 D0 00 DA 1B 35 00 E2 49 32 B4 0A 00 00 07 E3 5A 64 98 00 00 00 00 00 00 00 05 00"},
        {"console server",
         [](NetworkAddress& a) {
             a.switchActiveMember(NetworkAddress::MEMBER_XBOXSERVERADDRESS);
             a.getXboxServerAddress()->setPort(3659);
             a.getXboxServerAddress()->setServerName("s");
             a.getXboxServerAddress()->setServiceId(9);
         },
         "86 49 32 D0 01 DA 1B 35 00 C2 FC B4 52 0E 4B CE 9D 25 12 73 00 CF 6A 64 74 00 00 00 09 00"},
        {"address pair",
         [](NetworkAddress& a) {
             IpPairAddress pair(MEM_GROUP_FRAMEWORK);
             pair.getExternalAddress().setIp(0x01020304);
             pair.getExternalAddress().setPort(1);
             pair.getInternalAddress().setIp(0xC0A80002);
             pair.getInternalAddress().setPort(2);
             a.setIpPairAddress(pair);
         },
         "86 49 32 D0 02 DA 1B 35 00"
         " 97 8A 70 00 A7 00 00 74 01 02 03 04 C2 FC B4 52 00 01 00"
         " A6 EA 70 00 A7 00 00 74 C0 A8 00 02 C2 FC B4 52 00 02 00 00"},
        {"address",
         [](NetworkAddress& a) {
             a.switchActiveMember(NetworkAddress::MEMBER_IPADDRESS);
             a.getIpAddress()->setIp(0x7F000001);
             a.getIpAddress()->setPort(42100);
         },
         "86 49 32 D0 03 DA 1B 35 00 A7 00 00 74 7F 00 00 01 C2 FC B4 52 A4 74 00"},
        {"host name",
         [](NetworkAddress& a) {
             a.switchActiveMember(NetworkAddress::MEMBER_HOSTNAMEADDRESS);
             a.getHostNameAddress()->setHostName("ab");
             a.getHostNameAddress()->setPort(80);
         },
         "86 49 32 D0 04 DA 1B 35 00 BA 1B 65 13 61 62 00 C2 FC B4 52 00 50 00"},
    };
    for (const Case& c : cases) {
        NetworkInfo info(MEM_GROUP_FRAMEWORK);
        c.fill(info.getAddress());
        std::string golden = expect(std::string(c.address) + qosData);
        EXPECT_EQ(encodeHex(info), golden) << c.name;

        std::vector<uint8_t> bytes = hexBytes(golden);
        NetworkInfo decoded(MEM_GROUP_FRAMEWORK);
        ASSERT_TRUE(VexorTest::decodeBytes(bytes, decoded, true)) << c.name;
        EXPECT_EQ(decoded.getAddress().getActiveMemberIndex(), info.getAddress().getActiveMemberIndex()) << c.name;
        EXPECT_EQ(encodeHex(decoded), golden) << c.name << ": decodes to the same record";
    }
}

TEST_F(FrameworkRecordsTest, NetworkAddressSwitching) {
    NetworkAddress address(MEM_GROUP_FRAMEWORK);
    EXPECT_EQ(address.getActiveMemberIndex(), 127u);
    EXPECT_EQ(address.getXboxClientAddress(), nullptr);
    EXPECT_EQ(address.getXboxServerAddress(), nullptr);
    EXPECT_EQ(address.getIpPairAddress(), nullptr);
    EXPECT_EQ(address.getIpAddress(), nullptr);
    EXPECT_EQ(address.getHostNameAddress(), nullptr);
    EXPECT_EQ(encodeHex(address), expect("00 00 00 D0 7F")) << "no alternative is visited after the empty index";

    address.switchActiveMember(NetworkAddress::MEMBER_IPADDRESS);
    address.getIpAddress()->setIp(0x0A000001);
    address.getIpAddress()->setPort(7);
    address.switchActiveMember(NetworkAddress::MEMBER_IPADDRESS);
    ASSERT_NE(address.getIpAddress(), nullptr);
    EXPECT_EQ(address.getIpAddress()->getIp(), 0u) << "switching to the active index starts afresh";
    EXPECT_EQ(address.getIpAddress()->getPort(), 0u);

    size_t liveWithAddress = mAllocator.live();
    address.switchActiveMember(5);
    EXPECT_EQ(address.getActiveMemberIndex(), 127u);
    EXPECT_EQ(mAllocator.live(), liveWithAddress - 1) << "the address record is freed";

    address.switchActiveMember(NetworkAddress::MEMBER_HOSTNAMEADDRESS);
    address.getHostNameAddress()->setHostName("host.example");
    IpPairAddress pair(MEM_GROUP_FRAMEWORK);
    pair.getExternalAddress().setIp(0x01020304);
    pair.getInternalAddress().setPort(99);
    std::string pairBytes = encodeHex(pair);
    address.setIpPairAddress(pair);
    EXPECT_EQ(address.getHostNameAddress(), nullptr);
    ASSERT_NE(address.getIpPairAddress(), nullptr);
    EXPECT_EQ(encodeHex(*address.getIpPairAddress()), pairBytes) << "an equal copy";
    EXPECT_EQ(encodeHex(pair), pairBytes) << "the argument is unchanged";

    NetworkAddress empty(MEM_GROUP_FRAMEWORK);
    empty.copyInto(address, true);
    EXPECT_EQ(address.getActiveMemberIndex(), 127u) << "copying an empty union empties the target";
    EXPECT_EQ(address.getIpPairAddress(), nullptr);
}

TEST_F(FrameworkRecordsTest, CensusValue) {
    CensusValue value(MEM_GROUP_FRAMEWORK);
    EXPECT_EQ(value.getActiveMemberIndex(), 127u);
    EXPECT_EQ(encodeHex(value), expect("00 00 00 D0 7F")) << "no alternative is visited after the empty index";
    EXPECT_EQ(value.getRequiredStringBufferSize(true), 0u);
    EXPECT_EQ(value.getRequiredStringBufferSize(false), 513u);

    value.switchActiveMember(CensusValue::MEMBER_STRINGVALUE);
    EXPECT_FALSE(value.getStringValue()->set(repeat('c', 600).c_str()));
    EXPECT_EQ(std::string(value.getStringValue()->c_str()), repeat('c', 512));
    EXPECT_EQ(value.getRequiredStringBufferSize(true), 513u);
    value.switchActiveMember(CensusValue::MEMBER_NUMVALUE);
    EXPECT_EQ(value.getStringValue(), nullptr);
    EXPECT_EQ(value.getNumValue(), 0u);
    EXPECT_EQ(value.getRequiredStringBufferSize(false), 513u) << "the estimate holds whatever is active";

    // As the census component delivers them: key 0 holds alternative 0 with 42.
    const std::string golden = expect("12 34 56 C1 74 00 00 00 00 D0 00 DA 1B 35 74 00 00 00 2A");
    std::vector<uint8_t> bytes = hexBytes(golden);
    Wire::CensusMap decoded(MEM_GROUP_FRAMEWORK);
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, decoded));
    ASSERT_EQ(decoded.getValues().size(), 1u);
    const CensusValue* number = decoded.getValues().begin()->second;
    EXPECT_EQ(number->getActiveMemberIndex(), 0u);
    EXPECT_EQ(number->getNumValue(), 42u);
    EXPECT_EQ(encodeHex(decoded), golden) << "re-encoded under 0xDA1B35 as a uint32";
}

// Every figure the records give for the two forms of the string-buffer size.
TEST_F(FrameworkRecordsTest, StringBufferSizes) {
    struct Case {
        const char* name;
        std::function<uint32_t(bool)> size;
        uint32_t exact;
        uint32_t estimate;
    } cases[] = {
        {"EntryCriteriaError of 10 characters",
         [](bool exact) {
             EntryCriteriaError error(MEM_GROUP_FRAMEWORK);
             error.setFailedCriteria("0123456789");
             return error.getRequiredStringBufferSize(exact);
         },
         11, 33},
        {"ClientInfo with Platform only",
         [](bool exact) {
             ClientInfo info(MEM_GROUP_FRAMEWORK);
             info.setPlatform("iPhone");
             return info.getRequiredStringBufferSize(exact);
         },
         15, 457},
        {"ClientMetrics",
         [](bool exact) {
             ClientMetrics metrics(MEM_GROUP_FRAMEWORK);
             metrics.setDeviceInfo("gw");
             return metrics.getRequiredStringBufferSize(exact);
         },
         3, 128},
        {"empty NetworkAddress",
         [](bool exact) { return NetworkAddress(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(exact); }, 0, 257},
        {"HostNameAddress of nine characters",
         [](bool exact) {
             HostNameAddress host(MEM_GROUP_FRAMEWORK);
             host.setHostName("localhost");
             return host.getRequiredStringBufferSize(exact);
         },
         10, 257},
        {"NetworkAddress holding a console server",
         [](bool exact) {
             NetworkAddress address(MEM_GROUP_FRAMEWORK);
             address.switchActiveMember(NetworkAddress::MEMBER_XBOXSERVERADDRESS);
             address.getXboxServerAddress()->setServerName("abc");
             return address.getRequiredStringBufferSize(exact);
         },
         4, 257},
        {"XboxServerAddress", [](bool exact) { return XboxServerAddress(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(exact); },
         1, 65},
        {"QosConfigInfo without sites",
         [](bool exact) { return QosConfigInfo(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(exact); }, 2, 130},
        {"QosConfigInfo with two sites",
         [](bool exact) {
             QosConfigInfo config(MEM_GROUP_FRAMEWORK);
             TdfString<65> alias;
             for (const char* name : {"ams", "iad"}) {
                 QosPingSiteInfo* site = config.getPingSiteInfoByAliasMap().allocate_element();
                 if (name[0] == 'a')
                     site->setAddress("10.0.0.1");
                 alias.set(name);
                 config.getPingSiteInfoByAliasMap().insert(std::make_pair(alias, site));
             }
             return config.getRequiredStringBufferSize(exact);
         },
         2 + (4 + 9 + 1) + (4 + 2), 520},
        {"NetworkInfo without address and three latencies",
         [](bool exact) {
             NetworkInfo info(MEM_GROUP_FRAMEWORK);
             TdfString<65> alias;
             for (const char* name : {"a", "bb", "ccc"}) {
                 alias.set(name);
                 info.getPingSiteLatencyByAliasMap()[alias] = 0xFFF0FFF;
             }
             return info.getRequiredStringBufferSize(exact);
         },
         2 + 3 + 4, 452},
        {"UpdatePingSiteLatencyRequest with one entry",
         [](bool exact) {
             UpdatePingSiteLatencyRequest request(MEM_GROUP_FRAMEWORK);
             TdfString<65> alias;
             alias.set("sjc");
             request.getPingSiteLatencyByAliasMap()[alias] = 20;
             return request.getRequiredStringBufferSize(exact);
         },
         4, 65},
        {"GeoLocationData", [](bool exact) { return GeoLocationData(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(exact); },
         3, 265},
        {"LookupUsersRequest, empty",
         [](bool exact) { return LookupUsersRequest(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(exact); }, 0, 0},
        {"LookupUsersRequest with three users",
         [](bool exact) {
             LookupUsersRequest request(MEM_GROUP_FRAMEWORK);
             request.setLookupType(LookupUsersRequest::PERSONA_NAME);
             for (const char* name : {"x", "yy", "zzz"})
                 request.getUserIdentificationList().pull_back()->setName(name);
             return request.getRequiredStringBufferSize(exact);
         },
         (1 + 2) + (2 + 2) + (3 + 2), 870},
        {"UserDataResponse, empty",
         [](bool exact) { return UserDataResponse(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(exact); }, 0, 0},
        {"UserSessionDisconnectReason",
         [](bool exact) { return UserSessionDisconnectReason(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(exact); }, 0,
         0},
        {"UserSessionExtendedData",
         [](bool exact) {
             UserSessionExtendedData data(MEM_GROUP_FRAMEWORK);
             data.setExtendedText("hi");
             return data.getRequiredStringBufferSize(exact);
         },
         3 + 1, 257 + 70},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.size(true), c.exact) << c.name;
        EXPECT_EQ(c.size(false), c.estimate) << c.name;
    }
}

TEST_F(FrameworkRecordsTest, TextsAreCutToTheirCapacity) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> roundTrip;
        size_t kept;
    } cases[] = {
        {"FailedCriteria",
         [](const std::string& text) {
             EntryCriteriaError error(MEM_GROUP_FRAMEWORK);
             error.setFailedCriteria(text.c_str());
             return std::string(error.getFailedCriteria());
         },
         32},
        {"DeviceInfo",
         [](const std::string& text) {
             ClientMetrics metrics(MEM_GROUP_FRAMEWORK);
             metrics.setDeviceInfo(text.c_str());
             return std::string(metrics.getDeviceInfo());
         },
         127},
        {"Name",
         [](const std::string& text) {
             UserIdentification user(MEM_GROUP_FRAMEWORK);
             user.setName(text.c_str());
             return std::string(user.getName());
         },
         256},
        {"PersonaId",
         [](const std::string& text) {
             UserIdentification user(MEM_GROUP_FRAMEWORK);
             user.setPersonaId(text.c_str());
             return std::string(user.getPersonaId());
         },
         32},
        {"City",
         [](const std::string& text) {
             GeoLocationData geo(MEM_GROUP_FRAMEWORK);
             geo.setCity(text.c_str());
             return std::string(geo.getCity());
         },
         256},
        {"Country",
         [](const std::string& text) {
             GeoLocationData geo(MEM_GROUP_FRAMEWORK);
             geo.setCountry(text.c_str());
             return std::string(geo.getCountry());
         },
         3},
        {"StateRegion",
         [](const std::string& text) {
             GeoLocationData geo(MEM_GROUP_FRAMEWORK);
             geo.setStateRegion(text.c_str());
             return std::string(geo.getStateRegion());
         },
         3},
    };
    for (const Case& c : cases) {
        std::string text;
        for (size_t i = 0; i < c.kept + 40; ++i)
            text += static_cast<char>('a' + i % 26);
        EXPECT_EQ(c.roundTrip(text), text.substr(0, c.kept)) << c.name;
    }
}

TEST_F(FrameworkRecordsTest, CopyIntoAReusedLookupEndsAsAFreshCopy) {
    // A copy into a record that held an earlier copy keeps its list's block
    // and the elements made in it: each must still end as a new element
    // would, the external blob emptied where the source's is empty.
    struct User {
        const char* name;
        std::string blob;
    };
    struct Case {
        const char* name;
        std::vector<User> earlier;
        std::vector<User> later;
    };
    const Case cases[] = {
        {"a blob where the later element has none", {{"a", "xy"}, {"b", ""}}, {{"c", ""}, {"d", "z"}}},
        {"fewer elements", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {{"d", ""}}},
        {"more elements than the block holds", {{"a", ""}}, {{"b", "1"}, {"c", ""}, {"d", "22"}}},
        {"longer names", {{"a", ""}, {"b", ""}}, {{"a name of some length", ""}, {"and another one", "q"}}},
        {"to none", {{"a", "xy"}}, {}},
    };
    const auto fill = [](const std::vector<User>& users, LookupUsersResponse& response) {
        for (const User& user : users) {
            UserIdentification* entry = response.getUserIdentificationList().pull_back();
            ASSERT_NE(entry, nullptr);
            entry->setName(user.name);
            entry->setVexorId(7);
            if (!user.blob.empty())
                entry->getExternalBlob().setData(reinterpret_cast<const uint8_t*>(user.blob.data()),
                                                 static_cast<uint32_t>(user.blob.size()));
        }
    };
    for (const Case& c : cases) {
        for (bool onlyNeeded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onlyNeeded ? ", length form" : ", capacity form"));
            LookupUsersResponse earlier(MEM_GROUP_FRAMEWORK);
            fill(c.earlier, earlier);
            LookupUsersResponse later(MEM_GROUP_FRAMEWORK);
            fill(c.later, later);
            LookupUsersResponse target(MEM_GROUP_FRAMEWORK);
            earlier.copyInto(target, onlyNeeded);
            later.copyInto(target, onlyNeeded);
            LookupUsersResponse fresh(MEM_GROUP_FRAMEWORK);
            later.copyInto(fresh, onlyNeeded);
            EXPECT_EQ(encodeHex(target), encodeHex(later));
            EXPECT_EQ(encodeHex(target), encodeHex(fresh));
            ASSERT_EQ(target.getUserIdentificationList().size(), c.later.size());
            for (size_t i = 0; i < c.later.size(); ++i) {
                const TdfBlob& blob = target.getUserIdentificationList()[i]->getExternalBlob();
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.getData()), blob.getCount()), c.later[i].blob)
                    << "user " << i;
            }
        }
    }
}

TEST_F(FrameworkRecordsTest, EnumConversions) {
    EXPECT_STREQ(UpnpStatusToString(UPNP_ENABLED), "UPNP_ENABLED");
    EXPECT_STREQ(UpnpStatusToString(static_cast<UpnpStatus>(2)), "UNKNOWN");
    UpnpStatus upnp = UPNP_ENABLED;
    EXPECT_TRUE(ParseUpnpStatus("UPNP_UNKNOWN", upnp));
    EXPECT_EQ(upnp, UPNP_UNKNOWN);

    EXPECT_STREQ(Util::NatTypeToString(static_cast<Util::NatType>(7)), "UNKNOWN");
    EXPECT_STREQ(Util::NatTypeToString(Util::NAT_TYPE_UNKNOWN), "NAT_TYPE_UNKNOWN");
    Util::NatType nat = Util::NAT_TYPE_OPEN;
    EXPECT_TRUE(Util::ParseNatType("nat_type_strict", nat));
    EXPECT_EQ(nat, Util::NAT_TYPE_STRICT);
    EXPECT_FALSE(Util::ParseNatType(nullptr, nat));
    EXPECT_EQ(nat, Util::NAT_TYPE_STRICT) << "a failed parse leaves the value";

    EXPECT_STREQ(ClientTypeToString(static_cast<ClientType>(4)), "UNKNOWN");
    ClientType client = CLIENT_TYPE_CONSOLE_USER;
    EXPECT_TRUE(ParseClientType("client_type_dedicated_server", client));
    EXPECT_EQ(client, CLIENT_TYPE_DEDICATED_SERVER);
    client = CLIENT_TYPE_INVALID;
    EXPECT_FALSE(ParseClientType("DEDICATED_SERVER", client));
    EXPECT_EQ(client, CLIENT_TYPE_INVALID);

    EXPECT_STREQ(LookupUsersRequest::LookupTypeToString(LookupUsersRequest::ACCOUNT_ID), "ACCOUNT_ID");
    UserSessionDisconnectReason reason(MEM_GROUP_FRAMEWORK);
    std::vector<uint8_t> bytes = hexBytes("CE 4C 80 64 00 00 00 05");
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, reason));
    EXPECT_EQ(static_cast<int32_t>(reason.getDisconnectReason()), 5) << "an unknown reason is carried unchanged";
    EXPECT_STREQ(UserSessionDisconnectReason::DisconnectReasonToString(reason.getDisconnectReason()), "UNKNOWN");
}

TEST_F(FrameworkRecordsTest, LatencyMapsIgnoreCaseAlsoWhenDecoded) {
    NetworkInfo info(MEM_GROUP_FRAMEWORK);
    TdfString<65> alias;
    alias.set("Ams");
    info.getPingSiteLatencyByAliasMap()[alias] = 30;
    alias.set("AMS");
    ASSERT_NE(info.getPingSiteLatencyByAliasMap().find(alias), info.getPingSiteLatencyByAliasMap().end());
    info.getPingSiteLatencyByAliasMap()[alias] = 31;
    EXPECT_EQ(info.getPingSiteLatencyByAliasMap().size(), 1u) << "one key whatever its case";
    EXPECT_EQ(info.getPingSiteLatencyByAliasMap().begin()->second, 31);

    // The server's map in the wrong order and with one alias twice.
    std::vector<uint8_t> bytes = hexBytes(
        "BA CB 70 C3 1F"                    // map of three entries; key type: string
        " 04 69 61 64 00 64 00 00 00 0A"    // "iad", value type int32, 10
        " 04 41 4D 53 00 00 00 00 0F"       // "AMS" 15
        " 04 61 6D 73 00 00 00 00 14"       // "ams" 20
        " BB 1B F3 00 92 2C 33 74 00 00 00 00 BA 1D 34 64 00 00 00 00 D6 2C 33 74 00 00 00 00 00");  // QosData
    NetworkInfo decoded(MEM_GROUP_FRAMEWORK);
    int32_t errors = 0;
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, decoded, true, &errors)) << errors;
    auto& map = decoded.getPingSiteLatencyByAliasMap();
    ASSERT_EQ(map.size(), 2u) << "aliases that differ in case are one";
    alias.set("aMs");
    EXPECT_NE(map.find(alias), map.end());
    alias.set("Iad");
    ASSERT_NE(map.find(alias), map.end());
    EXPECT_EQ(map.find(alias)->second, 10);
}

TEST_F(FrameworkRecordsTest, UserSessionRecords) {
    UserSessionExtendedData data(MEM_GROUP_FRAMEWORK);
    EXPECT_EQ(data.getDataMap().size(), 0u);
    EXPECT_EQ(data.getVexorObjectIdList().size(), 0u);
    EXPECT_EQ(data.getExtendedValue(), 0u);
    EXPECT_EQ(data.getHardwareFlags().getBits(), 0u);
    EXPECT_EQ(data.getAddress().getActiveMemberIndex(), 127u);
    EXPECT_EQ(data.getQosData().getNatType(), Util::NAT_TYPE_OPEN);

    data.getHardwareFlags().setBits(0x80000000u);
    data.getHardwareFlags().setVoipHeadsetStatus();
    EXPECT_EQ(data.getHardwareFlags().getBits(), 0x80000001u);
    data.getHardwareFlags().clearVoipHeadsetStatus();
    EXPECT_EQ(data.getHardwareFlags().getBits(), 0x80000000u) << "unnamed bits are carried unchanged";

    UpdateUserSessionAttributeRequest remove(MEM_GROUP_FRAMEWORK);
    remove.setRemove(1);
    remove.setKey(0x00070005);
    EXPECT_EQ(encodeHex(remove), expect("87 4A 64 74 00 07 00 05 BF 09 72 21 01 DA 1B 35 64 00 00 00 00"));

    // A whole user with its session data survives the wire.
    UserData user(MEM_GROUP_FRAMEWORK);
    user.getUserInfo().setName("Ann");
    user.getUserInfo().setVexorId(7);
    user.getStatusFlags().setOnline();
    user.getExtendedData().getDataMap()[(7u << 16) | 5u] = 1200;
    user.getExtendedData().getVexorObjectIdList().push_back((uint64_t(0x40001) << 32) | 7u);
    user.getExtendedData().getLatencyList().push_back(40);
    user.getExtendedData().getAddress().switchActiveMember(NetworkAddress::MEMBER_IPADDRESS);
    user.getExtendedData().getAddress().getIpAddress()->setIp(0x0A000002);
    std::vector<uint8_t> bytes = VexorTest::encodeRecord(user);
    UserData decoded(MEM_GROUP_FRAMEWORK);
    int32_t errors = 0;
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, decoded, true, &errors)) << errors << " errors in "
                                                                      << VexorTest::hexText(bytes.data(), bytes.size());
    EXPECT_EQ(encodeHex(decoded), VexorTest::hexText(bytes.data(), bytes.size()));
    EXPECT_TRUE(decoded.getStatusFlags().getOnline());
    EXPECT_EQ(decoded.getExtendedData().getDataMap().find((7u << 16) | 5u)->second, 1200);
    EXPECT_EQ(decoded.getExtendedData().getDataMap().find((7u << 16) | 6u),
              decoded.getExtendedData().getDataMap().end());
    EXPECT_EQ(decoded.getExtendedData().getAddress().getIpAddress()->getIp(), 0x0A000002u);
}
