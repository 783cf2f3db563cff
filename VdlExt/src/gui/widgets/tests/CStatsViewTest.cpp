// The stats view from a compiled screen: layout rows, provider rows and their
// reload by time stamp, the page ring, quarter taps, swipes, the idle-tick
// release, and random touch and tick sequences against a double-precision
// model of the paging rules.
#include "VdlExt/gui/CStatsView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "GameWidgetFixture.h"

using vdl::gui::CStatsView;
using gamewidgettest::TStr;

namespace {

// Checks a view that splits rows of statistics into pages and turns them by touch. Rows come
// either from the layout or from the provider below, whose time stamp tells the view when to fetch
// them again; a test therefore changes the texts first and then raises the stamp. The page
// position is a real number with n + 0.5 at the centre of page n, and it may run past the last
// page, where the pages repeat. The held position, the shown position and the drag state are
// compared with fixed cases and with a small model run beside the view.
class CountedStats : public vdl::gui::IStatsProvider {
public:
    uint32_t GetStatCount() override { return uint32_t(texts.size()); }
    const char* GetStatText(uint32_t row) override { return texts.at(row).c_str(); }
    int32_t GetTimeStamp() override { return stamp; }
    // Row 0 has an empty value and the rows from 2 on have none; both must end up as a row without
    // a value. Row 1 is the one with something to draw.
    const char* GetStatValue(uint32_t row) override { return row == 0 ? "" : row == 1 ? "7" : nullptr; }
    // GetStatText hands out pointers into these strings, so they hold only until the list or the
    // string is changed.
    std::vector<std::string> texts;
    int32_t stamp = 1;
};

// The paged view lies at y 220; its control coordinates are the screen's
// less that.
constexpr int kTop = 220;
// One page is as wide as the view, so dragging across 400 px moves the position by exactly 1.
constexpr float kWidth = 400.0f;

class StatsViewTest : public gamewidgettest::GameWidgetTest {
protected:
    // The rows, the provider, the picture sizes and the bound value are all in place before a test
    // opens its screen, because the view reads them while it builds its rows.
    void SetUp() override {
        GameWidgetTest::SetUp();
        for (int i = 0; i < 7; ++i) mRows.texts.push_back("row" + std::to_string(i));
        CStatsView::RegisterProvider(TStr("teststats"), &mRows);
        mPictures.sizes["pics/badge.tex"] = vdl::GVec2<float>(40, 30);
        mPictures.sizes["pics/left.tex"] = vdl::GVec2<float>(12, 20);
        mPictures.sizes["pics/right.tex"] = vdl::GVec2<float>(12, 20);
        mValues.texts["kills"] = "12";
    }
    // The base class tears down first, while the provider is still registered, and the name is
    // given up afterwards. Unregistering hands back the registered pointer, which shows that the
    // entry was still the fixture's own.
    void TearDown() override {
        GameWidgetTest::TearDown();
        EXPECT_EQ(CStatsView::UnregisterProvider(TStr("teststats")), &mRows);
    }
    // Opens the screen and sizes the paged view's pages to 3 rows (7 rows:
    // 3 pages) from the row height the font gives.
    CStatsView* OpenPaged() {
        Open("stats");
        CStatsView* view = Find<CStatsView>("paged");
        if (view == nullptr) return nullptr;
        view->Update();
        const float rowHeight = view->GetRowHeight();
        // The row height is known only after the first update, which is why the view is updated
        // twice. The extra pixel keeps rounding from turning three rows into two.
        view->SetPropertyTReal(vdl::gui::PROP_HEIGHT, 3.0f * rowHeight + 1.0f, true);
        mRows.stamp++;  // reload and regenerate at the next redraw
        view->Update();
        return view;
    }
    // The held position: where the view is to rest, or where the finger has put it during a drag.
    float Page(const CStatsView& view) const { return view.GetPropertyTReal(CStatsView::PROP_SELECTEDPAGE); }
    // The shown position, which may still be on its way to the held one.
    float Visible(const CStatsView& view) const { return view.GetVisiblePropertyTReal(CStatsView::PROP_SELECTEDPAGE); }
    bool Move(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_MOVE, x, y); }
    // Lets the page animation end; the layout ticks it owes for the wait come
    // before any press.
    void Settle() {
        Wait(800);
        mSystem->Update();
    }

    CountedStats mRows;
};

}  // namespace

