/*
 * Runs log lines through a collecting sink that the fixture installs before each test and removes
 * after it. The tests check that control bytes in an argument come out as spaces and that an
 * overlong line is cut.
 */
#include "core/MpLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& Lines() {
    static std::vector<std::string> sLines;
    return sLines;
}
void Collect(const char* line) { Lines().push_back(line); }

class MpLog : public testing::Test {
protected:
    void SetUp() override {
        Lines().clear();
        vdl::GR4::SetMpLogSink(&Collect);
    }
    void TearDown() override { vdl::GR4::SetMpLogSink(nullptr); }
};

TEST_F(MpLog, ControlBytesInANameBecomeSpacesSoNoLineIsForged) {
    struct TCase {
        const char* name;
        const char* expected;
    };
    // In the third case the bytes \r, \t, 0x1B and 0x7F each become one space, so the final "d" is
    // followed by two: the replaced byte and the format's own.
    const TCase cases[] = {
        {"Host", "player added Host id 2"},
        {"Ev\nGR4: frame 1: mp: match started", "player added Ev GR4: frame 1: mp: match started id 2"},
        {"a\rb\tc\x1b[2Jd\x7f", "player added a b c [2Jd  id 2"},
        {"Jos\xC3\xA9", "player added Jos\xC3\xA9 id 2"},
    };
    for (const TCase& test : cases) {
        Lines().clear();
        vdl::GR4::MpLog("player added %s id %d", test.name, 2);
        ASSERT_EQ(Lines().size(), 1u) << "one line for " << test.expected;
        EXPECT_EQ(Lines()[0], test.expected) << "control bytes become spaces, UTF-8 stays";
    }
}

TEST_F(MpLog, ALongLineIsCutToItsBound) {
    const std::string name(2000, 'x');
    vdl::GR4::MpLog("found %s", name.c_str());
    ASSERT_EQ(Lines().size(), 1u);
    // Uncut, the line would have 2006 characters, 6 from the prefix and 2000 from the name; one
    // byte of the bound is left for the terminating zero.
    EXPECT_EQ(Lines()[0].size(), vdl::GR4::kMpLogLineBytes - 1) << "cut, not overrun";
    EXPECT_EQ(Lines()[0].compare(0, 6, "found "), 0);
}

}  // namespace
