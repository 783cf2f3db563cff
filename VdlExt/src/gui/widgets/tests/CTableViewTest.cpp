// The table view from compiled screens over test providers, driven by
// touches on a hand-set clock: shared column widths, drag limits, glides
// and spring-back, single-line snapping, row selection, button cells and
// their delayed pressed look, providers leaving the registry, and the
// recorded drawing: row bands, cells, the fixed title band, row borders and
// the scroll arrows.
#include "VdlExt/gui/CTableView.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GameWidgetFixture.h"

using vdl::gui::CTableView;

namespace {

// Rows of icon cells (icons set the widths and heights), an optional button
// column whose texts are "buy_<row>", and fixed column widths.
class Table : public vdl::gui::ITableProvider {
public:
    uint32_t GetColumnCount() override { return uint32_t(icons.size()); }
    uint32_t GetRowCount() override { return rows; }
    uint32_t GetTitleRows() override { return titles; }
    int32_t GetTimeStamp() override { return stamp; }
    uint32_t GetColumnWidth(uint32_t c) override { return c < fixed.size() ? fixed[c] : 0; }
    vdl::gui::EColumnType GetColumnType(uint32_t c) override {
        return int(c) == buttonColumn ? vdl::gui::COLUMN_BUTTON : vdl::gui::COLUMN_TEXT;
    }
    const char* GetCellText(uint32_t r, uint32_t c) override {
        if (int(c) != buttonColumn) return "";
        texts.resize(rows);
        texts[r] = "buy_" + std::to_string(r);
        return texts[r].c_str();
    }
    vdl::resFileId GetCellIcon(uint32_t, uint32_t c) override {
        return icons[c].empty() ? vdl::resFileId() : vdl::resFileId(icons[c].c_str());
    }
    std::vector<std::string> icons;
    std::vector<uint32_t> fixed;
    uint32_t rows = 1;
    uint32_t titles = 0;
    int buttonColumn = -1;
    int32_t stamp = 1;
    std::vector<std::string> texts;
};

class TableViewTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        for (int w : {50, 100, 200, 300}) mPictures.sizes["pics/w" + std::to_string(w) + ".tex"] = {float(w), 20};
        mPictures.sizes["pics/on.tex"] = {40, 20};
        mPictures.sizes["pics/off.tex"] = {40, 20};
        mPictures.sizes["pics/up.tex"] = {30, 12};
        mPictures.sizes["pics/down.tex"] = {30, 12};
    }
    void TearDown() override {
        for (const char* name : {"two", "three", "rows", "buttons"}) {
            while (CTableView::UnregisterProvider(CTableView::TName(name)) != nullptr) {
            }
        }
        GameWidgetTest::TearDown();
    }
    CTableView& Get(const char* name) {
        CTableView* view = Find<CTableView>(name);
        EXPECT_NE(view, nullptr) << name;
        return *view;
    }
    bool Move(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_MOVE, x, y); }
    static float Offset(const CTableView& v) { return v.GetPropertyTReal(CTableView::PROP_OFFSET); }
    static float Shown(const CTableView& v) { return v.GetVisiblePropertyTReal(CTableView::PROP_OFFSET); }
    // A list of `rows` rows of 20 (V = 20 x rows) in a view 100 high.
    void OpenRows(uint32_t rows, const char* screen = "tablescroll") {
        mRows.icons = {"pics/w100.tex"};
        mRows.rows = rows;
        CTableView::RegisterProvider(CTableView::TName("rows"), &mRows);
        Open(screen);
        Tick();
    }
    // Three rows of mRows and seven of `second`, both registered as "rows",
    // the first serving the "list" view.
    CTableView& ServedByTheFirstOfTwo(Table& second) {
        second.icons = {"pics/w50.tex"};
        second.rows = 7;
        OpenRows(3);
        CTableView::RegisterProvider(CTableView::TName("rows"), &second);
        CTableView& view = Get("list");
        view.SetPropertyStrId(CTableView::PROP_TABLEPROVIDER, CTableView::TName("rows"));
        view.UpdateProvider();
        return view;
    }
    Table mRows;
};

}  // namespace

