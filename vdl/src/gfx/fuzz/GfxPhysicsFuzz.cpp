// Arbitrary bytes as the text form of an object's physics description: the
// group is loaded into a fresh world, every kind is bound both ways to a small
// hierarchy (rope bones, a crate and the object itself), the object updates
// and syncs, then dies. Nothing may crash, and the object, the bindings and
// the group must all go with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gfx/CPhysicsBindings.h"
#include "gfx/CScnObj.h"
#include "gfx/CWorld.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/streams/Streams.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace {

const char kHierarchy[] =
    "{ .Type Object .Childs { .crate { } .sensor { } .rope { .Childs { .rope_b0 { .Properties { .Position [ 0. 0. 1. ] }"
    " .Childs { .rope_b2 { } .rope_b5 { } .cloth_b3 { } } } } } } }";

vdl::res::CUnmanagedRes* gHierarchy = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::phyAPI::Init(nullptr);
    vdl::krt::CMemInputStream stream(kHierarchy, unsigned(sizeof(kHierarchy) - 1));
    gHierarchy = new vdl::res::CUnmanagedRes();
    if (!vdl::res::CTextParser::Load(&stream, *gHierarchy, nullptr)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdl::krt::CMemInputStream stream(data, unsigned(size));
    vdl::res::CUnmanagedRes description;
    if (!vdl::res::CTextParser::Load(&stream, description, nullptr)) return 0;
    vdl::gfx::CWorld world;
    vdl::phyGroup group;
    {
        vdl::phyUniverse::TParams params;
        params.broadPhaseType = 0;
        const vdl::phyUniverse universe = vdl::phyAPI::CreateUniverse(params);
        vdl::gfxScnObj obj(world.CreateObject("Obj", vdl::res::CResLock(gHierarchy), nullptr, false));
        vdl::gfxPhysics physics = obj.GetPhysics();
        physics.SetUniverse(universe, true);
        physics.Load(vdl::res::CResLock(&description), 15);
        group = physics.GetPhyGroup();
        physics.Bind(0x7u | 0x30000u);
        physics.Bind(0x7u);
        physics.SetAutoUpdatePhysics(true);
        physics.Sync();
        for (int i = 0; i < 2; ++i) obj.Get()->Update(1.0f / 60.0f);
    }
    if (group.IsOk() || world.GetLiveNodeCount() != 0) std::abort();
    return 0;
}
