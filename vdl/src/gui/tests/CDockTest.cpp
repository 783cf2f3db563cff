// The icon carousel: its slots and fading for a control size, the icons
// placed between slots while the selection moves, keys, drags and snapping.
// Slot figures are worked out by hand from a 40 x 20 icon, a gap of 16 and a
// smallest scale of 0.5.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SpriteWidgetFixture.h"
#include "gui/CDock.h"

using guitest::TextRes;
using vdl::GVec2;
using vdl::gui::CDock;

namespace {

class DockTest : public guitest::SpriteWidgetTest {
protected:
    void SetUp() override {
        SpriteWidgetTest::SetUp();
        mSprites.sizes["icon.tex"] = {40, 20};
        mSprites.sizes["small.tex"] = {20, 10};
        mSprites.sizes["flat.tex"] = {0, 20};
    }
    // A dock at (0, 0) with three 40 x 20 icons unless `items` says otherwise.
    std::unique_ptr<CDock> Make(const std::string& body,
                                const std::string& items = "[ @\"icon.tex\" @\"icon.tex\" @\"icon.tex\" ]") {
        return MakeControl<CDock>("{ .type dock .items " + items + " " + body + " }");
    }
    std::vector<vdl::gui::TSpriteDraw> Drawn(CDock& dock) {
        mLayer.batch.sprites.clear();
        mLayer.batch.modes.clear();
        dock.Update();
        return mLayer.batch.sprites;
    }
    static float Target(const CDock& dock) { return dock.GetPropertyTReal(CDock::PROP_SELECTEDOPTION); }
    static float Visible(const CDock& dock) { return dock.GetVisiblePropertyTReal(CDock::PROP_SELECTEDOPTION); }
};

struct Slot {
    float x, y, width, height, scale;
    int offset;
    float alpha;
};

void ExpectSlots(const std::vector<CDock::TTableItem>& table, const std::vector<Slot>& want, const std::string& what) {
    ASSERT_EQ(table.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        const CDock::TTableItem& got = table[i];
        const Slot& w = want[i];
        EXPECT_NEAR(got.x, w.x, 1e-4) << what << " slot " << i;
        EXPECT_NEAR(got.y, w.y, 1e-4) << what << " slot " << i;
        EXPECT_NEAR(got.width, w.width, 1e-4) << what << " slot " << i;
        EXPECT_NEAR(got.height, w.height, 1e-4) << what << " slot " << i;
        EXPECT_NEAR(got.scale, w.scale, 1e-5) << what << " slot " << i;
        EXPECT_EQ(got.offset, w.offset) << what << " slot " << i;
        EXPECT_NEAR(got.alpha, w.alpha, 1e-5) << what << " slot " << i;
    }
}

}  // namespace

