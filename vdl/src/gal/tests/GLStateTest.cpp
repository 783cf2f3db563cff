// The record of the context's GL state: matrix loads, checked call for call
// against a plain model of what the context holds, on the recording null table.
#include "gal/OpenGL_ES/GLState.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "GalTestSupport.h"

using namespace vdl;
using galtest::N;
using Calls = std::vector<std::string>;

namespace {

class GLStateMatrices : public galtest::NullGalTest {};

// What the context holds, as far as the calls so far set it: every matrix
// request compares all sixteen words, unknown after a forget.
struct TPlainModel {
    std::map<std::pair<unsigned, uint32_t>, std::vector<uint32_t>> mMatrices;
    int64_t mActiveUnit = -1;
    int64_t mMatrixMode = -1;

    void Forget() {
        mMatrices.clear();
        mActiveUnit = -1;
        mMatrixMode = -1;
    }
    void ActiveTexture(uint32_t unit, Calls& out) {
        if (mActiveUnit == int64_t(unit)) return;
        mActiveUnit = unit;
        out.push_back("ActiveTexture(" + N(GL_TEXTURE0 + unit) + ")");
    }
    void MatrixMode(unsigned mode, Calls& out) {
        if (mMatrixMode == int64_t(mode)) return;
        mMatrixMode = mode;
        out.push_back("MatrixMode(" + N(mode) + ")");
    }
    // `identity`: the request was LoadIdentity, issued as such.
    void Load(unsigned mode, uint32_t unit, const float* columns, bool identity, Calls& out) {
        std::vector<uint32_t> words(16);
        std::memcpy(words.data(), columns, 16 * sizeof(float));
        const auto key = std::make_pair(mode, mode == GL_TEXTURE ? unit : 0u);
        const auto known = mMatrices.find(key);
        if (known != mMatrices.end() && known->second == words) return;
        mMatrices[key] = words;
        if (mode == GL_TEXTURE) ActiveTexture(unit, out);
        MatrixMode(mode, out);
        out.push_back(identity ? "LoadIdentity()" : "LoadMatrixf");
    }
};

// The recorded calls, matrix loads by name alone (their values are the
// model's concern, not their printing).
Calls Shapes(const Calls& calls) {
    Calls shapes;
    for (const std::string& call : calls) {
        shapes.push_back(call.rfind("LoadMatrixf(", 0) == 0 ? "LoadMatrixf" : call);
    }
    return shapes;
}

}  // namespace

// Identity loads, loads of equal values through other arrays (a -0 among
// them), other matrices, unit and mode selections and forgets, at random:
// the record issues exactly the plain model's calls, so a load known to hold
// the identity is skipped only while that is still so.
TEST_F(GLStateMatrices, RandomLoadsIssueThePlainModelsCalls) {
    gal::GLES::CGLState& gl = gal::GLES::GLState();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float negativeZero[16];
    std::memcpy(negativeZero, identity, sizeof identity);
    negativeZero[4] = -0.0f;
    float shifted[16];
    std::memcpy(shifted, identity, sizeof identity);
    shifted[12] = 0.25f;
    float scaled[16];
    std::memcpy(scaled, identity, sizeof identity);
    scaled[0] = 2.0f;
    const float* const pool[4] = {identity, negativeZero, shifted, scaled};
    const unsigned modes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
    std::mt19937 random(1501);
    for (int round = 0; round < 40; ++round) {
        gl.Forget();
        Recorder().Clear();
        TPlainModel model;
        Calls expected;
        for (int step = 0; step < 200; ++step) {
            const unsigned mode = modes[random() % 3];
            const uint32_t unit = uint32_t(random() % 4);
            const uint32_t op = uint32_t(random() % 16);
            if (op < 6) {
                gl.LoadIdentity(mode, unit);
                model.Load(mode, unit, identity, true, expected);
            } else if (op < 12) {
                const float* columns = pool[random() % 4];
                gl.LoadMatrix(mode, unit, columns);
                model.Load(mode, unit, columns, false, expected);
            } else if (op < 14) {
                gl.SelectUnit(unit);
                model.ActiveTexture(unit, expected);
            } else if (op < 15) {
                gl.MatrixMode(mode);
                model.MatrixMode(mode, expected);
            } else if (random() % 4 == 0) {
                gl.Forget();
                model.Forget();
            }
        }
        ASSERT_EQ(Shapes(Recorder().Calls()), expected) << "round " << round;
    }
}