TEST_F(StatsViewTest, LayoutRowsBindValuesTitlesAndIcons) {
    Open("stats");
    CStatsView* view = Find<CStatsView>("rows");
    ASSERT_NE(view, nullptr);
    view->Update();
    const auto& rows = view->GetStats();
    ASSERT_EQ(rows.size(), 4u) << "the number entry and the empty array are skipped";
    EXPECT_EQ(rows[0].mText, "Kills");
    EXPECT_EQ(rows[0].mValue, "12") << "the bound value, read at generation";
    EXPECT_TRUE(rows[1].mIsTitle);
    EXPECT_EQ(rows[2].mValue, "123");
    EXPECT_FALSE(rows[3].mIsTitle) << "an identifier other than title is ignored";
    EXPECT_EQ(rows[3].mIcon.mWidth, 40.0f);
    EXPECT_EQ(view->GetIconColumnWidth(), 40.0f + 8.0f) << "icon width plus the padding";
    EXPECT_EQ(rows[0].mColor.a, 0.0f) << "layout rows take the text colour";
    EXPECT_EQ(view->GetPropertyTReal(CStatsView::PROP_SELECTEDPAGE), 0.5f);
    // Rows: the tallest text plus 4 borders, or the icon plus 7 borders.
    EXPECT_EQ(view->GetRowHeight(), std::max(rows[0].mTextHeight + 8.0f, 30.0f + 14.0f));
}

TEST_F(StatsViewTest, ProviderRowsReloadOnlyWhenTheStampGrows) {
    CStatsView* view = OpenPaged();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetRowsPerPage(), 3u);
    // Seven rows at three a page make two full pages and a last one with a single row.
    EXPECT_EQ(view->GetPropertyTReal(CStatsView::PROP_PAGECOUNT), 3.0f);
    EXPECT_EQ(view->GetStats()[1].mValue, "7");
    EXPECT_EQ(view->GetStats()[0].mValue, "") << "an empty value is no value";
    EXPECT_EQ(view->GetStats()[0].mColor.a, 1.0f) << "provider rows take the provider's colour";
    mRows.texts.push_back("row7");
    view->Update();
    EXPECT_EQ(view->GetStats().size(), 7u) << "same stamp: rows kept";
    mRows.stamp++;
    view->Update();
    EXPECT_EQ(view->GetStats().size(), 8u);
    // An empty provider is a valid state: the page count falls to 0, and the view still takes the
    // press, so the touch does not count as unhandled.
    mRows.texts.clear();
    mRows.stamp++;
    view->Update();
    EXPECT_EQ(view->GetPropertyTReal(CStatsView::PROP_PAGECOUNT), 0.0f);
    EXPECT_TRUE(Press(200, kTop + 5)) << "the view takes the touch";
    EXPECT_FALSE(view->IsDragging()) << "no pages: no drag";
    Release(200, kTop + 5);
}

TEST_F(StatsViewTest, AGrownStampAloneRedrawsTheViewOnTheGuisUpdate) {
    CStatsView* view = OpenPaged();
    ASSERT_NE(view, nullptr);
    // Any animation has to end first; otherwise its own redraws could pick up the new row and hide
    // whether the stamp alone is enough.
    Settle();
    ASSERT_EQ(view->GetStats().size(), 7u);
    mRows.texts.push_back("row7");
    mRows.stamp++;
    Tick(2);
    EXPECT_EQ(view->GetStats().size(), 8u) << "nothing else changed: the provider's stamp asks for the redraw";
}

TEST_F(StatsViewTest, InitRestsOnAPageCentreAndTheRingWraps) {
    CStatsView* view = OpenPaged();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Page(*view), 2.5f) << "2.9 rests on the centre of page 2, the last";
    // Swipe left on the last page: the next centre, 3.5, shows page 0 again.
    Press(300, kTop + 5);
    // The finger moves 100 of 400 px to the left, so 2.5 becomes 2.75. That is still the page of
    // the press, but more than 24 px away, so the release goes on to the next centre instead of
    // back.
    Move(200, kTop + 5);
    EXPECT_FLOAT_EQ(Visible(*view), 2.75f) << "a quarter of a width moved leftwards";
    Release(200, kTop + 5);
    EXPECT_EQ(Page(*view), 3.5f);
    Settle();
    EXPECT_EQ(Visible(*view), 3.5f);
    // Page 3 of 3 is page 0: its rows are drawn at the control's left edge.
    const float rowHeight = view->GetRowHeight();
    std::vector<vdl::gui::TSpriteDraw> backgrounds, texts, values;
    // Texts and values are both textured sprites, so the value is told apart by its texture. Only
    // row 1 has a value to draw, which is why one such sprite is expected.
    const auto* value = view->GetStats()[1].mValueSprite.mTexture.Get();
    ASSERT_NE(value, nullptr);
    for (const auto& sprite : Drawn(*view)) {
        if (sprite.mDesc.mTexture.Get() == value) values.push_back(sprite);
        else if (sprite.mDesc.mTexture) texts.push_back(sprite);
        else if (sprite.mScale.x == kWidth) backgrounds.push_back(sprite);
    }
    // Page 3 (page 0 of the ring) fills the control; page 4 (page 1) follows
    // one width to the right.
    ASSERT_EQ(backgrounds.size(), 6u);
    ASSERT_EQ(texts.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const float pageX = i < 3 ? 0.0f : kWidth;
        const size_t j = i % 3;
        EXPECT_FLOAT_EQ(backgrounds[i].mPosition.x, pageX) << "row " << i;
        EXPECT_NEAR(backgrounds[i].mPosition.y, kTop + j * rowHeight, 1.0f) << "row " << i;
        EXPECT_FLOAT_EQ(backgrounds[i].mScale.y, rowHeight - 2.0f) << "less the border";
        EXPECT_NEAR(texts[i].mPosition.x, pageX + 2.0f + 4.0f + 8.0f, 1.0f) << "border, 4 and the padding";
        EXPECT_FLOAT_EQ(texts[i].mColor.r, 1.0f) << "the provider's white replaces the black text colour";
    }
    ASSERT_EQ(values.size(), 1u);
    // The two sprites have the same origin even though the value is a separate text; its placing
    // within the row has to come from the shared box.
    EXPECT_EQ(values[0].mPosition.x, texts[1].mPosition.x) << "the value shares its row's text box";
    EXPECT_EQ(values[0].mPosition.y, texts[1].mPosition.y);
    EXPECT_EQ(texts[0].mDesc.mTexture.Get(), view->GetStats()[0].mTextSprite.mTexture.Get()) << "page 0 first";
    EXPECT_EQ(texts[3].mDesc.mTexture.Get(), view->GetStats()[3].mTextSprite.mTexture.Get()) << "then page 1";
    EXPECT_EQ(view->GetStats()[0].mText, "row0");
}

