// Arbitrary bytes as a level description (a binary resource file, or else
// resource text), through level creation, every load step, a few ticks and
// frames and the end, over the null GL table. A "templates" dictionary in the
// root stands in for the enemy template table. The load must finish within a
// bound of steps, nothing may crash or read outside the resource, and the end
// must leave no entity behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "factory/CEntityFactory.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "res/CResLock.h"
#include "LevelFuzzSupport.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gr4fuzz::Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t bytes) {
        GR4::CLevelImpl level(GR4::CLevel::TStr("fuzz"));
        // Steps of five entities or children, bounded by the resource's size;
        // the input's templates stand in for the package's.
        gr4fuzz::LoadLevel(level, gr4fuzz::Engine(), root, 64 + uint32_t(bytes), [&root](GR4::CLevelImpl& made) {
            made.GetEntityFactory()->SetTemplateTable(GR4::eEntityClassEnemy, root(GR4::CLevel::TStr("templates")));
        });
        for (int i = 0; i < 3; ++i) {
            level.OnTick();
            level.OnFrame(33, 0.5f);
        }
        level.End();
        if (level.GetEntityCount() != 0 || level.GetEntities().First() != nullptr) {
            std::abort();
        }
    });
}
