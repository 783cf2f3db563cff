// Focus events through the platform's event queue into the background and
// foreground sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/CAppStateMgr.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "sal/event/events.h"
#include "TestProbes.h"

namespace {

using vdl::GR4::CAppStateMgr;

// Records each callback by name as it runs, so comparing one vector checks both which callbacks
// ran and in what order. The managers hold its address through their callbacks, so it has to
// outlive them.
struct TListener {
    std::vector<std::string> mCalls;
    void Back1() { mCalls.push_back("back1"); }
    void Back2() { mCalls.push_back("back2"); }
    void Fore() { mCalls.push_back("fore"); }
};

class AppStateMgr : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        vdl::sal::FlushEvents(true);
        mManager.AddCallbackOnBackground(CAppStateMgr::TCallback(&mListener, &TListener::Back1));
        mManager.AddCallbackOnBackground(CAppStateMgr::TCallback(&mListener, &TListener::Back2));
        mManager.AddCallbackOnForeground(CAppStateMgr::TCallback(&mListener, &TListener::Fore));
    }
    // Events are dropped before the registry ends, the reverse of SetUp's order: a queued focus
    // event carries a property table. Emptying the queue also keeps a case's events from reaching
    // the next one.
    void TearDown() override {
        vdl::sal::FlushEvents(true);
        vdl::krt::PropRegistryEnd();
    }
    // Posts the focus changes as the platform does, makes them current, and
    // runs one frame's Update.
    void Frame(const std::vector<int>& focus) {
        for (int hasFocus : focus) {
            if (hasFocus < 0) {
                vdl::CPropTable other;
                other.Add(vdl::PropDefOf<int>("resX"), 1);
                vdl::sal::AddEvent(vdl::sal::EVENT_APP_FOCUS, other);
            } else {
                vdl::sal::SendAppFocusSignal(hasFocus != 0);
            }
        }
        // SendAppFocusSignal and AddEvent only queue. Without this flush Update would not see the
        // changes in the same frame.
        vdl::sal::FlushEvents(false);
        mManager.Update();
    }
    // Declared before mManager, so it is destroyed after the manager whose callbacks point to it.
    TListener mListener;
    CAppStateMgr mManager;
};

TEST_F(AppStateMgr, FocusSequencesRunOnlyAtTheEdgesOfARun) {
    struct TCase {
        const char* mName = "";
        std::vector<int> mFocus;  // 1 gain, 0 loss, -1 a focus event without "AppHasFocus"
        std::vector<std::string> mCalls;
        int mCount = 0;
    };
    // A run of equal changes acts once: loss, loss, gain, gain calls both background callbacks in
    // the order they were added, then the foreground one, and the count is back at 0. A lone loss
    // leaves it at 1. When a gain comes first, the loss after it in the same frame runs nothing.
    const TCase cases[] = {
        {"loss, loss, gain, gain", {0, 0, 1, 1}, {"back1", "back2", "fore"}, 0},
        {"gain first, then loss", {1, 0}, {}, 0},
        {"loss alone", {0}, {"back1", "back2"}, 1},
        {"event without the flag", {-1}, {}, 0},
    };
    for (const TCase& row : cases) {
        mListener.mCalls.clear();
        // A new manager for each row, since the count survives a frame: "loss alone" ends at 1,
        // which would spoil the row after it. It is swapped into mManager because Frame updates
        // that one.
        CAppStateMgr fresh;
        fresh.AddCallbackOnBackground(CAppStateMgr::TCallback(&mListener, &TListener::Back1));
        fresh.AddCallbackOnBackground(CAppStateMgr::TCallback(&mListener, &TListener::Back2));
        fresh.AddCallbackOnForeground(CAppStateMgr::TCallback(&mListener, &TListener::Fore));
        std::swap(mManager, fresh);
        Frame(row.mFocus);
        EXPECT_EQ(mListener.mCalls, row.mCalls) << row.mName;
        EXPECT_EQ(vdl::GR4::CAppStateMgrProbe(mManager).GetBackgroundCount(), row.mCount) << row.mName;
    }
}

TEST_F(AppStateMgr, UpdateFlushesEveryEventWhetherFocusOrNot) {
    vdl::sal::SendChangeResolutionSignal(10, 20);
    vdl::sal::FlushEvents(false);
    mManager.Update();
    const vdl::sal::TEvent* events = nullptr;
    EXPECT_EQ(vdl::sal::GetEvents(events), 0) << "the frame's events are consumed";
    // This loss is handled and its calls cleared, so anything recorded by the empty frame below
    // could only come from the same event read again.
    Frame({0});
    mListener.mCalls.clear();
    Frame({});
    EXPECT_TRUE(mListener.mCalls.empty()) << "a flushed loss is not seen twice";
}

}  // namespace
