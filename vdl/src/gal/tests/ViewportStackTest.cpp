// The OpenGL ES viewport stack as exact call sequences on the null GL table.
#include "gal/OpenGL_ES/CViewportStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CTexture.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using Calls = std::vector<std::string>;

namespace {

class ViewportStack : public galtest::NullGalTest {
protected:
    gal::CViewportStackBase& Stack() { return *Target().GetViewportStack(); }
    gal::GLES::CViewportStack& GLStack() { return static_cast<gal::GLES::CViewportStack&>(Stack()); }
    gal::CTextureBase* Texture(uint32_t width, uint32_t height) {
        gal::CTextureBase* texture =
            Manager().GetTarget(width, height, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP,
                                gal::WRAP_CLAMP);
        Recorder().Clear();
        return texture;
    }
    static std::string ViewportCalls(int x, int y, int w, int h) {
        const std::string box = std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                                std::to_string(h);
        return "Viewport(" + box + ")|Enable(3089)|Scissor(" + box + ")|DepthRangef(0, 1)";
    }
    static Calls Split(const std::string& joined) {
        Calls calls;
        size_t start = 0;
        for (size_t bar; (bar = joined.find('|', start)) != std::string::npos; start = bar + 1) {
            calls.push_back(joined.substr(start, bar - start));
        }
        calls.push_back(joined.substr(start));
        return calls;
    }
};

}  // namespace

TEST_F(ViewportStack, ResetStackSizesLevelZeroWithoutAnyCall) {
    Stack().ResetStack(960, 640);
    int x, y;
    unsigned width, height;
    float depthMin, depthMax;
    Stack().GetViewport(x, y, width, height, depthMin, depthMax);
    EXPECT_EQ(Stack().GetIndex(), 0u);
    EXPECT_TRUE(Stack().IsValid());
    EXPECT_EQ(width, 960u);
    EXPECT_EQ(height, 640u);
    EXPECT_EQ(depthMax, 1.0f);
    EXPECT_TRUE(Recorder().Calls().empty()) << "nothing is applied to GL";
}

TEST_F(ViewportStack, PushSetViewportPopRestoresWithoutRebinding) {
    ASSERT_TRUE(Stack().IsValid()) << "the video mode made the stack valid";
    ASSERT_TRUE(Stack().PushViewport());
    EXPECT_TRUE(Recorder().Calls().empty()) << "a push applies nothing";
    Stack().SetViewport(10, 20, 100, 50, 0.0f, 1.0f);
    ASSERT_TRUE(Stack().PopViewport());
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"Viewport(10, 250, 100, 50)", "Enable(3089)",
                                                             "Scissor(10, 250, 100, 50)", "Viewport(0, 0, 480, 320)", "Scissor(0, 0, 480, 320)"}))
        << "(10, 20, 100, 50) on 480 x 320 goes to GL at y = 320 - 20 - 50; the pop applies the saved viewport "
           "(the scissor test and the depth range are already as it wants)";
}

TEST_F(ViewportStack, ColourTargetsShareOneDepthBufferPerSize) {
    gal::CTextureBase* first = Texture(64, 64);
    gal::CTextureBase* second = Texture(64, 64);
    gal::CTextureBase* small = Texture(32, 16);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(first);
    EXPECT_FALSE(Stack().IsValid()) << "a new target makes the stack not valid";
    ASSERT_TRUE(Stack().Validate());
    const std::string fbo = std::to_string(GLStack().GetFramebuffer());
    const std::string name = std::to_string(first->mGLName);
    const Calls firstBind = Recorder().Calls();
    ASSERT_GE(firstBind.size(), 9u);
    EXPECT_EQ(firstBind[0], "GenFramebuffersOES(1, ptr)");
    EXPECT_EQ(firstBind[1], "BindFramebufferOES(36160, " + fbo + ")");
    EXPECT_EQ(firstBind[2], "FramebufferTexture2DOES(36160, 36064, 3553, " + name + ", 0)");
    EXPECT_EQ(firstBind[3], "GenRenderbuffersOES(1, ptr)");
    EXPECT_EQ(firstBind[5], "RenderbufferStorageOES(36161, 33189, 64, 64)") << "a 16-bit depth buffer of the colour size";
    EXPECT_EQ(firstBind[7], "CheckFramebufferStatusOES(36160)");
    EXPECT_EQ(firstBind[8], "Viewport(0, 0, 64, 64)") << "the whole texture";
    Stack().SetColorTarget(second);
    ASSERT_TRUE(Stack().Validate());
    Stack().SetColorTarget(small);
    ASSERT_TRUE(Stack().Validate());
    EXPECT_EQ(Recorder().CountOf("GenRenderbuffersOES"), 2u) << "64 x 64 made one depth buffer, 32 x 16 a second";
    EXPECT_EQ(Recorder().CountOf("GenFramebuffersOES"), 1u) << "one frame buffer object for every texture";
    EXPECT_EQ(Recorder().CountOf("BindFramebufferOES"), 1u) << "it stays bound between texture levels";
    EXPECT_EQ(GLStack().GetDepthBufferCount(), 2u);
}

