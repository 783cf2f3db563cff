// Arbitrary bytes (a binary resource file, or else resource text) as AI data:
// with a "states" entry as the behaviour file of "grunt", the arena
// soldier's, through CreateBehaviour; otherwise as an AI table through
// CAILibrary::Load, its references resolved in the content package. Then
// the packaged arena loads and its soldier runs 100 ticks (and frames) on
// the null GL table. Nothing may crash, hang or read outside the resource;
// the packaged grunt comes back for the next input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TestPaths.h"
#include "tests/TestProbes.h"
#include "ai/CAILibrary.h"
#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "LevelFuzzSupport.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "../tests/PackagedEngine.h"

using namespace vdl;

namespace {

constexpr uint32_t kTicks = 100;

struct TArena {
    gr4test::PackagedEngine* engine = nullptr;
    res::CResLock grunt;
};

// The front end over the content package (its data tables fill the AI
// library), kept for the process.
TArena& Arena() {
    static TArena sArena;
    if (sArena.engine != nullptr) {
        return sArena;
    }
    sArena.engine = new gr4test::PackagedEngine(VDL_CONTENT_DIR);
    if (!sArena.engine->Ok()) {
        std::abort();
    }
    const GR4::CAILibrary& library = GR4::CSingleton<GR4::CAILibrary>::Get();
    const res::CResLock* grunt = GR4::CAILibraryProbe(library).FindBehaviour(GR4::TEntityName("grunt"));
    if (grunt == nullptr) {
        std::abort();
    }
    sArena.grunt = *grunt;
    GR4::CBehaviour::sLogStates = false;
    return sArena;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Arena();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    res::CUnmanagedRes input;
    if (!gr4fuzz::ReadInput(data, size, 1u << 16, input)) {
        return 0;
    }
    TArena& arena = Arena();
    GR4::CAILibrary& library = GR4::CSingleton<GR4::CAILibrary>::Get();
    const res::CResLock root(&input);
    if (root(GR4::TEntityName("states")).IsOk()) {
        library.AddBehaviour(GR4::TEntityName("grunt"), root);
    } else {
        library.Load(root, &arena.engine->mEngine.mResManager);
    }
    {
        GR4::CLevel level =
            GR4::CLevel::CreateLevel(arena.engine->mEngine, GR4::CEngineProbe(arena.engine->mEngine).GetHudResources(), resFileId("levels/arena/arena.bin"), GR4::eLoadNewGame);
        if (level.IsNull()) {
            std::abort();
        }
        for (uint32_t steps = 0; !level->LoadStep(); ++steps) {
            if (steps > 1000) {
                std::abort();
            }
        }
        // The soldiers act once the level's intro no longer holds it.
        gr4test::PackagedEngine::SkipArenaIntro(level);
        for (uint32_t tick = 0; tick < kTicks; ++tick) {
            level.OnTick();
            level.OnFrame(33, 0.5f);
        }
        level.End();
    }
    GR4::CAILibraryProbe::Clear(library);
    library.AddBehaviour(GR4::TEntityName("grunt"), arena.grunt);
    return 0;
}
