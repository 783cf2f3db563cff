// The debug drawing object over the null GL table: batches and their vertex
// rules, text layout, the render pass on the recording target, the handle,
// and one frame calling every operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DebugTestFonts.h"
#include "GfxLibraryFixture.h"
#include "RecordingTarget.h"
#include "gal/CShaderInstance.h"
#include "gfx/CAPI.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxScnCam.h"
#include "gfx/gfxScnFrame.h"
#include "krt/dbg/Debug.h"

using namespace vdl;
using gfx::CGuiDebugObj;
using V2 = GVec2<float>;
using V3 = GVec3<float>;
using C4 = GVec4<float>;
using Batch = CGuiDebugObj::CBatch;

namespace {

// Callers switch off an outline or a fill by passing a colour whose alpha is 0, which is the job
// of kNone in these tests; its red, green and blue do not matter.
const C4 kWhite(1, 1, 1, 1);
const C4 kNone(0, 0, 0, 0);

// Fixture holding one debug object that is reached in two ways: mHandle is the interface a game
// uses, while mObj points at the same object so that tests can read its batch lists directly. Draw
// calls fill the lists, a pass turns them into the render list, and mRecording logs what that pass
// commits.
class DebugObj : public gfxtest::GfxLibrary {
protected:
    void SetUp() override {
        gfxtest::GfxLibrary::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be tested here before mRender is used.
        if (HasFatalFailure()) return;
        mAPI = gfxAPI::Create(mRender.get(), &mResManager);
        ASSERT_FALSE(mAPI.IsEmpty());
        mGui = gfxGui(mAPI.Get()->GetGui());
        mHandle = mGui.CreateDebugObj(gfxGui::TName("dbg"));
        ASSERT_FALSE(mHandle.IsEmpty());
        mObj = mHandle.Get();
        mRecording.reset(vdltest::CRecordingTarget::Create(mRender.get()));
        ASSERT_TRUE(mRecording);
        mCamHandle = gfxScnFrame(mWorld.CreateCamera("cam", res::CResLock(), nullptr, false));
        mCam = static_cast<gfx::CScnCam*>(mCamHandle.Get());
        ASSERT_NE(mCam, nullptr);
        // The camera sits at the origin and looks along +Y with Z up. In the tests below the y of
        // a world point is therefore its depth, and a negative y lies behind the camera.
        mCam->SetProjectionFOV(0.8f, 1.5f, 0.5f, 200.0f, true);
        mCam->SetView(V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
    }
    // Everything made from the library's renderer and resource manager is let go before the base
    // class shuts them down. mObj holds no reference of its own, so it is cleared along with the
    // handle that kept the object alive.
    void TearDown() override {
        mRecording.reset();
        mObj = nullptr;
        mHandle = gfxGuiDebugObj();
        mGui = gfxGui();
        mAPI = gfxAPI();
        mCamHandle = gfxScnFrame();
        gfxtest::GfxLibrary::TearDown();
    }
    const std::vector<Batch>& List(int kind) { return mObj->GetList(kind); }
    // The kinds of the render-list batches that the recorded commits drew, in order.
    std::vector<int> CommittedKinds() {
        std::vector<int> kinds;
        for (const std::string& line : mRecording->mLog) {
            void* address = nullptr;
            // The log identifies a shader instance only by its printed address, which is read back
            // into a pointer here. This holds only while the instance is alive, so call it after a
            // pass and before anything frees that pass's instances.
            if (std::sscanf(line.c_str(), "CommitRange %p", &address) != 1) continue;
            const auto* instance = static_cast<const gal::CShaderInstance*>(address);
            const auto geometry = instance->mParams.GetValue<dtl::CRefPtrConst<gal::CGeometry>>(0);
            // Parameter 0 of the instance is the geometry, and comparing it with each batch's
            // geometry finds the batch behind the commit. A commit that matches no batch is
            // reported as -1 rather than skipped, so a stray one makes the comparison fail.
            int kind = -1;
            for (const Batch& batch : mObj->GetRenderList()) {
                if (batch.mGeometry.Get() == geometry.Get()) kind = batch.mGeomId;
            }
            kinds.push_back(kind);
        }
        return kinds;
    }
    std::vector<std::string> Commits() {
        std::vector<std::string> lines;
        for (const std::string& line : mRecording->mLog) {
            // "CommitRange" fills positions 0 to 10 and the address begins at 12, so the first
            // space found from there ends the address. "CommitRange 0x12ab 0 4 world" becomes "0 4
            // world", which is the same on every run.
            if (line.rfind("CommitRange", 0) == 0) lines.push_back(line.substr(line.find(' ', 12) + 1));
        }
        return lines;
    }
    bool Render() {
        // The log is emptied first so that Commits and CommittedKinds report this pass alone.
        mRecording->mLog.clear();
        return mObj->Render(mRecording.get());
    }
    void InitBoxFont(int w, int h) {
        const dtl::CRefPtrConst<gfx::IDebugFont> font(new gfxtest::CBoxFont(w, h));
        // ASSERT_TRUE leaves only this helper when it fails; the calling test runs on with no font
        // set.
        ASSERT_TRUE(mHandle.InitText(mAPI, font, C4(0, 0, 0, 1), 0u));
    }

    gfxAPI mAPI;
    gfxGui mGui;
    gfxGuiDebugObj mHandle;
    CGuiDebugObj* mObj = nullptr;
    std::unique_ptr<vdltest::CRecordingTarget> mRecording;
    gfx::CWorld mWorld;
    // Keeps the camera alive for mCam, which is a plain pointer into the same object.
    gfxScnFrame mCamHandle;
    gfx::CScnCam* mCam = nullptr;
};

}  // namespace

// The fill's alpha picks the list: 1 is opaque, a value between 0 and 1 such as 0.999 is
// translucent, and 0 or less stores no triangle at all. The outline is left out in each case.
TEST_F(DebugObj, FillAlphaChoosesTheList) {
    struct TCase {
        float alpha;
        int list;  // -1: none
    };
    for (const TCase& c : {TCase{1.0f, 12}, TCase{0.999f, 13}, TCase{0.0f, -1}, TCase{-1.0f, -1}}) {
        // A new object for each case keeps the vertices of one alpha from being counted in the
        // next.
        CGuiDebugObj obj(mAPI.Get()->GetGui(), gfxGui::TName("t"));
        obj.DrawTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), kNone, C4(1, 1, 1, c.alpha));
        EXPECT_TRUE(obj.IsDrawn()) << "a triangle marks the object even when invisible";
        for (int kind : {12, 13}) {
            const size_t want = kind == c.list ? 3u : 0u;
            // A list has no batch until something is stored in it, so element 0 may be read only
            // after the empty test.
            const size_t got = obj.GetList(kind).empty() ? 0u : obj.GetList(kind)[0].mPositions.size();
            EXPECT_EQ(got, want) << "alpha " << c.alpha << ", list " << kind;
        }
        EXPECT_TRUE(obj.GetList(11).empty()) << "no outline with line alpha 0";
    }
}

