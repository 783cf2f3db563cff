// The frame, hierarchy, visual and animation inspectors on a small demo
// scene, driven through the debug desktop as a host would.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "GfxResText.h"
#include "anm/CAnimPlayer.h"
#include "gfx/CDbgRecords.h"
#include "gfx/CScnFrame.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
#include "krt/dbg/dsk/CDesktopCtrl.h"
#include "krt/dbg/dsk/CTreeViewCtrl.h"
#include "krt/dbg/dsk/CWidgetCtrl.h"
#include "krt/input/TInputEvent.h"
#include "vdltest/RecordingDebugObj.h"

using vdl::CPropTable;
using vdl::GVec3;
using vdl::gfxScnFrame;
using vdl::krtDebugDesktop;
using vdl::krtDebugWidget;
using vdl::gfx::CFrameDbgInfo;
using vdl::gfx::CScnFrame;
using vdl::gfx::CWorld;
using vdl::krt::dbg::dsk::CButtonCtrl;
using vdl::krt::dbg::dsk::CWidgetCtrl;
using vdl::krt::dbg::dsk::ICtrl;

namespace {

// The tree is Scene > (A > A1, B > Cam). Cam is the one node that is not an object, which lets the
// tests check that object edits pass cameras by. Names are unique, because the tests look frames
// up by name.
const char* const kScene = R"(
{ .Scene { .Type Object
    .Childs {
      .A { .Type Object .Childs { .A1 { .Type Object } } }
      .B { .Type Object .Childs { .Cam { .Type Camera .properties { .fov 0.9 .near 0.1 .far 50. } } } } } } }
)";

// A visual with nothing to draw and nothing to export.
class DemoVisual : public vdl::gfx::CVisual {
public:
    DemoVisual() : CVisual(nullptr) {}
    TName GetType() const override { return TName("Demo"); }
    // Returns a pointer into this visual, so it is valid as long as the visual lives.
    const GVec3<float>* GetBBox() const override { return mBox; }
    const vdl::gfx::TBoundingSphere<float>* GetBSphere() const override { return &mSphere; }
    GVec3<float> mBox[2] = {GVec3<float>(-1, -1, -1), GVec3<float>(1, 1, 1)};
    vdl::gfx::TBoundingSphere<float> mSphere{};
};

// Aims at the middle of the control in desktop coordinates: a control at (100, 50) sized 40 x 20
// gives (120, 60). The position is read at the time of the call, so the control must have been
// laid out before.
vdl::krt::input::TMouseEvent MouseAt(uint32_t kind, const ICtrl& ctrl, uint32_t buttons) {
    vdl::krt::input::TMouseEvent event{};
    event.mType = vdl::krt::input::INPUT_EVENT_MOUSE;
    event.mKind = kind;
    event.mX = int(ctrl.GetPosAbs().x + ctrl.GetSizes().x / 2);
    event.mY = int(ctrl.GetPosAbs().y + ctrl.GetSizes().y / 2);
    event.mButtons = buttons;
    return event;
}

// Builds the demo scene in its own world and opens a 1024 x 768 debug desktop for the inspectors'
// windows. Members are destroyed in reverse order, so the root handle goes before the world, and
// the world before the resource it was created from.
class Inspector : public testing::Test {
protected:
    void SetUp() override {
        mRes = gfxtest::ResFromText(kScene);
        ASSERT_TRUE(mRes);
        mDesktop = vdl::krtGetDebugDesktop();
        ASSERT_TRUE(mDesktop.IsOk());
        mDesktop.SetRectangle({0, 0}, {1024, 768});
        // The lock on the whole text is indexed by name to reach the Scene record, which is what
        // the entity is created from.
        mRoot = gfxScnFrame(mWorld.CreateEntity(CScnFrame::TName("Scene"),
                                                vdl::res::CResLock(mRes.get())(CScnFrame::TName("Scene")), nullptr,
                                                false));
        ASSERT_FALSE(mRoot.IsEmpty());
    }
    // The inspectors keep windows on the desktop, so they are destroyed while it still exists. The
    // calls are made whatever the test opened, so they have to accept frames that have no
    // inspector.
    void TearDown() override {
        mRoot.Get()->DestroyDbgInspector();
        mRoot.Get()->DestroyDbgInfo();
        for (const char* name : {"A", "A1", "B"}) {
            // Looked up by name from the root, so frames a test has moved to another parent are
            // still found.
            CScnFrame* frame = Find(name);
            frame->DestroyDbgInspector();
            frame->DestroyDbgInfo();
        }
        mDesktop.Destroy();
    }

