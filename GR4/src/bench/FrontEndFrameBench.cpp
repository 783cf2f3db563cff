// The front end's menu frame against the engine object's own frame on the
// same main menu of the content package, OpenGL ES on the null table, and the
// game manager's per-frame update and render with a mode that does nothing.
// Both frames draw the same picture: the menu's text in the front end's fonts
// over the menu backdrop's scenery (a level's scene drawn through the default
// render service, about two fifths of the frame), so that the ratio is the
// front end's own work around the engine object's frame.
#include <benchmark/benchmark.h>

#include <new>

#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "data/CFonts.h"
#include "frontend/CEngine.h"
#include "frontend/CMenuBackdrop.h"
#include "TestPaths.h"
#include "VdlExt/gui/GameWidgets.h"
#include "gui/CStateManager.h"
#include "krt/io/CFileId.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/Clock.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/platform/info.h"
#include "vdltest/ContentPackage.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

uint64_t gNowNs = 1000000000u;
uint64_t BenchClock() { return gNowNs; }
constexpr uint64_t kFrameNs = 16666667u;

// The front end's write folder (settings), shared by the benchmarks and
// removed when the process ends.
const std::string& WriteFolder() {
    static const vdltest::TempDir sWrite("gr4-frontend-bench");
    return sWrite.Path();
}

// The engine's services, the null GL table and the content package for one
// benchmark's lifetime.
class CMenuBench {
public:
    CMenuBench() : mLayer(nullptr, &vdltest::gl::NullTable()) {
        krt::CHStrMgr::Holder().Init();
        krt::PropRegistryInit();
        krt::Stats_Init();
        krt::time::SetClockSource(&BenchClock);
        vdltest::gl::SetNullRenderbufferSize(320, 480);
        sal::gAEGLLayer = &mLayer;
        sal::host::SetAppFolders(VDL_CONTENT_DIR, WriteFolder().c_str());
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
    }
    ~CMenuBench() {
        vdltest::UnmountContentPackage(mPackage);
        sal::gAEGLLayer = nullptr;
        krt::time::SetClockSource(nullptr);
    }
    bool Ok() const { return mPackage != nullptr; }
    // Frames until the main menu stands, so that the measured frames are
    // steady ones.
    template <class TEngine>
    void Settle(TEngine& engine) {
        for (int i = 0; i < 120; ++i) {
            Frame(engine);
        }
    }
    template <class TEngine>
    void Frame(TEngine& engine) {
        engine.Update(Tick());
    }
    // The clock one frame on, seconds.
    double Tick() {
        gNowNs += kFrameNs;
        return double(gNowNs) * 1e-9;
    }

private:
    vdltest::gl::CTableLayer mLayer;
    krt::io::IFileSystem* mPackage = nullptr;
};

void BM_FrontEndMenuFrame(benchmark::State& state) {
    CMenuBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    {
        GR4::CEngine engine;
        engine.Init(GVec2<int>(480, 320));
        bench.Frame(engine);
        engine.mStateManager->SetState(gui::CStateManager::TStr("MainMenu"));
        bench.Settle(engine);
        for (auto _ : state) {
            bench.Frame(engine);
        }
        engine.EndWithSingletons();
    }
}

void BM_AnchorEngineObjectMenuFrame(benchmark::State& state) {
    CMenuBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    GR4::vdlEngine engine;
    engine.Init(GVec2<int>(480, 320));
    gui::RegisterGameWidgets(*engine.mGuiSystem);
    // The fonts the front end binds, so that both frames draw the same text.
    GR4::CFonts fonts;
    fonts.Load(0, false, *engine.mGuiSystem);
    engine.mStateManager->Load(krt::io::CFileId("gui/game.states.bin"));
    engine.mStateManager->SetState(gui::CStateManager::TStr("Start"));
    // The backdrop the front end starts, updated between the GUI's update
    // and the drawing as the front end's frame does.
    GR4::CMenuBackdrop backdrop;
    if (!backdrop.Start(engine, "gui/backdrop.bin")) {
        state.SkipWithError("no menu backdrop");
        engine.End();
        return;
    }
    const auto frame = [&] {
        const double seconds = bench.Tick();
        engine.UpdateGui();
        backdrop.Update(seconds);
        engine.Render();
    };
    frame();
    engine.mStateManager->SetState(gui::CStateManager::TStr("MainMenu"));
    for (int i = 0; i < 120; ++i) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
    backdrop.End();
    engine.End();
}

class CIdleMode : public GR4::CGameMode {
public:
    const char* GetName() override { return "CFPSGame"; }
    bool Init() override { return true; }
    void End() override {}
    void ProcessInput(krt::input::TInputEvent&) override {}
    void UpdateLogic(double seconds, unsigned ticks) override { benchmark::DoNotOptimize(seconds + ticks); }
    void Render(int elapsed, float fraction) override { benchmark::DoNotOptimize(elapsed + fraction); }
    void GameOver() override {}
    bool RunOrder(const std::vector<std::string>&, std::string&) override { return false; }
};

void BM_GameManagerUpdateRender(benchmark::State& state) {
    krt::CHStrMgr::Holder().Init();
    GR4::CGameManager manager;
    void* memory = krt::mem::Alloc(sizeof(CIdleMode));
    CIdleMode* mode = new (memory) CIdleMode();
    manager.RegisterGameMode(mode);
    manager.SetGameMode(mode);
    uint32_t now = 1000;
    for (auto _ : state) {
        // 60 frames a second: 16 or 17 ms apart.
        now += (now % 3 == 0) ? 17u : 16u;
        manager.Update(now);
        manager.Render();
    }
    manager.End();
}

BENCHMARK(BM_FrontEndMenuFrame)->MeasureProcessCPUTime();
BENCHMARK(BM_AnchorEngineObjectMenuFrame)->MeasureProcessCPUTime();
BENCHMARK(BM_GameManagerUpdateRender);

}  // namespace

BENCHMARK_MAIN();
