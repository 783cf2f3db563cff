// Particle-system resources written field by field for the tests: particles
// in internal order, constraint sets, solver counts and an optional deformer
// block, binarized into a resource that the caller keeps alive.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "phy/res/CCPS_Descriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace cpstest {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using Vec = vdl::GVec3<float>;

struct Spec {
    struct Set {
        float intensity = 1.0f;
        std::vector<vdl::phy::TCPSDistanceConstraint> constraints;
    };
    std::vector<vdl::phy::TCPSParticle> particles;
    std::vector<int16_t> map;
    std::vector<Set> sets;
    int keys = 1;
    int topology = 3;
    int crIter = 3, cdIter = 1, cdMethod = 1;
    float drag = 0.0f, radius = 0.05f, mass = 1.0f;
    // Deformer block: written when bones > 0 or forceBones.
    int bones = 0, branches = 0, perBranch = 0;
    bool forceBones = false;

    void AddParticle(const Vec& pos, float depthRatio) {
        vdl::phy::TCPSParticle p{};
        p.mMobility = particles.size() < size_t(keys) ? 0.0f : 1.0f;
        p.mDepthRatio = depthRatio;
        p.mDepth = int32_t(particles.size());
        p.mRadius = radius;
        p.mPos = pos;
        p.mRot.w = 1.0f;
        particles.push_back(p);
        map.push_back(int16_t(map.size()));
    }
    // Rest length from the rest positions; weight from the depth ratios.
    void Link(size_t set, int i, int j) {
        while (sets.size() <= set) sets.emplace_back();
        const Vec d = particles[size_t(j)].mPos - particles[size_t(i)].mPos;
        const float ti = particles[size_t(i)].mDepthRatio, tj = particles[size_t(j)].mDepthRatio;
        const float w = ti + tj == 0.0f ? 0.5f : ti / (ti + tj);
        sets[set].constraints.push_back({int16_t(i), int16_t(j), std::sqrt(Dot(d, d)), w});
    }

    bool Write(vdl::res::CUnmanagedRes& bin) const {
        using vdl::res::BinArray;
        vdl::res::EditRes res;
        vdl::res::EditResRef d = res.Create(vdl::res::eDict);
        const int n = int(particles.size());
        d.AddPair(TStr("version"), 1);
        d.AddPair(TStr("numeric_profile"), 1);
        d.AddPair(TStr("num_particles"), n);
        d.AddPair(TStr("num_kp"), keys);
        d.AddPair(TStr("num_dp"), n - keys);
        d.AddPair(TStr("total_mass"), mass);
        d.AddPair(TStr("air_drag_coeff"), drag);
        d.AddPair(TStr("rigidity"), 1.0f);
        d.AddPair(TStr("particle_radius"), radius);
        d.AddPair(TStr("vec_particle_data"), BinArray{particles.data(), 44, uint32_t(n)});
        d.AddPair(TStr("map_particle_idx_e2i"), BinArray{map.data(), 2, uint32_t(map.size())});
        d.AddPair(TStr("topology_type"), topology);
        vdl::res::EditResRef array = res.Create(vdl::res::eArray);
        for (const Set& s : sets) {
            vdl::res::EditResRef set = res.Create(vdl::res::eDict);
            set.AddPair(TStr("intensity"), s.intensity);
            if (!s.constraints.empty()) {
                set.AddPair(TStr("vec_dc"), BinArray{s.constraints.data(), 12, uint32_t(s.constraints.size())});
            }
            array.Add(set);
        }
        d.AddPair(TStr("vec_dcs"), array);
        d.AddPair(TStr("cr_iter"), crIter);
        d.AddPair(TStr("cd_iter"), cdIter);
        d.AddPair(TStr("cd_method"), cdMethod);
        if (bones > 0 || forceBones) {
            vdl::res::EditResRef gd = res.Create(vdl::res::eDict);
            gd.AddPair(TStr("topology_type"), topology);
            gd.AddPair(TStr("num_bones"), bones);
            gd.AddPair(TStr("num_branches"), branches);
            gd.AddPair(TStr("num_bones_per_branch"), perBranch);
            d.AddPair(TStr("GD_Descriptor"), gd);
        }
        res.GetRoot().AddPair(TStr("phyCPS_Descriptor"), d);
        return res.Binarize(bin);
    }
};

inline vdl::res::CResLock Item(vdl::res::CUnmanagedRes& bin) {
    return vdl::res::CResLock(&bin)(TStr("phyCPS_Descriptor"));
}

// A rope of n particles spaced `spacing` along x from the origin, particle 0
// the key; sets: neighbours, then second neighbours.
inline Spec Rope(int n, float spacing) {
    Spec s;
    for (int i = 0; i < n; ++i) s.AddParticle(Vec(spacing * float(i), 0.0f, 0.0f), 0.5f * float(i) / float(n - 1));
    for (int i = 0; i + 1 < n; ++i) s.Link(0, i, i + 1);
    s.sets.resize(2);
    for (int i = 0; i + 2 < n; ++i) s.Link(1, i, i + 2);
    return s;
}

// A cloth of rows x columns particles in the x-z plane hanging down from row
// 0, whose `keys` first particles are the keys; the particle map is the
// identity. Sets: structural, shear, bend.
inline Spec Cloth(int rows, int columns, float spacing, int keys) {
    Spec s;
    s.keys = keys;
    s.topology = 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float depth = keys == 0 ? 0.0f : 0.5f * float(r) / float(rows - 1);
            s.AddParticle(Vec(spacing * float(c), 0.0f, -spacing * float(r)), s.particles.size() < size_t(keys) ? 0.0f : depth);
        }
    }
    auto id = [&](int r, int c) { return r * columns + c; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c + 1 < columns) s.Link(0, id(r, c), id(r, c + 1));
            if (r + 1 < rows) s.Link(0, id(r, c), id(r + 1, c));
            if (r + 1 < rows && c + 1 < columns) s.Link(1, id(r, c), id(r + 1, c + 1));
            if (r + 1 < rows && c > 0) s.Link(1, id(r, c), id(r + 1, c - 1));
            if (c + 2 < columns) s.Link(2, id(r, c), id(r, c + 2));
            if (r + 2 < rows) s.Link(2, id(r, c), id(r + 2, c));
        }
    }
    return s;
}

}  // namespace cpstest
