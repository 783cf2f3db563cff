/*
 * Checks how a descriptor is filled from a resource dictionary and when it is turned away. Each
 * test describes a small rope in plain vectors, writes it into an editable resource, changes or
 * leaves out some keys, turns the result into binary form and lets the descriptor read it from
 * there. Accepted input is compared with what was written; damaged input must leave the descriptor
 * empty, with no lock held on the binary and a notification raised. The fixture owns the binary,
 * so it outlives the descriptors local to a test body.
 */
#include "phy/res/CCPS_Descriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "vdltest/NotifyCapture.h"

using vdl::phy::CCPS_Descriptor;
using vdl::phy::TCPSDistanceConstraint;
using vdl::phy::TCPSParticle;
using vdl::res::BinArray;
using vdl::res::EditRes;
using vdl::res::EditResRef;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// A three-particle rope: particle 0 is the key particle, two constraints.
struct Rope {
    std::vector<TCPSParticle> particles;
    // One entry per particle, each an index from 0 to 2. The damage rows below break this by
    // shortening it or by storing 3 or -1.
    std::vector<int16_t> map{0, 1, 2};
    // First particle, second particle, rest length, weight. The rest length 0.5 equals the spacing
    // of the particles along z.
    std::vector<TCPSDistanceConstraint> constraints{{0, 1, 0.5f, 0.0f}, {1, 2, 0.5f, 0.5f}};
    // Top-level keys that Write leaves out. A test that wants another value for a key names it
    // here and adds its own pair in the edit callback, so the dictionary does not hold the key
    // twice.
    std::set<std::string> omit;
    Rope() {
        for (int i = 0; i < 3; ++i) {
            TCPSParticle p{};
            p.mMobility = i == 0 ? 0.0f : 1.0f;
            p.mDepth = i;
            p.mDepthRatio = 0.25f * float(i);
            p.mRadius = 0.1f;
            p.mPos = vdl::GVec3<float>(0.0f, 0.0f, -0.5f * float(i));
            p.mRot.w = 1.0f;
            particles.push_back(p);
        }
    }
    // Fills d with the top-level pairs and makes the nested arrays and dictionaries through res,
    // which has to be the resource that d belongs to. Only pairs that go through put heed omit;
    // the keys inside the constraint sets are written regardless.
    void Write(EditRes& res, EditResRef d) const {
        auto put = [&](const char* key, const auto& value) {
            if (!omit.count(key)) d.AddPair(TStr(key), value);
        };
        put("version", 1);
        put("numeric_profile", 1);
        put("name", TStr("rope"));
        put("num_particles", 3);
        put("num_kp", 1);
        put("num_dp", 2);
        put("total_mass", 3.0f);
        put("air_drag_coeff", 0.1f);
        put("rigidity", 0.9f);
        put("particle_radius", 0.1f);
        // The middle number is the size in bytes of one element and must match the struct. The
        // count comes from the vector while num_particles is a fixed 3, which is how a popped
        // record turns into a mismatch.
        put("vec_particle_data", BinArray{particles.data(), 44, uint32_t(particles.size())});
        put("map_particle_idx_e2i", BinArray{map.data(), 2, uint32_t(map.size())});
        put("topology_type", 3);
        EditResRef sets = res.Create(vdl::res::eArray);
        EditResRef set = res.Create(vdl::res::eDict);
        set.AddPair(TStr("intensity"), 1.0f);
        set.AddPair(TStr("vec_dc"), BinArray{constraints.data(), 12, uint32_t(constraints.size())});
        sets.Add(set);
        // The second set has no vec_dc key. It must still count as a set, with 0 constraints and
        // its own intensity.
        EditResRef noDc = res.Create(vdl::res::eDict);
        noDc.AddPair(TStr("intensity"), 0.5f);
        sets.Add(noDc);
        put("vec_dcs", sets);
        put("cr_iter", 4);
        put("cd_iter", 2);
        put("cd_method", 1);
    }
};

class CPSDesc : public ::testing::Test {
protected:
    // Runs the whole path for one rope and returns what Init returned. The lock handed to Init
    // lasts only for that statement. Binarize is checked with EXPECT since gtest's ASSERT macros
    // need a void function. Each call refills mBin, so a test finishes its checks on one
    // descriptor before it calls Read again.
    bool Read(const Rope& rope, CCPS_Descriptor& desc,
              const std::function<void(EditRes&, EditResRef)>& edit = nullptr) {
        EditRes res;
        EditResRef d = res.Create(vdl::res::eDict);
        rope.Write(res, d);
        if (edit) edit(res, d);
        res.GetRoot().AddPair(TStr("phyCPS_Descriptor"), d);
        EXPECT_TRUE(res.Binarize(mBin));
        return desc.Init(vdl::res::CResLock(&mBin)(TStr("phyCPS_Descriptor")));
    }
    vdl::res::CUnmanagedRes mBin;
};

