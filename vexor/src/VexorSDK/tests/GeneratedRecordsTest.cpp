// The shape every generated record, union, enum and proxy shares, checked on
// the redirector's classes and the framework records through the registries.
#include "accountdefines.h"
#include "associationlists.h"
#include "authentication.h"
#include "censusdata.h"
#include "censusdatatype.h"
#include "entrycriteria.h"
#include "gamereporting.h"
#include "messagingtypes.h"
#include "metrics.h"
#include "playgroups.h"
#include "rooms.h"
#include "networkaddress.h"
#include "qosdatatypes.h"
#include "redirector.h"
#include "stats.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"
#include "utiltypes.h"

#include "VexorSDK/shared/framework/protocol/printencoder.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordingVisitor.h"
#include "online/FakeOnlineServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Vexor;
using Vexor::Redirector::ServerAddress;
using Vexor::Redirector::ServerInstanceInfo;
using Vexor::Redirector::ServerInstanceRequest;
using VexorTest::decodeBytes;
using VexorTest::textHex;

namespace {

// The base fixture supplies mAllocator, whose mAllocs counter the clone test reads before and
// after a step to learn what that step allocated.
class GeneratedRecordsTest : public VexorTest::LeakCheckedTest {};

using VexorTest::RecordingVisitor;

// A registry returns the start of an array and writes its length through the reference, so the
// count holds only after the call.
typedef const TdfRecordInfo* (*RegistryFunction)(uint32_t&);

}  // namespace

// The registry entries can build their own records, so these loops check whole families of types
// without naming one. A record added to a listed registry is covered with no change here.
TEST_F(GeneratedRecordsTest, RegistryRecordsVisitInTagOrderWithTheirConstructorDefaults) {
    const RegistryFunction registries[] = {
        &Registry::redirectorRecords,   &Registry::censusdatatypeRecords, &Registry::entrycriteriaRecords,
        &Registry::metricsRecords,      &Registry::networkaddressRecords, &Registry::qosdatatypesRecords,
        &Registry::userdefinesRecords,  &Registry::userextendeddatatypesRecords, &Registry::utiltypesRecords,
        &Registry::accountdefinesRecords, &Registry::authenticationRecords,
        &Registry::statsRecords,        &Registry::gamereportingRecords,  &Registry::associationlistsRecords,
        &Registry::censusdataRecords,
        &Registry::accountdefinesRecords, &Registry::authenticationRecords, &Registry::messagingtypesRecords,
        &Registry::playgroupsRecords,     &Registry::roomsRecords,
    };
    uint32_t checked = 0;
    for (RegistryFunction registry : registries) {
        uint32_t count = 0;
        const TdfRecordInfo* infos = registry(count);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(infos[i].name);
            // Nothing is set after construction, so the values the visitor sees are the
            // constructor's. The group given here must be the one given to destroyInGroup below.
            Tdf* record = infos[i].create(MEM_GROUP_FRAMEWORK_TEMP);
            ASSERT_NE(record, nullptr);
            RecordingVisitor recorder;
            record->visit(recorder, *record);
            RecordingVisitor referenced;
            // Passing the record as its own parent spells out what the two-argument form does by
            // itself, so both visits must report the same parents and tags in the same sequence.
            record->visit(referenced, *record, *record);
            ASSERT_EQ(recorder.calls.size(), referenced.calls.size()) << "visit(v, root) is visit(v, root, *this)";
            for (size_t call = 0; call < recorder.calls.size(); ++call) {
                EXPECT_EQ(recorder.calls[call].parent, referenced.calls[call].parent);
                EXPECT_EQ(recorder.calls[call].tagWord, referenced.calls[call].tagWord);
            }
            const Tdf* parent = nullptr;
            uint32_t last = 0;
            // Members of nested records land in the same flat list as those of the outer record,
            // so order is judged between neighbouring calls with one parent. When the parent
            // changes, tags may start lower again, and that call merely sets the new starting
            // point.
            for (const RecordingVisitor::Call& call : recorder.calls) {
                // Tag 0xA64000, for example, has the word 0xA6400000. On the wire the low byte is
                // where the type and size nibbles go, so a visit must leave it zero.
                EXPECT_EQ(call.tagWord & 0xFFu, 0u) << "a tag word is the tag shifted left by 8 bits";
                if (call.parent == parent) {
                    // The comparison is strict, so two members with one tag fail too. The decoder
                    // gives up on a member once it meets a greater tag, so a member visited out of
                    // order would be taken for absent.
                    EXPECT_GT(call.tagWord, last) << "members of one parent come in ascending tag order";
                }
                parent = call.parent;
                last = call.tagWord;
                // A visit hands over the value together with its default, and decoding falls back
                // on that default when a member is absent. If the two disagreed, a new record and
                // one decoded from an empty payload would differ.
                EXPECT_TRUE(call.equalsDefault) << "tag 0x" << std::hex << (call.tagWord >> 8)
                                                << ": the visit default is the constructor's value";
            }
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, record);
            ++checked;
        }
    }
    // Without this check, registries that all reported a count of zero would pass the test with
    // nothing looked at.
    EXPECT_GT(checked, 0u) << "the registries name records";
}

