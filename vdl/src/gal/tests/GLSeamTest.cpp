// The OpenGL ES table doubles: null answers, injected failures, and a
// recorded frame replayed through Mesa.
#include "vdltest/GLSeam.h"

#include <random>

#include <gtest/gtest.h>

#include <GLES/gl.h>

#include "GalTestSupport.h"
#include "gal/OpenGL_ES/GLES.h"

using vdltest::gl::CRecorder;

namespace {

// A null table whose GetError answers `kCode`: the answer shows which table
// took the call.
template <unsigned kCode>
const vdl::sal::TGLESFunctions& MarkedTable() {
    // Each kCode instantiates a static of its own, so the tables have distinct addresses that stay
    // valid until the program ends, as layers keep pointers to them. The lambda needs no capture
    // for a template argument and therefore converts to the plain function pointer the table
    // holds.
    static const vdl::sal::TGLESFunctions sTable = [] {
        vdl::sal::TGLESFunctions table = vdltest::gl::NullTable();
        table.GetError = [] { return kCode; };
        return table;
    }();
    return sTable;
}

}  // namespace

TEST(GLSeam, EngineCallsGoThroughThePublishedTableAndAnswerZeroWithoutAnEntry) {
    vdl::sal::TGLESFunctions table = vdltest::gl::NullTable();
    table.GetError = [] { return unsigned(GL_INVALID_ENUM); };
    // With the entry empty, the macro has to answer by itself instead of calling through a null
    // pointer.
    table.GetString = nullptr;
    vdltest::gl::CTableLayer layer(nullptr, &table);
    // The published layer is a global that other tests use too. It is put back at the end, before
    // the local layer it was swapped for goes out of scope.
    vdl::sal::IGLLayer* const published = vdl::sal::gAEGLLayer;
    vdl::sal::gAEGLLayer = &layer;
    EXPECT_EQ(VDL_GL(GetError), unsigned(GL_INVALID_ENUM)) << "the entry's answer";
    EXPECT_EQ(VDL_GL(GetString, GL_EXTENSIONS), nullptr) << "a missing entry answers null";
    // The layer stays published and only its table changes, so the next call must look the table
    // up anew.
    layer.SetTable(&MarkedTable<GL_INVALID_VALUE>());
    EXPECT_EQ(VDL_GL(GetError), unsigned(GL_INVALID_VALUE)) << "the call after SetTable goes to the new table";
    vdl::sal::gAEGLLayer = nullptr;
    // Zero differs from both marker codes, so neither table can have answered.
    EXPECT_EQ(VDL_GL(GetError), 0u) << "no layer";
    vdl::sal::gAEGLLayer = published;
}

// Random swaps of the table (null, marked, recording) and of the published
// layer between calls: each call lands on the table in force.
TEST(GLSeam, EveryCallLandsOnTheTableInForceAcrossRandomSwaps) {
    CRecorder& recorder = CRecorder::Get();
    // The recorder passes calls on to this marked table, which is why a call through the recording
    // table is expected to answer GL_OUT_OF_MEMORY.
    recorder.Start(&MarkedTable<GL_OUT_OF_MEMORY>(), false);
    struct TCase {
        const vdl::sal::TGLESFunctions* table;
        unsigned answer;
        bool recorded;
    };
    // The null table and the missing layer both answer 0; the two marked answers are what expose a
    // call that went to an earlier table.
    const TCase cases[] = {{&vdltest::gl::NullTable(), 0u, false},
                           {&MarkedTable<GL_INVALID_VALUE>(), unsigned(GL_INVALID_VALUE), false},
                           {&recorder.Table(), unsigned(GL_OUT_OF_MEMORY), true},
                           {nullptr, 0u, false}};  // no layer published
    vdltest::gl::CTableLayer first(nullptr, &vdltest::gl::NullTable());
    vdltest::gl::CTableLayer second(nullptr, &vdltest::gl::NullTable());
    vdl::sal::IGLLayer* const published = vdl::sal::gAEGLLayer;
    // A fixed seed gives the same sequence on each run, so a step number in a failure message can
    // be reproduced.
    std::mt19937 random(23);
    uint64_t recorded = 0;
    for (int step = 0; step < 500; ++step) {
        const TCase& pick = cases[random() % 4];
        // With two layers in play, a step may change the published layer, the table inside it, or
        // both. The layer not picked keeps its older table, which a call must not reach.
        vdltest::gl::CTableLayer& layer = (random() & 1u) != 0 ? first : second;
        // The table is set before the layer is published, so a layer picked again does not answer
        // from the table of an earlier step.
        if (pick.table != nullptr) layer.SetTable(pick.table);
        vdl::sal::gAEGLLayer = pick.table != nullptr ? &layer : nullptr;
        const int calls = 1 + int(random() % 3);
        for (int call = 0; call < calls; ++call) {
            EXPECT_EQ(VDL_GL(GetError), pick.answer) << "step " << step << ": the table set before the call answers";
            VDL_GL(Viewport, step, call, 1, 1);
            // GetError and Viewport are recorded as one call each, so a step of three rounds on
            // the recording table adds six.
            if (pick.recorded) recorded += 2;
        }
        // An exact count catches both a lost call and one that reached the recorder while another
        // table was in force.
        ASSERT_EQ(recorder.Count(), recorded) << "step " << step << ": the recording sees its own calls only";
    }
    recorder.Stop();
    vdl::sal::gAEGLLayer = published;
}

