// Loads arbitrary bytes as a sprite-atlas description and asks for every
// sprite it names and a few it does not; no graphics manager, so no texture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CAssetManager.h"
#include "krt/mem/Mem.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "vdltest/TempDir.h"

// Each input is written to one reused file, then loaded through a fresh resource manager, so no
// resources carry over between runs. Inputs above 65536 bytes are skipped before the folder is
// created.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    if (size > (1u << 16)) return 0;
    static const vdltest::TempDir folder("vdlatlasfuzz");
    static const std::string path = folder.File("input.desc");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the bytes, so the loader sees the complete input.
    std::fclose(file);
    vdl::res::CResManager resources;
    resources.Init();
    resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                         new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
    {
        // The inner scope destroys the atlas and the asset manager before resources.Done() runs,
        // as the atlas was given a pointer to that manager.
        vdl::gui::CAtlas atlas(&resources, nullptr, vdl::gui::TStrId("hud"));
        if (atlas.Load(vdl::resFileId(path.c_str()))) {
            static const char* const kNames[] = {"a", "b", "ammo", "Elements", "X"};
            for (const char* name : kNames) {
                const vdl::gui::TStrId id(name);
                // FindSprite's result is dereferenced, so HasSprite has to confirm the name first;
                // GetSprite is also tried with names the atlas lacks.
                if (atlas.HasSprite(id)) (void)atlas.FindSprite(id)->mWidth;
                (void)atlas.GetSprite(id);
            }
            vdl::gui::CAssetManager assets;
            assets.AddAtlas(atlas);
            (void)assets.GetSprite(vdl::resFileId("hud/", "a", ""));
        }
    }
    resources.Done();
    return 0;
}
