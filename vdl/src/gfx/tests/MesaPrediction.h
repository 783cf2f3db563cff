// Pictures predicted by the Python scripts of tests/fixtures (standard
// library only) and their comparison with pixels read back from Mesa.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace gfxtest {

// The rows (top first) of space-separated cells that the script at `path`
// prints for `args`; empty when it could not run.
inline std::vector<std::vector<std::string>> PredictCellsFrom(const std::string& path, const std::string& args) {
    const std::string command = std::string(VDL_PYTHON3) + " " + path + " " + args;
    std::vector<std::vector<std::string>> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return rows;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
    pclose(pipe);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        rows.emplace_back();
        std::string cell;
        while (cells >> cell) rows.back().push_back(cell);
    }
    return rows;
}

// PredictCellsFrom for the script fixtures/`script` of the library under test.
inline std::vector<std::vector<std::string>> PredictCells(const std::string& script, const std::string& args) {
    return PredictCellsFrom(std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/" + script, args);
}

// Compares `width` x `height` RGBA pixels (bottom row first) with predicted
// 'rrggbb' cells ('?' skipped) within `tolerance` per channel; reports the
// first few misses (unless `report` is false: a prediction meant to miss)
// and returns their number. `compared` gets the cells compared, `colours`
// the distinct predicted colours other than black.
inline int ComparePrediction(const std::vector<std::vector<std::string>>& rows, const std::vector<uint8_t>& pixels,
                             int width, int height, int tolerance, int& compared,
                             std::vector<std::string>* colours = nullptr, bool report = true) {
    int off = 0;
    compared = 0;
    if (rows.size() != size_t(height)) {
        ADD_FAILURE() << "the prediction has " << rows.size() << " rows, not " << height;
        return width * height;
    }
    for (int r = 0; r < height; ++r) {
        if (rows[r].size() != size_t(width)) {
            ADD_FAILURE() << "prediction row " << r << " has " << rows[r].size() << " cells";
            return width * height;
        }
        const int row = height - 1 - r;
        for (int col = 0; col < width; ++col) {
            const std::string& want = rows[r][col];
            if (want == "?") continue;
            ++compared;
            const unsigned long rgb = std::strtoul(want.c_str(), nullptr, 16);
            const int expect[3] = {int(rgb >> 16), int(rgb >> 8) & 255, int(rgb & 255)};
            if (colours != nullptr && rgb != 0) {
                bool known = false;
                for (const std::string& c : *colours) known = known || c == want;
                if (!known) colours->push_back(want);
            }
            const uint8_t* got = &pixels[(size_t(row) * width + col) * 4];
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int(got[c]) - expect[c]) <= tolerance;
            if (!same && off++ < 5 && report)
                ADD_FAILURE() << "pixel (" << col << ", " << row << ") from the bottom: predicted " << want
                              << ", drawn " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]);
        }
    }
    return off;
}

// The same for `size` x `size` pixels.
inline int ComparePrediction(const std::vector<std::vector<std::string>>& rows, const std::vector<uint8_t>& pixels,
                             int size, int tolerance, int& compared, std::vector<std::string>* colours = nullptr) {
    return ComparePrediction(rows, pixels, size, size, tolerance, compared, colours);
}

// A quad of fixtures/blend_quads.py: the square of half size `half` about
// (x, 0) in the plane z = -depth, in colour (r, g, b) at alpha 0.5.
struct TBlendQuad {
    float x, depth, half, r, g, b;
};

// Compares `size` x `size` pixels within 2 with blend_quads.py's picture of
// the quads blended in the given order, seen as `viewArgs` says: every pixel
// as predicted, and each quad alone and their overlap in the picture.
inline void ExpectBlendedQuads(const std::string& viewArgs, const std::vector<TBlendQuad>& quads,
                               const std::vector<uint8_t>& pixels, int size) {
    std::ostringstream args;
    args << viewArgs;
    for (const TBlendQuad& q : quads) {
        args << ' ' << q.x - q.half << ' ' << -q.half << ' ' << -q.depth << ' ' << q.x + q.half << ' ' << -q.half
             << ' ' << -q.depth << ' ' << q.x + q.half << ' ' << q.half << ' ' << -q.depth << ' ' << q.x - q.half
             << ' ' << q.half << ' ' << -q.depth << ' ' << q.r << ' ' << q.g << ' ' << q.b << " 0.5";
    }
    int compared = 0;
    std::vector<std::string> colours;
    const int off = ComparePrediction(PredictCells("blend_quads.py", args.str()), pixels, size, 2, compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_EQ(quads.size() + 1, colours.size()) << "each quad alone and their overlap";
}

}  // namespace gfxtest
