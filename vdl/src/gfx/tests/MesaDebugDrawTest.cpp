// The debug drawing object on Mesa's OpenGL ES 1.1 against pictures predicted
// by the fixtures: two overlapping translucent world quads drawn nearest first
// come out sorted farthest first (blend_quads.py); an opaque screen box, a grid
// seen by a known camera and outlined built-in font text at two sizes
// (debug_pixels.py, which reads the committed font records itself); and one
// debug desktop frame composited from the desktop's committed layout table in
// the order the drawing object draws (debug_pixels.py frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "TestPaths.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxScnCam.h"
#include "krt/dbg/Debug.h"
#include "krt/dbg/krtDebugDesktop.h"
#include "krt/ptable/CPropTable.h"
#include "sal/display/CDisplayBase.h"
#include "vdltest/CFixedSizeDisplay.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

constexpr int kSize = 64;

class MesaDebugDraw : public gfxtest::GfxMesaScene {
protected:
    void TearDown() override {
        if (mScreen != nullptr) sal::IDisplay::SetMainDisplay(mPrevious);
        // The camera goes back to the world before the scene ends it.
        mCamera = nullptr;
        mCameraFrame = gfxScnCam();
        gfxtest::GfxMesaScene::TearDown();
    }
    // Makes the main display as large as the read-back target, so that screen
    // pixels are target pixels.
    void SquareScreen(int size) {
        mPrevious = sal::IDisplay::GetMainDisplay();
        mScreen = std::make_unique<vdltest::CFixedSizeDisplay>(size, size);
        sal::IDisplay::SetMainDisplay(mScreen.get());
    }
    // A debug object with a camera at `eye` looking at `target` (y up), square
    // aspect, planes 1 and 100.
    gfxGuiDebugObj Debug(const V3& eye, const V3& target, float fovy) {
        mCameraFrame = EyeCamera(eye, target, V3(0, 1, 0), fovy);
        mCamera = mCameraFrame.Get();
        gfxGuiDebugObj debug = gfxGui(mAPI.Get()->GetGui()).CreateDebugObj(gfxGui::TName("debug"));
        EXPECT_FALSE(debug.IsEmpty());
        if (!debug.IsEmpty()) debug.Get()->SetCamera(mCamera);
        return debug;
    }
    std::vector<uint8_t> Render(gfxGuiDebugObj& debug, int size) {
        std::vector<uint8_t> pixels =
            RenderSeenBy(*mCamera, size, [&] { EXPECT_TRUE(debug.Get()->Render(mRender->GetMainTarget())); });
        debug.Get()->SetCamera(nullptr);
        return pixels;
    }

    sal::CDisplayBase* mPrevious = nullptr;
    std::unique_ptr<vdltest::CFixedSizeDisplay> mScreen;
    gfxScnCam mCameraFrame;
    gfx::CScnCam* mCamera = nullptr;
};

std::string Args(std::initializer_list<float> values) {
    std::ostringstream out;
    for (float v : values) out << ' ' << v;
    return out.str();
}

TEST_F(MesaDebugDraw, TranslucentQuadsAreSortedBackToFront) {
    using TQuad = gfxtest::TBlendQuad;
    const TQuad quads[2] = {{-0.8f, 6.0f, 1.5f, 1.0f, 0.0f, 0.0f}, {0.8f, 9.0f, 2.5f, 0.0f, 0.0f, 1.0f}};
    const V3 eye(0, 0, 0), target(0, 0, -1), up(0, 1, 0);
    const float fovy = 0.8f;
    gfxGuiDebugObj debug = Debug(eye, target, fovy);
    ASSERT_FALSE(debug.IsEmpty());
    const GMat3x4<float> identity = GMat3x4<float>::Identity();
    for (const TQuad& q : quads) {  // the near quad first
        debug.DrawPlane(identity, V3(q.x - q.half, -q.half, -q.depth), V3(q.x + q.half, -q.half, -q.depth),
                        V3(q.x + q.half, q.half, -q.depth), V3(q.x - q.half, q.half, -q.depth),
                        GVec4<float>(q.r, q.g, q.b, 0.5f));
    }
    const std::vector<uint8_t> pixels = Render(debug, kSize);
    // Predicted in back-to-front order.
    gfxtest::ExpectBlendedQuads(ViewArgs(kSize, eye, target, up, fovy), {quads[1], quads[0]}, pixels, kSize);
}

