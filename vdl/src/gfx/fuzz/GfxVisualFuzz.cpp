// Arbitrary bytes as two resources in text form split at the first
// "\n%%\n": a mesh file, saved to a temporary file, and a mesh visual whose
// text may name that file as @"MESHFILE". The visual is made through the
// manager's "visStd" factory over the null GL table, put on an object in a
// scene, drawn once through a "Default" scene-draw object and released. Nothing may crash, draw
// outside the mesh or leave a visual, material or node behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "FuzzLibrary.h"
#include "FuzzSceneDraw.h"
#include "dtl/objectPool.h"
#include "gfx/CVisualStd.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnObj.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

gfxfuzz::TFuzzLibrary gFuzz;
std::string gMeshPath;


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzz = gfxfuzz::StartLibrary();
    // Removed with its folder when the process ends.
    static const vdltest::TempDir folder("vdl-visual-fuzz");
    gMeshPath = folder.File("mesh.qnt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n%%\n");
    if (split == std::string::npos) return 0;
    std::string visualText = input.substr(split + 4);
    gfxfuzz::ReplaceAll(visualText, "MESHFILE", gMeshPath);
    res::CUnmanagedRes mesh, visualRes;
    if (!gfxfuzz::ParseText(input.substr(0, split), mesh) || !gfxfuzz::ParseText(visualText, visualRes)) return 0;
    const resFileId meshFile(gMeshPath.c_str());
    if (!res::SaveRes(meshFile, mesh, res::eCompressionNone, true)) return 0;

    gfx::CManager* manager = gFuzz.mLibrary->Get()->GetManager();
    gfx::CWorld& world = *gFuzz.mLibrary->Get()->GetWorld();
    {
        const res::CResRef ref(&visualRes, visualRes.GetOffset(res::CResLock(&visualRes).GetCell()));
        const gfxVisual visual = manager->CreateVisual(ref, gfx::Id(gfx::gid_visStd));
        gfxScene scene(world.CreateScene());
        res::CUnmanagedRes objectRes;
        gfxfuzz::ParseText("{ .Type Object }", objectRes);
        gfxScnObj object(world.CreateObject("Obj", res::CResLock(&objectRes), nullptr, false));
        if (!visual.IsEmpty() && !object.IsEmpty()) {
            object.AddVisual("v", visual);
            gfxScnGrp group(world.CreateGroup("G", res::CResLock(), nullptr, false));
            if (!group.IsEmpty()) {
                group.AddFrame(object.GetFrame());
                scene.AddGroup(group);
            }
            scene.Update(0.016f);
            gfxfuzz::DrawDefault(*gFuzz.mLibrary, *gFuzz.mRender, scene);
        }
        if (scene.Get() != nullptr) scene.Get()->End();
    }
    manager->Garbage();
    const dtl::objectPool<gfx::CVisualStd>* pool = gfx::CVisualStd::Factory().GetPool();
    if ((pool != nullptr && pool->GetLiveCount() != 0) || manager->GetMaterialCount() != 0) std::abort();
    if (world.GetLiveNodeCount() != 0) std::abort();
    return 0;
}