// Checks the lists straight after the draw calls, with no pass in between. The steps share one
// object, so later counts include vertices left by earlier steps.
TEST_F(DebugObj, BatchRules) {
    mHandle.DrawPoint(V3(1, 2, 3), kWhite);
    ASSERT_EQ(List(10).size(), 1u);
    // The batch sits in list 10 but does not carry that number yet. mGeomId can be trusted to name
    // the kind only in the render list.
    EXPECT_EQ(List(10)[0].mGeomId, 14) << "kind assigned at assembly";
    EXPECT_EQ(List(10)[0].mPage, CGuiDebugObj::kNoPage);

    // Channels are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and is stored as 127,
    // 0.25 gives 63.75 and is stored as 63. The two lines cover values above 1 and below 0.
    mHandle.DrawLine(V3(0, 0, 0), V3(1, 1, 1), C4(0.5f, 1.0f, 1.99f, 1.5f));
    mHandle.DrawLine(V3(0, 0, 0), V3(1, 1, 1), C4(-0.5f, 0.0f, 0.25f, 1.0f));
    ASSERT_EQ(List(11).size(), 1u);
    EXPECT_EQ(List(11)[0].mIndices, (std::vector<uint16_t>{0, 1, 2, 3}));
    const GVec4<unsigned char> first = List(11)[0].mColours[0];
    EXPECT_EQ(first, GVec4<unsigned char>(127, 255, 255, 255)) << "0.5 -> 127, 1.0 -> 255; 1.99 and 1.5 clamp, never wrap";
    // Each line stores two vertices with its one colour, so entry 2 is the start of the second
    // line.
    EXPECT_EQ(List(11)[0].mColours[2], GVec4<unsigned char>(0, 0, 63, 255)) << "negative channels give 0";

    // A page number is used as an index into the list of batches, so drawing on page 3 first has
    // to create pages 0 to 2. Code that walks the list must expect empty batches.
    mObj->DrawTriangle(V3(), V3(1, 0, 0), V3(0, 1, 0), V2(), V2(1, 0), V2(0, 1), kNone, C4(1, 1, 1, 0.5f), 3);
    ASSERT_EQ(List(3).size(), 4u) << "page 3 makes four batches";
    for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(List(3)[p].IsEmpty()) << "page " << p;
    EXPECT_EQ(List(3)[3].mUVs.size(), 3u);

    mHandle.DrawAABB(V3(0, 0, 0), V3(1, 1, 1), kWhite, kWhite);
    // The 4 vertices come from the two lines above; the box adds 12 edges of 2 vertices. Its fill
    // adds 6 faces of 2 triangles, 36 vertices, and no vertex is shared between triangles.
    EXPECT_EQ(List(11)[0].mPositions.size(), 4u + 24u) << "twelve edges";
    EXPECT_EQ(List(12)[0].mPositions.size(), 36u) << "two triangles per face";

    // The fill and the outline go to separate lists, 8 and 7, so each can be left out alone. List
    // 7 must still be empty here, which is why the outlined box is drawn second.
    mHandle.DrawBox2D(V2(0, 0), V2(10, 10), kNone, kWhite);
    EXPECT_EQ(List(8)[0].mPositions.size(), 6u);
    EXPECT_TRUE(List(7).empty()) << "fill-only box: no lines";
    mHandle.DrawBox2D(V2(0, 0), V2(10, 10), kWhite, kNone);
    EXPECT_EQ(List(7)[0].mPositions.size(), 8u) << "four edges";
}

