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
#include <random>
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

namespace {

// Heat bytes of one list member, written here from the format alone: tag,
// array type with one dimension, the element count, the element type once,
// then the elements.
void appendListHeader(std::vector<uint8_t>& out, uint32_t tag, uint32_t count, uint8_t elementType) {
    out.push_back(static_cast<uint8_t>(tag >> 16));
    out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    out.push_back(0xA1);
    if (count < 0x80) {
        out.push_back(static_cast<uint8_t>(count));
    } else if (count < 0x4000) {
        out.push_back(static_cast<uint8_t>(0x80 | (count >> 7)));
        out.push_back(static_cast<uint8_t>(count & 0x7F));
    } else {
        out.push_back(static_cast<uint8_t>(0x80 | (count >> 14)));
        out.push_back(static_cast<uint8_t>(0x80 | ((count >> 7) & 0x7F)));
        out.push_back(static_cast<uint8_t>(count & 0x7F));
    }
    out.push_back(elementType);
}

// Empty when the two are equal; else where they part, with a few bytes of each.
std::string firstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    if (at == actual.size() && at == expected.size())
        return "";
    auto around = [at](const std::vector<uint8_t>& bytes) {
        size_t end = at + 12 < bytes.size() ? at + 12 : bytes.size();
        return hexText(bytes.data() + at, end - at);
    };
    return "byte " + std::to_string(at) + " of " + std::to_string(actual.size()) + " (expected " +
           std::to_string(expected.size()) + "): " + around(actual) + " instead of " + around(expected);
}

template <typename T>
void fillIntegerList(std::mt19937& random, TdfPrimitiveVector<T>& list, uint32_t count, uint32_t tag, uint8_t type,
                     std::vector<uint8_t>& expected) {
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(static_cast<T>((uint64_t(random()) << 32) | random()));
    if (count == 0)
        return;
    appendListHeader(expected, tag, count, static_cast<uint8_t>((type << 4) | sizeof(T)));
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t bits = static_cast<uint64_t>(list[i]);
        for (int shift = 8 * (int(sizeof(T)) - 1); shift >= 0; shift -= 8)
            expected.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

}  // namespace

