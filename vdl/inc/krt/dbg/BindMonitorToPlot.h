// Shows a monitor's samples as a curve of a debug plot, time on x and value
// on y. The curve reads the monitor at every refresh and draw: remove the
// curve (or drop the plot) before the monitor goes.
#pragma once

#include <new>

#include "krt/dbg/CGuiPlot2D.h"
#include "krt/dbg/IMonitor.h"

namespace vdl {
namespace krt {
namespace dbg {

// Serves a curve's two sources from a monitor. It lives in the curve's bind
// point: its one field is the monitor's address.
template <class TStamp, class TValue, template <class> class TSeq>
class GSampleAdapter {
public:
    using TMonitor = GPushMonitor<TStamp, TValue, TSeq>;

    explicit GSampleAdapter(const TMonitor* monitor) : mMonitor(monitor) {}

    unsigned int GetTimeStampRange(unsigned int& first, unsigned int& last) const {
        return mMonitor->GetSequence().GetTimeStampRange(first, last);
    }
    GVec2<float> GetSampleAsTVec2(int number) const {
        const typename TMonitor::TSample sample = mMonitor->GetSequence().GetSample(static_cast<unsigned int>(number));
        return GVec2<float>(static_cast<float>(sample.first), static_cast<float>(sample.second));
    }

private:
    const TMonitor* mMonitor;
};

// Null when the plot could not add a curve.
template <class TStamp, class TValue, template <class> class TSeq>
CGuiPlot2D::TCurveDesc* BindMonitorToPlot2D(const GPushMonitor<TStamp, TValue, TSeq>& monitor, CGuiPlot2D& plot,
                                            const GVec4<float>& colour) {
    using TAdapter = GSampleAdapter<TStamp, TValue, TSeq>;
    static_assert(sizeof(TAdapter) == sizeof(void*), "the adapter fits the bind point");
    CGuiPlot2D::TCurveDesc* curve = plot.AddCurve(monitor.GetName().GetText());
    if (curve == nullptr) {
        return nullptr;
    }
    curve->SetColor(colour);
    const TAdapter* adapter = ::new (curve->GetDelegateBindPoint()) TAdapter(&monitor);
    curve->SetSampleDelegates(&monitor, CGuiPlot2D::TCountSource(adapter, &TAdapter::GetTimeStampRange),
                              CGuiPlot2D::TSampleSource(adapter, &TAdapter::GetSampleAsTVec2));
    return curve;
}

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
