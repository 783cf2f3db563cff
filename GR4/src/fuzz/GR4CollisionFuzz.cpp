// Arbitrary bytes as a collision and logic file (a binary resource file, or
// else resource text; its "ground" entry, when present, as a ground file)
// through ParseCollision and AddGround into an empty loaded level, then the
// logic map's completion, one level tick, a logic-map update and queries,
// and the end, over the null GL table. Nothing may crash, hang or read
// outside the resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "level/CSceneParser.h"
#include "res/CResLock.h"
#include "LevelFuzzSupport.h"
#include "res/CUnmanagedRes.h"
#include "tests/TestProbes.h"

using namespace vdl;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gr4fuzz::Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    res::CUnmanagedRes input;
    if (!gr4fuzz::ReadInput(data, size, 1u << 14, input)) {
        return 0;
    }
    const res::CResLock root(&input);
    res::CUnmanagedRes empty;
    {
        GR4::CLevelImpl level(GR4::CLevel::TStr("fuzz"));
        level.Init(gr4fuzz::Engine(), vdl::GR4::CEngineProbe(gr4fuzz::Engine()).GetHudResources(), GR4::eLoadNewGame);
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
        level.OnFrame(33, 0.5f);
        const GVec3<float> origin(0.0f, 0.0f, 0.0f);
        map.Update(origin);
        GR4::TFindPathResult result;
        map.FindNearestPath(map.mPatrolPaths, origin, result, true, false);
        if (!map.mAllyAreas.empty()) {
            map.FindPathAllyAStar(&map.mAllyAreas.front(), &map.mAllyAreas.back(), nullptr);
        }
        // The special areas' operations and the covers' ray-tested shoot
        // positions over whatever was parsed.
        std::vector<GR4::TLogicStr> charges;
        for (const GR4::CLogicMap::TC4DetonatorArea& detonator : map.mDetonatorAreas) {
            map.DetonateC4(detonator.area->name);
            map.GetC4DetonationAreas(detonator.area->name, charges);
        }
        for (const GR4::TArea& zone : map.mDeathZones) {
            map.SetDeathZoneEnabled(zone.name, false);
        }
        map.GetDeathArea(origin, nullptr);
        for (GR4::TArea& area : map.Areas()) {
            if (area.type == GR4::AREA_COVER) {
                map.GetCoverShootPosition(&area, GR4::SHOOT_POS_STAND_RIGHT);
            }
            if (area.type == GR4::AREA_BULLSEYE) {
                map.SetBullseyeActive(area.name, {}, {}, 2, 2);
                map.AddShotToBullseye(map.GetAffectingBullseye(area.name, GR4::eWeaponClassAssault));
            }
        }
        for (GR4::CLogicMap::TFXTriggerArea& trigger : map.mFXTriggerAreas) {
            vdl::GR4::CLevelImplProbe(level).GetAreaEffects().UpdateTrigger(&trigger, true, level.GetEffectsLibrary(), level.GetElapsedTicks());
            vdl::GR4::CLevelImplProbe(level).GetAreaEffects().EnableTriggers(map, trigger.area->name, false);
        }
        map.Update(origin);
        for (const GR4::TArea& area : map.Areas()) {
            if (area.coverIndex >= 0 && uint32_t(area.coverIndex) >= map.mDistanceMap.count &&
                map.mDistanceMap.count != 0) {
                std::abort();
            }
        }
        level.End();
    }
    return 0;
}
