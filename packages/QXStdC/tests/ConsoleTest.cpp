/*
 * Checks the return values of Printf and OPrintf and the bytes they send to standard output. The
 * fixture redirects the descriptor to a temporary file, the test prints, and Captured reads
 * everything back.
 */
#include "QXStdC/Sprintf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace QX::StdC;

namespace {

// Sends standard output to a temporary file for the fixture's lifetime.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        // Pushes out text buffered earlier, which would otherwise land in the temporary file.
        std::fflush(stdout);
        mSaved = dup(fileno(stdout));
        mFile = std::tmpfile();
        ASSERT_NE(mFile, nullptr);
        ASSERT_GE(dup2(fileno(mFile), fileno(stdout)), 0);
    }
    void TearDown() override {
        // Must come before the descriptor is restored, or buffered test output would reach the
        // real standard output.
        std::fflush(stdout);
        dup2(mSaved, fileno(stdout));
        close(mSaved);
        std::fclose(mFile);
    }
    std::string Captured() {
        std::fflush(stdout);
        std::string out;
        std::rewind(mFile);
        // An int keeps EOF distinct from a 0xFF byte.
        for (int c; (c = std::fgetc(mFile)) != EOF;)
            out.push_back(static_cast<char>(c));
        return out;
    }

    int mSaved = -1;
    std::FILE* mFile = nullptr;
};

}  // namespace

TEST_F(ConsoleTest, PrintfWritesToStandardOutput) {
    EXPECT_EQ(Printf("%d-%s|", 42, "x"), 5);
    EXPECT_EQ(OPrintf("%2:s %1:s|", "a", "b"), 4) << "ordered arguments";
    EXPECT_EQ(Printf(u"%d", 7), 1) << "16-bit text counts units";
    const std::string out = Captured();
    EXPECT_EQ(out.substr(0, 9), "42-x|b a|");
    // 5 + 4 characters plus one two-byte unit; the assertion also guards the indexing below.
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[9], '7') << "16-bit units go out as native 16-bit values";
    EXPECT_EQ(out[10], '\0');
}
