/*
 * Tests the static dispatcher that input events pass through: SendEvent queues an event, and
 * GatherPendingEvents later hands the queue to the registered handlers in registration order. The
 * handler and pending lists are global pointers, created when a handler is registered and
 * destroyed by FreeEventHandlers, so the fixture resets them around each test. Recorders with
 * distinct tags write into one shared log, which shows both what was delivered and in which order.
 * Pointer events are converted on the way, from device pixels through the display's orientation
 * and flip into reference coordinates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InputTestSupport.h"
#include "dtl/svector.h"
#include "krt/input/InputDispatcher.h"
#include "vdltest/CFixedSizeDisplay.h"

using namespace vdl::krt::input;
using vdltest::CEventRecorder;
using vdltest::CFixedSizeDisplay;

namespace {

// The reset on both sides keeps a test from inheriting handlers and from leaving behind ones that
// point at its local recorders, which die with the test body.
class InputDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { vdltest::ResetInputState(); }
    void TearDown() override { vdltest::ResetInputState(); }

    // Entries hold a copy of the event, so they can be inspected after the dispatcher has
    // discarded its queue.
    std::vector<CEventRecorder::TEntry> mLog;
};

TInputEvent Touch(EMouseEventType kind, int x, int y) {
    return TInputEvent(MakeMouseEvent(kind, x, y, 1, 1, 0x1234));
}

}  // namespace

// Each Handler() call builds a new TEventHandler, so both the duplicate check and the removal must
// compare the bound object and method, not the identity of the handler value.
TEST_F(InputDispatcherTest, EqualHandlerIsRegisteredOnce) {
    CEventRecorder recorder(&mLog, 1);
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    EXPECT_EQ(InputDispatcher::GetEventHandlerCount(), 1u);
    InputDispatcher::UnregisterEventHandler(recorder.Handler());
    EXPECT_EQ(InputDispatcher::GetEventHandlerCount(), 0u);
    InputDispatcher::UnregisterEventHandler(recorder.Handler());  // not registered: ignored
    EXPECT_TRUE(InputDispatcher::HasLists()) << "removing the last handler keeps the lists";
}

TEST_F(InputDispatcherTest, EveryHandlerSeesEachEventInOrder) {
    CEventRecorder first(&mLog, 1);
    CEventRecorder second(&mLog, 2);
    InputDispatcher::RegisterEventHandler(first.Handler());
    InputDispatcher::RegisterEventHandler(second.Handler());
    InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, KEY_OK)));
    InputDispatcher::SendEvent(TInputEvent(MakeAccelerometerEvent(0.1f, -0.2f, -0.9f)));
    EXPECT_TRUE(mLog.empty()) << "events wait for the gathering";

    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 4u);
    // Delivery goes event by event: both handlers get the key before either gets the sample. Going
    // handler by handler would give the tags 1, 1, 2, 2.
    const int expectedTags[] = {1, 2, 1, 2};
    const uint32_t expectedTypes[] = {INPUT_EVENT_KEYBOARD, INPUT_EVENT_KEYBOARD,
                                      INPUT_EVENT_ACCELEROMETER, INPUT_EVENT_ACCELEROMETER};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mLog[i].tag, expectedTags[i]) << "delivery " << i;
        EXPECT_EQ(mLog[i].event.GetType(), expectedTypes[i]) << "delivery " << i;
        EXPECT_EQ(mLog[i].event.mHeader.mTime, 0u) << "the dispatcher does not stamp";
    }
    EXPECT_EQ(mLog[0].event.mKeyboard.mKeyCode, KEY_OK);
    EXPECT_EQ(mLog[0].event.mKeyboard.mKind, KEYBOARD_EVENT_PRESSED);
    EXPECT_FLOAT_EQ(mLog[2].event.mAccelerometer.mY, -0.2f);
    EXPECT_EQ(InputDispatcher::GetPendingEventCount(), 0u);

    mLog.clear();
    InputDispatcher::GatherPendingEvents();
    EXPECT_TRUE(mLog.empty()) << "delivered events are discarded";
}

// On a 640x960 device turned to landscape the display is 960x640. With the flip set, the touch
// (100, 50) becomes x = 50 and y = 640 - 100 = 540, and scaling by 480/960 and 320/640 gives (25,
// 270).
TEST_F(InputDispatcherTest, PointerEventsArriveInReferenceCoordinates) {
    CFixedSizeDisplay display(640, 960);
    display.SetOrientation(vdl::sal::IDisplay::ORIENTATION_LANDSCAPE);
    display.SetVerticalFlip(true);
    vdl::sal::ReferenceResolution::SetResolution(480, 320);
    CEventRecorder first(&mLog, 1);
    CEventRecorder second(&mLog, 2);
    InputDispatcher::RegisterEventHandler(first.Handler());
    InputDispatcher::RegisterEventHandler(second.Handler());

    InputDispatcher::SendEvent(Touch(MOUSE_EVENT_DOWN, 100, 50));
    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 2u);
    // Two handlers show that an event is converted once, not once per handler: converting (25,
    // 270) a second time would hand the second one (135, 307).
    for (const auto& entry : mLog) {
        const TMouseEvent& m = entry.event.mMouse;
        EXPECT_EQ(m.mX, 25) << "handler " << entry.tag;
        EXPECT_EQ(m.mY, 270) << "handler " << entry.tag;
        EXPECT_NEAR(m.mFX, 25.0f, 1e-3) << "handler " << entry.tag;
        EXPECT_NEAR(m.mFY, 270.0f, 1e-3) << "handler " << entry.tag;
        EXPECT_EQ(m.mTouchId, 0x1234u);
        EXPECT_EQ(m.mKind, MOUSE_EVENT_DOWN);
    }
}

TEST_F(InputDispatcherTest, TouchConversionOnEachProfile) {
    // Device pixels on the natural axes through orientation and reference,
    // with the flip set and clear, as the handlers receive them.
    struct Case {
        int width, height;
        bool flip;
        int referenceWidth, referenceHeight;
        int x, y;
        int expectedX, expectedY;
    };
    // With the flip clear, a portrait device gives x = height - y and y = x: on 320x480, (100, 50)
    // becomes (430, 100). A 1024x768 device is already landscape, so its touch passes unchanged,
    // or is turned by half with the flip set, giving (924, 718). Results are truncated: y = 959 on
    // the 640x960 device scales to 479.5 and arrives as 479.
    const Case cases[] = {
        {320, 480, true, 480, 320, 100, 50, 50, 220},
        {320, 480, false, 480, 320, 100, 50, 430, 100},
        {640, 960, true, 960, 640, 100, 50, 50, 540},
        {640, 960, false, 480, 320, 100, 50, 455, 50},
        {640, 960, true, 480, 320, 639, 959, 479, 0},
        {1024, 768, false, 1024, 768, 100, 50, 100, 50},
        {1024, 768, true, 1024, 768, 100, 50, 924, 718},
        {1024, 768, true, 480, 320, 1023, 767, 0, 0},
    };
    CEventRecorder recorder(&mLog, 1);
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    for (const Case& c : cases) {
        CFixedSizeDisplay display(c.width, c.height);
        // Each case has its own display, so the main display pointer is set here and cleared at
        // the end of the pass, before the object it points to goes out of scope.
        vdl::sal::IDisplay::SetMainDisplay(&display);
        display.SetOrientation(vdl::sal::IDisplay::ORIENTATION_LANDSCAPE);
        display.SetVerticalFlip(c.flip);
        vdl::sal::ReferenceResolution::SetResolution(c.referenceWidth, c.referenceHeight);
        // The recorder stays registered for all cases; clearing the log lets index 0 mean the
        // current case.
        mLog.clear();
        InputDispatcher::SendEvent(Touch(MOUSE_EVENT_MOVE, c.x, c.y));
        InputDispatcher::GatherPendingEvents();
        ASSERT_EQ(mLog.size(), 1u);
        EXPECT_EQ(mLog[0].event.mMouse.mX, c.expectedX)
            << c.width << "x" << c.height << " flip " << c.flip << " (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(mLog[0].event.mMouse.mY, c.expectedY)
            << c.width << "x" << c.height << " flip " << c.flip << " (" << c.x << ", " << c.y << ")";
        vdl::sal::IDisplay::SetMainDisplay(nullptr);
    }
}

// Here x is 1024 - 1100 = -76, which would scale to -38 without the clamp. The other axis stays in
// range: 768 - 68 = 700, halved to 350.
TEST_F(InputDispatcherTest, NegativeDisplayCoordinateBecomesZero) {
    // Half a turn maps x to W - x: a touch beyond the right edge turns negative.
    CFixedSizeDisplay display(1024, 768);
    display.SetOrientation(vdl::sal::IDisplay::ORIENTATION_LANDSCAPE);
    display.SetVerticalFlip(true);
    vdl::sal::ReferenceResolution::SetResolution(512, 384);
    CEventRecorder recorder(&mLog, 1);
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    InputDispatcher::SendEvent(Touch(MOUSE_EVENT_DOWN, 1100, 68));
    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 1u);
    EXPECT_EQ(mLog[0].event.mMouse.mX, 0) << "clamped to 0 before the reference conversion";
    EXPECT_EQ(mLog[0].event.mMouse.mFX, 0.0f);
    EXPECT_EQ(mLog[0].event.mMouse.mY, 350);
}

// The fixture's reset leaves no main display and the reference resolution disabled, so neither
// conversion step applies and the integer and float positions come through as sent.
TEST_F(InputDispatcherTest, WithoutDisplayOrReferencePositionsStay) {
    CEventRecorder recorder(&mLog, 1);
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    InputDispatcher::SendEvent(Touch(MOUSE_EVENT_UP, 17, 23));
    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 1u);
    EXPECT_EQ(mLog[0].event.mMouse.mX, 17);
    EXPECT_EQ(mLog[0].event.mMouse.mFY, 23.0f);
}

TEST_F(InputDispatcherTest, UnknownTypeIsDeliveredAsEmptyHolder) {
    CEventRecorder recorder(&mLog, 1);
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    TInputEvent odd(MakeAccelerometerEvent(1, 2, 3));
    // Only the type is overwritten, so the payload 1, 2, 3 is still in the event when it is sent.
    // The handler is called all the same, but none of that payload may reach it.
    odd.mHeader.mType = 7;
    InputDispatcher::SendEvent(odd);
    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 1u);
    const TInputEvent zero;
    // Comparing raw bytes also covers the header and the parts of the holder that no single event
    // type uses.
    EXPECT_EQ(std::memcmp(&mLog[0].event, &zero, sizeof zero), 0) << "all-zero holder expected";
}

// Sending and gathering must tolerate missing lists and must not create them; only the
// registration further down does that.
TEST_F(InputDispatcherTest, WithoutListsEventsAreDroppedAndGatheringDoesNothing) {
    InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, 1)));
    InputDispatcher::GatherPendingEvents();
    EXPECT_FALSE(InputDispatcher::HasLists());

    CEventRecorder recorder(&mLog, 1);
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, 2)));
    InputDispatcher::FreeEventHandlers();
    // Both global pointers must be null after the release, because code that finds them set would
    // use them as live lists.
    EXPECT_EQ(mEventHandlers, nullptr);
    EXPECT_EQ(mPendingEvents, nullptr);

    InputDispatcher::RegisterEventHandler(recorder.Handler());
    EXPECT_EQ(InputDispatcher::GetPendingEventCount(), 0u) << "new lists start empty";
    InputDispatcher::GatherPendingEvents();
    EXPECT_TRUE(mLog.empty()) << "the event sent before the lists were freed is gone";
}

// A hundred events are sent without a gathering in between, so the pending list has to grow while
// keeping both the contents and the order of what it holds.
TEST_F(InputDispatcherTest, ListsGrowPastTheirFirstCapacity) {
    CEventRecorder recorder(&mLog, 1);
    InputDispatcher::RegisterEventHandler(recorder.Handler());
    EXPECT_GE(mPendingEvents->capacity(), 16u);
    for (int i = 0; i < 100; ++i) {
        InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_CHAR, i)));
    }
    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(mLog[i].event.mKeyboard.mKeyCode, i);
    // Taken after a gathering, when the list is empty again. Had the gathering given up its
    // storage, the next send would have to allocate and the capacity would change.
    const uint32_t capacity = mPendingEvents->capacity();
    InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_CHAR, 0)));
    EXPECT_EQ(mPendingEvents->capacity(), capacity) << "storage is kept between frames";
}

namespace {

// A handler that sends an event and registers another handler while it is
// being called.
struct CReentrantHandler {
    std::vector<CEventRecorder::TEntry>* log;
    CEventRecorder* late;
    // Limits the side effects to the first call; otherwise each gathering would queue another
    // event and the test would never see an empty queue.
    int calls = 0;
    void OnEvent(const TInputEvent& event) {
        log->push_back(CEventRecorder::TEntry{9, event});
        if (calls++ == 0) {
            InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_RELEASED, 5)));
            InputDispatcher::RegisterEventHandler(late->Handler());
        }
    }
};

}  // namespace

// The first gathering logs only the press, under tag 9, while the release and the second handler
// are added behind its back. The second gathering delivers the release to tag 9 and then to tag 2.
// A dispatcher that walked its live lists would deliver too much in the first round, and growth of
// a list during the walk could invalidate its position.
TEST_F(InputDispatcherTest, EventsSentDuringGatheringWaitForTheNextOne) {
    CEventRecorder late(&mLog, 2);
    CReentrantHandler reentrant{&mLog, &late};
    InputDispatcher::RegisterEventHandler(TEventHandler(&reentrant, &CReentrantHandler::OnEvent));
    InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, 5)));

    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 1u) << "the handler added during delivery does not see that event";
    EXPECT_EQ(InputDispatcher::GetPendingEventCount(), 1u) << "the event sent during delivery waits";

    mLog.clear();
    InputDispatcher::GatherPendingEvents();
    ASSERT_EQ(mLog.size(), 2u);
    EXPECT_EQ(mLog[0].event.mKeyboard.mKind, KEYBOARD_EVENT_RELEASED);
    EXPECT_EQ(mLog[1].tag, 2);
}
