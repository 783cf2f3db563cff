// The OpenGL ES render target and viewport stack on Mesa, pixels read back.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/CViewportStackBase.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gal/OpenGL_ES/GLES.h"

using namespace vdl;

namespace {

// Checked at compile time, so a constant that drifts from the GL headers stops the build instead
// of turning up as a wrong picture. Just the names listed are covered; a constant added to the
// library needs its own term.
static_assert(gal::GLES::ES_SCISSOR_TEST == GL_SCISSOR_TEST && gal::GLES::ES_PROJECTION == GL_PROJECTION &&
                  gal::GLES::ES_CLAMP_TO_EDGE == GL_CLAMP_TO_EDGE && gal::GLES::ES_UNSIGNED_SHORT_5_6_5 == GL_UNSIGNED_SHORT_5_6_5 &&
                  gal::GLES::ES_INVERT == GL_INVERT && gal::GLES::ES_DST_COLOR == GL_DST_COLOR &&
                  gal::GLES::ES_PACK_ALIGNMENT == GL_PACK_ALIGNMENT && gal::GLES::ES_TEXTURE_WRAP_T == GL_TEXTURE_WRAP_T,
              "the library's GL values are the headers'");

class MesaRender : public galtest::MesaGalTest {
protected:
    // A fatal failure in the base SetUp returns from that function only and does not stop this
    // one. The check keeps MesaDisplay() from being used when the base could not finish its work.
    void SetUp() override {
        galtest::MesaGalTest::SetUp();
        if (HasFatalFailure()) return;
        galtest::MesaDisplay()->SetDefaultFBO();
    }
    gal::CViewportStackBase& Stack() { return *Target().GetViewportStack(); }
    // Reads the header with formatted input and the pixels as raw bytes. The header may hold no #
    // comment lines, and the maximum value is read just to get past it. For a file that cannot be
    // opened, width and height keep the caller's values and the result is empty.
    static std::vector<uint8_t> ReadPpm(const std::string& name, int& width, int& height) {
        std::ifstream in(galtest::FixturePath(name), std::ios::binary);
        std::string magic;
        int maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        // Formatted input stops before the single whitespace byte that ends the header. Left
        // unread, it would become the first pixel byte and shift every channel by one.
        in.get();
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Compares an RGBA dump (bottom row first) with a golden PPM (top row first).
    static void ExpectGolden(const std::vector<uint8_t>& rgba, const std::string& name) {
        int width = 0, height = 0;
        const std::vector<uint8_t> rgb = ReadPpm(name, width, height);
        // These assertions leave this helper, not the calling test. A missing golden file gives 0
        // x 0 and no bytes, which passes the first check; the second one catches it, because the
        // dump is not empty.
        ASSERT_EQ(rgb.size(), size_t(width) * height * 3) << name;
        ASSERT_EQ(rgba.size(), size_t(width) * height * 4) << name;
        // After five differing pixels both loops end, so a wholly wrong picture does not flood the
        // log.
        int mismatches = 0;
        for (int row = 0; row < height && mismatches < 5; ++row) {
            for (int col = 0; col < width && mismatches < 5; ++col) {
                // Flips the rows: in a 64 x 32 picture, golden row 0 is compared with dump row 31,
                // which starts at byte 31 * 64 * 4 = 7936. The dump's alpha is skipped, since a
                // PPM has three channels.
                const uint8_t* got = &rgba[(size_t(height - 1 - row) * width + col) * 4];
                const uint8_t* want = &rgb[(size_t(row) * width + col) * 3];
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                    ADD_FAILURE() << name << " differs at column " << col << ", row " << row << " from the top";
                    ++mismatches;
                }
            }
        }
    }
    // Reads the target of the current viewport level, so a texture must be dumped before
    // PopViewport returns to the level below. The size given should be that of the target, at four
    // bytes a pixel.
    std::vector<uint8_t> Dump(int width, int height) {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        gal::CRenderTargetBase::TDump dump = {width, height, pixels.data()};
        Target().DumpColorBuffer(dump);
        return pixels;
    }
    // The pointer comes from the render manager and the fixture takes no reference of its own.
    // Nearest filtering and clamping keep neighbouring texels from mixing.
    gal::CTextureBase* TargetTexture(uint32_t width, uint32_t height) {
        return mAPI->GetRenderManager()->GetTarget(width, height, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST,
                                                   gal::WRAP_CLAMP, gal::WRAP_CLAMP);
    }
};

}  // namespace

