// The labelled icon grid under continuous redraw, in µs per frame, at 12 and
// 48 cells on the null GL table: every frame reloads the cells from the list
// and renders every label into a new texture (a 10-pixel font made here).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "FontFixture.h"
#include "VdlExt/gui/CIconGridView.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFontManager.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "vdltest/NullGuiLayer.h"
#include "vdltest/NullRenderAPI.h"
#include "vdltest/TempDir.h"

namespace {

// Every picture is the white pixel at 40 x 40.
class Pictures : public vdl::gui::ISpriteSource {
public:
    // The name is ignored, so any icon resolves to the same picture. The result is false until
    // World's constructor has put the pixel texture into texture.
    bool GetSprite(const char*, vdl::gui::TSpriteDesc& out) override {
        out = vdl::gui::TSpriteDesc();
        out.mTexture = texture;
        out.mWidth = out.mHeight = 40.0f;
        return bool(texture);
    }
    vdl::galTexture texture;
};
class Levels : public vdl::gui::IListProvider {
public:
    uint32_t GetCount() override { return count; }
    int32_t GetTimeStamp() override { return stamp; }
    // Even rows get the long label and odd rows the short one, so the grid renders both lengths.
    // Each letter used needs a glyph in World's font, which holds just the space and a to z.
    const char* GetText(uint32_t row) override { return row % 2 ? "level one" : "level two of the campaign"; }
    vdl::resFileId GetIcon(uint32_t) override { return vdl::resFileId("gui/tex/level.tex"); }
    void OnUnregister() override {}
    uint32_t count = 0;
    int32_t stamp = 1;
};

// Members are built in declaration order, so the null render API starts before the resource, data
// and GUI objects exist.
struct World {
    vdl::gal::CRenderAPI* api = vdltest::StartNullRenderAPI(512);
    vdl::res::CResManager resources;
    vdl::gui::CGameDataManager manager;
    vdl::gui::CGuiSystem system;
    vdltest::CDropLayer layer;
    Pictures pictures;
    Levels levels;
    bool ready = false;
    explicit World(const std::string& folder) {
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        system.Init(&resources, &manager);
        // The context comes from system, so Init runs first; mRenderAPI is set before
        // GetPixelTexture is handed that context.
        system.GetContext()->mRenderAPI = api;
        system.SetScreenLayer(0, &layer);
        pictures.texture = system.GetAssetManager()->GetPixelTexture(system.GetContext());
        system.GetContext()->mSprites = &pictures;
        guitest::FontSpec font;
        font.height = 10;
        font.ascender = 9;
        font.descender = 2;
        font.glyphs.push_back(guitest::Solid(' ', 0, 0, 0, 0, 3));
        for (char c = 'a'; c <= 'z'; ++c) font.glyphs.push_back(guitest::Solid(uint16_t(c), 5, 7, 0, 7, 6));
        // No separator is added, so folder must already end with one for the file to land inside
        // it.
        const std::string path = folder + "labels.font";
        // AddFont is tried only once the file is saved; if either fails, ready stays false and the
        // benchmark reports an error instead of times.
        ready = guitest::SaveFont(font, path) && system.GetFontManager()->AddFont(0, vdl::resFileId(path.c_str()));
        // The name must match .provider in the benchmark's description. The registered address
        // stays valid because the world is never deleted.
        vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("levels"), &levels);
    }
};

World& TheWorld() {
    // The world is never destroyed; its font's folder goes at exit.
    static const vdltest::TempDir folder("vdlext-icongrid-bench");
    static World* world = new World(folder.Path());
    return *world;
}

void BM_IconGridLabelledRedraw(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ready) return state.SkipWithError("label font");
    world.levels.count = uint32_t(state.range(0));
    vdl::res::CUnmanagedRes description;
    const std::string text =
        "{ .width 480 .height 320 .provider levels .showlabels true .translate false .cycling false }";
    vdl::krt::CMemInputStream stream(reinterpret_cast<const uint8_t*>(text.data()), unsigned(text.size()));
    if (!vdl::res::CTextParser::Load(&stream, description, nullptr)) return state.SkipWithError("description");
    vdl::gui::CLayout layout(&world.system);
    vdl::gui::CCanvas* canvas = layout.GetCanvas() != nullptr ? layout.GetCanvas()->EnterSection() : nullptr;
    if (canvas == nullptr) return state.SkipWithError("canvas");
    {
        // The inner scope destroys the grid while its canvas section, layout and description still
        // exist.
        std::unique_ptr<vdl::gui::CControl> grid(vdl::gui::CreateIconGridView());
        grid->SetCanvas(canvas);
        grid->SetLayout(&layout);
        grid->Init(vdl::res::CResLock(&description), world.system.GetContext(), &world.manager);
        // A grown stamp seen at a tick turns continuous redraw on for good.
        ++world.levels.stamp;
        grid->OnTick();
        // Only OnRender is timed; parsing, Init and the tick are done once per call, outside the
        // loop.
        for (auto _ : state) grid->OnRender(33);
        auto* view = static_cast<vdl::gui::CIconGridView*>(grid.get());
        // Checked after the loop, so a grid that made no cells or no label texture yields an
        // error, not a fast time. The empty test comes first because it guards the access to cell
        // 0.
        if (view->GetCells().empty() || !view->GetCells()[0].mTextSprite.mTexture) state.SkipWithError("no labels");
        state.counters["cells"] = double(view->GetCells().size());
    }
    layout.GetCanvas()->LeaveSection();
}
BENCHMARK(BM_IconGridLabelledRedraw)->Arg(12)->Arg(48)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