TEST_F(ViewportStack, DepthOnlyLevelDetachesTheColour) {
    gal::CTextureBase* depth = Texture(128, 128);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetDepthTarget(depth);
    ASSERT_TRUE(Stack().Validate());
    const std::string name = std::to_string(depth->mGLName);
    EXPECT_EQ(Recorder().CountOf("FramebufferTexture2DOES(36160, 36064, 3553, 0, 0)"), 1u) << "colour name 0";
    EXPECT_EQ(Recorder().CountOf("FramebufferTexture2DOES(36160, 36096, 3553, " + name + ", 0)"), 1u);
    EXPECT_EQ(Recorder().CountOf("GenRenderbuffersOES"), 0u);
}

TEST_F(ViewportStack, ReturnToTheScreenRebindsTheDisplayOnce) {
    gal::CTextureBase* texture = Texture(64, 64);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(texture);
    ASSERT_TRUE(Stack().Validate());
    ASSERT_TRUE(Stack().PopViewport());
    EXPECT_EQ(Recorder().CountOf("display.SetDefaultFBO"), 1u);
    int x, y;
    unsigned width, height;
    float depthMin, depthMax;
    Stack().GetViewport(x, y, width, height, depthMin, depthMax);
    EXPECT_EQ(width, 480u) << "the pop leaves the whole restored target";
    Stack().Invalidate();
    ASSERT_TRUE(Stack().Validate());
    EXPECT_EQ(Recorder().CountOf("display.SetDefaultFBO"), 1u) << "a second screen level binds nothing";
}

TEST_F(ViewportStack, PushAtTheTopAndPopAtTheBottomAreRefused) {
    vdltest::NotifyCapture notes;
    for (uint32_t i = 1; i < gal::CViewportStackBase::kLevelCount; ++i) ASSERT_TRUE(Stack().PushViewport()) << i;
    EXPECT_EQ(Stack().GetIndex(), 15u);
    EXPECT_FALSE(Stack().PushViewport()) << "level 15 is the last";
    EXPECT_EQ(Stack().GetIndex(), 15u);
    EXPECT_EQ(notes.Count(), 1u);
    while (Stack().GetIndex() > 0) ASSERT_TRUE(Stack().PopViewport());
    EXPECT_FALSE(Stack().PopViewport()) << "level 0 is the base";
    EXPECT_EQ(Stack().GetIndex(), 0u) << "the index does not wrap";
    EXPECT_EQ(notes.Count(), 2u);
}

TEST_F(ViewportStack, IncompleteFramebufferIsNotBound) {
    vdltest::gl::TInjection incomplete;
    incomplete.framebufferStatus = sal::GLES_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES;
    Recorder().Start(&vdltest::gl::InjectingTable(nullptr, incomplete));
    gal::CTextureBase* texture = Texture(64, 64);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(texture);
    EXPECT_FALSE(Stack().Validate()) << "an incomplete frame buffer is a failed binding";
    EXPECT_FALSE(Stack().IsValid());
    EXPECT_EQ(Recorder().CountOf("Viewport"), 0u) << "no viewport for an unbound target";
}

TEST_F(ViewportStack, LevelsHoldTheirOwnReferences) {
    dtl::CRefPtr<gal::CTexture> texture(Manager().CreateTexture("own", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(texture);
    gal::CTexture* raw = texture.Get();
    Stack().SetColorTarget(raw);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(nullptr);
    texture.Reset();
    EXPECT_EQ(raw->GetRefCount(), 1u) << "level 0 keeps the texture alive after the push copied it";
    const uint32_t live = Manager().GetTexturePool().GetLiveCount();
    Stack().ResetStack(480, 320);
    EXPECT_EQ(Manager().GetTexturePool().GetLiveCount(), live - 1) << "the last holder released it";
}
