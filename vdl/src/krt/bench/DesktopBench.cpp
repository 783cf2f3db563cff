// One debug desktop frame: a tweak panel of 200 rows and a statistics monitor
// plotting 50 values, Update then Render into a drawing object that ignores
// every call (the desktop's own work only).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "KernelBenchMain.h"
#include "krt/dbg/dsk/CDesktopCtrl.h"
#include "krt/dbg/dsk/CStatVarCtrl.h"
#include "krt/dbg/dsk/CStatsMonitorCtrl.h"
#include "krt/dbg/dsk/CWidgetCtrl.h"
#include "krt/dbg/krtDebugDesktop.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"
#include "krt/strings/CHStrMgr.h"
#include "vdltest/NullDebugObj.h"

namespace {

using vdl::CPropTable;
using vdl::PropDefOf;
using namespace vdl::krt::dbg::dsk;

// A hand-driven time source for the statistics panel: time moves only when the benchmark adds to
// mTime, so each run sees the same steps.
struct DesktopBenchClock {
    double Now(CPropTable&) { return mTime; }
    double mTime = 0;
};

void BM_DesktopFrame(benchmark::State& state) {
    // Declared before the desktop that keeps using it, so it is destroyed after it.
    vdltest::NullDebugObj drawing;
    CDesktopCtrl desktop(&drawing);
    desktop.SetSizes({1280, 720});
    vdl::krtDebugDesktop handle(&desktop);

    CPropTable tweaks;
    char name[32];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(name, sizeof name, "tweak_%d", i);
        // Alternates the value types, giving 100 float rows and 100 int rows.
        if (i % 2 == 0) {
            tweaks.Add(PropDefOf<float>(name), float(i));
        } else {
            tweaks.Add(PropDefOf<int>(name), i);
        }
    }
    CPropTable stats;
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "stat_%d", i);
        stats.Add(PropDefOf<float>(name), float(i));
    }
    DesktopBenchClock clock;
    handle.CreateTweakPanel(vdl::krtDebugWidget::TName("Tweaks"), {}, &tweaks, {}, false);
    vdl::krtDebugWidget monitorWindow = handle.CreateStatsPanel(
        vdl::krtDebugWidget::TName("Stats"), {}, 0, &stats,
        vdl::krtDebugDesktop::TTimeSource(&clock, &DesktopBenchClock::Now), false);
    auto* monitor = static_cast<CStatsMonitorCtrl*>(monitorWindow.GetWidget()->GetContent());
    for (ICtrl* row = monitor->GetFirstChild(); row != nullptr; row = row->GetNextSibling()) {
        // The cast holds only because each property in stats was added as a float; a property of
        // another type would need its own row type here.
        auto* stat = static_cast<CStatVarCtrl_float*>(row);
        stat->ToggleMonitor(nullptr);
    }
    // All 50 rows plot into one plot, as a group does.
    vdl::krt::dbg::CGuiPlot2D plot;
    plot.SetViewport({0, 400}, {400, 600});
    plot.SetFlags(0x7C1);
    for (ICtrl* row = monitor->GetFirstChild(); row != nullptr; row = row->GetNextSibling()) {
        static_cast<CStatVarCtrl_float*>(row)->V_EnablePlot(&plot);
    }
    // Fill the monitors' 100 samples before timing.
    for (int frame = 0; frame < 100; ++frame) {
        clock.mTime += 1.0 / 60.0;
        handle.Update(1.0 / 60.0);
    }
    for (auto _ : state) {
        clock.mTime += 1.0 / 60.0;
        // Only the first statistic changes from frame to frame; the other 49 keep their values.
        stats.SetValue(0, float(clock.mTime));
        handle.Update(1.0 / 60.0);
        handle.Render();
        // The plot is drawn by hand, since it is a local of this function and not one of the
        // desktop's widgets.
        plot.Draw(&drawing);
    }
    // The plot is declared after the desktop and so is destroyed first; the rows must let go of it
    // while it still exists.
    for (ICtrl* row = monitor->GetFirstChild(); row != nullptr; row = row->GetNextSibling()) {
        static_cast<CStatVarCtrl_float*>(row)->V_DisablePlot();
    }
}
BENCHMARK(BM_DesktopFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// Used in place of the library's own main, so that the shared strings and the property registry
// are up before the tables are built.
int main(int argc, char** argv) { return RunKernelBenchmarks(argc, argv); }
