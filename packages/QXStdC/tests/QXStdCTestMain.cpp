// Entry point of the QXStdC test executable: the C locale and a fixed time zone,
// so comparisons against the C library do not depend on the host.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    setenv("TZ", "UTC0", 1);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
