// Arbitrary bytes as a collision and logic file (a binary resource file, or
// else resource text; its "ground" entry, when present, as a ground file)
// through ParseCollision and AddGround into an empty loaded level, then the
// logic map's completion, one level tick, a logic-map update and queries,
// and the end, over the null GL table. Nothing may crash, hang or read
// outside the resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "GR4/frontend/CEngine.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/logic/CLogicMap.h"
#include "GR4/parser/CSceneParser.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/platform/info.h"
#include "vdltest/GLSeam.h"

using namespace vdl;

namespace {

GR4::CEngine* gEngine = nullptr;

bool LoadCollisionInput(const uint8_t* data, size_t size, res::CUnmanagedRes& out) {
    krt::CMemInputStream binary(data, unsigned(size));
    if (res::LoadRes(&binary, out)) {
        return true;
    }
    krt::CMemInputStream text(data, unsigned(size));
    return res::CTextParser::Load(&text, out, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    krt::CHStrMgr::Holder().Init();
    krt::PropRegistryInit();
    krt::Stats_Init();
    vdltest::gl::SetNullRenderbufferSize(320, 480);
    static vdltest::gl::CTableLayer layer(nullptr, &vdltest::gl::NullTable());
    sal::gAEGLLayer = &layer;
    sal::host::SetAppFolders("/nonexistent/", "/tmp/");
    gEngine = new GR4::CEngine();
    gEngine->Init(GVec2<int>(480, 320));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) {
        return 0;
    }
    res::CUnmanagedRes input;
    if (!LoadCollisionInput(data, size, input)) {
        return 0;
    }
    const res::CResLock root(&input);
    res::CUnmanagedRes empty;
    {
        GR4::CLevelImpl level(GR4::CLevel::TStr("fuzz"));
        level.Init(*gEngine, GR4::eLoadNewGame);
        level.Load(res::CResLock(&empty));
        for (uint32_t steps = 0; !level.LoadStep(); ++steps) {
            if (steps > 64) {
                std::abort();
            }
        }
        // The map of the empty level is complete; parse into a fresh one.
        GR4::CLogicMap& map = level.GetLogicMap();
        if (!map.Areas().empty() || !map.Paths().empty()) {
            std::abort();
        }
        {
            GR4::CSceneParser parser(&level, nullptr, res::CResLock());
            parser.ParseCollision(level.GetPhyWorld(), level.GetLogicWorld(), root);
            parser.AddGround(level.GetPhyWorld(), root(GR4::CLevel::TStr("ground")));
        }
        map.NotifyParsingFinished();
        level.OnTick();
        const GVec3<float> origin(0.0f, 0.0f, 0.0f);
        map.Update(origin);
        GR4::TFindPathResult result;
        map.FindNearestPath(map.PatrolPaths(), origin, result, true, false);
        if (!map.AllyAreas().empty()) {
            map.FindPathAllyAStar(&map.AllyAreas().front(), &map.AllyAreas().back(), nullptr);
        }
        for (const GR4::TArea& area : map.Areas()) {
            if (area.coverIndex >= 0 && uint32_t(area.coverIndex) >= map.GetDistanceMap().count &&
                map.GetDistanceMap().count != 0) {
                std::abort();
            }
        }
        level.End();
    }
    return 0;
}
