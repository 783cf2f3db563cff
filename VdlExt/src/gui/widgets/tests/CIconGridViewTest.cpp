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

// Cells "icons/iN.tex" labelled "cell N" (cells 2, 22, ... with a label of
// two lines in 100 pixels); cell 5's icon has no extension and
// no picture. Every selection the grid reports is kept.
class Icons : public vdl::gui::IListProvider {
public:
    uint32_t GetCount() override { return count; }
    int32_t GetTimeStamp() override { return stamp; }
    const char* GetText(uint32_t row) override {
        label = row % 20 == 2 ? "a label long enough to wrap" : "cell " + std::to_string(row);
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

// A list's count comes from stored records: one claiming billions of cells
// fills the grid to its bound, and the pages follow the cells it holds.
TEST_F(IconGridViewTest, AListClaimingBillionsOfCellsFillsTheGridToItsBoundOnly) {
    for (const uint32_t claimed : {CIconGridView::kMaxCells, CIconGridView::kMaxCells + 1, 4000000000u}) {
        CIconGridView& grid = OpenGrid("icongrid", claimed);
        EXPECT_EQ(grid.GetCells().size(), size_t(CIconGridView::kMaxCells)) << claimed;
        EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_ITEMCOUNT), float(CIconGridView::kMaxCells)) << claimed;
        // 12 cells a page: ceil(1024 / 12) = 86.
        EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_PAGES), 86.0f) << claimed;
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

TEST_F(IconGridViewTest, TapsOnTheOuterSixthsStepAPage) {
    struct Case {
        const char* screen;
        float start;
        int x;
        float rest;
    } cases[] = {
        // Cycling: the left sixth is x < 80, the right one x > 400, strictly.
        {"icongrid", 0.5f, 70, -0.5f},
        {"icongrid", 0.5f, 80, 0.5f},
        {"icongrid", 0.5f, 240, 0.5f},
        {"icongrid", 0.5f, 400, 0.5f},
        {"icongrid", 0.5f, 401, 1.5f},
        {"icongrid", 1.5f, 401, 2.5f},
        // Without cycling the first and last page go no further.
        {"icongrid_bounded", 0.5f, 70, 0.5f},
        {"icongrid_bounded", 1.5f, 70, 0.5f},
        {"icongrid_bounded", 0.5f, 401, 1.5f},
        {"icongrid_bounded", 1.5f, 401, 1.5f},
    };
    const char* open = "";
    CIconGridView* grid = nullptr;
    for (const Case& c : cases) {
        if (std::string(open) != c.screen) {
            grid = &OpenGrid(c.screen, 13);
            open = c.screen;
        }
        SetPage(*grid, c.start);
        Tap(c.x, 160);
        EXPECT_FLOAT_EQ(Page(*grid), c.rest) << c.screen << " from " << c.start << " at x " << c.x;
        EXPECT_FLOAT_EQ(VisiblePage(*grid), c.start) << "the page slides there";
        Wait(250);
        EXPECT_GT(std::fabs(VisiblePage(*grid) - c.start), c.rest == c.start ? -1.0f : 0.05f) << "half way";
        Wait(300);
        EXPECT_FLOAT_EQ(VisiblePage(*grid), c.rest) << "in 500 ms";
    }
}

TEST_F(IconGridViewTest, FivePixelsOfTravelAreATapAndSixFollowTheFinger) {
    struct Case {
        int press, to;
        int ticks;  // between the move and the release
        float visibleAfterMove;
        float rest;
    } cases[] = {
        // 5 px: the page stays; the release is a tap in the right sixth (the
        // flick, 1.25 x 0.75^2, has died down).
        {405, 410, 2, 0.5f, 1.5f},
        // 6 px: the page follows by 6 / 480; no tap, no flick: it rests.
        {404, 410, 2, 0.5f - 6.0f / 480.0f, 0.5f},
        {246, 240, 2, 0.5f + 6.0f / 480.0f, 0.5f},
        // Released at once, 5 px left is a flick (velocity -1.25) to the next
        // page even though the page never moved; one tick later (-0.94) not.
        {245, 240, 0, 0.5f, 1.5f},
        {245, 240, 1, 0.5f, 0.5f},
        {240, 246, 0, 0.5f - 6.0f / 480.0f, -0.5f},
    };
    CIconGridView& grid = OpenGrid("icongrid", 13);
    for (const Case& c : cases) {
        SetPage(grid, 0.5f);
        Press(c.press, 160);
        EXPECT_TRUE(grid.IsDragging());
        Move(c.to, 160);
        EXPECT_FLOAT_EQ(VisiblePage(grid), c.visibleAfterMove) << c.press << " to " << c.to;
        Tick(c.ticks);
        Release(c.to, 160);
        EXPECT_FALSE(grid.IsDragging());
        EXPECT_FLOAT_EQ(Page(grid), c.rest) << c.press << " to " << c.to << " after " << c.ticks << " ticks";
    }
}

