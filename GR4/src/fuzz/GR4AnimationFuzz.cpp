// Arbitrary bytes (a binary resource file, or else resource text) read as two
// animation table files, "fuzz/a.bin" (the root's "a", else the whole root)
// and "fuzz/b.bin" (the root's "b"), which may inherit from each other or
// name each other as secondary tables. An animator with table a as its
// entity table and b as its weapon table then plays every entry of both for
// a bounded number of frames, with modes changing, a death, forced and
// requested animations, and every rule of every entry is run on it as well.
// Nothing may crash, recurse without bound or read outside the resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "entity/CEntity.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "scene/puppeteers/CAnimator.h"
#include "LevelFuzzSupport.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "tests/TestProbes.h"

using namespace vdl;
using GR4::TEntityName;

namespace {

struct TFiles {
    res::CResLock a;
    res::CResLock b;
};

res::CResLock Load(void* context, const resFileId& file) {
    const TFiles& files = *static_cast<const TFiles*>(context);
    if (file == resFileId("fuzz/a.bin")) return files.a;
    if (file == resFileId("fuzz/b.bin")) return files.b;
    return res::CResLock();
}

void Play(GR4::CAnimationsTable* a, GR4::CAnimationsTable* b) {
    GR4::CEntity entity = GR4::CEntity::New();
    entity.SetType(GR4::eEntityEnemy);
    dtl::CRefPtr<GR4::CAnimator> animator(new GR4::CAnimator());
    animator->SetAnimationsTable(a, GR4::eAnimationsTableEntity);
    animator->SetAnimationsTable(b, GR4::eAnimationsTableWeapon);
    entity.AddPuppeteer(animator.Get());
    GR4::CEntityImpl& e = *entity.GetImpl();
    e.mState.SetLife(100.0f);
    e.mState.SetPhysicsMode(1);
    std::vector<TEntityName> names;
    for (GR4::CAnimationsTable* table : {a, b}) {
        for (const auto& entry : GR4::CAnimationsTableProbe(*table).GetAnimations()) names.push_back(entry.first);
    }
    const std::vector<TEntityName>& modes = a->GetModes();
    float x = 0.0f;
    for (uint32_t tick = 0; tick < 240; ++tick) {
        GR4::CEntityIntention& intention = e.mIntention;
        if (!names.empty() && tick % 17 == 3) {
            intention.AddAction(GR4::eActionPlayAnimation).mPayload =
                GR4::TAnimationTag{names[tick % names.size()], tick % 3};
        }
        if (!names.empty() && tick % 11 == 5) {
            intention.AddAction(GR4::eActionSetAnimation).mPayload = GR4::TAnimationTag{names[(tick / 11) % names.size()], 1};
        }
        if (!modes.empty() && tick % 7 == 1) {
            GR4::TAnimationMode mode;
            mode.mMode = modes[tick % modes.size()];
            mode.mOn = (tick & 8) != 0;
            mode.mFlag = (tick & 16) != 0;
            intention.AddAction(GR4::eActionSetAnimationMode).mPayload = mode;
        }
        if (tick == 200) e.mState.SetLife(0.0f);
        e.OnStartFrame();
        e.UpdateAwareness();
        e.UpdatePhysics();
        x += (tick / 30) % 3 == 1 ? 0.1f : ((tick / 30) % 3 == 2 ? 0.3f : 0.0f);
        e.mState.RecordPhyPose(GPosQuat<float>(GVec3<float>(x, 0.0f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
        e.UpdateVisuals();
        if (e.mState.GetPhysicsMode() == 0) e.mState.SetPhysicsMode(1);
    }
    // Every rule of every entry, run on the animator.
    for (GR4::CAnimationsTable* table : {a, b}) {
        for (const auto& entry : GR4::CAnimationsTableProbe(*table).GetAnimations()) {
            const GR4::CAnimationData& data = *entry.second;
            for (const GR4::CAnimationData::TLinks* links :
                 {&data.mLinks, &data.mIfLinks, &data.mIfNotLinks, &data.mEnterLinks, &data.mLeaveLinks}) {
                for (const auto& link : *links) link.second.Execute(*animator, e.mIntention);
            }
            data.mNextLink.Execute(*animator, e.mIntention);
        }
    }
    animator.Reset();
    entity.Delete();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gr4fuzz::Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t) {
        TFiles files;
        files.a = root(TEntityName("a")).IsOk() ? root(TEntityName("a")) : root;
        files.b = root(TEntityName("b"));
        GR4::CAnimationTableLibrary library;
        library.SetLoader(&Load, &files);
        GR4::CAnimationsTable* a = library.GetAnimationsTable(resFileId("fuzz/a.bin"));
        GR4::CAnimationsTable* b = library.GetAnimationsTable(resFileId("fuzz/b.bin"));
        if (a == nullptr || b == nullptr) {
            std::abort();
        }
        Play(a, b);
        library.ReloadAnimations();
    });
}