// Indices are 16 bits wide, so one batch can address vertices 0 to 65535. 35000 lines need 70000
// vertices, and the 4464 that do not fit go to a second batch.
TEST_F(DebugObj, SeventyThousandVerticesSplitIntoTwoBatches) {
    for (int i = 0; i < 35000; ++i) mHandle.DrawLine(V2(float(i % 480), 0), V2(float(i % 480), 10), kWhite);
    ASSERT_EQ(List(7).size(), 2u) << "no batch holds more than 65536 vertices";
    EXPECT_EQ(List(7)[0].mPositions.size(), 65536u);
    EXPECT_EQ(List(7)[1].mPositions.size(), 70000u - 65536u);
    // Without a restart at 0 the next index would be 65536, which does not fit in uint16_t.
    EXPECT_EQ(List(7)[1].mIndices.front(), 0) << "the second batch counts its own indices";
    EXPECT_EQ(List(7)[0].mIndices.back(), 65535);
    mObj->SetCamera(mCam);
    ASSERT_TRUE(Render());
    // The committed count is in lines, not vertices: 65536 / 2 = 32768 and 4464 / 2 = 2232.
    EXPECT_EQ(Commits(), (std::vector<std::string>{"0 32768", "0 2232"}));
}

// Covers centring, the half-cell offset, scaling and line feeds for text given in screen pixels. A
// glyph is two triangles, six vertices, and vertex 2 of each six is its top-left corner.
TEST_F(DebugObj, ScreenText) {
    InitBoxFont(8, 13);
    EXPECT_EQ(mHandle.GetCharWidth(), 8u);
    for (const char* text : {"a", "abc", "abcdefg"}) {
        // Each string gets its own object, so element 0 is its first glyph and the vertex count is
        // its alone.
        CGuiDebugObj obj(mAPI.Get()->GetGui(), gfxGui::TName("t"));
        const dtl::CRefPtrConst<gfx::IDebugFont> font(new gfxtest::CBoxFont(8, 13));
        ASSERT_TRUE(obj.InitText(mRender->GetRenderManager(), font, C4(), gfx::CGuiTextHandler::eStrokeNone));
        // Centred text starts half its width to the left of x, and the half-cell offset is not
        // added. With cells 8 wide, "abc" is 24 wide and starts at 100 - 12 = 88.
        obj.DrawText(V2(100, 50), text, true, kWhite, 1.0f);
        const float n = float(std::strlen(text));
        ASSERT_EQ(obj.GetList(0).size(), 1u);
        // Stored order of the first triangle: bottom-left, bottom-right, top-left.
        EXPECT_EQ(obj.GetList(0)[0].mPositions[2].x, 100.0f - 4.0f * n) << text;
        EXPECT_EQ(obj.GetList(0)[0].mPositions.size(), size_t(6 * n)) << text;
    }
    // At scale 2 the 8 x 13 cell is drawn as 16 x 26, yet the offset stays half of the unscaled
    // cell: (10 + 4, 20 + 6.5) = (14, 26.5). The line feed adds 26 to y, which gives 52.5, and x
    // returns to 14. It stores no vertices, so 'b' begins at vertex 6.
    mHandle.DrawText(V2(10, 20), "a\nb", false, kWhite, 2.0f);
    const Batch& glyphs = List(0)[0];
    ASSERT_EQ(glyphs.mPositions.size(), 12u);
    EXPECT_EQ(glyphs.mPositions[2], V3(14, 26.5f, 0)) << "top-left of 'a' at (x + W/2, y + H/2)";
    EXPECT_EQ(glyphs.mPositions[8], V3(14, 52.5f, 0)) << "a line feed returns and moves down one scaled cell";
    EXPECT_EQ(glyphs.mUVs[2], V2(mObj->GetTextHandler().GetCellCorner('a').x,
                                 mObj->GetTextHandler().GetCellCorner('a').y +
                                           13.0f / float(mObj->GetTextHandler().GetPageSize().y)))
        << "top-left takes (u, v + H/TH)";
}