TEST_F(IconGridViewTest, ReleasesSnapFlicksStepAndBoundedPagesStayInRange) {
    struct Case {
        const char* screen;
        float start;
        int press, to;
        int ticksBeforeRelease;
        float visible;
        float rest;
    } cases[] = {
        // Three pages without cycling: dragged to 2.75 (the bound), a flick
        // towards the next page still rests at 2.5.
        {"icongrid_bounded", 2.5f, 240, 120, 0, 2.75f, 2.5f},
        // Dragged right past the first page: held at 0.25, rests at 0.5.
        {"icongrid_bounded", 0.5f, 40, 440, 0, 0.25f, 0.5f},
        // A quick flick left within a page steps to the next page ...
        {"icongrid", 0.5f, 300, 250, 0, 0.5f + 50.0f / 480.0f, 1.5f},
        // ... and right to the previous one (cycling: below page 0).
        {"icongrid", 0.5f, 250, 300, 0, 0.5f - 50.0f / 480.0f, -0.5f},
        // The same drag held still for ten ticks is no flick.
        {"icongrid", 0.5f, 300, 250, 10, 0.5f + 50.0f / 480.0f, 0.5f},
        // A drag into the next page rests on it, without a further step.
        {"icongrid", 0.5f, 400, 100, 0, 0.5f + 300.0f / 480.0f, 1.5f},
        {"icongrid", 0.5f, 400, 100, 10, 0.5f + 300.0f / 480.0f, 1.5f},
    };
    const char* open = "";
    CIconGridView* grid = nullptr;
    for (const Case& c : cases) {
        if (std::string(open) != c.screen) {
            grid = &OpenGrid(c.screen, 30);
            open = c.screen;
        }
        ASSERT_FLOAT_EQ(Real(*grid, CIconGridView::PROP_PAGES), 3.0f);
        SetPage(*grid, c.start);
        Press(c.press, 160);
        Move(c.to, 160);
        EXPECT_FLOAT_EQ(VisiblePage(*grid), c.visible) << c.screen << " " << c.press << " to " << c.to;
        EXPECT_FLOAT_EQ(Page(*grid), c.visible) << "the target follows without animation";
        Tick(c.ticksBeforeRelease);
        Release(c.to, 160);
        EXPECT_FLOAT_EQ(Page(*grid), c.rest) << c.screen << " " << c.press << " to " << c.to;
        Tick(20);
        EXPECT_FLOAT_EQ(VisiblePage(*grid), c.rest);
    }
}

TEST_F(IconGridViewTest, ANewPressStopsARunningSnapWhereItIs) {
    CIconGridView& grid = OpenGrid("icongrid", 13);
    Tap(401, 160);
    Wait(200);
    const float between = VisiblePage(grid);
    ASSERT_GT(between, 0.5f);
    ASSERT_LT(between, 1.5f);
    Press(240, 160);
    EXPECT_FLOAT_EQ(Page(grid), between);
    Wait(400);
    EXPECT_FLOAT_EQ(VisiblePage(grid), between);
    Release(240, 160);
    EXPECT_FLOAT_EQ(Page(grid), std::floor(between) + 0.5f);
}