// No move is sent, so the outcome depends on the press and release points alone. Up to 11 px is a
// tap, judged by where it began: 99 is left of the quarter edge at 100 although the finger leaves
// at 110. From 12 to 24 px nothing turns, and from 25 px the direction decides. The right quarter
// starts above 300, so 300 itself is still the middle.
TEST_F(StatsViewTest, TapsAndShortSwipesTurnBySide) {
    struct Case {
        int press, release;
        float target;
        const char* what;
    };
    const Case cases[] = {
        {50, 50, 0.5f, "left quarter tap"},      {99, 110, 0.5f, "11 px is still a tap"},
        {350, 350, 2.5f, "right quarter tap"},   {301, 301, 2.5f, "just inside the right quarter"},
        {300, 300, 1.5f, "quarter edge: middle"}, {200, 200, 1.5f, "middle tap"},
        {50, 62, 1.5f, "12 px snaps back"},      {200, 224, 1.5f, "24 px snaps back"},
        {200, 225, 0.5f, "25 px right: previous"}, {200, 175, 2.5f, "25 px left: next"},
    };
    CStatsView* view = OpenPaged();
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        // Starting on the middle one of three pages leaves a neighbour on both sides, and jumping
        // there keeps one case from influencing the next.
        view->SetPropertyTReal(CStatsView::PROP_SELECTEDPAGE, 1.5f, true);
        Press(c.press, kTop + 5);
        Release(c.release, kTop + 5);
        EXPECT_EQ(Page(*view), c.target) << c.what;
        EXPECT_FALSE(view->IsDragging());
    }
}

TEST_F(StatsViewTest, ThirtyOneIdleTicksReleaseAtTheLeftEdge) {
    CStatsView* view = OpenPaged();
    ASSERT_NE(view, nullptr);
    view->SetPropertyTReal(CStatsView::PROP_SELECTEDPAGE, 0.5f, true);
    Press(200, kTop + 5);
    Tick(30);
    EXPECT_TRUE(view->IsDragging()) << "30 idle ticks keep the drag";
    Tick(1);
    EXPECT_FALSE(view->IsDragging());
    // A release at x 0 lies 200 px left of the press, far over the limit of 24, so the view turns
    // from 0.5 to 1.5.
    EXPECT_EQ(Page(*view), 1.5f) << "released at x 0, more than 24 px left of the press: next page";
    Release(200, kTop + 5);
    EXPECT_EQ(Page(*view), 1.5f) << "the late release is not the view's";
}