TEST_F(DockTest, SlotsAndFadingForTheControlSize) {
    struct Case {
        const char* body;
        std::vector<Slot> slots;
    } cases[] = {
        // Width 200: scale step 40/200; one ring (centres 156 and 44), then
        // 204 is past the edge. Ring 1 fades to 0.75, but the outermost
        // slots are always invisible.
        {".width 200 .height 60 .alpha_multiplier 0.25",
         {{28, 22, 32, 16, 0.8f, -1, 0}, {80, 20, 40, 20, 1, 0, 1}, {140, 22, 32, 16, 0.8f, 1, 0}}},
        // Width 400: scale step 0.1; rings at 256/144, 308/92 and 356/44;
        // alphas 0.75, 0.5, 0.25 (the last ring invisible as the outermost).
        {".width 400 .height 60 .alpha_multiplier 0.25",
         {{30, 23, 28, 14, 0.7f, -3, 0},
          {76, 22, 32, 16, 0.8f, -2, 0.5f},
          {126, 21, 36, 18, 0.9f, -1, 0.75f},
          {180, 20, 40, 20, 1, 0, 1},
          {238, 21, 36, 18, 0.9f, 1, 0.75f},
          {292, 22, 32, 16, 0.8f, 2, 0.5f},
          {342, 23, 28, 14, 0.7f, 3, 0}}},
        // The default multiplier 1 gives no fading.
        {".width 400 .height 60",
         {{30, 23, 28, 14, 0.7f, -3, 0},
          {76, 22, 32, 16, 0.8f, -2, 1},
          {126, 21, 36, 18, 0.9f, -1, 1},
          {180, 20, 40, 20, 1, 0, 1},
          {238, 21, 36, 18, 0.9f, 1, 1},
          {292, 22, 32, 16, 0.8f, 2, 1},
          {342, 23, 28, 14, 0.7f, 3, 0}}},
        // Scales never fall below "smallsize": 1 - 40/220 and 1 - 80/220 are
        // both held at 0.9, so the rings step by 36 + 16 (centres 166/54,
        // then 218/2).
        {".width 220 .height 60 .smallsize 0.9 .valign top",
         {{-16, 0, 36, 18, 0.9f, -2, 0},
          {36, 0, 36, 18, 0.9f, -1, 1},
          {90, 0, 40, 20, 1, 0, 1},
          {148, 0, 36, 18, 0.9f, 1, 1},
          {200, 0, 36, 18, 0.9f, 2, 0}}},
        {".width 200 .height 60 .valign bottom",
         {{28, 44, 32, 16, 0.8f, -1, 0}, {80, 40, 40, 20, 1, 0, 1}, {140, 44, 32, 16, 0.8f, 1, 0}}},
        // Too narrow for a ring (right centre 106 >= 100): the lone slot is
        // both outermost slots and invisible.
        {".width 100 .height 60", {{30, 20, 40, 20, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        auto dock = Make(c.body);
        ASSERT_NE(dock, nullptr) << c.body;
        dock->UpdateTable();
        ExpectSlots(dock->GetTable(), c.slots, c.body);
    }
}

TEST_F(DockTest, IconsSitInSlotsAtRestAndBetweenThemWhileMoving) {
    struct Item {
        float x, scale, alpha;
        int option;
    };
    struct Case {
        float target, visible;
        std::vector<Item> items;  // by scale, smallest first
    } cases[] = {
        // At rest on 1: option 0 in the invisible left slot, option 1 in the
        // middle; the right slot is only reached by interpolation.
        {1, 1, {{28, 0.8f, 0, 0}, {80, 1, 1, 1}}},
        // On 0 the left slot would show option -1: left out.
        {0, 0, {{80, 1, 1, 0}}},
        // Gliding from 0 towards 1, a quarter of the way: every icon a
        // quarter from its slot towards the next on the right.
        {1, 0.75f, {{0.75f * 28 + 0.25f * 80, 0.85f, 0.25f, 0}, {0.75f * 80 + 0.25f * 140, 0.95f, 0.75f, 1}}},
        // Half past 1 towards 2 while the target is still 1: base 2, half way.
        {1, 1.5f, {{54, 0.9f, 0.5f, 1}, {110, 0.9f, 0.5f, 2}}},
        // A target far past the icons, or not a number, shows what lies in
        // range and nothing else.
        {1e10f, 1e10f, {}},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), {{80, 1, 1, 0}}},
    };
    for (const Case& c : cases) {
        auto dock = Make(".width 200 .height 60 .alpha 0.5");
        dock->SetPropertyTReal(CDock::PROP_SELECTEDOPTION, c.target, true);
        dock->SetVisiblePropertyTReal(CDock::PROP_SELECTEDOPTION, c.visible);
        const auto sprites = Drawn(*dock);
        const auto& list = dock->GetRenderList();
        const std::string what = "target " + std::to_string(c.target) + " visible " + std::to_string(c.visible);
        ASSERT_EQ(list.size(), c.items.size()) << what;
        ASSERT_EQ(sprites.size(), c.items.size()) << what << ": one sprite per item, in the list's order";
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_NEAR(list[i].x, c.items[i].x, 1e-4) << what << " item " << i;
            EXPECT_NEAR(list[i].scale, c.items[i].scale, 1e-5) << what << " item " << i;
            EXPECT_NEAR(list[i].alpha, c.items[i].alpha, 1e-5) << what << " item " << i;
            EXPECT_EQ(list[i].option, c.items[i].option) << what << " item " << i;
            // The icon centred in its section at the item's size, its alpha
            // times the control's.
            EXPECT_NEAR(sprites[i].mPosition.x, list[i].x + list[i].width / 2, 0.51f) << what << " item " << i;
            EXPECT_NEAR(sprites[i].mScale.x, list[i].scale, 1e-4) << what << " item " << i;
            EXPECT_NEAR(sprites[i].mColor.a, 0.5f * c.items[i].alpha, 1e-5) << what << " item " << i;
            EXPECT_EQ(sprites[i].mDesc.mPivot, GVec2<float>(20, 10)) << "the icon's centre";
        }
        if (!sprites.empty()) {
            EXPECT_EQ(mLayer.batch.modes.front(), 1) << "alpha blending";
        }
    }
}

