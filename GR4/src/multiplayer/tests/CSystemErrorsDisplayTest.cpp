// The system-error pop-up on the running front end (null GL table): its
// rise, rest and fall counted in module updates, and the sprite it draws.
#include "multiplayer/CSystemErrorsDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/CGameEngine.h"
#include "gui/CContext.h"
#include "gui/CSettings.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "level/tests/LevelFixture.h"
#include "tests/TestProbes.h"
#include "vdltest/RecordingSpriteBatch.h"

namespace {

using vdl::GR4::CSystemErrorsDisplay;
using vdl::GR4::CSystemErrorsDisplayProbe;

// Steps the system-error pop-up through its life by counting Update calls, and compares its
// position, visibility and drawn sprite at chosen counts. The display belongs to the running front
// end and is looked up through the engine's state machine on each use. ShowSystemError starts the
// count at 0, Updates moves it on, and Drawn renders and reads back the recorded sprites. Values
// the display does not expose are read through its probe.
class SystemErrorsDisplay : public leveltest::LevelFixture {
protected:
    // With no engine the search is given a null state machine, so the engine pointer is never
    // followed when it is null.
    static CSystemErrorsDisplay* Found() {
        const vdl::GR4::CGameEngine* engine = vdl::GR4::CGameEngine::Existing();
        return CSystemErrorsDisplay::Find(engine != nullptr ? engine->mStateManager : nullptr);
    }
    // Follows the pointer unchecked; the first test asserts that the display is found before using
    // this.
    CSystemErrorsDisplay& Display() { return *Found(); }
    // The sprites of one render.
    std::vector<vdltest::TSpriteDraw> Drawn() {
        // Render must come first, as it puts the sprites into the batch that is read on the next
        // line.
        Display().Render();
        return vdltest::CRecordingSpriteBatch(CSystemErrorsDisplayProbe(Display()).GetBatch()).Draws();
    }
    void Updates(uint32_t count) {
        // The time passed in is 0: the display advances by the number of calls and not by elapsed
        // time.
        for (uint32_t i = 0; i < count; ++i) Display().Update(0);
    }
};

TEST_F(SystemErrorsDisplay, TheMessageRisesRestsTwentyUnitsUpAndSinksWithinThreeHundredUpdates) {
    ASSERT_NE(Found(), nullptr) << "the front end made the display, its state machine holds it";
    // The positions expected below are worked out from this screen size, so a different one stops
    // the test here.
    ASSERT_EQ(vdl::GR4::GuiScreenWidth(), 480);
    ASSERT_EQ(vdl::GR4::GuiScreenHeight(), 320);
    EXPECT_EQ(CSystemErrorsDisplay::ERROR_DISPLAY_TICKS, 300u);
    EXPECT_EQ(CSystemErrorsDisplay::ERROR_ANIMATION_TICKS, 30u);
    EXPECT_TRUE(Drawn().empty()) << "nothing before an error";

    Display().ShowSystemError("SDK_ERR_NO_MEM");
    // The height depends on the translated text, so it is measured. At rest the top is at 300 - h,
    // which puts the bottom at 300, 20 units above the edge at 320.
    const float h = CSystemErrorsDisplayProbe(Display()).GetTextSprite().mHeight;
    ASSERT_GT(h, 0.0f) << "the translated text became a sprite";
    EXPECT_LE(h, 30.0f) << "generated in a 480 x 30 box";
    EXPECT_LE(CSystemErrorsDisplayProbe(Display()).GetTextSprite().mWidth, 480.0f);
    EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).GetY(), 320.0f) << "starts just below the bottom edge";

    struct TCase {
        uint32_t updates;  // total since shown
        float f;
        bool visible;
    };
    // f is the share of the way up: updates / 30 while rising, 1 at rest, and (300 - updates) / 30
    // while sinking. At 285 updates that is 15 / 30 = 0.5, and at 299 it is 1 / 30, still visible.
    const TCase cases[] = {{1, 1.0f / 30, true},  {15, 0.5f, true},  {30, 1.0f, true},  {150, 1.0f, true},
                           {270, 1.0f, true},     {285, 0.5f, true}, {299, 1.0f / 30, true}, {300, 0.0f, false}};
    uint32_t done = 0;
    for (const TCase& test : cases) {
        // The table holds totals, so only the difference is run: from 30 to 150 that is 120 more
        // updates.
        Updates(test.updates - done);
        done = test.updates;
        // The movement goes with the square of f. At 15 updates f is 0.5 and eased is 0.25; with a
        // text 20 high the top is at 0.25 * 280 + 0.75 * 320 = 310.
        const float eased = test.f * test.f;
        EXPECT_NEAR(CSystemErrorsDisplayProbe(Display()).GetY(), eased * (300.0f - h) + (1.0f - eased) * 320.0f, 1e-3f)
            << test.updates;
        EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).IsVisible(), test.visible) << test.updates;
        const std::vector<vdltest::TSpriteDraw> draws = Drawn();
        ASSERT_EQ(draws.size(), test.visible ? 1u : 0u) << test.updates;
        if (test.visible) {
            EXPECT_EQ(draws[0].mPosition.x, 0.0f);
            EXPECT_NEAR(draws[0].mPosition.y, CSystemErrorsDisplayProbe(Display()).GetY(), 1e-3f);
            EXPECT_EQ(draws[0].mColor.w, 1.0f);
        }
    }
    Updates(5);
    EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).GetCounter(), 300u) << "a hidden display counts no more";
}

