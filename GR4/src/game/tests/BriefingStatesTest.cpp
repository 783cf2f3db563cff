// The content's briefing before a new campaign's first level, on the real
// state machine and the frame clock: OK in the main menu of a campaign not
// yet begun opens the Briefing screen; its Start button ("play") or OK goes
// on to the loading and into the level as a new game, ESC back to the main
// menu without a level.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "GR4/app/CGameManager.h"
#include "GR4/game/CFPSGame.h"
#include "frontend/tests/FrontEndFixture.h"
#include "gui/CStateManager.h"

namespace {

using TName = vdl::gui::CStateManager::TStr;

class BriefingStates : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        Start();
        Frame();  // loads the states and enters "Start"
        mEngine->mStateManager->SetState(TName("MainMenu"));
    }
    std::string State() const {
        std::string name = mEngine->mStateManager->GetCurrentStateName().GetText();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    void Frame() {
        mNow += 33;
        AdvanceTo(mNow);
        mEngine->Update(mNow / 1000.0);
    }
    // Frames on the frame clock until the state is entered, at most 600 (20 s).
    bool FramesUntil(const char* state) {
        for (int frame = 0; frame < 600 && State() != state; ++frame) Frame();
        return State() == state;
    }
    vdl::GR4::CFPSGame* Mode() {
        return static_cast<vdl::GR4::CFPSGame*>(vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().FindGameMode(
            vdl::GR4::CGameManager::TName("CFPSGame")));
    }
    uint32_t mNow = 0;
};

TEST_F(BriefingStates, ANewCampaignShowsTheBriefingBeforeItsLevel) {
    const struct {
        const char* action;
        const char* state;
    } cases[] = {{"play", "loading"}, {"OK", "loading"}, {"ESC", "mainmenu"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        mEngine->mStateManager->SetState(TName("MainMenu"));
        mEngine->mStateManager->RaiseAction(TName("OK"));
        ASSERT_EQ(State(), "briefing") << "a campaign not yet begun starts with its briefing";
        Frame();
        EXPECT_EQ(State(), "briefing") << "the briefing waits for the player";
        EXPECT_TRUE(Mode() == nullptr || Mode()->GetLevel().IsNull()) << "no level while the briefing shows";
        mEngine->mStateManager->RaiseAction(TName(c.action));
        EXPECT_EQ(State(), c.state);
        if (std::string(c.state) != "loading") continue;
        ASSERT_TRUE(FramesUntil("ingame")) << "the first level loads after the briefing";
        ASSERT_NE(Mode(), nullptr);
        ASSERT_FALSE(Mode()->GetLevel().IsNull());
        EXPECT_EQ(Mode()->GetLevel().GetLoadType(), vdl::GR4::eLoadNewGame);
        mEngine->mStateManager->RaiseAction(TName("ESC"));
        ASSERT_TRUE(FramesUntil("mainmenu")) << "ESC in the game ends the level";
        SetReal("checkpoint", -1.0f);  // the campaign is not begun for the next case
    }
}

}  // namespace
