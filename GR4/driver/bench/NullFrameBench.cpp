// Engine CPU of one empty headless frame with OpenGL ES out of the way: the
// drawable layer hands out the shared null entry-point table and fakes the
// context, so every GL call of the engine and the demo application returns at
// once. What is left is the engine's share of a frame: the kernel update,
// input gathering, scheduler and the display's begin, end and present.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "CGameDriverApplication.h"
#include "TestPaths.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

// The application starts once per process and keeps running across the
// benchmark's calls (the estimate and every repetition); a started game does
// not start a second time in one process (its package check reports damage).
sal::app::CAppShell* StartedShell() {
    static sal::app::CAppShell* sShell = [] () -> sal::app::CAppShell* {
        sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
        sal::host::SetLogRedirection(false);
        // The compiled content package: the application does not start without it.
        static const vdltest::TempDir sWrite("vdl-nullframe-bench");
        sal::host::SetAppFolders(VDL_CONTENT_DIR, sWrite.Path().c_str());
        // The size of the handset's screen, as a real drawable would answer.
        vdltest::gl::SetNullRenderbufferSize(320, 480);
        static vdltest::gl::CTableLayer sLayer(nullptr, &vdltest::gl::NullTable());
        sal::gAEGLLayer = &sLayer;
        static sal::app::CAppShell sStarted(&driver::CreateGameDriverApplication, &krt::app::IApplication::GetParams);
        sStarted.Launch();
        if (!sStarted.Activate()) return nullptr;
        std::atexit([] {
            sStarted.Terminate();
            sal::gAEGLLayer = nullptr;
        });
        return &sStarted;
    }();
    return sShell;
}

void BM_EmptyFrameNullGL(benchmark::State& state) {
    sal::app::CAppShell* shell = StartedShell();
    if (shell == nullptr) {
        state.SkipWithError("the application did not start");
        return;
    }
    for (auto _ : state) {
        shell->DrawFrame();
    }
}
BENCHMARK(BM_EmptyFrameNullGL)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
