// Arbitrary bytes (a binary resource file, or else resource text) as a
// weapons table, loaded by a library of its own with its "include" files
// resolved in the content package (whose own table includes another file,
// so cycles through it are reachable). Every template is then built, copied,
// asked for both visuals and its animation table, and its queries made with
// indices in and around the table. Nothing may crash, recurse without end or
// read outside the resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TestPaths.h"
#include "frontend/CEngine.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CAnimationsTable.h"
#include "LevelFuzzSupport.h"
#include "gfx/gfxGui.h"
#include "res/CResLock.h"
#include "../tests/PackagedEngine.h"

using namespace vdl;

namespace {

// The front end over the content package, kept for the process.
gr4test::PackagedEngine& Packaged() {
    static gr4test::PackagedEngine* sEngine = nullptr;
    if (sEngine == nullptr) {
        sEngine = new gr4test::PackagedEngine(VDL_CONTENT_DIR);
        if (!sEngine->Ok()) std::abort();
    }
    return *sEngine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Packaged();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t) {
        GR4::CEngine& engine = Packaged().mEngine;
        gfx::CManager* graphics = engine.mGraphics.Get() != nullptr ? engine.mGraphics.Get()->GetManager() : nullptr;
        GR4::CWeaponLibrary library(false);
        // The animation tables the weapons name, read as an animator reads them.
        GR4::CAnimationTableLibrary tables(&engine.mResManager);
        library.Load(root, graphics, &engine.mResManager);
        const int32_t count = int32_t(library.GetTemplateCount());
        for (int32_t index = -1; index <= count; ++index) {
            dtl::CRefPtr<GR4::CWeapon> weapon = library.CreateWeapon(index);
            library.GetStatName(index);
            library.IsAMultiplayerWeapon(index);
            library.GetExplosionParentClass(index);
            if (!weapon) continue;
            weapon->GetDesc(GR4::CWeapon::eVisualThirdPerson);
            GR4::CWeapon copy(*weapon);
            copy.GetDesc(GR4::CWeapon::eVisualFirstPerson);
            copy.LoadAnimations();
            for (const resFileId& table : copy.mAnimationTables) tables.GetAnimationsTable(table);
            weapon->GetDesc(GR4::CWeapon::EVisualType(index & 1));
        }
        for (uint32_t i = 0; i <= library.GetMultiplayerCount(); ++i) library.GetMultiplayerTemplate(int32_t(i));
        library.EndLevel();
    });
}
