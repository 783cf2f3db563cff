// Arbitrary bytes as the text form of a hierarchy resource, loaded as a group
// (objects with mesh visuals, over the null GL table),
// added to a scene, updated, picked, queried, drawn through a "Default"
// scene-draw object, moved between frames and scenes and released. Nothing may crash, leave a registration behind or
// leak a pooled node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzLibrary.h"
#include "FuzzSceneDraw.h"
#include "gfx/CCullPhase.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/CWorld.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;

namespace {

gfxfuzz::TFuzzLibrary gFuzz;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzz = gfxfuzz::StartLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krt::CMemInputStream stream(data, unsigned(size));
    res::CUnmanagedRes res;
    if (!res::CTextParser::Load(&stream, res, nullptr)) return 0;
    const res::CResLock root(&res);
    gfx::CWorld& world = *gFuzz.mLibrary->Get()->GetWorld();
    const uint32_t liveBefore = world.GetLiveNodeCount();
    {
        gfxScene scene(world.CreateScene()), other(world.CreateScene());
        gfxScnGrp group(world.CreateGroup("Level", root, nullptr, false));
        scene.AddGroup(group);
        scene.Update(0.016f);
        float distance = 0;
        GVec3<float> unused;
        group.SelectObj(GVec3<float>(0, 0, 10), GVec3<float>(0, 0, -1), distance, unused);
        std::vector<const gfx::CScnFrame*> frames;
        if (scene.Get()->GetSpatialMgr() != nullptr) scene.Get()->GetSpatialMgr()->Query(gfx::CCullPhase::kQuery, frames);
        gfxfuzz::DrawDefault(*gFuzz.mLibrary, *gFuzz.mRender, scene);
        // Move the first object below the last frame found, then the group to the other scene.
        const gfxScnFrame first(group.Get() ? group.Get()->FindFirst(gfx::CScnFrame::eObject) : nullptr);
        gfxScnFrame last(frames.empty() ? nullptr : const_cast<gfx::CScnFrame*>(frames.back()));
        if (first.Get() && last.Get() && !first.Get()->FindChild(last.Get(), true)) last.Link(first);
        other.AddGroup(group);
        other.Update(0.016f);
        group.AddFrames(res::CResRef(root), true);
        other.Update(0.016f);
        if (first.Get()) gfxScnFrame(first).UnLink();
        group.ReleaseFrames();
        scene.Get()->End();
        other.Update(0.016f);
    }
    if (world.GetLiveNodeCount() != liveBefore) std::abort();
    return 0;
}
