// Arbitrary bytes as the counts and stored arrays of a particle system, read
// by CCPS_Descriptor. A refused system must leave the empty descriptor; an
// accepted one must keep every stored particle index inside its arrays. The
// resource then goes through a world's CreateCPS; an accepted system is
// stepped beside a sphere geom, jumps its root and hands out bone poses in
// both forms into arrays of exactly "num_bones" poses.
//
// Input (little-endian): u8 profile, i16 particles, i16 key particles, i16
// dynamic particles, u8 constraint sets, u8 topology, u8 bones, u8 bone names,
// u16 stored particles, then the particle records, one i16 map entry per
// stored particle, and per set a u8 constraint count and its 12-byte records,
// each cut short where the input ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/phyAPI.h"
#include "phy/res/CCPS_Descriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

using CPSReader = phyfuzz::Input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::phyAPI::Init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    using vdl::res::BinArray;
    CPSReader in{data, size};
    const int32_t profile = int32_t(in.U8() % 4);
    const int32_t particles = in.I16(), keys = in.I16(), dynamics = in.I16();
    const uint32_t numSets = in.U8() % 8, topology = in.U8() % 5, bones = in.U8() % 16, names = in.U8() % 16;
    uint32_t stored = in.U8() | (in.U8() << 8);
    const std::vector<uint8_t> records = in.Records(stored, 44);
    uint32_t mapCount = stored;
    const std::vector<uint8_t> map = in.Records(mapCount, 2);

    vdl::res::EditRes res;
    vdl::res::EditResRef d = res.Create(vdl::res::eDict);
    d.AddPair(TStr("numeric_profile"), profile);
    d.AddPair(TStr("num_particles"), particles);
    d.AddPair(TStr("num_kp"), keys);
    d.AddPair(TStr("num_dp"), dynamics);
    d.AddPair(TStr("vec_particle_data"), BinArray{records.data(), 44, stored});
    d.AddPair(TStr("map_particle_idx_e2i"), BinArray{map.data(), 2, mapCount});
    vdl::res::EditResRef sets = res.Create(vdl::res::eArray);
    std::vector<std::vector<uint8_t>> constraintData;
    for (uint32_t s = 0; s < numSets; ++s) {
        uint32_t n = in.U8();
        constraintData.push_back(in.Records(n, 12));
        vdl::res::EditResRef set = res.Create(vdl::res::eDict);
        set.AddPair(TStr("intensity"), 1.0f);
        set.AddPair(TStr("vec_dc"), BinArray{constraintData.back().data(), 12, n});
        sets.Add(set);
    }
    d.AddPair(TStr("vec_dcs"), sets);
    if (bones != 0) {
        vdl::res::EditResRef gd = res.Create(vdl::res::eDict);
        gd.AddPair(TStr("topology_type"), int(topology));
        gd.AddPair(TStr("num_bones"), int(bones));
        vdl::res::EditResRef ids = res.Create(vdl::res::eArray);
        for (uint32_t i = 0; i < names; ++i) ids.Add(TStr(("bone" + std::to_string(i)).c_str()));
        gd.AddPair(TStr("array_bone_id"), ids);
        gd.AddPair(TStr("num_branches"), int(names % 4));
        gd.AddPair(TStr("num_bones_per_branch"), 2);
        d.AddPair(TStr("GD_Descriptor"), gd);
    }
    res.GetRoot().AddPair(TStr("phyCPS_Descriptor"), d);
    vdl::res::CUnmanagedRes bin;
    if (!res.Binarize(bin)) return 0;

    vdl::phy::CCPS_Descriptor desc;
    if (!desc.Init(vdl::res::CResLock(&bin)(TStr("phyCPS_Descriptor")))) {
        if (desc.mValid || desc.mParticles != nullptr || desc.mNumConstraintSets != 0) __builtin_trap();
        return 0;
    }
    for (int32_t e = 0; e < desc.mNumParticles; ++e) {
        const int16_t i = desc.mMapE2I[e];
        if (i < 0 || i >= desc.mNumParticles) __builtin_trap();
        if (desc.mParticles != nullptr && desc.mParticles[i].mDepth == 0x7FFFFFFF) return 0;
    }
    for (int32_t s = 0; s < desc.mNumConstraintSets; ++s) {
        const auto& set = desc.mConstraintSets[s];
        for (int32_t c = 0; c < set.mNumConstraints; ++c) {
            if (set.mConstraints[c].mFirst >= desc.mNumParticles || set.mConstraints[c].mSecond >= desc.mNumParticles)
                __builtin_trap();
        }
    }
    for (int32_t b = 0; b < desc.mNumBones + 1; ++b) (void)desc.GetBoneName(b).GetLength();

    vdl::phyUniverse::TParams params;
    params.broadPhaseType = 0;
    vdl::phyUniverse world = vdl::phyAPI::CreateUniverse(params);
    world.CreateGeomSphere(0.5f, vdl::GPosQuat<float>(), vdl::GPosQuat<float>(), 0);
    vdl::phy::CConstrainedParticleSystem* system =
        vdl::phyUniverse::GetImp(world)->CreateCPS(vdl::res::CResLock(&bin)(TStr("phyCPS_Descriptor")));
    if (system != nullptr) {
        vdl::phyCPS cps(system->mWeak);
        const int steps = 1 + in.U8() % 8;
        for (int i = 0; i < steps; ++i) world.UpdateStep(0.03125f * float(in.U8() % 4));
        cps.SetRootPQ(vdl::GPosQuat<float>(vdl::GVec3<float>(float(in.U8()), 0.0f, 0.0f),
                                           vdl::numeric::TQuaternion<float>(0.0f, 0.0f, 1.0f, 0.0f)));
        world.UpdateStep(0.1f);
        const size_t bonesOut = size_t(std::max(1, cps.GetNumBones()));
        std::vector<vdl::GPosQuat<float>> poses(bonesOut);
        cps.UpdateGD(poses.data());
        std::vector<vdl::phy::TPosQuatFixed> fixed(bonesOut);
        cps.UpdateGD(fixed.data());
        cps.Destroy();
    }
    world.Destroy();
    return 0;
}
