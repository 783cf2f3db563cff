// Engine CPU of one empty headless frame with OpenGL ES out of the way: the
// drawable layer hands out the shared null entry-point table and fakes the
// context, so every GL call of the engine and the demo application returns at
// once. What is left is the engine's share of a frame: the kernel update,
// input gathering, scheduler and the display's begin, end and present.
#include <benchmark/benchmark.h>

#include "CGameDriverApplication.h"
#include "TestPaths.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/GLSeam.h"

using namespace vdl;

namespace {

void BM_EmptyFrameNullGL(benchmark::State& state) {
    sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
    sal::host::SetLogRedirection(false);
    // The compiled content package: the application does not start without it.
    sal::host::SetAppFolders(VDL_CONTENT_DIR, "/tmp");
    // The size of the handset's screen, as a real drawable would answer.
    vdltest::gl::SetNullRenderbufferSize(320, 480);
    vdltest::gl::CTableLayer layer(nullptr, &vdltest::gl::NullTable());
    sal::gAEGLLayer = &layer;
    sal::app::CAppShell shell(&host::CreateGameDriverApplication, &krt::app::IApplication::GetParams);
    shell.Launch();
    if (!shell.Activate()) {
        state.SkipWithError("the application did not start");
        sal::gAEGLLayer = nullptr;
        return;
    }
    for (auto _ : state) {
        shell.DrawFrame();
    }
    shell.Terminate();
    sal::gAEGLLayer = nullptr;
}
BENCHMARK(BM_EmptyFrameNullGL)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