EditResRef Bones(EditRes& res, const std::vector<const char*>& names) {
    EditResRef a = res.Create(vdl::res::eArray);
    for (const char* n : names) a.Add(TStr(n));
    return a;
}

}  // namespace

TEST_F(CPSDesc, RopeReadsInPlace) {
    Rope rope;
    CCPS_Descriptor desc;
    ASSERT_TRUE(Read(rope, desc));
    EXPECT_TRUE(desc.mValid);
    EXPECT_EQ(desc.mNumericProfile, 1);
    EXPECT_EQ(desc.mNumParticles, 3);
    EXPECT_EQ(desc.mNumKeyParticles, 1);
    EXPECT_EQ(desc.mNumDynamicParticles, 2);
    EXPECT_EQ(desc.mTotalMass, 3.0f);
    EXPECT_EQ(desc.mRigidity, 0.9f);
    ASSERT_NE(desc.mParticles, nullptr);
    EXPECT_EQ(desc.mParticles[2].mPos.z, -1.0f);
    EXPECT_EQ(desc.mParticles[2].mDepth, 2);
    EXPECT_EQ(desc.mMapE2I[1], 1);
    EXPECT_EQ(desc.mTopologyType, 3);
    ASSERT_EQ(desc.mNumConstraintSets, 2);
    EXPECT_EQ(desc.mConstraintSets[0].mNumConstraints, 2);
    EXPECT_EQ(desc.mConstraintSets[0].mConstraints[1].mSecond, 2);
    EXPECT_EQ(desc.mConstraintSets[1].mIntensity, 0.5f) << "intensity read without constraints";
    EXPECT_EQ(desc.mConstraintSets[1].mNumConstraints, 0);
    EXPECT_EQ(desc.mConstraintSets[1].mConstraints, nullptr);
    EXPECT_EQ(desc.mCRIter, 4);
    EXPECT_EQ(desc.mCDMethod, 1);
    EXPECT_EQ(desc.mNumBones, 0) << "no deformer dictionary";
    EXPECT_EQ(desc.mBone2Particle, nullptr);
    // Read's own lock is gone by now, so the one left belongs to the valid descriptor.
    EXPECT_EQ(mBin.mLockCount, 1u);
}

TEST_F(CPSDesc, DefaultsAndProfiles) {
    {
        Rope rope;
        rope.omit = {"numeric_profile", "vec_dcs"};
        CCPS_Descriptor desc;
        ASSERT_TRUE(Read(rope, desc));
        EXPECT_EQ(desc.mNumericProfile, 3) << "absent profile reads as 3";
        EXPECT_EQ(desc.mNumConstraintSets, 0);
        EXPECT_NE(desc.mConstraintSets, nullptr) << "an empty table is still allocated";
    }
    {
        Rope rope;
        rope.omit = {"numeric_profile"};
        CCPS_Descriptor desc;
        // Captures from before the Read. This Init fails silently, whereas each damaged row
        // further down must raise a notification.
        vdltest::NotifyCapture notes;
        EXPECT_FALSE(Read(rope, desc, [](EditRes&, EditResRef d) { d.AddPair(TStr("numeric_profile"), 0); }));
        EXPECT_FALSE(desc.mValid) << "profile 0 leaves the descriptor invalid";
        EXPECT_EQ(desc.mNumParticles, 0);
        EXPECT_EQ(notes.Count(), 0u) << "profile 0 is no damage";
    }
    {
        // Fixed-point forms only: no particle data, the float arrays stay null.
        Rope rope;
        rope.omit = {"numeric_profile", "vec_particle_data"};
        CCPS_Descriptor desc;
        ASSERT_TRUE(Read(rope, desc, [](EditRes&, EditResRef d) { d.AddPair(TStr("numeric_profile"), 2); }));
        EXPECT_EQ(desc.mParticles, nullptr);
    }
}

TEST_F(CPSDesc, DeformerDictionary) {
    Rope rope;
    CCPS_Descriptor desc;
    // One particle index per bone: 2 branches of 2 bones make the 4 entries, and bone 3 shares
    // particle 0 with bone 0.
    const int16_t b2p[4] = {0, 1, 2, 0};
    ASSERT_TRUE(Read(rope, desc, [&](EditRes& r, EditResRef d) {
        EditResRef gd = r.Create(vdl::res::eDict);
        gd.AddPair(TStr("topology_type"), 1);
        gd.AddPair(TStr("num_bones"), 4);
        gd.AddPair(TStr("array_bone_id"), Bones(r, {"b0", "b1", "b2", "b3"}));
        gd.AddPair(TStr("num_branches"), 2);
        gd.AddPair(TStr("num_bones_per_branch"), 2);
        gd.AddPair(TStr("map_bone2particle"), BinArray{b2p, 2, 4});
        d.AddPair(TStr("GD_Descriptor"), gd);
    }));
    EXPECT_EQ(desc.mTopologyType, 1) << "the deformer's topology replaces the top level's";
    EXPECT_EQ(desc.mNumBones, 4);
    EXPECT_STREQ(desc.GetBoneName(2).GetText(), "b2");
    EXPECT_TRUE(desc.GetBoneName(4).IsEmpty()) << "outside the names";
    EXPECT_EQ(desc.mNumBranches, 2);
    EXPECT_NE(desc.mBone2Particle, nullptr);

    // A deformer may come without names, branches and map: the bone count is still read, and
    // looking up bone 0 gives an empty name rather than a failure.
    CCPS_Descriptor noNames;
    ASSERT_TRUE(Read(rope, noNames, [&](EditRes& r, EditResRef d) {
        EditResRef gd = r.Create(vdl::res::eDict);
        gd.AddPair(TStr("topology_type"), 4);
        gd.AddPair(TStr("num_bones"), 3);
        d.AddPair(TStr("GD_Descriptor"), gd);
    }));
    EXPECT_EQ(noNames.mNumBones, 3);
    EXPECT_TRUE(noNames.GetBoneName(0).IsEmpty());
}

