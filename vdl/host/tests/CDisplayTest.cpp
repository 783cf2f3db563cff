/*
 * Drives the display over a headless EGL layer and checks the pixels, sizes and failures it gives.
 * A test first calls Use, which resets the device to a named profile, opens the fixture's layer
 * and publishes it in a global that InitGL depends on. A drawn frame then runs from SetDefaultFBO
 * through the GL calls to EndRender, which presents it, and the picture is read from the layer. A
 * capture must be requested before the present it is meant for.
 */
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <string>
#include <vector>

#include "CEglHeadlessLayer.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/CDisplay.h"
#include "sal/display/iPhone/GLLayer.h"

using namespace vdl;
using sal::app::iPhone::TDeviceProfile;

namespace {

class DisplayTest : public testing::Test {
protected:
    void Use(const char* profileName, int drawableWidth, int drawableHeight) {
        TDeviceProfile profile;
        ASSERT_TRUE(sal::app::iPhone::GetDeviceProfile(profileName, profile));
        sal::app::iPhone::host::ResetDevice(profile);
        std::string error;
        ASSERT_TRUE(mLayer.Open(error)) << error;
        mLayer.SetDrawableSize(drawableWidth, drawableHeight);
        sal::gAEGLLayer = &mLayer;
    }
    // The global points at a member of the fixture, so it is cleared before that member is
    // destroyed. The device goes back to a default profile so that no test inherits another's.
    void TearDown() override {
        sal::gAEGLLayer = nullptr;
        sal::app::iPhone::host::ResetDevice(TDeviceProfile());
    }
    host::CEglHeadlessLayer mLayer;
};

}  // namespace

TEST_F(DisplayTest, ClearedPixelReadsBackThroughTheFramebuffer) {
    Use("phone", 320, 480);
    sal::CDisplay display;
    ASSERT_TRUE(display.InitGL(1, 1));
    const sal::TGLSurface* surface = display.GetSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->mWidth, 320);
    EXPECT_EQ(surface->mHeight, 480);
    EXPECT_NE(surface->mDepthRenderbuffer, 0u);
    display.SetDefaultFBO();
    glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Captures are named by present number, counted from 1, so this asks for the first present,
    // which the next call makes.
    mLayer.RequestCapture(1);
    display.EndRender();
    EXPECT_EQ(mLayer.PresentCount(), 1u);
    const host::TFrameImage& image = mLayer.Captured();
    ASSERT_EQ(image.mWidth, 320);
    // The last pixel of the image: row 479, column 319, four bytes each, at offset 614396 of
    // 614400. A short or wrongly sized read-back would miss it.
    const uint8_t* corner = &image.mPixels[(479 * 320 + 319) * 4];
    EXPECT_EQ(corner[0], 255);
    // Colours are rounded to eight bits: 0.5 * 255 = 127.5 gives 128, and 0.25 * 255 = 63.75 gives
    // 64.
    EXPECT_EQ(corner[1], 128);
    EXPECT_EQ(corner[2], 64);
    EXPECT_TRUE(display.ReleaseGL());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Frames whose picture nobody keeps hand the driver no clear and no draw
