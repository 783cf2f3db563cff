/*
 * Tests that a canvas tree turns draw calls into sprite batches and keeps a layer's draw list in
 * painter's order, later items on top. Recording batch and layer classes keep what they receive,
 * so lists, sprites and blend modes can be compared without graphics. Calls on the root canvas act
 * on its innermost open section, which is why tests draw through mCanvas between EnterSection and
 * LeaveSection. OnRender ends a frame: it restores the layer's order and rewinds the section
 * cursor, so that the next frame's EnterSection calls reuse the same children.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gui/CCanvas.h"
#include "gui/CGuiSystem.h"

using vdl::GVec2;
using vdl::gal::TColor;
using vdl::gui::CCanvas;
using vdl::gui::ISpriteBatch;
using vdl::gui::TSpriteDesc;
using vdl::gui::TSpriteDraw;

namespace {

// Logs each SetMode call as the mode and + or - for the flag, so 1+ is mode 1 with the flag set.
// Clear empties the sprites but not this log, and the id tells batches apart in the layer's list.
class RecordingBatch : public ISpriteBatch {
public:
    explicit RecordingBatch(int id) : id(id) {}
    void SetMode(int mode, bool flag) override { modes.push_back(std::to_string(mode) + (flag ? "+" : "-")); }
    bool AddSprite(const TSpriteDraw& sprite) override {
        sprites.push_back(sprite);
        return true;
    }
    void Clear() override { sprites.clear(); }
    int id;
    std::vector<TSpriteDraw> sprites;
    std::vector<std::string> modes;
};

// A layer that keeps its draw list and counts the batches it made.
class RecordingLayer : public vdl::gui::IGuiLayer {
public:
    ISpriteBatch* CreateBatch() override {
        // Ids count up from 1 and are not reused after a release, so a new batch cannot pass for
        // an old one.
        batches.push_back(std::make_unique<RecordingBatch>(++made));
        return batches.back().get();
    }
    void ReleaseBatch(ISpriteBatch* batch) override {
        ++released;
        // Comes before the erase below, which destroys the batch and would leave a dangling
        // pointer in the draw list.
        RemoveObj(batch);
        batches.erase(std::remove_if(batches.begin(), batches.end(),
                                     [&](const std::unique_ptr<RecordingBatch>& b) { return b.get() == batch; }),
                      batches.end());
    }
    void AddObj(ISpriteBatch* batch) override {
        // Adding a batch that is already listed moves it to the end, on top, rather than listing
        // it twice. The canvas can thus restore the order by adding its batches again in turn.
        RemoveObj(batch);
        list.push_back(batch);
    }
    void RemoveObj(ISpriteBatch* batch) override { list.erase(std::remove(list.begin(), list.end(), batch), list.end()); }
    TSpriteDesc GetPixelSprite() override {
        TSpriteDesc pixel;
        pixel.mWidth = pixel.mHeight = 1.0f;
        return pixel;
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (ISpriteBatch* b : list) ids.push_back(static_cast<RecordingBatch*>(b)->id);
        return ids;
    }

    std::vector<std::unique_ptr<RecordingBatch>> batches;
    std::vector<ISpriteBatch*> list;
    int made = 0;
    int released = 0;
};

TSpriteDesc Desc(float w, float h) {
    TSpriteDesc desc;
    desc.mWidth = w;
    desc.mHeight = h;
    return desc;
}

// Painter's order of a canvas tree: its batches, depth first.
void PainterOrder(const CCanvas* canvas, std::vector<int>& out) {
    for (const CCanvas::TCanvasComponent& c : canvas->GetComponents()) {
        if (c.mIsCanvas) {
            PainterOrder(c.mCanvas, out);
        } else {
            out.push_back(static_cast<RecordingBatch*>(c.mBatch)->id);
        }
    }
}

class CanvasTest : public testing::Test {
protected:
    void SetUp() override {
        mCanvas = mSystem.GetNewCanvas(&mLayer, GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(479, 319));
    }
    // mLayer is declared after mSystem and so destroyed before it; the canvas must go back here,
    // while the layer can still take its batches.
    void TearDown() override { mSystem.FreeCanvas(mCanvas); }

    vdl::gui::CGuiSystem mSystem;
    RecordingLayer mLayer;
    CCanvas* mCanvas = nullptr;
    const TColor white{1, 1, 1, 1};
};

}  // namespace

TEST_F(CanvasTest, BatchesAndSectionsKeepThePaintersOrder) {
    mCanvas->DrawSprite(0, 0, Desc(8, 8), white, 0);
    mCanvas->DrawSprite(4, 4, Desc(8, 8), white, 0);
    CCanvas* section = mCanvas->EnterSection();
    // Called on the root, yet the rectangle lands in the open section, as that section's
    // components show further down.
    mCanvas->DrawRect(1, 2, 30, 40, white);
    EXPECT_TRUE(mCanvas->LeaveSection());
    mCanvas->DrawSprite(9, 9, Desc(8, 8), white, 0);
    ASSERT_EQ(mCanvas->GetComponents().size(), 3u) << "batch, canvas, batch";
    EXPECT_FALSE(mCanvas->GetComponents()[0].mIsCanvas);
    EXPECT_EQ(mCanvas->GetComponents()[1].mCanvas, section);
    EXPECT_EQ(mLayer.Ids(), (std::vector<int>{1, 2, 3})) << "batches join the layer as they appear";
    EXPECT_EQ(static_cast<RecordingBatch*>(mCanvas->GetComponents()[0].mBatch)->sprites.size(), 2u)
        << "consecutive draws share a batch";
    EXPECT_TRUE(mCanvas->GetReorder());

    // Leaves the list as 2, 3, 1, which OnRender has to undo.
    mLayer.AddObj(mLayer.list.front());  // something else moved batch 1 on top
    mCanvas->OnRender();
    EXPECT_EQ(mLayer.Ids(), (std::vector<int>{1, 2, 3})) << "re-appended in painter's order";
    EXPECT_FALSE(mCanvas->GetReorder());
    EXPECT_FALSE(section->GetReorder());
    EXPECT_EQ(mCanvas->GetSectionCursor(), 0);

    const RecordingBatch* rect = static_cast<RecordingBatch*>(section->GetComponents()[0].mBatch);
    ASSERT_EQ(rect->sprites.size(), 1u);
    EXPECT_EQ(rect->sprites[0].mScale, GVec2<float>(30, 40)) << "the pixel scaled to the rectangle";
    EXPECT_EQ(rect->modes, (std::vector<std::string>{"1+", "0-"})) << "alpha blend, then back to 0";
    EXPECT_FALSE(mCanvas->LeaveSection()) << "nothing open";
}

TEST_F(CanvasTest, SpritesSnapToWholeUnitsAndClip) {
    CCanvas* section = mCanvas->EnterSection(GVec2<float>(100.9f, 50.5f), GVec2<float>(0, 0), GVec2<float>(20, 10));
    mCanvas->SetBlendMode(vdl::gui::BLEND_OPAQUE);
    mCanvas->DrawSprite(10.7f, 5.2f, Desc(4, 2), 8, 8, white, 0);
    mCanvas->DrawSprite(10.7f, 5.2f, Desc(4, 2), white, 0.5f);
    mCanvas->LeaveSection();
    const RecordingBatch* batch = static_cast<RecordingBatch*>(section->GetComponents()[0].mBatch);
    ASSERT_EQ(batch->sprites.size(), 2u);
    const TSpriteDraw& flat = batch->sprites[0];
    // The origin loses its fraction before the sum: 100 + 10.7 is cut to 110, while 100.9 + 10.7
    // would be cut to 111. The clip's right edge is 100 + 20 + 1 = 121, the inclusive maximum
    // turned into an exclusive edge.
    EXPECT_EQ(flat.mPosition, GVec2<float>(110, 55));
    EXPECT_TRUE(flat.mClipped);
    EXPECT_EQ(std::vector<float>(flat.mClip, flat.mClip + 4), (std::vector<float>{100, 50, 121, 61}));
    EXPECT_EQ(flat.mScale, GVec2<float>(2, 4));
    EXPECT_FALSE(batch->sprites[1].mClipped) << "rotated sprites are not clipped";
    EXPECT_EQ(batch->modes, (std::vector<std::string>{"0+", "0+"})) << "opaque: the mode stays";

    CCanvas* inner = mCanvas->EnterSubSectionCanvas(GVec2<float>(5, 5), GVec2<float>(0, 0), GVec2<float>(10, 10));
    EXPECT_EQ(inner->GetOrigin(), GVec2<float>(5, 5));
    // Clips are kept relative to the canvas's own origin; in the parent's units this maximum would
    // be 15.
    EXPECT_EQ(inner->GetClipMax(), GVec2<float>(10, 10)) << "inside the parent's clip";
    mCanvas->LeaveSection();
    CCanvas* outside =
        mCanvas->EnterSubSectionCanvas(GVec2<float>(600, 5), GVec2<float>(0, 0), GVec2<float>(10, 10));
    // Seen from this origin the parent's right edge is 479 - 600 = -121, left of the child's
    // minimum of 0, so the range comes out reversed.
    EXPECT_LT(outside->GetClipMax().x, outside->GetClipMin().x) << "wholly outside: clips everything";
    mCanvas->LeaveSection();
}

TEST_F(CanvasTest, ClearingRules) {
    mCanvas->DrawSprite(0, 0, Desc(8, 8), white, 0);
    ISpriteBatch* only = mCanvas->GetComponents()[0].mBatch;
    mCanvas->OnRender();
    mCanvas->Clear();
    ASSERT_EQ(mCanvas->GetComponents().size(), 1u) << "a single batch is kept";
    EXPECT_EQ(mCanvas->GetComponents()[0].mBatch, only);
    EXPECT_EQ(mLayer.Ids(), (std::vector<int>{1})) << "empty, still in the layer";
    EXPECT_FALSE(mCanvas->GetReorder());

    CCanvas* first = mCanvas->EnterSection();
    first->DrawSprite(0, 0, Desc(8, 8), white, 0);
    CCanvas* nested = mCanvas->EnterSection();
    nested->DrawSprite(0, 0, Desc(8, 8), white, 0);
    // Called on the root, but it reaches the innermost open section and leaves the two canvases
    // around it alone.
    mCanvas->Clear();
    ASSERT_EQ(nested->GetComponents().size(), 1u) << "an open section clears only itself (its one batch kept)";
    EXPECT_TRUE(static_cast<RecordingBatch*>(nested->GetComponents()[0].mBatch)->sprites.empty());
    EXPECT_EQ(first->GetComponents().size(), 2u) << "its parent keeps batch and section";
    mCanvas->LeaveSection();
    mCanvas->LeaveSection();

    const int cursor = mCanvas->GetSectionCursor();
    // The root now holds the kept batch and the first section, so the rule for a single batch does
    // not apply and both are dropped.
    mCanvas->Clear();
    EXPECT_TRUE(mCanvas->GetComponents().empty()) << "two components: all go";
    EXPECT_EQ(mCanvas->GetSectionCount(), 0);
    EXPECT_EQ(mCanvas->GetSectionCursor(), cursor) << "the cursor keeps its value";
    EXPECT_TRUE(mLayer.list.empty());
    // No child is left, so a new one is made although the cursor was not rewound. OnRender below
    // sets the cursor back to 0, and the next EnterSection finds this child again.
    CCanvas* fresh = mCanvas->EnterSection();
    mCanvas->LeaveSection();
    EXPECT_EQ(mCanvas->GetSectionCount(), 1) << "a new child after Clear";
    mCanvas->OnRender();
    EXPECT_EQ(mCanvas->EnterSection(), fresh) << "after OnRender the first section is reused";
    mCanvas->LeaveSection();
}

TEST_F(CanvasTest, RandomSequencesKeepTheLayerInPaintersOrder) {
    // The fixed seed repeats the same choice of operations on each run, so a failing step can be
    // reached again.
    std::mt19937 random(99);
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 6) {
            case 0:
            case 1:
                mCanvas->DrawSprite(float(random() % 400), float(random() % 300), Desc(8, 8), white, 0);
                break;
            case 2:
                // Entering happens on about 1 step in 8 and leaving on 1 in 6, which keeps the
                // nesting shallow.
                if (random() % 4 != 0) mCanvas->EnterSection();
                break;
            case 3:
                mCanvas->LeaveSection();
                break;
            case 4:
                if (random() % 5 == 0) mCanvas->Clear();
                break;
            default: {
                // The frame ends with no section open. The order is compared right after OnRender,
                // the call that restores it, because the layer may be out of order between frames.
                while (mCanvas->LeaveSection()) {
                }
                mCanvas->OnRender();
                std::vector<int> expected;
                PainterOrder(mCanvas, expected);
                ASSERT_EQ(mLayer.Ids(), expected) << "step " << step;
                break;
            }
        }
    }
}

TEST_F(CanvasTest, SteadyFramesMakeNoBatchesOrCanvases) {
    auto frame = [&] {
        // Clear on a root with several sections drops them, so redraw below clears section by
        // section instead and lets each keep its one batch.
        mCanvas->Clear();
        for (int control = 0; control < 5; ++control) {
            mCanvas->EnterSection();
            mCanvas->DrawSprite(float(control * 10), 0, Desc(8, 8), white, 0);
            mCanvas->LeaveSection();
        }
        mCanvas->OnRender();
    };
    auto redraw = [&] {
        for (int control = 0; control < 5; ++control) {
            CCanvas* section = mCanvas->EnterSection();
            section->Clear();
            section->DrawSprite(float(control * 10), 0, Desc(8, 8), white, 0);
            mCanvas->LeaveSection();
        }
        mCanvas->OnRender();
    };
    frame();
    // Counts taken after one full frame, with five sections of one batch each, so growth beyond
    // them can come from redraw alone.
    const int batches = mLayer.made;
    const uint32_t canvases = mSystem.GetCanvasesMade();
    for (int i = 0; i < 50; ++i) redraw();
    EXPECT_EQ(mLayer.made, batches) << "sections keep their single batch";
    EXPECT_EQ(mSystem.GetCanvasesMade(), canvases) << "and are reused frame after frame";
    EXPECT_EQ(mLayer.list.size(), 5u);
}