TEST_F(MemberLayoutTest, IntegerAndUnionListsWriteTheFormatBothWays) {
    std::mt19937 random(20270101);
    // Counts around the one-, two- and three-byte size forms.
    const uint32_t counts[] = {0, 1, 2, 3, 14, 15, 127, 128, 300, 0x3FFF, 0x4000};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Sample::Lists lists(MEM_GROUP_FRAMEWORK_TEMP);
        auto pick = [&]() { return counts[random() % (round < 50 ? 9 : 11)]; };
        std::vector<uint8_t> expected;
        fillIntegerList(random, lists.getSmall(), pick(), 0x86C100, HeatUtil::HEAT_TYPE_INT8, expected);
        fillIntegerList(random, lists.getOctets(), pick(), 0x86C200, HeatUtil::HEAT_TYPE_UINT8, expected);
        fillIntegerList(random, lists.getShorts(), pick(), 0x86C300, HeatUtil::HEAT_TYPE_INT16, expected);
        fillIntegerList(random, lists.getPorts(), pick(), 0x86C400, HeatUtil::HEAT_TYPE_UINT16, expected);
        fillIntegerList(random, lists.getInts(), pick(), 0x86C500, HeatUtil::HEAT_TYPE_INT32, expected);
        fillIntegerList(random, lists.getCounts(), pick(), 0x86C600, HeatUtil::HEAT_TYPE_UINT32, expected);
        fillIntegerList(random, lists.getLongs(), pick(), 0x86C700, HeatUtil::HEAT_TYPE_INT64, expected);
        fillIntegerList(random, lists.getIds(), pick(), 0x86C800, HeatUtil::HEAT_TYPE_UINT64, expected);
        // A list made with its two elements, each set or left zero.
        lists.getPair()[0] = static_cast<uint16_t>(random() % 2 ? random() : 0);
        lists.getPair()[1] = static_cast<uint16_t>(random());
        appendListHeader(expected, 0x86C900, 2, (HeatUtil::HEAT_TYPE_UINT16 << 4) | 2);
        for (uint32_t i = 0; i < 2; ++i) {
            expected.push_back(static_cast<uint8_t>(lists.getPair()[i] >> 8));
            expected.push_back(static_cast<uint8_t>(lists.getPair()[i]));
        }
        // Unions: the element type once, then per element its member index
        // and the member under the union's value tag.
        uint32_t options = random() % 4;
        if (options)
            appendListHeader(expected, 0x86CB00, options, HeatUtil::HEAT_TYPE_UNION << 4);
        for (uint32_t i = 0; i < options; ++i) {
            Sample::Choice* choice = lists.getOptions().pull_back();
            ASSERT_NE(choice, nullptr);
            const uint8_t valueTag[3] = {0xDA, 0x1B, 0x35};
            if (random() % 2) {
                int32_t number = static_cast<int32_t>(random());
                choice->setNumber(number);
                expected.insert(expected.end(), {0x00, valueTag[0], valueTag[1], valueTag[2], 0x64});
                for (int shift = 24; shift >= 0; shift -= 8)
                    expected.push_back(static_cast<uint8_t>(uint32_t(number) >> shift));
            } else {
                std::string text = "t" + std::to_string(random() % 1000);
                choice->setText(text.c_str());
                expected.insert(expected.end(), {0x01, valueTag[0], valueTag[1], valueTag[2],
                                                 static_cast<uint8_t>(0x10 | (text.size() + 1))});
                expected.insert(expected.end(), text.begin(), text.end());
                expected.push_back(0);
            }
        }
        bool tableOk = false;
        bool visitOk = false;
        EXPECT_EQ(firstDifference(encodeWith(lists, true, &tableOk), expected), "") << "the table writes the format";
        EXPECT_EQ(firstDifference(encodeWith(lists, false, &visitOk), expected), "")
            << "the visit functions write the format";
        EXPECT_TRUE(tableOk && visitOk);

        std::vector<uint8_t> storage = expected;
        Sample::Lists decoded(MEM_GROUP_FRAMEWORK_TEMP);
        EXPECT_TRUE(decodeWith(storage, decoded, true, false));
        EXPECT_EQ(firstDifference(encodeWith(decoded, true), expected), "") << "the bytes decode to the same lists";
    }
}

TEST_F(MemberLayoutTest, ABlockTooShortFailsTheSameThroughTheTableAndThroughVisit) {
    Sample::Lists lists(MEM_GROUP_FRAMEWORK_TEMP);
    Sample::Every every(MEM_GROUP_FRAMEWORK_TEMP);
    GameManager::CreateGameRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    Tdf* const records[] = {&lists, &every, &request};
    for (Tdf* record : records) {
        FillingVisitor filling;
        record->visit(filling, *record);
    }
    for (uint32_t i = 0; i < 200; ++i)
        lists.getPorts().push_back(static_cast<uint16_t>(i * 331));
    for (Tdf* record : records) {
        SCOPED_TRACE(record->getClassName());
        const std::vector<uint8_t> full = encodeWith(*record, true);
        ASSERT_FALSE(full.empty());
        for (uint32_t size = 0; size <= full.size(); ++size) {
            SCOPED_TRACE("block of " + std::to_string(size));
            std::vector<uint8_t> written[2];
            bool results[2];
            for (int way = 0; way < 2; ++way) {
                std::vector<uint8_t> block(size + 1, 0xEE);
                RawBuffer buffer(block.data(), size);
                HeatEncoder encoder;
                encoder.setUseMemberLayouts(way == 0);
                results[way] = encoder.encode(&buffer, record);
                EXPECT_EQ(block[size], 0xEE) << "nothing is written past the block";
                written[way].assign(buffer.data(), buffer.tail());
            }
            EXPECT_EQ(results[0], size == full.size()) << "only a block that holds every byte succeeds";
            EXPECT_EQ(results[0], results[1]);
            EXPECT_EQ(hex(written[0]), hex(written[1])) << "both ways write the same bytes before and after the failure";
        }
    }
}
