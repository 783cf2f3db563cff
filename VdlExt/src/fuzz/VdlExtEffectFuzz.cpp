// Arbitrary bytes as an effect descriptor (a binary resource file, or else
// resource text), then "\n%%\n", then raw bytes read as floats for the steps.
// The descriptor is parsed as a bullet trace, a particle system and a smoke
// trail; each is made over the null GL table and runs 64 updates with times,
// positions and directions from the raw bytes (any float, NaN and infinities
// included), then ends. Nothing may crash, hang, write outside the arrays or
// leave a material behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VdlExt/game/CBulletTrace.h"
#include "VdlExt/game/CParticleSystem.h"
#include "VdlExt/game/CSmokeTrace.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScnGrp.h"
#include "gfx/CWorld.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "FuzzLibrary.h"

using namespace vdl;

namespace {

gfxfuzz::TFuzzLibrary gFuzz;
res::CUnmanagedRes* gLevel = nullptr;
GR4::CParticleSystem::TPool* gPool = nullptr;

// Floats and vectors from the raw bytes.
class TEffectFloats : public gfxfuzz::TFloatSource {
public:
    using gfxfuzz::TFloatSource::TFloatSource;
    GVec3<float> Vec() {
        const float x = Next(), y = Next();
        return GVec3<float>(x, y, Next());
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzz = gfxfuzz::StartLibrary(256);
    gLevel = new res::CUnmanagedRes();
    gPool = new GR4::CParticleSystem::TPool();
    if (!gfxfuzz::ParseText("{ .Childs { } }", *gLevel) || !gPool->Init(65536, "particles", 0)) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n%%\n");
    const std::string head = input.substr(0, split);
    const size_t rawAt = split == std::string::npos ? size : split + 4;
    TEffectFloats floats(data + rawAt, size - rawAt);
    res::CUnmanagedRes desc;
    krt::CMemInputStream binary(head.data(), unsigned(head.size()));
    if (!res::LoadRes(&binary, desc) && !gfxfuzz::ParseText(head, desc)) return 0;
    const res::CResLock root(&desc);

    gfx::CManager* manager = gFuzz.mLibrary->Get()->GetManager();
    gfxScnGrp group(gFuzz.mLibrary->Get()->GetWorld()->CreateGroup("Fx", res::CResLock(gLevel), nullptr, false));
    if (group.IsEmpty()) std::abort();
    {
        GR4::TBulletTraceDesc traceDesc;
        GR4::CBulletTrace::ParseDescriptor(root, traceDesc);
        GR4::CBulletTrace traces;
        traces.Init(traceDesc, group, manager);
        GR4::TParticleDesc particleDesc;
        particleDesc.name = "Fx";
        GR4::CParticleSystem::ParseParticleDesc(root, particleDesc);
        GR4::CParticleSystem particles;
        particles.Init(particleDesc, group, manager, gPool);
        particles.InitInstance();
        GR4::TParticleSmokeDesc smokeDesc;
        GR4::CSmokeTrace::ParseParticleDesc(root, smokeDesc);
        GR4::CSmokeTrace smoke;
        smoke.Init(smokeDesc, group, manager);
        for (int step = 0; step < 64; ++step) {
            const float dt = floats.Next();
            const GVec3<float> viewer = floats.Vec();
            const int32_t slot = traces.AddTrace(floats.Vec(), floats.Vec(), step);
            if (step % 5 == 1) traces.RemoveTrace(slot, step);
            traces.UpdateTraceOrigin();
            traces.Update(dt, viewer);
            GR4::CParticleSystem::SetViewDirection(floats.Vec(), floats.Vec());
            GR4::CParticleSystem::mViewPosition = viewer;
            particles.mEmitterPosition = floats.Vec();
            particles.mEmitterDirection = floats.Vec();
            if (step == 40) particles.DisableParticleEmission();
            particles.Update(dt);
            smoke.mEmitterPosition = floats.Vec();
            smoke.Update(dt, viewer);
        }
        traces.End();
        particles.End();
        smoke.End();
    }
    group = gfxScnGrp();
    manager->Garbage();
    if (manager->GetMaterialCount() != 0) std::abort();
    return 0;
}
