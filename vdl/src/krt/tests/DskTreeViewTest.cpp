/*
 * Checks the text, button and tree controls of the debug desktop: sizes, text limits, click
 * handling, and how a tree keeps its items, labels and ids consistent. A tree is built with Add,
 * which returns an id that later calls take as parent, search start or removal target, with 0
 * standing for the root. Clicks either call a button's delegate directly or travel as mouse events
 * from the tree to the button. Mouse events need an Update first, since positions come from the
 * layout pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeskTestSupport.h"
#include "krt/dbg/dsk/CTreeViewCtrl.h"
#include "vdltest/RecordingDebugObj.h"

using namespace vdl::krt::dbg::dsk;
using desktest::Press;
using desktest::Release;
using TVector2 = ICtrl::TVector2;
using TColor = ICtrl::TColor;

namespace {

// Receives a button's click delegate and keeps the user data of the last call, so a test can tell
// how often and with what pointer it was called.
struct ClickCounter {
    void OnClick(void* data) {
        ++mClicks;
        mLastData = data;
    }
    int mClicks = 0;
    void* mLastData = nullptr;
};

// Compares components exactly and prints the actual ones, because a failed EXPECT_TRUE alone would
// not show them.
void ExpectColour(const TColor& actual, const TColor& expected, const char* what) {
    EXPECT_TRUE(actual.x == expected.x && actual.y == expected.y && actual.z == expected.z && actual.w == expected.w)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

}  // namespace

TEST(DskStaticText, NaturalSizeFollowsTextAndFont) {
    CStaticTextCtrl text("hello");
    // Five characters in the default cell of 10 x 16 give 50 x 16; with a cell of 8 x 13 the
    // control shrinks to 40 x 13 without a new SetText.
    EXPECT_EQ(text.GetNaturalSizes(), TVector2(50, 16));
    EXPECT_EQ(text.GetSizes(), TVector2(50, 16)) << "SetText resizes to the natural size";
    text.SetFontSizes({8, 13});
    EXPECT_EQ(text.GetSizes(), TVector2(40, 13));
}

TEST(DskStaticText, TextOf64CharactersIsRefusedAndTheOldOneKept) {
    CStaticTextCtrl text("kept");
    EXPECT_TRUE(text.SetText(std::string(63, 'a').c_str())) << "63 characters fit";
    EXPECT_EQ(text.GetTextLength(), 63);
    // A refused text must leave the text, its length and the size untouched, so the natural width
    // stays 63 * 10 = 630.
    EXPECT_FALSE(text.SetText(std::string(64, 'b').c_str()));
    EXPECT_EQ(std::string(text.GetText()), std::string(63, 'a'));
    EXPECT_EQ(text.GetTextLength(), 63) << "the length stays that of the kept text";
    EXPECT_EQ(text.GetNaturalSizes(), TVector2(630, 16));
}

TEST(DskStaticText, DrawsTextAtItsCornerMinusHalfACell) {
    vdltest::RecordingDebugObj drawing;
    CStaticTextCtrl text("ab");
    text.SetPosRel({100, 50});
    text.Draw(&drawing);
    const auto texts = drawing.Of("DrawText2");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].mText, "ab");
    // Half of the 10 x 16 cell is (5, 8), so the corner (100, 50) becomes (95, 42).
    EXPECT_EQ(texts[0].mValues, (std::vector<float>{95, 42, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(drawing.Of("DrawBox2D").size(), 1u) << "the transparent background is still submitted";
}

TEST(DskButton, ReleaseInsideClicksAndReleaseOutsideKeepsPressedLook) {
    ClickCounter counter;
    int data = 0;
    CButtonCtrl button("ok", &data);
    button.mOnClick = CButtonCtrl::TOnClick(&counter, &ClickCounter::OnClick);
    // "ok" covers 20 x 16, so (5, 5) is inside and x = 500 is outside. The release position alone
    // decides a click.
    EXPECT_TRUE(button.OnMouseEvent(Release(5, 5))) << "a release inside clicks without a press";
    EXPECT_EQ(counter.mClicks, 1);
    EXPECT_EQ(counter.mLastData, &data);
    button.OnMouseEvent(Press(5, 5));
    ExpectColour(button.GetTextColor(), {1, 1, 1, 1}, "pressed colour");
    // An outside release neither clicks nor resets the button; it stays pressed until the focus is
    // lost.
    button.OnMouseEvent(Release(500, 5));
    EXPECT_EQ(counter.mClicks, 1) << "a release outside does not click";
    EXPECT_TRUE(button.IsPressed());
    ExpectColour(button.GetTextColor(), {1, 1, 1, 1}, "still pressed");
    button.OnFocusLost();
    EXPECT_FALSE(button.IsPressed());
    ExpectColour(button.GetTextColor(), {0, 0, 0, 1}, "normal colour after the focus loss");
}

// The root's label carries its child count and is rewritten on each Add. The first child also
// switches the root from the childless look to black on white.
TEST(DskTreeView, AddingRelabelsTheParentAndGivesItTheRolledLook) {
    CTreeViewCtrl tree;
    CTreeItemCtrl* root = tree.GetRoot();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(tree.Add("child", nullptr, 0), CTreeViewCtrl::NO_ITEM);
        EXPECT_EQ(std::string(root->GetNameButton().GetText()), "<root>#" + std::to_string(i));
        ExpectColour(root->GetNameButton().GetColor(), {1, 1, 1, 1}, "white background");
        ExpectColour(root->GetNameButton().GetTextColor(), {0, 0, 0, 1}, "black text");
    }
}

TEST(DskTreeView, ClickingTheNameButtonExpandsAndCollapses) {
    CTreeViewCtrl tree;
    const uint32_t leaf = tree.Add("leaf", nullptr, 0);
    CTreeItemCtrl* item = tree.ItemOf(leaf);
    // The delegate is called directly, so no layout pass is needed here.
    item->GetNameButton().mOnClick(nullptr);
    EXPECT_TRUE(item->IsCollapsed()) << "an item without children does not expand";
    ExpectColour(item->GetNameButton().GetTextColor(), {1, 1, 1, 1}, "childless look stays");

    // The size taken here is that of the collapsed tree, the base for the growth checked below.
    tree.Update(0);
    const TVector2 before = tree.GetSizes();
    CButtonCtrl& rootButton = tree.GetRoot()->GetNameButton();
    const TVector2 at = rootButton.GetPosAbs();
    tree.OnMouseEvent(Press(int(at.x) + 1, int(at.y) + 1));
    tree.OnMouseEvent(Release(int(at.x) + 1, int(at.y) + 1));
    EXPECT_FALSE(tree.GetRoot()->IsCollapsed());
    ExpectColour(rootButton.GetColor(), {0, 0, 0, 1}, "white on black while expanded");
    // Expanding changes the state at once, but positions and sizes follow only with the next
    // layout pass.
    tree.Update(0);
    EXPECT_EQ(item->GetPosAbs().x, 10) << "children are indented by 10";
    EXPECT_GT(tree.GetSizes().y, before.y);
    rootButton.mOnClick(nullptr);
    EXPECT_TRUE(tree.GetRoot()->IsCollapsed());
    ExpectColour(rootButton.GetColor(), {1, 1, 1, 1}, "black on white again");
}

// The items form a chain a, b, c below the root. A search covers everything below its start item
// but not that item itself, so looking for b from b finds nothing.
TEST(DskTreeView, FindsTwoLevelsDownButNeverTheStartItem) {
    CTreeViewCtrl tree;
    int a = 0, b = 0, c = 0, missing = 0;
    const uint32_t ia = tree.Add("a", &a, 0);
    const uint32_t ib = tree.Add("b", &b, ia);
    const uint32_t ic = tree.Add("c", &c, ib);
    EXPECT_EQ(tree.FindByUserData(&c, 0), ic) << "two levels below a";
    EXPECT_EQ(tree.FindByUserData(&c, ia), ic);
    EXPECT_EQ(tree.FindByUserData(&a, ia), CTreeViewCtrl::NO_ITEM) << "the start item is not compared";
    EXPECT_EQ(tree.FindByUserData(&missing, 0), CTreeViewCtrl::NO_ITEM);
    EXPECT_EQ(tree.FindByName("c", 0), ic);
    EXPECT_EQ(tree.FindByName("b", ib), CTreeViewCtrl::NO_ITEM);
    EXPECT_EQ(tree.FindByName("zz", 0), CTreeViewCtrl::NO_ITEM);
}

TEST(DskTreeView, RemoveDetachesTheSubtreeAndRefusesStaleIds) {
    CTreeViewCtrl tree;
    int data = 0;
    const uint32_t ia = tree.Add("a", nullptr, 0);
    const uint32_t ib = tree.Add("b", &data, ia);
    const uint32_t ic = tree.Add("c", nullptr, ib);
    const uint32_t id = tree.Add("d", nullptr, 0);
    // Removing a takes b and c along; only d stays below the root, hence the label "#1".
    EXPECT_TRUE(tree.Remove(ia));
    EXPECT_EQ(std::string(tree.GetRoot()->GetNameButton().GetText()), "<root>#1");
    EXPECT_EQ(tree.GetRoot()->GetChildCount(), 1);
    EXPECT_EQ(tree.FindByUserData(&data, 0), CTreeViewCtrl::NO_ITEM) << "the subtree went with it";
    // Ids of removed items must be refused by every call that takes one, including those of
    // descendants that were never removed by name.
    for (uint32_t stale : {ia, ib, ic}) {
        EXPECT_EQ(tree.ItemOf(stale), nullptr) << stale;
        EXPECT_FALSE(tree.Remove(stale)) << stale;
        EXPECT_EQ(tree.Add("x", nullptr, stale), CTreeViewCtrl::NO_ITEM) << "stale parent " << stale;
        EXPECT_FALSE(tree.AddButton(stale, "btn", {})) << stale;
    }
    // Neither value was returned by Add in this test, so no item answers to it.
    for (uint32_t foreign : {0x12345u, 0xFFFFFFFEu}) {
        EXPECT_FALSE(tree.Remove(foreign));
    }
    EXPECT_FALSE(tree.Remove(0)) << "the root stays";
    const uint32_t ie = tree.Add("e", nullptr, 0);
    // Reusing a freed id would let an old copy of it reach an unrelated item.
    EXPECT_GT(ie, id) << "ids are not reused";
    EXPECT_TRUE(tree.Remove(id));
    EXPECT_TRUE(tree.Remove(ie));
    // With the last child gone the label loses its count, and the colours return to the childless
    // look.
    EXPECT_EQ(std::string(tree.GetRoot()->GetNameButton().GetText()), "<root>");
    ExpectColour(tree.GetRoot()->GetNameButton().GetColor(), {0, 0, 0, 0}, "childless look");
    ExpectColour(tree.GetRoot()->GetNameButton().GetTextColor(), {1, 1, 1, 1}, "white text");
}

TEST(DskTreeView, ExtraButtonsCallWithTheItemsUserData) {
    CTreeViewCtrl tree;
    ClickCounter counter;
    int data = 0;
    const uint32_t item = tree.Add("a", &data, 0);
    // The root takes no extra buttons.
    EXPECT_FALSE(tree.AddButton(0, ">", CButtonCtrl::TOnClick(&counter, &ClickCounter::OnClick)));
    EXPECT_TRUE(tree.AddButton(item, ">", CButtonCtrl::TOnClick(&counter, &ClickCounter::OnClick)));
    // The item must be visible to be clicked, so the root is expanded before the layout.
    tree.GetRoot()->GetNameButton().mOnClick(nullptr);  // expand
    tree.Update(0);
    tree.Update(0);
    // The extra button follows the name button "a" (10 wide) after a gap of 10.
    const TVector2 at = tree.ItemOf(item)->GetNameButton().GetPosAbs();
    // Width 10 plus gap 10 put the extra button's left edge at offset 20, so 21 is one pixel
    // inside it.
    tree.OnMouseEvent(Press(int(at.x) + 21, int(at.y) + 2));
    tree.OnMouseEvent(Release(int(at.x) + 21, int(at.y) + 2));
    EXPECT_EQ(counter.mClicks, 1);
    // The pointer is the one given to Add for the item; AddButton itself takes no user data.
    EXPECT_EQ(counter.mLastData, &data);
}
