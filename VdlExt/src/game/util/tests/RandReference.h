// The output lines of fixtures/rand_reference.py, the ctypes reference of the
// C library's rand after srand(1), run with `arguments`.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace randreference {

inline std::vector<std::string> Run(const std::string& arguments = "") {
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR +
                                "/game/util/tests/fixtures/rand_reference.py" +
                                (arguments.empty() ? "" : " " + arguments);
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(char(c));
        }
    }
    if (!line.empty()) lines.push_back(line);
    EXPECT_EQ(0, pclose(pipe)) << command;
    return lines;
}

}  // namespace randreference
