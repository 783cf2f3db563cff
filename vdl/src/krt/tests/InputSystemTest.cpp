/*
 * Tests the input system as a whole, from the platform's Send functions to the state that devices
 * publish. An event waits in the dispatcher until GatherPendingEvents stamps it with the given
 * time and passes it to the device handlers that Init registered, then to the application's
 * handler. The devices hold it as pending until Update publishes it for queries such as GetEvents
 * and IsKeyPressedNow. A frame therefore gathers first and updates second, and End undoes Init.
 */
#include <gtest/gtest.h>

#include <vector>

#include "InputTestSupport.h"
#include "krt/app/KernelServices.h"
#include "krt/input/PlatformInput.h"
#include "krt/input/input.h"
#include "vdltest/CFixedSizeDisplay.h"

using namespace vdl::krt::input;
using vdltest::CEventRecorder;
using vdltest::CFixedSizeDisplay;

namespace {

// The application's recorder is a member, so the handler lists that refer to it have to be freed
// in TearDown, before the fixture is destroyed.
class InputSystemTest : public ::testing::Test {
protected:
    void SetUp() override { vdltest::ResetInputState(); }
    void TearDown() override {
        // Runs after every test, including those that never called Init, so End has to accept that
        // case.
        End();
        vdltest::ResetInputState();
    }

    std::vector<CEventRecorder::TEntry> mLog;
    CEventRecorder mApplication{&mLog, 1};
};

// The kernel's frame slot takes the input system's gathering as it is.
static_assert(std::is_same<decltype(&GatherPendingEvents),
                           decltype(vdl::krt::TKernelServices::GatherInput)>::value,
              "GatherPendingEvents fits the kernel services' GatherInput slot");

}  // namespace

// Init with the third switch off registers three handlers, and the application's comes after them.
// By the time it is called, the devices have already taken the event.
TEST_F(InputSystemTest, ApplicationHandlerSeesEventsAfterTheDevices) {
    Init(true, true, false);
    InputDispatcher::RegisterEventHandler(mApplication.Handler());
    EXPECT_EQ(InputDispatcher::GetEventHandlerCount(), 4u) << "keyboard, pointer, buttons, application";

    SendKeyEvent(KEYBOARD_EVENT_PRESSED, KEY_OK);
    SendAccelerometerSample(0.0f, 0.0f, -1.0f);
    GatherPendingEvents(100);
    // One SendAccelerometerSample call leads to two deliveries, so the total is 1 + 2 = 3.
    ASSERT_EQ(mLog.size(), 3u) << "the key and the sample twice";
    EXPECT_EQ(Keyboard::sPendingEventsCount, 1u) << "the keyboard saw its event before the application";
    EXPECT_EQ(Accelerometer::sPendingEventsCount, 0u) << "the accelerometer device is off";

    Update(100);
    EXPECT_TRUE(Keyboard::IsKeyPressedNow(KEY_OK));
    const TAccelerometerEvent* samples = nullptr;
    EXPECT_EQ(Accelerometer::GetEvents(&samples), 0u);
}

TEST_F(InputSystemTest, TouchReachesThePointerDeviceStampedAndConverted) {
    CFixedSizeDisplay display(640, 960);
    display.SetOrientation(vdl::sal::IDisplay::ORIENTATION_LANDSCAPE);
    display.SetVerticalFlip(true);
    // The reference equals the 960x640 landscape display, so scaling changes nothing and the
    // result shows the orientation alone: x = 50, y = 640 - 100 = 540.
    vdl::sal::ReferenceResolution::SetResolution(960, 640);
    Init(true, true, false);

    const TTouchPoint touch = {100, 50, 0xABCD};
    SendTouchesBegan(&touch, 1);
    GatherPendingEvents(40);
    // Gathering and update get different times, so the 40 expected below can only come from the
    // gathering.
    Update(41);
    const TMouseEvent* touches = nullptr;
    ASSERT_EQ(Mouse::GetEvents(&touches), 1u);
    EXPECT_EQ(touches[0].mX, 50);
    EXPECT_EQ(touches[0].mY, 540);
    EXPECT_EQ(touches[0].mTime, 40u) << "stamped at the gathering";
    EXPECT_EQ(touches[0].mTouchId, 0xABCDu);
}

// The button can produce its key only after the touch has reached it, which is too late for the
// gathering at 16. The key is delivered at 33, one frame after the touch.
TEST_F(InputSystemTest, VirtualButtonKeysWaitForTheNextGathering) {
    Init(true, true, false);
    InputDispatcher::RegisterEventHandler(mApplication.Handler());
    VirtualKeyButton::AddButton(0, 0, 0, 100, 100, KEY_RSK);
    const TTouchPoint touch = {10, 10, 1};
    SendTouchesBegan(&touch, 1);

    GatherPendingEvents(16);
    Update(16);
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(KEY_RSK)) << "the press is still in the dispatcher";
    EXPECT_EQ(InputDispatcher::GetPendingEventCount(), 1u);

    GatherPendingEvents(33);
    Update(33);
    EXPECT_TRUE(Keyboard::IsKeyPressedNow(KEY_RSK));
    const TKeyboardEvent* keys = nullptr;
    ASSERT_EQ(Keyboard::GetEvents(&keys), 1u);
    EXPECT_EQ(keys[0].mTime, 33u) << "stamped with the gathering that delivered it";
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(KEY_RSK)->mFraction, 0.0f)
        << "pressed at the publishing time itself";

    // The last finger up resets the buttons at once, so the release is
    // queued before the gathering at 50 and stamped by it.
    const TTouchPoint lifted = {10, 10, 1};
    SendTouchesEnded(&lifted, 1, 1);
    GatherPendingEvents(50);
    GatherPendingEvents(66);
    Update(66);
    EXPECT_TRUE(Keyboard::IsKeyReleased(KEY_RSK));
    // The frame runs from the update at 33 to the one at 66. The key was down from 33 until the
    // release stamped 50, so the fraction is (50 - 33) / (66 - 33) = 17/33.
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(KEY_RSK)->mFraction, 17.0f / 33.0f);
}