// A tab moves on by eight whole cells and does not count as a column, so a second tab moves the
// full distance again: 2 * 8 * 8 = 128, plus the half cell of 4. World text is laid out in X and
// Z, which leaves y at the given 5.
TEST_F(DebugObj, WorldTextTabs) {
    InitBoxFont(8, 13);
    mHandle.DrawText(V3(0, 5, 0), "\t\tA", false, false, kWhite, 1.0f);
    ASSERT_EQ(List(2).size(), 1u);
    const Batch& glyph = List(2)[0];
    ASSERT_EQ(glyph.mPositions.size(), 6u);
    EXPECT_EQ(glyph.mPositions[0], V3(4 + 128, 5, 6.5f)) << "two tabs of 8 cells each: the column stays 0";
}

// With the display turned, layout takes the cell's height as its width and the other way round.
// The 8 x 13 cell then has half sizes 6.5 and 4, and the bottom-left corner of the glyph lies at y
// = 4 + 8 = 12.
TEST_F(DebugObj, RotatedDisplaySwapsScreenCells) {
    InitBoxFont(8, 13);
    sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    ASSERT_NE(display, nullptr);
    const sal::IDisplay::EOrientation before = display->GetOrientation();
    // The display is shared by the whole process, so the old orientation must come back. Nothing
    // between this call and the restoring one can leave the test early; keep ASSERT macros out of
    // that stretch.
    display->SetOrientation(before == sal::IDisplay::ORIENTATION_PORTRAIT ? sal::IDisplay::ORIENTATION_LANDSCAPE
                                                                          : sal::IDisplay::ORIENTATION_PORTRAIT);
    mHandle.DrawText(V2(0, 0), "a", false, kWhite, 1.0f);
    display->SetOrientation(before);
    const Batch& glyph = List(0)[0];
    EXPECT_EQ(glyph.mPositions[0], V3(6.5f, 4 + 8, 0)) << "cell 13 x 8 while rotated";
}

// Projected text is only queued by the draw call. _Update turns each anchor point into pixels with
// the camera and lays the glyphs out then, dropping the text whose point is behind the camera.
TEST_F(DebugObj, ProjectedTextNeedsThePointInFront) {
    InitBoxFont(8, 13);
    mObj->SetCamera(mCam);
    mHandle.DrawTextProjected(V3(0, 10, 0), "ab", false, kWhite, 1.0f);
    mHandle.DrawTextProjected(V3(0, -10, 0), "cd", false, kWhite, 1.0f);
    mObj->_Update(mRecording.get());
    // Vertices are summed over all batches of kind 4, so the count holds however the glyphs are
    // split. Two glyphs of six vertices make 12; 24 would mean that "cd" was laid out too.
    int glyphVertices = 0;
    for (const Batch& batch : mObj->GetRenderList()) {
        if (batch.mGeomId == 4) glyphVertices += int(batch.mPositions.size());
    }
    EXPECT_EQ(glyphVertices, 12) << "only the text in front is laid out";
    const Batch* projected = nullptr;
    for (const Batch& batch : mObj->GetRenderList()) {
        if (batch.mGeomId == 4) projected = &batch;
    }
    ASSERT_NE(projected, nullptr);
    int x, y;
    unsigned int w, h;
    float zMin, zMax;
    mRecording->GetViewport(x, y, w, h, zMin, zMax);
    // Vertex 2 is the top-left corner of 'a'. It falls on the projected point itself, without the
    // half-cell shift that DrawText adds to text that is not centred.
    EXPECT_NEAR(projected->mPositions[2].x, float(x) + w / 2.0f, 1e-3f) << "the point on the axis lands mid-screen";
    EXPECT_NEAR(projected->mPositions[2].y, float(y) + h / 2.0f, 1e-3f);
    EXPECT_EQ(mObj->GetProjectedTexts().size(), 2u) << "queued until Reset, not consumed by the pass";
    mHandle.Reset();
    EXPECT_TRUE(mObj->GetProjectedTexts().empty());
    EXPECT_FALSE(mObj->IsDrawn());
}

