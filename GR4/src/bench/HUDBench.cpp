// The HUD's frame: CHUD::Render of a busy frame (about 300 sprites: damage
// marks, objective markers, kill feed, messages, ammunition, controls) into
// its sprite batch over the null GL table, against Dear ImGui's ImDrawList
// building the same textured, rotated quads from the same sprite list (bench
// only; the game never links it), pushing the texture once for each run of
// quads that share it, as draw-list code does (it pushed and popped around
// every quad, which opens a draw command each time and no ImGui user
// writes). Then the same frame through GL on Mesa
// (the HUD's Render, the engine's GUI layers into a 480 x 320 target, the
// present), in process CPU time, against the anchor: that frame's GL calls
// recorded once and replayed through the bare entry points.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <vector>

#include "core/CSingleton.h"
#include "scene/CHUD.h"
#include "scene/input/CPlayerInput.h"
#include "LevelBenchSupport.h"
#include "MesaLibrary.h"
#include "NullTableFrames.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGui.h"
#include "sal/display/iPhone/CDisplay.h"
#include "VdlExt/game/GameGlobals.h"
#include "gfx/CScnCam.h"
#include "vdltest/RecordingSpriteBatch.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// A HUD with a busy frame's state.
void MakeBusy(CHUD& hud, CPlayerInput& input) {
    hud.Reset();
    hud.LoadLevel(gfxScnGrp(), nullptr);
    hud.Fades().mFadeActive = false;
    hud.Fades().mFadeAlpha = 0.0f;
    hud.SetPlayerInput(&input);
    hud.Markers().SetCamera(gfxScnCam(new gfx::CScnCam()));
    hud.mControls.mControlMethod = 2;
    hud.PlayerState().mWeaponIcons[0] = 30;
    hud.PlayerState().mWeaponIcons[1] = 10;
    hud.PlayerState().mAmmoDisplayKind = 0;
    hud.PlayerState().mSwapArrows = true;
    hud.PlayerState().mClipRounds = 27;
    hud.PlayerState().mSpareRounds = 120;
    hud.PlayerState().mGrenades = 4;
    hud.Icons().mCrouchButton = 1;
    hud.PlayerState().mAimVisible = true;
    hud.SetCountdown(900);
    hud.Markers().mDamageLevel = 0.5f;
    hud.PlayerState().mPlayerDamage = 0.6f;
    for (int i = 0; i < 200; ++i) {
        hud.Markers().mDamageMarks.push_back(CHUDMarkers::TDamageMark{GVec3<float>(0, 0, 0), float(i) * 0.031f, 40});
    }
    for (int i = 0; i < 40; ++i) {
        const float a = float(i) * 0.157f;
        hud.Markers().AddObjectiveMarker(CHUD::TName(("mark" + std::to_string(i)).c_str()),
                               GVec3<float>(std::cos(a) * 0.8f, std::sin(a) * 0.8f, 1.0f), true);
    }
    for (const char* key : {"Objective_Accomplished", "deathzone_warning", "deathzone_danger"}) {
        hud.Messages().Add(false, CHUD::TName(key), 0, CHUDMessages::eMessageObjective, 0);
    }
    hud.Match().AddKill(CHUD::TName("Wren"), CHUD::TName("Sable"), 30);
    hud.Match().AddKill(CHUD::TName("Ash"), CHUD::TName("Moss"), 30);
    hud.PlayerState().mDeathZoneValue = 0.7f;
}

struct TBench {
    CLevelBench engine;
    CPlayerInput input;
    CHUDResources resources;
    CHUD hud{resources};
    TBench() { MakeBusy(hud, input); }
};

void BM_HUDRenderBusyFrame(benchmark::State& state) {
    TBench bench;
    bench.hud.Render(false, false);
    size_t sprites = 0;
    for (auto _ : state) {
        bench.hud.Render(false, false);
        const auto* batch = bench.hud.Batch().mSpriteBatch.Get();
        sprites = batch != nullptr ? batch->GetDrawCount() : 0;
    }
    state.counters["sprites"] = double(sprites);
}
BENCHMARK(BM_HUDRenderBusyFrame)->Unit(benchmark::kMicrosecond);

