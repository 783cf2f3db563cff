#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krt/app/CApplicationBase.h"
#include "krt/input/InputDispatcher.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/app/iPhone/ViewController.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/display/iPhone/CDisplay.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

using namespace vdl;
using namespace vdl::sal::app::iPhone;

namespace {

class QuietApplication : public krt::CApplicationBase {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    void End() override { delete this; }
    const char* GetDataPath() const override { return "/"; }
};

krt::app::IApplication* CreateQuiet(int, char**) { return new QuietApplication(); }

std::vector<krt::input::TInputEvent> gEvents;
std::vector<bool> gFocus;
std::vector<std::pair<int, std::string>> gInvitations;

struct TEventSink {
    void OnEvent(const krt::input::TInputEvent& event) { gEvents.push_back(event); }
};
TEventSink gSink;

class ShellViewTest : public testing::Test {
protected:
    void SetUp() override { Start(TDeviceProfile()); }
    void Start(const TDeviceProfile& profile) {
        gEvents.clear();
        gFocus.clear();
        gInvitations.clear();
        host::ResetDevice(profile);
        host::ResetViewState();
        host::ResetDelegateState();
        sal::host::SetLogRedirection(false);
        sal::host::SetAppFolders(mFolder.Path().c_str(), mFolder.Path().c_str());
        PostFocusEvent = [](bool focus) { gFocus.push_back(focus); };
        g_invitationReceived = [](int id, const char* name) { gInvitations.push_back({id, name}); };
        krt::input::InputDispatcher::RegisterEventHandler(
            krt::input::TEventHandler(&gSink, &TEventSink::OnEvent));
        mShell.reset(new sal::app::CAppShell(&CreateQuiet, nullptr));
        ASSERT_TRUE(mShell->Launch());
        ASSERT_TRUE(mShell->Activate());
    }
    void TearDown() override {
        mShell.reset();
        krt::input::InputDispatcher::FreeEventHandlers();
        PostFocusEvent = nullptr;
        g_invitationReceived = nullptr;
        sal::host::SetLogRedirection(true);
    }
    std::vector<krt::input::TMouseEvent> Gather() {
        gEvents.clear();
        krt::input::InputDispatcher::GatherPendingEvents();
        std::vector<krt::input::TMouseEvent> mice;
        for (const auto& event : gEvents) {
            if (event.GetType() == krt::input::INPUT_EVENT_MOUSE) {
                mice.push_back(event.mMouse);
            }
        }
        return mice;
    }
    EAGLView& View() { return *mShell->View(); }

    vdltest::TempDir mFolder;
    std::unique_ptr<sal::app::CAppShell> mShell;
};

}  // namespace

TEST_F(ShellViewTest, TouchBatchesNumberTheirFingers) {
    const TViewTouch touches[] = {{10, 20, 0xA}, {30, 40, 0xB}, {50, 60, 0xC}};
    View().touchesBegan(touches, 3);
    View().touchesMoved(touches, 1);
    const auto events = Gather();
    ASSERT_EQ(events.size(), 4u);
    const uint32_t buttons[] = {1, 2, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].mButton, buttons[i]) << "event " << i;
    }
    EXPECT_EQ(events[0].mButtons, 3u) << "more than one touch in the batch";
    EXPECT_EQ(events[3].mButtons, 1u);
    EXPECT_EQ(events[0].mKind, uint32_t(krt::input::MOUSE_EVENT_DOWN));
    EXPECT_EQ(events[3].mKind, uint32_t(krt::input::MOUSE_EVENT_MOVE));
    EXPECT_EQ(events[1].mTouchId, 0xBu);
}

TEST_F(ShellViewTest, TouchesOnAScaleTwoScreenAreInDevicePixels) {
    TDeviceProfile profile;
    ASSERT_TRUE(GetDeviceProfile("phone-hd", profile));
    mShell.reset();
    krt::input::InputDispatcher::FreeEventHandlers();
    Start(profile);
    const TViewTouch touch = {10.7f, 20.2f, 1};
    View().touchesBegan(&touch, 1);
    const auto events = Gather();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].mX, 20);
    EXPECT_EQ(events[0].mY, 40);
}

TEST_F(ShellViewTest, TouchesWithoutApplicationAreIgnored) {
    View().mApp->End();
    View().mApp = nullptr;
    const TViewTouch touch = {1, 2, 3};
    View().touchesBegan(&touch, 1);
    EXPECT_TRUE(Gather().empty());
}