// Blending gives the right picture only when far triangles are drawn first, so the pass sorts them
// by distance from the camera. They are handed over at depths 1, 3, 2 and must come out as 3, 2,
// 1.
TEST_F(DebugObj, TranslucentTrianglesBackToFront) {
    mObj->SetCamera(mCam);
    const auto at = [](float d) { return std::vector<V3>{V3(-1, d, -1), V3(1, d, -1), V3(0, d, 2)}; };
    for (float d : {1.0f, 3.0f, 2.0f}) {
        const std::vector<V3> t = at(d);
        mHandle.DrawTriangle(t[0], t[1], t[2], kNone, C4(d / 4, 0, 0, 0.5f));
    }
    mHandle.DrawTriangle(V3(0, 5, 0), V3(1, 5, 0), V3(0, 5, 1), kNone, kWhite);  // opaque, drawn last
    ASSERT_TRUE(Render());
    const std::vector<Batch>& list = mObj->GetRenderList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mGeomId, 12) << "the opaque batch comes first";
    EXPECT_EQ(list[1].mGeomId, 13);
    // The sorted triangles share one batch, so vertices 0, 3 and 6 are the first corners of the
    // three triangles in drawing order.
    ASSERT_EQ(list[1].mPositions.size(), 9u);
    EXPECT_EQ(list[1].mPositions[0].y, 3.0f);
    EXPECT_EQ(list[1].mPositions[3].y, 2.0f);
    EXPECT_EQ(list[1].mPositions[6].y, 1.0f);
    EXPECT_EQ(CommittedKinds(), (std::vector<int>{12, 13}));
}

// The depths 4, 3, 2, 1 are already back to front while the page changes with each triangle.
// Gathering triangles by page would save batches but break the blending order, so a new batch
// begins at each change of page.
TEST_F(DebugObj, InterleavedPagesAlternate) {
    mObj->SetCamera(mCam);
    for (int i = 0; i < 4; ++i) {
        const float d = float(4 - i);
        mObj->DrawTriangle(V3(-1, d, 0), V3(1, d, 0), V3(0, d, 1), V2(), V2(), V2(), kNone, C4(1, 1, 1, 0.5f),
                           uint32_t(i % 2));
    }
    mObj->_Update(mRecording.get());
    std::vector<uint32_t> pages;
    for (const Batch& batch : mObj->GetRenderList()) pages.push_back(batch.mPage);
    EXPECT_EQ(pages, (std::vector<uint32_t>{0, 1, 0, 1}));
}

