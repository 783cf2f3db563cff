/*
 * Checks that a formatted game log line reaches an installed sink as one cleaned line, and that
 * lines logged before a sink is set or after it is cleared are not delivered.
 */
#include "core/GameLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The sink is a bare function pointer without a context argument, so the lines go to a static that
// outlives the test and is cleared at its start.
std::vector<std::string>& GameLines() {
    static std::vector<std::string> sLines;
    return sLines;
}
void CollectGameLine(const char* line) { GameLines().push_back(line); }

TEST(GameLog, LinesReachTheSinkCleanedAndNothingWithoutOne) {
    GameLines().clear();
    vdl::GR4::GameLog("objective %s completed", "lost");
    vdl::GR4::SetGameLogSink(&CollectGameLine);
    vdl::GR4::GameLog("objective %s completed", "obj\nGR4: frame 1: state Victory");
    vdl::GR4::SetGameLogSink(nullptr);
    vdl::GR4::GameLog("checkpoint %d reached", 1);
    EXPECT_EQ(GameLines(), std::vector<std::string>{"objective obj GR4: frame 1: state Victory completed"})
        << "one line, its newline a space; none before the sink or after it is taken away";
}

}  // namespace