void BM_ImDrawListHUDQuads(benchmark::State& state) {
    std::vector<vdltest::TSpriteDraw> draws;
    std::vector<GVec2<float>> pivots;
    {
        TBench bench;
        bench.hud.Render(false, false);
        draws = vdltest::CRecordingSpriteBatch(bench.hud.Batch().mSpriteBatch).Draws();
        for (const auto& sprite : bench.hud.Batch().mSpriteBatch.Get()->GetDrawList()) {
            pivots.push_back(sprite->GetCenter());
        }
    }
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(480, 320);
    io.IniFilename = nullptr;  // the anchor keeps no window settings file
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    ImDrawList list(ImGui::GetDrawListSharedData());
    for (auto _ : state) {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        const void* bound = nullptr;
        for (size_t i = 0; i < draws.size(); ++i) {
            const vdltest::TSpriteDraw& d = draws[i];
            // One texture push for each run of quads that share a texture.
            if (i == 0 || d.mTexture != bound) {
                if (i != 0)
                    list.PopTextureID();
                list.PushTextureID(ImTextureID(const_cast<void*>(d.mTexture)));
                bound = d.mTexture;
            }
            // The same quad: the pivot scaled onto the position, rotated.
            const float sx = d.mSize.x * d.mScale.x, sy = d.mSize.y * d.mScale.y;
            const float px = pivots[i].x * d.mScale.x, py = pivots[i].y * d.mScale.y;
            const float c = std::cos(d.mAngle), s = std::sin(d.mAngle);
            const auto corner = [&](float x, float y) {
                x -= px;
                y -= py;
                return ImVec2(d.mPosition.x + c * x - s * y, d.mPosition.y + s * x + c * y);
            };
            list.AddImageQuad(ImTextureID(const_cast<void*>(d.mTexture)), corner(0, 0), corner(sx, 0), corner(sx, sy),
                              corner(0, sy), ImVec2(d.mTexRect.x, d.mTexRect.y), ImVec2(d.mTexRect.z, d.mTexRect.y),
                              ImVec2(d.mTexRect.z, d.mTexRect.w), ImVec2(d.mTexRect.x, d.mTexRect.w),
                              ImGui::ColorConvertFloat4ToU32(ImVec4(d.mColor.x, d.mColor.y, d.mColor.z, d.mColor.w)));
        }
        if (!draws.empty())
            list.PopTextureID();
        benchmark::DoNotOptimize(list.VtxBuffer.Data);
    }
    state.counters["sprites"] = double(draws.size());
    ImGui::EndFrame();
    ImGui::DestroyContext();
}
BENCHMARK(BM_ImDrawListHUDQuads)->Unit(benchmark::kMicrosecond);

// The busy HUD on an engine over Mesa, drawn a frame at a time into a
// 480 x 320 target.
struct TMesaBench {
    vdltest::gl::CTableLayer recording;
    CLevelBench engine;
    CPlayerInput input;
    // A HUD over the front end's resources, whose batch is in the GUI's
    // layers.
    CHUD hud;
    gal::CTextureBase* target = nullptr;
    sal::CDisplay* display = nullptr;

    TMesaBench()
        : recording(vdltest::MesaLayer(), &vdltest::gl::CRecorder::Get().Table()),
          engine(vdltest::MesaLayer()),
          hud(CEngineProbe(engine.mEngine).GetHudResources()) {
        MakeBusy(hud, input);
        gfx::CAPI* library = engine.mEngine.mGraphics.Get();
        display = dynamic_cast<sal::CDisplay*>(engine.mEngine.mDisplay);
        if (vdltest::MesaLayer() == nullptr || !engine.Ok() || library == nullptr || display == nullptr) {
            return;
        }
        target = library->GetRenderAPI()->GetRenderManager()->GetTarget(
            480, 320, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
    }
    ~TMesaBench() {
        if (target != nullptr) {
            engine.mEngine.mGraphics.Get()->GetRenderAPI()->GetRenderManager()->ReleaseTarget(target);
        }
    }
    bool Ready() const { return target != nullptr; }
    void Frame() {
        hud.Render(false, false);
        gal::CRenderTargetBase* main = engine.mEngine.mGraphics.Get()->GetRenderAPI()->GetMainTarget();
        main->BeginRender();
        main->PushViewport();
        main->SetColorTarget(target);
        main->Validate();
        main->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0,
                    gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        gfxGui(engine.mEngine.mGraphics.Get()->GetGui()).Render();
        main->PopViewport();
        main->EndRender(nullptr);
        gfxbench::TMesaLibrary::Finish();
    }
    uint64_t Record(std::vector<vdltest::gl::CRecorder::TStep>* steps, bool text = false) {
        return gfxbench::RecordFrameThrough(recording, vdltest::MesaLayer()->Functions(), &engine.mLayer,
                                            [this] { Frame(); }, steps, text);
    }
};

void BM_HUDBusyFrameThroughGL(benchmark::State& state) {
    TMesaBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no surfaceless OpenGL ES context or no content package");
        return;
    }
    bench.Frame();
    for (auto _ : state) {
        bench.Frame();
    }
    state.counters["gl_calls_per_frame"] = double(bench.Record(nullptr, true));
    state.counters["draws_per_frame"] = double(vdltest::gl::CRecorder::Get().CountOf("Draw"));
    state.counters["sprites"] = double(bench.hud.Batch().mSpriteBatch.Get()->GetDrawCount());
}
BENCHMARK(BM_HUDBusyFrameThroughGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frames on the null GL table: the engine's CPU alone.
void BM_HUDBusyFrameNullGL(benchmark::State& state) {
    TMesaBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no surfaceless OpenGL ES context or no content package");
        return;
    }
    bench.Frame();
    vdlbench::CNullTableFrames null;
    for (auto _ : state) {
        bench.Frame();
    }
}
BENCHMARK(BM_HUDBusyFrameNullGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_AnchorHUDBusyFrameBareGLReplay(benchmark::State& state) {
    TMesaBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no surfaceless OpenGL ES context or no content package");
        return;
    }
    bench.Frame();
    std::vector<vdltest::gl::CRecorder::TStep> steps;
    bench.Record(&steps);
    void* context = bench.display->GetSurface()->mContext;
    for (auto _ : state) {
        gfxbench::ReplayFrameOn(*vdltest::MesaLayer(), context, steps);
    }
    state.counters["gl_calls_per_frame"] = double(steps.size());
}
BENCHMARK(BM_AnchorHUDBusyFrameBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