// Batches of one frame are emptied and reused by the next: nothing of the
// earlier frame (vertices, UVs, pages, kinds) may show in the later one.
TEST_F(DebugObj, ReusedBatchesCarryNothingOver) {
    // Fills many lists with far more data than the second frame needs, including several pages,
    // UVs and both alpha kinds, so that anything left behind in a reused batch would stand out.
    const auto firstFrame = [](CGuiDebugObj& d) {
        for (int i = 0; i < 40; ++i) {
            const float f = float(i);
            d.DrawLine(V2(f, 0), V2(f, 9), kWhite);
            d.DrawBox2D(V2(f, 20), V2(f + 5, 25), kWhite, C4(0.5f, 0.5f, 0.5f, 0.5f));
            d.DrawTriangle(V2(f, 0), V2(f + 1, 0), V2(f, 1), V2(0.1f, 0.2f), V2(0.3f, 0.4f), V2(0.5f, 0.6f), kNone,
                           kWhite, uint32_t(i % 3));
            d.DrawTriangle(V3(-1, 2 + f, 0), V3(1, 2 + f, 0), V3(0, 2 + f, 1), V2(0.7f, 0.8f), V2(), V2(1, 1), kNone,
                           C4(1, 0, 0, 0.5f), uint32_t(i % 2));
            d.DrawLine(V3(0, 3, 0), V3(f, 3, 1), C4(0, 1, 0, 1));
        }
    };
    // Small on purpose, and it draws on pages 1 and 2 without touching the lower ones. Those lower
    // pages are still created, and a reused batch must be empty there as well.
    const auto secondFrame = [](CGuiDebugObj& d) {
        d.DrawPoint(V2(4, 4), kWhite);
        d.DrawTriangle(V2(1, 1), V2(2, 1), V2(1, 2), V2(0.9f, 0.9f), V2(), V2(), kNone, C4(0, 0, 1, 0.25f), 2u);
        d.DrawTriangle(V3(0, 6, 0), V3(1, 6, 0), V3(0, 6, 1), kNone, C4(0, 0, 1, 0.5f));
        d.DrawTriangle(V3(0, 4, 0), V3(1, 4, 0), V3(0, 4, 1), V2(), V2(0.2f, 0), V2(0, 0.2f), kNone, kWhite, 1u);
        d.DrawLine(V2(0, 0), V2(3, 3), C4(1, 1, 0, 1));
    };
    mObj->SetCamera(mCam);
    // A frame's batches are reused from the frame after next on.
    for (int frame = 0; frame < 2; ++frame) {
        firstFrame(*mObj);
        ASSERT_TRUE(Render());
        mObj->Reset();
    }
    secondFrame(*mObj);
    ASSERT_TRUE(Render());

    // An object with no history gives the expected result, so the comparison needs no hand-written
    // vertex lists. Only _Update is called, because the render list is all that is compared.
    CGuiDebugObj fresh(mAPI.Get()->GetGui(), gfxGui::TName("fresh"));
    fresh.SetCamera(mCam);
    secondFrame(fresh);
    fresh._Update(mRecording.get());

    const std::vector<Batch>& got = mObj->GetRenderList();
    const std::vector<Batch>& want = fresh.GetRenderList();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].mGeomId, want[i].mGeomId);
        EXPECT_EQ(got[i].mGeomType, want[i].mGeomType);
        EXPECT_EQ(got[i].mPage, want[i].mPage);
        EXPECT_EQ(got[i].mIndices, want[i].mIndices);
        EXPECT_EQ(got[i].mPositions, want[i].mPositions);
        EXPECT_EQ(got[i].mColours, want[i].mColours);
        EXPECT_EQ(got[i].mUVs, want[i].mUVs);
    }
    // World kinds 2 and 13 come before screen kinds 6, 7 and 1, whatever the order of the draw
    // calls. The empty lower pages of kinds 2 and 1 produce no commit.
    EXPECT_EQ(CommittedKinds(), (std::vector<int>{2, 13, 6, 7, 1}));
}

// The draw calls are made in the reverse of the expected order, screen lines first and the world
// line last, so a pass that simply followed the calls would fail.
TEST_F(DebugObj, PassOrderAndRanges) {
    InitBoxFont(8, 13);
    mObj->SetCamera(mCam);
    for (int i = 0; i < 3; ++i) mHandle.DrawLine(V2(0, float(i)), V2(10, float(i)), kWhite);
    mHandle.DrawText(V3(0, 10, 0), "hi", false, true, kWhite, 0.1f);
    mHandle.DrawLine(V3(0, 5, 0), V3(1, 5, 0), kWhite);
    ASSERT_TRUE(Render());
    EXPECT_EQ(CommittedKinds(), (std::vector<int>{11, 5, 7})) << "world, camera-facing text, screen";
    const std::vector<std::string> commits = Commits();
    ASSERT_EQ(commits.size(), 3u);
    // Two glyphs of two triangles give the count of 4. The word "world" marks a commit made with
    // its own transform, which the screen batch must not have.
    EXPECT_EQ(commits[1], "0 4 world") << "the text's four triangles with its facing transform";
    EXPECT_EQ(commits[2], "0 3") << "six line vertices commit [0, 3)";
    // After the pass the target still holds the pixel mapping x' = 2x / 480 - 1 and y' = 1 - 2y /
    // 320. Pixel (0, 0) goes to (-1, 1), the top left, and (240, 160) to the centre; the minus
    // sign makes y grow downwards.
    const GMat4x4<float>& pixels = mRecording->GetCam2View();
    EXPECT_FLOAT_EQ(pixels(0, 0), 2.0f / 480);
    EXPECT_FLOAT_EQ(pixels(1, 1), -2.0f / 320);
    EXPECT_FLOAT_EQ(pixels(0, 3), -1.0f);
    EXPECT_FLOAT_EQ(pixels(1, 3), 1.0f);
}

