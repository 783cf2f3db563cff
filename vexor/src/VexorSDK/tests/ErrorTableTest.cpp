/*
 * Checks the SDK's error table and the small conversions around it. The row list is expanded into
 * a local table and each row is compared with the name lookup and with its constant, while a
 * second table spot-checks names and descriptions by exact code. The remaining tests turn a
 * frame's code into an error and convert internet addresses to and from dotted text.
 */
#include "VexorSDK/internetaddress.h"
#include "VexorSDK/vexorerrors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Vexor::ErrorHelp;

// The constants keep their rows' spellings, misspellings included.
static_assert(static_cast<uint32_t>(Vexor::GAMEMANGER_ERR_MACHINE_ID_LIST_EMPTY) == 0x01300004u, "game manager row");
// The low half of a code is the component and the high half the number within it: 0x00140007 is
// number 0x14 of component 7.
static_assert(static_cast<uint32_t>(Vexor::STATS_ERR_INAVLID_OPERATION) == 0x00140007u, "stats row");
static_assert(static_cast<uint32_t>(Vexor::ARSON_ERR_COMMERCEINFO_BILLING_SYSTEM) == 0x00190020u, "arson row");
static_assert(static_cast<uint32_t>(Vexor::SDK_ERR_TV_VERSION_MISMATCH) == 0x801a0000u, "SDK codes are negative");
static_assert(Vexor::SDK_ERR_NO_MEM < 0, "SDK codes read as signed are negative");