// (everything else still goes through); a kept frame draws as usual.
TEST_F(DisplayTest, KeptFramesOnlyDropTheClearsAndDrawsOfFramesNotKept) {
    Use("phone", 320, 480);
    sal::CDisplay display;
    ASSERT_TRUE(display.InitGL(1, 1));
    const sal::TGLESFunctions& gl = mLayer.Functions();
    const float quad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    // One frame: an optional clear and an optional green quad over the
    // whole surface, then the present; kept or not.
    auto frame = [&](bool keep, const float* clear, bool quadDrawn) {
        // The request comes before the frame's first clear, because whether to drop that clear has
        // to be known when it arrives.
        if (keep) mLayer.RequestCapture(mLayer.PresentCount() + 1);
        display.SetDefaultFBO();
        if (clear != nullptr) {
            gl.ClearColor(clear[0], clear[1], clear[2], 1.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        if (quadDrawn) {
            gl.Viewport(0, 0, 320, 480);
            gl.MatrixMode(GL_PROJECTION);
            gl.LoadIdentity();
            gl.MatrixMode(GL_MODELVIEW);
            gl.LoadIdentity();
            // State left switched on could reject or recolour the quad's fragments, and the pixel
            // would then say nothing about whether the draw got through.
            for (unsigned int capability : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_CULL_FACE, GL_BLEND, GL_ALPHA_TEST,
                                            GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_FOG, GL_LIGHTING})
                gl.Disable(capability);
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.VertexPointer(2, GL_FLOAT, 0, quad);
            gl.Color4f(0.0f, 1.0f, 0.0f, 1.0f);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            gl.DisableClientState(GL_VERTEX_ARRAY);
        }
        display.EndRender();
        // The centre pixel of the last captured image. After a frame that is not kept this is no
        // picture of that frame, so those calls ignore the result.
        const uint8_t* pixel = &mLayer.Captured().mPixels[(240 * 320 + 160) * 4];
        return std::vector<int>{pixel[0], pixel[1], pixel[2]};
    };
    const float red[] = {1.0f, 0.0f, 0.0f};
    const float blue[] = {0.0f, 0.0f, 1.0f};
    mLayer.SetKeptFramesOnly(true);
    EXPECT_EQ(frame(true, red, false), (std::vector<int>{255, 0, 0})) << "a kept frame is drawn";
    frame(false, blue, true);
    // This frame draws nothing itself, so it shows what the surface still holds: red if the frame
    // before was dropped, blue or green if its clear or quad had got through.
    EXPECT_EQ(frame(true, nullptr, false), (std::vector<int>{255, 0, 0}))
        << "the frame in between reached the driver with neither its clear nor its draw";
    EXPECT_EQ(frame(true, nullptr, true), (std::vector<int>{0, 255, 0})) << "a kept frame's draw goes through";
    mLayer.SetKeptFramesOnly(false);
    frame(false, blue, false);
    EXPECT_EQ(frame(true, nullptr, false), (std::vector<int>{0, 0, 255})) << "every frame is drawn by default";
    EXPECT_TRUE(display.ReleaseGL());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DisplayTest, SizesFollowTheDevice) {
    Use("phone-hd", 640, 960);
    {
        // The scope ends the first display before its layer is closed and opened again for the
        // tablet.
        sal::CDisplay display;
        ASSERT_TRUE(display.InitGL(1, 1));
        EXPECT_EQ(display.GetWidth(), 640);
        EXPECT_EQ(display.GetHeight(), 960);
        EXPECT_EQ(display.GetOrientedWidth(), 960);
        EXPECT_EQ(display.GetOrientedHeight(), 640);
        EXPECT_EQ(display.GetSurface()->mWidth, 640);
        EXPECT_EQ(display.FindVideoMode(640, 960, sal::IDisplay::PIXEL_FORMAT_DEVICE), 0);
        EXPECT_EQ(display.FindVideoMode(640, 960, static_cast<sal::IDisplay::EPixelFormat>(7)), 0)
            << "the format is not compared";
        // Modes are matched against the unrotated 640 x 960, so the oriented size finds none.
        EXPECT_EQ(display.FindVideoMode(960, 640, sal::IDisplay::PIXEL_FORMAT_ANY), -1);
        int width = 0, height = 0;
        // Starts at a value other than the expected one, so the later check proves that the call
        // wrote it.
        sal::IDisplay::EPixelFormat format = sal::IDisplay::PIXEL_FORMAT_ANY;
        EXPECT_FALSE(display.GetVideoModeInfo(1, width, height, format));
        ASSERT_TRUE(display.GetVideoModeInfo(0, width, height, format));
        EXPECT_EQ(format, sal::IDisplay::PIXEL_FORMAT_DEVICE);
    }
    mLayer.Close();
    Use("tablet", 1024, 768);
    sal::CDisplay tablet;
    ASSERT_TRUE(tablet.InitGL(1, 1));
    EXPECT_EQ(tablet.GetWidth(), 1024);
    EXPECT_EQ(tablet.GetHeight(), 768);
    EXPECT_EQ(tablet.GetQuarterTurns(), 0);
    EXPECT_FALSE(tablet.GetVerticalFlip());
}

TEST_F(DisplayTest, InitGLFailsWithoutALayer) {
    Use("phone", 320, 480);
    // The layer itself is open; only the global is empty, and that alone must make InitGL fail. A
    // display that never started can still be destroyed, and so can null.
    sal::gAEGLLayer = nullptr;
    sal::IDisplay* display = sal::CreateDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->InitGL(1, 1));
    sal::DestroyDisplay(display);
    sal::DestroyDisplay(nullptr);
}