TEST(GLSeam, NullAndInjectingTablesAnswerWithoutAContext) {
    const vdl::sal::TGLESFunctions& null = vdltest::gl::NullTable();
    unsigned names[2] = {0, 0};
    null.GenTextures(2, names);
    // Zero is GL's reserved texture name, so code that takes 0 for a failed allocation needs the
    // null table to give something else.
    EXPECT_NE(names[0], 0u);
    EXPECT_NE(names[0], names[1]) << "distinct names";
    EXPECT_EQ(null.CheckFramebufferStatusOES(vdl::sal::GLES_FRAMEBUFFER_OES), vdl::sal::GLES_FRAMEBUFFER_COMPLETE_OES);
    EXPECT_EQ(null.GetError(), 0u);
    null.Finish();  // waits for nothing
    vdltest::gl::TInjection failing;
    failing.error = GL_OUT_OF_MEMORY;
    failing.noNames = true;
    const vdl::sal::TGLESFunctions& injecting = vdltest::gl::InjectingTable(nullptr, failing);
    injecting.GenFramebuffersOES(2, names);
    // names still held the nonzero texture names from above, so a zero here was written by the
    // call and is not left over.
    EXPECT_EQ(names[0], 0u) << "no names handed out";
    EXPECT_EQ(injecting.GetError(), unsigned(GL_OUT_OF_MEMORY));
}