TEST_F(ShellViewTest, IdleTimerIsRenewedEvery256Frames) {
    for (int i = 0; i < 255; ++i) {
        View().drawView();
    }
    const uint32_t callsBefore = ApplicationState().mIdleTimerCalls;
    View().drawView();
    EXPECT_EQ(ApplicationState().mIdleTimerCalls, callsBefore + 2) << "off, then on again";
    EXPECT_TRUE(ApplicationState().mIdleTimerDisabled);
    gDisableIdleTimer = false;
    for (int i = 0; i < 256; ++i) {
        View().drawView();
    }
    EXPECT_FALSE(ApplicationState().mIdleTimerDisabled) << "the game let the device sleep again";
}

TEST_F(ShellViewTest, IntervalWithoutTimerIsOnlyStored) {
    View().stopAnimation();
    View().setAnimationInterval(0.5);
    EXPECT_FALSE(View().HasAnimationTimer());
    EXPECT_DOUBLE_EQ(View().animationInterval(), 0.5);
    const uint32_t generation = View().TimerGeneration();
    View().startAnimation();
    View().setAnimationInterval(kActiveAnimationInterval);
    EXPECT_EQ(View().TimerGeneration(), generation + 2) << "a running timer is rescheduled";
}

TEST_F(ShellViewTest, FocusEventsFollowActivationAfterTheFirst) {
    EXPECT_TRUE(gFocus.empty()) << "the first activation starts the application instead";
    mShell->Resign();
    EXPECT_DOUBLE_EQ(mShell->FrameInterval(), 0.2);
    mShell->Activate();
    EXPECT_EQ(gFocus, (std::vector<bool>{false, true}));
    mShell->EnterBackground();
    EXPECT_FALSE(mShell->DrawFrame()) << "no frames in the background";
    mShell->EnterForeground();
    EXPECT_TRUE(mShell->DrawFrame());
}

TEST_F(ShellViewTest, InvitationsComeFromTheGameIdText) {
    struct Case {
        const char* text;
        bool accepted;
        int id;
        const char* inviter;
    } const cases[] = {
        {"1234\tRookie", true, 1234, "Rookie"},
        {"1234", true, 1234, "?"},
        {"0\t", true, 0, ""},
        {"2147483647\tMax", true, 2147483647, "Max"},
        {"2147483648\tOver", false, 0, "?"},
        {"99999999999999999999\tHuge", false, 0, "?"},
        {"-5\tNegative", false, 0, "?"},
        {"+5\tSigned", false, 0, "?"},
        {"abc\tX", false, 0, "?"},
        {"12abc\tX", false, 0, "?"},
        {"12 \tX", false, 0, "?"},
        {"", false, 0, "?"},
    };
    for (const Case& c : cases) {
        int id = -1;
        const char* inviter = nullptr;
        EXPECT_EQ(ParseInvitation(c.text, id, inviter), c.accepted) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_STREQ(inviter, c.inviter) << c.text;
    }
    TDictionary payload = {{"aps", "x"}, {"gameId", "77\tAda"}};
    mShell->Delegate()->didReceiveRemoteNotification(&payload);
    mShell->Delegate()->didReceiveRemoteNotification(nullptr);
    TDictionary noGame = {{"aps", "x"}};
    mShell->Delegate()->didReceiveRemoteNotification(&noGame);
    TDictionary outOfRange = {{"gameId", "4294967373\tWrapped"}};
    mShell->Delegate()->didReceiveRemoteNotification(&outOfRange);
    ASSERT_EQ(gInvitations.size(), 1u) << "only the valid game id reaches the game";
    EXPECT_EQ(gInvitations[0], (std::pair<int, std::string>{77, "Ada"}));
}

TEST_F(ShellViewTest, TabletHeldLandscapeLeftTurnsTheAccelerometer) {
    TDeviceProfile profile;
    ASSERT_TRUE(GetDeviceProfile("tablet", profile));
    mShell.reset();
    krt::input::InputDispatcher::FreeEventHandlers();
    Start(profile);
    mShell->RotateDevice(ORIENTATION_LANDSCAPE_LEFT);
    EXPECT_EQ(mShell->Controller()->interfaceOrientation, int(ORIENTATION_LANDSCAPE_LEFT));
    mShell->Accelerate(0.1, -0.2, -0.9);
    gEvents.clear();
    krt::input::InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(gEvents.size(), 2u) << "each sample reaches the dispatcher twice";
    for (const auto& event : gEvents) {
        EXPECT_FLOAT_EQ(event.mAccelerometer.mX, -0.1f);
        EXPECT_FLOAT_EQ(event.mAccelerometer.mY, 0.2f);
        EXPECT_FLOAT_EQ(event.mAccelerometer.mZ, -0.9f);
    }
}

