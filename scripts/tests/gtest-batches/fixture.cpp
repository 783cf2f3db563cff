// A small gtest executable for scripts/gtest-batches.py's own test: its
// faults are switched on by VDL_BATCH_FIXTURE (fail, crash, hang, leak).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

bool fault(const char* name) {
  const char* which = std::getenv("VDL_BATCH_FIXTURE");
  return which != nullptr && std::strcmp(which, name) == 0;
}

int set_ups = 0;

class Shared : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ++set_ups; }
};

}  // namespace

TEST(Plain, One) { SUCCEED(); }
TEST(Plain, Two) { SUCCEED(); }
TEST(Plain, DISABLED_Off) { FAIL(); }

// The suite's set-up runs once per process: a batch keeps a suite whole.
TEST_F(Shared, First) { EXPECT_EQ(set_ups, 1); }
TEST_F(Shared, Second) { EXPECT_EQ(set_ups, 1); }

class Numbers : public ::testing::TestWithParam<int> {};
TEST_P(Numbers, Positive) { EXPECT_GT(GetParam(), 0); }
INSTANTIATE_TEST_SUITE_P(Small, Numbers, ::testing::Values(1, 2, 3));

TEST(Faults, Fails) { EXPECT_FALSE(fault("fail")); }
TEST(Faults, Crashes) {
  if (fault("crash")) std::raise(SIGSEGV);
}
TEST(Faults, Hangs) {
  if (fault("hang")) std::this_thread::sleep_for(std::chrono::seconds(60));
}
TEST(Faults, Leaks) {
  if (fault("leak")) {
    volatile int* lost = new int[16];
    lost[0] = 1;
  }
}
TEST(Later, RunsAfterTheFaults) { SUCCEED(); }