TEST_F(MesaRender, ClearHonoursEachFlagCombination) {
    const gal::TColor blue(0, 0, 1, 1);
    const gal::TColor red(1, 0, 0, 1);
    ASSERT_TRUE(Target().BeginRender());
    // The bits of flags are 1 for colour, 2 for depth and 4 for stencil. Flags 5, for example,
    // must give ClearColor, ClearStencil(3) and then Clear(17408), which is 0x4000 | 0x400.
    for (unsigned flags = 0; flags < 8; ++flags) {
        // Paints the pixel blue before each case, so that red read afterwards can only come from
        // the clear under test.
        Target().Clear(blue, 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
        // The clear values of the last case would be left out as already set.
        gal::GLES::CStateManager::ForgetGLState();
        // The log is emptied after the blue clear and the forgotten state, which leaves just the
        // calls of the next Clear to compare.
        vdltest::gl::CRecorder::Get().Clear();
        Target().Clear(red, 0.5f, 3, flags);
        const std::vector<uint8_t> pixel = ReadPixels(1, 1);
        EXPECT_EQ(pixel[0], (flags & 1) != 0 ? 255 : 0) << "flags " << flags << ": colour cleared only with flag 1";
        EXPECT_EQ(pixel[2], (flags & 1) != 0 ? 0 : 255) << "flags " << flags;
        const unsigned mask = ((flags & 1) ? GL_COLOR_BUFFER_BIT : 0) | ((flags & 2) ? GL_DEPTH_BUFFER_BIT : 0) |
                              ((flags & 4) ? GL_STENCIL_BUFFER_BIT : 0);
        // The lists are compared as vectors, so the order counts too: the value setters come
        // first, as colour, depth, stencil, and the clear itself comes last. Flags 0 expects the
        // single entry Clear(0).
        std::vector<std::string> expected;
        if (flags & 1) expected.push_back("ClearColor(1, 0, 0, 1)");
        if (flags & 2) expected.push_back("ClearDepthf(0.5)");
        if (flags & 4) expected.push_back("ClearStencil(3)");
        expected.push_back("Clear(" + std::to_string(mask) + ")");
        EXPECT_EQ(vdltest::gl::CRecorder::Get().Calls(), expected) << "one clear, also with an empty mask";
    }
    Target().EndRender(nullptr);
}

TEST_F(MesaRender, NestedScissoredViewportsAndATextureLevelMatchTheGoldenPictures) {
    ASSERT_TRUE(Target().BeginRender());
    Target().Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    // Each push saves a level that a later pop brings back. The two pushes here are matched by two
    // pops, so the texture part below starts again from the level of the whole screen.
    ASSERT_TRUE(Target().PushViewport());
    Target().SetViewport(20, 30, 200, 150, 0.0f, 1.0f);
    Target().Clear(gal::TColor(0, 1, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    ASSERT_TRUE(Target().PushViewport());
    Target().SetViewport(60, 50, 80, 40, 0.0f, 1.0f);
    Target().Clear(gal::TColor(0, 0, 1, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    ASSERT_TRUE(Target().PopViewport());
    ASSERT_TRUE(Target().PopViewport());

    gal::CTextureBase* texture = TargetTexture(64, 32);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(Target().PushViewport());
    // Set after the push, so the texture belongs to the new level alone and the pop further down
    // gives the screen back.
    Target().SetColorTarget(texture);
    ASSERT_TRUE(Target().Validate()) << "the texture level binds a complete frame buffer";
    // Fills the whole 64 x 32 texture with yellow while no smaller viewport is set. The magenta
    // clear that follows must stay inside its 16 x 8 rectangle, which the golden picture shows.
    Target().Clear(gal::TColor(1, 1, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
    Target().SetViewport(8, 4, 16, 8, 0.0f, 1.0f);
    Target().Clear(gal::TColor(1, 0, 1, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    ExpectGolden(Dump(64, 32), "viewports_texture.ppm");
    ASSERT_TRUE(Target().PopViewport()) << "back to the screen";

    std::vector<uint8_t> screen(320 * 480 * 4);
    gal::CRenderTargetBase::TDump dump = {320, 480, screen.data()};
    // EndRender fills the screen dump as it ends the frame, so the golden comparison has to come
    // after it. Tests that need no picture of the screen pass nullptr.
    Target().EndRender(&dump);
    ExpectGolden(screen, "viewports_screen.ppm");
    EXPECT_GT(galtest::MesaLayer()->PresentCount(), 0u) << "the frame was presented";
}

TEST_F(MesaRender, DumpColorBufferStartsWithTheBottomRow) {
    ASSERT_TRUE(Target().BeginRender());
    Target().Clear(gal::TColor(1, 0, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    // The viewport's y counts from the top, while the dump starts at the bottom. The green clear
    // therefore lands in the last 240 rows of the dump.
    Target().SetViewport(0, 0, 320, 240, 0.0f, 1.0f);  // the top half
    Target().Clear(gal::TColor(0, 1, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    const std::vector<uint8_t> pixels = Dump(320, 480);
    EXPECT_EQ(pixels[0], 255) << "the first row read back is the bottom one, still red";
    // Green of the first pixel in the last row: 479 * 320 * 4 + 1 = byte 613121.
    EXPECT_EQ(pixels[(size_t(479) * 320) * 4 + 1], 255) << "the last row is the top one, green";
    Target().EndRender(nullptr);
}

TEST_F(MesaRender, ContextLossGivesTheSameTargetsBack) {
    gal::CTextureBase* texture = TargetTexture(32, 32);
    ASSERT_NE(texture, nullptr);
    // The texture object outlives the context; what goes is its GL name, which drops to 0. The
    // pointer taken before the loss is used again after InitContext without a new GetTarget.
    ASSERT_TRUE(mAPI->EndContext());
    EXPECT_EQ(texture->mGLName, 0u) << "unloaded with the context";
    ASSERT_TRUE(mAPI->InitContext()) << "every resource reloads";
    EXPECT_EQ(texture->GetWidth(), 32u) << "rebuilt from its first description";
    EXPECT_NE(texture->mGLName, 0u);
    EXPECT_EQ(mAPI->GetRenderManager()->GetTargetsInUse(), 1u) << "still in use";
    // SetUp did this for the first context; the rebuilt one gets it again before its first
    // BeginRender.
    galtest::MesaDisplay()->SetDefaultFBO();
    ASSERT_TRUE(Target().BeginRender());
    ASSERT_TRUE(Target().PushViewport());
    Target().SetColorTarget(texture);
    ASSERT_TRUE(Target().Validate());
    Target().Clear(gal::TColor(0, 1, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    const std::vector<uint8_t> pixels = Dump(32, 32);
    // Steps by whole pixels and looks at green in each, stopping at the first that is wrong, so
    // that a partly cleared target fails as well.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 1], 255) << "pixel " << i / 4 << " of the reloaded target";
    }
    ASSERT_TRUE(Target().PopViewport());
    Target().EndRender(nullptr);
}

TEST_F(MesaRender, TexturesOfUncompressedFormatsUploadTheirRows) {
    struct Case {
        const char* format;
        bool known;
        bool alpha;
    };
    // The lower-case r8g8b8 is expected to be known, so case does not matter in a format name. An
    // unknown format must fail Init2D, yet mHasAlpha is still expected to be true for it.
    const Case cases[] = {{"R8G8B8A8", true, true},  {"r8g8b8", true, false},       {"R4G4B4A4", true, true},
                          {"R5G6B5", true, false},   {"PVRTC_RGBA4", true, true}, {"Unknown", false, true}};
    gal::CRenderManager& manager = *mAPI->GetRenderManager();
    for (const Case& c : cases) {
        // Every case gets a texture of its own, released at the end of the round, so no state
        // passes from one format to the next. Init2D gets a null data pointer here, and the known
        // formats must load without texels.
        dtl::CRefPtr<gal::CTexture> texture(manager.CreateTexture("t", gal::TReloadFn(), dtl::any(), false));
        EXPECT_EQ(texture->Init2D(4, 2, 1, c.format, gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP,
                                  gal::WRAP_CLAMP, nullptr),
                  c.known)
            << c.format;
        EXPECT_EQ(texture->IsLoaded(), c.known) << c.format;
        EXPECT_EQ(texture->GetWidth(), c.known ? 4u : 0u) << c.format << ": an unknown format ends the texture";
        EXPECT_EQ(texture->mHasAlpha, c.alpha) << c.format;
    }
    // Rows of a 2 x 2 RGBA texture, bottom row first, read back through the
    // frame buffer it is attached to.
    const uint8_t rows[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // One range covers one mip level: 16 single bytes, which are the 2 x 2 texels at four bytes
    // each.
    const dtl::TBaseStrideIterator data = dtl::TBaseStrideIterator::Of(rows, 16, 1);
    dtl::CRefPtr<gal::CTexture> texture(manager.CreateTexture("rows", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(texture->Init2D(2, 2, 1, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP,
                                gal::WRAP_CLAMP, &data));
    ASSERT_TRUE(Target().BeginRender());
    ASSERT_TRUE(Target().PushViewport());
    Target().SetColorTarget(texture.Get());
    ASSERT_TRUE(Target().Validate());
    // Upload and dump both begin with the bottom row, so the bytes compare directly, without a
    // flip.
    const std::vector<uint8_t> pixels = Dump(2, 2);
    EXPECT_EQ(std::vector<uint8_t>(rows, rows + 16), pixels) << "the texture holds the rows as given";
    ASSERT_TRUE(Target().PopViewport());
    Target().EndRender(nullptr);
}

// A clear colour set behind the library is not seen by its record of GL state
// until ForgetGLState(); after it the library sets its own colour again.
TEST_F(MesaRender, ForgottenStateIsSetAgainAfterDirectGLCalls) {
    const gal::TColor red(1, 0, 0, 1);
    ASSERT_TRUE(Target().BeginRender());
    // Puts red both into GL and into the library's record, the starting point for the calls below.
    Target().Clear(red, 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    EXPECT_EQ(ReadPixels(1, 1)[0], 255);
    // Goes straight to GL, past the record. The next Clear asks for the red that the record
    // already holds, so no new colour is sent and the clear paints blue.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    Target().Clear(red, 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    EXPECT_EQ(ReadPixels(1, 1)[2], 255) << "the record still holds red, so the direct blue stays";
    gal::GLES::CStateManager::ForgetGLState();
    Target().Clear(red, 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    const std::vector<uint8_t> pixel = ReadPixels(1, 1);
    EXPECT_EQ(pixel[0], 255) << "red again once the record is forgotten";
    // Blue must be gone as well; red alone would not tell a full change from a mixture.
    EXPECT_EQ(pixel[2], 0);
    Target().EndRender(nullptr);
}
