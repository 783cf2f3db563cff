// Scope keys of stat values: units built into bounded buffers and parsed back
// into name-value pairs, with the cuts at 31 characters and at the 99
// characters of a key that parsing reads.
#include "VexorSDK/statsapi/scope.h"

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vexor::Stats::ScopeNameValue;
using Vexor::Stats::ScopeNameValueList;
typedef std::vector<std::pair<std::string, std::string>> Pairs;

class StatScopeTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(mAllocator.live(), 0u) << "every pair and text freed"; }
    Pairs parse(const char* key) {
        ScopeNameValueList list(Vexor::MEM_GROUP_STATS, "test::pairs");
        Vexor::Stats::genScopeValueListFromKey(key, list);
        Pairs pairs;
        for (const ScopeNameValue* pair : list)
            pairs.emplace_back(pair->mScopeName, pair->mScopeValue);
        Vexor::Stats::freeScopeValueList(list);
        return pairs;
    }

    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mDefault{&mAllocator};
};

TEST_F(StatScopeTest, BuildsUnitsIntoBoundedBuffers) {
    char season[] = "season", three[] = "3", mode[] = "mode", total[] = "total";
    ScopeNameValue first{season, three};
    ScopeNameValue second{mode, total};
    ScopeNameValueList list(Vexor::MEM_GROUP_STATS, "test::pairs");
    list.push_back(&first);
    list.push_back(&second);
    ScopeNameValueList empty(Vexor::MEM_GROUP_STATS, "test::empty");
    struct Case {
        const char* name = "";
        const char* before = "";
        uint32_t size = 0;
        const ScopeNameValueList* pairs = nullptr;
        bool result = false;
        const char* after = "";
    };
    const Case cases[] = {
        {"two units", "", 1024, &list, true, "season;3|mode;total"},
        {"appends", "x|", 1024, &list, true, "x|season;3|mode;total"},
        {"cut at the buffer", "", 8, &list, true, "season;"},
        {"empty list", "keep", 1024, &empty, true, "keep"},
        {"null list", "keep", 1024, nullptr, false, "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[1024];
        std::strcpy(buffer, c.before);
        EXPECT_EQ(Vexor::Stats::genStatValueMapKeyForUnitMap(c.pairs, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.after);
    }
    EXPECT_FALSE(Vexor::Stats::genStatValueMapKeyForUnit("a", "b", nullptr, 8));

    // The map form follows the map's order, which ignores letter case.
    Vexor::Stats::ScopeNameValueMap map(&mAllocator, Vexor::MEM_GROUP_STATS, "test::map");
    map.insert({Vexor::TdfString<33>("b", Vexor::MEM_GROUP_STATS), Vexor::TdfString<33>("2", Vexor::MEM_GROUP_STATS)});
    map.insert({Vexor::TdfString<33>("A", Vexor::MEM_GROUP_STATS), Vexor::TdfString<33>("1", Vexor::MEM_GROUP_STATS)});
    char buffer[64] = "";
    EXPECT_TRUE(Vexor::Stats::genStatValueMapKeyForUnitMap(&map, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "A;1|b;2");
}

TEST_F(StatScopeTest, ParsesKeysIntoPairs) {
    const std::string name40(40, 'n');
    const std::string long31(31, 'n');
    std::string longKey = "a;1|" + std::string(120, 'z') + ";9";
    struct Case {
        std::string key;
        Pairs pairs;
    };
    const Case cases[] = {
        {"season;3|mode;total", {{"season", "3"}, {"mode", "total"}}},
        {"a;1|junk|b;2", {{"a", "1"}, {"b", "2"}}},
        {"a;1||b;2", {{"a", "1"}, {"b", "2"}}},
        {"a;1|b", {{"a", "1"}}},
        {"a;1|", {{"a", "1"}}},
        {"", {}},
        {";5", {{"", "5"}}},
        {"a;b;c", {{"a", "b;c"}}},
        {"season;?|mode;total", {{"season", "?"}, {"mode", "total"}}},
        {name40 + ";1|" + name40 + ";2", {{long31, "1"}, {long31, "2"}}},
        {longKey, {{"a", "1"}}},  // the long unit's separator lies beyond the 99 characters read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(parse(c.key.c_str()), c.pairs);
    }
}

}  // namespace
