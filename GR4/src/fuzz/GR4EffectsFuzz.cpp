// Arbitrary bytes (a binary resource file, or else resource text) read as an
// effects table, a materials table and a HUD resource, then every effect of
// the table spawned once on a level over the null GL table and run for a few
// frames. The root's "effects", "materials" and "hud" dictionaries are read
// when present, else the whole root as each. Nothing may crash or read
// outside the resource, loads and frames stay within their bounds, and the
// level's end leaves no live effect and no level template behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/CSingleton.h"
#include "level/CLevelImpl.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"
#include "scene/CHUD.h"
#include "scene/CMaterialLibrary.h"
#include "LevelFuzzSupport.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "tests/TestProbes.h"

using namespace vdl;
using TName = GR4::CFXManager::TName;

namespace {

res::CResLock Part(const res::CResLock& root, const char* key) {
    const res::CResLock part = root(TName(key));
    return part.IsOk() ? part : root;
}

void Materials(const res::CResLock& table) {
    GR4::CMaterialLibrary materials;
    materials.Load(table);
    for (const char* node : {"wall_a", "Box_Wood_03", "Wall__Wood", "", "_", "a_b_c_d"}) {
        materials.GetBoxMaterialID(node);
    }
    materials.GetFloorMaterialID(TName("mtl_floor"));
    materials.GetMaterialName(int32_t(materials.GetMaterialCount()));
}

void Hud(const res::CResLock& hud) {
    GR4::CHUDResources resources;
    GR4::CHUD view(resources);
    resources.ParseHUDInfo(hud);
    const res::CResLock layouts = hud(TName("layouts"));
    for (int set = 0; set < 4; ++set) {
        view.mControls.mLeftHanded = (set & 1) != 0;
        view.mControls.mDockedWeaponIcons = (set & 2) != 0;
        view.LoadLayout(layouts);
        for (int32_t i = 0; i < 30; ++i) {
            view.GetLayoutInfo(i);
        }
    }
    view.GetAllyIcon(TName("radio_brannock_cover"));
    for (int32_t id = -1; id < int32_t(view.mRegistry.mSprites.size()) + 1; ++id) {
        view.Sprites().PrepareForDraw(id);
        ++view.mRegistry.mFrame;
    }
    view.OnTick();
}

void Effects(const res::CResLock& table) {
    GR4::CFXLibrary& library = GR4::CSingleton<GR4::CFXLibrary>::Get();
    const uint32_t globals = GR4::CFXLibraryProbe(library).GetGlobalCount();
    GR4::CLevelImpl level(GR4::CLevel::TStr("fuzz"));
    gr4fuzz::LoadLevel(level, gr4fuzz::Engine(), res::CResLock(), 65, [&](GR4::CLevelImpl& made) {
        made.GetEffectsLibrary().ParseEffectsTable(table, nullptr);
    });
    GR4::CFXManager& fx = *level.GetFX();
    const GR4::CFXLibrary::TEntry* first = nullptr;
    const GR4::CFXLibrary::TEntry* last = nullptr;
    level.GetEffectsLibrary().GetEffects(&first, &last);
    std::vector<TName> names;
    for (const GR4::CFXLibrary::TEntry* entry = first; entry != last; ++entry) {
        names.push_back(entry->first);
    }
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < names.size(); ++i) {
        ids.push_back(fx.AddLocalEffect(GVec3<float>(float(i % 7), 1.0f, 0.0f), names[i], i % 5 == 4));
    }
    uint32_t now = 0;
    for (int frame = 0; frame < 4; ++frame) {
        fx.OnFrame(now);
        now += 250;
        level.OnTick();
    }
    for (size_t i = 0; i < ids.size(); i += 3) {
        fx.RemoveEffect(ids[i], float(i % 2) * 100.0f, true);
    }
    fx.OnFrame(now + 500);
    if (GR4::CFXManagerProbe(fx).GetLiveCount() > GR4::CFXManager::kMaxLiveEffects) {
        std::abort();
    }
    level.End();
    // The input's templates and set-aside entries went with the level.
    if (GR4::CFXLibraryProbe(library).GetLevelCount() != 0 || GR4::CFXLibraryProbe(library).GetGlobalCount() != globals) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gr4fuzz::Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t) {
        Materials(Part(root, "materials"));
        Hud(Part(root, "hud"));
        Effects(Part(root, "effects"));
    });
}