TEST_F(TableViewTest, ColumnWidthsShareTheAvailableWidth) {
    Table two, three;
    two.icons = {"pics/w100.tex", "pics/w50.tex"};
    three.icons = {"", "pics/w300.tex", "pics/w200.tex"};
    three.fixed = {100};
    CTableView::RegisterProvider(CTableView::TName("two"), &two);
    CTableView::RegisterProvider(CTableView::TName("three"), &three);
    Open("tablewidths");
    Tick();
    EXPECT_EQ(Get("two").GetColumnWidths(), (std::vector<uint32_t>{200, 100}));
    // 300 x 300 / 500 + 0.5 = 180; the last column keeps its 200.
    EXPECT_EQ(Get("three").GetColumnWidths(), (std::vector<uint32_t>{100, 180, 200}));
    EXPECT_EQ(Get("two").GetRowHeights(), (std::vector<uint32_t>{20}));
    EXPECT_FLOAT_EQ(Get("two").GetPropertyTReal(CTableView::PROP_VIRTUALHEIGHT), 20.0f);
}

TEST_F(TableViewTest, DragsStop64PastEitherEnd) {
    OpenRows(20);  // V 400, H 100
    CTableView& view = Get("list");
    ASSERT_FLOAT_EQ(view.GetPropertyTReal(CTableView::PROP_VIRTUALHEIGHT), 400.0f);
    Press(10, 50);
    Move(10, 150);
    EXPECT_FLOAT_EQ(Shown(view), -64.0f);
    Move(10, -400);
    EXPECT_FLOAT_EQ(Shown(view), 400.0f - 100.0f + 64.0f);
    EXPECT_EQ(view.GetSelected(), -1) << "a move clears the selection";
    Release(10, -400);
    EXPECT_FLOAT_EQ(Offset(view), 300.0f) << "springs back to V - H";
}

TEST_F(TableViewTest, ReleasesGlideOrSpringBack) {
    OpenRows(15);  // V 300, limit 200
    CTableView& view = Get("list");
    struct Case {
        float start;
        int travel;  // finger up by this much just before the release
        float target;
        uint32_t duration;
    } cases[] = {{47, 3, 140, 1500}, {-30, 0, 0, 250}, {230, 0, 200, 250}, {100, 1, 101, 1500}};
    for (const Case& c : cases) {
        view.SetPropertyTReal(CTableView::PROP_OFFSET, c.start, true);
        Press(10, 60);
        if (c.travel != 0) Move(10, 60 - c.travel);
        Release(10, 60 - c.travel);
        EXPECT_FLOAT_EQ(Offset(view), c.target) << c.start;
        Wait(c.duration - 20);
        // A velocity of 2 or less does not glide: the offset stays.
        if (c.start + float(c.travel) != c.target) {
            EXPECT_NE(Shown(view), c.target) << c.start << ": still gliding";
        }
        Wait(20);
        EXPECT_FLOAT_EQ(Shown(view), c.target) << c.start << ": there after " << c.duration << " ms";
    }
}

TEST_F(TableViewTest, SingleLineRestsOnWholeRowsAndSelectsThem) {
    OpenRows(10, "tablepicker");  // V 200, scroll height 76, limit 124
    CTableView& view = Get("picker");
    struct Case {
        float start;
        float rest;
        int32_t row;
    } cases[] = {{40, 28, 1}, {-10, 0, 0}, {100, 112, 4}, {130, 126, 4}};
    for (const Case& c : cases) {
        heard.clear();
        view.SetPropertyTReal(CTableView::PROP_OFFSET, c.start, true);
        Press(10, 60);
        Release(10, 60);
        EXPECT_FLOAT_EQ(Offset(view), c.rest) << c.start;
        EXPECT_EQ(view.GetSelected(), c.row) << c.start;
        EXPECT_EQ(heard, (std::vector<std::string>{"picked"})) << c.start;
        Tick();
        EXPECT_FLOAT_EQ(view.GetPropertyTReal(CTableView::PROP_SELECTEDOPTION), float(c.row)) << "mirrored";
        Wait(1500);
    }
}

TEST_F(TableViewTest, ButtonCellsLookPressedOnlyAfterFiveTicksAndRaiseTheirText) {
    mRows.icons = {"pics/w100.tex", ""};
    mRows.buttonColumn = 1;
    mRows.rows = 3;  // V 60: not scrollable
    CTableView::RegisterProvider(CTableView::TName("rows"), &mRows);
    Open("tablescroll");
    Tick();
    CTableView& view = Get("list");
    auto pressedLook = [&]() {
        for (const auto& s : Drawn(view)) {
            if (s.mDesc.mWidth == 40.0f && s.mColor.g > 0.85f && s.mColor.g < 0.95f) return true;
        }
        return false;
    };
    // A quick tap on row 1: the action without the pressed look.
    Press(10, 30);
    EXPECT_EQ(view.GetPressedRow(), 1);
    EXPECT_FALSE(pressedLook());
    Release(10, 30);
    EXPECT_EQ(heard, (std::vector<std::string>{"picked", "buy_1"}));
    // Held: pressed after 5 ticks.
    heard.clear();
    Press(10, 50);
    Tick(4);
    EXPECT_FALSE(pressedLook()) << "4 ticks";
    Tick(1);
    EXPECT_TRUE(pressedLook()) << "5 ticks";
    Release(10, 50);
    EXPECT_EQ(heard, (std::vector<std::string>{"picked", "buy_2"}));
}

