// Engine CPU of one empty headless frame with OpenGL ES out of the way: the
// drawable layer hands the display entry points that do nothing, and no
// context is ever made current, so the demo application's own GL calls land on
// the GL library's no-context stubs. What is left is the engine's share of a
// frame: the kernel update, input gathering, scheduler and the display's
// begin, end and present.
#include <benchmark/benchmark.h>

#include "CDemoApplication.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/info.h"

using namespace vdl;

namespace {

constexpr int kNullWidth = 320;
constexpr int kNullHeight = 480;

void NullGen(int count, unsigned int* names) {
    for (int i = 0; i < count; ++i) names[i] = unsigned(i + 1);
}
void NullBind(unsigned int, unsigned int) {}
void NullStorage(unsigned int, unsigned int, int, int) {}
void NullAttach(unsigned int, unsigned int, unsigned int, unsigned int) {}
void NullParameter(unsigned int, unsigned int name, int* value) {
    *value = name == sal::GLES_RENDERBUFFER_WIDTH_OES ? kNullWidth : kNullHeight;
}
unsigned int NullStatus(unsigned int) { return sal::GLES_FRAMEBUFFER_COMPLETE_OES; }

// A layer whose every operation succeeds without touching a GL library.
class NullGLLayer : public sal::IGLLayer {
public:
    void* CreateContext(int) override { return &mContext; }
    bool SetCurrentContext(void*) override { return true; }
    bool RenderbufferStorageFromDrawable(void*, uint32_t) override { return true; }
    bool PresentRenderbuffer(void*, uint32_t) override { return true; }
    const sal::TGLESFunctions& Functions() const override { return mFunctions; }

private:
    int mContext = 0;
    sal::TGLESFunctions mFunctions = {NullGen,    NullBind,      NullGen,   NullBind,
                                      NullStorage, NullAttach, NullParameter, NullStatus};
};

void BM_EmptyFrameNullGL(benchmark::State& state) {
    sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
    sal::host::SetLogRedirection(false);
    sal::host::SetAppFolders("/tmp", "/tmp");
    NullGLLayer layer;
    sal::gAEGLLayer = &layer;
    sal::app::CAppShell shell(&host::CreateDemoApplication, &host::GetDemoApplicationParams);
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
