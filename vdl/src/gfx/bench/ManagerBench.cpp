// Cached texture fetch over 1,000 plain files (the key is the file's unique
// id) against a std::map lookup of the same file names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"

namespace {

constexpr int kFiles = 1000;

struct Library {
    std::string folder;
    vdl::res::CResManager resManager;
    vdltest::CSingleModeDisplay display{480, 320};
    std::unique_ptr<vdltest::gl::CTableLayer> layer;
    std::unique_ptr<vdl::gal::CRenderAPI> render;
    vdl::gfxAPI api;
    std::vector<vdl::resFileId> files;

    // Sets up graphics over the null GL table, then writes the texture files and fetches each one
    // once, so the timed loop finds them all fetched before.
    explicit Library(const std::string& textures) : folder(textures) {
        vdl::krt::CHStrMgr::Holder().Init();
        resManager.Init();
        resManager.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        layer = std::make_unique<vdltest::gl::CTableLayer>(nullptr, &vdltest::gl::NullTable());
        // Has to be in place before the render API is constructed on the next line. The global is
        // a plain pointer; the layer stays owned by this struct.
        vdl::sal::gAEGLLayer = layer.get();
        render = std::make_unique<vdl::gal::CRenderAPI>(&display);
        api = vdl::gfxAPI::Create(render.get(), &resManager);
        const std::string text = "{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [! 4 ff00ffff ] ] }";
        // The same 1 x 1 texture goes out under 1,000 names, t0.qnt to t999.qnt. Each file must be
        // saved before GetTexture asks for it by its id.
        for (int i = 0; i < kFiles; ++i) {
            vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
            vdl::res::CUnmanagedRes res;
            vdl::res::CTextParser::Load(&stream, res, nullptr);
            files.emplace_back((folder + "t" + std::to_string(i) + ".qnt").c_str());
            vdl::res::SaveRes(files.back(), res, vdl::res::eCompressionNone, true);
            api.Get()->GetManager()->GetTexture(files.back());
        }
    }
};

Library& TheLibrary() {
    // The library is never destroyed; its textures' folder goes at exit.
    static const vdltest::TempDir sFolder("vdlgfxbench");
    // Made on the first call and shared by both benchmarks, so the 1,000 files are written once,
    // outside the timed loops.
    static Library* sLibrary = new Library(sFolder.Path());
    return *sLibrary;
}

void BM_ManagerCachedGetTexture(benchmark::State& state) {
    Library& lib = TheLibrary();
    vdl::gfx::CManager& manager = *lib.api.Get()->GetManager();
    size_t i = 0;
    for (auto _ : state) {
        auto texture = manager.GetTexture(lib.files[i]);
        benchmark::DoNotOptimize(texture.Get());
        // 7 shares no factor with 1,000, so the walk visits every file once before it repeats,
        // without going in order: 0, 7, up to 994, then 1.
        i = (i + 7) % lib.files.size();
    }
}
BENCHMARK(BM_ManagerCachedGetTexture);

void BM_AnchorStdMapFind(benchmark::State& state) {
    Library& lib = TheLibrary();
    std::map<std::string, int> map;
    std::vector<std::string> names;
    for (size_t k = 0; k < lib.files.size(); ++k) {
        // Makes a std::string of each name up front, so the loop below times the map search alone
        // and not the building of its key.
        names.emplace_back(lib.files[k].GetFullNameNoCopy());
        map[names.back()] = int(k);
    }
    size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(names[i]);
        benchmark::DoNotOptimize(found);
        // The same stride as the cached fetch, so both benchmarks visit the files in the same
        // order.
        i = (i + 7) % names.size();
    }
}
BENCHMARK(BM_AnchorStdMapFind);

}  // namespace

BENCHMARK_MAIN();
