// The record of the context's GL state: matrix loads and texture unit states,
// checked call for call against a plain model of what the context holds, on
// the recording null table.
#include "gal/OpenGL_ES/GLState.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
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

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The identity with `value` at element `index`.
std::array<float, 16> IdentityWith(int index, float value) {
    std::array<float, 16> matrix;
    std::memcpy(matrix.data(), kIdentity, sizeof kIdentity);
    matrix[index] = value;
    return matrix;
}

}  // namespace

// Identity loads, loads of equal values through other arrays (a -0 among
// them), other matrices, unit and mode selections and forgets, at random:
// the record issues exactly the plain model's calls, so a load known to hold
// the identity is skipped only while that is still so.
TEST_F(GLStateMatrices, RandomLoadsIssueThePlainModelsCalls) {
    gal::GLES::CGLState& gl = gal::GLES::GLState();
    const float* const identity = kIdentity;
    const std::array<float, 16> negativeZero = IdentityWith(4, -0.0f);
    const std::array<float, 16> shifted = IdentityWith(12, 0.25f);
    const std::array<float, 16> scaled = IdentityWith(0, 2.0f);
    const float* const pool[4] = {identity, negativeZero.data(), shifted.data(), scaled.data()};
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

// A matrix that differs from the one held in one bit of one word, for every
// word and a low, a sign and a NaN payload bit, read from an odd address:
// both the model-view load and the general one issue it, and loading it
// again issues nothing.
TEST_F(GLStateMatrices, AMatrixDifferingInAnyBitOfAnyWordIsLoaded) {
    gal::GLES::CGLState& gl = gal::GLES::GLState();
    const uint32_t bits[3] = {1u, 0x80000000u, 0x00400000u};
    const std::array<float, 16> base = IdentityWith(13, 0.75f);
    // One word ahead of the matrix, so that the matrix is not 16-byte aligned.
    float storage[17];
    float* const columns = storage + 1;
    for (const bool modelView : {true, false}) {
        for (int word = 0; word < 16; ++word) {
            for (const uint32_t bit : bits) {
                gl.Forget();
                gl.LoadMatrix(GL_MODELVIEW, 0, base.data());
                std::memcpy(columns, base.data(), sizeof base);
                uint32_t changed;
                std::memcpy(&changed, &columns[word], sizeof changed);
                changed ^= bit;
                std::memcpy(&columns[word], &changed, sizeof changed);
                for (int load = 0; load < 2; ++load) {
                    Recorder().Clear();
                    const uint32_t writes = gl.GetMatrixWrites();
                    if (modelView) {
                        gl.LoadModelView(columns);
                    } else {
                        gl.LoadMatrix(GL_MODELVIEW, 0, columns);
                    }
                    const Calls expected = load == 0 ? Calls{"LoadMatrixf"} : Calls{};
                    EXPECT_EQ(Shapes(Recorder().Calls()), expected)
                        << (modelView ? "model-view" : "general") << " load " << load << ", word " << word
                        << ", bit " << std::hex << bit << ": the first load differs, the second repeats it";
                    EXPECT_EQ(gl.GetMatrixWrites() - writes, load == 0 ? 1u : 0u)
                        << "only a load that differs writes the record, word " << word;
                }
            }
        }
    }
}

namespace {

class GLStateUnits : public galtest::NullGalTest {};

// Name of a recorded call, without its arguments.
std::string CallName(const std::string& call) { return call.substr(0, call.find('(')); }

// A plain model of what the context holds: each state's value by key, all
// unknown after a forget. A request is expected to issue its call exactly
// when its state is unknown or holds another value.
template <typename TKey>
struct TKnownStates {
    std::map<TKey, uint32_t> mValues;
    Calls mExpected;

    void Request(const TKey& key, uint32_t value, const std::string& call) {
        const auto found = mValues.find(key);
        if (found != mValues.end() && found->second == value) return;
        mValues[key] = value;
        mExpected.push_back(call);
    }
    // One step in four forgets, on the record and here.
    void ForgetAtRandom(gal::GLES::CGLState& gl, std::mt19937& random) {
        if (random() % 4 != 0) return;
        gl.Forget();
        mValues.clear();
    }
};

}  // namespace

// Texture unit states on all 32 units (enables, bindings, environment values
// and colours, texture coordinate arrays, texture matrices) with forgets at
// random: after a forget every state of every unit set before it is issued
// again, checked against a plain model that forgets everything. The selection
// calls (active units, matrix mode) are left out of the comparison.
TEST_F(GLStateUnits, ForgetMakesEveryUnitStateUnknown) {
    gal::GLES::CGLState& gl = gal::GLES::GLState();
    const std::array<float, 16> shifted = IdentityWith(12, 0.5f);
    const float colours[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 0.5f}};
    const unsigned envNames[3] = {GL_TEXTURE_ENV_MODE, GL_RGB_SCALE, GL_COMBINE_RGB};
    const float envValues[2] = {float(GL_MODULATE), float(GL_REPLACE)};
    std::mt19937 random(1602);
    for (int round = 0; round < 40; ++round) {
        gl.Forget();
        Recorder().Clear();
        // By (kind, unit, name).
        TKnownStates<std::tuple<int, uint32_t, unsigned>> known;
        const auto request = [&](int kind, uint32_t unit, unsigned name, uint32_t value, const std::string& call) {
            known.Request(std::make_tuple(kind, unit, name), value, call);
        };
        for (int step = 0; step < 300; ++step) {
            const uint32_t unit = uint32_t(random() % gal::GLES::CGLState::kMaxUnits);
            const uint32_t value = uint32_t(random() % 2);
            switch (random() % 8) {
                case 0:
                    gl.TextureEnabled(unit, value != 0);
                    request(0, unit, 0, value, value != 0 ? "Enable" : "Disable");
                    break;
                case 1:
                    gl.BindTexture(unit, value + 1);
                    request(1, unit, 0, value, "BindTexture");
                    break;
                case 2: {
                    const unsigned name = envNames[random() % 3];
                    gl.TexEnv(unit, GL_TEXTURE_ENV, name, envValues[value]);
                    request(2, unit, name, value, name == GL_RGB_SCALE ? "TexEnvfv" : "TexEnvf");
                    break;
                }
                case 3:
                    gl.TexEnvColor(unit, colours[value]);
                    request(3, unit, 0, value, "TexEnvfv");
                    break;
                case 4:
                    gl.ClientTexCoordArray(unit, value != 0);
                    request(4, unit, 0, value, value != 0 ? "EnableClientState" : "DisableClientState");
                    break;
                case 5:
                    if (value != 0) {
                        gl.LoadIdentity(GL_TEXTURE, unit);
                        request(5, unit, 0, value, "LoadIdentity");
                    } else {
                        gl.LoadMatrix(GL_TEXTURE, unit, shifted.data());
                        request(5, unit, 0, value, "LoadMatrixf");
                    }
                    break;
                default: known.ForgetAtRandom(gl, random); break;
            }
        }
        Calls issued;
        for (const std::string& call : Recorder().Calls()) {
            const std::string name = CallName(call);
            if (name != "ActiveTexture" && name != "ClientActiveTexture" && name != "MatrixMode") issued.push_back(name);
        }
        ASSERT_EQ(issued, known.mExpected) << "round " << round;
    }
}