TEST(ErrorHelp, RowsPerComponent) {
    // One table walked by one loop: a pair of assertions per row written out
    // would make a function that takes minutes to compile instrumented.
    struct Row {
        const char* name;
        uint32_t code;
        uint32_t constant;
    };
    // Including the row list with this macro turns each entry into its name as text, its listed
    // code and the value of the constant of that name. The description is dropped here.
    static const Row kRows[] = {
#define VEXOR_ERROR_NO_TEXT nullptr
#define VEXOR_ERROR_ROW(name, code, description) \
    {#name, static_cast<uint32_t>(code), static_cast<uint32_t>(Vexor::name)},
#include "VexorSDK/vexorerrorrows.inc"
#undef VEXOR_ERROR_ROW
#undef VEXOR_ERROR_NO_TEXT
    };
    std::map<uint32_t, int> rows;
    for (const Row& row : kRows) {
        // Counts by the low half. Codes such as 0x40050000 and 0x801a0000 have a low half of 0, so
        // they are counted under 0x0000 together with ERR_OK.
        ++rows[row.code & 0xFFFFu];
        EXPECT_STREQ(ErrorHelp::getErrorName(static_cast<Vexor::VexorError>(row.code)), row.name);
        EXPECT_EQ(row.constant, row.code) << row.name;
    }
    const std::map<uint32_t, int> expected = {
        {0x0000, 35}, {0x0001, 43}, {0x0003, 1},  {0x0004, 63}, {0x0005, 9},  {0x0006, 8},
        {0x0007, 22}, {0x0009, 11}, {0x000a, 2},  {0x000b, 40}, {0x000c, 20}, {0x000d, 38},
        {0x000e, 7},  {0x000f, 9},  {0x0014, 29}, {0x0015, 24}, {0x0016, 4},  {0x0017, 7},
        {0x0018, 17}, {0x0019, 16}, {0x001b, 1},  {0x0020, 25}, {0x7802, 13},
    };
    // Comparing whole maps also catches a component that is missing or one that is not expected; a
    // new row needs its count raised above.
    EXPECT_EQ(rows, expected) << "rows per component id, as the component table lists them";
}

TEST(ErrorHelp, NamesAndDescriptionsByExactCode) {
    // A null description asks only that the text is something other than "UKNOWN". An empty string
    // is compared exactly, which keeps a row with an empty text apart from a code without a row.
    struct Case {
        uint32_t code;
        const char* name;
        const char* description;
    } cases[] = {
        {0x00000000, "ERR_OK", "UKNOWN"},
        {0x40050000, "ERR_TIMEOUT", "Command timed out."},
        {0x40050001, "UKNOWN", "UKNOWN"},
        {0x00050005, "REDIRECTOR_CLIENT_NOT_COMPATIBLE", ""},
        {0x00010000, "UKNOWN", "UKNOWN"},
        {0x00020004, "GAMEMANAGER_ERR_INVALID_GAME_ID",
         "The vexorServer wasn't able to find a game with the supplied gameId."},
        {0x00020007, "STATS_ERR_INVALID_LEADERBOARD_ID", nullptr},
        {0x801a0000, "SDK_ERR_TV_VERSION_MISMATCH", nullptr},
        {0x800e0000, "SDK_ERR_SERVER_DISCONNECT", "The server disconnected or the TCP connection timed out."},
        {0xFFFFFFFF, "UKNOWN", "UKNOWN"},
        {0x00010004, "GAMEMANAGER_ERR_INVALID_GAME_SETTINGS", nullptr},
        {0x000a7802, "ACCESS_GROUP_ERR_INVALID_GROUP", nullptr},
        {0x00100007, "STATS_ERR_BAD_SCOPE_INFO", "Scope defination is not right."},
        {0x00160007, "STATS_ERR_BAD_PERIOD_COUNTER", "Invalid period counter is supplied"},
        // Each text with the code its name gives: not found, then duplicate.
        {0x00060019, "ASSOCIATIONLIST_MEMBER_NOT_FOUND_IN_THE_LIST",
         "Some member(s) in the req is(are) not found in the association list."},
        {0x00070019, "ASSOCIATIONLIST_MEMBER_DUPLICATE", "Some member(s) in the req are duplicate."},
    };
    for (const Case& c : cases) {
        Vexor::VexorError error = static_cast<Vexor::VexorError>(c.code);
        EXPECT_STREQ(ErrorHelp::getErrorName(error), c.name) << std::hex << c.code;
        if (c.description)
            EXPECT_STREQ(ErrorHelp::getErrorDescription(error), c.description) << std::hex << c.code;
        else
            EXPECT_STRNE(ErrorHelp::getErrorDescription(error), "UKNOWN") << "every row but ERR_OK has a text";
    }
}

TEST(ErrorHelp, NamesAreExactLetterForLetter) {
    bool foundMisspelled = false;
    for (uint32_t number = 1; number < 0x400; ++number) {
        // Walks numbers 1 to 0x3FF of component 4 by building each code from its halves. The row
        // sought is number 0x130, giving 0x01300004.
        std::string name = ErrorHelp::getErrorName(static_cast<Vexor::VexorError>((number << 16) | 4));
        if (name == "GAMEMANGER_ERR_MACHINE_ID_LIST_EMPTY")
            foundMisspelled = true;
    }
    EXPECT_TRUE(foundMisspelled) << "the game manager's row keeps its spelling";
}

// For component 4, code 0 stays 0 and 0x0003 is joined with the component to 0x00030004, but
// 0x4005 becomes 0x40050000 with no component in its low half.
TEST(ErrorHelp, FrameCodesBecomeErrors) {
    EXPECT_EQ(Vexor::errorFromFrameCode(0, 4), 0);
    EXPECT_EQ(static_cast<uint32_t>(Vexor::errorFromFrameCode(0x4005, 4)), 0x40050000u);
    EXPECT_EQ(static_cast<uint32_t>(Vexor::errorFromFrameCode(0x0003, 4)), 0x00030004u);
}

TEST(InternetAddress, DottedTextBothWays) {
    char text[256];
    EXPECT_STREQ(Vexor::InternetAddress(0xC0A80101, 0).asString(text, sizeof(text)), "192.168.1.1");
    EXPECT_STREQ(Vexor::InternetAddress().asString(text, sizeof(text)), "0.0.0.0");
    char exact[16];
    EXPECT_STREQ(Vexor::InternetAddress(0xFFFFFFFF, 0).asString(exact, sizeof(exact)), "255.255.255.255");
    char small[15];
    EXPECT_STREQ(Vexor::InternetAddress(0xFFFFFFFF, 0).asString(small, sizeof(small)), "")
        << "a text that does not fit leaves the empty text";

    Vexor::InternetAddress address;
    address.setIpAndPort("10.0.0.2", 80);
    EXPECT_EQ(address.getIp(), 0x0A000002u);
    EXPECT_EQ(address.getPort(), 80);
    EXPECT_STREQ(address.asString(text, sizeof(text)), "10.0.0.2");
    address.setIpAndPort("not an address", 1);
    EXPECT_FALSE(address.isValid());
}

}  // namespace
