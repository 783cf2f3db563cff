// What the level fuzz targets share: reading the input as a resource (binary
// resource file, else resource text), one front end started over the null
// GL table for the whole process, and a level loaded through its steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/platform/info.h"
#include "tests/TestProbes.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"

namespace gr4fuzz {

// The input as a resource, when it is at most `limit` bytes and reads as one.
inline bool ReadInput(const uint8_t* data, size_t size, size_t limit, vdl::res::CUnmanagedRes& out) {
    if (size > limit) {
        return false;
    }
    vdl::krt::CMemInputStream binary(data, unsigned(size));
    if (vdl::res::LoadRes(&binary, out)) {
        return true;
    }
    vdl::krt::CMemInputStream text(data, unsigned(size));
    return vdl::res::CTextParser::Load(&text, out, nullptr);
}

// One input of a target that reads it as a resource: `run(root, size)` gets
// the root when the input reads as one of at most 64 KiB. Returns 0.
template <class F>
int RunResourceInput(const uint8_t* data, size_t size, F&& run) {
    vdl::res::CUnmanagedRes input;
    if (ReadInput(data, size, 1u << 16, input)) {
        run(vdl::res::CResLock(&input), size);
    }
    return 0;
}

// Kernel services, the null GL table and a front end with no content folder
// (writing to a temporary one), started on the first call and kept for the
// process.
inline vdl::GR4::CEngine& Engine() {
    static vdl::GR4::CEngine* sEngine = nullptr;
    if (sEngine != nullptr) {
        return *sEngine;
    }
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::PropRegistryInit();
    vdl::krt::Stats_Init();
    vdltest::gl::SetNullRenderbufferSize(320, 480);
    static vdltest::gl::CTableLayer layer(nullptr, &vdltest::gl::NullTable());
    vdl::sal::gAEGLLayer = &layer;
    // The engine is never destroyed; its write folder goes when the process ends.
    static const vdltest::TempDir sWrite("gr4-level-fuzz");
    vdl::sal::host::SetAppFolders("/nonexistent/", sWrite.Path().c_str());
    sEngine = new vdl::GR4::CEngine();
    sEngine->Init(vdl::GVec2<int>(480, 320));
    return *sEngine;
}

// Initialises the level on the engine, hands it to `prepare` (its factory
// bound to the package's tables by then), loads it from `root` and runs its
// load steps; more than `bound` steps abort.
template <class TPrepare>
inline void LoadLevel(vdl::GR4::CLevelImpl& level, vdl::GR4::CEngine& engine, const vdl::res::CResLock& root,
                      uint32_t bound, TPrepare prepare) {
    level.Init(engine, vdl::GR4::CEngineProbe(engine).GetHudResources(), vdl::GR4::eLoadNewGame);
    prepare(level);
    level.Load(root);
    for (uint32_t steps = 0; !level.LoadStep();) {
        if (++steps > bound) {
            std::abort();
        }
    }
}

inline void LoadLevel(vdl::GR4::CLevelImpl& level, vdl::GR4::CEngine& engine, const vdl::res::CResLock& root,
                      uint32_t bound) {
    LoadLevel(level, engine, root, bound, [](vdl::GR4::CLevelImpl&) {});
}

}  // namespace gr4fuzz
