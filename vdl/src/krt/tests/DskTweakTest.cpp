/*
 * Checks the controls that edit values in place: single rows for numbers, vectors, quaternions,
 * flags, enumerations and booleans, and the panel that builds such rows from a property table. A
 * click changes the value behind the row, while the text is refreshed by the next Update. The
 * panel's Update also calls the owner's delegate, and the fixture records the entries marked as
 * modified at that moment. Rows can also stand alone over a local variable, which several tests
 * use to avoid a table. Mouse clicks go through a helper that lays out the controls first.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "DeskTestSupport.h"
#include "krt/dbg/dsk/CTweakPropTableCtrl.h"
#include "krt/dbg/dsk/CTweakVarCtrl.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"

using namespace vdl::krt::dbg::dsk;
using vdl::CPropTable;
using vdl::PropDefOf;
using vdl::PropPointerDefOf;
using vdl::krt::GNumberInRange;
using vdl::krt::TEnumerated;
using vdl::krt::TFlagMask;
using vdl::krt::TSequenceTag;
using NString = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using TColor = ICtrl::TColor;

namespace {

// The registry has to be running before a test fills its table, and it ends only after the test's
// panel and table are gone. Each test starts with an empty mCalls, as GoogleTest creates the
// fixture anew.
class DskTweak : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl::krt::PropRegistryInit()); }
    void TearDown() override { vdl::krt::PropRegistryEnd(); }

    // Records which entries were marked modified at each owner call.
    bool OnChange(CPropTable& table) {
        // The marks are copied during the call because the panel clears them afterwards. An empty
        // list still counts as a call, so mCalls has one element for each call.
        std::vector<uint32_t> marked;
        for (uint32_t i = 0; i < table.GetSize(); ++i) {
            if (table.IsModified(i)) marked.push_back(i);
        }
        mCalls.push_back(marked);
        return true;
    }
    CTweakPropTableCtrl::TOnChange Delegate() { return CTweakPropTableCtrl::TOnChange(this, &DskTweak::OnChange); }

    std::vector<std::vector<uint32_t>> mCalls;
};

// A press and a release at the middle of the button, routed from `root`
// after a layout pass.
void Click(ICtrl& root, CButtonCtrl& button) {
    // Without this pass the button could still have the position from before a row was expanded or
    // moved. When root is a panel, the pass also calls the owner, which adds one element to
    // mCalls.
    root.Update(0);
    const ICtrl::TVector2 at = button.GetPosAbs();
    const ICtrl::TVector2 size = button.GetSizes();
    // The middle is used so that the click stays inside the button whatever its size.
    const int x = int(at.x + size.x / 2), y = int(at.y + size.y / 2);
    root.OnMouseEvent(desktest::Press(x, y));
    root.OnMouseEvent(desktest::Release(x, y));
}

// Exact comparison works because the expected colours consist of 0 and 1 only.
bool SameColour(const TColor& a, const TColor& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Positions for GetButton on a number row: subtract a step, add a step, halve and double.
enum { MINUS = 0, PLUS = 1, HALF = 2, TWICE = 3 };

}  // namespace

TEST_F(DskTweak, RangedIntRowUsesTheNumbersRangeAndStep) {
    CPropTable table;
    // The value is 9 in the range 0 to 10 with step 3. Plus gives 12, clamped to 10; minus gives
    // 7; doubling gives 14, clamped to 10 again.
    table.Add(PropDefOf<GNumberInRange<int>>("count"), GNumberInRange<int>(9, 0, 10, 3));
    CTweakPropTableCtrl panel(&table, Delegate(), false);
    auto* row = static_cast<CTweakVarCtrl_int32*>(panel.GetFirstChild());
    ASSERT_NE(row, nullptr);
    struct {
        int button;
        int expected;
    } steps[] = {{PLUS, 10}, {MINUS, 7}, {TWICE, 10}};
    for (const auto& s : steps) {
        Click(panel, row->GetButton(s.button));
        EXPECT_EQ(table.GetValue<GNumberInRange<int>>(0).mValue, s.expected) << "button " << s.button;
    }
    EXPECT_EQ(table.GetValue<GNumberInRange<int>>(0).mMax, 10) << "the range stays in the value";
}

// A double holds each 32-bit int and unsigned value exactly, so one struct serves both types
// without rounding.
struct NumberCase {
    const char* what;
    double start;
    int button;
    double expected;
    const char* text;
};

// One click on a fresh row of type TRow over a T starting at c.start.
template <class TRow, class T>
void ClickOnce(const NumberCase& c) {
    // Each case gets its own value and row, so no result depends on an earlier click.
    T value = T(c.start);
    TRow row("v", 0, &value);
    Click(row, row.GetButton(c.button));
    // Click updates before the press, so the text needs one more update to show the new value.
    row.Update(0);
    EXPECT_EQ(value, T(c.expected)) << c.what;
    EXPECT_STREQ(row.GetValueText(), c.text) << c.what;
}

TEST_F(DskTweak, NumberRowsClampWithoutWrapping) {
    using Case = NumberCase;
    // The lower limit is -INT_MAX, not INT_MIN. Halving rounds down: -3 gives -2, where plain
    // integer division would give -1, and 7 gives 3.
    const Case intCases[] = {
        {"int max +", INT_MAX, PLUS, INT_MAX, "2147483647"},
        {"int max x", INT_MAX, TWICE, INT_MAX, "2147483647"},
        {"int -max -", -INT_MAX, MINUS, -INT_MAX, "-2147483647"},
        {"int -3 /", -3, HALF, -2, "   -2"},
        {"int 7 /", 7, HALF, 3, "    3"},
    };
    for (const Case& c : intCases) ClickOnce<CTweakVarCtrl_int32, int>(c);
    // Subtracting from 0 must not wrap to 4294967295, nor adding to the maximum wrap to 0. The
    // case at 2^31 shows that values above the signed range still move by one.
    const Case unsignedCases[] = {
        {"uint 0 -", 0, MINUS, 0, "    0"},
        {"uint 3 /", 3, HALF, 1, "    1"},
        {"uint max +", 4294967295.0, PLUS, 4294967295.0, "4294967295"},
        {"uint 2^31 +", 2147483648.0, PLUS, 2147483649.0, "2147483649"},
    };
    for (const Case& c : unsignedCases) ClickOnce<CTweakVarCtrl_uint32, unsigned>(c);
    float f = 1.0f;
    CTweakVarCtrl_float floatRow("f", 0, &f);
    // The float step is 0.1 here: 1.0 becomes 0.9, and halving gives 0.45. The text has three
    // decimals.
    Click(floatRow, floatRow.GetButton(MINUS));
    floatRow.Update(0);
    EXPECT_STREQ(floatRow.GetValueText(), "0.900");
    Click(floatRow, floatRow.GetButton(HALF));
    floatRow.Update(0);
    EXPECT_STREQ(floatRow.GetValueText(), "0.450");
    EXPECT_FLOAT_EQ(f, 0.45f);
    // The variable is changed behind the row's back; the next click starts from the new value.
    // Doubling it would give infinity without the clamp.
    f = FLT_MAX;
    Click(floatRow, floatRow.GetButton(TWICE));
    EXPECT_EQ(f, FLT_MAX) << "an overflow clamps to the maximum";
}

TEST_F(DskTweak, DefaultFloatRangeClampsAtTheSmallestPositiveNumber) {
    CPropTable table;
    table.Add(PropDefOf<GNumberInRange<float>>("f"), GNumberInRange<float>());
    CTweakPropTableCtrl panel(&table, Delegate(), false);
    auto* row = static_cast<CTweakVarCtrl_float*>(panel.GetFirstChild());
    Click(panel, row->GetButton(MINUS));
    // FLT_MIN is the smallest positive normalised float, not the most negative number, so a
    // default range lets a click reach neither zero nor a negative value.
    EXPECT_EQ(table.GetValue<GNumberInRange<float>>(0).mValue, FLT_MIN) << "0 - step clamps to FLT_MIN";
}

TEST_F(DskTweak, QuaternionComponentChangeRenormalises) {
    vdl::numeric::TQuaternion<float> q(0, 0, 0, 1);
    CTweakVarCtrl_TQuatf row("q", 0, &q);
    // The component rows have to be open before the helper can hit one of their buttons.
    row.GetExpander().mOnClick(nullptr);
    Click(row, row.GetComponent(0).GetButton(PLUS));
    // The click raises x from 0 to 0.1, making the length sqrt(1.01), about 1.00499. Dividing by
    // it gives x = 0.0995 and w = 0.9950, so w changes although only x was clicked.
    EXPECT_NEAR(q.x, 0.0995037f, 1e-6f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_NEAR(q.w, 0.995037f, 1e-6f);
    row.Update(0);
    EXPECT_STREQ(row.GetValueText(), "[0.10,0.00,0.00,1.00]");

    vdl::numeric::TQuaternion<float> zero(0, 0, 0, 0);
    CTweakVarCtrl_TQuatf zeroRow("z", 0, &zero);
    // The notification is sent directly because a click would first change a component, and the
    // quaternion would no longer be zero. A zero length cannot be divided by, so identity is the
    // fallback.
    zeroRow.NotifyComponentChange(0);
    EXPECT_TRUE(zero.x == 0 && zero.y == 0 && zero.z == 0 && zero.w == 1) << "a zero quaternion becomes identity";
}

TEST_F(DskTweak, FlagBitsShowAndToggle) {
    const char* const names[] = {"a", "b", "c"};
    CPropTable table;
    // The mask 5 is binary 101, so the first and third names are set. Toggling the second adds 2
    // and gives 7.
    table.Add(PropDefOf<TFlagMask>("flags"), TFlagMask(5u, names, 3));
    CTweakPropTableCtrl panel(&table, Delegate(), false);
    auto* row = static_cast<CTweakVarCtrl_TFlagMask*>(panel.GetFirstChild());
    Click(panel, row->GetExpander());
    ASSERT_TRUE(row->IsExpanded());
    const TColor white(1, 1, 1, 1), black(0, 0, 0, 1);
    EXPECT_TRUE(SameColour(row->GetBitRow(0).GetButton().GetTextColor(), white)) << "a is set";
    EXPECT_TRUE(SameColour(row->GetBitRow(1).GetButton().GetTextColor(), black)) << "b is clear";
    EXPECT_TRUE(SameColour(row->GetBitRow(2).GetButton().GetTextColor(), white)) << "c is set";
    Click(panel, row->GetBitRow(1).GetButton());
    panel.Update(0);
    EXPECT_EQ(table.GetValue<TFlagMask>(0).mMask, 7u);
    EXPECT_STREQ(row->GetValueText(), "7");
    EXPECT_TRUE(row->IsExpanded()) << "the bit list stays open";
    EXPECT_TRUE(SameColour(row->GetBitRow(1).GetButton().GetTextColor(), white));
    // The edit changes only the mask inside the stored value; the names must still be there for
    // the bit rows.
    EXPECT_EQ(table.GetValue<TFlagMask>(0).mNames.size(), 3u) << "names untouched by the edit";
}

TEST_F(DskTweak, EnumerationSelectsTheClickedEntryWhateverItsValue) {
    // The values 10, 20 and 30 differ from their positions 0, 1 and 2 on purpose: mCurrent holds a
    // position, so mixing the two up would fail the test.
    TEnumerated value;
    value.Add(10, NString("ten"));
    value.Add(20, NString("twenty"));
    value.Add(30, NString("thirty"));
    value.mCurrent = 0;
    CPropTable table;
    table.Add(PropDefOf<TEnumerated>("mode"), value);
    CTweakPropTableCtrl panel(&table, Delegate(), false);
    auto* row = static_cast<CTweakVarCtrl_TEnumerated*>(panel.GetFirstChild());
    for (uint32_t clicked : {2u, 1u, 0u}) {
        // Selecting an entry closes the list, so it has to be opened again for each round.
        Click(panel, row->GetExpander());
        ASSERT_TRUE(row->IsExpanded());
        Click(panel, row->GetEntryButton(clicked));
        EXPECT_EQ(table.GetValue<TEnumerated>(0).mCurrent, clicked);
        EXPECT_FALSE(row->IsExpanded()) << "selecting closes the list";
    }
    panel.Update(0);
    EXPECT_STREQ(row->GetValueText(), "ten");

    TEnumerated none;  // current position NONE
    none.Add(1, NString("one"));
    CTweakVarCtrl_TEnumerated outside("e", 0, &none);
    outside.Update(0);
    EXPECT_STREQ(outside.GetValueText(), "") << "an index outside the entries shows nothing";
}

// Four updates run here: one before the click, one inside the helper, and two after it. The press
// comes after the second, so the third is the first whose owner call can see the mark on entry 1.
TEST_F(DskTweak, OwnerSeesExactlyTheEditedEntryOnce) {
    CPropTable table;
    table.Add(PropDefOf<int>("a"), 1);
    table.Add(PropDefOf<float>("b"), 2.0f);
    table.Add(PropDefOf<bool>("c"), false);
    CTweakPropTableCtrl panel(&table, Delegate(), false);
    panel.Update(0);
    auto* b = static_cast<CTweakVarCtrl_float*>(panel.GetFirstChild()->GetNextSibling());
    Click(panel, b->GetButton(PLUS));  // Click runs one update before the press
    panel.Update(0);
    panel.Update(0);
    ASSERT_EQ(mCalls.size(), 4u);
    EXPECT_EQ(mCalls[0], std::vector<uint32_t>{}) << "building marks nothing";
    EXPECT_EQ(mCalls[2], std::vector<uint32_t>{1}) << "exactly the edited entry";
    EXPECT_EQ(mCalls[3], std::vector<uint32_t>{}) << "cleared after one update";
    // The float entry has no range of its own and moves by the step 0.1.
    EXPECT_FLOAT_EQ(table.GetValue<float>(1), 2.1f);
}

// The expected tree is a, then G holding H and b, then c; H holds the separator text. The end tag
// for X has no open group left to close and is ignored.
TEST_F(DskTweak, TagsLayOutSeparatorsAndNestedGroups) {
    CPropTable table;
    table.Add(PropDefOf<int>("a"), 1);
    table.Add(PropDefOf<TSequenceTag>("begin_g"), TSequenceTag(TSequenceTag::eBegin, NString("G")));
    table.Add(PropDefOf<TSequenceTag>("begin_h"), TSequenceTag(TSequenceTag::eBegin, NString("H")));
    table.Add(PropDefOf<TSequenceTag>("sep"), TSequenceTag(TSequenceTag::eSeparator, NString("Limits")));
    table.Add(PropDefOf<TSequenceTag>("end_h"), TSequenceTag(TSequenceTag::eEnd, NString("H")));
    table.Add(PropDefOf<float>("b"), 1.0f);
    table.Add(PropDefOf<TSequenceTag>("end_g"), TSequenceTag(TSequenceTag::eEnd, NString("G")));
    table.Add(PropDefOf<TSequenceTag>("end_x"), TSequenceTag(TSequenceTag::eEnd, NString("X")));
    table.Add(PropDefOf<NString>("unsupported"), NString("text"));
    table.Add(PropDefOf<bool>("c"), true);
    CTweakPropTableCtrl panel(&table, Delegate(), false);

    ICtrl* first = panel.GetFirstChild();
    auto* group = dynamic_cast<CTweakVarGroupCtrl*>(first->GetNextSibling());
    ASSERT_NE(group, nullptr);
    auto* c = dynamic_cast<CTweakVarCtrl_bool*>(group->GetNextSibling());
    ASSERT_NE(c, nullptr) << "a, G, c on the panel; the extra end tag and the string add nothing";
    EXPECT_EQ(c->GetNextSibling(), nullptr);
    // An entry index counts table entries, not rows. Tags and the unsupported string take up
    // indices too, so c is entry 9 although it is the third control on the panel.
    EXPECT_EQ(c->GetEntryIndex(), 9u) << "skipped entries do not shift indices";
    EXPECT_STREQ(group->GetHeader().GetText(), "G");
    EXPECT_TRUE(group->IsRolled());
    EXPECT_EQ(group->GetHeader().GetNextSibling(), nullptr) << "a collapsed group shows only its header";
    // The content control is filled while the group is still collapsed, so its rows can be
    // inspected before it is opened.
    auto* nested = dynamic_cast<CTweakVarGroupCtrl*>(group->GetContent().GetFirstChild());
    ASSERT_NE(nested, nullptr);
    auto* separator = dynamic_cast<CStaticTextCtrl*>(nested->GetContent().GetFirstChild());
    ASSERT_NE(separator, nullptr);
    EXPECT_STREQ(separator->GetText(), "Limits");
    auto* b = dynamic_cast<CTweakVarCtrl_float*>(nested->GetNextSibling());
    ASSERT_NE(b, nullptr) << "b follows H inside G";

    Click(panel, group->GetHeader());
    EXPECT_FALSE(group->IsRolled());
    EXPECT_TRUE(SameColour(group->GetHeader().GetColor(), TColor(0, 0, 0, 1)));
    // The indent exists only after a layout pass on the opened group.
    panel.Update(0);
    EXPECT_EQ(nested->GetPosAbs().x - group->GetPosAbs().x, 20) << "group rows are indented by 20";
    Click(panel, group->GetHeader());
    EXPECT_TRUE(group->IsRolled());
    EXPECT_TRUE(SameColour(group->GetHeader().GetTextColor(), TColor(0, 0, 0, 1))) << "black on white again";
}

TEST_F(DskTweak, PointerEntryEditsThePointedValue) {
    int target = 4;
    CPropTable table;
    // The table stores the address, so a click changes target itself. It must outlive the panel,
    // as its declaration before the table ensures.
    table.Add(PropPointerDefOf<int>("p"), &target);
    table.Add(PropPointerDefOf<int>("null"), static_cast<int*>(nullptr));
    CTweakPropTableCtrl panel(&table, Delegate(), false);
    auto* row = static_cast<CTweakVarCtrl_int32*>(panel.GetFirstChild());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetNextSibling(), nullptr) << "a null pointer entry gets no row";
    Click(panel, row->GetButton(PLUS));
    EXPECT_EQ(target, 5);
}

TEST_F(DskTweak, NullTablePanelIsEmptyAndSilent) {
    // Without a table there is nothing to report, so Update still returns true but the owner is
    // not called.
    CTweakPropTableCtrl panel(nullptr, Delegate(), false);
    EXPECT_TRUE(panel.Update(0));
    EXPECT_EQ(panel.GetFirstChild(), nullptr);
    EXPECT_TRUE(mCalls.empty());
}

TEST_F(DskTweak, ExpanderCaptionAndBoolToggle) {
    vdl::GVec3<float> v(1, 2, 3);
    CTweakVarCtrl_TVec3f row("v", 0, &v);
    // The caption shows what a click will do: "<+>" while closed and "<->" while open.
    EXPECT_STREQ(row.GetExpander().GetText(), "<+>");
    row.GetExpander().mOnClick(nullptr);
    EXPECT_STREQ(row.GetExpander().GetText(), "<->");
    row.Update(0);
    // A vector's text has two decimals per component, in round brackets where the quaternion uses
    // square ones.
    EXPECT_STREQ(row.GetValueText(), "(1.00,2.00,3.00)");

    bool flag = false;
    CTweakVarCtrl_bool boolRow("b", 0, &flag);
    // The row works on the local variable directly, so flag changes with the click and the text
    // follows at the next update.
    Click(boolRow, boolRow.GetToggleButton());
    boolRow.Update(0);
    EXPECT_TRUE(flag);
    EXPECT_STREQ(boolRow.GetValueText(), "true");
}
