// Cost of one empty headless frame: the view's frame with the demo
// application's kernel update, input gathering, scheduler and present on a
// real OpenGL ES context (software rendering where there is no GPU).
#include <benchmark/benchmark.h>

#include <string>

#include "CGameDriverApplication.h"
#include "CEglHeadlessLayer.h"
#include "TestPaths.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

using namespace vdl;

static void HeadlessFrame(benchmark::State& state) {
    sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
    sal::host::SetLogRedirection(false);
    // The compiled content package: the application does not start without it.
    static const vdltest::TempDir sWrite("vdl-headless-bench");
    sal::host::SetAppFolders(VDL_CONTENT_DIR, sWrite.Path().c_str());
    host::CEglHeadlessLayer layer;
    std::string error;
    if (!layer.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    layer.SetDrawableSize(320, 480);
    sal::gAEGLLayer = &layer;
    sal::app::CAppShell shell(&driver::CreateGameDriverApplication, &krt::app::IApplication::GetParams);
    shell.Launch();
    if (!shell.Activate()) {
        state.SkipWithError("the application did not start");
        return;
    }
    for (auto _ : state) {
        shell.DrawFrame();
    }
    state.counters["us_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    shell.Terminate();
    sal::gAEGLLayer = nullptr;
}
BENCHMARK(HeadlessFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
