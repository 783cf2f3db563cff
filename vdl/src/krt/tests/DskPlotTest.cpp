/*
 * Checks how a 2D plot fits its window, averages its curves, maps samples to the viewport and
 * finds curves by name, and how a scrolling sequence numbers the samples it keeps. A curve pulls
 * an index range and single points from a source through two delegates, so a test edits the source
 * and calls Update or Draw to see what the plot takes in. Draw calls go to a recording object and
 * are compared value by value. The last test joins both halves by binding a monitor's sequence to
 * a plot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "krt/dbg/BindMonitorToPlot.h"
#include "krt/dbg/CGuiPlot2D.h"
#include "vdltest/RecordingDebugObj.h"

using vdl::krt::dbg::CGuiPlot2D;
using vdl::krt::dbg::GPushMonitor;
using vdl::krt::dbg::GScrollingSampleSeq;
using TVector2 = CGuiPlot2D::TVector2;

namespace {

// A source over a vector of points numbered from `mFirst`.
struct PointSource {
    // With no points the count is 0, and with mFirst at 0 the last index wraps to 0xFFFFFFFF, so
    // only the count tells an empty range apart.
    unsigned Range(unsigned& first, unsigned& last) {
        first = mFirst;
        last = mFirst + unsigned(mPoints.size()) - 1;
        ++mRangeCalls;
        return unsigned(mPoints.size());
    }
    TVector2 Sample(int index) {
        // An index below mFirst wraps to a huge unsigned offset, so the one comparison catches
        // indices on both sides of the range.
        const unsigned offset = unsigned(index) - mFirst;
        EXPECT_LT(offset, mPoints.size()) << "sample " << index << " outside the reported range";
        return offset < mPoints.size() ? mPoints[offset] : TVector2();
    }
    // The delegates point at this object, so points edited after binding are seen at the curve's
    // next update.
    void Bind(CGuiPlot2D::TCurveDesc* curve) {
        curve->SetSampleDelegates(this, CGuiPlot2D::TCountSource(this, &PointSource::Range),
                                  CGuiPlot2D::TSampleSource(this, &PointSource::Sample));
    }
    unsigned mFirst = 0;
    std::vector<TVector2> mPoints;
    int mRangeCalls = 0;
};

}  // namespace

TEST(DskPlot, NewPlotDrawsOnlyAWhiteFrame) {
    vdltest::RecordingDebugObj drawing;
    CGuiPlot2D plot;
    plot.Draw(&drawing);
    ASSERT_EQ(drawing.mCalls.size(), 1u);
    EXPECT_EQ(drawing.mCalls[0].mOp, "DrawBox2D");
    EXPECT_EQ(drawing.mCalls[0].mValues, (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST(DskPlot, SymmetricFitAndZeroWidthWindows) {
    // The symmetric x range takes the larger magnitude of both ends: for one sample at x = 3 it is
    // (-3, 3). A y range of zero width grows by 0.5 each way, so y = 4 gives (3.5, 4.5).
    struct {
        const char* what;
        std::vector<TVector2> points;
        float minX, maxX, minY, maxY;
    } cases[] = {
        {"(-2, 5) becomes (-5, 5)", {{-2, 1}, {5, 3}}, -5, 5, 1, 3},
        {"(-5, 5) stays", {{-5, 1}, {5, 3}}, -5, 5, 1, 3},
        {"all y equal: widened by 0.5", {{-1, 7}, {2, 7}}, -2, 2, 6.5f, 7.5f},
        {"one sample: symmetric x, widened y", {{3, 4}}, -3, 3, 3.5f, 4.5f},
    };
    for (const auto& c : cases) {
        CGuiPlot2D plot;
        plot.SetFlags(0x200 | 0x400 | 0x800);
        PointSource source;
        source.mPoints = c.points;
        source.Bind(plot.AddCurve("c"));
        plot.Update();
        EXPECT_EQ(plot.GetWindowMin().x, c.minX) << c.what;
        EXPECT_EQ(plot.GetWindowMax().x, c.maxX) << c.what;
        EXPECT_EQ(plot.GetWindowMin().y, c.minY) << c.what;
        EXPECT_EQ(plot.GetWindowMax().y, c.maxY) << c.what;
        // Mapping a point scales by the window size, so a zero width or height left in the window
        // would show up here as infinity or NaN.
        const TVector2 corner = plot.TransformS2V(TVector2(c.maxX, c.maxY));
        EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << c.what;
    }
    CGuiPlot2D plot;
    // Only x has zero width here, from 2 to 2, and becomes (1.5, 2.5).
    plot.SetWindow(TVector2(2, 2), TVector2(2, 3));
    EXPECT_EQ(plot.GetWindowMin().x, 1.5f) << "SetWindow guards a zero width too";
    EXPECT_EQ(plot.GetWindowMax().x, 2.5f);
}

TEST(DskPlot, CurvesAveragesAndNames) {
    vdltest::RecordingDebugObj drawing;  // character cell 8 x 13
    CGuiPlot2D plot;
    plot.SetFlags(0x1 | 0x40);
    plot.SetViewport(TVector2(0, 0), TVector2(100, 100));
    plot.SetWindow(TVector2(0, 0), TVector2(10, 10));
    PointSource source;
    source.mPoints = {{0, 2}, {5, 4}, {10, 6}};
    auto* curve = plot.AddCurve("speed");
    curve->SetColor({1, 0, 0, 1});
    source.Bind(curve);
    plot.Draw(&drawing);
    EXPECT_EQ(curve->mAverage.y, 4.0f);
    const auto lines = drawing.Of("DrawLine2");
    ASSERT_EQ(lines.size(), 3u) << "two segments and the average line";
    // The window of 10 units maps to 100 pixels with y pointing up: (0, 2) lands at (0, 100 - 20)
    // = (0, 80) and (5, 4) at (50, 60). The average of 2, 4 and 6 is 4, which gives the horizontal
    // line at y = 60.
    EXPECT_EQ(lines[0].mValues, (std::vector<float>{0, 80, 50, 60, 1, 0, 0, 1}));
    EXPECT_EQ(lines[2].mValues, (std::vector<float>{0, 60, 100, 60, .5f, 0, 0, .5f})) << "average y, half colour";
    const auto texts = drawing.Of("DrawText2");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].mText, "speed");
    // The name has 5 characters but 6 cells of 8 are subtracted, so one free cell remains at the
    // right edge.
    EXPECT_EQ(texts[0].mValues[0], 100 - 6 * 8) << "right-aligned at the top-right corner";

    // The sum 12 grows by 8 over four samples, giving 5.
    source.mPoints.push_back({10, 8});
    plot.Update();
    EXPECT_EQ(curve->mAverage.y, 5.0f) << "extended incrementally";
    // The last index stays 3 while the first moves to 1. Averaging the remaining 4, 6 and 8 would
    // give 6, so the expected 5 proves that dropping old samples alone does not trigger a new
    // computation.
    source.mFirst = 1;
    source.mPoints.erase(source.mPoints.begin());
    plot.Update();
    EXPECT_EQ(curve->mAverage.y, 5.0f) << "only the first index moved: unchanged";
    EXPECT_EQ(curve->mFirst, 0u);
}

TEST(DskPlot, RestartedSourceIsRecomputedNotWalked) {
    CGuiPlot2D plot;
    plot.SetFlags(0x40 | 0x400);
    PointSource source;
    source.mPoints = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
    source.Bind(plot.AddCurve("c"));
    plot.Update();
    // The last index falls from 3 to 0. An average carried on from the old sum would mix in the
    // earlier points, and a walk from the old indices would make Sample report a failure; a fresh
    // start gives exactly 10.
    source.mPoints = {{0, 10}};  // same first index, last went back
    plot.Update();
    EXPECT_EQ(plot.GetFirstCurve()->mAverage.y, 10.0f);
    EXPECT_EQ(plot.GetFirstCurve()->mLast, 0u);
}

TEST(DskPlot, NamesAndRemovalByName) {
    CGuiPlot2D plot;
    auto* a = plot.AddCurve("same");
    auto* b = plot.AddCurve("same");
    EXPECT_STREQ(plot.AddCurve(std::string(64, 'n').c_str())->mName, "Unnamed") << "64 characters are refused";
    auto* d = plot.AddCurve(std::string(63, 'm').c_str());
    EXPECT_EQ(d->mNameLength, 63);
    d->SetName(std::string(64, 'x').c_str());
    EXPECT_EQ(std::string(d->mName), std::string(63, 'm')) << "the old name stays";
    EXPECT_TRUE(plot.RemoveCurve("same"));
    EXPECT_EQ(plot.FindCurve("same"), b) << "the first added went";
    EXPECT_NE(a, b);
    EXPECT_FALSE(plot.RemoveCurve("none"));
    // Four curves were added, counting the one named "Unnamed", and one was removed; the failed
    // removal changes nothing.
    EXPECT_EQ(plot.GetCurveCount(), 3);
}

TEST(DskSampleSeq, ScrollsAndRenumbers) {
    using TSample = vdl::dtl::pair<double, float>;
    GScrollingSampleSeq<TSample> seq(100);
    // Both start at 1 so that the checks prove the empty sequence writes them.
    unsigned first = 1, last = 1;
    EXPECT_EQ(seq.GetTimeStampRange(first, last), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0xFFFFFFFFu);
    // Samples are numbered 0 to 149 as they are appended. With room for 100, the oldest 50 drop
    // out and the rest keep their numbers, so 50 to 149 remain.
    for (int i = 0; i < 150; ++i) seq.Add(TSample{double(i), float(i) * 2});
    EXPECT_EQ(seq.GetTimeStampRange(first, last), 100u);
    EXPECT_EQ(first, 50u);
    EXPECT_EQ(last, 149u);
    EXPECT_EQ(seq.GetSample(50).first, 50.0) << "the 51st sample appended";
    EXPECT_EQ(seq.GetSample(149).second, 298.0f);
    seq.Clear();
    EXPECT_EQ(seq.Add(TSample{1, 1}), 0u) << "numbering restarts";
}

TEST(DskSampleSeq, UnsignedValuesStayPositiveOnThePlot) {
    GPushMonitor<double, unsigned, GScrollingSampleSeq> monitor;
    monitor.SetName(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("big"));
    // Read as a signed 32-bit integer, 4000000000 would turn into -294967296. Floats near that
    // size are 256 apart, hence the tolerance of 1000.
    monitor.GetSequence().Add({1.0, 4000000000u});
    monitor.GetSequence().Add({2.0, 2147483648u});
    CGuiPlot2D plot;
    plot.SetFlags(0x400);
    auto* curve = vdl::krt::dbg::BindMonitorToPlot2D(monitor, plot, {1, 1, 1, 1});
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->mName, "big");
    EXPECT_NEAR(curve->mSampleSource(0).y, 4.0e9f, 1e3f);
    plot.Update();
    EXPECT_NEAR(plot.GetWindowMin().y, 2147483648.0f, 1.0f);
    EXPECT_NEAR(plot.GetWindowMax().y, 4.0e9f, 1e3f);
}
