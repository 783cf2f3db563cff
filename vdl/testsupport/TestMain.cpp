// Test main of the engine's test executables. The shared-string manager runs
// for the whole process, as it does between platform start-up and shut-down.
#include <gtest/gtest.h>

#include <clocale>

#include "krt/strings/CHStrMgr.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    testing::InitGoogleTest(&argc, argv);
    vdl::krt::CHStrMgr::Holder().Init();
    const int result = RUN_ALL_TESTS();
    vdl::krt::CHStrMgr::Holder().End();
    return result;
}