TEST_F(IconGridViewTest, SingleSelectionWritesTheCellItsFileAndTellsTheList) {
    struct Case {
        float page;
        int x, y;
        bool selects;
        float icon;  // "selectedicon" after the tap
        const char* file;
        float rest;
    } cases[] = {
        // Page 0: cell (column 1, row 0) and (1, 1).
        {0.5f, 162, 38, true, 1, "icons/i1.tex", 0.5f},
        {0.5f, 162, 126, true, 5, "icons/plain", 0.5f},
        // Page 1 holds cell 12 alone; a cell in the left sixth is selected
        // and the page stays.
        {1.5f, 74, 38, true, 12, "icons/i12.tex", 1.5f},
        // An empty slot of page 1 selects nothing: an ordinary tap.
        {1.5f, 162, 38, false, 12, "icons/i12.tex", 1.5f},
        {1.5f, 410, 38, false, 12, "icons/i12.tex", 2.5f},
        // Inside the margins: no cell; the left sixth steps back.
        {0.5f, 60, 38, false, 12, "icons/i12.tex", -0.5f},
        {0.5f, 162, 20, false, 12, "icons/i12.tex", 0.5f},
        // Cell 11 at the far corner (column 3, row 2): x 64 + 351, y 28 + 263.
        {0.5f, 415, 291, true, 11, "icons/i11.tex", 0.5f},
    };
    CIconGridView& grid = OpenGrid("icongrid_single", 13);
    for (const Case& c : cases) {
        SetPage(grid, c.page);
        Tick(1);
        mIcons.told.clear();
        Tap(c.x, c.y);
        EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_SELECTEDICON), c.icon) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_SELECTIONCOUNT), 1.0f);
        EXPECT_STREQ(grid.GetPropertyStrId(CIconGridView::PROP_SELECTEDFILE).GetText(), c.file);
        EXPECT_FLOAT_EQ(Page(grid), c.rest) << c.x << "," << c.y;
        std::vector<bool> expected(13, false);
        expected[size_t(c.icon)] = true;
        EXPECT_EQ(Selection(grid), expected);
        if (c.selects) {
            ASSERT_EQ(mIcons.told.size(), 1u) << "told once, at the tap";
            EXPECT_EQ(mIcons.told[0], expected);
        } else {
            EXPECT_TRUE(mIcons.told.empty()) << "no cell: nothing told";
        }
    }
    // "selectedicon" -1: nothing selected, nothing marked; the redraw tells
    // the list the empty selection.
    grid.SetPropertyTReal(CIconGridView::PROP_SELECTEDICON, -1.0f, true);
    mIcons.told.clear();
    grid.Update();
    EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_SELECTIONCOUNT), 0.0f);
    EXPECT_EQ(Selection(grid), std::vector<bool>(13, false));
    ASSERT_FALSE(mIcons.told.empty());
    EXPECT_EQ(mIcons.told.back(), std::vector<bool>(13, false));
}

TEST_F(IconGridViewTest, MultipleSelectionTogglesCountsTellsAndStillTurnsAtTheEdges) {
    struct Case {
        int x, y;
        std::vector<uint32_t> selected;
        float rest;
    } cases[] = {
        {162, 38, {1}, 0.5f},
        {162, 126, {1, 5}, 0.5f},
        {162, 38, {5}, 0.5f},  // the same cell again: out
        // Column 3 lies partly in the right sixth: toggled and the page turns.
        {405, 38, {3, 5}, 1.5f},
        // On page 1 the same place is an empty slot: only the turn.
        {405, 38, {3, 5}, 2.5f},
    };
    CIconGridView& grid = OpenGrid("icongrid_multi", 13);
    for (const Case& c : cases) {
        mIcons.told.clear();
        Tap(c.x, c.y);
        std::vector<bool> expected(13, false);
        for (uint32_t i : c.selected) expected[i] = true;
        EXPECT_EQ(Selection(grid), expected) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_SELECTIONCOUNT), float(c.selected.size()));
        EXPECT_FLOAT_EQ(Page(grid), c.rest);
        if (c.rest != 2.5f) {
            ASSERT_EQ(mIcons.told.size(), 1u);
            EXPECT_EQ(mIcons.told[0], expected);
        }
        Tick(20);
    }
    // The public toggle does what a tap does; an index past the cells nothing.
    mIcons.told.clear();
    grid.ToggleSelected(12);
    grid.ToggleSelected(13);
    std::vector<bool> expected(13, false);
    expected[3] = expected[5] = expected[12] = true;
    EXPECT_EQ(Selection(grid), expected);
    EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_SELECTIONCOUNT), 3.0f);
    EXPECT_EQ(mIcons.told.size(), 1u);
    // Fewer cells: the flags follow the count at the next redraw.
    mIcons.Set(4);
    grid.Update();
    EXPECT_EQ(Selection(grid), (std::vector<bool>{false, false, false, true}));
    EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_SELECTIONCOUNT), 1.0f);
}

