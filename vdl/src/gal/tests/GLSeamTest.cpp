// The OpenGL ES table doubles: null answers, injected failures, and a
// recorded frame replayed through Mesa.
#include "vdltest/GLSeam.h"

#include <gtest/gtest.h>

#include <GLES/gl.h>

#include "GalTestSupport.h"

using vdltest::gl::CRecorder;

TEST(GLSeam, NullAndInjectingTablesAnswerWithoutAContext) {
    const vdl::sal::TGLESFunctions& null = vdltest::gl::NullTable();
    unsigned names[2] = {0, 0};
    null.GenTextures(2, names);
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
    recording.Disable(GL_SCISSOR_TEST);
    recording.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    recording.Clear(GL_COLOR_BUFFER_BIT);
    recording.Finish();
    CRecorder::Get().Stop();
    EXPECT_EQ(CRecorder::Get().Calls(),
              (std::vector<std::string>{"Disable(3089)", "ClearColor(1, 0, 0, 1)", "Clear(16384)", "Finish()"}));
    EXPECT_EQ(CRecorder::Get().Count(), 4u);
    real.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    real.Clear(GL_COLOR_BUFFER_BIT);
    vdltest::gl::Replay(CRecorder::Get().Frame(), real);
    uint8_t pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255) << "the replayed clear drew red again";
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
