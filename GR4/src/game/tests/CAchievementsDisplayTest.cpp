// The achievement pop-up on the running front end: the title box laid out by
// the engine's text provider (the widening and the title that never fits in
// two lines), the rest positions on both screens, the slide and flash steps,
// unlocks shown one after another, and the rested pop-up drawn on Mesa's
// OpenGL ES 1.1 with its box and its icon where they belong.
#include "TestProbes.h"
#include "game/CAchievementsDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "scene/CHUD.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "krt/io/CFileId.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "level/tests/LevelFixture.h"
#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "sal/display/ReferenceResolution.h"
#include "tests/ProgressRecorders.h"
#include "vdltest/RenderTarget.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

class AchievementsDisplay : public leveltest::LevelFixture {
protected:
    void TearDown() override {
        mDisplay.reset();
        mHud.reset();
        LevelFixture::TearDown();
        sal::ReferenceResolution::SetResolution(480, 320);
    }
    CAchievementsDisplay& NewDisplay() {
        mDisplay.reset();
        const auto hud = [this]() -> const CHUD* { return mHud.get(); };
        mDisplay.reset(new CAchievementsDisplay(mEngine->mGuiContext, nullptr, hud));
        return *mDisplay;
    }
    // The HUD of the level the display makes way in, over the front end's
    // resources.
    CHUD& Hud() {
        if (mHud == nullptr) mHud.reset(new CHUD(CEngineProbe(*mEngine).GetHudResources()));
        return *mHud;
    }
    // Lines of the title laid out at a width, as the engine's provider does.
    uint32_t Lines(const char* title, int width) {
        gui::CTextProvider& provider = *mEngine->mGuiContext->mTextProvider;
        provider.SetFont(5);
        gui::CText text;
        provider.CreateTextGen(title, GVec2<int>(width, 30), gui::eTextAlignCenter, gui::eTextEffectStroke, nullptr)
            .GenerateText(text);
        return text.GetLines().size();
    }
    std::unique_ptr<CAchievementsDisplay> mDisplay;
    std::unique_ptr<CHUD> mHud;
};

TEST_F(AchievementsDisplay, TheBoxWidensUntilTheTitleFitsInTwoLines) {
    CAchievementsDisplay& display = NewDisplay();
    display.LayOutTitle("Good Memory");
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetBoxSize(), GVec2<int>(230, 30))
        << "a title that fits at 220, plus 10";

    const char* longer = "Master of Destruction across the whole Snowy Campaign in one go";
    ASSERT_GT(Lines(longer, 220), 2u) << "the fixture needs three lines at 220";
    display.LayOutTitle(longer);
    const int width = CAchievementsDisplayProbe(display).GetBoxSize().x;
    EXPECT_EQ((width - 220) % 10, 0) << "widened in steps of 10";
    EXPECT_LE(Lines(longer, width - 10), 2u) << "the title fits at the last width tried";
    EXPECT_GT(Lines(longer, width - 20), 2u) << "and not one step narrower";
    EXPECT_LT(width, 480);

    // Two line breaks need three lines at any width: the box stops at the
    // screen's width instead of widening for ever.
    const gfxGuiSpriteDesc text = display.LayOutTitle("one\ntwo\nthree");
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetBoxSize(), GVec2<int>(480, 30));
    EXPECT_TRUE(static_cast<bool>(text.mTexture)) << "laid out there all the same";

    // A screen narrower than the starting box: the box keeps its starting
    // width rather than looking for ever for the screen's.
    sal::ReferenceResolution::SetResolution(200, 150);
    display.LayOutTitle("one\ntwo\nthree");
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetBoxSize(), GVec2<int>(220, 30));
}