namespace {

struct Placed {
    float x, y, width, height;
    vdl::gal::TColor colour;
};

std::vector<Placed> Textured(const std::vector<vdl::gui::TSpriteDraw>& sprites) {
    std::vector<Placed> placed;
    for (const auto& s : sprites) {
        if (s.mDesc.mTexture) placed.push_back({s.mPosition.x, s.mPosition.y, s.mDesc.mWidth, s.mDesc.mHeight, s.mColor});
    }
    return placed;
}

void ExpectPlaced(const std::vector<Placed>& got, const std::vector<Placed>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, expected[i].x) << "sprite " << i;
        EXPECT_FLOAT_EQ(got[i].y, expected[i].y) << "sprite " << i;
        if (expected[i].width > 0.0f) {
            EXPECT_FLOAT_EQ(got[i].width, expected[i].width) << "sprite " << i;
            EXPECT_FLOAT_EQ(got[i].height, expected[i].height) << "sprite " << i;
        }
        EXPECT_FLOAT_EQ(got[i].colour.r, expected[i].colour.r) << "sprite " << i;
        EXPECT_FLOAT_EQ(got[i].colour.g, expected[i].colour.g) << "sprite " << i;
        EXPECT_FLOAT_EQ(got[i].colour.b, expected[i].colour.b) << "sprite " << i;
        EXPECT_FLOAT_EQ(got[i].colour.a, expected[i].colour.a) << "sprite " << i;
    }
}

}  // namespace

TEST_F(IconGridViewTest, ARedrawPlacesThreePagesTheSelectionAndTheArrows) {
    CIconGridView& grid = OpenGrid("icongrid_single", 13);
    grid.SetPropertyTReal(CIconGridView::PROP_SELECTEDICON, 1.0f, true);
    const std::vector<Placed> got = Textured(Drawn(grid));
    const vdl::gal::TColor red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);
    // Page 0.5 with 2 pages, cycling: page 1 left of the shown page 0 (from
    // x -480), page 0, page 1 again right of it (from x 480). Cells start at
    // (64, 28) in steps of 88, icons 15 in; cell 5 has no picture.
    std::vector<Placed> expected;
    expected.push_back({-480.0f + 64 + 15, 28, kIcon, kIcon, green});
    for (int j = 0; j < 12; ++j) {
        const float x = 64.0f + 88.0f * float(j % 4), y = 28.0f + 88.0f * float(j / 4);
        if (j == 5) continue;
        expected.push_back({x + 15, y, kIcon, kIcon, j == 1 ? red : green});
        // The overlay 15 in from the cell's right edge.
        if (j == 1) expected.push_back({x + 88 - 15 - kOverlay, y, kOverlay, kOverlay, white});
    }
    expected.push_back({480.0f + 64 + 15, 28, kIcon, kIcon, green});
    // Arrows tinted by the label colour, centred on the height.
    expected.push_back({0, (320 - 32) / 2.0f, 18, 32, blue});
    expected.push_back({480 - 16, (320 - 32) / 2.0f, 16, 32, blue});
    ExpectPlaced(got, expected);
    // Without an overlay picture there is no highlight at all.
    mPictures.sizes.erase(kOverlayName);
    grid.SetPropertyStrId(CIconGridView::PROP_SELECTEDOVERLAY, vdl::gui::CControl::TStrId("pics/none.tex"));
    const std::vector<Placed> plain = Textured(Drawn(grid));
    EXPECT_EQ(plain.size(), expected.size() - 1);
    for (const Placed& p : plain) EXPECT_FLOAT_EQ(p.colour.r, 0.0f) << "no cell in the selected tint";
}

