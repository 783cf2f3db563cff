/*
 * The tests compare the exact text that reaches stdout with the expected lines, spaces and line
 * ends included. Entry builds the input and Printed captures the output of a single AddEntry call.
 * CGR4LoggerProbe reads the indentation directly where no line needs printing.
 */
#include <gtest/gtest.h>

#include <string>

#include "debug/CGR4Logger.h"
#include "TestProbes.h"

using vdl::GR4::CGR4Logger;
using vdl::GR4::CGR4LoggerProbe;
using TEntry = vdl::krt::dbg::CLogger::TEntry;

namespace {

TEntry Entry(int32_t level, uint32_t timeMs, const char* text, uint32_t flags = 0) {
    TEntry entry;
    entry.mType = level;
    entry.mTimeMs = timeMs;
    entry.mText = text;
    entry.mFlags = flags;
    return entry;
}

// Capturing starts and ends around one call, so the returned string holds only what that entry
// printed. The status is handed out only when the caller passes a pointer.
std::string Printed(CGR4Logger& logger, const TEntry& entry, int32_t* result = nullptr) {
    testing::internal::CaptureStdout();
    const int32_t r = logger.AddEntry(entry);
    if (result != nullptr) *result = r;
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(CGR4Logger, PrintsGameEntriesWithLevelTimeAndIndent) {
    struct Case {
        int32_t level = 0;
        uint32_t timeMs = 0;
        int blocks = 0;
        const char* text = nullptr;
        const char* line = nullptr;
    };
    // In the first case the four spaces before "loading" are one from the format, two from the
    // block and one from the text itself. Times are padded to six characters, and 1234567 simply
    // widens the field. "[GR4:x" prints "x" because five characters are skipped, whatever the
    // fifth one is.
    const Case cases[] = {
        {4, 1234, 1, "[GR4] loading", "PROGRESS   (  1234ms):    loading     \r\n"},
        {9, 5, 0, "[GR4] x", "UNKNOWN(     5ms):  x     \r\n"},
        {-1, 5, 0, "[GR4]y", "UNKNOWN(     5ms): y     \r\n"},
        {0, 1234567, 2, "[gr4]Start", "APPLICATION(1234567ms):     Start     \r\n"},
        {2, 0, 0, "[GR4]", "ERROR      (     0ms):      \r\n"},
        {3, 7, 0, "[GR4", "WARNING    (     7ms):      \r\n"},  // never read past the text
        {5, 7, 0, "[GR4:x", "VERBOSE    (     7ms): x     \r\n"},
        {1, 7, 0, "[GR4]%s%n", "SYSTEM     (     7ms): %s%n     \r\n"},  // the text is data, not a format
    };
    for (const Case& c : cases) {
        // A new logger for each case keeps one case's indentation out of the next.
        CGR4Logger logger;
        for (int i = 0; i < c.blocks; ++i) logger.BeginBlock();
        // Starting from -1 shows that the 0 expected below was really returned by AddEntry.
        int32_t result = -1;
        EXPECT_EQ(Printed(logger, Entry(c.level, c.timeMs, c.text), &result), c.line) << c.text;
        EXPECT_EQ(result, 0);
    }
}

TEST(CGR4Logger, IgnoresOtherEntries) {
    CGR4Logger logger;
    // The last text has the prefix in the middle, which does not count: it must be at the start.
    for (const char* text : {"[GR3] no", "GR4] no", "", "[GR", "[ENG] [GR4] no"}) {
        EXPECT_EQ(Printed(logger, Entry(0, 1, text)), "") << text;
    }
    EXPECT_EQ(Printed(logger, Entry(0, 1, nullptr)), "");
    EXPECT_EQ(Printed(logger, Entry(0, 1, "[GR4] hidden", vdl::krt::dbg::CLogger::kFlagNoPrint)), "")
        << "flagged not to be printed";
}

TEST(CGR4Logger, BlocksIndentByTwoUpToTheCapacity) {
    CGR4Logger logger;
    logger.BeginBlock();
    logger.BeginBlock();
    EXPECT_STREQ(CGR4LoggerProbe(logger).GetIndent(), "    ");
    logger.EndBlock();
    EXPECT_STREQ(CGR4LoggerProbe(logger).GetIndent(), "  ");
    logger.EndBlock();
    logger.EndBlock();
    EXPECT_STREQ(CGR4LoggerProbe(logger).GetIndent(), "") << "ending more blocks than begun leaves no indentation";
    // 200 blocks would need 400 spaces; 127 of them fill the 254 characters and the rest change
    // nothing.
    for (int i = 0; i < 200; ++i) logger.BeginBlock();
    EXPECT_EQ(std::string(CGR4LoggerProbe(logger).GetIndent()), std::string(254, ' ')) << "capped at 254 characters";
    logger.EndBlock();
    // Blocks refused at the cap are not counted, so the first EndBlock already takes two spaces
    // off: 254 - 2 = 252.
    EXPECT_EQ(std::string(CGR4LoggerProbe(logger).GetIndent()).size(), 252u);
}

TEST(CGR4Logger, LogTreePrintsGameTexts) {
    CGR4Logger logger;
    struct Case {
        const char* text = nullptr;
        const char* line = nullptr;
    };
    // The name and depth passed below appear in none of the expected lines; only the text decides
    // what is printed.
    const Case cases[] = {
        {"[GR4]root/child", "[LogTree] root/child\r\n"},
        {"[Gr4", "[LogTree] \r\n"},
        {"[NET]root", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        logger.LogTree("file.cpp", 3, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.text;
    }
    testing::internal::CaptureStdout();
    logger.LogTree("file.cpp", 3, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