TEST_F(AchievementsDisplay, RestPositionsOnBothScreens) {
    // The icon's top at 95 rows of 320, the box right of it by 8 columns of
    // 480 and centred on its height, the two together centred across.
    struct TCase {
        int width, height;
        float iconTop, gap;
        float speed;
    };
    const TCase cases[] = {{480, 320, 95.0f, 8.0f, 5.0f}, {1024, 768, 228.0f, 17.0f, 12.0f}};
    for (const TCase& c : cases) {
        sal::ReferenceResolution::SetResolution(c.width, c.height);
        CAchievementsDisplay& display = NewDisplay();
        EXPECT_EQ(CAchievementsDisplayProbe(display).GetSpeed(), c.speed) << c.height << " / 64 updates to slide";
        display.AchievementReached(SP_LuckyStrike);
        ASSERT_TRUE(display.IsUp()) << "the packaged big icon";
        const float iconWidth = display.GetCurrent().mIcon.mWidth, iconHeight = display.GetCurrent().mIcon.mHeight;
        const GVec2<int> box = CAchievementsDisplayProbe(display).GetBoxSize();
        const float left = float(c.width / 2 - (int(iconWidth) + int(c.gap) + box.x) / 2);
        EXPECT_EQ(CAchievementsDisplayProbe(display).GetIconRest(), GVec2<float>(left, c.iconTop)) << c.width;
        EXPECT_EQ(CAchievementsDisplayProbe(display).GetBoxPosition(),
                  GVec2<int>(int(left + iconWidth + c.gap), int(c.iconTop) + int(iconHeight) / 2 - box.y / 2))
            << "right of the icon, centred on it";
        EXPECT_EQ(display.BoxPositionNow().y, float(c.height)) << "entering from the bottom edge";
        EXPECT_EQ(display.IconPositionNow().y, -iconHeight) << "and the icon from the top";
        for (int i = 0; i < int(c.speed); ++i) display.Update(0);
        ASSERT_EQ(display.GetCurrent().mState, CAchievementsDisplay::eShowing);
        EXPECT_EQ(display.BoxPositionNow().y, float(CAchievementsDisplayProbe(display).GetBoxPosition().y));
        EXPECT_EQ(display.IconPositionNow(), GVec2<float>(left, c.iconTop));
    }
}

// A pop-up waits while the HUD lists objectives (its panel stands where the
// pop-up rests), and one up when they come slides out and is shown whole
// after them.
TEST_F(AchievementsDisplay, APopUpWaitsForTheObjectivesPanelAndComesBackWhole) {
    CHUD& hud = Hud();
    CAchievementsDisplay& display = NewDisplay();
    hud.Messages().Add(false, CHUD::TName("Objective_Accomplished"), 60, CHUDMessages::eMessageObjective, 0);
    ASSERT_TRUE(hud.Messages().ListsObjectives());
    display.AchievementReached(SP_LuckyStrike);
    EXPECT_FALSE(display.IsUp()) << "its place is taken";
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetQueue(), std::vector<EAchievement>{SP_LuckyStrike});
    for (int i = 0; i < 10; ++i) display.Update(0);
    EXPECT_FALSE(display.IsUp()) << "still taken";

    hud.Messages().ClearObjectives();
    display.Update(0);
    ASSERT_TRUE(display.IsUp()) << "shown once the panel is gone";
    for (int i = 0; i < 5 + 20; ++i) display.Update(0);
    ASSERT_EQ(display.GetCurrent().mState, CAchievementsDisplay::eShowing);

    hud.Messages().Add(false, CHUD::TName("Objective_Accomplished"), 60, CHUDMessages::eMessageObjective, 0);
    display.Update(0);
    EXPECT_EQ(display.GetCurrent().mState, CAchievementsDisplay::eLeaving) << "out of the panel's way";
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetQueue(), std::vector<EAchievement>{SP_LuckyStrike})
        << "back at the queue's head";
    for (int i = 0; i < 20; ++i) display.Update(0);
    EXPECT_FALSE(display.IsUp()) << "gone, and waiting again";

    hud.Messages().ClearObjectives();
    int shown = 0;
    for (int i = 0; i < 200 && (shown == 0 || display.IsUp()); ++i) {
        display.Update(0);
        shown += display.IsUp() && display.GetCurrent().mState == CAchievementsDisplay::eShowing ? 1 : 0;
    }
    EXPECT_EQ(shown, int(CAchievementsDisplay::kDisplayTicks)) << "then shown its whole time";
    EXPECT_TRUE(CAchievementsDisplayProbe(display).GetQueue().empty());
}