TEST_F(IconGridViewTest, LabelsSitUnderTheIconsByTheirLineCount) {
    CIconGridView& grid = OpenGrid("icongrid_labels", 41);
    ASSERT_FLOAT_EQ(Page(grid), 4.5f) << "the layout's 4 rested";
    ASSERT_EQ(grid.GetCells()[22].mTextHeight, 20) << "two lines of the 10-pixel font";
    ASSERT_EQ(grid.GetCells()[21].mTextHeight, 10);
    std::vector<Placed> shown;
    for (const Placed& p : Textured(Drawn(grid))) {
        if (p.x >= 0.0f && p.x < 480.0f) shown.push_back(p);
    }
    // 4.5 among 3 pages shows page 1 (cells 20 to 39): 4 x 5 cells of 100 x
    // 60 from (40, 10), icons (5, 2) in, labels at the cell's left, their
    // bottom 10 below the cell's.
    const vdl::gal::TColor white(1, 1, 1, 1);
    std::vector<Placed> expected;
    for (int j = 20; j < 40; ++j) {
        const float x = 40.0f + 100.0f * float(j % 4), y = 10.0f + 60.0f * float((j - 20) / 4);
        expected.push_back({x + 5, y + 2, kIcon, kIcon, white});
        const float height = j == 22 ? 20.0f : 10.0f;
        expected.push_back({x, y + 60 - height + 10, 0, 0, white});
    }
    ExpectPlaced(shown, expected);
}

namespace {

// The grid's rules for taps on a settled 480 x 320 grid of 4 x 3 cells of 88
// from (64, 28), cycling, with multiple selection.
struct SelectionModel {
    std::vector<bool> selected;
    double page = 0.5;
    uint32_t pages;
    // The cell under (x, y), or -1.
    long CellAt(int x, int y) const {
        const double q = page + (x - 240.0) / 480.0;
        const double whole = std::floor(q);
        const long shown = long(std::fmod(std::fmod(whole, double(pages)) + pages, double(pages)));
        const long xi = long(480.0 * (q - whole)) - 64, yi = y - 28;
        if (xi < 0 || yi < 0 || xi >= 352 || yi >= 264) return -1;
        const long cell = 4 * (yi / 88) + xi / 88 + 12 * shown;
        return cell < long(selected.size()) ? cell : -1;
    }
    void Tap(int x, int y) {
        const long cell = CellAt(x, y);
        if (cell >= 0) selected[size_t(cell)] = !selected[size_t(cell)];
        if (x < 80) page -= 1;
        if (x > 400) page += 1;
    }
    size_t Count() const { return size_t(std::count(selected.begin(), selected.end(), true)); }
};

// A coordinate at least 2 pixels from every line in `lines`.
int AwayFrom(std::mt19937& random, int limit, std::initializer_list<int> lines) {
    for (;;) {
        const int v = int(random() % uint32_t(limit));
        bool clear = true;
        for (int line : lines) clear = clear && std::abs(v - line) > 1;
        if (clear) return v;
    }
}

}  // namespace