// The fused viewport and scissor request against its four plain calls, on two
// records driven alike: random rectangles and depth ranges from small pools,
// interleaved with single viewport, scissor, scissor test and depth range
// calls and forgets; every step issues the same calls on both. Some
// rectangles and ranges differ from another in one word only.
TEST_F(GLStateUnits, ViewportAndScissorIssuesWhatItsFourCallsIssue) {
    auto fused = std::make_unique<gal::GLES::CGLState>();
    auto plain = std::make_unique<gal::GLES::CGLState>();
    const int rects[][4] = {{0, 0, 320, 480}, {0, 416, 64, 64}, {10, 20, 30, 40}, {4, 0, 320, 480},
                            {0, 8, 320, 480}, {0, 0, 300, 480}, {0, 0, 320, 400}};
    const float depths[][2] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.5f}};
    std::mt19937 random(1603);
    for (int step = 0; step < 4000; ++step) {
        const int* r = rects[random() % std::size(rects)];
        const float* d = depths[random() % std::size(depths)];
        const uint32_t op = uint32_t(random() % 12);
        Calls calls[2];
        for (int side = 0; side < 2; ++side) {
            gal::GLES::CGLState& gl = side == 0 ? *fused : *plain;
            Recorder().Clear();
            if (op < 6) {
                if (side == 0) {
                    gl.ViewportAndScissor(r[0], r[1], r[2], r[3], d[0], d[1]);
                } else {
                    gl.Viewport(r[0], r[1], r[2], r[3]);
                    gl.Capability(GL_SCISSOR_TEST, true);
                    gl.Scissor(r[0], r[1], r[2], r[3]);
                    gl.DepthRange(d[0], d[1]);
                }
            } else if (op == 6) {
                gl.Viewport(r[0], r[1], r[2], r[3]);
            } else if (op == 7) {
                gl.Scissor(r[0], r[1], r[2], r[3]);
            } else if (op == 8) {
                gl.Capability(GL_SCISSOR_TEST, (step & 1) != 0);
            } else if (op == 9) {
                gl.DepthRange(d[0], d[1]);
            } else if (op == 10 && step % 3 == 0) {
                gl.Forget();
            }
            calls[side] = Recorder().Calls();
        }
        ASSERT_EQ(calls[0], calls[1]) << "step " << step << ", operation " << op;
    }
}

