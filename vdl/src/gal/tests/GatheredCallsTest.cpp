// The gathered GL calls of a draw run against the same calls made straight
// through the recording table.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/OpenGL_ES/GLES.h"
#include "gal/OpenGL_ES/GatheredCalls.h"
#include "vdltest/GLSeam.h"

namespace {

using vdl::gal::GLES::CGatheredCalls;
using vdl::sal::TGLESFunctions;
using vdltest::gl::CRecorder;

class GatheredCalls : public ::testing::Test {
protected:
    void SetUp() override {
        mPublished = vdl::sal::gAEGLLayer;
        vdl::sal::gAEGLLayer = &mLayer;
        CRecorder::Get().Start(nullptr);
        galtest::ClearCapturedDraws();
    }
    void TearDown() override {
        CRecorder::Get().Stop();
        vdl::sal::gAEGLLayer = mPublished;
    }
    // What the GL library got: each call's text, then what each draw read
    // (the recorder logs pointers as "ptr").
    static std::vector<std::string> Seen() {
        std::vector<std::string> seen = CRecorder::Get().Calls();
        for (const galtest::TDrawCall& draw : galtest::CapturedDraws()) {
            std::string read = std::to_string(reinterpret_cast<uintptr_t>(draw.mIndices)) + " " +
                               std::to_string(reinterpret_cast<uintptr_t>(draw.mVertices)) + ":";
            for (const uint16_t index : draw.mShortIndices) read += " " + std::to_string(index);
            read += " |";
            for (const float value : draw.mPositions) read += " " + std::to_string(value);
            seen.push_back(read);
        }
        return seen;
    }
    static void Forget() {
        CRecorder::Get().Clear();
        galtest::ClearCapturedDraws();
    }

    vdltest::gl::CTableLayer mLayer{nullptr, &galtest::CapturingTable()};
    vdl::sal::IGLLayer* mPublished = nullptr;
};

// One call of a random script through the published table: values, arrays
// the GL library keeps, a matrix overwritten once made, and calls that answer
// or read an array at once. Each step notes what it got back.
using TAnswers = std::vector<std::string>;
using TStep = std::function<void(TAnswers& answers)>;

std::vector<TStep> Script(uint32_t seed, size_t count, std::vector<float>& scratch) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 13), small(0, 7);
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    // Room for every array the steps point at: offsets and strides of up to
    // seven floats, indices up to 3.
    static const std::vector<float> kVertices = [] {
        std::vector<float> values(64);
        for (size_t k = 0; k < values.size(); ++k) values[k] = float(k) * 0.5f;
        return values;
    }();
    std::vector<TStep> steps;
    for (size_t i = 0; i < count; ++i) {
        const int a = small(random), b = small(random);
        const float f = float(small(random)) * 0.25f - 1.0f;
        switch (pick(random)) {
        case 0: steps.push_back([a](TAnswers&) { VDL_GL(Enable, 0x0B71u + unsigned(a)); }); break;
        case 1: steps.push_back([a, b](TAnswers&) { VDL_GL(BindTexture, 0x0DE1u, unsigned(a * 8 + b)); }); break;
        case 2: steps.push_back([a, b](TAnswers&) { VDL_GL(BlendFunc, unsigned(a), unsigned(b)); }); break;
        case 3:
            // The matrix lies in storage the caller writes again at once.
            steps.push_back([&scratch, f](TAnswers&) {
                for (size_t k = 0; k < 16; ++k) scratch[k] = f + float(k);
                VDL_GL(LoadMatrixf, scratch.data());
                for (size_t k = 0; k < 16; ++k) scratch[k] = -99.0f;
            });
            break;
        case 4:
            steps.push_back([a](TAnswers&) { VDL_GL(VertexPointer, 3, 0x1406u, a * 4, kVertices.data() + a); });
            break;
        case 5:
            steps.push_back([a](TAnswers&) { VDL_GL(DrawElements, 4u, 6 - a % 3 * 3, 0x1403u, kIndices + a % 3); });
            break;
        case 6: steps.push_back([f](TAnswers&) { VDL_GL(Color4f, f, -f, 0.5f, 1.0f); }); break;
        case 7: steps.push_back([a](TAnswers&) { VDL_GL(DepthMask, static_cast<unsigned char>(a & 1)); }); break;
        case 8: steps.push_back([](TAnswers&) { VDL_GL(LoadIdentity); }); break;
        case 9:
            steps.push_back([](TAnswers& answers) { answers.push_back(std::to_string(VDL_GL(GetError))); });
            break;
        case 10:
            steps.push_back([](TAnswers& answers) {
                unsigned names[2] = {0, 0};
                VDL_GL(GenTextures, 2, names);
                // The null table's names go on from run to run: their step is compared.
                answers.push_back(std::to_string(names[0] != 0) + "," + std::to_string(names[1] - names[0]));
            });
            break;
        case 11:
            // Vectors in storage the caller writes again at once: a colour
            // (four floats) or one value (RGB scale, fog density).
            steps.push_back([&scratch, f, a](TAnswers&) {
                scratch[0] = f;
                scratch[1] = 0.0f;
                scratch[2] = 1.0f;
                scratch[3] = 0.5f;
                switch (a % 4) {
                case 0: VDL_GL(TexEnvfv, 0x2300u, 0x2201u, scratch.data()); break;
                case 1: VDL_GL(TexEnvfv, 0x2300u, 0x8573u, scratch.data()); break;
                case 2: VDL_GL(Fogfv, 0x0B66u, scratch.data()); break;
                default: VDL_GL(Fogfv, 0x0B62u, scratch.data()); break;
                }
                for (size_t k = 0; k < 4; ++k) scratch[k] = -99.0f;
            });
            break;
        case 12: steps.push_back([](TAnswers&) { VDL_GL(Finish); }); break;
        default: steps.push_back([a, b](TAnswers&) { VDL_GL(Viewport, a, b, 64, 32); }); break;
        }
    }
    return steps;
}