    // Searches the whole tree below the root, so A1 and Cam are found although they are not direct
    // children.
    CScnFrame* Find(const char* name) { return mRoot.FindChild(name, true).Get(); }
    // Clicks `button` through the desktop after a layout pass.
    void Click(CButtonCtrl& button) {
        // MouseAt reads the button's position, which is current only after this update. It reads
        // it again for the release, so the button has to survive its own press.
        mDesktop.Update(0);
        mDesktop.OnMouseEvent(MouseAt(vdl::krt::input::MOUSE_EVENT_DOWN, button, 1));
        mDesktop.OnMouseEvent(MouseAt(vdl::krt::input::MOUSE_EVENT_UP, button, 0));
    }
    // The windows shown whose content is a tweak panel captioned `caption`.
    int TweakPanels(const char* caption) {
        int count = 0;
        for (ICtrl* c = mDesktop.GetDesktop()->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            auto* w = dynamic_cast<CWidgetCtrl*>(c);
            // The caption alone is not enough, because a frame's other windows may carry the same
            // name. The conversion gives a usable panel just for windows whose content is a tweak
            // panel.
            if (w != nullptr && std::string(w->GetCaption()) == caption &&
                vdl::krtDebugWidgetTweakPanel(krtDebugWidget(w)).IsOk()) {
                ++count;
            }
        }
        return count;
    }
    // Expands the named items of a tree window by clicking their names, in order.
    void Expand(const krtDebugWidget& window, std::initializer_list<const char*> names) {
        auto* tree = dynamic_cast<vdl::krt::dbg::dsk::CTreeViewCtrl*>(window.GetWidget()->GetContent());
        for (const char* name : names) {
            // "<root>" stands for item 0, the tree's own root. Other names are searched from
            // there.
            const uint32_t id = std::string(name) == "<root>" ? 0u : tree->FindByName(name, 0);
            Click(tree->ItemOf(id)->GetNameButton());
            // A failed assertion leaves this helper but not the calling test, which goes on with
            // the tree partly expanded.
            ASSERT_FALSE(tree->ItemOf(id)->IsCollapsed()) << name;
        }
    }
    // The extra button `text` of the tree node named `name`.
    CButtonCtrl* NodeButton(const krtDebugWidget& window, const char* name, const char* text) {
        auto* tree = dynamic_cast<vdl::krt::dbg::dsk::CTreeViewCtrl*>(window.GetWidget()->GetContent());
        uint32_t id = tree->FindByName(name, 0);
        // A name the tree does not know falls back to the root item, so a misspelt name may return
        // one of the root's buttons instead of null.
        vdl::krt::dbg::dsk::CTreeItemCtrl* item = id == 0xFFFFFFFFu ? tree->GetRoot() : tree->ItemOf(id);
        // The extra buttons are siblings that follow the name button, so the walk starts behind it
        // and the name itself can't match.
        for (ICtrl* c = item->GetNameButton().GetNextSibling(); c != nullptr; c = c->GetNextSibling()) {
            auto* button = dynamic_cast<CButtonCtrl*>(c);
            if (button != nullptr && std::string(button->GetText()) == text) return button;
        }
        return nullptr;
    }

    vdltest::RecordingDebugObj mDrawing;
    std::unique_ptr<vdl::res::CUnmanagedRes> mRes;
    CWorld mWorld;
    krtDebugDesktop mDesktop;
    gfxScnFrame mRoot;
};

}  // namespace

