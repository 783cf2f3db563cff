/*
 * Checks how CTouchScreen turns mouse events into key presses and releases for rectangular buttons
 * kept in numbered slots. The tests call the screen's handlers through Down, Move and Up; Keys()
 * then makes InputDispatcher deliver what is pending to the recorder and returns it in order.
 * Because the dispatcher is shared by the whole process, its state is reset before and after each
 * test. Most tests use the multitouch behaviour, in which several buttons can be held at once; one
 * installs a query that reports a single-touch screen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "InputTestSupport.h"
#include "krt/input/CTouchScreen.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl::krt::input;
using vdltest::CEventRecorder;

namespace {

// Answers the screen's multitouch query with no, which switches it to the rule that one finger
// holds at most one button.
bool SingleTouchScreen() { return false; }

// A touch screen whose key events are collected from the dispatcher.
class TouchScreenTest : public ::testing::Test {
protected:
    // The reset comes first, so that the recorder registers with a dispatcher that holds nothing
    // from an earlier test.
    void SetUp() override {
        vdltest::ResetInputState();
        InputDispatcher::RegisterEventHandler(mRecorder.Handler());
        mScreen.reset(new CTouchScreen());
    }
    void TearDown() override { vdltest::ResetInputState(); }

    // These three helpers go straight to the handlers and take effect at once; the stored path
    // through AddEvent and Update has its own test at the end.
    void Down(int x, int y) { mScreen->OnMouseDown(MakeMouseEvent(MOUSE_EVENT_DOWN, x, y, 1, 1, 1)); }
    void Move(int x, int y) { mScreen->OnMouseMove(MakeMouseEvent(MOUSE_EVENT_MOVE, x, y, 0, 1, 1)); }
    void Up(int x, int y) { mScreen->OnMouseUp(MakeMouseEvent(MOUSE_EVENT_UP, x, y, 1, 1, 1)); }

    // The key events sent since the last call, as (kind, key code) pairs.
    std::vector<std::pair<uint32_t, int32_t>> Keys() {
        // Emptied before gathering, so that the result holds just the events sent since the last
        // call.
        mLog.clear();
        InputDispatcher::GatherPendingEvents();
        std::vector<std::pair<uint32_t, int32_t>> keys;
        for (const auto& entry : mLog) {
            EXPECT_EQ(entry.event.GetType(), static_cast<uint32_t>(INPUT_EVENT_KEYBOARD));
            keys.emplace_back(entry.event.mKeyboard.mKind, entry.event.mKeyboard.mKeyCode);
        }
        return keys;
    }

    using Keys_t = std::vector<std::pair<uint32_t, int32_t>>;
    static std::pair<uint32_t, int32_t> Pressed(int32_t key) { return {KEYBOARD_EVENT_PRESSED, key}; }
    static std::pair<uint32_t, int32_t> Released(int32_t key) { return {KEYBOARD_EVENT_RELEASED, key}; }

    // Declared before mRecorder, which takes its address and so must not outlive it.
    std::vector<CEventRecorder::TEntry> mLog;
    CEventRecorder mRecorder{&mLog, 1};
    std::unique_ptr<CTouchScreen> mScreen;
};

}  // namespace

TEST_F(TouchScreenTest, HitTestIsInclusiveAndPrefersTheLowerSlot) {
    // Right and bottom are position plus size and belong to the button: slot 4 covers x 100 to 150
    // and y 100 to 140, slot 2 covers x 130 to 180 and y 120 to 160. Point (150, 140) lies in both
    // and goes to slot 2, while (150, 110) lies above slot 2 and goes to slot 4.
    mScreen->AddButton(4, 100, 100, 50, 40, 31);
    mScreen->AddButton(2, 130, 120, 50, 40, 32);  // overlaps slot 4's lower right
    struct Case {
        int x, y;
        int32_t expected;
    };
    const Case cases[] = {
        {100, 100, 4}, {150, 110, 4}, {150, 140, 2}, {99, 100, -1}, {151, 120, 2}, {140, 130, 2},
        {180, 160, 2}, {181, 160, -1}, {180, 161, -1}, {125, 99, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mScreen->GetArea(c.x, c.y), c.expected) << "(" << c.x << ", " << c.y << ")";
    }
    EXPECT_EQ(mScreen->GetButton(4).mRight, 150);
    EXPECT_EQ(mScreen->GetButton(4).mBottom, 140);
}

// Key events follow changes of the button's state, not the number of downs and ups, so repeated
// events on the same button are silent.
TEST_F(TouchScreenTest, DownAndUpOnAButtonPressAndRelease) {
    mScreen->AddButton(3, 0, 0, 100, 100, KEY_OK);
    Down(10, 10);
    EXPECT_EQ(mScreen->GetCurrentButton(), 3);
    EXPECT_EQ(mScreen->GetButton(3).mTapX, 10);
    Down(20, 20);  // a second finger on the pressed button
    EXPECT_EQ(Keys(), (Keys_t{Pressed(KEY_OK)})) << "a second down on a pressed button sends nothing";
    Up(50, 50);
    EXPECT_EQ(Keys(), (Keys_t{Released(KEY_OK)}));
    Up(50, 50);
    EXPECT_EQ(Keys(), Keys_t{}) << "an up on a released button sends nothing";
}

// Only a release comes from sliding. At (210, 50) the finger is on button 5, which is not pressed,
// so the pressed button with the nearest tap point is let go: button 3, last tapped at x 95, 115
// away.
TEST_F(TouchScreenTest, SlidingOntoAReleasedButtonReleasesTheNearest) {
    mScreen->AddButton(3, 0, 0, 100, 100, 33);
    mScreen->AddButton(5, 200, 0, 100, 100, 35);
    Down(90, 50);
    Move(95, 50);
    EXPECT_EQ(mScreen->GetButton(3).mTapX, 95) << "moving on the pressed button updates the tap";
    Move(210, 50);
    EXPECT_EQ(Keys(), (Keys_t{Pressed(33), Released(33)}));
    EXPECT_EQ(mScreen->GetButton(5).mState, 0u) << "the move does not press button 5";
}

// Button 0 is tapped at x 5, so x 1004 is 999 away and finds it, while x 1005 is 1000 away and
// finds nothing.
TEST_F(TouchScreenTest, TapPointsFarAwayAreNeverNearest) {
    mScreen->AddButton(0, 0, 0, 10, 10, 40);
    mScreen->AddButton(1, 2000, 0, 10, 10, 41);
    mScreen->AddButton(2, 1500, 0, 10, 10, 42);
    Down(5, 5);
    EXPECT_EQ(mScreen->NearestTap(5 + 999, 5), 0);
    EXPECT_EQ(mScreen->NearestTap(5 + 1000, 5), -1) << "a distance of 1000 is not nearer than 1000";
    Move(2005, 5);  // onto released button 1, far from button 0's tap
    EXPECT_EQ(Keys(), (Keys_t{Pressed(40)})) << "nothing to release";
    // Puts a second tap at x 1505; x 755 is then 750 away from both taps.
    Down(1505, 5);
    EXPECT_EQ(mScreen->NearestTap(755, 5), 0) << "ties go to the lower slot";
}

// Neither the move nor the up at (500, 500) hits a button, so no release is sent and the key stays
// down until ClearStatus sends it.
TEST_F(TouchScreenTest, FingerLiftedOffTheButtonKeepsItUntilClearStatus) {
    mScreen->AddButton(3, 0, 0, 100, 100, 33);
    Down(10, 10);
    Move(500, 500);
    Up(500, 500);
    EXPECT_EQ(Keys(), (Keys_t{Pressed(33)}));
    mScreen->ClearStatus();
    EXPECT_EQ(Keys(), (Keys_t{Released(33)}));
    EXPECT_EQ(mScreen->GetCurrentButton(), -1);
    EXPECT_TRUE(mScreen->GetButton(3).mEnabled) << "buttons stay";
}

TEST_F(TouchScreenTest, TwoFingersHoldTwoButtons) {
    mScreen->AddButton(0, 0, 0, 100, 100, 50);
    mScreen->AddButton(1, 200, 0, 100, 100, 51);
    Down(10, 10);
    Down(210, 10);
    // The up lies on button 1 and releases that one alone; button 0 keeps its pressed state.
    Up(210, 20);
    EXPECT_EQ(Keys(), (Keys_t{Pressed(50), Pressed(51), Released(51)}));
    EXPECT_EQ(mScreen->GetButton(0).mState, 1u);
}

TEST_F(TouchScreenTest, SingleTouchScreenLetsGoOfEverythingElse) {
    mScreen->SetMultitouchQuery(&SingleTouchScreen);
    mScreen->AddButton(0, 0, 0, 100, 100, 60);
    mScreen->AddButton(1, 200, 0, 100, 100, 61);
    Down(10, 10);
    Down(210, 10);
    // The held button is released before the new one is pressed, so two keys are never down
    // together.
    EXPECT_EQ(Keys(), (Keys_t{Pressed(60), Released(60), Pressed(61)}));
    Move(220, 10);
    EXPECT_EQ(Keys(), Keys_t{}) << "moving on the held button keeps it";
    Move(500, 500);
    EXPECT_EQ(Keys(), (Keys_t{Released(61)}));
    Down(10, 10);
    // Unlike on a multitouch screen, the up need not hit the button it releases.
    Up(900, 900);
    EXPECT_EQ(Keys(), (Keys_t{Pressed(60), Released(60)})) << "an up anywhere releases";
}

TEST_F(TouchScreenTest, RemovingButtonsReleasesThemFirst) {
    mScreen->AddButton(0, 0, 0, 100, 100, 70);
    mScreen->AddButton(1, 200, 0, 100, 100, 71);
    mScreen->AddButton(2, 400, 0, 100, 100, 72);
    Down(10, 10);
    Down(210, 10);
    EXPECT_TRUE(mScreen->RemoveButton(1));
    EXPECT_FALSE(mScreen->RemoveButton(1)) << "an empty slot";
    EXPECT_EQ(mScreen->GetArea(210, 10), -1);
    // Button 0 is still pressed and gets its release here; button 2 was never pressed and sends
    // nothing. This is why 71 is released before 70.
    mScreen->RemoveAllButtons();
    EXPECT_EQ(Keys(), (Keys_t{Pressed(70), Pressed(71), Released(71), Released(70)}));
    EXPECT_EQ(mScreen->GetArea(10, 10), -1);
    EXPECT_EQ(mScreen->GetCurrentButton(), -1);
}

// Each refused call leaves one note, three in all, and the loop shows that none of them touched a
// valid slot. Slot 15 is the last one accepted.
TEST_F(TouchScreenTest, SlotsPast15AreReportedAndRefused) {
    vdltest::NotifyCapture notes;
    EXPECT_FALSE(mScreen->AddButton(16, 0, 0, 10, 10, 1));
    EXPECT_FALSE(mScreen->AddButton(0xFFFFFFFFu, 0, 0, 10, 10, 1));
    EXPECT_FALSE(mScreen->RemoveButton(16));
    EXPECT_EQ(notes.Count(), 3u);
    for (uint32_t slot = 0; slot < CTouchScreen::kButtonCount; ++slot) {
        EXPECT_FALSE(mScreen->GetButton(slot).mEnabled) << "slot " << slot;
    }
    EXPECT_TRUE(mScreen->AddButton(15, 0, 0, 10, 10, 1));
}

TEST_F(TouchScreenTest, AddButtonOnAPressedSlotResetsItSilently) {
    mScreen->AddButton(0, 0, 0, 100, 100, 80);
    Down(10, 10);
    // The slot takes the new rectangle and key at once. No release of key 80 is sent, so whoever
    // replaces a pressed button must not count on one.
    mScreen->AddButton(0, 0, 0, 50, 50, 81);
    EXPECT_EQ(mScreen->GetButton(0).mState, 0u);
    EXPECT_EQ(mScreen->GetButton(0).mTapX, 10) << "the tap point is kept";
    EXPECT_EQ(Keys(), (Keys_t{Pressed(80)}));
}

TEST_F(TouchScreenTest, UpdateHandlesStoredEventsInOrderAndKeeps511) {
    mScreen->AddButton(0, 0, 0, 100, 100, 90);
    mScreen->AddEvent(MakeMouseEvent(MOUSE_EVENT_DOWN, 10, 10, 1, 1, 1));
    // A kind the screen does not know, placed between down and up to show that it is skipped
    // without holding up the events after it.
    mScreen->AddEvent(MakeMouseEvent(static_cast<EMouseEventType>(9), 10, 10, 1, 1, 1));
    mScreen->AddEvent(MakeMouseEvent(MOUSE_EVENT_UP, 10, 10, 1, 1, 1));
    mScreen->Update();
    EXPECT_EQ(mScreen->GetEventCount(), 0u);
    EXPECT_EQ(Keys(), (Keys_t{Pressed(90), Released(90)})) << "unknown kinds are ignored";

    // The store takes 511 events; adding 512 without an Update leaves the count at 511.
    for (int i = 0; i < 512; ++i) mScreen->AddEvent(MakeMouseEvent(MOUSE_EVENT_MOVE, 0, 0, 0, 1, 1));
    EXPECT_EQ(mScreen->GetEventCount(), 511u);
}