TEST_F(TableViewTest, ButtonColumnsTakePressesWithoutSelectionWhetherMeasuredOrFixed) {
    mRows.icons = {"pics/w100.tex", ""};
    mRows.buttonColumn = 1;
    mRows.rows = 3;
    Table fixedButtons = mRows;
    fixedButtons.fixed = {0, 80};
    CTableView::RegisterProvider(CTableView::TName("rows"), &mRows);
    CTableView::RegisterProvider(CTableView::TName("buttons"), &fixedButtons);
    Open("tablebuttons");
    Tick();
    struct Case {
        const char* name;
        int top;
    } cases[] = {{"measured", 0}, {"fixed", 100}};
    for (const Case& c : cases) {
        heard.clear();
        Press(10, c.top + 30);
        EXPECT_EQ(Get(c.name).GetPressedRow(), 1) << c.name;
        Release(10, c.top + 30);
        EXPECT_EQ(heard, (std::vector<std::string>{"buy_1"})) << c.name;
    }
}

TEST_F(TableViewTest, AMoveOfMoreThanFivePixelsCancelsTheButtonPress) {
    mRows.icons = {"pics/w100.tex", ""};
    mRows.buttonColumn = 1;
    mRows.rows = 20;
    CTableView::RegisterProvider(CTableView::TName("rows"), &mRows);
    Open("tablescroll");
    Tick();
    struct Case {
        int travel;
        std::vector<std::string> heard;
    } cases[] = {{5, {"buy_1"}}, {6, {}}};
    for (const Case& c : cases) {
        Get("list").SetPropertyTReal(CTableView::PROP_OFFSET, 0.0f, true);
        heard.clear();
        Press(10, 30);
        Move(10, 30 - c.travel);
        Release(10, 30 - c.travel);
        EXPECT_EQ(heard, c.heard) << c.travel;
        Wait(1500);
    }
}

TEST_F(TableViewTest, TwoProvidersUnderOneNameTheFirstServesAndBothLeave) {
    Table second;
    CTableView& view = ServedByTheFirstOfTwo(second);
    EXPECT_EQ(view.GetProvider(), &mRows);
    EXPECT_EQ(CTableView::UnregisterProvider(CTableView::TName("rows")), &mRows);
    EXPECT_EQ(view.GetProvider(), nullptr);
    EXPECT_TRUE(view.GetPropertyStrId(CTableView::PROP_TABLEPROVIDER).IsEmpty()) << "the view was told";
    EXPECT_EQ(view.GetCells().size(), 3u) << "the cells stay";
    EXPECT_FALSE(Drawn(view).empty()) << "and are drawn";
    // A stamp that grows reloads at the next redraw.
    CTableView::RegisterProvider(CTableView::TName("rows"), &mRows);
    view.SetPropertyStrId(CTableView::PROP_TABLEPROVIDER, CTableView::TName("rows"));
    mRows.rows = 5;
    Drawn(view);
    EXPECT_EQ(view.GetCells().size(), 5u) << "looked up again while it had none";
    mRows.rows = 6;
    mRows.stamp = 0;
    Tick();
    EXPECT_EQ(view.GetCells().size(), 5u) << "a smaller stamp reloads nothing";
    mRows.stamp = 2;
    Tick();
    EXPECT_EQ(view.GetCells().size(), 6u);
}