// Checks how the flag word is split into rows. In 0x20000005 the low digit is binary 0101, so
// visible (bit 0) and receiver (bit 2) are on and caster (bit 1) is off, while the top four bits
// give layer 2. The flags are set before the info is created because this test runs no desktop
// update that would refresh the rows.
TEST_F(Inspector, ObjectFlagsAndLayerShowAsRows) {
    CScnFrame* root = mRoot.Get();
    root->mFlags = 0x20000005u;  // bits 0 and 2, layer 2
    CFrameDbgInfo* info = root->CreateDbgInfo();
    CPropTable& table = info->GetTable();
    struct {
        CFrameDbgInfo::ESlot slot;
        bool expected;
    } rows[] = {{CFrameDbgInfo::SLOT_VISIBLE, true},
                {CFrameDbgInfo::SLOT_CASTER, false},
                {CFrameDbgInfo::SLOT_RECEIVER, true},
                {CFrameDbgInfo::SLOT_CULLABLE, false}};
    for (const auto& row : rows) {
        EXPECT_EQ(table.GetValue<bool>(uint32_t(info->GetEntry(row.slot))), row.expected) << row.slot;
    }
    EXPECT_EQ(table.GetValue<unsigned>(uint32_t(info->GetEntry(CFrameDbgInfo::SLOT_LAYER))), 2u);
    EXPECT_EQ(TweakPanels("Scene"), 1);
    // Nothing plays: the animation group holds the empty values.
    const uint32_t samples = table.Find(CPropTable::TName("Num Samples"), vdl::CPropTypeBuilder<unsigned>::Type());
    ASSERT_NE(samples, CPropTable::INVALID_PROPERTY) << "the hierarchy animation is exported";
    EXPECT_EQ(table.GetValue<unsigned>(samples), 0u);
    EXPECT_NE(root->AsObj()->GetController(), nullptr) << "inspecting gives the object a default controller";
}

// Edits travel from a row to the root's flags and on to the objects below it when the desktop
// updates. Changes made to the flags directly travel back to the row the same way.
TEST_F(Inspector, LayerAndVisibleEditsReachTheObjectsBelow) {
    CScnFrame* root = mRoot.Get();
    CScnFrame* cam = Find("Cam");
    ASSERT_NE(cam, nullptr);
    // Kept to prove later that no edit touched the camera, although it sits below B, which does
    // take them.
    const uint32_t camFlags = cam->mFlags;
    root->mFlags = 0x20000005u;
    CFrameDbgInfo* info = root->CreateDbgInfo();
    CPropTable& table = info->GetTable();
    const uint32_t layer = uint32_t(info->GetEntry(CFrameDbgInfo::SLOT_LAYER));
    // The layer has four bits, so 18 (binary 10010) keeps its low four and becomes 2. Going
    // through 7 first makes the step to 2 a real change, as the root starts on layer 2.
    for (auto edit : {std::make_pair(7u, 7u), std::make_pair(18u, 2u)}) {
        table.SetValue(layer, edit.first);  // what the row's buttons do
        mDesktop.Update(0);
        for (const char* name : {"A", "A1", "B"}) {
            EXPECT_EQ(Find(name)->mFlags >> 28, edit.second) << name << " after layer " << edit.first;
        }
        // For layer 7 the whole word must be 0x70000005: new top four bits, with the low bits as
        // they were.
        EXPECT_EQ(root->mFlags, (edit.second << 28) | 0x5u) << "other bits stay";
        EXPECT_EQ(table.GetValue<unsigned>(layer), edit.second) << "the row shows what was applied";
    }
    table.SetValue(uint32_t(info->GetEntry(CFrameDbgInfo::SLOT_VISIBLE)), false);
    mDesktop.Update(0);
    EXPECT_EQ(root->mFlags & 1u, 0u);
    EXPECT_EQ(Find("A1")->mFlags & 1u, 0u);
    EXPECT_EQ(cam->mFlags, camFlags) << "cameras are not objects: untouched";
    root->mFlags |= 1u;  // the game changes the flags: shown at the next update
    mDesktop.Update(0);
    EXPECT_TRUE(table.GetValue<bool>(uint32_t(info->GetEntry(CFrameDbgInfo::SLOT_VISIBLE))));
}

