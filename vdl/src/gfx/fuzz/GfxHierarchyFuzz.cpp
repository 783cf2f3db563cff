// Arbitrary bytes as the text form of a hierarchy resource, built into frames
// through the world (every kind made so far), reset from the same resource,
// searched and released. Nothing may crash, recurse without bound or leak a
// pooled node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gfx/CScnFrame.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdl::krt::CMemInputStream stream(data, unsigned(size));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::CTextParser::Load(&stream, res, nullptr)) return 0;
    const vdl::res::CResLock root(&res);
    vdl::gfx::CWorld world;
    {
        vdl::gfx::CWorld::TName name;
        const vdl::res::CResLock desc = world.FindNodeDesc(root, "Top", name);
        vdl::gfxScnFrame frame(world.CreateEntity(name, desc, nullptr, false));
        vdl::gfxScnFrame dummy(world.CreateDummy("Dummy", desc, nullptr, false));
        dummy.Link(frame);
        if (vdl::gfx::CScnFrame* f = dummy.Get()) {
            f->ResetFromRes(desc);
            const vdl::gfxScnFrame found(f->FindChild("Skeleton", true));  // plain frames need a holder
            f->SetFlagsRec(~0u, 1u, ~0u);
        }
        world.FindChildDesc("Skeleton", root);
    }
    if (world.GetLiveNodeCount() != 0) std::abort();
    return 0;
}
