// The slider chooser from a compiled screen, driven by touches on a hand-set
// clock: locked options undone by distance or by direction, taps against
// drags, cycling, the layout position rested, options from the layout and a
// list provider, what a redraw places, and random touch sequences against a
// double-precision model of the chooser's rules.
#include "VdlExt/gui/CSliderChooser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GameWidgetFixture.h"
#include "VdlExt/gui/IListProvider.h"

using vdl::gui::CSliderChooser;

namespace {

// Four weapons, the second and third locked.
class Weapons : public vdl::gui::IListProvider {
public:
    uint32_t GetCount() override { return 4; }
    int32_t GetTimeStamp() override { return stamp; }
    const char* GetText(uint32_t row) override { return names[row % 4]; }
    bool GetLocked(uint32_t row) override { return row == 1 || row == 2 || (lockAll && row < 4); }
    void OnUnregister() override {}
    const char* names[4] = {"pistol", "rifle", "shotgun", "sniper"};
    int32_t stamp = 1;
    bool lockAll = false;
};

// Three options, one of them locked.
class ThreeWithOneLocked : public vdl::gui::IListProvider {
public:
    explicit ThreeWithOneLocked(uint32_t row) : locked(row) {}
    uint32_t GetCount() override { return 3; }
    int32_t GetTimeStamp() override { return 1; }
    const char* GetText(uint32_t row) override { return names[row % 3]; }
    bool GetLocked(uint32_t row) override { return row == locked; }
    void OnUnregister() override {}
    const char* names[3] = {"a", "b", "c"};
    uint32_t locked;
};

class SliderChooserTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        for (const char* name : {"pics/v0.tex", "pics/v1.tex", "pics/icon.tex"}) mPictures.sizes[name] = {60, 30};
        mPictures.sizes["pics/badge.tex"] = {10, 8};
        vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("weapons"), &mWeapons);
        vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("lastlocked"), &mLastLocked);
        vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("firstlocked"), &mFirstLocked);
        Open("chooser");
    }
    void TearDown() override {
        vdl::gui::IListProvider::Unregister(vdl::gui::IListProvider::TStr("weapons"));
        vdl::gui::IListProvider::Unregister(vdl::gui::IListProvider::TStr("lastlocked"));
        vdl::gui::IListProvider::Unregister(vdl::gui::IListProvider::TStr("firstlocked"));
        GameWidgetTest::TearDown();
    }
    CSliderChooser& Get(const char* name) {
        CSliderChooser* chooser = Find<CSliderChooser>(name);
        EXPECT_NE(chooser, nullptr) << name;
        return *chooser;
    }
    static float Target(const CSliderChooser& c) { return c.GetPropertyTReal(CSliderChooser::PROP_SELECTEDOPTION); }
    static float Shown(const CSliderChooser& c) {
        return c.GetVisiblePropertyTReal(CSliderChooser::PROP_SELECTEDOPTION);
    }
    static float Index(const CSliderChooser& c) { return c.GetPropertyTReal(CSliderChooser::PROP_SELECTEDINDEX); }
    void Tap(float top, int x) {
        Press(x, int(top) + 20);
        Release(x, int(top) + 20);
    }
    bool Move(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_MOVE, x, y); }
    Weapons mWeapons;
    ThreeWithOneLocked mLastLocked{2};
    ThreeWithOneLocked mFirstLocked{0};
};

}  // namespace

TEST_F(SliderChooserTest, ATapOntoALockedOptionIsUndoneByDistanceOrByDirection) {
    struct Case {
        const char* name;
        float top;
        float expected;
        std::vector<std::string> heard;
    } cases[] = {
        // Slot 100: a short touch, the nearer of 0.5 and 3.5 wins.
        {"locked", 45, 0.5f, {"chosen"}},
        // Slot 0: no touch is short, no movement counts as leftward: up.
        {"lockedwide", 90, 3.5f, {}},
    };
    for (const Case& c : cases) {
        CSliderChooser& chooser = Get(c.name);
        ASSERT_EQ(chooser.GetOptions().size(), 4u) << "the options come from the provider";
        EXPECT_TRUE(chooser.GetOptions()[1].locked);
        heard.clear();
        Tap(c.top, 290);
        EXPECT_FLOAT_EQ(Target(chooser), c.expected) << c.name;
        EXPECT_FLOAT_EQ(Index(chooser), std::floor(c.expected)) << c.name;
        EXPECT_EQ(heard, c.heard) << c.name << ": \"onchange\" at the release";
        Tick(10);
        EXPECT_FLOAT_EQ(chooser.GetVisiblePropertyTReal(CSliderChooser::PROP_SELECTEDOPTION), c.expected) << c.name;
    }
}

