// The debug drawing object over the null GL table: a frame of 5,000 screen
// lines, 2,000 world lines, 200 cached spheres, 1,000 translucent triangles
// and 100 strings (the calls plus the pass's assembly, CPU time, with ns per
// vertex); its 2D part against Dear ImGui's ImDrawList building the same
// lines, rectangles and text; the translucent sort against std::sort; and
// mesh cache lookups at 10, 100 and 256 entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <imgui.h>

#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxScnFrame.h"
#include "krt/mem/Mem.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"

using namespace vdl;
using V2 = GVec2<float>;
using V3 = GVec3<float>;
using C4 = GVec4<float>;

namespace {

constexpr int kScreenLines = 5000;
constexpr int kWorldLines = 2000;
constexpr int kSpheres = 200;
constexpr int kTriangles = 1000;
constexpr int kStrings = 100;
constexpr int kRects = 500;
const char* const kText = "frame 1234: 56 objects";

// Everything a debug frame needs, without a GL driver behind it. The display is declared ahead of
// the render API that takes its address, and the destructor body lets go of the graphics handles
// by hand before the members are destroyed.
struct TDebugLibrary {
    res::CResManager resManager;
    vdltest::CSingleModeDisplay display{480, 320};
    std::unique_ptr<vdltest::gl::CTableLayer> layer;
    std::unique_ptr<gal::CRenderAPI> render;
    gfxAPI api;
    gfxGuiDebugObj debug;
    gfx::CWorld world;
    gfxScnFrame camera;