TEST_F(CPSDesc, DamagedDictionariesAreRefused) {
    // change alters the rope before it is written, edit adds pairs to the finished dictionary.
    // Either may be null, so both are tested before they are called.
    struct Row {
        const char* name;
        std::function<void(Rope&)> change;
        std::function<void(EditRes&, EditResRef)> edit;
    };
    // Gives back an edit that adds a deformer with 2 bones per branch. The inner lambda captures
    // by value, because it runs after gd has returned and its parameters are gone.
    auto gd = [](int topology, int bones, std::vector<const char*> names, int branches) {
        return [=](EditRes& r, EditResRef d) {
            EditResRef g = r.Create(vdl::res::eDict);
            g.AddPair(TStr("topology_type"), topology);
            g.AddPair(TStr("num_bones"), bones);
            g.AddPair(TStr("array_bone_id"), Bones(r, names));
            g.AddPair(TStr("num_branches"), branches);
            g.AddPair(TStr("num_bones_per_branch"), 2);
            d.AddPair(TStr("GD_Descriptor"), g);
        };
    };
    // Each row breaks one rule of an otherwise good rope. With 3 particles the valid indices are 0
    // to 2; the unsigned 3 has the right value but the wrong type. In the last row 2 branches of 2
    // bones need 4 bones where 2 are given.
    const Row rows[] = {
        {"key particles above the count", [](Rope& r) { r.omit.insert("num_kp"); },
         [](EditRes&, EditResRef d) { d.AddPair(TStr("num_kp"), 4); }},
        {"negative particle count", [](Rope& r) { r.omit.insert("num_particles"); },
         [](EditRes&, EditResRef d) { d.AddPair(TStr("num_particles"), -1); }},
        {"particle count as unsigned", [](Rope& r) { r.omit.insert("num_particles"); },
         [](EditRes&, EditResRef d) { d.AddPair(TStr("num_particles"), 3u); }},
        {"one particle record short", [](Rope& r) { r.particles.pop_back(); }, nullptr},
        {"map entry past the particles", [](Rope& r) { r.map[2] = 3; }, nullptr},
        {"negative map entry", [](Rope& r) { r.map[0] = -1; }, nullptr},
        {"map one short", [](Rope& r) { r.map.pop_back(); }, nullptr},
        {"constraint particle past the count", [](Rope& r) { r.constraints[1].mSecond = 3; }, nullptr},
        {"constraint sets not an array", [](Rope& r) { r.omit.insert("vec_dcs"); },
         [](EditRes&, EditResRef d) { d.AddPair(TStr("vec_dcs"), 1); }},
        {"constraint set not a dictionary", [](Rope& r) { r.omit.insert("vec_dcs"); },
         [](EditRes& res, EditResRef d) {
             EditResRef a = res.Create(vdl::res::eArray);
             a.Add(1.0f);
             d.AddPair(TStr("vec_dcs"), a);
         }},
        {"bone names fewer than bones", nullptr, gd(3, 3, {"a", "b"}, 0)},
        {"branches beyond the bones", nullptr, gd(1, 2, {"a", "b"}, 2)},
    };
    for (const Row& row : rows) {
        Rope rope;
        if (row.change) row.change(rope);
        vdltest::NotifyCapture notes;
        CCPS_Descriptor desc;
        EXPECT_FALSE(Read(rope, desc, row.edit)) << row.name;
        EXPECT_FALSE(desc.mValid) << row.name;
        // Holds even for rows whose particle data is good and whose damage sits in the sets or the
        // deformer: a refusal must not leave the good parts in place.
        EXPECT_EQ(desc.mParticles, nullptr) << row.name;
        EXPECT_EQ(desc.mNumConstraintSets, 0) << row.name;
        EXPECT_EQ(mBin.mLockCount, 0u) << row.name;
        EXPECT_TRUE(notes.Contains("refused")) << row.name;
    }
}
