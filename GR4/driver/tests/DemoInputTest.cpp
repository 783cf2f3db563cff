// Scripted touches and keys reach the demo's screens the way a player's do:
// through the headless backend's frames, the shell's view (touches in view
// points) and the platform input calls (keys), the input dispatcher and the
// display's orientation, to the GUI system the demo application drives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "CGameDriverApplication.h"
#include "CEglHeadlessLayer.h"
#include "CHeadlessBackend.h"
#include "HostOptions.h"
#include "TestPaths.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "krt/input/EKeyCode.h"
#include "krt/input/InputDispatcher.h"
#include "krt/input/PlatformInput.h"
#include "krt/time/Clock.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/CDisplayBase.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

using namespace vdl;
using sal::app::iPhone::TDeviceProfile;
using sal::app::iPhone::TViewTouch;

namespace {

uint64_t gNowNs = 0;
constexpr uint64_t kFrameNs = 16666667;  // 1/60 s
uint64_t DemoHandClock() { return gNowNs; }

// What the script saw, frame by frame.
struct TDemoScript {
    using TStr = gui::CGuiSystem::TStr;
    gui::CGuiSystem* gui = nullptr;
    std::vector<std::string> heard;  // actions the listener heard, lower-case
    std::string failure;             // the first thing the script could not do
    uint32_t screenWidth = 0, screenHeight = 0;
    uint32_t layoutsWithPopUp = 0, layoutsAfterEscape = 0;
    TViewTouch touch{0, 0, 0};  // the last touch begun
    bool Hear(const TStr& action) {
        std::string text = action.GetText();
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        heard.push_back(text);
        return true;
    }
};

gui::CGuiSystem* DemoGui(sal::app::CAppShell& shell) {
    auto* demo = dynamic_cast<driver::CGameDriverApplication*>(shell.View()->mApp);
    return demo != nullptr ? demo->GetGuiSystem() : nullptr;
}

// The view point (points, along the view's own axes) whose touch lands on
// the oriented display pixel (x, y): the display turns device pixels by its
// quarter turns (a turned display also swaps the axes' lengths), and device
// pixels are view points times the screen's scale.
TViewTouch ViewPointOf(float x, float y) {
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    const float w = float(display->GetWidth()), h = float(display->GetHeight());
    const bool turned = display->GetOrientedWidth() != display->GetWidth();
    const bool flipped = display->GetVerticalFlip();
    float px = x, py = y;
    if (turned && !flipped) {
        px = y;
        py = h - x;
    } else if (turned) {
        px = w - y;
        py = x;
    } else if (flipped) {
        px = w - x;
        py = h - y;
    }
    const float scale = sal::app::iPhone::EAGLView::ScaleFactor();
    return TViewTouch{float(int(px / scale)), float(int(py / scale)), 0x51};
}

// A touch beginning at the centre of the named control.
void TouchControl(sal::app::CAppShell& shell, TDemoScript& script, const char* name) {
    const gui::CControl* control = script.gui->FindControl(TDemoScript::TStr(name));
    if (control == nullptr) {
        if (script.failure.empty()) script.failure = std::string("no control ") + name + " to touch";
        return;
    }
    const GVec2<float> position = control->GetVisiblePosition(), size = control->GetVisibleSize();
    // The GUI lays out for its reference screen; the platform maps that onto
    // the display.
    GVec2<float> centre(position.x + size.x / 2, position.y + size.y / 2);
    if (sal::ReferenceResolution::mEnabled) centre = sal::ReferenceResolution::ConvertToDisplay(centre);
    script.touch = ViewPointOf(centre.x, centre.y);
    shell.View()->touchesBegan(&script.touch, 1);
}

// The finger lifts where it went down (the screen may have changed since).
void LiftTouch(sal::app::CAppShell& shell, TDemoScript& script) { shell.View()->touchesEnded(&script.touch, 1, 1); }

void PressKey(int32_t key) {
    krt::input::SendKeyEvent(krt::input::KEYBOARD_EVENT_PRESSED, key);
    krt::input::SendKeyEvent(krt::input::KEYBOARD_EVENT_RELEASED, key);
}

// After each frame (the events it sends are gathered by the next): the
// title's name is touched once it has come in (a touch anywhere leads on),
// then the main menu's "options", which opens the options pop-up; the
// escape key closes it.
void DemoFrame(sal::app::CAppShell& shell, unsigned frame, void* context) {
    TDemoScript& script = *static_cast<TDemoScript*>(context);
    gNowNs += kFrameNs;
    if (frame == 0) {
        script.gui = DemoGui(shell);
        if (script.gui == nullptr) {
            script.failure = "the demo runs no GUI system";
            return;
        }
        script.gui->RegisterActionListener(gui::CGuiSystem::TActionListener(&script, &TDemoScript::Hear));
        script.screenWidth = script.gui->GetScreenWidth();
        script.screenHeight = script.gui->GetScreenHeight();
    }
    if (script.gui == nullptr) return;
    switch (frame) {
        case 60: TouchControl(shell, script, "heading"); break;
        case 61: LiftTouch(shell, script); break;
        case 90: TouchControl(shell, script, "options"); break;
        case 91: LiftTouch(shell, script); break;
        case 120:
            script.layoutsWithPopUp = script.gui->GetLayoutCount();
            PressKey(krt::input::KEY_ESC);
            break;
        case 150: script.layoutsAfterEscape = script.gui->GetLayoutCount(); break;
        default: break;
    }
}

}  // namespace

