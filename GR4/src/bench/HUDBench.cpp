// The HUD's frame: CHUD::Render of a busy frame (about 300 sprites: damage
// marks, objective markers, kill feed, messages, ammunition, controls) into
// its sprite batch over the null GL table, against Dear ImGui's ImDrawList
// building the same textured, rotated quads from the same sprite list (bench
// only; the game never links it).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <vector>

#include "GR4/scene/CHUD.h"
#include "GR4/standin/CPlayerInput.h"
#include "LevelBenchSupport.h"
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
    hud.mFadeActive = false;
    hud.mFadeAlpha = 0.0f;
    hud.mPlayerInput = &input;
    hud.mCamera = gfxScnCam(new gfx::CScnCam());
    hud.mControlMethod = 2;
    hud.mWeaponIcons[0] = 30;
    hud.mWeaponIcons[1] = 10;
    hud.mAmmoDisplayKind = 0;
    hud.mSwapArrows = true;
    hud.mClipRounds = 27;
    hud.mSpareRounds = 120;
    hud.mGrenades = 4;
    hud.mCrouchButton = 1;
    hud.mAimVisible = true;
    hud.mCountdownTicks = 900;
    hud.mDamageLevel = 0.5f;
    hud.mPlayerDamage = 0.6f;
    for (int i = 0; i < 200; ++i) {
        hud.mDamageMarks.push_back(CHUD::TDamageMark{GVec3<float>(0, 0, 0), float(i) * 0.031f, 40});
    }
    for (int i = 0; i < 40; ++i) {
        const float a = float(i) * 0.157f;
        hud.AddObjectiveMarker(CHUD::TName(("mark" + std::to_string(i)).c_str()),
                               GVec3<float>(std::cos(a) * 0.8f, std::sin(a) * 0.8f, 1.0f), true);
    }
    for (const char* key : {"Objective_Accomplished", "deathzone_warning", "deathzone_danger"}) {
        hud.AddMessage(false, CHUD::TName(key), 0, CHUD::eMessageObjective, 0);
    }
    hud.AddMultiplayerKill(CHUD::TName("Wren"), CHUD::TName("Sable"), 30);
    hud.AddMultiplayerKill(CHUD::TName("Ash"), CHUD::TName("Moss"), 30);
    hud.mDeathZoneValue = 0.7f;
}

struct TBench {
    CLevelBench engine;
    CPlayerInput input;
    CHUD hud;
    TBench() { MakeBusy(hud, input); }
};

void BM_HUDRenderBusyFrame(benchmark::State& state) {
    TBench bench;
    bench.hud.Render(false, false);
    size_t sprites = 0;
    for (auto _ : state) {
        bench.hud.Render(false, false);
        sprites = bench.hud.mSpriteBatch.Get() != nullptr ? bench.hud.mSpriteBatch.Get()->GetDrawCount() : 0;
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
        draws = vdltest::CRecordingSpriteBatch(bench.hud.mSpriteBatch).Draws();
        for (const auto& sprite : bench.hud.mSpriteBatch.Get()->GetDrawList()) {
            pivots.push_back(sprite->GetCenter());
        }
    }
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(480, 320);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    ImDrawList list(ImGui::GetDrawListSharedData());
    for (auto _ : state) {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        for (size_t i = 0; i < draws.size(); ++i) {
            const vdltest::TSpriteDraw& d = draws[i];
            // The same quad: the pivot scaled onto the position, rotated.
            const float sx = d.mSize.x * d.mScale.x, sy = d.mSize.y * d.mScale.y;
            const float px = pivots[i].x * d.mScale.x, py = pivots[i].y * d.mScale.y;
            const float c = std::cos(d.mAngle), s = std::sin(d.mAngle);
            const auto corner = [&](float x, float y) {
                x -= px;
                y -= py;
                return ImVec2(d.mPosition.x + c * x - s * y, d.mPosition.y + s * x + c * y);
            };
            list.PushTextureID(ImTextureID(const_cast<void*>(d.mTexture)));
            list.AddImageQuad(ImTextureID(const_cast<void*>(d.mTexture)), corner(0, 0), corner(sx, 0), corner(sx, sy),
                              corner(0, sy), ImVec2(d.mTexRect.x, d.mTexRect.y), ImVec2(d.mTexRect.z, d.mTexRect.y),
                              ImVec2(d.mTexRect.z, d.mTexRect.w), ImVec2(d.mTexRect.x, d.mTexRect.w),
                              ImGui::ColorConvertFloat4ToU32(ImVec4(d.mColor.x, d.mColor.y, d.mColor.z, d.mColor.w)));
            list.PopTextureID();
        }
        benchmark::DoNotOptimize(list.VtxBuffer.Data);
    }
    state.counters["sprites"] = double(draws.size());
    ImGui::EndFrame();
    ImGui::DestroyContext();
}
BENCHMARK(BM_ImDrawListHUDQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
