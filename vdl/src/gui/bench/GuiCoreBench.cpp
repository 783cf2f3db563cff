// The GUI core off the drawing path: the spring solve of a 50-control screen,
// LoadUI of a 30-control screen, and translation lookups against a standard
// hash map of the same texts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CTranslate.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "sal/display/ReferenceResolution.h"

namespace {

// Shared setup for the benchmarks that need resources: it turns resource text into binary files in
// a scratch folder, so a benchmark can load them by path as the engine does. Each CGuiSystem or
// CTranslate made on it is local to one benchmark call, while the managers and the folder live
// until exit.
struct GuiBenchWorld {
    vdl::res::CResManager resources;
    vdl::gui::CGameDataManager manager;
    std::string folder;

    GuiBenchWorld() {
        // The string table and the property registry are started before the resource manager, and
        // before any Save parses text that holds names.
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        resources.Init();
        // Built in place in memory from the engine's allocator, so a plain delete would not match
        // it.
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        manager.SetResManager(&resources);
        // The process id keeps two runs at the same time out of each other's files.
        folder = "/tmp/vdl-guibench-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
    }
    ~GuiBenchWorld() {
        // With an error code remove_all reports failure instead of throwing, and a throw out of a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Parses the text from memory and writes it as a resource. A second call with the same name
    // reuses the path, which happens whenever the library reruns a benchmark function.
    std::string Save(const std::string& name, const std::string& text) {
        vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
        vdl::res::CUnmanagedRes res;
        vdl::res::CTextParser::Load(&in, res);
        const std::string path = folder + name;
        vdl::res::SaveRes(vdl::resFileId(path.c_str()), res, vdl::res::eCompressionNone, true);
        return path;
    }
};

GuiBenchWorld& BenchWorld() {
    static GuiBenchWorld world;
    return world;
}

// Controls in rows of five, each row chained by declared springs.
std::string Screen(int controls, bool springs) {
    std::string text = "{ .layout [";
    for (int i = 0; i < controls; ++i) {
        // Five columns 94 apart and rows 30 apart: control 7 lands at x 10 + 2 * 94 = 198, y 5 +
        // 30 = 35. Fifty controls end at x 466, y 299, inside 480 x 320.
        text += " { .type picture .name c" + std::to_string(i) + " .x " + std::to_string(10 + (i % 5) * 94) +
                " .y " + std::to_string(5 + (i / 5) * 30) + " .width 80 .height 24" +
                (i % 2 ? " .hspring soft" : "") + " .onclick go }";
    }
    text += " ]";
    if (springs) {
        text += " .springs [";
        for (int i = 0; i < controls; ++i) {
            // Control 5 starts a row and hangs on the border, control 7 on c6. From the second row
            // on each is also tied to the one above, 7 to c2, which makes 50 + 45 springs for 50
            // controls.
            const std::string left = i % 5 == 0 ? "border" : "c" + std::to_string(i - 1);
            text += " { .left " + left + " .right c" + std::to_string(i) + " .type soft }";
            if (i >= 5) text += " { .top c" + std::to_string(i - 5) + " .bottom c" + std::to_string(i) + " .type soft }";
        }
        text += " ]";
    }
    return text + " }";
}

void BM_SpringSolve50(benchmark::State& state) {
    GuiBenchWorld& world = BenchWorld();
    vdl::gui::CGuiSystem system;
    system.Init(&world.resources, &world.manager);
    const std::string path = world.Save("springs50.bin", Screen(50, true));
    system.LoadUI(vdl::krt::io::CFileId(path.c_str()));
    vdl::gui::CLayout* layout = system.GetLayout(0);
    vdl::sal::ReferenceResolution::mEnabled = true;
    bool large = false;
    for (auto _ : state) {
        // The reference size alternates, so no solve repeats the size of the one before it; the
        // arguments of Resize stay the same.
        large = !large;
        vdl::sal::ReferenceResolution::mReferenceWidth = large ? 1024 : 480;
        vdl::sal::ReferenceResolution::mReferenceHeight = large ? 768 : 320;
        layout->Resize(1024, 768, true);
    }
    // The flag is static and would otherwise stay on for the benchmarks that follow.
    vdl::sal::ReferenceResolution::mEnabled = false;
}
BENCHMARK(BM_SpringSolve50);

void BM_LoadUI30(benchmark::State& state) {
    GuiBenchWorld& world = BenchWorld();
    vdl::gui::CGuiSystem system;
    system.Init(&world.resources, &world.manager);
    const vdl::krt::io::CFileId file(world.Save("screen30.bin", Screen(30, false)).c_str());
    const std::vector<vdl::krt::io::CFileId> none;
    for (auto _ : state) {
        // All three calls are timed, so the row holds the unloading as well as the load; writing
        // the file is not in it.
        system.LoadUI(file);
        system.LoadUI(none, false);
        system.KillLeaving();
    }
}
BENCHMARK(BM_LoadUI30);

struct LookupTexts {
    std::vector<std::string> keys;
    std::string table;
    LookupTexts() {
        std::string data, keysText, offsets;
        for (int i = 0; i < 1000; ++i) {
            // 7919 shares no factor with 100000, so the 1000 keys are distinct and out of numeric
            // order: i = 13 gives 102947 and so menu.item_2947.
            keys.push_back("menu.item_" + std::to_string(i * 7919 % 100000));
            // Two hex digits make one byte, hence the half. "Text number 0" takes 13 bytes and its
            // terminator, so the second offset is 14.
            offsets += std::to_string(data.size() / 2) + " ";
            const std::string text = "Text number " + std::to_string(i);
            // Unsigned, so that a byte above 127 could not give a negative index into digits.
            for (unsigned char c : text) {
                static const char digits[] = "0123456789abcdef";
                data += digits[c >> 4];
                data += digits[c & 15];
            }
            data += "00";
            keysText += "'" + keys.back() + "' ";
        }
        table = "{ .data [! 1 " + data + " ] .keys [ " + keysText + "] .offsets [ " + offsets + "] }";
    }
};

const LookupTexts& Texts() {
    static LookupTexts texts;
    return texts;
}

void BM_TranslateLookup(benchmark::State& state) {
    GuiBenchWorld& world = BenchWorld();
    const LookupTexts& texts = Texts();
    vdl::gui::CTranslate translate(&world.manager);
    translate.AddLanguageTable(0, vdl::krt::io::CFileId(world.Save("lookup.bin", texts.table).c_str()));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(translate.Translate(texts.keys[i].c_str()));
        i = (i + 1) % texts.keys.size();
    }
}
BENCHMARK(BM_TranslateLookup);

void BM_UnorderedMapLookup(benchmark::State& state) {
    const LookupTexts& texts = Texts();
    std::unordered_map<std::string, std::string> map;
    // The same texts as in the table, built before timing starts.
    for (size_t k = 0; k < texts.keys.size(); ++k) map[texts.keys[k]] = "Text number " + std::to_string(k);
    size_t i = 0;
    for (auto _ : state) {
        // Every key was inserted above, so find never returns end. The key goes in as a C string,
        // as it does to Translate, and the std::string made from it is part of the measured time.
        benchmark::DoNotOptimize(map.find(texts.keys[i].c_str())->second.c_str());
        i = (i + 1) % texts.keys.size();
    }
}
BENCHMARK(BM_UnorderedMapLookup);

}  // namespace

BENCHMARK_MAIN();