TEST_F(MesaDebugDraw, OpaqueScreenBoxFillsItsPixels) {
    constexpr int size = 48;
    SquareScreen(size);
    gfxGuiDebugObj debug = Debug(V3(0, 0, 0), V3(0, 0, -1), 0.8f);
    ASSERT_FALSE(debug.IsEmpty());
    // Corners given bottom-right first: the fill's winding must not matter.
    debug.DrawBox2D(GVec2<float>(37.5f, 30.0f), GVec2<float>(6.0f, 9.0f), GVec4<float>(1, 1, 1, 1),
                    GVec4<float>(0.0f, 0.8f, 0.4f, 1.0f));
    const std::vector<uint8_t> pixels = Render(debug, size);
    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(
        gfxtest::PredictCells("debug_pixels.py", "box " + std::to_string(size) + Args({6, 9, 37.5f, 30, 0, 0.8f, 0.4f})),
        pixels, size, 2, compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_EQ(std::vector<std::string>{"00cc66"}, colours);
}

TEST_F(MesaDebugDraw, GridSeenByAKnownCamera) {
    constexpr int size = 48;
    const V3 eye(0.1f, 5.0f, 5.0f), target(0.0f, 0.0f, 0.1f);
    const float fovy = 0.9f;
    gfxGuiDebugObj debug = Debug(eye, target, fovy);
    ASSERT_FALSE(debug.IsEmpty());
    // Lines only: an invisible fill adds no faces.
    debug.DrawGrid(V3(-2, 0, -2), V3(1, 0, 0), V3(0, 0, 1), 4.0f, 4.0f, 4, 4, GVec4<float>(0, 1, 1, 1),
                   GVec4<float>(1, 0, 0, 0));
    const std::vector<uint8_t> pixels = Render(debug, size);
    const std::string args = "grid " + std::to_string(size) +
                             Args({eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 1, 0, fovy, -2, 0, -2, 1, 0,
                                   0, 0, 0, 1, 4, 4, 4, 4, 0, 1, 1});
    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("debug_pixels.py", args), pixels, size, 2,
                                               compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_EQ(std::vector<std::string>{"00ffff"}, colours);
}

// Screen text is two triangles per glyph in pixel space, y down: with
// back-face culling on, a wrongly wound glyph would vanish.
TEST_F(MesaDebugDraw, OutlinedTextAtSizesOneAndTwo) {
    constexpr int size = 64;
    SquareScreen(size);
    gfxGuiDebugObj debug = Debug(V3(0, 0, 0), V3(0, 0, -1), 0.8f);
    ASSERT_FALSE(debug.IsEmpty());
    ASSERT_TRUE(debug.InitText(mAPI, 0, GVec4<float>(1, 0, 0, 1), 1u));
    const GVec4<float> colour(1.0f, 1.0f, 0.4f, 1.0f);
    debug.DrawText(GVec2<float>(2, 2), "Ag~", false, colour, 1.0f);
    debug.DrawText(GVec2<float>(2, 24), "Ag~", false, colour, 2.0f);
    const std::vector<uint8_t> pixels = Render(debug, size);
    const std::string args = "text " + std::to_string(size) + " " + VDL_TEST_SOURCE_DIR +
                             "/gui/DebugBitmapFonts.cpp 0 1 0 0 1 1 0.4 2 2 1 'Ag~' 2 24 2 'Ag~'";
    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("debug_pixels.py", args), pixels, size, 2,
                                               compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_EQ(2u, colours.size()) << "glyph and outline texels";
}

// One row of a screen frame table (debug_pixels.py frame): a box (corner,
// opposite corner, line and fill colours) or an uncentred size-1 text at a
// corner in the line colour.
struct TFrameRow {
    bool text = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GVec4<float> line;
    GVec4<float> fill;
    const char* string = "";
};

// Draws the rows in call order where the drawing object draws by kind: a text
// under a box drawn after it, a translucent box under an opaque one drawn
// after it, and an outline under an opaque fill drawn after it. The picture
// must follow the drawing order (outlines, opaque fills, translucent fills,
// text), not the call order.
TEST_F(MesaDebugDraw, ScreenFrameFollowsTheDrawingOrder) {
    constexpr int size = 64;
    const std::vector<TFrameRow> rows = {
        {true, 2, 2, 0, 0, {1, 1, 0.4f, 1}, {}, "Ab"},
        {false, 12, 0, 40, 30, {}, {0.8f, 0.2f, 0.2f, 1}, ""},
        {false, 30, 24, 60, 60, {}, {0, 0, 1, 0.5f}, ""},
        {false, 40, 34, 62, 62, {}, {0, 1, 0, 1}, ""},
        {false, 4.5f, 44.5f, 28.5f, 56.5f, {1, 1, 1, 1}, {}, ""},
        {false, 2, 40, 20, 60, {}, {0.2f, 0.2f, 0.8f, 1}, ""},
    };
    SquareScreen(size);
    gfxGuiDebugObj debug = Debug(V3(0, 0, 0), V3(0, 0, -1), 0.8f);
    ASSERT_FALSE(debug.IsEmpty());
    const GVec4<float> stroke(0.25f, 0.5f, 1.0f, 1.0f);
    ASSERT_TRUE(debug.InitText(mAPI, 0, stroke, 1u));
    const std::string tablePath = testing::TempDir() + "screen_frame_order.txt";
    {
        std::ofstream table(tablePath);
        for (const TFrameRow& row : rows) {
            if (row.text) {
                debug.DrawText(GVec2<float>(row.x0, row.y0), row.string, false, row.line, 1.0f);
                table << "text" << Args({row.x0, row.y0}) << " |"
                      << Args({row.line.x, row.line.y, row.line.z, row.line.w}) << " | " << row.string << '\n';
            } else {
                debug.DrawBox2D(GVec2<float>(row.x0, row.y0), GVec2<float>(row.x1, row.y1), row.line, row.fill);
                table << "box" << Args({row.x0, row.y0, row.x1, row.y1}) << " |"
                      << Args({row.line.x, row.line.y, row.line.z, row.line.w}) << " |"
                      << Args({row.fill.x, row.fill.y, row.fill.z, row.fill.w}) << '\n';
            }
        }
    }
    const std::vector<uint8_t> pixels = Render(debug, size);
    const std::string args = "frame " + std::to_string(size) + " " + VDL_TEST_SOURCE_DIR +
                             "/gui/DebugBitmapFonts.cpp 0" + Args({stroke.x, stroke.y, stroke.z}) + " " + tablePath;
    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("debug_pixels.py", args), pixels, size, 2,
                                               compared, &colours);
    std::remove(tablePath.c_str());
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    std::sort(colours.begin(), colours.end());
    EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), "ffff66")) << "the text over the later red box";
    EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), "008080")) << "half blue over the later green";
}