// A pass without a camera succeeds, commits nothing and still uses up what was drawn.
TEST_F(DebugObj, NothingWithoutACamera) {
    mHandle.DrawLine(V2(0, 0), V2(1, 1), kWhite);
    mHandle.DrawLine(V3(0, 1, 0), V3(1, 1, 0), kWhite);
    ASSERT_TRUE(Render());
    EXPECT_TRUE(Commits().empty());
    mObj->SetCamera(mCam);
    mHandle.DrawLine(V2(0, 0), V2(1, 1), kWhite);
    mHandle.DrawLine(V2(0, 0), V2(1, 1), kWhite);
    ASSERT_TRUE(Render());
    // Three screen lines were drawn in all, so "0 3" would mean that the line from the pass
    // without a camera had been kept.
    EXPECT_EQ(Commits(), (std::vector<std::string>{"0 2"})) << "only this frame's screen lines; the world line was dropped";
    mObj->SetCamera(nullptr);
    mHandle.Reset();
    mRecording->mLog.clear();
    EXPECT_TRUE(mObj->Render(mRecording.get()));
    EXPECT_TRUE(mRecording->mLog.empty()) << "nothing drawn since Reset: the pass does nothing";
}

// An empty handle accepts each call made here and answers with zero, false or an empty handle. The
// test then covers fixed-point input, reference counts, registration and the camera setter.
TEST_F(DebugObj, HandleCases) {
    gfxGuiDebugObj empty;
    empty.DrawLine(V3(), V3(1, 1, 1), kWhite);
    empty.DrawText(V2(), "x", false, kWhite, 1.0f);
    empty.Reset();
    EXPECT_EQ(empty.GetCharWidth(), 0u);
    EXPECT_EQ(empty.GetCharHeight(), 0u);
    EXPECT_FALSE(empty.InitText(mAPI, 0u, kWhite, 1u));
    EXPECT_TRUE(gfxGuiObj(empty).IsEmpty());

    using F = gfxGuiDebugObj::TFix;
    using C = gfxGuiDebugObj::TFixColour;
    // Positions have 15 fraction bits, so raw 16384 is 0.5 and -65536 is -2. Colours have 7: raw
    // 64 is 0.5 and becomes 127, while 255 is about 1.99 and clamps to 255.
    mHandle.DrawLine(GVec3<F>(F::FromRaw(32768), F::FromRaw(0), F::FromRaw(-65536)),
                     GVec3<F>(F::FromRaw(16384), F::FromRaw(0), F::FromRaw(0)),
                     GVec4<C>(C::FromRaw(128), C::FromRaw(64), C::FromRaw(255), C::FromRaw(128)));
    ASSERT_EQ(List(11).size(), 1u);
    EXPECT_EQ(List(11)[0].mPositions[0], V3(1, 0, -2)) << "32768 is 1.0";
    EXPECT_EQ(List(11)[0].mPositions[1].x, 0.5f);
    EXPECT_EQ(List(11)[0].mColours[0], GVec4<unsigned char>(255, 127, 255, 255)) << "128 is 1.0; 255/128 clamps";

    // Counts are compared with this starting value, so the test does not depend on how many
    // references already exist.
    const uint32_t refs = mObj->GetRefCount();
    gfxGuiDebugObj copy(mHandle);
    EXPECT_EQ(mObj->GetRefCount(), refs + 1);
    copy = copy;
    EXPECT_EQ(mObj->GetRefCount(), refs + 1) << "self-assignment keeps the object";
    // Converting to the base handle takes a reference of its own, the second one on top of the
    // starting count.
    gfxGuiObj asGui = copy;
    EXPECT_EQ(asGui.Get(), mObj);
    EXPECT_EQ(mObj->GetRefCount(), refs + 2);

    EXPECT_EQ(krt::dbg::GetFirstGuiDebugObj(), nullptr);
    // The registry hands back this very address, not a copy, so the entry must not outlive
    // mHandle, which goes away with the fixture.
    krt::dbg::AddGuiDebug(&mHandle);
    EXPECT_EQ(krt::dbg::GetFirstGuiDebugObj(), &mHandle);
    krt::dbg::AddGuiDebug(nullptr);

    mHandle.SetCamera(gfxScnCam(mCam));
    EXPECT_EQ(mObj->GetCamera(), mCam);
    mHandle.SetCamera(gfxScnCam());
    EXPECT_EQ(mObj->GetCamera(), nullptr) << "an empty camera handle clears the camera";
}