TEST_F(IconGridViewTest, RandomTouchAndTickSequencesKeepTheSelectionOfAModel) {
    std::mt19937 random(201);
    for (uint32_t cells : {13u, 30u}) {
        CIconGridView& grid = OpenGrid("icongrid_multi", cells);
        // The second round reopens the same screen: the grid keeps its flags.
        SelectionModel model{Selection(grid), Page(grid), (cells + 11) / 12};
        ASSERT_EQ(model.selected.size(), cells);
        for (int step = 0; step < 150; ++step) {
            mIcons.told.clear();
            switch (random() % 4) {
                case 0:
                case 1: {
                    Tick(16);  // settled: the visible page is the target
                    const int x = AwayFrom(random, 480, {64, 80, 152, 240, 328, 400, 416});
                    const int y = AwayFrom(random, 320, {28, 116, 204, 292});
                    const bool hits = model.CellAt(x, y) >= 0;
                    model.Tap(x, y);
                    Tap(x, y);
                    EXPECT_EQ(mIcons.told.size(), hits ? 1u : 0u) << "step " << step;
                    break;
                }
                case 2: {
                    // A drag that comes back where it began and is held still:
                    // no toggle, no page change (pressed once a snap is over:
                    // a press stops a running snap where it is).
                    Tick(16);
                    const int x = 100 + int(random() % 280), travel = 6 + int(random() % 90);
                    Press(x, 150);
                    Move(x + travel, 150);
                    Tick(int(random() % 3));
                    Move(x, 150);
                    Tick(20);  // the flick dies down: 25 x 0.75^20 < 1
                    Release(x, 150);
                    EXPECT_TRUE(mIcons.told.empty());
                    break;
                }
                default: {
                    const uint32_t cell = random() % (cells + 3);
                    if (cell < cells) model.selected[cell] = !model.selected[cell];
                    grid.ToggleSelected(cell);
                    Tick(int(random() % 3));
                    break;
                }
            }
            ASSERT_EQ(Selection(grid), model.selected) << "step " << step;
            ASSERT_FLOAT_EQ(Real(grid, CIconGridView::PROP_SELECTIONCOUNT), float(model.Count())) << step;
            ASSERT_FLOAT_EQ(Page(grid), float(model.page)) << "step " << step;
            if (!mIcons.told.empty()) {
                EXPECT_EQ(mIcons.told.back(), model.selected);
            }
        }
    }
}

TEST_F(IconGridViewTest, AListMissingAtInitIsNeverBoundAndAGrowingStampRedrawsEveryFrame) {
    vdl::gui::IListProvider::Unregister(vdl::gui::IListProvider::TStr("icons"));
    CIconGridView& grid = OpenGrid("icongrid_bounded", 13);
    EXPECT_EQ(grid.GetProvider(), nullptr);
    EXPECT_TRUE(Drawn(grid).empty());
    EXPECT_FLOAT_EQ(Real(grid, CIconGridView::PROP_ITEMCOUNT), 0.0f);
    vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("icons"), &mIcons);
    Tick(2);
    EXPECT_EQ(grid.GetProvider(), nullptr) << "bound only at Init";
    EXPECT_TRUE(Drawn(grid).empty());

    CIconGridView& bound = OpenGrid("icongrid", 13);
    ASSERT_EQ(bound.GetProvider(), &mIcons);
    // Nothing changes: a frame draws nothing new, so the list is not asked.
    mIcons.told.clear();
    Tick(3);
    const size_t quiet = mIcons.told.size();
    // The list's stamp grows: from the next tick on every frame redraws,
    // reloading the cells (and telling the list the single selection).
    mIcons.Set(14);
    Tick(1);
    EXPECT_EQ(bound.GetCells().size(), 14u);
    const size_t before = mIcons.told.size();
    Tick(3);
    EXPECT_EQ(mIcons.told.size(), before + 3) << "one redraw a frame";
    EXPECT_EQ(quiet, 0u);
}

TEST_F(IconGridViewTest, LabelsAreTranslationKeysMadeAgainWhenTheLanguageChanges) {
    CIconGridView& grid = OpenGrid("icongrid_labels", 41);
    const float plain = grid.GetCells()[21].mTextSprite.mWidth;
    ASSERT_GT(plain, 0.0f);
    grid.SetPropertyBool(CIconGridView::PROP_TRANSLATE, true);
    AddLanguage({{"cell 21", "a"}});
    Tick();
    EXPECT_LT(grid.GetCells()[21].mTextSprite.mWidth, plain) << "the shorter translation";
    EXPECT_FLOAT_EQ(grid.GetCells()[20].mTextSprite.mWidth, plain) << "a key without translation stays";
    // "translate" off: the keys are shown as they are.
    grid.SetPropertyBool(CIconGridView::PROP_TRANSLATE, false);
    Tick();
    EXPECT_FLOAT_EQ(grid.GetCells()[21].mTextSprite.mWidth, plain);
}