TEST_F(GatheredCalls, IssueTheCallsAsMadeInTheirOrder) {
    std::vector<float> scratch(16);
    for (const uint32_t seed : {1u, 2u, 3u}) {
        // 20,000 calls: the buffer grows several times on the way.
        const std::vector<TStep> steps = Script(seed, 20000, scratch);
        std::vector<std::string> straightAnswers, gatheredAnswers;
        CRecorder::Get().Start(nullptr);
        Forget();
        for (const TStep& step : steps) step(straightAnswers);
        const std::vector<std::string> straight = Seen();

        CRecorder::Get().Start(nullptr);
        Forget();
        CGatheredCalls calls;
        calls.Begin();
        ASSERT_TRUE(calls.Gathering());
        EXPECT_EQ(vdl::sal::gAEGLLayer, &calls);
        for (const TStep& step : steps) step(gatheredAnswers);
        calls.End();
        EXPECT_EQ(vdl::sal::gAEGLLayer, &mLayer) << "the covered layer is published again";
        EXPECT_EQ(Seen(), straight) << "seed " << seed;
        EXPECT_EQ(gatheredAnswers, straightAnswers) << "seed " << seed;
    }
}

TEST_F(GatheredCalls, CallsWaitingWhenTheBufferGrowsAreIssuedAsMade) {
    // Only calls that are kept: every one waits until the end, and the buffer
    // grows several times with calls in it.
    std::vector<float> matrix(16);
    static const uint16_t kIndices[3] = {0, 1, 2};
    const auto run = [&] {
        for (int i = 0; i < 10000; ++i) {
            for (size_t k = 0; k < 16; ++k) matrix[k] = float(i) + float(k) * 0.125f;
            VDL_GL(LoadMatrixf, matrix.data());
            VDL_GL(DrawElements, 4u, 1 + i % 3, 0x1403u, kIndices);
        }
    };
    run();
    const std::vector<std::string> straight = Seen();
    Forget();
    CGatheredCalls calls;
    calls.Begin();
    run();
    EXPECT_GT(calls.Pending(), 16384u * 8u) << "more than eight times the first room";
    EXPECT_EQ(CRecorder::Get().Count(), 0u);
    calls.End();
    EXPECT_EQ(Seen(), straight);
}

