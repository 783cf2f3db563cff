// Byte vectors written by the tests' Python generators: one "name hex" pair a
// line. A missing file gives no vectors (each lookup then fails its test).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace gr4test {

using THexVectors = std::map<std::string, std::vector<uint8_t>>;

inline THexVectors LoadHexVectors(const std::string& path) {
    THexVectors out;
    std::ifstream file(path);
    std::string name, hex;
    while (file >> name >> hex) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        out[name] = bytes;
    }
    return out;
}

// The named vector; a missing name fails the calling test and gives no bytes.
inline const std::vector<uint8_t>& HexVector(const THexVectors& vectors, const std::string& name) {
    auto found = vectors.find(name);
    EXPECT_NE(found, vectors.end()) << "no vector " << name;
    static const std::vector<uint8_t> none;
    return found != vectors.end() ? found->second : none;
}

}  // namespace gr4test