TEST_F(SystemErrorsDisplay, ASecondErrorRestartsTheRiseWithItsText) {
    Display().ShowSystemError("SDK_ERR_NO_MEM");
    // 100 updates put the first message in its resting phase, well before its end.
    Updates(100);
    const vdl::gfxGuiSpriteDesc first = CSystemErrorsDisplayProbe(Display()).GetTextSprite();
    Display().ShowSystemError("CONNECTION ERROR");
    EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).GetCounter(), 0u);
    EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).GetY(), 320.0f);
    EXPECT_NE(CSystemErrorsDisplayProbe(Display()).GetTextSprite(), first) << "the new message's text";
    // Had the count gone on from 100, the message would have vanished after 200 of these updates.
    // Visible after 299 and hidden after one more shows a full new period.
    Updates(299);
    EXPECT_TRUE(CSystemErrorsDisplayProbe(Display()).IsVisible()) << "timed from the second error";
    Updates(1);
    EXPECT_FALSE(CSystemErrorsDisplayProbe(Display()).IsVisible());
}

TEST_F(SystemErrorsDisplay, WithoutATextProviderTheTimingStartsWithThePreviousText) {
    Display().ShowSystemError("SDK_ERR_NO_MEM");
    const vdl::gfxGuiSpriteDesc shown = CSystemErrorsDisplayProbe(Display()).GetTextSprite();
    // A copy of the engine's context that differs only in its text provider. It is a local object,
    // so the display must get the engine's own context back before the test returns.
    vdl::gui::CContext bare = *mEngine->mGuiContext;
    bare.mTextProvider = nullptr;
    Display().SetContext(&bare);
    // Runs the first message out, so the visibility checked next can only come from the second
    // call.
    Updates(300);
    Display().ShowSystemError("CONNECTION ERROR");
    EXPECT_TRUE(CSystemErrorsDisplayProbe(Display()).IsVisible());
    EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).GetCounter(), 0u);
    EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).GetTextSprite(), shown);
    Display().SetContext(mEngine->mGuiContext);
}

// The front end's local multiplayer module hands its display to the lobby's
// configuration it makes: a team start with nobody in a team is refused there.
TEST_F(SystemErrorsDisplay, TheLocalLobbysRefusalsReachTheFrontEndsDisplay) {
    vdl::GR4::CGR4MultiplayerGameModule* module = mEngine->GetMultiplayerModule();
    ASSERT_NE(module, nullptr) << "the front end made the local multiplayer module";
    // Written before the configuration is made and set up, so the match becomes a team game.
    mEngine->mSettings->SetTReal(vdl::gui::CSettings::TStr("multiplayer_game_type"), 1.0f);
    module->InitMatchConfig();
    vdl::GR4::CMatchConfig* config = vdl::GR4::CGR4MultiplayerGameModuleProbe(*module).GetMatchConfig();
    ASSERT_NE(config, nullptr);
    config->InitMatchSetup();
    ASSERT_TRUE(config->IsTeamGame());
    EXPECT_FALSE(CSystemErrorsDisplayProbe(Display()).IsVisible());
    config->BroadcastMatchStart();
    EXPECT_FALSE(config->IsMatchStarted());
    EXPECT_TRUE(CSystemErrorsDisplayProbe(Display()).IsVisible()) << "the refusal shows";
    EXPECT_EQ(CSystemErrorsDisplayProbe(Display()).GetCounter(), 0u);
    EXPECT_GT(CSystemErrorsDisplayProbe(Display()).GetTextSprite().mHeight, 0.0f)
        << "its translated text became a sprite";
    // Ends the game and puts the game type back to 0, undoing what the test changed on the engine.
    module->LeaveGame();
    mEngine->mSettings->SetTReal(vdl::gui::CSettings::TStr("multiplayer_game_type"), 0.0f);
}

TEST_F(SystemErrorsDisplay, TheFrontEndShowsAFailedSaveAsNoMemory) {
    // The write folder is gone: the settings file cannot be written.
    const std::string folder = mWrite.Path();
    // The path's last character is cut off before the suffix is added, so "a/b/" becomes
    // "a/b.away": a name beside the folder and not inside it.
    const std::string away = folder.substr(0, folder.size() - 1) + ".away";
    ASSERT_EQ(std::rename(folder.c_str(), away.c_str()), 0);
    const bool saved = mEngine->SaveGameData();
    // The folder is moved back before the result is checked, so a failed expectation cannot leave
    // the fixture without it.
    ASSERT_EQ(std::rename(away.c_str(), folder.c_str()), 0);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(CSystemErrorsDisplayProbe(Display()).IsVisible()) << "SDK_ERR_NO_MEM shows";
    EXPECT_GT(CSystemErrorsDisplayProbe(Display()).GetTextSprite().mWidth, 0.0f);
}

}  // namespace