TEST(DemoInput, ScriptedTouchesAndKeysThroughTheHeadlessViewReachTheScreensOnEveryProfile) {
    TDeviceProfile tall;  // a phone with the longer screen, 320 x 568 points
    tall.mBoundsHeight = 568.0f;
    // The engine lays the GUI out for 480 x 320 on every display.
    const char* const profiles[] = {"phone", "phone-hd", "tablet", nullptr};
    for (const char* name : profiles) {
        SCOPED_TRACE(name != nullptr ? name : "tall phone");
        TDeviceProfile profile = tall;
        if (name != nullptr) {
            ASSERT_TRUE(sal::app::iPhone::GetDeviceProfile(name, profile));
        }
        vdltest::TempDir write;
        sal::host::SetLogRedirection(false);
        sal::app::iPhone::host::ResetDevice(profile);
        sal::app::iPhone::host::ResetViewState();
        sal::app::iPhone::host::ResetDelegateState();
        ASSERT_TRUE(sal::host::SetAppFolders((std::string(VDL_CONTENT_DIR) + "/").c_str(), write.Path().c_str()));
        sal::ReferenceResolution::mEnabled = false;
        host::CEglHeadlessLayer layer;
        std::string error;
        ASSERT_TRUE(layer.Open(error)) << error;
        int width = 0, height = 0;
        host::GetDrawableSize(profile, width, height);
        layer.SetDrawableSize(width, height);
        sal::gAEGLLayer = &layer;
        gNowNs += 1000000000u;  // the engine clock never runs backwards
        krt::time::SetClockSource(&DemoHandClock);

        TDemoScript script;
        {
            sal::app::CAppShell shell(&driver::CreateGameDriverApplication, &krt::app::IApplication::GetParams);
            host::CHeadlessBackend backend;
            backend.SetFrameHook(&DemoFrame, &script);
            sal::app::THostRunOptions options;
            options.mFrameCount = 160;
            EXPECT_EQ(backend.Run(shell, 0, nullptr, options), 0) << driver::CGameDriverApplication::GetStartFailure();
        }
        krt::time::SetClockSource(nullptr);
        sal::gAEGLLayer = nullptr;
        sal::host::SetLogRedirection(true);

        EXPECT_EQ(script.failure, "");
        EXPECT_EQ(script.screenWidth, 480u) << "the GUI's reference screen";
        EXPECT_EQ(script.screenHeight, 320u);
        EXPECT_EQ(script.heard, (std::vector<std::string>{"options"}))
            << "the main menu's options, once, after the touch on the title led to the main menu";
        EXPECT_EQ(script.layoutsWithPopUp, 2u) << "the options pop-up over the main menu";
        EXPECT_EQ(script.layoutsAfterEscape, 1u) << "the escape key closed the pop-up";
    }
    sal::app::iPhone::host::ResetDevice(TDeviceProfile());
}
