// The icon grid view from compiled screens over a registered list, driven by
// touches on a hand-set clock: the page grid and page count, edge taps, taps
// against drags, flicks and the bounded rest, single and multiple selection
// told to the list, what one redraw places, and random touch and tick
// sequences against a model of the selection.
#include "VdlExt/gui/CIconGridView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "GameWidgetFixture.h"
#include "VdlExt/gui/IListProvider.h"

using vdl::gui::CIconGridView;

namespace {

// Cells "icons/iN.tex" labelled "cell N"; cell 5's icon has no extension and
// no picture. Every selection the grid reports is kept.
class Icons : public vdl::gui::IListProvider {
public:
    uint32_t GetCount() override { return count; }
    int32_t GetTimeStamp() override { return stamp; }
    const char* GetText(uint32_t row) override {
        label = row == 2 ? "a label long enough to wrap" : "cell " + std::to_string(row);
        return label.c_str();
    }
    vdl::resFileId GetIcon(uint32_t row) override {
        if (row == 5) return vdl::resFileId("icons/plain");
        return vdl::resFileId(("icons/i" + std::to_string(row) + ".tex").c_str());
    }
    void OnIconGridViewSelectionChange(const vdl::dtl::svector<bool>& selection) override {
        told.emplace_back(selection.begin(), selection.end());
    }
    void OnUnregister() override {}
    void Set(uint32_t n) {
        count = n;
        ++stamp;
    }
    uint32_t count = 13;
    int32_t stamp = 1;
    std::string label;
    std::vector<std::vector<bool>> told;
};

constexpr float kIcon = 40.0f;
constexpr float kOverlay = 20.0f;
const char kOverlayName[] = "gui/tex/gr4_multiplayer_yellow_checker.tex";

class IconGridViewTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        for (int i = 0; i < 64; ++i) mPictures.sizes["icons/i" + std::to_string(i) + ".tex"] = {kIcon, kIcon};
        mPictures.sizes[kOverlayName] = {kOverlay, kOverlay};
        mPictures.sizes["gui/tex/gr4_main_menu_little_arrow.tex"] = {16, 32};
        mPictures.sizes["gui/tex/gr4_main_menu_little_arrow_left.tex"] = {18, 32};
        vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("icons"), &mIcons);
    }
    void TearDown() override {
        vdl::gui::IListProvider::Unregister(vdl::gui::IListProvider::TStr("icons"));
        GameWidgetTest::TearDown();
    }
    // Opens `screen` with `cells` cells and lets the page settle.
    CIconGridView& OpenGrid(const char* screen, uint32_t cells) {
        mIcons.Set(cells);
        Open(screen);
        CIconGridView* grid = Find<CIconGridView>("grid");
        EXPECT_NE(grid, nullptr) << screen;
        Tick(20);
        return *grid;
    }
    static float Real(const CIconGridView& g, uint32_t handle) { return g.GetPropertyTReal(handle); }
    static float Page(const CIconGridView& g) { return Real(g, CIconGridView::PROP_SELECTEDPAGE); }
    static float VisiblePage(const CIconGridView& g) {
        return g.GetVisiblePropertyTReal(CIconGridView::PROP_SELECTEDPAGE);
    }
    // Puts the page at `p` at once.
    static void SetPage(CIconGridView& g, float p) { g.SetPropertyTReal(CIconGridView::PROP_SELECTEDPAGE, p, true); }
    bool Move(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_MOVE, x, y); }
    void Tap(int x, int y) {
        Press(x, y);
        Release(x, y);
    }
    std::vector<bool> Selection(const CIconGridView& g) {
        return std::vector<bool>(g.GetSelection().begin(), g.GetSelection().end());
    }
    Icons mIcons;
};

}  // namespace

TEST_F(IconGridViewTest, PagesAndTheGridFollowTheCellsAndTheCellSize) {
    struct Case {
        const char* screen;
        uint32_t cells;
        float pages;
        uint32_t columns, rows;
        int32_t marginX, marginY;
    } cases[] = {
        // 480 x 320 with the defaults: trunc(410 / 88) = 4 columns, 3 rows.
        {"icongrid", 12, 1, 4, 3, 64, 28},
        {"icongrid", 13, 2, 4, 3, 64, 28},
        {"icongrid", 24, 2, 4, 3, 64, 28},
        {"icongrid", 25, 3, 4, 3, 64, 28},
        // 100 x 60 cells, no arrow margin: 4 x 5 = 20 a page.
        {"icongrid_labels", 41, 3, 4, 5, 40, 10},
    };
    for (const Case& c : cases) {
        CIconGridView& grid = OpenGrid(c.screen, c.cells);
        EXPECT_EQ(grid.GetCells().size(), c.cells) << c.screen << " " << c.cells;
        EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_PAGES), c.pages) << c.cells;
        EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_ITEMCOUNT), float(c.cells));
        EXPECT_EQ(grid.GetColumns(), c.columns);
        EXPECT_EQ(grid.GetRows(), c.rows);
        EXPECT_EQ(grid.GetCellsPerPage(), c.columns * c.rows);
        EXPECT_EQ(grid.GetMarginX(), c.marginX);
        EXPECT_EQ(grid.GetMarginY(), c.marginY);
    }
}

TEST_F(IconGridViewTest, AnEmptyListDrawsNothingAndKeepsThePageCount) {
    CIconGridView& grid = OpenGrid("icongrid", 13);
    ASSERT_FALSE(Drawn(grid).empty());
    mIcons.Set(0);
    EXPECT_TRUE(Drawn(grid).empty()) << "no cells: not even the arrows";
    EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_ITEMCOUNT), 0.0f);
    EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_PAGES), 2.0f) << "kept from the last generation";
}