TEST_F(DockTest, ItemsLoadInOrderAndMissingPicturesKeepTheirPlace) {
    auto dock = Make(".width 200 .height 60", "[ @\"small.tex\" @\"nothing.tex\" 'icon.tex' @\"icon.tex\" ]");
    ASSERT_NE(dock, nullptr);
    EXPECT_STREQ(dock->GetClassName(), "CDock");
    EXPECT_TRUE(dock->IsFocusable());
    ASSERT_EQ(dock->GetOptionCount(), 4u) << "one icon per element";
    EXPECT_EQ(dock->GetOptionSize(0), GVec2<float>(20, 10));
    EXPECT_EQ(dock->GetOptionSize(1), GVec2<float>(0, 0)) << "no such picture";
    EXPECT_EQ(dock->GetOptionSize(2), GVec2<float>(0, 0)) << "a text, not a file reference";
    EXPECT_EQ(dock->GetOption(3).mPivot, GVec2<float>(20, 10));
    EXPECT_EQ(dock->GetOptionSize(7), GVec2<float>(40, 20)) << "sizes wrap into the icons";
    const std::pair<int64_t, uint32_t> wraps[] = {{-1, 3}, {-4, 0}, {-5, 3}, {4, 0}, {9, 1}};
    for (const auto& w : wraps) EXPECT_EQ(dock->WrapToIconSize(w.first), w.second) << w.first;

    std::vector<vdl::resFileId> files = {vdl::resFileId("icon.tex"), vdl::resFileId("small.tex")};
    auto built = Make(".width 200 .height 60", "[]");
    built->Init(files);
    EXPECT_EQ(built->GetOptionCount(), 2u);
    EXPECT_EQ(built->GetOptionSize(1), GVec2<float>(20, 10));

    auto empty = Make(".width 200 .height 60", "7");
    EXPECT_EQ(empty->GetOptionCount(), 0u) << "items that are no list";
    EXPECT_TRUE(Drawn(*empty).empty());
    EXPECT_EQ(empty->WrapToIconSize(-3), 0u);
    EXPECT_TRUE(empty->GetTable().empty()) << "no table is built without icons";
}

TEST_F(DockTest, LeftAndRightKeysStepAndStopAtTheEndsWithoutWrapAround) {
    using vdl::krt::input::EKeyCode;
    struct Case {
        bool wrap;
        float start;
        EKeyCode key;
        bool claimed;
        float target;
    } cases[] = {
        {false, 1, vdl::krt::input::KEY_LEFT, true, 0},
        {false, 1, vdl::krt::input::KEY_RIGHT, true, 2},
        {false, 0, vdl::krt::input::KEY_LEFT, true, 0},
        {false, 2, vdl::krt::input::KEY_RIGHT, true, 2},
        {true, 0, vdl::krt::input::KEY_LEFT, true, -1},
        {true, 2, vdl::krt::input::KEY_RIGHT, true, 3},
        {false, 1, vdl::krt::input::KEY_UP, false, 1},
        {false, 1, vdl::krt::input::KEY_OK, false, 1},
    };
    for (const Case& c : cases) {
        auto dock = Make(std::string(".width 200 .height 60 .wraparround ") + (c.wrap ? "true" : "false"));
        dock->SetPropertyTReal(CDock::PROP_SELECTEDOPTION, c.start, true);
        dock->OnRender(1000);  // the clock's first reading
        const std::string what = std::string(c.wrap ? "wrapping" : "bounded") + " from " +
                                 std::to_string(c.start) + " key " + std::to_string(int(c.key));
        EXPECT_EQ(dock->OnKeyPress(c.key), c.claimed) << what;
        EXPECT_FALSE(dock->OnKeyRelease(c.key)) << what << ": releases are never claimed";
        EXPECT_EQ(Target(*dock), c.target) << what;
        dock->OnRender(1249);
        if (c.target != c.start) {
            EXPECT_NE(Visible(*dock), c.target) << what << ": still gliding at 249 ms";
        }
        dock->OnRender(1250);
        EXPECT_EQ(Visible(*dock), c.target) << what << ": the glide ends at 250 ms";
    }
    auto empty = Make(".wraparround false", "[]");
    EXPECT_TRUE(empty->OnKeyPress(vdl::krt::input::KEY_RIGHT));
    EXPECT_EQ(Target(*empty), 0.0f) << "no icon to move to";
}