TEST_F(TableViewTest, RedrawPlacesTheRowBandCellBackgroundsAndIcons) {
    Table two, three;
    two.icons = {"pics/w100.tex", "pics/w50.tex"};
    three.icons = {"pics/w50.tex"};
    CTableView::RegisterProvider(CTableView::TName("two"), &two);
    CTableView::RegisterProvider(CTableView::TName("three"), &three);
    Open("tablewidths");
    Tick();
    // No borders or margins: one row 20 high at the top; columns 200 and 100.
    struct Box {
        float x, y, w, h;
        bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    };
    std::vector<Box> rects, icons;
    for (const auto& s : Drawn(Get("two"))) {
        if (!s.mDesc.mTexture) {
            if (s.mScale.x * s.mScale.y > 0.0f) rects.push_back({s.mPosition.x, s.mPosition.y, s.mScale.x, s.mScale.y});
        } else {
            icons.push_back({s.mPosition.x, s.mPosition.y, s.mDesc.mWidth, s.mDesc.mHeight});
        }
    }
    const std::vector<Box> expectedRects = {{0, 0, 300, 20}, {0, 0, 200, 20}, {200, 0, 100, 20}};
    const std::vector<Box> expectedIcons = {{0, 0, 100, 20}, {200, 0, 50, 20}};
    EXPECT_TRUE(rects == expectedRects) << rects.size() << " rectangles";
    EXPECT_TRUE(icons == expectedIcons) << icons.size() << " icons";
}

namespace {

// One recorded draw: its place and size, and what it is: 'R' a rectangle in
// the border colour, 'T' in the title colour, 'C' in the body cell colour,
// 'S' a sprite (size from its picture), '?' anything else.
struct Draw {
    float x, y, w, h;
    char kind;
    bool operator==(const Draw& o) const { return x == o.x && y == o.y && w == o.w && h == o.h && kind == o.kind; }
};

std::ostream& operator<<(std::ostream& out, const Draw& d) {
    return out << d.kind << "(" << d.x << ", " << d.y << ", " << d.w << ", " << d.h << ")";
}

std::vector<Draw> Classify(const std::vector<vdl::gui::TSpriteDraw>& drawn) {
    std::vector<Draw> out;
    for (const auto& s : drawn) {
        if (s.mDesc.mTexture) {
            out.push_back({s.mPosition.x, s.mPosition.y, s.mDesc.mWidth, s.mDesc.mHeight, 'S'});
            continue;
        }
        const vdl::gal::TColor& c = s.mColor;
        const char kind = c.r == 1 && c.g == 0 && c.b == 0 ? 'R' : c.r == 0 && c.g == 1 && c.b == 0 ? 'T'
                        : c.r == 0 && c.g == 0 && c.b == 1 ? 'C' : '?';
        out.push_back({s.mPosition.x, s.mPosition.y, s.mScale.x, s.mScale.y, kind});
    }
    return out;
}

}  // namespace

// Outer border b 2, margin m 3, gap ib 1, row border rb 2, icons 100 and 50
// wide and 20 high in rows of h 20: rows 26 apart plus the gap, V = 4 + 10 x
// 26 + 9 = 273. Available width 300 - 4 - 12 - 1 = 283 shared as 189 and 94.
TEST_F(TableViewTest, TitleBandStaysWhileTheBodyScrollsUnderItAndRowBordersFrameEveryCell) {
    mRows.icons = {"pics/w100.tex", "pics/w50.tex"};
    mRows.rows = 10;
    mRows.titles = 1;
    CTableView::RegisterProvider(CTableView::TName("rows"), &mRows);
    Open("tabletitle");
    Tick();
    CTableView& view = Get("titled");
    ASSERT_EQ(view.GetColumnWidths(), (std::vector<uint32_t>{189, 94}));
    ASSERT_FLOAT_EQ(view.GetPropertyTReal(CTableView::PROP_VIRTUALHEIGHT), 273.0f);
    view.SetPropertyTReal(CTableView::PROP_OFFSET, 50.0f, true);

    // Local places; the view's canvas sits at (40, 60).
    std::vector<Draw> expected = {
        {0, 26 - 50, 300, 2, 'R'},       // under the title band (HT 26), moving with the offset
        {0, 273 - 50 - 2, 300, 2, 'R'},  // under the last row
    };
    // Body row r lies at V - o - b - (10 - r) x 26 - (9 - r): rows 6 to 9 are
    // below the view, row 1 only shows its last 5 units; the title row stays
    // at 0 and is drawn last, over the body.
    struct Row {
        int r;
        float P;
    } rows[] = {{5, 87}, {4, 60}, {3, 33}, {2, 6}, {1, -21}, {0, 0}};
    for (const Row& row : rows) {
        const float P = row.P;
        const char bg = row.r == 0 ? 'T' : 'C';
        expected.push_back({0, P, 300, 26, 'R'});
        if (row.r > 0) expected.push_back({0, P - 1, 300, 1, 'R'});
        // Cells 24 high (26 - rb), framed by 1-unit lines in the title colour.
        for (const Draw& d : std::vector<Draw>{{2, P, 195, 24, bg},
                                                {2, P, 1, 24, 'T'},
                                                {2, P, 195, 1, 'T'},
                                                {2, P + 24, 195, 1, 'T'},
                                                {5, P + 3, 100, 20, 'S'},
                                                {198, P, 100, 24, bg},
                                                {297, P, 1, 24, 'T'},
                                                {198, P, 100, 1, 'T'},
                                                {198, P + 24, 100, 1, 'T'},
                                                {201, P + 3, 50, 20, 'S'}}) {
            expected.push_back(d);
        }
    }
    expected.push_back({0, 0, 300, 2, 'R'});  // the top border over the title band
    expected.push_back({135, -12 - 5, 30, 12, 'S'});   // up arrow: o > 1
    expected.push_back({135, 100 + 7, 30, 12, 'S'});   // down arrow: V - o > H
    for (Draw& d : expected) {
        d.x += 40;
        d.y += 60;
    }
    EXPECT_EQ(Classify(Drawn(view)), expected);
}