TEST(GLSeam, RecordedFrameReplaysThroughMesa) {
    vdl::sal::CDisplay* display = galtest::MesaDisplay();
    ASSERT_NE(display, nullptr);
    const vdl::sal::TGLESFunctions& real = galtest::MesaLayer()->Functions();
    ASSERT_NE(real.Finish, nullptr) << "the host fills the wait for completion";
    display->SetDefaultFBO();
    CRecorder::Get().Start(&real, true, true);
    const vdl::sal::TGLESFunctions& recording = CRecorder::Get().Table();
    // Clear is confined to the scissor box while the test is on, so it is turned off to make sure
    // the pixel read later is covered.
    recording.Disable(GL_SCISSOR_TEST);
    recording.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    recording.Clear(GL_COLOR_BUFFER_BIT);
    recording.Finish();
    CRecorder::Get().Stop();
    // Enumerants are written in decimal and whole floats without a fraction: GL_SCISSOR_TEST is
    // 3089 and GL_COLOR_BUFFER_BIT 16384. The calls remain readable after Stop.
    EXPECT_EQ(CRecorder::Get().Calls(),
              (std::vector<std::string>{"Disable(3089)", "ClearColor(1, 0, 0, 1)", "Clear(16384)", "Finish()"}));
    EXPECT_EQ(CRecorder::Get().Count(), 4u);
    // Painting blue directly through the real table, after Stop, keeps this out of the recording.
    // Without it, red left by the recorded clear itself could pass for the replay's work.
    real.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    real.Clear(GL_COLOR_BUFFER_BIT);
    // The frame carries its own ClearColor, so the replay does not inherit the blue set just
    // above.
    vdltest::gl::Replay(CRecorder::Get().Frame(), real);
    uint8_t pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255) << "the replayed clear drew red again";
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The recorder's model of GL state: which calls set a state to the value an
// earlier call of the recording left it at.
TEST(GLSeam, RecorderNamesCallsThatSetAStateToItsValue) {
    using F = vdl::sal::TGLESFunctions;
    struct TCase {
        const char* name = "";
        // A plain function pointer, so the lambdas in the table may capture nothing.
        void (*calls)(const F&) = nullptr;
        std::vector<std::string> redundant;
    };
    // Static storage lets the lambdas use the matrix without a capture. Columns come first, so the
    // 0.5 at element 12 is a shift along x.
    static const float kShift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    const TCase cases[] = {
        {"first settings are unknown, not redundant",
         [](const F& gl) {
             gl.Enable(GL_BLEND);
             gl.ActiveTexture(GL_TEXTURE1);
             gl.DepthFunc(GL_LESS);
         },
         {}},
        {"the same capability, unit and function again",
         [](const F& gl) {
             gl.Enable(GL_BLEND);
             gl.Enable(GL_BLEND);
             gl.ActiveTexture(GL_TEXTURE1);
             gl.ActiveTexture(GL_TEXTURE1);
             gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
             gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
             // The two factors are judged as a pair: the source factor is unchanged, but the new
             // destination factor makes this a real change.
             gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         },
         {"Enable(3042)", "ActiveTexture(33985)", "BlendFunc(770, 1)"}},
        {"texture state is per unit",
         [](const F& gl) {
             gl.ActiveTexture(GL_TEXTURE0);
             gl.BindTexture(GL_TEXTURE_2D, 5);
             gl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, float(GL_MODULATE));
             gl.Enable(GL_TEXTURE_2D);
             gl.ActiveTexture(GL_TEXTURE1);
             // Texture 5 is bound on unit 0 only, so binding it here is new; the same bind after
             // the return to unit 0 is the redundant one.
             gl.BindTexture(GL_TEXTURE_2D, 5);
             gl.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, float(GL_MODULATE));
             gl.Enable(GL_TEXTURE_2D);
             gl.ActiveTexture(GL_TEXTURE0);
             gl.BindTexture(GL_TEXTURE_2D, 5);
             gl.Enable(GL_TEXTURE_2D);
         },
         {"BindTexture(3553, 5)", "Enable(3553)"}},
        {"a deleted texture leaves its units bound to 0",
         [](const F& gl) {
             const unsigned name = 7;
             gl.ActiveTexture(GL_TEXTURE0);
             gl.BindTexture(GL_TEXTURE_2D, name);
             gl.DeleteTextures(1, &name);
             // GL turns the binding of a deleted texture back to 0, so this bind goes from 0 to 7
             // and the next from 7 to 0. A model that ignored the deletion would list this one.
             gl.BindTexture(GL_TEXTURE_2D, name);
             gl.BindTexture(GL_TEXTURE_2D, 0);
         },
         {}},
        {"matrices per mode, the texture matrix per unit",
         [](const F& gl) {
             gl.ActiveTexture(GL_TEXTURE0);
             gl.MatrixMode(GL_MODELVIEW);
             gl.LoadIdentity();
             gl.MatrixMode(GL_TEXTURE);
             gl.LoadIdentity();
             gl.ActiveTexture(GL_TEXTURE1);
             // The mode is still GL_TEXTURE but the unit is now 1, whose matrix is unknown, so
             // only the second load repeats a value.
             gl.LoadMatrixf(kShift);
             gl.LoadMatrixf(kShift);
             gl.MatrixMode(GL_MODELVIEW);
             // The model-view matrix does not belong to a unit and has held the identity since the
             // first load, so this is redundant despite the switches between.
             gl.LoadIdentity();
         },
         {"LoadMatrixf(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1)", "LoadIdentity()"}},
        {"a draw with the colour array on leaves the colour unknown",
         [](const F& gl) {
             static const uint16_t indices[3] = {0, 1, 2};
             gl.Color4f(1, 1, 1, 1);
             gl.EnableClientState(GL_COLOR_ARRAY);
             gl.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
             gl.DisableClientState(GL_COLOR_ARRAY);
             // The draw above took colours from the array, after which GL leaves the current
             // colour undefined, so it has to be set again. The next draw runs with the array off
             // and keeps it, which makes the last Color4f redundant.
             gl.Color4f(1, 1, 1, 1);
             gl.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
             gl.Color4f(1, 1, 1, 1);
         },
         {"Color4f(1, 1, 1, 1)"}},
        {"client texture arrays per client unit",
         [](const F& gl) {
             gl.ClientActiveTexture(GL_TEXTURE0);
             gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
             gl.ClientActiveTexture(GL_TEXTURE1);
             gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
             gl.ClientActiveTexture(GL_TEXTURE0);
             // Unit 0's array was enabled before the switch to client unit 1 and is still on,
             // while the enable on unit 1 was that unit's first.
             gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
         },
         {"EnableClientState(32888)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start makes every state unknown again. Otherwise the first Enable(GL_BLEND) of the
        // second case would count as a repeat of the first case's.
        CRecorder::Get().Start(nullptr);
        c.calls(CRecorder::Get().Table());
        CRecorder::Get().Stop();
        EXPECT_EQ(CRecorder::Get().RedundantCalls(), c.redundant);
        EXPECT_EQ(CRecorder::Get().Redundant(), c.redundant.size());
    }
    // Clear keeps the state: a second frame is judged against the first.
    CRecorder::Get().Start(nullptr);
    CRecorder::Get().Table().DepthMask(GL_FALSE);
    CRecorder::Get().Clear();
    CRecorder::Get().Table().DepthMask(GL_FALSE);
    CRecorder::Get().Stop();
    // Only the second DepthMask is listed. Had Start been called in place of Clear, it would have
    // been a first setting and the list empty.
    EXPECT_EQ(CRecorder::Get().RedundantCalls(), std::vector<std::string>{"DepthMask(0)"});
}
