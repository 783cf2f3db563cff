// Member tables against the visit functions they stand in for: every
// generated record, filled in every member, must encode to the same bytes and
// decode to the same record either way; a record list decoded again keeps its
// elements only where that cannot show.
#include "accountdefines.h"
#include "associationlists.h"
#include "associationlistscomponent.h"
#include "authentication.h"
#include "authenticationcomponent.h"
#include "benchrecords.h"
#include "census.h"
#include "censusdata.h"
#include "censusdatacomponent.h"
#include "censusdatatype.h"
#include "entrycriteria.h"
#include "everykind.h"
#include "example.h"
#include "gamemanager.h"
#include "gamereporting.h"
#include "gamereportingcomponent.h"
#include "messagingcomponent.h"
#include "messagingtypes.h"
#include "metrics.h"
#include "playgroups.h"
#include "rooms.h"
#include "roomscomponent.h"
#include "playgroupscomponent.h"
#include "networkaddress.h"
#include "qosdatatypes.h"
#include "redirector.h"
#include "stats.h"
#include "statscomponent.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"
#include "usersessions.h"
#include "utilcomponent.h"
#include "utiltypes.h"
#include "wire.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordFillers.h"
#include "RecordingVisitor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Vexor;
using VexorTest::hexText;

namespace {

class MemberLayoutTest : public VexorTest::LeakCheckedTest {};

using VexorTest::FillingVisitor;

std::vector<uint8_t> encodeWith(const Tdf& record, bool useLayouts, bool* ok = nullptr) {
    RawBuffer buffer(64u);
    HeatEncoder encoder;
    encoder.setUseMemberLayouts(useLayouts);
    bool result = encoder.encode(&buffer, &record);
    if (ok)
        *ok = result;
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

bool decodeWith(std::vector<uint8_t>& storage, Tdf& record, bool useLayouts, bool useStringBuffer) {
    RawBuffer buffer(storage.data(), static_cast<uint32_t>(storage.size()));
    buffer.put(static_cast<uint32_t>(storage.size()));
    HeatDecoder decoder(nullptr, useStringBuffer, useStringBuffer ? static_cast<uint32_t>(storage.size()) : 0);
    decoder.setUseMemberLayouts(useLayouts);
    return decoder.decode(&buffer, &record);
}

std::string hex(const std::vector<uint8_t>& bytes) { return hexText(bytes.data(), bytes.size()); }

typedef const TdfRecordInfo* (*RegistryFunction)(uint32_t&);

const RegistryFunction kRegistries[] = {
    &Registry::accountdefinesRecords, &Registry::authenticationRecords,  &Registry::authenticationcomponentRecords,
    &Registry::benchrecordsRecords,   &Registry::censusRecords,          &Registry::censusdatatypeRecords,
    &Registry::entrycriteriaRecords,  &Registry::everykindRecords,       &Registry::exampleRecords,
    &Registry::gamemanagerRecords,
    &Registry::metricsRecords,        &Registry::networkaddressRecords,  &Registry::qosdatatypesRecords,
    &Registry::redirectorRecords,     &Registry::userdefinesRecords,     &Registry::userextendeddatatypesRecords,
    &Registry::usersessionsRecords,   &Registry::utilcomponentRecords,   &Registry::utiltypesRecords,
    &Registry::wireRecords,           &Registry::statsRecords,           &Registry::statscomponentRecords,
    &Registry::gamereportingRecords,  &Registry::gamereportingcomponentRecords,
    &Registry::associationlistsRecords, &Registry::associationlistscomponentRecords,
    &Registry::censusdataRecords,     &Registry::censusdatacomponentRecords,
    &Registry::wireRecords,           &Registry::messagingtypesRecords,  &Registry::messagingcomponentRecords,
    &Registry::playgroupsRecords,         &Registry::playgroupscomponentRecords,
    &Registry::roomsRecords,              &Registry::roomscomponentRecords,
};

}  // namespace

TEST_F(MemberLayoutTest, EveryRecordCodesTheSameThroughItsTableAndThroughVisit) {
    uint32_t records = 0;
    for (RegistryFunction registry : kRegistries) {
        uint32_t count = 0;
        const TdfRecordInfo* infos = registry(count);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(infos[i].name);
            ++records;
            Tdf* filled = infos[i].create(MEM_GROUP_FRAMEWORK_TEMP);
            ASSERT_NE(filled, nullptr);
            ASSERT_NE(filled->getMemberLayout(), nullptr) << "every generated record has a member table";
            FillingVisitor filling;
            filled->visit(filling, *filled);

            bool tableOk = false;
            bool visitOk = false;
            std::vector<uint8_t> bytes = encodeWith(*filled, true, &tableOk);
            std::vector<uint8_t> visited = encodeWith(*filled, false, &visitOk);
            EXPECT_TRUE(tableOk && visitOk);
            EXPECT_EQ(hex(bytes), hex(visited)) << "the table writes what the visit functions write";

            for (bool stringBuffer : {false, true}) {
                for (bool useLayouts : {true, false}) {
                    SCOPED_TRACE(std::string(useLayouts ? "table" : "visit") +
                                 (stringBuffer ? ", string buffer" : ", texts in the payload"));
                    std::vector<uint8_t> storage = bytes;
                    Tdf* fresh = infos[i].create(MEM_GROUP_FRAMEWORK_TEMP);
                    EXPECT_TRUE(decodeWith(storage, *fresh, useLayouts, stringBuffer));
                    EXPECT_EQ(hex(encodeWith(*fresh, false)), hex(bytes)) << "a decoded record writes its bytes again";
                    // Decoding again into the same record, lists of records included.
                    EXPECT_TRUE(decodeWith(storage, *fresh, useLayouts, stringBuffer));
                    EXPECT_EQ(hex(encodeWith(*fresh, false)), hex(bytes)) << "decoding twice gives the same record";
                    destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, fresh);
                }
            }

            // No member present: each takes its default the same way both ways.
            std::vector<uint8_t> none;
            Tdf* byTable = infos[i].create(MEM_GROUP_FRAMEWORK_TEMP);
            Tdf* byVisit = infos[i].create(MEM_GROUP_FRAMEWORK_TEMP);
            FillingVisitor fillTable, fillVisit;
            byTable->visit(fillTable, *byTable);
            byVisit->visit(fillVisit, *byVisit);
            decodeWith(none, *byTable, true, false);
            decodeWith(none, *byVisit, false, false);
            Tdf* blank = infos[i].create(MEM_GROUP_FRAMEWORK_TEMP);
            EXPECT_EQ(hex(encodeWith(*byTable, false)), hex(encodeWith(*byVisit, false)))
                << "absent members take the defaults the visit functions hand along";
            // Unions and variables keep what they held; everything else is as new.
            if (filled->getMemberLayout()->decodeSetsAll) {
                EXPECT_EQ(hex(encodeWith(*byTable, false)), hex(encodeWith(*blank, false)))
                    << "a record whose decode sets every member ends as a new one";
            }
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, blank);
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, byTable);
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, byVisit);
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, filled);
        }
    }
    EXPECT_GT(records, 100u) << "the registries were walked";
}

