// The packaged title under the splash module: every control the animation
// drives is in the layout and transparent until its frame.
#include <gtest/gtest.h>

#include <string>

#include "FrontEndFixture.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/CStateManager.h"

namespace {

using TName = vdl::gui::CStateManager::TStr;

class TitleSplash : public frontendtest::FrontEndFixture {
protected:
    // Returns -1 for a control the layout lacks. The tables expect only 0 or 1, so a missing
    // control fails the comparison instead of passing as transparent.
    float Alpha(const char* name) {
        vdl::gui::CControl* control = mEngine->mGuiSystem->FindControl(TName(name));
        return control != nullptr ? control->GetPropertyTReal(vdl::gui::PROP_ALPHA) : -1.0f;
    }
    std::string State() { return mEngine->mStateManager->GetCurrentStateName().GetText(); }
};

TEST_F(TitleSplash, TheAnimationRevealsThePackagedTitle) {
    vdl::GR4::CEngine& engine = Start();
    // Has to stop the test on failure, because Alpha() uses the GUI system without checking it.
    ASSERT_NE(engine.mGuiSystem, nullptr);
    engine.Update(0.0);  // loads the states and enters "Start"
    ASSERT_EQ(State(), "start");
    EXPECT_TRUE(engine.mStateManager->IsModuleActive(TName("SplashScreen")));

    // (control, alpha once the animation has run 1 frame, 30 frames, 45 frames)
    struct Case {
        const char* control;
        float first;
        float after30;
        float after45;
    } const cases[] = {
        {"chopter1", 0, 1, 1}, {"tank1", 0, 1, 1},      {"chopter2", 0, 1, 1}, {"soldier1", 0, 1, 1},
        {"logo", 0, 1, 1},     {"logo2", 0, 0, 0},      {"logo3", 0, 0, 0},    {"logo_white", 0, 0, 0},
        {"black", 0, 0, 0},    {"blackbar", 0, 0, 1},   {"message", 0, 0, 1},
    };
    // The update that entered "Start" has already run the animation's first frame, so this is the
    // state after one frame and not before it.
    for (const Case& c : cases) {
        EXPECT_EQ(Alpha(c.control), c.first) << c.control << " is in the title and starts transparent";
    }
    // Adds 29 updates to the one above, which makes 30; the later loop adds 15 more for 45. The
    // engine clock stays at 0 throughout, so the reveal advances with the updates.
    for (int frame = 1; frame < 30; ++frame) {
        engine.Update(0.0);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(Alpha(c.control), c.after30) << c.control << " after 30 frames";
    }
    for (int frame = 30; frame < 45; ++frame) {
        engine.Update(0.0);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(Alpha(c.control), c.after45) << c.control << " after 45 frames";
    }
    EXPECT_EQ(State(), "start") << "the title stays for 3 s";
}

}  // namespace
