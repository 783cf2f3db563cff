/*
 * Exercises the control classes directly, without a desktop: hit tests, focus, drawing, layouts
 * and child ownership. The tests send synthetic events into a control or its container, then read
 * the return value, the hook counters of ProbeCtrl and the links between parent, children and
 * siblings. A last group compares a container with a simple list model over random operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "DeskTestSupport.h"
#include "krt/dbg/dsk/CComplexCtrl.h"
#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/dsk/ILayoutCtrl.h"
#include "vdltest/RecordingDebugObj.h"

using namespace vdl::krt::dbg::dsk;
using desktest::Move;
using desktest::Press;
using desktest::Release;
using TVector2 = ICtrl::TVector2;

namespace {

// Counts its hooks and focus changes; the hooks report `mHandles`.
class ProbeCtrl : public CSimpleCtrl {
public:
    // The last two arguments are a size, not a corner: (10, 20, 30, 40) reaches to x 40 and y 60.
    ProbeCtrl(float x, float y, float w, float h) {
        SetPosRel(TVector2(x, y));
        SetSizes(TVector2(w, h));
    }
    bool OnMouseButtonPressed(const TVector2&, int, const vdl::krt::input::TMouseEvent&) override {
        ++mPresses;
        return mHandles;
    }
    bool OnMouseButtonReleased(const TVector2&, int, const vdl::krt::input::TMouseEvent&) override {
        ++mReleases;
        return mHandles;
    }
    bool OnMouseMove(const TVector2&, const vdl::krt::input::TMouseEvent&) override {
        ++mMoves;
        return mHandles;
    }
    void OnFocusLost() override {
        ++mFocusLosses;
        // Forwarding keeps the focus state that HasFocus reports the same as for a plain
        // CSimpleCtrl; the override adds just the count.
        CSimpleCtrl::OnFocusLost();
    }
    bool mHandles = false;
    int mPresses = 0;
    int mReleases = 0;
    int mMoves = 0;
    int mFocusLosses = 0;
};

}  // namespace

TEST(DskSimpleCtrl, HitTestIsInclusiveOnAllFourEdges) {
    ProbeCtrl ctrl(10, 20, 30, 40);
    struct {
        int x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {40, 60, true}, {40, 20, true}, {10, 60, true},
                 {9, 30, false}, {41, 30, false}, {20, 19, false}, {20, 61, false}};
    // The hook declines, so the return value is the hit test alone. The rectangle spans x 10 to 40
    // and y 20 to 60 with both ends inside; one step further, such as x 9 or y 61, is outside.
    for (const auto& c : cases) {
        EXPECT_EQ(ctrl.OnMouseEvent(Move(c.x, c.y)), c.inside) << c.x << "," << c.y;
    }
}

TEST(DskSimpleCtrl, Flags2CatchesClicksWhileTheHooksDecline) {
    ProbeCtrl ctrl(0, 0, 10, 10);
    EXPECT_TRUE(ctrl.OnMouseEvent(Press(5, 5))) << "flags 2: a press inside is handled";
    EXPECT_EQ(ctrl.mPresses, 1);
    EXPECT_FALSE(ctrl.OnMouseEvent(Press(50, 5))) << "outside and the hook declines";
    EXPECT_EQ(ctrl.mPresses, 2) << "the hook runs outside the rectangle too";
    ctrl.SetFlags(0);
    EXPECT_FALSE(ctrl.OnMouseEvent(Press(5, 5))) << "flags 0: only the hook's result counts";
    ctrl.mHandles = true;
    EXPECT_TRUE(ctrl.OnMouseEvent(Press(50, 5)));
    ctrl.SetActive(false);
    EXPECT_FALSE(ctrl.OnMouseEvent(Press(50, 5))) << "inactive: no hook";
    // Four presses reached the hook: inside and outside with flags 2, inside with flags 0, and
    // outside with mHandles set. The inactive one added nothing.
    EXPECT_EQ(ctrl.mPresses, 4);
}

TEST(DskSimpleCtrl, DrawsTheFocusFrameUnderItsFill) {
    vdltest::RecordingDebugObj drawing;
    ProbeCtrl ctrl(10, 10, 20, 5);
    ctrl.SetFlags(3);
    ctrl.SetColor({0.5f, 0.5f, 0.5f, 1});
    ctrl.OnFocusGained();
    EXPECT_TRUE(ctrl.Draw(&drawing));
    ASSERT_EQ(drawing.mCalls.size(), 2u);
    // The frame is the control's rectangle grown by 2 on each side: 10,10 to 30,15 becomes 8,8 to
    // 32,17, in white. It has to be drawn first, because the fill then covers its middle and
    // leaves a border; in the other order the frame would hide the fill.
    EXPECT_EQ(drawing.mCalls[0].mValues, (std::vector<float>{8, 8, 32, 17, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(drawing.mCalls[1].mValues, (std::vector<float>{10, 10, 30, 15, 0, 0, 0, 0, .5f, .5f, .5f, 1}));
    ctrl.SetVisible(false);
    EXPECT_FALSE(ctrl.Draw(&drawing));
    EXPECT_EQ(drawing.mCalls.size(), 2u) << "an invisible control draws nothing";
}

TEST(DskComplexCtrl, PressMovesTheFocusEvenWhenTheChildDeclines) {
    CComplexCtrl parent;
    parent.SetSizes({100, 100});
    ProbeCtrl a(0, 0, 10, 10), b(20, 0, 10, 10);
    // With flags 0 and declining hooks neither child handles a press, so the focus changes below
    // can't depend on a handled result.
    a.SetFlags(0);
    b.SetFlags(0);
    parent.AddChild(&a);
    parent.AddChild(&b);
    parent.OnMouseEvent(Press(5, 5));
    EXPECT_EQ(parent.GetFocusedChild(), &a);
    EXPECT_TRUE(a.HasFocus());
    parent.OnMouseEvent(Press(25, 5));
    EXPECT_EQ(parent.GetFocusedChild(), &b) << "b takes the focus though it did not handle the press";
    EXPECT_EQ(a.mFocusLosses, 1);
    EXPECT_FALSE(a.HasFocus());
    parent.OnMouseEvent(Press(80, 80));
    EXPECT_EQ(parent.GetFocusedChild(), &b) << "a press outside every child keeps the focus";
    // After the press at 25,5 the container sends this move to b although 90,90 lies far outside
    // it, and a, without focus, gets nothing.
    parent.OnMouseEvent(Move(90, 90));
    EXPECT_EQ(b.mMoves, 1) << "the focused child sees events outside its rectangle";
    EXPECT_EQ(a.mMoves, 0);
    EXPECT_TRUE(parent.RemoveChild(&b));
    // The container must drop its focus pointer together with the child, or later events would go
    // to a control that is no longer in the tree.
    EXPECT_EQ(parent.GetFocusedChild(), nullptr);
    EXPECT_EQ(b.mFocusLosses, 0) << "removal does not call OnFocusLost";
    EXPECT_FALSE(parent.RemoveChild(&b)) << "no longer a child";
    EXPECT_EQ(b.GetParent(), nullptr);
}

TEST(DskComplexCtrl, InactiveContainerIgnoresInputButLayoutStillRuns) {
    CVerticalLayoutCtrl layout;
    ProbeCtrl a(0, 0, 40, 12), b(0, 0, 60, 16);
    layout.AddChild(&a);
    layout.AddChild(&b);
    layout.SetActive(false);
    EXPECT_FALSE(layout.OnMouseEvent(Press(1, 1)));
    EXPECT_FALSE(layout.OnKeyboardEvent(desktest::Key(1, 65)));
    EXPECT_EQ(a.mPresses, 0);
    EXPECT_FALSE(layout.Update(0.1));
    // The width is that of the widest child, 60, and the height is 12 + 3 + 16 = 31, where 3 is
    // the default gap between children. Update returns false here, so its result does not tell
    // whether the layout ran.
    EXPECT_EQ(layout.GetSizes(), TVector2(60, 31)) << "laid out while inactive";
}

TEST(DskComplexCtrl, InvisibleContainerDrawsNothingButTakesInput) {
    vdltest::RecordingDebugObj drawing;
    CComplexCtrl parent;
    parent.SetSizes({50, 50});
    ProbeCtrl a(0, 0, 10, 10);
    parent.AddChild(&a);
    parent.SetVisible(false);
    EXPECT_FALSE(parent.Draw(&drawing));
    EXPECT_TRUE(drawing.mCalls.empty());
    EXPECT_TRUE(parent.OnMouseEvent(Press(5, 5)));
    EXPECT_EQ(a.mPresses, 1);
}

TEST(DskLayout, VerticalAndFrameLayouts) {
    struct {
        const char* name;
        ILayoutCtrl* layout;
        TVector2 second;
        TVector2 size;
        TVector2 pos1, pos2, size1, size2;
    } cases[] = {
        {"vertical", new CVerticalLayoutCtrl, {60, 16}, {60, 31}, {0, 0}, {0, 15}, {60, 12}, {60, 16}},
        {"frame", new CFrameLayoutCtrl, {60, 8}, {60, 12}, {0, 0}, {0, 0}, {40, 12}, {60, 8}},
    };
    // The vertical layout stacks: b starts at 12 + 3 = 15 and both children are widened to 60. The
    // frame layout overlays: both sit at 0,0 with their own sizes, and the container takes the
    // larger value on each axis, 60 by 12. The probes start at 5,5 to show that Update overwrites
    // their positions.
    for (auto& c : cases) {
        ProbeCtrl a(5, 5, 40, 12), b(5, 5, c.second.x, c.second.y);
        c.layout->AddChild(&a);
        c.layout->AddChild(&b);
        c.layout->Update(0);
        EXPECT_EQ(c.layout->GetSizes(), c.size) << c.name;
        EXPECT_EQ(a.GetPosRel(), c.pos1) << c.name;
        EXPECT_EQ(b.GetPosRel(), c.pos2) << c.name;
        EXPECT_EQ(a.GetSizes(), c.size1) << c.name;
        EXPECT_EQ(b.GetSizes(), c.size2) << c.name;
        // The probes belong to this loop body and the layout is deleted before they go, so they
        // are unlinked first; otherwise they would keep a parent pointer to freed memory.
        c.layout->RemoveChild(&a);
        c.layout->RemoveChild(&b);
        delete c.layout;
    }
}

TEST(DskLayout, LeadingMarginCountsTwiceInTheContainerSize) {
    CVerticalLayoutCtrl layout;
    layout.SetMargins({10, 0}, {0, 0});
    ProbeCtrl a(0, 0, 50, 10);
    layout.AddChild(&a);
    layout.Update(0);
    EXPECT_EQ(a.GetPosRel(), TVector2(10, 0));
    // The margin of 10 first widens the child from 50 to 60 and then shifts it, so it ends at 10 +
    // 60 = 70, which is also the container's width. Counting the margin once would give 60.
    EXPECT_EQ(a.GetSizes(), TVector2(60, 10));
    EXPECT_EQ(layout.GetSizes(), TVector2(70, 10));
}

// Random add, remove, focus and press sequences against a plain list model of
// the child list and the focused child.
TEST(DskComplexCtrl, RandomSequencesMatchAListModel) {
    // A fixed seed, with plain remainders in place of library distributions, replays the same
    // sequence on each run, so a reported round and step can be reproduced.
    std::mt19937 random(73);
    for (int round = 0; round < 20; ++round) {
        CComplexCtrl parent;
        parent.SetSizes({200, 20});
        std::vector<ProbeCtrl*> pool;
        // Each probe covers 15 of its 20 units, so x from 16 to 19 hits none of them and must
        // leave the focus alone. No two probes overlap, which keeps the expected focus independent
        // of the child order.
        for (int i = 0; i < 8; ++i) pool.push_back(new ProbeCtrl(float(i * 20), 0, 15, 15));
        std::vector<ProbeCtrl*> model;
        ProbeCtrl* focused = nullptr;
        for (int step = 0; step < 300; ++step) {
            ProbeCtrl* c = pool[random() % pool.size()];
            const bool listed = std::find(model.begin(), model.end(), c) != model.end();
            switch (random() % 3) {
                case 0:
                    if (!listed) {
                        ASSERT_TRUE(parent.AddChild(c));
                        model.push_back(c);
                    }
                    break;
                case 1:
                    // Removing a control that is not in the list is part of the test and has to
                    // return false without changing anything.
                    ASSERT_EQ(parent.RemoveChild(c), listed);
                    if (listed) {
                        model.erase(std::find(model.begin(), model.end(), c));
                        if (focused == c) focused = nullptr;
                    }
                    break;
                default: {
                    const int x = int(random() % 200);
                    parent.OnMouseEvent(Press(x, 5));
                    for (ProbeCtrl* m : model) {
                        // Same inclusive edges as the control's own hit test. Only listed probes
                        // are searched, so a press where a removed one stood keeps the old focus.
                        if (m->GetPosAbs().x <= x && x <= m->GetPosAbs().x + 15) {
                            focused = m;
                            break;
                        }
                    }
                    break;
                }
            }
            std::vector<ICtrl*> actual;
            // Walking the sibling links checks order as well as membership: the model appends on
            // add and closes the gap on removal, and the container must match it.
            for (ICtrl* child = parent.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
                actual.push_back(child);
                ASSERT_EQ(child->GetParent(), &parent);
            }
            ASSERT_EQ(actual, std::vector<ICtrl*>(model.begin(), model.end())) << "round " << round << " step " << step;
            ASSERT_EQ(parent.GetFocusedChild(), focused) << "round " << round << " step " << step;
        }
        while (parent.GetFirstChild() != nullptr) parent.RemoveChild(parent.GetFirstChild());
        // The container was emptied just before, so no probe is deleted while it is still linked.
        for (ProbeCtrl* c : pool) delete c;
    }
}

TEST(DskComplexCtrl, OwningContainerFreesItsChildren) {
    CVerticalLayoutCtrl* layout = new CVerticalLayoutCtrl;
    layout->SetOwnsChildren(true);
    // The container will delete these children itself, so they have to come from the heap; a probe
    // on the stack must not be added to an owning container.
    layout->AddChild(NewCtrl<CSimpleCtrl>());
    layout->AddChild(NewCtrl<CSimpleCtrl>());
    delete layout;  // ASan reports a leak or a bad free if this goes wrong
    SUCCEED();
}