    TDebugLibrary() {
        krt::CHStrMgr::Holder().Init();
        resManager.Init();
        resManager.AddFactory(dtl::TypeId<res::CQNTFactory>(),
                              new (krt::mem::Alloc(sizeof(res::CQNTFactory))) res::CQNTFactory());
        layer = std::make_unique<vdltest::gl::CTableLayer>(nullptr, &vdltest::gl::NullTable());
        // The global holds a plain pointer to a layer this struct owns. It is set before the
        // render API is constructed, and the destructor clears it after the render API has gone
        // and before the layer is freed.
        sal::gAEGLLayer = layer.get();
        render = std::make_unique<gal::CRenderAPI>(&display);
        api = gfxAPI::Create(render.get(), &resManager);
        debug = gfxGui(api.Get()->GetGui()).CreateDebugObj(gfxGui::TName("bench"));
        debug.InitText(api, 0u, C4(0, 0, 0, 1), 1u);
        camera = gfxScnFrame(world.CreateCamera("cam", res::CResLock(), nullptr, false));
        auto* cam = static_cast<gfx::CScnCam*>(camera.Get());
        cam->SetProjectionFOV(0.8f, 1.5f, 0.5f, 200.0f, true);
        // The camera sits at the origin looking along +Y with Z up, so the y of a shape in Draw3D
        // is its depth. The 1.5 above is the display's 480 / 320.
        cam->SetView(V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
        debug.Get()->SetCamera(cam);
    }
    ~TDebugLibrary() {
        // Teardown runs against the order of construction: the debug object, the API handle, then
        // the render API they were made from, and the resource manager last.
        debug = gfxGuiDebugObj();
        api = gfxAPI();
        render.reset();
        sal::gAEGLLayer = nullptr;
        resManager.Done();
    }
};

TDebugLibrary& Library() {
    // Built by the first benchmark that asks and shared by the rest, so its setup happens once and
    // outside their timed loops.
    static TDebugLibrary library;
    return library;
}

void Draw2D(gfxGuiDebugObj& d) {
    const C4 white(1, 1, 1, 1), grey(0.5f, 0.5f, 0.5f, 0.5f);
    // The modulo keeps the lines on the 480-pixel screen: 5,000 lines make ten full sweeps and 200
    // more, so columns 0 to 199 are drawn eleven times and the others ten.
    for (int i = 0; i < kScreenLines; ++i) d.DrawLine(V2(float(i % 480), 0), V2(float(i % 480), 100), white);
    for (int i = 0; i < kRects; ++i) d.DrawBox2D(V2(float(i % 400), 150), V2(float(i % 400) + 20, 170), white, grey);
    for (int i = 0; i < kStrings; ++i) d.DrawText(V2(10, float(i * 3)), kText, false, white, 1.0f);
}

void Draw3D(gfxGuiDebugObj& d) {
    const C4 white(1, 1, 1, 1), glass(0.2f, 0.6f, 1.0f, 0.5f);
    for (int i = 0; i < kWorldLines; ++i) d.DrawLine(V3(float(i % 50), 10, 0), V3(float(i % 50), 10, 5), white);
    // A grid of 20 columns and 10 rows; i / 20 is an integer division. Sphere 45 lands at x = 5, y
    // = 22. Since all share one radius and the same detail numbers, only their places differ.
    for (int i = 0; i < kSpheres; ++i) d.DrawSphere(V3(float(i % 20), 20 + float(i / 20), 0), 0.5f, 6, 9, white, C4());
    for (int i = 0; i < kTriangles; ++i) {
        // 37 and 100 share no factor, so each run of 100 triangles takes every depth from 5 to 104
        // once, out of order: 5, 42, 79, 16 and so on. The translucent triangles thus don't arrive
        // already sorted.
        const float y = 5.0f + float((i * 37) % 100);
        d.DrawTriangle(V3(0, y, 0), V3(1, y, 0), V3(0, y, 1), C4(), glass);
    }
}

// Vertices the frame makes, for the per-vertex figure.
size_t FrameVertices(const gfx::CGuiDebugObj& obj) {
    // Sums over the assembled batches, so it has to be called after _Update and before Reset, as
    // BM_DebugFrame does.
    size_t n = 0;
    for (const auto& batch : obj.GetRenderList()) n += batch.mPositions.size();
    return n;
}

void BM_DebugFrame(benchmark::State& state) {
    TDebugLibrary& lib = Library();
    gal::CRenderTargetBase* target = lib.render->GetMainTarget();
    size_t vertices = 0;
    for (auto _ : state) {
        Draw2D(lib.debug);
        Draw3D(lib.debug);
        lib.debug.Get()->_Update(target);
        vertices = FrameVertices(*lib.debug.Get());
        // Ends the iteration so that the next one queues the same load afresh.
        lib.debug.Reset();
    }
    state.counters["vertices"] = double(vertices);
    // kIsRate divides the vertex total by the elapsed time and kInvert turns that into time per
    // vertex. With 50,000 vertices, 200 iterations and 0.1 s, the rate is 1e8 per second and the
    // figure 1e-8 s, or 10 ns.
    state.counters["ns_per_vertex"] = benchmark::Counter(double(vertices) * double(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DebugFrame)->Unit(benchmark::kMicrosecond);

void BM_DebugFrame2D(benchmark::State& state) {
    TDebugLibrary& lib = Library();
    gal::CRenderTargetBase* target = lib.render->GetMainTarget();
    for (auto _ : state) {
        Draw2D(lib.debug);
        lib.debug.Get()->_Update(target);
        lib.debug.Reset();
    }
}
BENCHMARK(BM_DebugFrame2D)->Unit(benchmark::kMicrosecond);

// The same lines, rectangles and strings as Draw2D, so it pairs with BM_DebugFrame2D. Each
// DrawBox2D call becomes a filled rectangle plus an outline.
void BM_ImDrawList2D(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(480, 320);
    io.IniFilename = nullptr;  // the anchor keeps no window settings file
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->AddFontDefault();
    // The pixels are not used here; the call builds the font atlas, which NewFrame needs to find
    // ready.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    ImDrawList list(ImGui::GetDrawListSharedData());
    ImFont* font = io.Fonts->Fonts[0];
    const ImU32 white = IM_COL32(255, 255, 255, 255), grey = IM_COL32(127, 127, 127, 127);
    for (auto _ : state) {
        // Empties the list but keeps its buffers, so after the first iteration it appends into
        // memory it already has. The clip rectangle and texture stacks are emptied too, which is
        // why both are pushed again.
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(io.Fonts->TexID);
        for (int i = 0; i < kScreenLines; ++i) list.AddLine(ImVec2(float(i % 480), 0), ImVec2(float(i % 480), 100), white);
        for (int i = 0; i < kRects; ++i) {
            list.AddRectFilled(ImVec2(float(i % 400), 150), ImVec2(float(i % 400) + 20, 170), grey);
            list.AddRect(ImVec2(float(i % 400), 150), ImVec2(float(i % 400) + 20, 170), white);
        }
        for (int i = 0; i < kStrings; ++i) list.AddText(font, 13.0f, ImVec2(10, float(i * 3)), white, kText);
        benchmark::DoNotOptimize(list.VtxBuffer.Data);
    }
    ImGui::EndFrame();
    ImGui::DestroyContext();
}
BENCHMARK(BM_ImDrawList2D)->Unit(benchmark::kMicrosecond);

std::vector<gfx::CGuiDebugObj::TSortEntry> SortInput(size_t count) {
    // The fixed seed gives the heap sort and std::sort identical distances for the same count.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> distance(0.0f, 1000.0f);
    std::vector<gfx::CGuiDebugObj::TSortEntry> entries(count);
    for (auto& e : entries) e.second = distance(random);
    return entries;
}

void BM_DebugHeapSort(benchmark::State& state) {
    const auto input = SortInput(size_t(state.range(0)));
    auto work = input;
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting is done in place, so the unsorted input is copied back each time, with the clock
        // stopped. Otherwise every iteration after the first would sort sorted data.
        work = input;
        state.ResumeTiming();
        gfx::CGuiDebugObj::HeapSortByDistance(work.data(), work.size());
    }
}
BENCHMARK(BM_DebugHeapSort)->Arg(1000)->Arg(10000);

void BM_StdSort(benchmark::State& state) {
    const auto input = SortInput(size_t(state.range(0)));
    auto work = input;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    }
}
BENCHMARK(BM_StdSort)->Arg(1000)->Arg(10000);

// The last entry of a full list: the longest scan a lookup makes.
void BM_DebugCacheLookup(benchmark::State& state) {
    gfx::CObjectCache cache;
    const int entries = int(state.range(0));
    // Fills the cache with boxes that differ only in the x of their first argument. For Arg(10)
    // those are 0 to 9, and the lookup below asks for 9 with the same size, so it matches the
    // entry added last.
    for (int i = 0; i < entries; ++i) cache.FindAABB(V3(float(i), 0, 0), V3(1, 1, 1));
    const V3 last(float(entries - 1), 0, 0), one(1, 1, 1);
    for (auto _ : state) benchmark::DoNotOptimize(cache.FindAABB(last, one));
}
BENCHMARK(BM_DebugCacheLookup)->Arg(10)->Arg(100)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