TEST_F(SliderChooserTest, WithoutCyclingALockedEndSettlesOnAnUnlockedOptionInside) {
    // From 1.5 onto a locked end: the search that wraps past the end would
    // give 3.5 or -0.5, outside the three options; the other way gives 1.5.
    struct Case {
        const char* name;
        float top;
        int pressX, releaseX;
    } cases[] = {
        {"lastlocked", 0, 450, 450},   // tap on the right third: a tie, up wraps
        {"lastlocked", 0, 440, 380},   // dragged 60 px left: up wraps
        {"firstlocked", 45, 330, 390}, // dragged 60 px right: down wraps
    };
    for (const Case& c : cases) {
        CSliderChooser& chooser = Get(c.name);
        ASSERT_EQ(chooser.GetOptions().size(), 3u) << c.name;
        chooser.SetPropertyTReal(CSliderChooser::PROP_SELECTEDOPTION, 1.5f, true);
        Press(c.pressX, int(c.top) + 20);
        if (c.releaseX != c.pressX) Move(c.releaseX, int(c.top) + 20);
        Release(c.releaseX, int(c.top) + 20);
        EXPECT_FLOAT_EQ(Target(chooser), 1.5f) << c.name << " " << c.pressX << "->" << c.releaseX;
        EXPECT_FLOAT_EQ(Index(chooser), 1.0f) << c.name;
        Tick(10);
    }
}

TEST_F(SliderChooserTest, ReleasesRaiseOnChangeAndFiveDraggedPixelsAreATap) {
    CSliderChooser& chooser = Get("plain");
    struct Case {
        int travel;
        float expected;
    } cases[] = {{5, 1.5f}, {6, 0.5f}};
    for (const Case& c : cases) {
        chooser.SetPropertyTReal(CSliderChooser::PROP_SELECTEDOPTION, 0.5f, true);
        heard.clear();
        Press(150, 20);
        Move(150 + c.travel, 20);
        Release(150 + c.travel, 20);
        EXPECT_FLOAT_EQ(Target(chooser), c.expected) << c.travel << " px";
        EXPECT_EQ(heard, (std::vector<std::string>{"chosen"}));
        Tick(10);
    }
    // Taps on the thirds: left at the first option stays, the middle third of
    // the last option wraps to the first.
    chooser.SetPropertyTReal(CSliderChooser::PROP_SELECTEDOPTION, 0.5f, true);
    Tap(0, 10);
    EXPECT_FLOAT_EQ(Target(chooser), 0.5f);
    chooser.SetPropertyTReal(CSliderChooser::PROP_SELECTEDOPTION, 3.5f, true);
    Tap(0, 290);
    EXPECT_FLOAT_EQ(Target(chooser), 3.5f) << "no next option";
    Tap(0, 150);
    EXPECT_FLOAT_EQ(Target(chooser), 0.5f) << "the middle third wraps";
}

TEST_F(SliderChooserTest, InitRestsThePositionAndCyclingShowsTheIndexModuloTheCount) {
    EXPECT_FLOAT_EQ(Target(Get("rested")), 2.5f);
    EXPECT_FLOAT_EQ(Index(Get("rested")), 2.0f);
    EXPECT_STREQ(Get("rested").GetOptions()[2].text.GetText(), "30") << "numbers become their decimal text";
    EXPECT_FLOAT_EQ(Target(Get("cycle")), 7.5f);
    EXPECT_FLOAT_EQ(Index(Get("cycle")), 2.0f);
    // Cycling taps wrap both ways without bounds.
    Tap(135, 10);
    EXPECT_FLOAT_EQ(Target(Get("cycle")), 6.5f);
    EXPECT_FLOAT_EQ(Index(Get("cycle")), 1.0f);
    const CSliderChooser& versions = Get("versions");
    ASSERT_EQ(versions.GetOptions().size(), 3u);
    EXPECT_EQ(versions.GetOptions()[0].versions.size(), 2u);
    EXPECT_FALSE(versions.GetOptions()[1].icon.IsEmpty());
    EXPECT_STREQ(versions.GetOptions()[2].text.GetText(), "7");
    ASSERT_EQ(versions.GetOverlays().size(), 3u) << "a number among the overlays is skipped";
    EXPECT_STREQ(versions.GetOverlays()[1].text.GetText(), "new") << "text wins over image";
    EXPECT_EQ(versions.GetOverlays()[2].align, vdl::gui::eTextAlignRight);
    EXPECT_FLOAT_EQ(versions.GetOverlays()[2].version, 1.0f);
}

TEST_F(SliderChooserTest, ALockedTargetHeldByAStillFingerMovesAfterTwentyTicks) {
    CSliderChooser& chooser = Get("locked");
    Press(150, 65);
    Move(50, 65);  // one slot left: position 1.5, locked
    // The picture stands on the locked option; the data keeps the open one
    // the drag left, for a drag its screen cuts short.
    EXPECT_FLOAT_EQ(Shown(chooser), 1.5f);
    EXPECT_FLOAT_EQ(Target(chooser), 0.5f);
    Tick(20);
    EXPECT_FLOAT_EQ(Shown(chooser), 1.5f) << "held for 20 ticks";
    EXPECT_FLOAT_EQ(Target(chooser), 0.5f) << "held for 20 ticks";
    Tick(1);
    EXPECT_FLOAT_EQ(Target(chooser), 3.5f) << "moved up: the finger went left";
    Release(50, 65);
    Tick(10);
    // Every option locked: the position stays.
    mWeapons.lockAll = true;
    mWeapons.stamp = 2;
    Tick(1);
    ASSERT_TRUE(chooser.GetOptions()[0].locked) << "the provider's change was taken";
    const float before = Target(chooser);
    Tap(45, 290);
    Tick(25);
    EXPECT_FLOAT_EQ(Target(chooser), before);
}

