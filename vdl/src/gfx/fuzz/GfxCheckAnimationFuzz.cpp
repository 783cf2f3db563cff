// Arbitrary bytes as a pair split at the first "\n%%\n": a hierarchy resource
// in text form and an animation resource in binary form (outside any
// factory). The world checks the animation against the hierarchy and
// compares the animation with itself; every walk must stay bounded and inside
// both resources whatever they nest or name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../../anm/tests/AnmPlayHarness.h"
#include "anm/CAPI.h"
#include "gfx/CWorld.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;

namespace {
gfx::CWorld* gWorld = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    krt::CHStrMgr::Holder().Init();
    krt::PropRegistryInit();
    static res::CResManager manager;
    manager.Init();
    anmAPI::Create(&manager);
    gWorld = new gfx::CWorld();
    gWorld->AddRef();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find("\n%%\n");
    if (split == std::string::npos) return 0;
    krt::CMemInputStream text(bytes.data(), unsigned(split));
    res::CUnmanagedRes hierarchy;
    if (!res::CTextParser::Load(&text, hierarchy, nullptr) || !hierarchy.IsLoaded()) return 0;

    const size_t at = split + 4;
    krt::CMemInputStream in(data + at, unsigned(size - at));
    res::IResFactory::RawRes raw;
    if (!res::LoadRes(&in, raw)) {
        if (raw.mBlock != nullptr) krt::mem::Free(raw.mBlock);
        return 0;
    }
    anmtest::LooseAnim anim;
    resFileId id("fuzz/anim.bin");
    anim.Parse(raw, dtl::any_ptr(&id));
    {
        const res::CResRef animation(&anim, 0);
        const res::CResRef tree{res::CResLock(&hierarchy)};
        volatile bool fits = gWorld->CheckAnimation(tree, animation);
        volatile bool same = gWorld->CompareAnimations(animation, animation);
        (void)fits;
        (void)same;
    }
    return 0;
}