TEST_F(DockTest, DragsFollowTheFingerAndReleasesSnap) {
    // Icons 40 wide: 10 units of drag move the selection by half an icon.
    struct Case {
        const char* what;
        bool wrap;
        float start;
        std::vector<int> moves;  // pointer x after the press at 100
        float visibleAfterMoves, targetAfterMoves;
        float targetAfterRelease;
    } cases[] = {
        {"left by a quarter icon", false, 0, {90}, 0.5f, 1, 1},
        {"left then a little back", false, 0, {90, 92}, 0.4f, 0, 0},
        {"left by half an icon in two moves", false, 0, {90, 80}, 1.0f, 1, 1},
        {"a tap that wobbles snaps back", false, 1, {103, 98}, 1.1f, 1, 1},
        {"a tap after a longer wobble", true, 1, {88, 104}, 0.8f, 1, 1},
        {"past the first icon without wrap-around", false, 0, {110}, 0, 0, 0},
        {"past the last icon without wrap-around", false, 2, {90}, 2, 2, 2},
        {"past the first icon with wrap-around", true, 0, {110}, -0.5f, -1, -1},
        {"to the last icon exactly", false, 1, {90}, 1.5f, 2, 2},
    };
    for (const Case& c : cases) {
        auto dock = Make(std::string(".width 200 .height 60 .wraparround ") + (c.wrap ? "true" : "false"));
        dock->SetPropertyTReal(CDock::PROP_SELECTEDOPTION, c.start, true);
        dock->OnRender(1000);
        EXPECT_TRUE(dock->OnMousePress(100, 30)) << c.what;
        for (int x : c.moves) EXPECT_TRUE(dock->OnMouseMove(x, 30)) << c.what;
        EXPECT_NEAR(Visible(*dock), c.visibleAfterMoves, 1e-5) << c.what << ": the strip follows the finger";
        EXPECT_EQ(Target(*dock), c.targetAfterMoves) << c.what;
        EXPECT_TRUE(dock->OnMouseRelease(c.moves.back(), 30)) << c.what;
        EXPECT_EQ(Target(*dock), c.targetAfterRelease) << c.what << ": snapped";
        dock->OnRender(1016);  // the frame that shows the finger's last position
        dock->OnRender(1266);
        EXPECT_EQ(Visible(*dock), c.targetAfterRelease) << c.what << ": glided there in 250 ms";
    }
}

TEST_F(DockTest, DragsWithoutIconsOrAgainstIconsOfNoWidthAreIgnored) {
    for (const char* items : {"[]", "[ @\"flat.tex\" @\"flat.tex\" ]", "[ @\"nothing.tex\" ]"}) {
        auto dock = Make(".width 200 .height 60 .separation 0", items);
        ASSERT_NE(dock, nullptr) << items;
        dock->OnMousePress(100, 30);
        EXPECT_TRUE(dock->OnMouseMove(60, 30)) << items;
        EXPECT_EQ(Visible(*dock), 0.0f) << items << ": no step to follow";
        EXPECT_EQ(Target(*dock), 0.0f) << items;
        EXPECT_EQ(dock->GetPointerPos(), GVec2<float>(60, 30)) << items << ": the pointer is still tracked";
        EXPECT_TRUE(dock->OnMouseRelease(60, 30)) << items;
        EXPECT_EQ(Target(*dock), 0.0f) << items;
        // Icons of no width with no gap between them never reach the edge:
        // the table stays bounded.
        dock->UpdateTable();
        EXPECT_LE(dock->GetTable().size(), size_t(2 * CDock::kMaxRings + 1)) << items;
        Drawn(*dock);
    }
}

TEST_F(DockTest, ASizeChangeRebuildsTheTableAtTheNextRedraw) {
    auto dock = Make(".width 200 .height 60");
    Drawn(*dock);
    EXPECT_EQ(dock->GetTable().size(), 3u);
    dock->SetSize(GVec2<float>(400, 60), true);
    EXPECT_EQ(dock->GetTable().size(), 3u) << "not before the redraw";
    Drawn(*dock);
    EXPECT_EQ(dock->GetTable().size(), 7u) << "three rings at width 400";
    // A width from data far beyond any screen: rings stop at the bound
    // instead of filling the width with millions of slots.
    dock->SetSize(GVec2<float>(1e8f, 60), true);
    Drawn(*dock);
    EXPECT_EQ(dock->GetTable().size(), size_t(2 * CDock::kMaxRings + 1));
}