TEST_F(StatsViewTest, RandomTouchesAndTicksFollowTheModel) {
    CStatsView* view = OpenPaged();
    ASSERT_NE(view, nullptr);
    // The fixed seed gives the same sequence on every run, so a step number in a failure can be
    // found again.
    std::mt19937 random(208);
    // Model of the paging rules, in doubles.
    double page = Page(*view), anchor = 0.0, pressPage = 0.0;
    int pressX = 0, idle = 0;
    bool dragging = false;
    // The page last set by a move decides where the view rests; x serves only to measure the
    // distance from the press. If the drag has reached another page, that page's centre is taken
    // as it is. On the page of the press the order is swipe, then tap by quarter, and 12 to 24 px
    // falls through to the page's own centre.
    auto release = [&](int x) {
        const double g = std::floor(page) + 0.5;
        double target = g;
        if (g == pressPage) {
            if (x > pressX + 24) target = g - 1;
            else if (x < pressX - 24) target = g + 1;
            else if (std::abs(x - pressX) <= 11) {
                if (pressX > 0.75 * kWidth) target = g + 1;
                else if (pressX < 0.25 * kWidth) target = g - 1;
            }
        }
        page = target;
        dragging = false;
        idle = 0;
    };
    for (int step = 0; step < 600; ++step) {
        const int x = int(random() % 400);
        switch (random() % 4) {
        case 0:
            if (dragging) break;
            // The view must be at rest before the press, and the ticks this brings must come
            // before it too, or they would count as idle ticks of the new drag.
            Settle();
            // The model takes over the view's own float value, so rounding differences don't add
            // up over many drags.
            page = Page(*view);
            Press(x, kTop + 5);
            pressX = x;
            dragging = true;
            // The anchor ties the grabbed point to the finger. Pressing at 300 on page 2.5 gives
            // 0.75 + 2 = 2.75, and a move to 200 then gives 2.75 + 0.5 - 0.5 = 2.75.
            anchor = x / double(kWidth) + (page - 0.5);
            pressPage = std::floor(page) + 0.5;
            idle = 0;
            break;
        case 1:
            if (!dragging) break;
            Move(x, kTop + 5);
            page = anchor + 0.5 - x / double(kWidth);
            idle = 0;
            break;
        case 2:
            if (!dragging) break;
            Release(x, kTop + 5);
            release(x);
            break;
        default: {
            // At most 11 ticks come in one step, so the limit of 30 is passed only after three or
            // more such steps without a move between them; the count therefore carries over from
            // step to step.
            const int ticks = int(random() % 12);
            for (int i = 0; i < ticks; ++i) {
                Tick();
                // The forced release at x 0 follows the same rules as a real one. After a press at
                // 300 it is a swipe to the next page, but after a press at 10 it is a tap in the
                // left quarter and turns back.
                if (dragging && ++idle > 30) release(0);
            }
        }
        }
        ASSERT_EQ(view->IsDragging(), dragging) << "step " << step;
        ASSERT_NEAR(Page(*view), page, 1e-4) << "step " << step;
    }
}

TEST_F(StatsViewTest, ArrowsShowWithSeveralPagesAndLightUpWhileDragging) {
    Open("stats");
    CStatsView* view = Find<CStatsView>("arrowed");
    ASSERT_NE(view, nullptr);
    view->Update();
    const float pages = view->GetPropertyTReal(CStatsView::PROP_PAGECOUNT);
    ASSERT_GT(pages, 1.0f) << "7 rows in 60 px";
    // Arrows are the last two sprites, the pictures: the left one at x 4, the
    // right one ending 4 px before the edge, both centred vertically.
    auto arrows = [&] {
        // Each call redraws the view, so the colours show its state at that moment. Taking the
        // last two sprites needs the arrows to be there, which the check for more than one page
        // has to settle first.
        const auto drawn = Drawn(*view);
        return std::vector<vdl::gui::TSpriteDraw>(drawn.end() - 2, drawn.end());
    };
    auto idle = arrows();
    EXPECT_FLOAT_EQ(idle[0].mPosition.x, 4.0f);
    EXPECT_FLOAT_EQ(idle[0].mPosition.y, (60.0f - 20.0f) / 2.0f);
    EXPECT_FLOAT_EQ(idle[1].mPosition.x, 200.0f - 4.0f - 12.0f);
    EXPECT_FLOAT_EQ(idle[0].mColor.b, 0.5f) << "the row background colour when idle";
    EXPECT_FLOAT_EQ(idle[0].mColor.a, 0.6f);
    // The press alone starts the drag and changes the colour; no move is needed.
    Press(100, 10);
    auto dragging = arrows();
    EXPECT_FLOAT_EQ(dragging[0].mColor.b, 0.0f) << "the title text colour while dragging";
    EXPECT_FLOAT_EQ(dragging[1].mColor.g, 1.0f);
    Release(100, 10);

    // One page: no arrows.
    mRows.texts.resize(1);
    mRows.stamp++;
    view->Update();
    EXPECT_EQ(view->GetPropertyTReal(CStatsView::PROP_PAGECOUNT), 1.0f);
    const auto single = Drawn(*view);
    // Both arrow pictures are 12 px wide, so the width identifies them wherever they might be
    // drawn.
    for (const auto& sprite : single) EXPECT_NE(sprite.mDesc.mWidth, 12.0f) << "no arrow";
    EXPECT_TRUE(Press(100, 10));
    EXPECT_FALSE(view->IsDragging()) << "one page: a press is taken but starts no drag";
    Release(100, 10);
}
