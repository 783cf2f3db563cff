// Drag dispatch on the table view and the slider chooser, in ns per move
// event, on the null GL table: each view made from a parsed description,
// pressed once, then moved up and down within its drag range.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "VdlExt/gui/CSliderChooser.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "vdltest/NullRenderAPI.h"

namespace {

class Rows : public vdl::gui::ITableProvider {
public:
    uint32_t GetColumnCount() override { return 4; }
    uint32_t GetRowCount() override { return 100; }
    // The stamp never moves, so the provider never signals a change while dragging.
    int32_t GetTimeStamp() override { return 1; }
    // 100 rows of 20 give 2000, the same figure as .virtualheight in the table's description;
    // change them together.
    uint32_t GetRowHeight(uint32_t) override { return 20; }
    const char* GetCellText(uint32_t, uint32_t) override { return "cell"; }
};

struct World {
    vdl::gal::CRenderAPI* api = vdltest::StartNullRenderAPI(512);
    vdl::res::CResManager resources;
    vdl::gui::CGameDataManager manager;
    vdl::gui::CGuiSystem system;
    Rows rows;
    World() {
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        system.Init(&resources, &manager);
        system.GetContext()->mRenderAPI = api;
        // The description finds its rows by this name, so .tableprovider has to say bench too.
        vdl::gui::CTableView::RegisterProvider(vdl::gui::CTableView::TName("bench"), &rows);
    }
    // A control of `create` initialised from `text`.
    std::unique_ptr<vdl::gui::CControl> Make(vdl::gui::CControl* (*create)(), const std::string& text,
                                             vdl::res::CUnmanagedRes& description) {
        vdl::krt::CMemInputStream stream(reinterpret_cast<const uint8_t*>(text.data()), unsigned(text.size()));
        // A null return means the text did not parse; each caller turns it into a skipped
        // benchmark.
        if (!vdl::res::CTextParser::Load(&stream, description, nullptr)) return nullptr;
        std::unique_ptr<vdl::gui::CControl> control(create());
        // The control is initialised from a lock on the caller's description, so the caller owns
        // that object and declares it before the control, which makes it outlive the control.
        control->Init(vdl::res::CResLock(&description), system.GetContext(), &manager);
        return control;
    }
};

World& TheWorld() {
    // Made at the first call and never deleted, so the registered rows stay valid up to process
    // exit.
    static World* world = new World();
    return *world;
}

void Drag(benchmark::State& state, vdl::gui::CControl& control, int range) {
    control.OnMousePress(10, range / 2);
    int y = range / 2, step = 7;
    for (auto _ : state) {
        y += step;
        // The turn comes after the move, so y may pass an end by less than one step: for range 400
        // it climbs from 200 to 403, falls to -3, then climbs again.
        if (y > range || y < 0) step = -step;
        // y serves as both coordinates, so one loop suits a view that drags vertically and one
        // that drags sideways.
        benchmark::DoNotOptimize(control.OnMouseMove(y, y));
    }
    control.OnMouseRelease(10, y);
    state.SetItemsProcessed(state.iterations());
}

void BM_TableViewDragDispatch(benchmark::State& state) {
    vdl::res::CUnmanagedRes description;
    auto view = TheWorld().Make(&vdl::gui::CreateTableView,
                                "{ .width 300 .height 100 .tableprovider bench .virtualheight 2000 }", description);
    if (!view) return state.SkipWithError("description");
    view->SetPropertyTReal(vdl::gui::CTableView::PROP_VIRTUALHEIGHT, 2000.0f, true);
    Drag(state, *view, 400);
}
BENCHMARK(BM_TableViewDragDispatch);

void BM_SliderChooserDragDispatch(benchmark::State& state) {
    vdl::res::CUnmanagedRes description;
    // Four options of 100 come to 400 against a width of 300, more than fits at once.
    auto chooser = TheWorld().Make(&vdl::gui::CreateSliderChooser,
                                   "{ .width 300 .height 40 .optionwidth 100 .options [ \"a\" \"b\" \"c\" \"d\" ] }",
                                   description);
    if (!chooser) return state.SkipWithError("description");
    Drag(state, *chooser, 300);
}
BENCHMARK(BM_SliderChooserDragDispatch);

}  // namespace

BENCHMARK_MAIN();
