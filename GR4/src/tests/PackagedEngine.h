// A front end started on the null GL table (or on the given GL layer, such as
// Mesa's) over the built content package (kernel services, the package
// mounted, CEngine::Init: its data tables come from the package), for
// benchmarks and fuzz targets that run packaged levels. Ok is false when the
// package cannot be mounted.
#pragma once

#include <string>

#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "level/CLevel.h"
#include "level/CLevelImpl.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/platform/info.h"
#include "tests/TestProbes.h"
#include "vdltest/ContentPackage.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"

namespace gr4test {

class PackagedEngine {
public:
    explicit PackagedEngine(const std::string& contentDir, vdl::sal::IGLLayer* gl = nullptr)
        : mLayer(gl, gl != nullptr ? &gl->Functions() : &vdltest::gl::NullTable()) {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
        vdltest::gl::SetNullRenderbufferSize(320, 480);
        vdl::sal::gAEGLLayer = &mLayer;
        // Process-wide and made first, so it outlasts every engine, kept or not.
        static const vdltest::TempDir sWrite("gr4-engine");
        vdl::sal::host::SetAppFolders(contentDir.c_str(), sWrite.Path().c_str());
        mPackage = vdltest::MountContentPackage(contentDir);
        if (mPackage != nullptr) {
            mEngine.Init(vdl::GVec2<int>(480, 320));
        }
    }
    ~PackagedEngine() {
        if (mPackage != nullptr) {
            mEngine.EndWithSingletons();
        }
        vdltest::UnmountContentPackage(mPackage);
        vdl::sal::gAEGLLayer = nullptr;
    }
    PackagedEngine(const PackagedEngine&) = delete;
    PackagedEngine& operator=(const PackagedEngine&) = delete;
    bool Ok() const { return mPackage != nullptr; }
    // The packaged level `file`, created and loaded to the end; an empty
    // handle when it cannot be created. The caller ends it.
    vdl::GR4::CLevel LoadLevel(const char* file) {
        vdl::GR4::CLevel level = vdl::GR4::CLevel::CreateLevel(mEngine, vdl::GR4::CEngineProbe(mEngine).GetHudResources(), vdl::resFileId(file), vdl::GR4::eLoadNewGame);
        if (!level.IsNull()) {
            while (!level->LoadStep()) {
            }
        }
        return level;
    }
    // The packaged arena, loaded as LoadLevel loads it.
    vdl::GR4::CLevel LoadArena() { return LoadLevel("levels/arena/arena.bin"); }
    // Runs the arena's first ticks until its script has launched the intro
    // cutscene (at most 10) and skips it, so that the level ticks on.
    static void SkipArenaIntro(vdl::GR4::CLevel& level) {
        for (int tick = 0; tick < 10 && !level.IsNull() && !level->GetCutscenes().IsHolding(); ++tick) {
            level.OnTick();
        }
        if (!level.IsNull() && level->GetCutscenes().IsHolding()) {
            level->GetCutscenes().Skip(0);
        }
    }

    vdltest::gl::CTableLayer mLayer;
    vdl::krt::io::IFileSystem* mPackage = nullptr;
    vdl::GR4::CEngine mEngine;
};

}  // namespace gr4test