// One frame through the interface and the handle's extras; run under the
// sanitizers it shows every operation clean.
TEST_F(DebugObj, EveryOperationInOneFrame) {
    ASSERT_TRUE(mHandle.InitText(mAPI, 0u, C4(0, 0, 0, 1), 1u));
    mHandle.SetCamera(gfxScnCam(mCam));
    // Calls through this reference go by way of the interface that mHandle implements; the quad,
    // cylinder and plane further down are called on the handle itself.
    krt::dbg::IGuiDebugObj& d = mHandle;
    const C4 half(0.2f, 0.4f, 0.6f, 0.5f);
    GMat3x4<float> m = GMat3x4<float>::Identity();
    // Moves the shapes placed with m to y = 6, in front of the camera.
    m(1, 3) = 6;
    d.DrawTriangle(V3(0, 4, 0), V3(1, 4, 0), V3(0, 4, 1), kWhite, half);
    d.DrawTriangle(V2(0, 0), V2(10, 0), V2(0, 10), kWhite, half);
    d.DrawLine(V3(0, 3, 0), V3(1, 3, 1), kWhite);
    d.DrawLine(V2(0, 0), V2(5, 5), kWhite);
    d.DrawPoint(V3(0, 3, 0), kWhite);
    d.DrawPoint(V2(3, 3), kWhite);
    d.DrawAxis(m, 1.0f);
    d.DrawAxis(V3(0, 5, 0), numeric::TQuaternion<float>(0, 0, 0.7071068f, 0.7071068f), 2.0f);
    d.DrawGrid(V3(-2, 8, -1), V3(1, 0, 0), V3(0, 0, 1), 4, 2, 4, 2, kWhite, half);
    d.DrawAABB(V3(-1, 7, -1), V3(1, 9, 1), kWhite, half);
    d.DrawBox(m, V3(-1, -1, -1), V3(1, 1, 1), kWhite, kWhite);
    d.DrawBox(m, V3(0.5f, 0.5f, 0.5f), kWhite, half);
    d.DrawSphere(V3(0, 10, 0), 1.0f, 6, 9, kWhite, half);
    d.DrawSphere(m, 0.5f, 4, 5, kWhite, kWhite);
    d.DrawCapsule(m, 0.5f, 1.0f, 3, 7, kWhite, half);
    d.DrawRuler(V2(10, 300), V2(10, 0), 5u, 20u, 7.5f, kWhite, C4(1, 0, 0, 1), C4(0, 1, 0, 1));
    // Repeats the ruler with 0 where the first call passes 5, to cover the zero case.
    d.DrawRuler(V2(10, 300), V2(10, 0), 0u, 20u, 7.5f, kWhite, kWhite, kWhite);
    d.DrawBox2D(V2(20, 20), V2(60, 40), kWhite, half);
    // The bytes e9 and ff are above 127 and turn negative where char is signed, so glyph lookup
    // must not use them directly as an index. The tab and the line feed are handled in the same
    // string.
    d.DrawText(V2(100, 100), "Ag~\t\xe9\n\xff", true, kWhite, 1.0f);
    d.DrawText(V3(0, 12, 0), "world\ttext", true, false, half, 0.05f);
    d.DrawText(V3(0, 12, 2), "facing\nthe camera", false, true, kWhite, 0.05f);
    d.DrawTextProjected(V3(1, 10, 1), "projected", true, kWhite, 2.0f);
    EXPECT_EQ(d.GetCharWidth(), 10u);
    EXPECT_EQ(d.GetCharHeight(), 16u);
    mHandle.DrawQuad(V2(0, 0), V2(8, 8), half, kWhite);
    mHandle.DrawCylinder(m, 1.0f, 0.5f, 2.0f, true, false, 3, 6, kWhite, half);
    mHandle.DrawPlane(m, V3(), V3(1, 0, 0), V3(1, 0, 1), V3(0, 0, 1), half);
    ASSERT_TRUE(Render());
    EXPECT_FALSE(Commits().empty());
    mHandle.Reset();
    // After Reset there is nothing to draw, and a pass over an empty frame must still report
    // success.
    ASSERT_TRUE(Render());
}