// The level updates after the pop-up in a frame: an objective it completes
// there shows its panel in that frame's drawing, so the pop-up at rest gives
// way before it is drawn, not a frame later over the panel.
TEST_F(AchievementsDisplay, APopUpAtRestGivesWayToAPanelThatCameLaterInTheFrame) {
    CHUD& hud = Hud();
    CAchievementsDisplay& display = NewDisplay();
    display.AchievementReached(SP_LuckyStrike);
    for (int i = 0; i < 5 + 20; ++i) display.Update(0);
    ASSERT_EQ(display.GetCurrent().mState, CAchievementsDisplay::eShowing);
    display.Update(0);
    hud.Messages().Add(false, CHUD::TName("Objective_Accomplished"), 60, CHUDMessages::eMessageObjective, 0);
    display.Render();
    EXPECT_EQ(display.GetCurrent().mState, CAchievementsDisplay::eLeaving) << "drawn on its way out";
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetQueue(), std::vector<EAchievement>{SP_LuckyStrike})
        << "and back at the queue's head";
    hud.Messages().ClearObjectives();
}

// On the main menu the pop-up's place holds Play: it waits there, and shows
// over the Victory pop-up's screen, which leaves its place clear.
TEST_F(AchievementsDisplay, APopUpWaitsWhileAScreensButtonStandsInItsPlace) {
    CAchievementsDisplay& display = NewDisplay();
    ASSERT_TRUE(mEngine->mGuiSystem->LoadUI(krt::io::CFileId("gui/ui/main.bin")));
    display.AchievementReached(SP_LuckyStrike);
    for (int i = 0; i < 10; ++i) display.Update(0);
    EXPECT_FALSE(display.IsUp()) << "Play under its place";
    ASSERT_TRUE(mEngine->mGuiSystem->LoadUI(krt::io::CFileId("gui/ui/victory.bin")));
    display.Update(0);
    EXPECT_TRUE(display.IsUp()) << "the Victory pop-up stands below it";
}

TEST_F(AchievementsDisplay, UnlocksShowOneAfterAnother) {
    progresstest::AchievementRecorder recorder;
    CAchievementsDisplay& display = NewDisplay();
    const EAchievement unlocked[3] = {SP_LuckyStrike, MP_Rookie, SP_DieHard};
    for (EAchievement a : unlocked) recorder.Provider().AchievementReached(uint32_t(a));
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetQueue(), (std::vector<EAchievement>{MP_Rookie, SP_DieHard}))
        << "through the listener";

    std::vector<std::string> shown;
    std::vector<int> updates;
    int n = 0;
    for (; n < 400 && display.IsUp(); ++n) {
        if (display.GetCurrent().mState == CAchievementsDisplay::eEntering && display.GetCurrent().mCounter == 0) {
            updates.push_back(n);
        }
        if (display.GetCurrent().mState == CAchievementsDisplay::eShowing) {
            const uint32_t counter = display.GetCurrent().mCounter;
            const float alpha = display.WhiteAlphaNow();
            const float expected = counter < 5 ? 1.0f - 0.2f * float(counter) : 0.0f;
            EXPECT_NEAR(alpha, expected, 1e-6f) << "1 at 0, 0.2 at 4, 0 from 5 on: " << counter;
        }
        display.Update(0);
    }
    EXPECT_EQ(updates, (std::vector<int>{0, 70, 140})) << "5 updates in, 60 shown, 5 out, then the next";
    EXPECT_EQ(n, 210) << "idle after the third";
    EXPECT_TRUE(CAchievementsDisplayProbe(display).GetQueue().empty());

    display.AchievementReached(SP_GoodMemory);
    display.AchievementReached(SP_Red);
    display.Render();
    display.SetContext(nullptr);
    EXPECT_TRUE(display.IsUp()) << "clearing the context keeps the pop-up";
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetQueue().size(), 1u) << "and the queue";
}