// The position row only displays. A typed value lasts until the next update writes the frame's own
// position over it.
TEST_F(Inspector, PositionEditIsOverwrittenAtTheNextUpdate) {
    CScnFrame* a1 = Find("A1");
    CFrameDbgInfo* info = a1->CreateDbgInfo();
    CPropTable& table = info->GetTable();
    const uint32_t position = uint32_t(info->GetEntry(CFrameDbgInfo::SLOT_POSITION));
    const GVec3<float> live = table.GetValue<GVec3<float>>(position);
    table.SetValue(position, GVec3<float>(9, 9, 9));
    mDesktop.Update(0);
    EXPECT_EQ(table.GetValue<GVec3<float>>(position), live);
}

// Walks through the hierarchy window's life: listing, rebuilding after a relink, opening a child
// window, opening a panel, closing. The steps build on each other, so their order matters.
TEST_F(Inspector, HierarchyTreeOrderAndButtons) {
    CScnFrame* root = mRoot.Get();
    root->CreateDbgInspector();
    vdl::gfx::CFrameDbgInspector* inspector = root->GetDbgInspector();
    std::vector<std::string> order;
    for (uint32_t i = 0; i < inspector->GetListedCount(); ++i) order.push_back(inspector->GetListed(i)->GetName().GetText());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "A1", "B", "Cam"})) << "depth first, siblings in order";
    auto tree = vdl::krtDebugWidgetTreeView(inspector->GetWindow());
    // A tree item's user data is its index in the inspector's list, stored as a pointer. A1 is
    // second in A, A1, B, Cam, hence 1.
    EXPECT_EQ(tree.FindByUserData(reinterpret_cast<void*>(uintptr_t(1)), 0), tree.FindByName("A1", 0));

    // ">" on the root rebuilds the tree from its own button (the old window
    // goes once the click returns).
    Find("B")->Link(Find("A1"));  // the hierarchy changed since
    // Copies the handle, because the inspector gets another window on rebuild and the two are
    // compared afterwards. The inspector object itself stays the same.
    const krtDebugWidget before = inspector->GetWindow();
    Expand(before, {"<root>"});
    Click(*NodeButton(before, "Scene", ">"));
    EXPECT_FALSE(inspector->GetWindow() == before);
    order.clear();
    for (uint32_t i = 0; i < inspector->GetListedCount(); ++i) order.push_back(inspector->GetListed(i)->GetName().GetText());
    // A1 was linked to B after Cam was already there, so it is now listed last, behind its new
    // sibling.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "Cam", "A1"}));

    // ">" on a child opens a second window rooted there.
    Expand(inspector->GetWindow(), {"<root>", "Scene"});
    // The rebuilt window has a new tree, so it had to be expanded again before the buttons of A
    // could be clicked.
    Click(*NodeButton(inspector->GetWindow(), "A", ">"));
    ASSERT_NE(Find("A")->GetDbgInspector(), nullptr);
    EXPECT_TRUE(Find("A")->GetDbgInspector()->GetWindow().IsOk());
    EXPECT_TRUE(inspector->GetWindow().IsOk()) << "the first window stays";

    // "+" twice opens one panel.
    Click(*NodeButton(inspector->GetWindow(), "B", "+"));
    Click(*NodeButton(inspector->GetWindow(), "B", "+"));
    EXPECT_EQ(TweakPanels("B"), 1);

    // Closing the child's window from its own close button drops its inspector
    // (moved first: new windows open over the first one, which takes presses).
    krtDebugWidget childWindow = Find("A")->GetDbgInspector()->GetWindow();
    childWindow.SetPos({600, 50});
    Click(Find("A")->GetDbgInspector()->GetWindow().GetWidget()->GetHeadBar().GetCloseButton());
    EXPECT_EQ(Find("A")->GetDbgInspector(), nullptr);
    EXPECT_TRUE(inspector->GetWindow().IsOk());
}

