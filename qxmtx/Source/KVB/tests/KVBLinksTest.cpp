/*
 * Checks how a link's query becomes a tracking record, which addresses may open, how the page
 * address is put together and which category lies under a touch. It needs no server, window or
 * clock: the functions get plain values and the tests share no state, so they can run in any
 * order. The table rows print their input on a failure, so a broken row names itself.
 */
#include "QXMTX_KVBLinks.h"

#include <gtest/gtest.h>

namespace {

using qxmtx::KVBLinkRecord;
using qxmtx::ParseKVBLinkQuery;

TEST(KVBLinks, TappedLinkRecordsItsEvent) {
    const struct {
        const char* query;
        int32_t event;
        int32_t key2;
        const char* value2;
    } cases[] = {
        {"p=123&ft=1", 30017, 13, "you"},
        {"p=123&sb=2", 30018, 15, "2"},
        {"p=123", 30002, 13, "you"},
        {"p=123&sb=0", 30002, 13, "you"},
        {"p=123&ft=0&sb=3", 30018, 15, "3"},
        {"p=123&ft=yes", 30017, 13, "you"},
    };
    for (const auto& c : cases) {
        const auto record = KVBLinkRecord(ParseKVBLinkQuery(c.query), "you");
        EXPECT_EQ(record.event, c.event) << c.query;
        EXPECT_EQ(record.keyType1, 12) << c.query;
        EXPECT_EQ(record.value1, "123") << c.query;
        EXPECT_EQ(record.keyType2, c.key2) << c.query;
        EXPECT_EQ(record.value2, c.value2) << c.query;
    }
}

TEST(KVBLinks, QueryItemsWithoutExactlyTwoPartsAreIgnored) {
    // "p=1=2" and "ft==1" split into three parts, "cat" into one, and none of them counts. The
    // later "cat=hot" still arrives, so a bad item must not end the parse.
    const auto parsed = ParseKVBLinkQuery("p=1=2&cat&sb=&&ft==1&cat=hot");
    EXPECT_EQ(parsed.productId, "") << "p=1=2 has three parts";
    EXPECT_FALSE(parsed.featured);
    EXPECT_EQ(parsed.category, "hot");
    EXPECT_EQ(parsed.sidebar, 0);
}

TEST(KVBLinks, OnlyWebAddressesOpen) {
    EXPECT_TRUE(qxmtx::IsKVBOpenableAddress("https://example.invalid/x"));
    EXPECT_TRUE(qxmtx::IsKVBOpenableAddress("http://example.invalid/x"));
    EXPECT_FALSE(qxmtx::IsKVBOpenableAddress("file:///etc/passwd"));
    EXPECT_FALSE(qxmtx::IsKVBOpenableAddress("tel:123"));
    EXPECT_FALSE(qxmtx::IsKVBOpenableAddress("javascript:back()"));
}

TEST(KVBLinks, PhoneAddressEndsWithTheCategoryAndTabletHasNone) {
    qxmtx::TKVBPageParams params;
    params.server = "https://kvb.example.invalid";
    params.gameId = 77;
    params.language = "de";
    params.country = "DE";
    params.deviceId = "dev&1";
    params.sellId = 1001;
    params.width = 320;
    params.height = 480;
    params.hardwareId = 5;
    params.category = "you";
    EXPECT_EQ(qxmtx::KVBPageAddress(params),
              "https://kvb.example.invalid/w5pane-iphone-gameframe/moregames.jsp?gameid=77&gamelocale=de&country=DE"
              "&udid=dev%261&sellid=1001&width=320&height=480&deviceId=5&cat=you");
    // The category is still "you" here, so its absence comes from the device kind alone.
    params.phone = false;
    const std::string tablet = qxmtx::KVBPageAddress(params);
    EXPECT_EQ(tablet.find("cat="), std::string::npos) << tablet;
    EXPECT_EQ(tablet.substr(tablet.size() - 11), "&deviceId=5");
}

TEST(KVBLinks, CategoryUnderATouch) {
    // Five categories share 320 points, 64 each: 63.9 is still index 0 and 64 begins index 1. The
    // right edge is outside, and index -1 must give an empty name, not a null one.
    const struct {
        float x;
        int index;
        const char* name;
    } cases[] = {{0, 0, "you"}, {64, 1, "new"}, {63.9f, 0, "you"}, {319, 4, "soon"}, {320, -1, ""}, {-1, -1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(qxmtx::KVBCategoryIndex(c.x, 320), c.index) << c.x;
        EXPECT_STREQ(qxmtx::KVBCategoryName(qxmtx::KVBCategoryIndex(c.x, 320)), c.name) << c.x;
    }
}

}  // namespace