TEST_F(GatheredCalls, KeepCallsUntilOneAnswersOrTheRunEnds) {
    CGatheredCalls calls;
    calls.Begin();
    VDL_GL(Enable, 0x0B71u);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    VDL_GL(LoadMatrixf, matrix);
    EXPECT_EQ(CRecorder::Get().Count(), 0u) << "nothing reaches the GL library while gathering";
    EXPECT_GT(calls.Pending(), 0u);
    EXPECT_EQ(VDL_GL(GetError), 0u);
    EXPECT_EQ(CRecorder::Get().Calls(),
              (std::vector<std::string>{"Enable(2929)", "LoadMatrixf(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1)",
                                        "GetError()"}));
    EXPECT_EQ(calls.Pending(), 0u);
    VDL_GL(Disable, 0x0B71u);
    // The layer's own calls issue first too.
    EXPECT_TRUE(calls.PresentRenderbuffer(nullptr, vdl::sal::GLES_RENDERBUFFER_OES));
    EXPECT_EQ(mLayer.Presents(), 1u);
    EXPECT_EQ(CRecorder::Get().Count(), 4u);
    calls.End();
}

// The gatherer has the entries its covered layer has, whether the layer
// names another table or its table changes in place between runs.
TEST_F(GatheredCalls, EntriesFollowTheCoveredTableFromRunToRun) {
    TGLESFunctions table = galtest::CapturingTable();
    ASSERT_NE(table.GenFramebuffersOES, nullptr);
    CGatheredCalls calls;
    const auto gathered = [&calls] {
        calls.Begin();
        const bool has = calls.Functions().GenFramebuffersOES != nullptr;
        EXPECT_NE(calls.Functions().Clear, nullptr) << "the other entries stay";
        calls.End();
        return has;
    };
    EXPECT_TRUE(gathered());
    TGLESFunctions reduced = table;
    reduced.GenFramebuffersOES = nullptr;
    mLayer.SetTable(&reduced);
    EXPECT_FALSE(gathered()) << "another table without the entry";
    reduced.GenFramebuffersOES = table.GenFramebuffersOES;
    EXPECT_TRUE(gathered()) << "the same table, the entry filled in place";
    table.GenFramebuffersOES = nullptr;
    mLayer.SetTable(&table);
    EXPECT_FALSE(gathered()) << "the entry cleared";
    mLayer.SetTable(&galtest::CapturingTable());
}

TEST_F(GatheredCalls, NestedPairsIssueAtTheOutermostEnd) {
    CGatheredCalls calls;
    calls.Begin();
    calls.Begin();
    VDL_GL(Clear, 0x4000u);
    calls.End();
    EXPECT_EQ(CRecorder::Get().Count(), 0u);
    EXPECT_TRUE(calls.Gathering());
    calls.End();
    EXPECT_EQ(CRecorder::Get().Calls(), std::vector<std::string>{"Clear(16384)"});
    EXPECT_FALSE(calls.Gathering());
    calls.End();  // unpaired: nothing happens
    EXPECT_EQ(vdl::sal::gAEGLLayer, &mLayer);
}

TEST_F(GatheredCalls, MissingEntriesStayMissing) {
    TGLESFunctions table = galtest::CapturingTable();
    table.Color4f = nullptr;
    table.GetError = nullptr;
    mLayer.SetTable(&table);
    CGatheredCalls calls;
    calls.Begin();
    EXPECT_EQ(vdl::gal::GLES::GL().Color4f, nullptr);
    EXPECT_EQ(vdl::gal::GLES::GL().GetError, nullptr);
    EXPECT_NE(vdl::gal::GLES::GL().Enable, nullptr);
    VDL_GL(Color4f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(VDL_GL(GetError), 0u);
    calls.End();
    EXPECT_EQ(CRecorder::Get().Count(), 0u);
    mLayer.SetTable(&galtest::CapturingTable());
}

TEST_F(GatheredCalls, NoLayerOrAnotherGathererLeavesCallsStraight) {
    vdl::sal::gAEGLLayer = nullptr;
    CGatheredCalls calls;
    calls.Begin();
    EXPECT_FALSE(calls.Gathering());
    EXPECT_EQ(vdl::sal::gAEGLLayer, nullptr);
    calls.End();

    vdl::sal::gAEGLLayer = &mLayer;
    CGatheredCalls first, second;
    first.Begin();
    second.Begin();
    EXPECT_FALSE(second.Gathering()) << "one gatherer at a time";
    VDL_GL(Clear, 0x100u);
    second.End();
    EXPECT_EQ(CRecorder::Get().Count(), 0u);
    first.End();
    EXPECT_EQ(CRecorder::Get().Calls(), std::vector<std::string>{"Clear(256)"});
}

}  // namespace