// The panel shows rows of the info's table, so replacing the table means replacing the panel too.
// The count of one shows that the old panel does not stay open beside the new one.
TEST_F(Inspector, RebuiltTableGetsANewPanel) {
    CFrameDbgInfo* info = Find("A")->CreateDbgInfo();
    info->RebuildTable();
    EXPECT_TRUE(info->GetPanel().IsOk());
    EXPECT_EQ(vdl::krtDebugWidgetTweakPanel(info->GetPanel()).GetPropTable(), &info->GetTable());
    EXPECT_EQ(TweakPanels("A"), 1);
    EXPECT_EQ(Find("A")->GetDbgInfo(), info) << "the old panel closed without calling back";
    mDesktop.Update(0);  // ASan reports rows left over from the old table
    mDesktop.Render();
}

// A visual's panel belongs to the frame's info. It opens at most once per visual and goes away
// with the info, along with the references held on the visual.
TEST_F(Inspector, VisualPanelOpensOnceAndClosesSilentlyWithItsOwner) {
    vdl::gfx::CScnObj* object = Find("B")->AsObj();
    ASSERT_NE(object, nullptr);
    DemoVisual* visual = new DemoVisual();  // no manager: its last release frees nothing
    ASSERT_TRUE(object->AddVisual(CScnFrame::TName("Body"), visual));
    CFrameDbgInfo* info = Find("B")->CreateDbgInfo();
    info->OnShowVisuals(nullptr);
    ASSERT_TRUE(info->GetVisualSelector().IsOk());
    // The argument carries the visual's index in the object's list, so 0 is Body. The second call
    // must not open another panel.
    info->OnShowVisual(reinterpret_cast<void*>(uintptr_t(0)));
    info->OnShowVisual(reinterpret_cast<void*>(uintptr_t(0)));
    info->OnShowVisual(reinterpret_cast<void*>(uintptr_t(5)));  // beyond the list: nothing
    EXPECT_EQ(TweakPanels("Body"), 1);
    Find("B")->DestroyDbgInfo();
    EXPECT_EQ(TweakPanels("Body"), 0) << "the visual's panel went with the frame inspector";
    mDesktop.Update(0);
    // The object holds a reference of its own, so it has to let go before the count can show
    // whether the inspectors kept one.
    ASSERT_TRUE(object->RemoveVisual(0));
    EXPECT_EQ(visual->GetRefCount(), 0u) << "the inspectors let go of the visual";
    // The test frees the visual itself, after the count has reached zero and nothing refers to it
    // any longer.
    delete visual;
}

TEST(AnimInspector, SampleIsNPlus1AtTheEndTime) {
    struct {
        int32_t time, endTime;
        uint32_t intervals;
        float invDuration;
        unsigned expected;
    } cases[] = {
        {1000, 1000, 9, 0.001f, 10},  // at the end: n + 1
        {0, 1000, 9, 0.001f, 0},
        {500, 1000, 9, 0.001f, 5},
        {700, 1000, 0, 0.001f, 0},    // one sample
        {5000, 1000, 9, 0.001f, 10},  // past the end: clamped
    };
    for (const auto& c : cases) {
        vdl::anm::CAnimState state;
        state.controller.time = c.time;
        state.controller.endTime = c.endTime;
        state.controller.intervals = c.intervals;
        state.controller.speed = -1.0f;  // the magnitude counts
        state.controller.invDuration = c.invDuration;
        EXPECT_EQ(vdl::gfx::CAnimDbgInfo::CurrentSample(state), c.expected) << c.time << "/" << c.endTime;
    }
}

// Without an animation attached the export adds no rows at all. This differs from an inspected
// object with nothing playing, whose hierarchy animation still gets its rows, filled with zeros.
TEST(AnimInspector, NothingPlayingExportsEmptyValues) {
    vdl::gfx::CAnimDbgInfo info;
    CPropTable table;
    info.ExportAnimation(table);
    EXPECT_EQ(table.GetSize(), 0u) << "no animation: nothing";
}
