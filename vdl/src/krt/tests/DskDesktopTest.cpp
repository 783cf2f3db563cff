/*
 * Drives the debug desktop through its public handles and checks the controls underneath. The
 * fixture takes a fresh desktop for each test and destroys it afterwards; windows made through it
 * are either shown as children of the desktop or listed as minimized. Mouse events enter at the
 * desktop, Update lays the controls out, and Render sends draw calls to a recorder. Positions are
 * therefore meaningful only after an Update. Several tests close windows in the middle of an event
 * or update, when freeing them at once would break the running call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DeskTestSupport.h"
#include "TestPaths.h"
#include "krt/dbg/dsk/CDesktopCtrl.h"
#include "krt/dbg/dsk/CTreeViewCtrl.h"
#include "krt/dbg/dsk/CWidgetCtrl.h"
#include "krt/dbg/krtDebugDesktop.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "vdltest/RecordingDebugObj.h"

using namespace vdl::krt::dbg::dsk;
using desktest::Move;
using desktest::Press;
using desktest::Release;
using vdl::krtDebugDesktop;
using vdl::krtDebugWidget;
using TVector2 = ICtrl::TVector2;
using NString = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

class DskDesktop : public testing::Test {
public:
    // Must stay public: the test bodies are derived classes, and C++ does not let them form
    // &DskDesktop::OnClose on a protected member. The pointer it stores is meant for comparison,
    // since the window may be gone once the event is over.
    void OnClose(krtDebugWidget widget) {
        ++mCloses;
        mClosed = widget.GetWidget();
    }

protected:
    void SetUp() override {
        mDesktop = vdl::krtGetDebugDesktop();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an empty
        // handle.
        ASSERT_TRUE(mDesktop.IsOk());
        mDesktop.SetRectangle({0, 0}, {800, 600});
    }
    // The getter hands out a new desktop after a Destroy, so windows and minimized entries can't
    // leak into the next test.
    void TearDown() override { mDesktop.Destroy(); }

    krtDebugWidget Make(const char* name, int flags = 15) {
        krtDebugWidget::TParams params;
        params.mFlags = flags;
        params.mColor = {0.2f, 0.2f, 0.2f, 1};
        return mDesktop.CreateWidget(NString(name), params);
    }
    CDesktopCtrl& Desk() { return *mDesktop.GetDesktop(); }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        CMinimizedWidgetContainerCtrl& list = Desk().GetMinimizedList();
        for (uint32_t i = 0; i < list.GetEntryCount(); ++i) out.push_back(list.GetEntryWidget(i)->GetCaption());
        return out;
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (ICtrl* c = Desk().GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            // The minimized list is a child of the desktop too; the cast leaves it out so that
            // only windows are returned, in child order.
            if (auto* w = dynamic_cast<CWidgetCtrl*>(c)) out.push_back(w->GetCaption());
        }
        return out;
    }
    // Clicks through the desktop at the middle of `button`, after a layout pass.
    void Click(CButtonCtrl& button) {
        // Without this pass a new or moved window would still have old positions and the click
        // could miss. The coordinates are taken before the press, and `button` is not touched
        // afterwards, because the click may free the window that holds it.
        mDesktop.Update(0);
        const TVector2 at = button.GetPosAbs();
        const int x = int(at.x + button.GetSizes().x / 2), y = int(at.y + button.GetSizes().y / 2);
        mDesktop.OnMouseEvent(Press(x, y));
        mDesktop.OnMouseEvent(Release(x, y));
    }

    // The recorder exists before SetUp runs, which matters because no desktop is given out without
    // a drawing object. Declared before mDesktop, it is also destroyed after it.
    vdltest::RecordingDebugObj mDrawing;
    krtDebugDesktop mDesktop;
    int mCloses = 0;
    CWidgetCtrl* mClosed = nullptr;
};

// Counts the events that reach it.
class EventProbe : public CSimpleCtrl {
public:
    // As large as the desktop rectangle, so the positions used in the test all fall inside it.
    EventProbe() { SetSizes({800, 600}); }
    bool OnMouseButtonPressed(const TVector2&, int, const vdl::krt::input::TMouseEvent&) override {
        ++mEvents;
        return false;
    }
    bool OnMouseButtonReleased(const TVector2&, int, const vdl::krt::input::TMouseEvent&) override {
        ++mEvents;
        return false;
    }
    bool OnMouseMove(const TVector2&, const vdl::krt::input::TMouseEvent&) override {
        ++mEvents;
        return false;
    }
    int mEvents = 0;
};

}  // namespace

TEST_F(DskDesktop, OnlyButtonZeroChangesAndMovesPass) {
    EventProbe probe;  // catches every click: each event reaches it once
    Desk().AddChild(&probe);
    mDesktop.OnMouseEvent(Press(10, 10));
    mDesktop.OnMouseEvent(Press(20, 20));  // bit 0 stays set: a second touch
    EXPECT_EQ(probe.mEvents, 1) << "the second press is dropped";
    mDesktop.OnMouseEvent(Move(30, 30));
    mDesktop.OnMouseEvent(Move(31, 31));
    EXPECT_EQ(probe.mEvents, 3) << "moves always pass";
    // Buttons 2 has bit 0 clear, so this is a change from 1 to 0 and it passes. The release after
    // it finds the bit already clear and is dropped, which leaves the count at 4 and not 5.
    mDesktop.OnMouseEvent(desktest::Mouse(vdl::krt::input::MOUSE_EVENT_UP, 1, 1, 2));  // bit 0 clears
    mDesktop.OnMouseEvent(desktest::Mouse(vdl::krt::input::MOUSE_EVENT_UP, 1, 1, 0));
    EXPECT_EQ(probe.mEvents, 4);
    // The probe is a local and dies before TearDown destroys the desktop, so it has to be unlinked
    // here.
    Desk().RemoveChild(&probe);
}

TEST_F(DskDesktop, SetFlagsClearsTheHitTestBit) {
    mDesktop.SetFlags(3);
    // 3 without bit 2 is 1. With that bit a control claims every press inside its rectangle, even
    // when its hook declines.
    EXPECT_EQ(Desk().GetFlags(), 1);
}

TEST_F(DskDesktop, MinimizeAndRestoreOrder) {
    Make("A");
    Make("B");
    Make("C");
    mDesktop.MinimizeAll();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Desk().GetFirstChild(), &Desk().GetMinimizedList()) << "the list itself stays";
    Desk().Maximize(Desk().FindChild("B"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A", "C"})) << "C moved into B's place";
    EXPECT_EQ(Shown(), (std::vector<std::string>{"B"}));
    // The entries are restored from the last to the first, and each window is appended to the
    // children: B is already shown, then C, then A.
    mDesktop.MaximizeAll();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"B", "C", "A"})) << "C is restored before A";
}

TEST_F(DskDesktop, FactoryPositions) {
    krtDebugWidget::TParams params;
    // Both panel factories still have to give a window for a null table and an empty delegate.
    vdl::CPropTable* none = nullptr;
    struct {
        krtDebugWidget widget;
        TVector2 expected;
    } cases[] = {
        {mDesktop.CreateWidget(NString("w"), params), {400, 300}},
        {mDesktop.CreateToolBar(NString("t"), params), {400, 300}},
        {mDesktop.CreateTreeView(NString("v"), params, 0), {80, 300}},
        {mDesktop.CreateStatsPanel(NString("s"), params, 0, none, {}, false), {80, 120}},
        {mDesktop.CreateTweakPanel(NString("p"), params, none, {}, false), {400, 120}},
    };
    // On the 800 by 600 desktop 400 and 300 are the halves, 80 is a tenth of the width and 120 a
    // fifth of the height. No Update has run, so these are the positions the factories set.
    for (auto& c : cases) {
        ASSERT_TRUE(c.widget.IsOk());
        EXPECT_EQ(c.widget.GetWidget()->GetPosRel(), c.expected) << c.widget.GetWidget()->GetCaption();
    }
    // The conversion checks the window's real type and gives an empty handle on a mismatch; Add on
    // that handle returns NO_ITEM. The indexes follow the order of the table above: 2 is the tree
    // view and 1 the tool bar.
    EXPECT_TRUE(vdl::krtDebugWidgetTreeView(cases[2].widget).IsOk());
    EXPECT_FALSE(vdl::krtDebugWidgetTreeView(cases[1].widget).IsOk()) << "a tool bar is no tree view";
    EXPECT_EQ(vdl::krtDebugWidgetTreeView(cases[1].widget).Add("x", nullptr, 0), CTreeViewCtrl::NO_ITEM);
}

TEST_F(DskDesktop, ClearClosesEveryWindowAndKeepsSpareButtons) {
    krtDebugWidget a = Make("A"), b = Make("B"), c = Make("C");
    for (krtDebugWidget* w : {&a, &b, &c}) w->OnCloseDelegate(krtDebugWidget::TOnClose(this, &DskDesktop::OnClose));
    c.Minimize();
    mDesktop.Clear();
    EXPECT_EQ(mCloses, 3) << "every window closed once";
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Desk().GetMinimizedList().GetEntryCount(), 0u);
    // The three spares exceed the single entry the test itself made by minimizing C.
    EXPECT_EQ(Desk().GetMinimizedList().GetSpareCount(), 3u);
}

TEST_F(DskDesktop, CaptionDragIsBoundedByTheParent) {
    krtDebugWidget w = Make("Scene");
    w.SetPos({200, 200});  // clear of the minimized list at the top-left
    mDesktop.Update(0);
    CCaption& caption = w.GetWidget()->GetHeadBar().GetCaption();
    const TVector2 at = caption.GetPosAbs();
    const int x = int(at.x) + 2, y = int(at.y) + 2;
    mDesktop.OnMouseEvent(Press(x, y));
    EXPECT_TRUE(caption.IsDragging());
    // From 200,200 the window follows the pointer by -20 and +3, which gives 180,203.
    mDesktop.OnMouseEvent(Move(x - 20, y + 3));
    EXPECT_EQ(w.GetWidget()->GetPosRel(), TVector2(180, 203));
    mDesktop.OnMouseEvent(Move(x - 5000, y + 3));
    EXPECT_EQ(w.GetWidget()->GetPosRel(), TVector2(0, 203)) << "x stops at 0";
    mDesktop.OnMouseEvent(Move(x + 5000, y + 5000));
    // Only the head bar has to stay inside the parent, so the far limit uses its size; the rest of
    // the window may hang over the edge.
    const TVector2 bar = w.GetWidget()->GetHeadBar().GetSizes();
    EXPECT_EQ(w.GetWidget()->GetPosRel(), TVector2(800 - bar.x, 600 - bar.y)) << "stopped at the parent's bounds";
    // The release lies far outside the caption and still has to reach it, or the drag would never
    // end.
    mDesktop.OnMouseEvent(Release(x + 5000, y + 5000));
    EXPECT_FALSE(caption.IsDragging());
}

TEST_F(DskDesktop, SceneHeadBarLayoutAndColours) {
    krtDebugWidget w = Make("Scene");
    mDesktop.Update(0);
    EXPECT_EQ(w.GetWidget()->GetHeadBar().GetSizes(), TVector2(110, 16));
    w.SetBackgroundColor({0.8f, 0.4f, 0.2f, 1});
    const auto head = w.GetWidget()->GetHeadBar().GetColor();
    // The head bar takes half of each background component, alpha included: 0.8 becomes 0.4 and 1
    // becomes 0.5. Halving a float is exact, so comparing without a tolerance works.
    EXPECT_EQ(std::vector<float>({head.x, head.y, head.z, head.w}), std::vector<float>({0.4f, 0.2f, 0.1f, 0.5f}));
    const auto foot = w.GetWidget()->GetFootBar().GetColor();
    EXPECT_EQ(std::vector<float>({foot.x, foot.y, foot.z, foot.w}), std::vector<float>({1, 1, 0, 1}));
}

TEST_F(DskDesktop, RollingKeepsTheOrderOfHeadContentFoot) {
    krtDebugWidget w = mDesktop.CreateTreeView(NString("T"), {}, 0);
    CWidgetCtrl& widget = *w.GetWidget();
    widget.SetRolled(true);
    EXPECT_FALSE(widget.GetContent()->IsActive());
    // Rolling takes the content out of the sibling chain but keeps the object, so GetContent stays
    // valid while head and foot become neighbours.
    EXPECT_EQ(widget.GetHeadBar().GetNextSibling(), &widget.GetFootBar());
    widget.SetRolled(false);
    EXPECT_EQ(widget.GetHeadBar().GetNextSibling(), widget.GetContent());
    // Unrolling has to put the content back between the bars. Appending it would place it after
    // the foot bar, and the layout follows the child order.
    EXPECT_EQ(widget.GetContent()->GetNextSibling(), &widget.GetFootBar());
}

TEST_F(DskDesktop, CloseButtonClosesOnceAndFreesAfterTheHandler) {
    krtDebugWidget w = Make("Scene");
    CWidgetCtrl* widget = w.GetWidget();
    w.OnCloseDelegate(krtDebugWidget::TOnClose(this, &DskDesktop::OnClose));
    Click(widget->GetHeadBar().GetCloseButton());  // ASan reports a use after free if freed inside the handler
    EXPECT_EQ(mCloses, 1);
    EXPECT_EQ(mClosed, widget) << "the delegate got a handle on the closing window";
    EXPECT_TRUE(Shown().empty());
    // The window has already left the desktop; a further update and frame must neither reach it
    // nor call the delegate again.
    mDesktop.Update(0);
    mDesktop.Render();
    EXPECT_EQ(mCloses, 1);
}

TEST_F(DskDesktop, ClosingAMinimizedWindowDropsItsEntry) {
    krtDebugWidget a = Make("A"), b = Make("B");
    a.Minimize();
    b.Minimize();
    // Destroying a minimized window has to remove its entry as well. An entry left behind would
    // point to a freed window, which MaximizeAll would then try to show.
    a.Destroy();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"B"}));
    mDesktop.MaximizeAll();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"B"}));
}

TEST_F(DskDesktop, FindChildAndFootButtons) {
    krtDebugWidget a = Make("A", 31);
    // The handle is a temporary, yet the window lives on: handles do not own their windows, the
    // desktop does.
    Make("B", 15).Minimize();
    EXPECT_EQ(Desk().FindChild("A"), a.GetWidget());
    EXPECT_NE(Desk().FindChild("B"), nullptr) << "minimized windows are found too";
    EXPECT_EQ(Desk().FindChild("none"), nullptr);
    EXPECT_TRUE(a.AddFootButton("ok", {}, nullptr));
    // Captions need not be unique. Two buttons named "ok" exist from here on, and one removal
    // takes away one of them, leaving a count of 1.
    EXPECT_TRUE(a.AddFootButton("ok", {}, nullptr));
    EXPECT_FALSE(krtDebugWidget(Desk().FindChild("B")).AddFootButton("ok", {}, nullptr)) << "no foot-buttons style";
    EXPECT_TRUE(a.RemoveFootButton("ok"));
    EXPECT_EQ(a.GetWidget()->GetFootBar().GetButtonCount(), 1u) << "only the first one went";
    EXPECT_FALSE(a.RemoveFootButton("none"));
}

TEST_F(DskDesktop, DestroyClosesEveryWindowAndForgetsTheDesktop) {
    krtDebugWidget a = Make("A"), b = Make("B");
    a.OnCloseDelegate(krtDebugWidget::TOnClose(this, &DskDesktop::OnClose));
    b.OnCloseDelegate(krtDebugWidget::TOnClose(this, &DskDesktop::OnClose));
    b.Minimize();
    EXPECT_TRUE(mDesktop.Destroy());
    EXPECT_EQ(mCloses, 2) << "shown and minimized windows close";
    // The fixture's handle is replaced so that TearDown destroys the new desktop and not the old
    // one again.
    mDesktop = vdl::krtGetDebugDesktop();
    EXPECT_TRUE(mDesktop.IsOk()) << "a new desktop, not the destroyed one";
    EXPECT_TRUE(Shown().empty());
}

namespace {

// A tweak panel owner that closes its own window from the panel's update.
struct ClosingOwner {
    bool OnTweak(vdl::CPropTable&) {
        ++mCalls;
        // Runs inside the desktop's Update, while the panel that makes the call is still in use
        // further up the stack.
        mWindow.Destroy();
        return true;
    }
    krtDebugWidget mWindow;
    int mCalls = 0;
};

}  // namespace

TEST_F(DskDesktop, WindowClosedDuringTheUpdateIsFreedAfterIt) {
    vdl::CPropTable table;
    ClosingOwner owner;
    Make("before");
    // The handle is filled in after the factory returns, so the delegate must not fire during
    // creation; it would then have no window to close. The windows on either side check that the
    // walk over the children survives losing the one in the middle.
    owner.mWindow = mDesktop.CreateTweakPanel(NString("panel"), {}, &table,
                                              krtDebugDesktop::TOnTweak(&owner, &ClosingOwner::OnTweak), false);
    Make("after");
    mDesktop.Update(0);  // ASan reports a use after free if the window went inside the update
    EXPECT_EQ(owner.mCalls, 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"before", "after"}));
    mDesktop.Update(0);
    // The count stays at 1 because a closed panel must get no further updates, even though its
    // owner is still alive.
    EXPECT_EQ(owner.mCalls, 1);
}

// A plain TEST, not the fixture, so no recorder exists here. Calls on empty handles must report
// failure through their result instead of crashing.
TEST(DskDesktopHandle, NoDrawingObjectNoDesktop) {
    EXPECT_FALSE(vdl::krtGetDebugDesktop().IsOk());
    krtDebugDesktop none;
    EXPECT_FALSE(none.CreateWidget(NString("x"), {}).IsOk());
    EXPECT_FALSE(none.Render());
    EXPECT_FALSE(krtDebugWidget().Destroy());
}

namespace {

struct ExpectedCall {
    std::string mOp;
    std::vector<float> mValues;
    std::string mText;
};

// The hand-made table: "box" rows are DrawBox2D calls, "text" rows DrawText
// calls (uncentred, size 1).
std::vector<ExpectedCall> LoadFrameTable(const std::string& path) {
    // A missing file simply gives an empty list, so the caller has to check the size. A row such
    // as "text 1 2 | 3 | a" becomes the text "a" and the values 1, 2, 0, 3, 1.
    std::vector<ExpectedCall> calls;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        ExpectedCall call;
        const size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        std::string rest = line.substr(space + 1);
        // The text follows the last separator and may contain spaces, which is why it is cut off
        // before the rest is split into numbers.
        const size_t lastBar = rest.rfind(" | ");
        if (kind == "text") {
            call.mText = rest.substr(lastBar + 3);
            rest = rest.substr(0, lastBar);
        }
        std::istringstream numbers(rest);
        std::string token;
        while (numbers >> token) {
            if (token != "|") call.mValues.push_back(std::stof(token));
        }
        if (kind == "text") {
            call.mOp = "DrawText2";
            // The recorder stores the centring flag and the size among the values, while the table
            // leaves them out. The insert needs at least two numbers, the position, in front of
            // it.
            call.mValues.insert(call.mValues.begin() + 2, 0.0f);  // not centred
            call.mValues.push_back(1.0f);                          // size
        } else {
            call.mOp = "DrawBox2D";
        }
        calls.push_back(call);
    }
    return calls;
}

}  // namespace

TEST_F(DskDesktop, OneFrameMatchesTheLayoutTable) {
    const std::vector<ExpectedCall> expected =
        LoadFrameTable(std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/desktop_frame.txt");
    ASSERT_EQ(expected.size(), 47u) << "the fixture was read whole";
    krtDebugWidget::TParams params;
    params.mFlags = 15;
    params.mColor = {0.2f, 0.4f, 0.6f, 1};
    vdl::krtDebugWidgetTreeView tree = mDesktop.CreateTreeView(NString("Tree"), params, 0);
    tree.Add("a", nullptr, 0);
    // Comes before the property definition and the table are used; the matching End comes after
    // the windows are closed.
    ASSERT_TRUE(vdl::krt::PropRegistryInit());
    vdl::CPropTable table;
    ASSERT_EQ(table.Add(vdl::PropDefOf<int>("n"), 5), 0u);
    mDesktop.CreateTweakPanel(NString("Tweaks"), params, &table, {}, false);
    mDesktop.Update(0);
    // Drops whatever was recorded during setup, so that the calls compared below come from this
    // one frame.
    mDrawing.mCalls.clear();
    mDesktop.Render();
    // The panel refers to `table`, a local that is gone before TearDown, so the windows are closed
    // here. It also comes before the asserts, which return early on failure; the recorded calls
    // are unaffected because the fixture holds them.
    mDesktop.Clear();
    vdl::krt::PropRegistryEnd();
    ASSERT_EQ(mDrawing.mCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const vdltest::TDebugCall& call = mDrawing.mCalls[i];
        EXPECT_EQ(call.mOp, expected[i].mOp) << "call " << i;
        EXPECT_EQ(call.mText, expected[i].mText) << "call " << i;
        // Fatal, because the loop below indexes both lists with the same number.
        ASSERT_EQ(call.mValues.size(), expected[i].mValues.size()) << "call " << i;
        for (size_t v = 0; v < call.mValues.size(); ++v) {
            // The table holds decimal text, so rounding is allowed for.
            EXPECT_NEAR(call.mValues[v], expected[i].mValues[v], 1e-5f) << "call " << i << " value " << v;
        }
    }
}