TEST_F(InputSystemTest, EndRemovesExactlyWhatInitAdded) {
    End();
    EXPECT_FALSE(InputDispatcher::HasLists()) << "End without Init leaves no lists";

    Init(true, true, true);
    Init(true, true, true);
    // Keyboard, pointer, buttons and, with the third switch on, the accelerometer.
    EXPECT_EQ(InputDispatcher::GetEventHandlerCount(), 4u) << "a second Init adds nothing";
    InputDispatcher::RegisterEventHandler(mApplication.Handler());
    InputDispatcher::UnregisterEventHandler(mApplication.Handler());
    End();
    // Removing the last handler does not free the lists by itself, so End has to release them as a
    // separate step.
    EXPECT_FALSE(InputDispatcher::HasLists());
    EXPECT_EQ(InputDispatcher::GetEventHandlerCount(), 0u);
}

// Without Init the recorder is the only handler, so the log holds just the 3 + 2 + 1 events of the
// batches.
TEST_F(InputSystemTest, TouchBatchesNumberTheirFingers) {
    InputDispatcher::RegisterEventHandler(mApplication.Handler());
    const TTouchPoint three[] = {{1, 1, 11}, {2, 2, 12}, {3, 3, 13}};
    SendTouchesBegan(three, 3);
    SendTouchesMoved(three, 2);
    SendTouchesCancelled(three, 1, 3);
    GatherPendingEvents(5);
    struct Expected {
        uint32_t kind, button, buttons;
        uintptr_t id;
    };
    // A cancelled touch arrives as an up event. Down events number the fingers 1, 2, 0, while
    // moves carry 0. The moves report 3 in mButtons although their batch has two points, so that
    // field is not the batch size.
    const Expected expected[] = {
        {MOUSE_EVENT_DOWN, 1, 3, 11}, {MOUSE_EVENT_DOWN, 2, 3, 12}, {MOUSE_EVENT_DOWN, 0, 3, 13},
        {MOUSE_EVENT_MOVE, 0, 3, 11}, {MOUSE_EVENT_MOVE, 0, 3, 12}, {MOUSE_EVENT_UP, 1, 1, 11},
    };
    ASSERT_EQ(mLog.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const TMouseEvent& m = mLog[i].event.mMouse;
        EXPECT_EQ(m.mKind, expected[i].kind) << "event " << i;
        EXPECT_EQ(m.mButton, expected[i].button) << "event " << i;
        EXPECT_EQ(m.mButtons, expected[i].buttons) << "event " << i;
        EXPECT_EQ(m.mTouchId, expected[i].id) << "event " << i;
    }
}

TEST_F(InputSystemTest, LastFingerUpResetsTheVirtualButtons) {
    Init(true, true, false);
    InputDispatcher::RegisterEventHandler(mApplication.Handler());
    VirtualKeyButton::AddButton(0, 0, 0, 100, 100, KEY_UP);
    const TTouchPoint on = {10, 10, 1};
    const TTouchPoint off = {500, 500, 1};
    SendTouchesBegan(&on, 1);
    GatherPendingEvents(10);
    // The last argument counts the fingers that were down, including those now lifted: 2 leaves
    // one on the screen, while 1 makes this the last finger.
    SendTouchesEnded(&off, 1, 2);  // another finger is still down
    GatherPendingEvents(20);
    Update(20);
    EXPECT_TRUE(Keyboard::IsKeyPressedNow(KEY_UP)) << "lifted off the button, another finger down";
    // This lift is also at (500, 500), outside the button, so the release comes from the reset on
    // the last finger and not from a hit on the button.
    SendTouchesEnded(&off, 1, 1);
    GatherPendingEvents(30);
    Update(30);
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(KEY_UP)) << "the last finger up releases the button";
}

// Truncation comes before scaling as well as after it: 10.7 becomes 10 and then 20, whereas
// scaling first would give 21.4 and end as 21.
TEST(PlatformInput, TouchPointsAreTruncatedScaledAndTruncated) {
    const TTouchPoint p = MakeTouchPoint(10.7f, 20.2f, 2.0f, 5);
    EXPECT_EQ(p.mX, 20);
    EXPECT_EQ(p.mY, 40);
    EXPECT_EQ(p.mTouchId, 5u);
}

// The new session stamps its events 16, far below the 9000 last published by the old one. A time
// carried across End and Init would make them look older than the previous frame.
TEST_F(InputSystemTest, AStartAgainPublishesOnItsOwnClock) {
    // A first session runs to 9 s on its engine clock; the next one starts
    // its clock from 0 again.
    Init(true, true, false);
    GatherPendingEvents(9000);
    Update(9000);
    End();
    Init(true, true, false);
    const TTouchPoint touch = MakeTouchPoint(3, 4, 1.0f, 7);
    SendTouchesBegan(&touch, 1);
    SendKeyEvent(KEYBOARD_EVENT_PRESSED, KEY_OK);
    GatherPendingEvents(16);
    Update(16);
    const TMouseEvent* touches = nullptr;
    EXPECT_EQ(Mouse::GetEvents(&touches), 1u) << "the touch is published in the new session's first frame";
    const TKeyboardEvent* keys = nullptr;
    EXPECT_EQ(Keyboard::GetEvents(&keys), 1u) << "and so is the key";
}
