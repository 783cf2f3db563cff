// The online layer's bundle settings over the host's [bundle] section.
#include "online/client/BundleSettings.h"

#include "sal/platform/CHostSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using vdl::sal::CHostSettings;

class BundleSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { CHostSettings::Get().Clear(); }
    void bundle(const std::string& lines) {
        std::string text = "[bundle]\n" + lines;
        ASSERT_TRUE(CHostSettings::Get().Parse(text.c_str(), static_cast<uint32_t>(text.size())))
            << CHostSettings::Get().Error();
    }
};

TEST_F(BundleSettingsTest, SellIdByEditionAndIdentifier) {
    struct Case {
        const char* ipad;  // null: no key
        const char* identifier;
        int sellId;
        const char* logLine;  // "" when none
    };
    const Case cases[] = {
        {nullptr, "com.example.ashenpact2", 100, ""},
        {nullptr, "com.example.ashenpact2.row", 300, ""},
        {nullptr, "com.example.ashenpact2.apac", 200, ""},
        {"false", "com.example.ashenpact2.apac", 200, ""},
        {nullptr, "com.example.other", 100,
         "ERROR: CFBundleIdentifier not reconized: 'com.example.other'. Using 'com.example.ashenpact2'.\n"},
        {nullptr, "COM.EXAMPLE.ASHENPACT2.ROW", 100,
         "ERROR: CFBundleIdentifier not reconized: 'COM.EXAMPLE.ASHENPACT2.ROW'. Using 'com.example.ashenpact2'.\n"},
        {nullptr, nullptr, 100, "ERROR: CFBundleIdentifier not found: ''. Using 'com.example.ashenpact2'.\n"},
        {"1", "com.example.ashenpact2hd", 100, ""},
        {"true", "com.example.ashenpact2hd.row", 300, ""},
        // The edition flag is decided first: a phone identifier on the iPad falls back.
        {"1", "com.example.ashenpact2.apac", 100,
         "ERROR: CFBundleIdentifier not reconized: 'com.example.ashenpact2.apac'. Using 'com.example.ashenpact2hd'.\n"},
        {"yes", nullptr, 100,
         "ERROR: CFBundleIdentifier not found: ''. Using 'com.example.ashenpact2'.\n"
         "ERROR: CFBundleIdentifier not reconized: 'com.example.ashenpact2'. Using 'com.example.ashenpact2hd'.\n"},
    };
    for (const Case& c : cases) {
        std::string lines = "VexorSellId_NAJP = 100\nVexorSellId_APAC = 200x\nVexorSellId_ROW = 300\n";
        if (c.ipad)
            lines += std::string("iPad = ") + c.ipad + "\n";
        if (c.identifier)
            lines += std::string("CFBundleIdentifier = ") + c.identifier + "\n";
        bundle(lines);
        testing::internal::CaptureStdout();
        int sellId = GetSellId();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(sellId, c.sellId) << (c.ipad ? c.ipad : "-") << " " << (c.identifier ? c.identifier : "-");
        EXPECT_EQ(printed, c.logLine) << (c.identifier ? c.identifier : "-");
    }
}

TEST_F(BundleSettingsTest, IntegersStopAtTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"42", 42}, {"  7", 7}, {"-12", -12}, {"+5", 5}, {"123abc", 123}, {"abc", 0}, {"-", 0}, {"1 2", 1},
        {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        CHostSettings::Get().Clear();
        ASSERT_TRUE(CHostSettings::Get().Set(CHostSettings::SECTION_BUNDLE, "VexorSellId_ROW", c.text));
        EXPECT_EQ(vdl::GR4::VexorSellId_ROW(), c.value) << c.text;
    }
    CHostSettings::Get().Clear();
    EXPECT_EQ(vdl::GR4::VexorSellId_ROW(), 0) << "missing key";
    EXPECT_EQ(vdl::GR4::VexorSkuId(), nullptr);
    EXPECT_FALSE(vdl::GR4::IsIPadVersion());
}

TEST_F(BundleSettingsTest, EveryCallReadsTheSettingsAgain) {
    bundle("ServerEnvironment = stage\nVexorSkuId = sku-1\n");
    EXPECT_STREQ(vdl::GR4::VexorEnvironment(), "stage");
    EXPECT_STREQ(vdl::GR4::VexorEnvironment(), "stage");
    ASSERT_TRUE(CHostSettings::Get().Set(CHostSettings::SECTION_BUNDLE, "ServerEnvironment", "Stage"));
    EXPECT_STREQ(vdl::GR4::VexorEnvironment(), "Stage");
    EXPECT_STREQ(vdl::GR4::GetBundleStr("VexorSkuId"), "sku-1");
    EXPECT_EQ(vdl::GR4::GetBundleStr("VexorServiceName"), nullptr);
}

}  // namespace