TEST_F(AchievementsDisplay, TheSixthBeretQueuesTheRainbowBehindIt) {
    progresstest::AchievementRecorder recorder;
    CAchievementsDisplay& display = NewDisplay();
    for (uint32_t beret = SP_Red; beret <= SP_Blue; ++beret) recorder.Provider().AchievementReached(beret);
    EXPECT_EQ(CAchievementsDisplayProbe(display).GetQueue(),
              (std::vector<EAchievement>{SP_Orange, SP_Yellow, SP_Pink, SP_Green, SP_Blue, SP_Rainbow}))
        << "the first beret is up; the rainbow follows the sixth";
}

// The rested pop-up on Mesa: the box's half-white border and half-black fill
// over the cleared black target, and the icon's medal where it rests.
class MesaAchievementsDisplay : public AchievementsDisplay {
protected:
    void SetUp() override {
        mOnMesa = true;
        AchievementsDisplay::SetUp();
    }
};

TEST_F(MesaAchievementsDisplay, TheRestedPopUpIsDrawn) {
    CAchievementsDisplay& display = NewDisplay();
    display.AchievementReached(SP_GoodMemory);
    ASSERT_TRUE(display.IsUp());
    for (int i = 0; i < 5 + 10; ++i) display.Update(0);
    ASSERT_EQ(display.GetCurrent().mState, CAchievementsDisplay::eShowing);
    display.Render();
    const GMat4x4<float> projection = GMat4x4<float>::Identity();
    const GMat3x4<float> world2Cam = GMat3x4<float>::Identity();
    gfxGui gui(mEngine->mGraphics.Get()->GetGui());
    const std::vector<uint8_t> rgba = vdltest::RenderToTarget(*mEngine->mGraphics.Get()->GetRenderAPI(), 480, 320,
                                                              projection, world2Cam, [&] { gui.Render(); });
    ASSERT_EQ(rgba.size(), size_t(480 * 320 * 4));
    // Bottom row first.
    const auto pixel = [&](int x, int y) {
        const size_t at = (size_t(319 - y) * 480 + size_t(x)) * 4;
        return std::vector<int>{rgba[at], rgba[at + 1], rgba[at + 2]};
    };
    const GVec2<int> box = CAchievementsDisplayProbe(display).GetBoxPosition();
    const GVec2<int> size = CAchievementsDisplayProbe(display).GetBoxSize();
    const std::vector<int> border = pixel(box.x + 10, box.y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(border[c], 128, 2) << "white at half alpha over black, left of the icon";
    const std::vector<int> fill = pixel(box.x + 3, box.y + size.y - 3);
    for (int c = 0; c < 3; ++c) EXPECT_LE(fill[c], 2) << "black at half alpha over black";
    const std::vector<int> outside = pixel(box.x - 2, box.y + 10);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(outside[c], 0) << "nothing beside the box";
    // The campaign medal's bronze face, left of its emblem, at the icon's rest.
    const GVec2<float> icon = display.IconPositionNow();
    const float w = display.GetCurrent().mIcon.mWidth;
    const float h = display.GetCurrent().mIcon.mHeight;
    const std::vector<int> face = pixel(int(icon.x + w * 0.5f + w * 0.3f), int(icon.y + h * 0.5f));
    EXPECT_NEAR(face[0], 176, 6) << "bronze face";
    EXPECT_NEAR(face[1], 110, 6);
    EXPECT_NEAR(face[2], 60, 6);
}

}  // namespace
