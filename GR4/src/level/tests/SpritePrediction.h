// Sprites handed to a GUI batch, written as the state that
// fixtures/hud_pixels.py rasterises over a background picture: the tests
// that hold batches drawn on Mesa to the content generator's pictures.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MesaPrediction.h"
#include "TestPaths.h"
#include "vdltest/RecordingSpriteBatch.h"

namespace leveltest {

// Top row first, as the rasteriser reads it; `rgba` bottom row first.
inline void WritePpm(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int row = height - 1; row >= 0; --row) {
        for (int col = 0; col < width; ++col) {
            out.write(reinterpret_cast<const char*>(&rgba[(size_t(row) * width + col) * 4]), 3);
        }
    }
}

// Writes the state of `draws` over the background picture; textures are
// named through `named` (texture object to picture name), "-" (unknown)
// when missing. Returns how many distinct textures had a name.
inline int WriteSpriteState(const std::string& path, int width, int height, const std::string& background,
                            const std::vector<vdltest::TSpriteDraw>& draws,
                            const std::map<const void*, std::string>& named) {
    std::ofstream out(path);
    out << "size " << width << " " << height << "\n";
    out << "background " << background << "\n";
    std::map<const void*, int> indices;
    int pictures = 0;
    for (const vdltest::TSpriteDraw& d : draws) {
        if (indices.emplace(d.mTexture, int(indices.size())).second) {
            const auto found = named.find(d.mTexture);
            const std::string name = found != named.end() ? found->second : "-";
            pictures += name != "-" ? 1 : 0;
            out << "texture " << indices[d.mTexture] << " " << name << "\n";
        }
    }
    for (const vdltest::TSpriteDraw& d : draws) {
        char line[400];
        const auto& c = d.mCorners;
        std::snprintf(line, sizeof line, "quad %d %d %d %d %d", indices[d.mTexture], c[0].mColor[0], c[0].mColor[1],
                      c[0].mColor[2], c[0].mColor[3]);
        out << line;
        for (int corner : {0, 1, 3}) {
            std::snprintf(line, sizeof line, " %.9g %.9g %.9g %.9g", double(c[corner].mPosition.x),
                          double(c[corner].mPosition.y), double(c[corner].mUV.x), double(c[corner].mUV.y));
            out << line;
        }
        out << "\n";
    }
    return pictures;
}

// For each of `states`, the pixels of `drawn` (RGBA, bottom row first) that
// differ by more than 2 from hud_pixels.py's picture of that state, all
// rasterised in one run (which makes the pictures once); `compared` gets how
// many of the first state's were predicted. Only the first state's misses are
// reported (the others are meant to miss).
inline std::vector<int> CompareEachWithRasterised(const std::vector<std::string>& states,
                                                  const std::vector<uint8_t>& drawn, int width, int height,
                                                  int& compared) {
    std::string args;
    for (const std::string& state : states) args += (args.empty() ? "" : " ") + state;
    const auto cells =
        gfxtest::PredictCellsFrom(std::string(VDL_TEST_SOURCE_DIR) + "/level/tests/fixtures/hud_pixels.py", args);
    std::vector<int> off;
    compared = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        const size_t first = std::min(cells.size(), i * size_t(height));
        const size_t end = std::min(cells.size(), first + size_t(height));
        const std::vector<std::vector<std::string>> rows(cells.begin() + first, cells.begin() + end);
        int predicted = 0;
        off.push_back(gfxtest::ComparePrediction(rows, drawn, width, height, 2, predicted, nullptr, i == 0));
        if (i == 0) compared = predicted;
    }
    return off;
}

// CompareEachWithRasterised of one state.
inline int CompareWithRasterised(const std::string& state, const std::vector<uint8_t>& drawn, int width, int height,
                                 int& compared) {
    return CompareEachWithRasterised({state}, drawn, width, height, compared)[0];
}

// The state of the HUD frame model's sprites (hud_frame_model.py, from the
// HUD state `hudState`) over the background picture, textures by the state
// writer's indices (`indices`: texture object to index) named through
// `named`; `extra` lines follow (a sprite dropped or moved).
inline void WriteModelState(const std::string& path, int width, int height, const std::string& background,
                            const std::map<const void*, int>& indices,
                            const std::map<const void*, std::string>& named, const std::string& hudState,
                            const std::string& extra = "") {
    std::ofstream out(path);
    out << "size " << width << " " << height << "\n";
    out << "background " << background << "\n";
    for (const auto& texture : indices) {
        const auto found = named.find(texture.first);
        out << "texture " << texture.second << " " << (found != named.end() ? found->second : "-") << "\n";
    }
    out << "model " << hudState << "\n" << extra;
}

}  // namespace leveltest
