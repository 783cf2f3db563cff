/*
 * Checks the panel that shows statistics from a property table: the rows and groups it builds, the
 * samples it records, the plots it opens and the colours it derives from names. The constructor
 * turns table entries into child controls in table order, and each Update reads the values and a
 * time stamp from the fixture's clock. Monitoring and plotting are switched separately, on a row
 * or for a whole group. A test therefore sets mTime, calls Update and then looks at the row's
 * text, sequence or plot. Colours are compared with a second computation built on zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "DeskTestSupport.h"
#include "krt/dbg/dsk/CStatsMonitorCtrl.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"
#include "vdltest/RecordingDebugObj.h"

using namespace vdl::krt::dbg::dsk;
using vdl::CPropTable;
using vdl::PropDefOf;
using vdl::krt::TSequenceTag;
using NString = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// The registry is set up before a test body builds its table and ended after the body's locals are
// destroyed. GoogleTest makes a new fixture for each test, so mTime starts at 0 each time.
class DskStats : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl::krt::PropRegistryInit()); }
    void TearDown() override { vdl::krt::PropRegistryEnd(); }
    // The table argument is ignored: tests move time by assigning mTime, forwards or backwards.
    double Time(CPropTable&) { return mTime; }
    CStatsMonitorCtrl::TTimeSource Source() { return CStatsMonitorCtrl::TTimeSource(this, &DskStats::Time); }
    double mTime = 0;
};

// Counts the samples a row holds now; a row without a monitor counts as 0.
template <class T>
unsigned SampleCount(const GStatVarCtrl_Number<T>& row) {
    unsigned first = 0, last = 0;
    return row.GetMonitor() != nullptr ? row.GetMonitor()->GetSequence().GetTimeStampRange(first, last) : 0u;
}

// The colour rule written out independently, over zlib's CRC-32.
ICtrl::TColor ColourByZlib(const std::string& name, float minimum, float alpha) {
    // zlib inverts the CRC register at the end, and the complement undoes that, so x is the
    // register before the final inversion.
    const uint32_t x = ~uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
    // Three 10-bit fields start at bits 0, 11 and 22; bits 10 and 21 are skipped. Dividing by 1024
    // keeps each component below 1.
    float c[3] = {float(x & 0x3FF) / 1024, float((x >> 11) & 0x3FF) / 1024, float((x >> 22) & 0x3FF) / 1024};
    int hi = 0, lo = 0;
    for (int i = 0; i < 3; ++i) {
        // Ties go to the later index in both comparisons. If all three components are equal, hi
        // and lo both end at 2.
        if (c[i] >= c[hi]) hi = i;
        if (c[i] <= c[lo]) lo = i;
    }
    // Without this case mid would be 3 - 2 - 2 = -1, outside the array.
    if (hi == lo) {
        lo = 0;
        hi = 2;
    }
    // The three indices add up to 3, so hi = 2 and lo = 0 leave 1.
    const int mid = 3 - hi - lo;
    // Half of the lowest component goes to each of the other two before it is cleared; clearing it
    // first would add nothing.
    c[hi] += c[lo] / 2;
    c[mid] += c[lo] / 2;
    c[lo] = 0;
    // Limits come last, so the cleared component ends at the minimum and sums above 1 are cut to
    // 1.
    for (float& v : c) v = v < minimum ? minimum : (v > 1 ? 1 : v);
    return ICtrl::TColor(c[0], c[1], c[2], alpha);
}

}  // namespace

// The end tag carries the name "any" and still closes G, so groups close by position and not by
// name. The expected tree is A, then G holding B, the separator text S and C, then D.
TEST_F(DskStats, TableLayoutWithGroupsAndSeparators) {
    CPropTable table;
    table.Add(PropDefOf<int>("A"), 1);
    table.Add(PropDefOf<TSequenceTag>("begin"), TSequenceTag(TSequenceTag::eBegin, NString("G")));
    table.Add(PropDefOf<float>("B"), 2.0f);
    table.Add(PropDefOf<TSequenceTag>("sep"), TSequenceTag(TSequenceTag::eSeparator, NString("S")));
    table.Add(PropDefOf<unsigned>("C"), 3u);
    table.Add(PropDefOf<TSequenceTag>("end"), TSequenceTag(TSequenceTag::eEnd, NString("any")));
    table.Add(PropDefOf<double>("D"), 4.0);
    CStatsMonitorCtrl monitor(0, &table, Source(), false);

    // Each cast also checks that the row type follows the property type.
    auto* a = dynamic_cast<CStatVarCtrl_int32*>(monitor.GetFirstChild());
    ASSERT_NE(a, nullptr);
    auto* g = dynamic_cast<CStatVarGroupCtrl*>(a->GetNextSibling());
    ASSERT_NE(g, nullptr);
    auto* d = dynamic_cast<CStatVarCtrl_double*>(g->GetNextSibling());
    ASSERT_NE(d, nullptr) << "D at the top level after G";
    EXPECT_EQ(d->GetNextSibling(), nullptr);
    ICtrl* b = g->GetBody().GetFirstChild();
    ASSERT_NE(dynamic_cast<CStatVarCtrl_float*>(b), nullptr);
    auto* s = dynamic_cast<CStaticTextCtrl*>(b->GetNextSibling());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetText(), "S");
    ASSERT_NE(dynamic_cast<CStatVarCtrl_uint32*>(s->GetNextSibling()), nullptr);
    monitor.Update(0);
    // The integer is right-aligned in five characters.
    EXPECT_STREQ(a->GetValueText(), "    1");
    EXPECT_STREQ(d->GetValueText(), "4.000000");
}

TEST_F(DskStats, RecordsOnlyOnNewTimeStampsAndKeepsTheLast100) {
    CPropTable table;
    table.Add(PropDefOf<float>("fps"), 30.0f);
    CStatsMonitorCtrl monitor(0, &table, Source(), false);
    auto* row = dynamic_cast<CStatVarCtrl_float*>(monitor.GetFirstChild());
    ASSERT_NE(row, nullptr);
    // Rows start with monitoring off, so nothing is recorded before this call.
    row->ToggleMonitor(nullptr);
    mTime = 1;
    monitor.Update(0);
    monitor.Update(0);
    EXPECT_EQ(SampleCount(*row), 1u) << "the same time stamp adds nothing";
    mTime = 0.5;
    monitor.Update(0);
    EXPECT_EQ(SampleCount(*row), 1u) << "a time stamp going back adds nothing";
    // Time stamps run from 2 to 151, each later than the one before, so all 150 updates record.
    // With the earlier sample of 30 at index 0, frame n has index n + 1; of the indices 0 to 150
    // the last 100 start at 51, which is frame 50.
    for (int frame = 0; frame < 150; ++frame) {
        mTime = 2 + frame;
        table.SetValue(0, float(frame));
        monitor.Update(0);
    }
    unsigned first = 0, last = 0;
    EXPECT_EQ(row->GetMonitor()->GetSequence().GetTimeStampRange(first, last), 100u);
    EXPECT_EQ(row->GetMonitor()->GetSequence().GetSample(first).second, 50.0f) << "151 recorded: the oldest kept is frame 50";
    // The second call switches monitoring back on; the sequence must survive in between.
    row->ToggleMonitor(nullptr);
    row->ToggleMonitor(nullptr);
    EXPECT_EQ(SampleCount(*row), 100u) << "monitoring off and on keeps the samples";
    EXPECT_STREQ(row->GetMonitor()->GetName().GetText(), "fps");
}

TEST_F(DskStats, UnsignedAbove2To31StaysPositive) {
    CPropTable table;
    // As a signed 32-bit integer this value would be -1294967296, which would show in both the
    // text and the plot.
    table.Add(PropDefOf<unsigned>("bytes"), 3000000000u);
    CStatsMonitorCtrl monitor(0, &table, Source(), false);
    auto* row = dynamic_cast<CStatVarCtrl_uint32*>(monitor.GetFirstChild());
    row->ToggleMonitor(nullptr);
    row->TogglePlot(nullptr);
    mTime = 1;
    monitor.Update(0);
    EXPECT_STREQ(row->GetValueText(), "3000000000");
    ASSERT_NE(row->GetOwnPlot(), nullptr);
    // Updating the plot fits its window to the recorded sample before the bounds are read.
    row->GetOwnPlot()->Update();
    EXPECT_GT(row->GetOwnPlot()->GetWindowMax().y, 2.9e9f) << "plotted as a positive number";
    vdltest::RecordingDebugObj drawing;
    monitor.Draw(&drawing);
    EXPECT_FALSE(drawing.Of("DrawText2").empty());
    // The second toggle destroys the row's own plot, and the row must then report no plot at all.
    row->TogglePlot(nullptr);
    EXPECT_EQ(row->GetOwnPlot(), nullptr);
    EXPECT_EQ(row->GetPlot(), nullptr);
}

TEST_F(DskStats, GroupSwitchesRowsAndSkipsSeparators) {
    CPropTable table;
    table.Add(PropDefOf<TSequenceTag>("begin"), TSequenceTag(TSequenceTag::eBegin, NString("G")));
    // Both rows are called "same" on purpose: their curves share a name, which decides the curve
    // that a removal by name takes.
    table.Add(PropDefOf<int>("same"), 1);
    table.Add(PropDefOf<TSequenceTag>("sep"), TSequenceTag(TSequenceTag::eSeparator, NString("S")));
    table.Add(PropDefOf<float>("same"), 2.0f);
    CStatsMonitorCtrl monitor(0, &table, Source(), false);
    auto* g = dynamic_cast<CStatVarGroupCtrl*>(monitor.GetFirstChild());
    ASSERT_NE(g, nullptr);
    auto* first = dynamic_cast<CStatVarCtrl_int32*>(g->GetBody().GetFirstChild());
    // Two steps are needed because the separator sits between the rows.
    auto* second = dynamic_cast<CStatVarCtrl_float*>(g->GetBody().GetFirstChild()->GetNextSibling()->GetNextSibling());
    ASSERT_TRUE(first != nullptr && second != nullptr);
    g->ToggleMonitor(nullptr);
    EXPECT_TRUE(first->IsMonitoring() && second->IsMonitoring());
    g->TogglePlot(nullptr);
    ASSERT_NE(g->GetPlot(), nullptr);
    // Rows draw into the group's plot and own none themselves.
    EXPECT_EQ(first->GetPlot(), g->GetPlot());
    EXPECT_EQ(first->GetOwnPlot(), nullptr);
    EXPECT_EQ(g->GetPlot()->GetCurveCount(), 2);
    // Kept before the removal, to identify the curve that remains.
    vdl::krt::dbg::CGuiPlot2D::TCurveDesc* secondCurve = g->GetPlot()->GetFirstCurve()->mNext;
    // The second row switches its plot off, but removal by name finds the first row's curve.
    second->TogglePlot(nullptr);
    EXPECT_EQ(g->GetPlot()->GetCurveCount(), 1);
    EXPECT_EQ(g->GetPlot()->GetFirstCurve(), secondCurve) << "the curve of that name added first went";
    mTime = 1;
    vdltest::RecordingDebugObj drawing;
    monitor.Update(0);
    // Updates run in both roll states while the group plot is open, and drawing follows the
    // change.
    g->ToggleRoll(nullptr);
    monitor.Update(0);
    monitor.Draw(&drawing);
    // The group owns the plot, so destroying it must also clear the pointers the rows hold to it.
    g->TogglePlot(nullptr);
    EXPECT_EQ(g->GetPlot(), nullptr);
    EXPECT_EQ(first->GetPlot(), nullptr) << "rows forget the destroyed group plot";
    EXPECT_EQ(second->GetPlot(), nullptr);
    g->ToggleMonitor(nullptr);
    EXPECT_FALSE(first->IsMonitoring() || second->IsMonitoring());
}

TEST_F(DskStats, MonitorAndPlotButtonsAreGreenOffRedOn) {
    CPropTable table;
    table.Add(PropDefOf<int>("n"), 1);
    CStatsMonitorCtrl monitor(0, &table, Source(), false);
    auto* row = dynamic_cast<CStatVarCtrl_int32*>(monitor.GetFirstChild());
    // Red and green are enough to tell the two states apart.
    auto colour = [](CButtonCtrl& b) { return std::vector<float>{b.GetTextColor().x, b.GetTextColor().y}; };
    EXPECT_EQ(colour(row->GetMonitorButton()), (std::vector<float>{0, 1}));
    // The layout pass gives the button its absolute position, which the mouse events below rely
    // on.
    monitor.Update(0);
    const ICtrl::TVector2 at = row->GetMonitorButton().GetPosAbs();
    monitor.OnMouseEvent(desktest::Press(int(at.x) + 2, int(at.y) + 2));
    monitor.OnMouseEvent(desktest::Release(int(at.x) + 2, int(at.y) + 2));
    EXPECT_TRUE(row->IsMonitoring()) << "a click on <O> switches monitoring on";
    EXPECT_EQ(colour(row->GetMonitorButton()), (std::vector<float>{1, 0}));
    // The plot button keeps its own state when monitoring is switched on.
    EXPECT_EQ(colour(row->GetPlotButton()), (std::vector<float>{0, 1}));
}

TEST(DskColorFromName, MatchesTheRuleOverZlibCrc32) {
    const std::vector<std::string> names = {"fps", "Frame time", "draw calls", "a", "Z", "memory.used", "x y z",
                                            std::string(63, 'q')};
    // The comparison is exact, so the expected value must go through the same float steps as the
    // tested function. The alpha is passed through unchanged.
    for (const std::string& name : names) {
        const ICtrl::TColor expected = ColourByZlib(name, 0.2f, 0.7f);
        const ICtrl::TColor actual = GetColorFromName(name.c_str(), 0.2f, 1.0f, 0.7f);
        EXPECT_EQ(actual.x, expected.x) << name;
        EXPECT_EQ(actual.y, expected.y) << name;
        EXPECT_EQ(actual.z, expected.z) << name;
        EXPECT_EQ(actual.w, 0.7f) << name;
    }
    const ICtrl::TColor empty = GetColorFromName("", 0.2f, 1.0f, 1.0f);
    EXPECT_EQ(std::vector<float>({empty.x, empty.y, empty.z}), std::vector<float>({0.2f, 1.0f, 1.0f}))
        << "equal components: component 0 is cleared, then raised to the minimum";
}