TEST_F(ShellViewTest, PhoneTurnsThePictureOnlyWhenNoQueryRuns) {
    sal::IDisplay* display = sal::CreateDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->GetVerticalFlip()) << "a phone launches landscape right: flipped";
    char buffer[16] = "";
    sal::input::TQueryParams params = {"name", "", 0, 0, 100, 30, 1.0f, buffer, 16, 0};
    sal::input::RequestString(&params);
    mShell->RotateDevice(ORIENTATION_LANDSCAPE_LEFT);
    EXPECT_TRUE(display->GetVerticalFlip()) << "no turn while the text field is open";
    sal::input::FinishQuery();
    mShell->RotateDevice(ORIENTATION_LANDSCAPE_LEFT);
    EXPECT_FALSE(display->GetVerticalFlip());
    EXPECT_TRUE(IsLandscapeLeft());
    EXPECT_FLOAT_EQ(View().mUiView->mRotation, 4.712389f);
    mShell->RotateDevice(ORIENTATION_PORTRAIT);
    EXPECT_TRUE(display->GetVerticalFlip());
    EXPECT_FLOAT_EQ(View().mUiView->mRotation, 1.5707964f);
    sal::DestroyDisplay(display);
}

TEST_F(ShellViewTest, TextFieldKeepsToTheOutputBuffer) {
    char buffer[8];
    sal::input::TQueryParams params = {"", "abcdefg", 0, 0, 100, 30, 1.0f, buffer, 8, 0};
    ASSERT_TRUE(sal::input::RequestString(&params));
    EXPECT_FALSE(sal::input::IsQueryFinished());
    EXPECT_TRUE(View().TypeText("h")) << "one more character fits in the field";
    EXPECT_FALSE(View().TypeText("i")) << "then insertions are refused";
    EXPECT_FALSE(View().TypeText("\xC3\xA9")) << "only printable ASCII";
    EXPECT_TRUE(View().DeleteBackward()) << "deleting is always possible";
    EXPECT_TRUE(View().TypeText("h"));
    EXPECT_STREQ(sal::input::QueryUserString(), "abcdefg") << "seven characters and a zero";
    View().PressReturn();
    EXPECT_TRUE(sal::input::IsQueryFinished());
    sal::input::FinishQuery();
    EXPECT_STREQ(sal::input::QueryUserString(), "") << "no buffer after the query finished";
    View().drawView();
    EXPECT_FALSE(View().mTextField->mOnScreen) << "the next frame removes the field";
}

TEST_F(ShellViewTest, TextFieldModes) {
    char buffer[32];
    struct Case {
        int mode;
        int keyboard;
        bool secure;
    } const cases[] = {{0, KEYBOARD_ASCII_CAPABLE, false},
                       {1, KEYBOARD_EMAIL_ADDRESS, false},
                       {2, KEYBOARD_DEFAULT, true},
                       {9, KEYBOARD_ASCII_CAPABLE, false}};
    for (const Case& c : cases) {
        sal::input::TQueryParams params = {"", "", 1, 2, 3, 4, 0.5f, buffer, 32, c.mode};
        sal::input::RequestString(&params);
        EXPECT_EQ(View().mTextField->mKeyboardType, c.keyboard) << "mode " << c.mode;
        EXPECT_EQ(View().mTextField->mSecure, c.secure) << "mode " << c.mode;
        EXPECT_EQ(View().mTextField->mResponderCalls, "brb");
    }
}

TEST_F(ShellViewTest, WebPagesCloseThemselvesAndStayOnTheWeb) {
    sal::app::OpenHTML("<p>hi</p>");
    ASSERT_TRUE(View().mWebView);
    EXPECT_EQ(View().mWebView->mBaseUrl, "about:blank") << "no file origin for loaded HTML";
    EXPECT_EQ(View().mWebView->mCloseFrame.mX, 320.0f - 48.0f);
    struct Case {
        const char* url;
        bool loads;
    } const cases[] = {{"https://example.org/a", true}, {"HTTP://example.org", true},
                       {"file:///etc/passwd", false},   {"javascript:alert(1)", false},
                       {"about:blank", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(View().webViewShouldStartLoad(c.url), c.loads) << c.url;
    }
    EXPECT_TRUE(View().mUiView && View().mUiView->mOnScreen);
    EXPECT_FALSE(View().webViewShouldStartLoad("vdl:close"));
    EXPECT_FALSE(View().mWebView->mOnScreen);
    EXPECT_FALSE(View().mUiView) << "closing the page removes the overlay";
}

TEST(UrlLog, OnlyTheHostIsShown) {
    struct Case {
        const char* url;
        const char* host;
    } const cases[] = {{"https://user:secret@shop.example:8443/pay?token=1", "shop.example"},
                       {"http://example.org", "example.org"},
                       {"mailto:someone@example.org", ""},
                       {"", ""}};
    for (const Case& c : cases) {
        char host[64];
        sal::app::UrlHostForLog(c.url, host, sizeof host);
        EXPECT_STREQ(host, c.host) << c.url;
    }
}
