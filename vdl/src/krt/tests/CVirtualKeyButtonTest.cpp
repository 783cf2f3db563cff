/*
 * Checks the static VirtualKeyButton functions: a shake detector that turns accelerometer samples
 * into key events, and a front for the touch screen shared by the process. Each test feeds samples
 * or input events, and Delivered() makes InputDispatcher pass the pending events to the recorder
 * and returns them in order. The detector's settings and state are static, so the input state is
 * reset around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "InputTestSupport.h"
#include "krt/input/CVirtualKeyButton.h"

using namespace vdl::krt::input;
using vdltest::CEventRecorder;

namespace {

class VirtualKeyButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        vdltest::ResetInputState();
        InputDispatcher::RegisterEventHandler(mRecorder.Handler());
    }
    void TearDown() override { vdltest::ResetInputState(); }

    // Returns a copy, so a result stays valid when the next call empties the log.
    std::vector<CEventRecorder::TEntry> Delivered() {
        mLog.clear();
        InputDispatcher::GatherPendingEvents();
        return mLog;
    }

    std::vector<CEventRecorder::TEntry> mLog;
    CEventRecorder mRecorder{&mLog, 1};
};

}  // namespace

TEST_F(VirtualKeyButtonTest, ShakeDetectorPressesBelowThresholdAndReleasesOnRecovery) {
    VirtualKeyButton::EnableShakeButton(-1.5f, -0.5f, KEY_ESC);
    const float samples[] = {-1.0f, -1.6f, -1.2f, -0.4f};
    // After each sample: the accelerometer event, then any key event.
    const std::vector<std::vector<uint32_t>> expectedKinds = {
        {}, {KEYBOARD_EVENT_PRESSED}, {}, {KEYBOARD_EVENT_RELEASED}};
    for (size_t i = 0; i < 4; ++i) {
        VirtualKeyButton::AddAccelerometerEvent(0.1f, 0.2f, samples[i]);
        const auto delivered = Delivered();
        // The sample itself is forwarded in every case and comes first, so the size is 1 or 2. It
        // is asserted because the lines below index into the result.
        ASSERT_EQ(delivered.size(), 1 + expectedKinds[i].size()) << "sample " << samples[i];
        EXPECT_EQ(delivered[0].event.GetType(), static_cast<uint32_t>(INPUT_EVENT_ACCELEROMETER));
        EXPECT_FLOAT_EQ(delivered[0].event.mAccelerometer.mZ, samples[i]);
        for (size_t k = 0; k < expectedKinds[i].size(); ++k) {
            const TKeyboardEvent& key = delivered[1 + k].event.mKeyboard;
            EXPECT_EQ(key.mType, static_cast<uint32_t>(INPUT_EVENT_KEYBOARD));
            EXPECT_EQ(key.mKind, expectedKinds[i][k]) << "sample " << samples[i];
            EXPECT_EQ(key.mKeyCode, KEY_ESC);
        }
    }
}

// While the detector is off, even -3.0 gives just the forwarded sample; once enabled, the same
// value gives the sample and a press.
TEST_F(VirtualKeyButtonTest, DisabledDetectorOnlyForwardsSamples) {
    VirtualKeyButton::AddAccelerometerEvent(0, 0, -3.0f);
    EXPECT_EQ(Delivered().size(), 1u);

    VirtualKeyButton::EnableShakeButton(-1.5f, -0.5f, KEY_ESC);
    VirtualKeyButton::AddAccelerometerEvent(0, 0, -3.0f);
    EXPECT_EQ(Delivered().size(), 2u);
    VirtualKeyButton::DisableShakeButton();
    // 0.0 is above the release threshold and would release the key if the detector were still on.
    VirtualKeyButton::AddAccelerometerEvent(0, 0, 0.0f);
    EXPECT_EQ(Delivered().size(), 1u) << "disabling sends no release";
    EXPECT_TRUE(VirtualKeyButton::mShakeMode) << "and keeps the detector's state";
    VirtualKeyButton::EnableShakeButton(-1.5f, -0.5f, KEY_ESC);
    EXPECT_FALSE(VirtualKeyButton::mShakeMode) << "enabling returns the detector to rest";
}

// The form without arguments stands for a complete shake: it forwards no sample and sends both key
// events from a single call.
TEST_F(VirtualKeyButtonTest, ShakeWithoutVectorSendsPressAndRelease) {
    VirtualKeyButton::EnableShakeButton(-1.5f, -0.5f, 23);
    VirtualKeyButton::AddAccelerometerEvent();
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].event.mKeyboard.mKind, static_cast<uint32_t>(KEYBOARD_EVENT_PRESSED));
    EXPECT_EQ(delivered[1].event.mKeyboard.mKind, static_cast<uint32_t>(KEYBOARD_EVENT_RELEASED));
    EXPECT_EQ(delivered[1].event.mKeyboard.mKeyCode, 23);
}

// The down event enters through the event handler and presses the button at (50, 50). No up event
// follows, so the release comes from ResetTouch.
TEST_F(VirtualKeyButtonTest, StaticFrontDrivesTheProcessTouchScreen) {
    EXPECT_TRUE(VirtualKeyButton::AddButton(2, 0, 0, 100, 100, KEY_LSK));
    EventHandlerVirtualKeyButtonCallback(TInputEvent(MakeMouseEvent(MOUSE_EVENT_DOWN, 50, 50, 1, 1, 7)));
    EventHandlerVirtualKeyButtonCallback(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, 1)));
    VirtualKeyButton::Update();
    VirtualKeyButton::ResetTouch();
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2u) << "the keyboard event offered to the handler is ignored";
    EXPECT_EQ(delivered[0].event.mKeyboard.mKind, static_cast<uint32_t>(KEYBOARD_EVENT_PRESSED));
    EXPECT_EQ(delivered[1].event.mKeyboard.mKind, static_cast<uint32_t>(KEYBOARD_EVENT_RELEASED));
    EXPECT_EQ(delivered[1].event.mKeyboard.mKeyCode, KEY_LSK);
    // The first call empties the slot, so the second finds nothing to remove and returns false.
    EXPECT_TRUE(VirtualKeyButton::RemoveButton(2));
    EXPECT_FALSE(VirtualKeyButton::RemoveButton(2));
}
