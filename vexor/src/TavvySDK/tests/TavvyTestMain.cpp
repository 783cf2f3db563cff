// Entry point of the network library's tests: the C locale and UTC, so
// date comparisons against the C library do not depend on the host.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    setenv("TZ", "UTC0", 1);
    tzset();
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