namespace {

// A device account list of `users` accounts with `personas` personas each.
std::vector<uint8_t> deviceAccounts(uint32_t users, uint32_t personas, const std::string& prefix) {
    auto header = [](uint32_t tag, uint32_t type, uint32_t size) {
        char text[32];
        snprintf(text, sizeof(text), "%02X %02X %02X %02X ", (tag >> 16) & 0xFF, (tag >> 8) & 0xFF, tag & 0xFF,
                 ((type << 4) | size) & 0xFF);
        return std::string(text);
    };
    auto element = [](uint32_t type) {
        char text[8];
        snprintf(text, sizeof(text), "%02X ", (type << 4) & 0xFF);
        return std::string(text);
    };
    using VexorTest::textHex;
    std::string text = header(0xD73CAC, 10, 1) + "0" + std::to_string(users) + " " + element(0);
    for (uint32_t user = 0; user < users; ++user) {
        std::string email = prefix + std::to_string(user);
        text += header(0xB61A6C, 1, email.size() + 1) + textHex(email);
        if (personas) {
            text += header(0xC2CCF4, 10, 1) + "0" + std::to_string(personas) + " " + element(0);
            for (uint32_t persona = 0; persona < personas; ++persona) {
                std::string name = prefix + std::to_string(user) + "." + std::to_string(persona);
                text += header(0x933BAD, 1, name.size() + 1) + textHex(name);
                text += header(0xC29900, 8, 8) + "00 00 00 00 00 00 00 0" + std::to_string(persona + 1) + " ";
                text += "00 ";
            }
        }
        text += "00 ";
    }
    return VexorTest::hexBytes(text);
}

}  // namespace

