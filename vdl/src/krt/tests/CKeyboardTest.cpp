/*
 * Runs the static keyboard, pointer and accelerometer queues through chosen millisecond times and
 * checks what they publish. Events are added as pending, stamped with the time they were gathered,
 * and handed out by Update, which for keys also works out the fraction of the interval they were
 * held. A key has a live state, changed when its event is stamped, and a published one, changed
 * when an update publishes. All of this is static, so the fixture resets it before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "InputTestSupport.h"
#include "krt/input/CKeyboard.h"
#include "sal/input/KeyCodes.h"
#include "sal/input/input.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl::krt::input;

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { vdltest::ResetInputState(); }
    void TearDown() override { vdltest::ResetInputState(); }

    // A key event gathered at `time` (stamped as the input system does).
    static void Gather(EKeyboardEventType kind, int32_t key, uint32_t time) {
        // The order matters: the time goes to events already pending, and an event added after the
        // stamp waits for the next one.
        Keyboard::AddPendingEvent(MakeKeyboardEvent(kind, key));
        Keyboard::SetPendingEventsTime(time);
    }
};

}  // namespace

TEST_F(KeyboardTest, PressAndReleaseInOneFrameShowForOneFrame) {
    Keyboard::Update(1000);
    Keyboard::AddPendingEvent(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, KEY_OK));
    Keyboard::AddPendingEvent(MakeKeyboardEvent(KEYBOARD_EVENT_RELEASED, KEY_OK));
    Keyboard::SetPendingEventsTime(1010);
    Keyboard::Update(1016);
    // These two report what happened during the published interval, so both are true although the
    // live state, read by IsKeyPressedNow, is already up.
    EXPECT_TRUE(Keyboard::IsKeyPressed(KEY_OK));
    EXPECT_TRUE(Keyboard::IsKeyReleased(KEY_OK));
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(KEY_OK));
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(KEY_OK)->mFraction, 0.001f / 16.0f)
        << "a press and release at one gathering count 0.001 ms";
    const TKeyboardEvent* events = nullptr;
    ASSERT_EQ(Keyboard::GetEvents(&events), 2u);
    EXPECT_EQ(events[0].mTime, 1010u) << "stamped with the gathering time";
    EXPECT_EQ(events[1].mKind, static_cast<uint32_t>(KEYBOARD_EVENT_RELEASED));

    Keyboard::Update(1032);
    EXPECT_FALSE(Keyboard::IsKeyPressed(KEY_OK)) << "visible for exactly one frame";
    EXPECT_EQ(Keyboard::GetEvents(&events), 0u) << "an update without events publishes none";
}

TEST_F(KeyboardTest, HeldKeyFractionFollowsTheInterval) {
    Keyboard::Update(100);
    Gather(KEYBOARD_EVENT_PRESSED, KEY_LEFT, 104);  // mid-interval
    Keyboard::Update(116);
    // The key went down at 104, so it counts (116 - 104) / (116 - 100) = 0.75 of the interval.
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(KEY_LEFT)->mFraction, 12.0f / 16.0f)
        << "(t - g) / (t - previous publishing)";
    EXPECT_TRUE(Keyboard::GetKeyState(KEY_LEFT)->mDown);
    Keyboard::Update(133);
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(KEY_LEFT)->mFraction, 1.0f);
    EXPECT_FALSE(Keyboard::IsKeyReleased(KEY_LEFT));
    Gather(KEYBOARD_EVENT_RELEASED, KEY_LEFT, 141);
    Keyboard::Update(149);
    // Held from the update at 133 until the release at 141, 8 of the 16 ms, although the key is up
    // when the update runs.
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(KEY_LEFT)->mFraction, 8.0f / 16.0f);
    EXPECT_TRUE(Keyboard::IsKeyReleased(KEY_LEFT));
    EXPECT_FALSE(Keyboard::GetKeyState(KEY_LEFT)->mDown);
}

TEST_F(KeyboardTest, UpdateAtTheSameTimePublishesOnce) {
    Keyboard::Update(50);
    Gather(KEYBOARD_EVENT_PRESSED, KEY_UP, 60);
    Keyboard::Update(66);
    Keyboard::AddPendingEvent(MakeKeyboardEvent(KEYBOARD_EVENT_RELEASED, KEY_UP));
    // The time equals the last update's, so the press published at 66 stays the visible event. The
    // release is still stamped, which turns the live state up.
    Keyboard::Update(66);
    const TKeyboardEvent* events = nullptr;
    EXPECT_EQ(Keyboard::GetEvents(&events), 1u) << "the second update publishes nothing";
    EXPECT_EQ(Keyboard::sPendingEventsCount, 1u) << "the new event waits for a later update";
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(KEY_UP)) << "but it is already stamped";
}

TEST_F(KeyboardTest, LaterComparisonSurvivesTheMillisecondWrap) {
    // Written directly to place the last update 16 ms before the 32-bit wrap. Unsigned subtraction
    // then gives 8 - 0xFFFFFFF0 = 24 ms for the interval and 8 - 0xFFFFFFF8 = 16 ms for the hold.
    Keyboard::sLastUpdateTime = 0xFFFFFFF0u;
    Gather(KEYBOARD_EVENT_PRESSED, KEY_RIGHT, 0xFFFFFFF8u);
    Keyboard::Update(0x00000008u);
    const TKeyboardEvent* events = nullptr;
    EXPECT_EQ(Keyboard::GetEvents(&events), 1u) << "a time just past the wrap is later";
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(KEY_RIGHT)->mFraction, 16.0f / 24.0f);
    EXPECT_EQ(Keyboard::sLastUpdateTime, 8u);

    Gather(KEYBOARD_EVENT_RELEASED, KEY_RIGHT, 0xFFFFFFFEu);
    // Seen from 8, this time differs by -10 as a signed number, so the update must neither publish
    // nor move the last update time back.
    Keyboard::Update(0xFFFFFFFEu);
    EXPECT_EQ(Keyboard::sLastUpdateTime, 8u) << "a time just before the wrap is earlier";
    EXPECT_EQ(Keyboard::sPendingEventsCount, 1u);
}

TEST_F(KeyboardTest, PendingArrayKeeps511Events) {
    // Codes 0 to 511 go into an array that holds 511 events, so code 511 is the one refused.
    for (int i = 0; i < 512; ++i) Keyboard::AddPendingEvent(MakeKeyboardEvent(KEYBOARD_EVENT_CHAR, i));
    Keyboard::Update(10);
    const TKeyboardEvent* events = nullptr;
    ASSERT_EQ(Keyboard::GetEvents(&events), 511u);
    EXPECT_EQ(events[510].mKeyCode, 510) << "the last event is the one dropped";
}

TEST_F(KeyboardTest, CharacterEventsLeaveKeyStatesAlone) {
    Gather(KEYBOARD_EVENT_CHAR, KEY_OK, 5);
    Keyboard::Update(10);
    EXPECT_FALSE(Keyboard::IsKeyPressed(KEY_OK));
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(KEY_OK));
    const TKeyboardEvent* events = nullptr;
    ASSERT_EQ(Keyboard::GetEvents(&events), 1u) << "but the event is published";
}

TEST_F(KeyboardTest, KeyCodesOutsideTheTableAreReportedAndRefused) {
    vdltest::NotifyCapture notes;
    // -1 and KEY_COUNT lie just outside the two ends of the table; INT_MIN and INT_MAX would
    // expose index arithmetic that overflows before the range check.
    const int32_t codes[] = {-1, KEY_COUNT, 1000, INT_MIN, INT_MAX};
    for (int32_t code : codes) {
        notes.Clear();
        Gather(KEYBOARD_EVENT_PRESSED, code, 5);
        EXPECT_EQ(notes.Count(), 1u) << "a press of key " << code << " must be reported";
        EXPECT_FALSE(Keyboard::IsKeyPressedNow(code)) << code;
        EXPECT_FALSE(Keyboard::IsKeyPressed(code)) << code;
        EXPECT_FALSE(Keyboard::IsKeyReleased(code)) << code;
        const Keyboard::TKeyState* state = Keyboard::GetKeyState(code);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->mFraction, 0.0f);
        EXPECT_GE(notes.Count(), 1u) << "queries with key " << code << " must be reported";
    }
    Keyboard::Update(10);
    for (int k = 0; k < KEY_COUNT; ++k) {
        EXPECT_FALSE(Keyboard::sKeyState[k].mDown) << "key " << k << " was touched";
        EXPECT_EQ(Keyboard::sKeyState[k].mFraction, 0.0f) << "key " << k << " was touched";
    }
    const TKeyboardEvent* events = nullptr;
    EXPECT_EQ(Keyboard::GetEvents(&events), 5u) << "the events themselves are still published";
}

// Random presses, releases and publishing updates with long quiet stretches,
// checked after every update against a model of the live and published states
// computed for every key.
TEST_F(KeyboardTest, PublishedStatesMatchAModelOfEveryKey) {
    // mHeld sums the milliseconds of finished holds in the current interval and mLast is the time
    // from which a running hold counts. mFraction and mPublishedDown keep what the last update
    // published.
    struct TModelKey {
        float mHeld = 0.0f;
        bool mDown = false;
        uint32_t mLast = 0;
        float mFraction = 0.0f;
        bool mPublishedDown = false;
    };
    std::vector<TModelKey> model(KEY_COUNT);
    const int32_t keys[] = {KEY_OK, KEY_LEFT, KEY_RIGHT, KEY_UP};
    std::mt19937 random(20270101);
    uint32_t now = 5000;
    Keyboard::Update(now);
    for (TModelKey& key : model) key.mLast = now;
    uint32_t lastUpdate = now;
    int quietUpdates = 0;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        // One step in eight gathers an event and the others update. A third of the events are
        // presses, which leaves long times with all keys up.
        if (random() % 8 == 0) {
            now += random() % 5;
            const int32_t code = keys[random() % 4];
            const bool press = random() % 3 == 0;
            Gather(press ? KEYBOARD_EVENT_PRESSED : KEYBOARD_EVENT_RELEASED, code, now);
            TModelKey& key = model[size_t(code)];
            // A second press without a release closes the running hold and starts another. A
            // closed hold counts at least 0.001 ms, so a press and release at one time still show.
            if (key.mDown) {
                const float held = float(now - key.mLast);
                key.mHeld += held > 0.001f ? held : 0.001f;
            }
            key.mLast = now;
            key.mDown = press;
            continue;
        }
        now += 1 + random() % 40;
        bool quiet = true;
        // Evaluated before the update, on the state it will find: no key down, nothing held and no
        // fraction left to clear.
        for (const TModelKey& key : model) quiet = quiet && !key.mDown && key.mFraction == 0.0f && key.mHeld == 0.0f;
        quietUpdates += quiet ? 1 : 0;
        Keyboard::Update(now);
        const float interval = float(now - lastUpdate);
        lastUpdate = now;
        for (int k = 0; k < KEY_COUNT; ++k) {
            TModelKey& key = model[size_t(k)];
            const float downSince = key.mDown ? float(now - key.mLast) : 0.0f;
            // The result is compared exactly, so sum, division and clamp must keep this order. The
            // clamp matters when zero-length holds add up: a key down through a 5 ms interval and
            // pressed twice more at 3 ms gives (3 + 0.001 + 2) / 5, just over 1, published as 1.
            float fraction = (key.mHeld + downSince) / interval;
            fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
            key.mFraction = fraction;
            key.mPublishedDown = key.mDown;
            key.mLast = now;
            key.mHeld = 0.0f;
            ASSERT_EQ(Keyboard::sKeyState[k].mFraction, key.mFraction) << "key " << k << " holds another share";
            ASSERT_EQ(Keyboard::sKeyState[k].mDown, key.mPublishedDown) << "key " << k << " is published otherwise";
        }
    }
    EXPECT_GT(quietUpdates, 500) << "the sequence has long stretches without a key down";
}

TEST_F(KeyboardTest, InitClearsKeyStatesOnly) {
    Gather(KEYBOARD_EVENT_PRESSED, KEY_ESC, 5);
    Keyboard::Update(10);
    ASSERT_TRUE(Keyboard::IsKeyPressedNow(KEY_ESC));
    // Init drops the live and the published key states but not the published event array.
    Keyboard::Init();
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(KEY_ESC));
    EXPECT_FALSE(Keyboard::IsKeyPressed(KEY_ESC));
    const TKeyboardEvent* events = nullptr;
    EXPECT_EQ(Keyboard::GetEvents(&events), 1u) << "published events stay";
}

TEST_F(KeyboardTest, ValidKeysAreThePlatformList) {
    const EKeyCode* keys = nullptr;
    ASSERT_EQ(vdl::sal::input::EnumValidKeys(&keys), 7);
    const EKeyCode expected[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_LSK, KEY_RSK, KEY_OK};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(keys[i], expected[i]) << "position " << i;
    EXPECT_TRUE(Keyboard::IsValidKey(16));
    EXPECT_FALSE(Keyboard::IsValidKey(17));
    // KEY_ESC has a place in the key table, where another test presses it, yet the platform's list
    // leaves it out: a usable table index need not be a valid key.
    EXPECT_FALSE(Keyboard::IsValidKey(KEY_ESC));
    EXPECT_EQ(vdl::sal::input::TranslateKeyCode(19), KEY_LSK);
    EXPECT_TRUE(vdl::sal::input::IsTouchScreenEnabled());
    EXPECT_TRUE(vdl::sal::input::IsMultitouchScreenEnabled());
}

using InputDevicesTest = KeyboardTest;

TEST_F(InputDevicesTest, PointerAndAccelerometerPublishPerFrame) {
    Mouse::AddPendingEvent(MakeMouseEvent(MOUSE_EVENT_DOWN, 3, 4, 1, 1, 9));
    Accelerometer::AddPendingEvent(MakeAccelerometerEvent(0, 0, -1));
    Mouse::SetPendingEventsTime(20);
    Accelerometer::SetPendingEventsTime(20);
    // Added after the stamp at 20 and so left without a time until Update(30).
    Mouse::AddPendingEvent(MakeMouseEvent(MOUSE_EVENT_UP, 3, 4, 1, 1, 9));
    Mouse::Update(30);
    Accelerometer::Update(30);
    const TMouseEvent* touches = nullptr;
    ASSERT_EQ(Mouse::GetEvents(&touches), 2u);
    EXPECT_EQ(touches[0].mTime, 20u);
    EXPECT_EQ(touches[1].mTime, 30u) << "events not yet stamped get the update's time";
    const TAccelerometerEvent* samples = nullptr;
    ASSERT_EQ(Accelerometer::GetEvents(&samples), 1u);
    EXPECT_EQ(samples[0].mZ, -1.0f);
    Mouse::Update(30);
    EXPECT_EQ(Mouse::GetEvents(&touches), 2u) << "no second publishing at the same time";
    Mouse::Update(31);
    EXPECT_EQ(Mouse::GetEvents(&touches), 0u);
}
