// Arbitrary bytes (a binary resource file, or else resource text) as a
// level's cutscene file, loaded through the cutscene manager of a small
// level over the content package (scenes, animations, subtitle and sound
// files resolve in it); each sequence that loads (the first 8) plays for
// 120 frames on the null GL table with the level's ticks between. Nothing
// may crash, hang or read outside the resource, and the manager must end
// holding nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TestPaths.h"
#include "level/CLevelImpl.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "scene/cutscenes/CSequence.h"
#include "LevelFuzzSupport.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "../tests/PackagedEngine.h"
#include "tests/TestProbes.h"

using namespace vdl;

namespace {

constexpr uint32_t kFrames = 120;
constexpr uint32_t kSequences = 8;

gr4test::PackagedEngine& Engine() {
    static gr4test::PackagedEngine* sEngine = nullptr;
    if (sEngine == nullptr) {
        sEngine = new gr4test::PackagedEngine(VDL_CONTENT_DIR);
        if (!sEngine->Ok()) {
            std::abort();
        }
    }
    return *sEngine;
}

// One player, for the life the manager restores.
const res::CResLock& LevelFile() {
    static res::CUnmanagedRes sLevel;
    static const bool parsed = [] {
        static const char kText[] = "{ .entities [ { .name p .type player } ] }";
        krt::CMemInputStream in(kText, unsigned(sizeof kText - 1));
        return res::CTextParser::Load(&in, sLevel, nullptr);
    }();
    static const res::CResLock sRoot = parsed ? res::CResLock(&sLevel) : res::CResLock();
    return sRoot;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Engine();
    LevelFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t) {
        GR4::CLevelImpl level(GR4::CLevel::TStr("fuzz"));
        gr4fuzz::LoadLevel(level, Engine().mEngine, LevelFile(), 64);
        GR4::CCutScenesMgr& cutscenes = level.GetCutSceneManager();
        cutscenes.Init(&level, root);
        const uint32_t count = uint32_t(GR4::CCutScenesMgrProbe(cutscenes).GetSequences().size());
        for (uint32_t i = 0; i < count && i < kSequences; ++i) {
            cutscenes.PlaySequence(GR4::CCutScenesMgrProbe(cutscenes).GetSequences()[i]->GetName(), (i & 1) != 0);
            for (uint32_t frame = 0; frame < kFrames && cutscenes.IsHolding(); ++frame) {
                level.OnTick();
                level.OnFrame(33, 0.5f);
            }
            cutscenes.Stop();
        }
        cutscenes.End();
        if (cutscenes.IsHolding() || !GR4::CCutScenesMgrProbe(cutscenes).GetSequences().empty()) {
            std::abort();
        }
        level.End();
    });
}