TEST_F(MemberLayoutTest, DeviceAccountsDecodedAgainKeepTheirBlocks) {
    Authentication::ListDeviceAccountsResponse reply(MEM_GROUP_FRAMEWORK_TEMP);
    struct Case {
        uint32_t users;
        uint32_t personas;
        bool allocates;
        const char* what;
    };
    const Case cases[] = {
        {4, 4, true, "the first decode makes the blocks"},
        {4, 4, false, "the same counts again: no allocation"},
        {3, 2, false, "fewer accounts and personas fit the blocks"},
        {3, 4, false, "back up to the persona blocks' count"},
        {4, 4, true, "an account made again makes its persona block"},
        {5, 4, true, "more accounts than the block holds"},
        {2, 0, false, "accounts without personas"},
        {2, 4, true, "personas again after their lists were emptied"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string prefix = "r" + std::to_string(round++) + "u";
        std::vector<uint8_t> bytes = deviceAccounts(c.users, c.personas, prefix);
        int before = mAllocator.mAllocs;
        ASSERT_TRUE(VexorTest::decodeBytes(bytes, reply));
        EXPECT_EQ(mAllocator.mAllocs != before, c.allocates) << mAllocator.mAllocs - before << " allocations";
        ASSERT_EQ(reply.getUserList().size(), c.users);
        for (uint32_t user = 0; user < c.users; ++user) {
            const Authentication::UserDetails& details = *reply.getUserList()[user];
            EXPECT_EQ(std::string(details.getEmail()), prefix + std::to_string(user));
        }
        std::vector<uint8_t> copy = bytes;
        Authentication::ListDeviceAccountsResponse fresh(MEM_GROUP_FRAMEWORK_TEMP);
        ASSERT_TRUE(VexorTest::decodeBytes(copy, fresh));
        EXPECT_EQ(hex(encodeWith(reply, true)), hex(encodeWith(fresh, true)))
            << "the record holds exactly what a new one decodes";
    }
}

TEST_F(MemberLayoutTest, ElementsHoldingAUnionOrVariableAreMadeNewOnEachDecode) {
    // First payload: one element with a union alternative, a variable record and a count.
    Sample::Picks full(MEM_GROUP_FRAMEWORK_TEMP);
    FillingVisitor filling;
    full.visit(filling, full);
    std::vector<uint8_t> first = encodeWith(full, true);
    // Second payload: two elements that hold the count only.
    std::vector<uint8_t> second =
        VexorTest::hexBytes("86 C0 00 A1 02 00  8C 00 00 74 00 00 00 05 00  8C 00 00 74 00 00 00 06 00");

    Sample::Picks reused(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeWith(first, reused, true, false));
    ASSERT_TRUE(decodeWith(second, reused, true, false));
    Sample::Picks fresh(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeWith(second, fresh, true, false));
    EXPECT_EQ(hex(encodeWith(reused, true)), hex(encodeWith(fresh, true)))
        << "no union alternative or variable record of the first decode survives into the second";
    ASSERT_EQ(reused.getEntries().size(), 2u);
    EXPECT_FALSE(reused.getEntries()[0]->getExtra().isValid());
    EXPECT_EQ(reused.getEntries()[0]->getCount(), 5u);
}