// The environment values and combiner fields by place against their
// requests by name, on two records driven alike: random units (one past the
// record's), fields and values, interleaved with the colour and forgets on
// both; every step issues the same calls on both, so each field finds its
// own record and no other, and a forget clears what either way set.
TEST_F(GLStateUnits, EnvironmentValuesByPlaceIssueWhatTheirNamesIssue) {
    using gal::GLES::CGLState;
    auto byPlace = std::make_unique<CGLState>();
    auto byName = std::make_unique<CGLState>();
    const unsigned targets[CGLState::ENV_FIELDS] = {GL_TEXTURE_ENV, GL_TEXTURE_ENV, GL_TEXTURE_ENV,
                                                    GL_TEXTURE_FILTER_CONTROL_EXT};
    const unsigned names[CGLState::ENV_FIELDS] = {GL_TEXTURE_ENV_MODE, GL_RGB_SCALE, GL_ALPHA_SCALE,
                                                  GL_TEXTURE_LOD_BIAS_EXT};
    // Values shared by the fields, so that one field's record holding
    // another's value shows.
    const float values[] = {1.0f, 2.0f, 4.0f, 0.0f, -0.0f, 0.5f, float(GL_MODULATE), float(GL_COMBINE)};
    const float colours[2][4] = {{1.0f, 2.0f, 4.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    std::mt19937 random(1604);
    for (int step = 0; step < 6000; ++step) {
        const uint32_t unit = uint32_t(random() % (CGLState::kMaxUnits / 8 + 1)) * 8 + uint32_t(random() % 2);
        const uint32_t field = uint32_t(random() % CGLState::ENV_FIELDS);
        const float value = values[random() % std::size(values)];
        const uint32_t op = uint32_t(random() % 10);
        const CGLState::TCombinerEnv combiner = {uint32_t(random() % CGLState::COMBINER_FIELDS),
                                                 unsigned(values[random() % std::size(values)])};
        const float* colour = colours[random() % 2];
        Calls calls[2];
        for (int side = 0; side < 2; ++side) {
            CGLState& gl = side == 0 ? *byPlace : *byName;
            Recorder().Clear();
            if (op < 6) {
                if (side == 0) {
                    gl.UnitEnv(unit, CGLState::EEnvField(field), value);
                } else {
                    gl.TexEnv(unit, targets[field], names[field], value);
                }
            } else if (op == 6) {
                gl.TexEnvColor(unit, colour);
            } else if (op == 7) {
                if (side == 0) {
                    gl.CombinerEnvs(unit, &combiner, 1);
                } else {
                    gl.TexEnv(unit, GL_TEXTURE_ENV, CGLState::kCombinerName[combiner.mField], float(combiner.mValue));
                }
            } else if (op == 8) {
                gl.SelectUnit(unit);
            } else if (step % 5 == 0) {
                gl.Forget();
            }
            calls[side] = Recorder().Calls();
        }
        ASSERT_EQ(calls[0], calls[1]) << "step " << step << ", operation " << op << ", unit " << unit << ", field "
                                      << field;
    }
}

// The one-word states (capabilities, client arrays, depth, face, mask, fog,
// clear and pixel store values) set at random with forgets, against a plain
// model of what the context holds: a call is issued exactly when its state
// is unknown or holds another value, so each state has a record of its own
// that a forget clears.
TEST_F(GLStateUnits, OneWordStatesIssueWhatAPlainModelIssues) {
    gal::GLES::CGLState& gl = gal::GLES::GLState();
    const unsigned capabilities[] = {GL_LIGHTING, GL_NORMALIZE, GL_DEPTH_TEST, GL_BLEND,   GL_ALPHA_TEST,
                                     GL_CULL_FACE, GL_STENCIL_TEST, GL_FOG,   GL_SCISSOR_TEST};
    const unsigned arrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};
    const unsigned fogNames[] = {GL_FOG_MODE, GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END};
    const unsigned alignments[] = {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT};
    std::mt19937 random(1605);
    for (int round = 0; round < 30; ++round) {
        gl.Forget();
        Recorder().Clear();
        // By (kind, name).
        TKnownStates<std::pair<int, unsigned>> known;
        const auto request = [&](int kind, unsigned name, uint32_t value, const std::string& call) {
            known.Request(std::make_pair(kind, name), value, call);
        };
        for (int step = 0; step < 400; ++step) {
            const uint32_t value = uint32_t(random() % 3);
            const bool on = value != 0;
            switch (random() % 10) {
                case 0: {
                    const unsigned capability = capabilities[random() % std::size(capabilities)];
                    gl.Capability(capability, on);
                    request(0, capability, on, (on ? "Enable(" : "Disable(") + N(capability) + ")");
                    break;
                }
                case 1: {
                    const unsigned array = arrays[random() % std::size(arrays)];
                    gl.ClientArray(array, on);
                    request(1, array, on, (on ? "EnableClientState(" : "DisableClientState(") + N(array) + ")");
                    break;
                }
                case 2:
                    gl.DepthMask(on);
                    request(2, 0, on, "DepthMask(" + N(on) + ")");
                    break;
                case 3: {
                    const unsigned function = GL_NEVER + value;
                    gl.DepthFunc(function);
                    request(3, 0, function, "DepthFunc(" + N(function) + ")");
                    break;
                }
                case 4: {
                    const unsigned face = value == 0 ? GL_FRONT : GL_BACK;
                    gl.CullFace(face);
                    request(4, 0, face, "CullFace(" + N(face) + ")");
                    const unsigned order = value == 0 ? GL_CW : GL_CCW;
                    gl.FrontFace(order);
                    request(5, 0, order, "FrontFace(" + N(order) + ")");
                    break;
                }
                case 5:
                    gl.ColorMask(on);
                    request(6, 0, on, "ColorMask(" + N(on) + ", " + N(on) + ", " + N(on) + ", " + N(on) + ")");
                    break;
                case 6: {
                    const unsigned name = fogNames[random() % std::size(fogNames)];
                    gl.Fog(name, float(value + 1));
                    request(7, name, value, "Fogf(" + N(name) + ", " + N(value + 1) + ")");
                    break;
                }
                case 7: {
                    const unsigned alignment = alignments[random() % 2];
                    gl.PixelStore(alignment, int(1u << value));
                    request(8, alignment, value, "PixelStorei(" + N(alignment) + ", " + N(1u << value) + ")");
                    break;
                }
                case 8:
                    gl.ClearDepth(float(value));
                    request(10, 0, value, "ClearDepthf(" + N(value) + ")");
                    gl.ClearStencil(int(value));
                    request(11, 0, value, "ClearStencil(" + N(value) + ")");
                    break;
                default: known.ForgetAtRandom(gl, random); break;
            }
        }
        ASSERT_EQ(Recorder().Calls(), known.mExpected) << "round " << round;
    }
}