// The desktop frame of the kernel's layout table (krt/tests/fixtures/
// desktop_frame.txt) through the real drawing object: every pixel within 2 of
// the table composited in drawing order (lines, opaque fills, translucent
// fills, then text), glyphs included; only pixels on a box, line or texel edge
// are left out.
TEST_F(MesaDebugDraw, DesktopFrameMatchesItsLayoutTable) {
    constexpr int size = 800;
    SquareScreen(size);
    gfxGuiDebugObj debug = Debug(V3(0, 0, 0), V3(0, 0, -1), 0.8f);
    ASSERT_FALSE(debug.IsEmpty());
    const GVec4<float> stroke(0.25f, 0.5f, 1.0f, 1.0f);
    ASSERT_TRUE(debug.InitText(mAPI, 0, stroke, 1u));
    krt::dbg::AddGuiDebug(&debug);
    krtDebugDesktop desktop = krtGetDebugDesktop();
    if (!desktop.IsOk()) krt::dbg::AddGuiDebug(nullptr);
    ASSERT_TRUE(desktop.IsOk());
    desktop.SetRectangle({0, 0}, {800, 600});
    krtDebugWidget::TParams params;
    params.mFlags = 15;
    params.mColor = {0.2f, 0.4f, 0.6f, 1};
    using NString = krt::HashString<krt::CHStrMgrNS>;
    krtDebugWidgetTreeView tree = desktop.CreateTreeView(NString("Tree"), params, 0);
    tree.Add("a", nullptr, 0);
    CPropTable table;  // the test environment holds the property registry
    EXPECT_EQ(table.Add(PropDefOf<int>("n"), 5), 0u);
    desktop.CreateTweakPanel(NString("Tweaks"), params, &table, {}, false);
    desktop.Update(0);
    EXPECT_TRUE(desktop.Render());
    const std::vector<uint8_t> pixels = Render(debug, size);
    desktop.Destroy();
    krt::dbg::AddGuiDebug(nullptr);

    const std::string args = "frame " + std::to_string(size) + " " + VDL_TEST_SOURCE_DIR +
                             "/gui/DebugBitmapFonts.cpp 0" + Args({stroke.x, stroke.y, stroke.z}) + " " +
                             VDL_TEST_SOURCE_DIR + "/../krt/tests/fixtures/desktop_frame.txt";
    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("debug_pixels.py", args), pixels, size, 2,
                                               compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
    EXPECT_GT(compared, size * size * 9 / 10);
    std::sort(colours.begin(), colours.end());
    // The desktop, the window bodies, both head bars (white and blue under
    // half black) and the minimized list's bar, and the glyphs' fill and
    // outline colours.
    EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), "ffffff"));
    EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), "336699"));
    EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), "264d73"));
    EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), "4080ff")) << "white text's outline";
}

}  // namespace
