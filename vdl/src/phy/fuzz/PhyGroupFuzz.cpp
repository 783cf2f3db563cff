// Reads arbitrary bytes as a group resource and loads it into a world with
// every load flag, then steps the world, casts rays, asks for the ground and
// its boundary, walks the intersection pairs (destroying the group halfway
// through one walk), and destroys the group and the world. A descriptor either
// loads sound entities or is skipped; nothing may read past the resource or a
// destroyed entity.
#include <cstddef>
#include <cstdint>

#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/CGroup.h"
#include "phy/helpers/CQueryIntersectionResults.h"
#include "phy/helpers/CQueryRayCastResults.h"
#include "phy/phyAPI.h"
#include "phy/phyQueries.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::phyAPI::Init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::LoadRes(&in, res) || !res.IsLoaded()) return 0;
    vdl::phyUniverse::TParams params;
    params.broadPhaseType = size % 2;
    vdl::phyUniverse world = vdl::phyAPI::CreateUniverse(params);
    vdl::phyGroup group =
        world.CreateGroup(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("fuzz"), vdl::res::CResLock(&res), 15);
    for (int i = 0; i < 8; ++i) world.UpdateStep(1.0f / 30.0f);
    vdl::phyQueryRayCastResults results;
    vdl::phyRayHitReport hit;
    for (int i = 0; i < 4; ++i) {
        const vdl::GVec3<float> from(float(i), 1.0f, 6.0f);
        if (world.QueryRayCast(results, 3, from, vdl::GVec3<float>(0.1f, 0.2f, -1.0f), 20.0f, 0.2f, 0,
                               vdl::phy::CQueryRayCastResults::kNoGroup, ~0u)) {
            results.FindClosest(hit);
        }
        vdl::phyQueryGroundReport ground;
        vdl::phyMultiPointContactReport boundary;
        if (world.QueryGround(ground, from, 20.0f, 3)) world.QueryBoundary(boundary, ground.point, 0.3f, ground);
    }
    vdl::phyQueryIntersectionResults touches(16);
    vdl::phyIntersectionReport report;
    world.QuerySphereIntersection(touches, 1, vdl::GVec3<float>(0.0f, 0.0f, 1.0f), 3.0f, 1, ~0u, ~0u, ~0u);
    for (bool more = touches.First(report); more; more = touches.Next(report)) {
    }
    world.QueryIntersection(touches, int(size & 1));
    int walked = 0;
    for (bool more = touches.First(report); more; more = touches.Next(report)) {
        if (++walked == 2 && group.IsOk() && (size & 4) != 0) group.Destroy();
    }
    if (group.IsOk() && (size & 4) != 0) group.Destroy();
    world.Destroy();
    return 0;
}
