#include "Heapster/AllocatorServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

using namespace QX::Allocator;

TEST(AllocatorServices, VersionIsOneSixteenOne) {
    EXPECT_EQ(GetVersion()->mMajor, 1);
    EXPECT_EQ(GetVersion()->mMinor, 16);
    EXPECT_EQ(GetVersion()->mPatch, 1);
    EXPECT_TRUE(CheckVersion(1, 16, 1));
    EXPECT_FALSE(CheckVersion(1, 16, 0));
    EXPECT_FALSE(CheckVersion(2, 16, 1));
}

TEST(AllocatorServices, PageSizeMatchesSystem) {
    EXPECT_EQ(GetPageSize(), static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}

TEST(AllocatorServices, DataPreviewLayout) {
    const unsigned char bytes[] = {0x41, 0x22, 0x0A};
    char text[16];
    char16_t wide[16];
    GetDataPreview(bytes, 3, text, wide, 16);
    const char expected[] = "41 22 0a\tA..   ";
    EXPECT_EQ(std::string(text), std::string(expected));
    EXPECT_EQ(text[15], 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wide[i], static_cast<char16_t>(static_cast<unsigned char>(expected[i]))) << i;
}

TEST(AllocatorServices, DataPreviewEmptyAndTiny) {
    char text[16];
    GetDataPreview("abc", 0, text, nullptr, 16);
    EXPECT_EQ(std::string(text), std::string(15, ' ')) << "no tab without data";
    char tiny[4] = {'x', 'x', 'x', 'x'};
    GetDataPreview("abc", 3, tiny, nullptr, 4);
    EXPECT_EQ(tiny[0], 0);
    char untouched = 'x';
    GetDataPreview("abc", 3, &untouched, nullptr, 0);
    EXPECT_EQ(untouched, 'x');
}

TEST(AllocatorServices, DataPreviewCharacterRules) {
    // 0x7F is shown only in the wide output; bytes >= 0x80 are '.' in both.
    const unsigned char bytes[] = {0x7F, 0x80, 0x27, 0x20};
    char text[32];
    char16_t wide[32];
    GetDataPreview(bytes, 4, text, wide, 32);
    // n = min((32 - 2) / 4, 4) = 4: characters start at 12.
    EXPECT_EQ(std::string(text, 16), "7f 80 27 20\t... ");
    EXPECT_EQ(wide[12], u'\x7f');
    EXPECT_EQ(wide[13], u'.');
    EXPECT_EQ(wide[14], u'.');
    EXPECT_EQ(wide[15], u' ');
}

TEST(AllocatorServices, DataPreviewFits256) {
    unsigned char bytes[100];
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<unsigned char>('a' + i % 26);
    char text[256];
    GetDataPreview(bytes, 100, text, nullptr, 256);
    EXPECT_EQ(text[3 * 63 - 1], '\t') << "63 bytes fit into 256 characters";
    EXPECT_EQ(text[3 * 63 + 62], 'a' + 62 % 26);
    EXPECT_EQ(strlen(text), 255u);
}

TEST(AllocatorServices, CallStackCaptureAndDescribe) {
    void* frames[24];
    const size_t n = GetCallStack(frames, 24);
    ASSERT_GT(n, 0u);
    char buffer[512];
    const size_t len = DescribeCallStack(frames, n, buffer, sizeof buffer);
    EXPECT_GT(len, 0u);
    EXPECT_LE(len, sizeof buffer);
    EXPECT_EQ(DescribeCallStack(frames, n, buffer, 0), 0u);
    char small[5];
    EXPECT_EQ(DescribeCallStack(frames, n, small, 5), 5u) << "cut to capacity";
}

TEST(AllocatorServices, MemoryFillCheckAlignedAndUnaligned) {
    alignas(8) unsigned char buf[16];
    memset(buf, 0xAB, sizeof buf);
    EXPECT_TRUE(MemoryFillCheck(buf, 16, 0xAB));
    EXPECT_TRUE(MemoryFillCheck(buf, 0, 0x00));
    EXPECT_TRUE(MemoryFillCheck(buf + 1, 5, 0xAB));
    buf[5] = 0;
    EXPECT_FALSE(MemoryFillCheck(buf + 1, 5, 0xAB)) << "unaligned range checks every byte";
    EXPECT_FALSE(MemoryFillCheck(buf, 16, 0xAB));
    buf[5] = 0xAB;
    buf[15] = 0;
    EXPECT_FALSE(MemoryFillCheck(buf, 16, 0xAB)) << "last word";
    EXPECT_TRUE(MemoryFillCheck(buf, 15, 0xAB)) << "tail byte by byte";
}

namespace {
int gServicesTestBreaks = 0;
void CountingBreak() { ++gServicesTestBreaks; }
}  // namespace

TEST(AllocatorServices, DebugBreakIsReplaceableAndDefaultReturns) {
    HPS_DebugBreak();  // default: reports and returns
    DebugBreakFunction previous = SetDebugBreakFunction(&CountingBreak);
    EXPECT_EQ(previous, &HPS_DebugBreakDefault);
    HPS_DebugBreak();
    EXPECT_EQ(gServicesTestBreaks, 1);
    SetDebugBreakFunction(nullptr);
    HPS_DebugBreak();
    EXPECT_EQ(gServicesTestBreaks, 1);
}

TEST(AllocatorServices, DebugTimeIsConsistent) {
    const uint64_t us = GetHeapsterDebugTimeUs();
    const uint32_t s = GetHeapsterDebugTime();
    EXPECT_LE(s, us / 1000000 + 1);
}
