// Platform events: double buffering, delivery of focus changes, the 256-event
// limit and release of the event properties.
#include <gtest/gtest.h>

#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "sal/event/events.h"

namespace {

using namespace vdl::sal;
using vdl::CPropTable;
using vdl::PropDefOf;

class EventsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        // The event tables are global and outlive a test, so both are emptied before the first
        // event is added.
        FlushEvents(true);
    }
    void TearDown() override {
        // Queued events hold property tables, so they are released while the property registry is
        // still up.
        FlushEvents(true);
        vdl::krt::PropRegistryEnd();
    }
    static int32_t Active(const TEvent*& events) { return GetEvents(events); }
    static CPropTable Focus(bool hasFocus) {
        CPropTable properties;
        properties.Add(PropDefOf<bool>(EVENT_PROP_APP_HAS_FOCUS), hasFocus);
        return properties;
    }
};

TEST_F(EventsTest, AddedEventsAreSeenAfterTheNextFlush) {
    AddEvent(EVENT_APP_FOCUS, Focus(false));
    const TEvent* events = nullptr;
    EXPECT_EQ(GetEvents(events), 0) << "new events wait in the pending table";
    EXPECT_FALSE(EventOccurred(EVENT_APP_FOCUS));
    FlushEvents(false);
    ASSERT_EQ(GetEvents(events), 1);
    EXPECT_TRUE(EventOccurred(EVENT_APP_FOCUS));
    EXPECT_FALSE(EventOccurred(EVENT_CHANGE_RESOLUTION));
    // This flush swaps in the other table, which received nothing since the last one, so the event
    // is gone whether or not anyone read it.
    FlushEvents(false);
    EXPECT_EQ(GetEvents(events), 0) << "each event is delivered for one period";
}

TEST_F(EventsTest, FocusChangesReachTheConsumer) {
    // The producer's pattern: a table with "AppHasFocus", added once per change.
    AddEvent(EVENT_APP_FOCUS, Focus(false));
    // Two events of the same kind stay separate and in order; the later one does not replace the
    // earlier.
    AddEvent(EVENT_APP_FOCUS, Focus(true));
    FlushEvents(false);
    // The consumer's pattern: read every focus event's "AppHasFocus", then flush.
    const TEvent* events = nullptr;
    const int32_t count = GetEvents(events);
    ASSERT_EQ(count, 2);
    // The lower-case spelling has to find the property that was added as "AppHasFocus", so names
    // match without regard to case.
    const vdl::CPropDef focus = PropDefOf<bool>("apphasfocus");
    // Each element starts as the opposite of the value expected, so a read that did not happen
    // would fail the test.
    bool seen[2] = {true, false};
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(events[i].mKind, EVENT_APP_FOCUS);
        const uint32_t index = events[i].mProperties.Find(focus);
        ASSERT_NE(index, vdl::CPropTableConst::INVALID_PROPERTY);
        seen[i] = events[i].mProperties.GetValue<bool>(index);
    }
    EXPECT_FALSE(seen[0]);
    EXPECT_TRUE(seen[1]);
    FlushEvents(false);
}

TEST_F(EventsTest, EventsShareTheProducersTableUntilFlushed) {
    CPropTable properties = Focus(true);
    AddEvent(EVENT_APP_FOCUS, properties);
    // One reference is the local variable and the other the queued event: the properties are
    // shared, not copied.
    EXPECT_EQ(properties.GetRefCount(), 2u);
    FlushEvents(false);
    EXPECT_EQ(properties.GetRefCount(), 2u) << "the active table now holds it";
    FlushEvents(false);
    EXPECT_EQ(properties.GetRefCount(), 1u);
}

TEST_F(EventsTest, TwoEmptyFlushesReturnToTheSameTable) {
    const TEvent* before = nullptr;
    GetEvents(before);
    FlushEvents(false);
    const TEvent* middle = nullptr;
    EXPECT_EQ(GetEvents(middle), 0);
    // Two tables take turns, so one flush changes the address of the active table and a second one
    // brings the first address back.
    EXPECT_NE(middle, before);
    FlushEvents(false);
    const TEvent* after = nullptr;
    EXPECT_EQ(GetEvents(after), 0);
    EXPECT_EQ(after, before);
}

TEST_F(EventsTest, EventsPastTheLimitAreDropped) {
    // One event more than fits is sent. With the limit of 256 the last one delivered carries 255
    // and 510, and the event numbered 256 is dropped without pushing out an older one.
    for (int i = 0; i < kMaxEventsPerTable + 1; ++i) {
        SendChangeResolutionSignal(i, 2 * i);
    }
    FlushEvents(false);
    const TEvent* events = nullptr;
    ASSERT_EQ(GetEvents(events), kMaxEventsPerTable);
    const vdl::CPropDef resX = PropDefOf<int>(EVENT_PROP_RES_X);
    const vdl::CPropDef resY = PropDefOf<int>(EVENT_PROP_RES_Y);
    for (int i = 0; i < kMaxEventsPerTable; ++i) {
        ASSERT_EQ(events[i].mKind, EVENT_CHANGE_RESOLUTION);
        const vdl::CPropTableConst& p = events[i].mProperties;
        ASSERT_EQ(p.GetValue<int>(p.Find(resX)), i) << "delivered in order";
        ASSERT_EQ(p.GetValue<int>(p.Find(resY)), 2 * i);
    }
}

TEST_F(EventsTest, FlushingBothReleasesEverythingAndSwaps) {
    CPropTable first = Focus(true);
    CPropTable second = Focus(false);
    AddEvent(EVENT_APP_FOCUS, first);
    FlushEvents(false);
    AddEvent(EVENT_APP_FOCUS, second);
    const TEvent* before = nullptr;
    ASSERT_EQ(GetEvents(before), 1);
    // At this point the first event is in the active table and the second in the pending one, so
    // both reference counts falling to 1 proves that both tables were emptied.
    FlushEvents(true);
    EXPECT_EQ(first.GetRefCount(), 1u);
    EXPECT_EQ(second.GetRefCount(), 1u);
    const TEvent* after = nullptr;
    EXPECT_EQ(GetEvents(after), 0);
    EXPECT_NE(after, before) << "the active table still swaps";
    // If the second event had survived in the pending table, this swap would bring it to light.
    FlushEvents(false);
    EXPECT_EQ(GetEvents(after), 0) << "the pending table was emptied too";
}

}  // namespace