// Actual mode adds up the texts held now, with one byte more for the terminating 0 of each.
// Capacity mode adds up what the strings could hold at most, whatever is in them. A clone can size
// its string block either way, so both figures must be exact.
TEST_F(GeneratedRecordsTest, StringBufferFigures) {
    struct Case {
        const char* name;
        // The argument selects the mode. A row builds its record inside the function, so the
        // actual and capacity calls share no state.
        std::function<uint32_t(bool)> size;
        uint32_t actual;
        uint32_t capacity;
    } cases[] = {
        {"new ServerInstanceRequest",
         [](bool actual) { return ServerInstanceRequest(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(actual); },
         10, 555},
        {"new ServerAddress",
         [](bool actual) { return ServerAddress(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(actual); }, 0, 129},
        {"ServerInstanceInfo with a 10-character host",
         [](bool actual) {
             std::vector<uint8_t> bytes = vexortest::ServerInstanceInfoPayload("0123456789", 1, 2, false);
             ServerInstanceInfo info(MEM_GROUP_FRAMEWORK);
             EXPECT_TRUE(decodeBytes(bytes, info));
             EXPECT_NE(info.getAddress().getIpAddress(), nullptr);
             // The union itself is asked here, not the record around it: 10 characters and a 0
             // make 11. The capacity of 129 is the same as for a new union with no active member,
             // so that figure does not depend on a switch having happened.
             return info.getAddress().getRequiredStringBufferSize(actual);
         },
         11, 129},
        {"ServerInstanceInfo with two messages",
         [](bool actual) {
             // The actual figure is 11 for the host, 6 for "first" and 8 for "second!", 25 in all.
             // An empty string elsewhere in the record would have added 1. Capacity is the union's
             // 129 plus 2 x 1025 for the two list entries, which gives 2179.
             std::vector<uint8_t> bytes =
                 vexortest::ServerInstanceInfoPayload("0123456789", 1, 2, false, {"first", "second!"});
             ServerInstanceInfo info(MEM_GROUP_FRAMEWORK);
             EXPECT_TRUE(decodeBytes(bytes, info));
             EXPECT_EQ(info.getMessages().vectorSize(), 2u);
             return info.getRequiredStringBufferSize(actual);
         },
         11 + 6 + 8, 2179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size(true), c.actual) << "actual mode";
        EXPECT_EQ(c.size(false), c.capacity) << "capacity mode";
    }
}

// Index 127 means that no alternative is active, and an index outside the alternatives ends there
// as well.
TEST_F(GeneratedRecordsTest, UnionCases) {
    struct Case {
        const char* name;
        // The action runs on a union that already holds an address with the host "host", so a
        // reset, a clear and a no-op can be told apart. In copyInto the object called is the
        // source and the argument is the target.
        std::function<void(ServerAddress&)> act;
        uint32_t index;
        // Whether the text "host" survives the action. It matters only where index 0 stays active;
        // otherwise there is no address to ask.
        bool hostKept;
    } cases[] = {
        {"new", [](ServerAddress&) {}, 127, false},
        {"re-switching to the active member resets it", [](ServerAddress& u) { u.switchActiveMember(0); }, 0, false},
        {"index 5 of two alternatives", [](ServerAddress& u) { u.switchActiveMember(5); }, 127, false},
        {"copying an empty union clears the target",
         [](ServerAddress& u) { ServerAddress(MEM_GROUP_FRAMEWORK).copyInto(u, true); }, 127, false},
        {"copying into itself keeps it", [](ServerAddress& u) { u.copyInto(u, true); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A union holding an IpAddress with a host name, decoded from hand-written bytes.
        std::vector<uint8_t> bytes = vexortest::ServerInstanceInfoPayload("host", 1, 2, false);
        ServerInstanceInfo info(MEM_GROUP_FRAMEWORK);
        ASSERT_TRUE(decodeBytes(bytes, info));
        // The cast gives write access to the union in place, inside the record that owns it, so
        // the action works on the decoded member and not on a copy.
        ServerAddress& address = const_cast<ServerAddress&>(info.getAddress());
        // This row needs a union that never had a member, so it is picked out by its name and
        // leaves before the action runs. Under another name it would meet the decoded union, whose
        // index is 0 and not 127.
        if (std::string(c.name) == "new") {
            ServerAddress fresh(MEM_GROUP_FRAMEWORK);
            EXPECT_EQ(fresh.getActiveMemberIndex(), 127u);
            RecordingVisitor recorder;
            fresh.visit(recorder, fresh);
            EXPECT_TRUE(recorder.calls.empty()) << "no visit at 127";
            continue;
        }
        c.act(address);
        EXPECT_EQ(address.getActiveMemberIndex(), c.index);
        const Redirector::IpAddress* ip = address.getIpAddress();
        EXPECT_EQ(ip != nullptr, c.index == 0);
        // Asking for the alternative that is not active gives null, also while the address is
        // active. The host is read after this call, so a getter that switched the member would
        // show up there as well.
        EXPECT_EQ(address.getXboxServerAddress(), nullptr) << "no getter switches the member";
        if (ip) {
            EXPECT_EQ(std::string(ip->getHostname()), c.hostKept ? "host" : "");
        }
    }
}

// Names are parsed without regard to case, as "external_ipport" shows. "UNKNOWN" is what the
// conversion to text gives for a value without a name, and it is refused when parsed, so that text
// does not make the round trip.
TEST_F(GeneratedRecordsTest, EnumCases) {
    using Redirector::ServerAddressType;
    struct Case {
        const char* text;
        bool found;
        ServerAddressType value;
    } cases[] = {
        {"external_ipport", true, Redirector::EXTERNAL_IPPORT},
        {"XBOX_SERVER_ADDRESS", true, Redirector::XBOX_SERVER_ADDRESS},
        {"UNKNOWN", false, Redirector::XBOX_SERVER_ADDRESS},
        {"OTHER", false, Redirector::XBOX_SERVER_ADDRESS},
        {nullptr, false, Redirector::XBOX_SERVER_ADDRESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // The start value differs from the one the first row expects, so a successful parse must
        // really write. The refused rows expect this start value back.
        ServerAddressType value = Redirector::XBOX_SERVER_ADDRESS;
        EXPECT_EQ(Redirector::ParseServerAddressType(c.text, value), c.found);
        EXPECT_EQ(value, c.value) << "a refused name leaves the variable as it was";
    }
    EXPECT_STREQ(Redirector::ServerAddressTypeToString(Redirector::INTERNAL_IPPORT), "INTERNAL_IPPORT");
    EXPECT_STREQ(Redirector::ServerAddressTypeToString(static_cast<ServerAddressType>(7)), "UNKNOWN");
}

TEST_F(GeneratedRecordsTest, ActualModeCloneIsTheRecordPlusOneBlock) {
    ServerInstanceRequest request(MEM_GROUP_FRAMEWORK);
    request.setName("service");
    request.setPlatform("linux");
    request.setEnvironment(Redirector::ENVIRONMENT_STEST);
    // The count is taken after the setters, so whatever storage they use is left out of the
    // difference.
    const int before = mAllocator.mAllocs;
    ServerInstanceRequest* copy = request.clone(MEM_GROUP_FRAMEWORK, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(mAllocator.mAllocs - before, 2) << "the record and one string block";
    EXPECT_STREQ(copy->getName(), "service");
    EXPECT_STREQ(copy->getEnvironment(), "stest");

    const int beforeSet = mAllocator.mAllocs;
    // A block sized in actual mode has no spare room for a longer text, so the new name moves out
    // to storage of its own. The block has to live on, because the platform and the other strings
    // still point into it.
    EXPECT_TRUE(copy->setName("another service"));
    EXPECT_EQ(mAllocator.mAllocs - beforeSet, 1) << "only the changed string takes storage of its own";
    EXPECT_STREQ(copy->getName(), "another service");
    EXPECT_STREQ(copy->getPlatform(), "linux") << "the others stay in the block";

    const int beforeSelf = mAllocator.mAllocs;
    // Source and target are one object here. A copy that released the target's texts first would
    // then read from freed storage.
    copy->copyInto(*copy, true);
    EXPECT_EQ(mAllocator.mAllocs, beforeSelf) << "copying a record into itself does nothing";
    EXPECT_STREQ(copy->getPlatform(), "linux");
    destroyInGroup(MEM_GROUP_FRAMEWORK, copy);

    // The cast selects the overload that takes an allocator instead of a memory group. Without an
    // allocator the clone is null, so callers must check the result.
    EXPECT_EQ(request.clone(static_cast<QX::Allocator::ICoreAllocator*>(nullptr), true), nullptr);
}

// The platform holds 16 characters. The 17th makes the setter return false, but the first 16 have
// replaced the old text by then, so false does not mean that nothing changed. A null pointer sets
// the empty text and counts as fitting.
TEST_F(GeneratedRecordsTest, StringSettersSayWhetherTheTextFitted) {
    ServerInstanceRequest request(MEM_GROUP_FRAMEWORK);
    EXPECT_TRUE(request.setPlatform(std::string(16, 'p').c_str()));
    EXPECT_FALSE(request.setPlatform(std::string(17, 'q').c_str()));
    EXPECT_EQ(std::string(request.getPlatform()), std::string(16, 'q')) << "the cut stays";
    EXPECT_TRUE(request.setPlatform(nullptr));
    EXPECT_STREQ(request.getPlatform(), "");
}

// The text cannot be worked out from the constant's name: CONNECTIONPROFILE_STANDARD_CLIENT is
// "standardInsecure". The strings are compared by content, since equal text need not mean equal
// pointers.
TEST_F(GeneratedRecordsTest, TextConstants) {
    const std::pair<const char*, const char*> constants[] = {
        {Redirector::ENVIRONMENT_SDEV, "sdev"},
        {Redirector::ENVIRONMENT_PROD, "prod"},
        {Redirector::CONNECTIONPROFILE_STANDARD_CLIENT, "standardInsecure"},
        {Redirector::CONNECTIONPROFILE_XBOX360_CLIENT_SECURE, "xbox360Secure"},
    };
    for (const auto& constant : constants)
        EXPECT_STREQ(constant.first, constant.second);
}

namespace {

// Fills a record tree through visit alone: every list of records or strings
// gets `count` entries down to `depth` levels of lists, every string a short
// text, every union its first alternative.
class FillingVisitor : public RecordingVisitor {
public:
    // With texts off, strings are left alone while lists and unions are still set up, which is
    // enough for capacity figures. The overloads not replaced here, such as those for integers,
    // still come from the base visitor through the using line.
    FillingVisitor(uint32_t count, uint32_t depth, bool texts) : mCount(count), mDepth(depth), mTexts(texts) {}
    bool visit(Tdf& root, Tdf& parent, uint32_t tag, TdfVectorBase& value, const TdfVectorBase&) override {
        // At the limit a list is left as it is, and true lets the visit go on to the next member.
        // With a depth of 1, lists inside the elements of a list stay untouched.
        if (mLevel >= mDepth)
            return true;
        ++mLevel;
        // The entries must exist before they can be visited, so the list is sized first and walked
        // second. The walk comes back into this visitor for what the entries hold.
        value.initVector(mCount);
        value.visitMembers(*this, root, parent, tag, value);
        // The level is undone after the walk, so the next list beside this one gets the same depth
        // to work with.
        --mLevel;
        return true;
    }
    bool visit(Tdf&, Tdf&, uint32_t, TdfStringBase& value, const TdfStringBase&, const char*) override {
        // The number goes up with each string filled, so the texts are t1, t2 and so on in
        // visiting order, and a test can tell from a text which member it sits in.
        if (mTexts)
            value.set(("t" + std::to_string(++mText)).c_str());
        return true;
    }
    bool visit(Tdf& root, Tdf&, uint32_t, Tdf& value, const Tdf&) override {
        // The root stays the same all the way down, while the record being entered becomes the
        // parent of its members.
        value.visit(*this, root, value);
        return true;
    }
    bool visit(Tdf& root, Tdf&, uint32_t, TdfUnion& value, const TdfUnion&) override {
        // A new union has no active member, and visiting it then does nothing, so an alternative
        // must be chosen before the visit.
        value.switchActiveMember(0);
        value.visit(*this, root, value);
        return true;
    }
    using RecordingVisitor::visit;

private:
    uint32_t mCount;
    uint32_t mDepth;
    bool mTexts;
    uint32_t mLevel = 0;
    uint32_t mText = 0;
};

// Reads a member by its tag through a visit. The result starts at 0, so the -1 expected by the
// caller can only come from a member that was really found.
int32_t instanceValue1(Redirector::ServerInstance& instance) {
    struct Reader : RecordingVisitor {
        int32_t found = 0;
        using RecordingVisitor::visit;
        bool visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t) override {
            if (tag == (0xA64000u << 8))
                found = value;
            return true;
        }
    } reader;
    instance.visit(reader, instance);
    return reader.found;
}

}  // namespace

TEST_F(GeneratedRecordsTest, ServerListFigures) {
    Redirector::ServerInfoData info(MEM_GROUP_FRAMEWORK);
    Redirector::ServerInstance& master = const_cast<Redirector::ServerInstance&>(info.getMasterInstance());
    EXPECT_EQ(instanceValue1(master), -1) << "the constructor sets -1";
    EXPECT_EQ(info.getRequiredStringBufferSize(false), 1607u);
    FillingVisitor endpoints(2, 1, false);
    // Two entries are added and no text is set, yet the capacity figure grows by 2 x 132 = 264,
    // from 1607 to 1871.
    master.visit(endpoints, master);
    EXPECT_EQ(info.getRequiredStringBufferSize(false), 1871u) << "1093 + 514 + 2 x 132";
    EXPECT_EQ(Redirector::ServerListResponse(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(false), 0u);
    EXPECT_EQ(Redirector::ServerListRequest(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(false), 1028u);
}

// Equal encodings stand for equal contents here, which spares the test a comparison member by
// member through lists, unions and nested records.
TEST_F(GeneratedRecordsTest, ServerListTreeClonesToTheSameEncodingInBothModes) {
    Redirector::ServerListResponse list(MEM_GROUP_FRAMEWORK);
    FillingVisitor filler(2, 5, true);
    list.visit(filler, list);
    bool ok = false;
    const std::vector<uint8_t> original = VexorTest::encodeRecord(list, &ok);
    ASSERT_TRUE(ok);
    // An empty tree would also encode the same before and after cloning, so the size check makes
    // sure that there is something to compare.
    ASSERT_GT(original.size(), 1000u) << "the tree is filled down to the addresses";
    for (bool onlyNeeded : {true, false}) {
        SCOPED_TRACE(onlyNeeded ? "actual mode" : "capacity mode");
        Redirector::ServerListResponse* copy = list.clone(MEM_GROUP_FRAMEWORK_TEMP, onlyNeeded);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(VexorTest::encodeRecord(*copy, &ok), original);
        EXPECT_TRUE(ok);
        destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, copy);
    }
}

namespace {

// The printer callback receives a line and no context, so the lines are gathered in a global. It
// keeps its contents between uses and must be cleared before an encoder prints.
std::vector<std::string> gPrinted;
void collectPrinted(const char* line) { gPrinted.push_back(line); }

}  // namespace

TEST_F(GeneratedRecordsTest, PreAuthRequestGoldenBytes) {
    Util::PreAuthRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    // Integers go out with the high byte first, so 0x656E5553 becomes 65 6E 55 53. The client type
    // is zero and is still written, as four zero bytes.
    request.getClientData().setLocale(0x656E5553);
    request.getClientData().setClientType(CLIENT_TYPE_CONSOLE_USER);
    ClientInfo& info = request.getClientInfo();
    info.setVexorSDKVersion("2.11.5.3");
    info.setVexorSDKBuildDate("Dec 20 2010 15:07:55");
    info.setClientName("Vandrel");
    info.setClientSkuId("sku");
    info.setClientVersion("1.0.3");
    info.setTavvySDKVersion("7.7.0.0");
    info.setEnvironment("prod");
    info.setClientLocale(0x656E5553);
    info.setPlatform("iPhone");
    request.getFetchClientConfig().setConfigSection("VexorSDK");
    // A member is three tag bytes, a byte with the type in its high and the size in its low
    // nibble, and then the data. A string's size counts its terminating 0, so "Vandrel" has 18.
    // The build date needs 21 bytes, too many for a nibble, so the nibble is F and the size
    // follows as 15. A single 00 closes a record.
    const std::string expected =
        "8E 48 74 00 "                                   // ClientData
        "B2 1B A7 74 65 6E 55 53 "                       //   Locale
        "D3 9C 25 64 00 00 00 00 "                       //   ClientType
        "00 "
        "8E 9B A6 00 "                                   // ClientInfo
        "8B 39 2B 19 " + textHex("2.11.5.3") +
        "8B 4A 6D 1F 15 " + textHex("Dec 20 2010 15:07:55") +
        "8E CB B4 18 " + textHex("Vandrel") +
        "8F 3A F5 14 " + textHex("sku") +
        "8F 69 72 16 " + textHex("1.0.3") +
        "93 39 2B 18 " + textHex("7.7.0.0") +
        "96 ED 80 15 " + textHex("prod") +
        "B2 F8 C0 74 65 6E 55 53 "                       //   ClientLocale
        "B6 18 C0 11 00 "                                //   MacAddress: no address is known
        "C2 C8 74 17 " + textHex("iPhone") +
        "00 "
        "9A 38 F2 00 "                                   // FetchClientConfig
        "8E 6A 64 19 " + textHex("VexorSDK") +
        "00";
    EXPECT_EQ(VexorTest::encodeHex(request), VexorTest::expect(expected));
}

TEST_F(GeneratedRecordsTest, UtilStringBufferFigures) {
    Util::PostAuthResponse post(MEM_GROUP_FRAMEWORK);
    EXPECT_EQ(post.getRequiredStringBufferSize(false), 4231u) << "3653 + 578";
    // An empty string still needs its terminating 0, so the seven strings of a new record need
    // seven bytes.
    EXPECT_EQ(post.getRequiredStringBufferSize(true), 7u) << "seven empty strings";
    EXPECT_EQ(Util::PingResponse(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(false), 0u);
    EXPECT_EQ(Util::ClientData(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(false), 0u);
}

TEST_F(GeneratedRecordsTest, TextsUnderATagThatIsSecretElsewhereStayPrintable) {
    Util::PostAuthResponse post(MEM_GROUP_FRAMEWORK);
    FillingVisitor filler(1, 1, true);
    post.visit(filler, post);
    gPrinted.clear();
    uint8_t block[4096];
    RawBuffer buffer(block, sizeof(block));
    PrintEncoder encoder(&buffer, 1);
    encoder.setLinePrinter(collectPrinted);
    ASSERT_TRUE(encoder.encode(&buffer, &post));
    // The printed lines are joined before the search, so the result does not depend on where the
    // encoder breaks them.
    std::string printed;
    for (const std::string& line : gPrinted)
        printed += line;
    // The filler numbers the texts in tag order: the telemetry server's fifth text is t5, the ticker's second t7.
    EXPECT_NE(printed.find("\"t5\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"t7\""), std::string::npos) << printed;
}

TEST_F(GeneratedRecordsTest, UserSettingsMapCountsEachEntryAtItsCapacities) {
    // Sizes the map through visit alone, as the copier does.
    struct MapSizer : RecordingVisitor {
        using RecordingVisitor::visit;
        bool visit(Tdf&, Tdf&, uint32_t, TdfMapBase& value, const TdfMapBase&) override {
            // The three entries have empty keys and values, and still count 33 + 1025 = 1058 bytes
            // apiece in capacity mode.
            value.initMap(3);
            return true;
        }
    } sizer;
    Util::UserSettingsLoadAllResponse all(MEM_GROUP_FRAMEWORK);
    EXPECT_EQ(all.getRequiredStringBufferSize(false), 0u);
    all.visit(sizer, all);
    EXPECT_EQ(all.getRequiredStringBufferSize(false), 3174u) << "3 x (33 + 1025)";
    EXPECT_EQ(Util::UserSettingsLoadAllRequest(MEM_GROUP_FRAMEWORK).getRequiredStringBufferSize(false), 0u);
}

TEST_F(GeneratedRecordsTest, ClientMetricsAndFilterGoldenBytes) {
    ClientMetrics metrics(MEM_GROUP_FRAMEWORK_TEMP);
    metrics.setDeviceInfo("router");
    metrics.setStatus(UPNP_ENABLED);
    EXPECT_EQ(VexorTest::encodeHex(metrics),
              VexorTest::expect("D6 49 76 17 " + textHex("router") + "D7 3D 21 64 00 00 00 01"));

    // A1 is a list with one dimension, 02 its length and 00 the record type, given once for both
    // elements. Each element then closes with its own 00. The second result is never set and is
    // written as zero.
    const std::string filtered = "D2 CC F4 A1 02 00 "                              // FilteredTextList, 2 records
                                 "92 9C B4 64 00 00 00 01 D7 4E 34 14 " + textHex("***") + "00 "
                                 "92 9C B4 64 00 00 00 00 D7 4E 34 13 " + textHex("ok") + "00";
    Util::FilterUserTextResponse response(MEM_GROUP_FRAMEWORK_TEMP);
    Util::FilteredUserText* first = response.getFilteredTextList().pull_back();
    first->setResult(Util::FILTER_RESULT_OFFENSIVE);
    first->setFilteredText("***");
    Util::FilteredUserText* second = response.getFilteredTextList().pull_back();
    second->setFilteredText("ok");
    EXPECT_EQ(VexorTest::encodeHex(response), VexorTest::expect(filtered));

    // The same literal bytes are now decoded, so encoder and decoder are both held to the written
    // format and not merely to each other.
    std::vector<uint8_t> bytes = VexorTest::hexBytes(filtered);
    Util::FilterUserTextResponse decoded(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(bytes, decoded));
    ASSERT_EQ(decoded.getFilteredTextList().vectorSize(), 2u);
    EXPECT_EQ(decoded.getFilteredTextList()[0]->getResult(), Util::FILTER_RESULT_OFFENSIVE);
    EXPECT_STREQ(decoded.getFilteredTextList()[1]->getFilteredText(), "ok");
}

TEST_F(GeneratedRecordsTest, HandWrittenPreAuthResponseDecodes) {
    // In a map the type bytes for key and value stand in the first entry alone; later entries go
    // straight to their lengths. "servicePath" therefore starts with 0C, its 11 characters and the
    // 0. The ping sites are left out of the payload altogether.
    std::vector<uint8_t> bytes = VexorTest::hexBytes(
        "8E 99 33 A1 02 52 00 01 00 09 "                      // ComponentIds: 1, 9
        "8E FB A6 00 "                                         // Config
        "8E FB A6 C2 "                                         //   Config: two entries
        "1F 0F " + textHex("pingPeriodInMs") + "1F 05 " + textHex("5000") +
        "0C " + textHex("servicePath") + "02 " + textHex("x") +
        "00 "
        "C6 FC F3 00 "                                         // QosSettings
        "8B 7C 33 00 C3 38 40 11 00 C3 3C 00 52 00 00 CE E8 40 11 00 00 "  // no bandwidth site
        "B2 EC 00 52 00 0A "                                   //   NumLatencyProbes 10
        "CF 6A 64 74 00 00 00 00 "
        "00 "
        "CF 69 72 16 " + textHex("1.2.3"));                    // ServerVersion
    for (bool useStringBuffer : {false, true}) {
        SCOPED_TRACE(useStringBuffer ? "into one string block" : "into strings of their own");
        Util::PreAuthResponse reply(MEM_GROUP_FRAMEWORK_TEMP);
        ASSERT_TRUE(decodeBytes(bytes, reply, useStringBuffer));
        const auto& config = reply.getConfig().getConfig();
        ASSERT_EQ(config.size(), 2u);
        // The look-up takes a key of the map's own string type, so the text is wrapped first.
        auto ping = config.find(TdfString<65>("pingPeriodInMs", MEM_GROUP_FRAMEWORK_TEMP));
        ASSERT_NE(ping, config.end());
        EXPECT_STREQ(ping->second.c_str(), "5000");
        EXPECT_EQ(reply.getQosSettings().getNumLatencyProbes(), 10);
        EXPECT_TRUE(reply.getQosSettings().getPingSiteInfoByAliasMap().empty()) << "no ping sites";
        EXPECT_STREQ(reply.getServerVersion(), "1.2.3");
    }
}

TEST_F(GeneratedRecordsTest, HandWrittenServerInstanceInfoDecodes) {
    // The union has an index but no terminator of its own: the 00 after the port closes the
    // address record inside it. The port bytes 29 F8 are 0x29F8, which is 10744.
    std::vector<uint8_t> bytes = VexorTest::hexBytes(
        "86 49 32 D0 00 "                                      // Address: alternative 0
        "DA 1B 35 00 "                                         //   IpAddress
        "A2 FC F4 17 " + textHex("h.test") +                   //     Hostname
        "A7 00 00 74 7F 00 00 01 "                             //     Ip 127.0.0.1
        "C2 FC B4 52 29 F8 "                                   //     Port 10744
        "00 "
        "B7 39 F3 A1 02 1F 03 " + textHex("hi") + "04 " + textHex("bye") +  // Messages
        "CE 58 F5 21 01 "                                      // Secure
        "E2 4B B3 74 00 00 00 05");                            // InstanceInfoValue
    ServerInstanceInfo info(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(bytes, info));
    ASSERT_EQ(info.getAddress().getActiveMemberIndex(), 0u);
    const Redirector::IpAddress* address = info.getAddress().getIpAddress();
    ASSERT_NE(address, nullptr);
    EXPECT_STREQ(address->getHostname(), "h.test");
    EXPECT_EQ(address->getIp(), 0x7F000001u);
    EXPECT_EQ(address->getPort(), 10744);
    ASSERT_EQ(info.getMessages().size(), 2u);
    EXPECT_STREQ(info.getMessages()[0].c_str(), "hi");
    EXPECT_STREQ(info.getMessages()[1].c_str(), "bye");
    EXPECT_EQ(info.getSecure(), 1);
}

TEST_F(GeneratedRecordsTest, EmptyListOrMapLastInANestedRecordStillDecodes) {
    // The encoder leaves the empty map out, so the nested record ends right after its header.
    Util::PreAuthResponse empty(MEM_GROUP_FRAMEWORK_TEMP);
    std::vector<uint8_t> bytes = VexorTest::encodeRecord(empty);
    Util::PreAuthResponse back(MEM_GROUP_FRAMEWORK_TEMP);
    // Starting at -1 shows that the decode really wrote the count, since 0 is also what a
    // forgotten counter would hold.
    int32_t errors = -1;
    EXPECT_TRUE(decodeBytes(bytes, back, false, &errors)) << "an absent member keeps its default";
    EXPECT_EQ(errors, 0);
}