TEST_F(TableViewTest, ScrollArrowsShowWhileTheContentCanMoveAndMayLieOutsideTheView) {
    mRows.icons = {"pics/w100.tex", "pics/w50.tex"};
    mRows.rows = 10;
    mRows.titles = 1;
    CTableView::RegisterProvider(CTableView::TName("rows"), &mRows);
    Open("tabletitle");
    Tick();
    CTableView& view = Get("titled");
    // V 273, H 100: the down arrow while 273 - o > 100.
    struct Case {
        float offset;
        bool up, down;
    } cases[] = {{0, false, true}, {1, false, true}, {2, true, true}, {172, true, true}, {173, true, false}};
    for (const Case& c : cases) {
        view.SetPropertyTReal(CTableView::PROP_OFFSET, c.offset, true);
        bool up = false, down = false;
        for (const auto& s : Drawn(view)) {
            if (!s.mDesc.mTexture || s.mDesc.mHeight != 12.0f) continue;
            const bool isUp = s.mPosition.y == 60.0f - 17.0f;
            const bool isDown = s.mPosition.y == 60.0f + 107.0f;
            EXPECT_TRUE(isUp || isDown) << c.offset << ": an arrow at " << s.mPosition.y;
            (isUp ? up : down) = true;
            EXPECT_EQ(s.mPosition.x, 40.0f + 135.0f) << c.offset;
            EXPECT_EQ(s.mColor.r + s.mColor.g + s.mColor.b + s.mColor.a, 4.0f) << "untinted";
            // Clipped to the whole 480 x 320 screen, not to the view.
            ASSERT_TRUE(s.mClipped);
            EXPECT_EQ((std::vector<float>(s.mClip, s.mClip + 4)), (std::vector<float>{0, 0, 481, 321})) << c.offset;
        }
        EXPECT_EQ(up, c.up) << "offset " << c.offset;
        EXPECT_EQ(down, c.down) << "offset " << c.offset;
    }
}

// An owner takes out only its own entry: the other provider of the name
// stays registered and its view keeps it; the view that provider served is
// told. A provider with no entry of the name changes nothing.
TEST_F(TableViewTest, OneProviderLeavesAloneAndTheViewIsToldOnlyWhenItServedIt) {
    Table second;
    CTableView& view = ServedByTheFirstOfTwo(second);
    ASSERT_EQ(view.GetProvider(), &mRows);

    EXPECT_TRUE(CTableView::UnregisterProvider(CTableView::TName("rows"), &second));
    EXPECT_EQ(CTableView::FindProvider(CTableView::TName("rows")), &mRows) << "the first owner's entry stays";
    EXPECT_EQ(view.GetProvider(), &mRows) << "a view served by another provider is not told";
    EXPECT_FALSE(CTableView::UnregisterProvider(CTableView::TName("rows"), &second)) << "nothing left of it";
    EXPECT_FALSE(CTableView::UnregisterProvider(CTableView::TName("two"), &mRows)) << "not registered under that name";
    EXPECT_EQ(view.GetProvider(), &mRows);

    CTableView::RegisterProvider(CTableView::TName("rows"), &second);
    EXPECT_TRUE(CTableView::UnregisterProvider(CTableView::TName("rows"), &mRows));
    EXPECT_EQ(view.GetProvider(), nullptr) << "the view it served is told";
    EXPECT_EQ(CTableView::FindProvider(CTableView::TName("rows")), &second) << "the later owner now serves the name";
}