TEST_F(SliderChooserTest, RedrawPlacesTheBackgroundEmptySlotsAndOptionsByTheirFade) {
    EXPECT_TRUE(Drawn(Get("empty")).empty()) << "no options: nothing, not even the background";
    CSliderChooser& versions = Get("versions");
    Tick(10);
    const auto sprites = Drawn(versions);
    // Position 0.5, W 300, slot 100: slots at -100 and 0 are empty, option 0
    // at 100 (centre 150, fade 1), option 1 at 200 (fade 2/3).
    // The screen places the control at y 225.
    struct Rect {
        float x, width, alpha;
    };
    std::vector<Rect> rects;
    for (const auto& s : sprites) {
        if (!s.mDesc.mTexture) rects.push_back({s.mPosition.x, s.mScale.x, s.mColor.a});
    }
    ASSERT_EQ(rects.size(), 3u);
    const Rect expected[] = {{0, 300, 1}, {-100, 100, 1.0f / 3}, {0, 100, 2.0f / 3}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(rects[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(rects[i].width, expected[i].width) << i;
        EXPECT_NEAR(rects[i].alpha, expected[i].alpha, 1e-5) << i;
    }
    bool picture0 = false, badge = false;
    for (const auto& s : sprites) {
        if (s.mDesc.mTexture && s.mDesc.mWidth == 60.0f && s.mPosition.x == 120.0f && s.mPosition.y == 227.0f) {
            picture0 = true;
            EXPECT_NEAR(s.mColor.a, 1.0f, 1e-5);
        }
        if (s.mDesc.mTexture && s.mDesc.mWidth == 10.0f && s.mPosition.x == 123.0f && s.mPosition.y == 231.0f) badge = true;
    }
    EXPECT_TRUE(picture0) << "version 0 centred at 150, at the top border";
    EXPECT_TRUE(badge) << "the overlay at the picture's left + 3, top border + 4";
}

namespace {

// The chooser's rules in double precision, for options that are never locked.
struct ChooserModel {
    double p;
    double n, s, W;
    bool cycling;
    double anchor = 0, lastX = 0, distance = 0;
    static double Index(double q, double n) {
        double i = std::trunc(q);
        if (q < 0) i -= 1;
        i = std::fmod(i, n);
        return i < 0 ? i + n : i;
    }
    void Press(double x) {
        anchor = p + (x - s / 2) / s;
        lastX = x;
        distance = 0;
    }
    void Move(double x) {
        distance += std::fabs(x - lastX);
        lastX = x;
        double q = anchor - (x - s / 2) / s;
        if (!cycling) q = std::min(std::max(q, 0.25), n - 0.25);
        p = q;
    }
    void Release(double x) {
        double q = p;
        if (!cycling) q = std::min(std::max(q, 0.0), n - 1);
        double r = std::floor(q) + 0.5;
        if (distance < 6) {
            if (x < W / 2 - s / 3) {
                if (cycling || r >= 1) r -= 1;
            } else if (x > W / 2 + s / 3) {
                if (cycling || r <= n - 1) r += 1;
            } else {
                r = r + 1 < n ? r + 1 : 0.5;
            }
        }
        p = r;
    }
};

}  // namespace

TEST_F(SliderChooserTest, RandomTouchSequencesFollowADoublePrecisionModel) {
    struct Subject {
        const char* name;
        int top;
        double n;
        bool cycling;
    } subjects[] = {{"plain", 0, 4, false}, {"cycle", 135, 5, true}};
    std::mt19937 random(205);
    for (const Subject& subject : subjects) {
        CSliderChooser& chooser = Get(subject.name);
        ChooserModel model{Target(chooser), subject.n, 100, 300, subject.cycling};
        for (int round = 0; round < 60; ++round) {
            int x = int(random() % 300);
            Press(x, subject.top + 20);
            model.Press(x);
            const int moves = int(random() % 4);
            for (int m = 0; m < moves; ++m) {
                x = std::max(0, std::min(299, x + int(random() % 121) - 60));
                Move(x, subject.top + 20);
                model.Move(x);
                ASSERT_NEAR(chooser.GetVisiblePropertyTReal(CSliderChooser::PROP_SELECTEDOPTION), model.p, 1e-3)
                    << subject.name << " round " << round << " move " << m;
            }
            Release(x, subject.top + 20);
            model.Release(x);
            ASSERT_NEAR(Target(chooser), model.p, 1e-3) << subject.name << " round " << round;
            ASSERT_FLOAT_EQ(Index(chooser), float(ChooserModel::Index(model.p, model.n)));
            Tick(int(random() % 3) + 8);  // the 250 ms settle ends before the next touch
        }
    }
}
