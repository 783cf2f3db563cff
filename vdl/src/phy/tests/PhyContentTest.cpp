// The generated physics content read through the descriptors: text parsed,
// binarized and validated as the game would load it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EditResTestUtil.h"
#include "TestPaths.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/phyAPI.h"
#include "phy/res/CCPS_Descriptor.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

class PhyContent : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl::phyAPI::Init(nullptr)); }
    void TearDown() override { vdl::phyAPI::Shutdown(); }

    // Returns a lock on the entry `key` of the resource's root. The path is part of the failure
    // text because a file that does not open simply reads as empty text, with no error of its own.
    vdl::res::CResLock Load(const char* name, const char* key) {
        const std::string path = std::string(VDL_TEST_SOURCE_DIR) + "/../../../content/iphone/phy/" + name;
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        vdl::res::EditRes res;
        // EXPECT rather than ASSERT, since a fatal gtest assertion can stand only in a function
        // returning void.
        EXPECT_TRUE(editres_test::Parse(text.str(), res)) << path;
        EXPECT_TRUE(res.Binarize(mBin)) << path;
        return vdl::res::CResLock(&mBin)(TStr(key));
    }
    // Every Load of a test binarizes into this one object, and the returned lock refers to it. The
    // tests therefore finish their checks on one piece of content before they load the next.
    vdl::res::CUnmanagedRes mBin;
};

}  // namespace

TEST_F(PhyContent, MeshesReadWithAnalyticMassData) {
    vdl::phy::CTriMesh_Descriptor crate;
    ASSERT_TRUE(crate.Init(Load("crate.txt", "phyMesh_Descriptor")));
    EXPECT_TRUE(crate.mIsClosed && crate.mIsConvex);
    EXPECT_NEAR(crate.mVolume, 1.0f, 1e-6f);
    EXPECT_NEAR(crate.mNormalizedInertia[0], 1.0f / 6.0f, 1e-6f) << "box: m (b^2 + c^2) / 12 at m = 1";
    // The inertia is a 3 x 3 matrix in nine floats: 0, 4 and 8 are the diagonal, and entry 1 is a
    // product of inertia that vanishes by symmetry.
    EXPECT_NEAR(crate.mNormalizedInertia[1], 0.0f, 1e-6f);
    EXPECT_NEAR(crate.mInnerRadius, 0.5f, 1e-6f);
    ASSERT_NE(crate.mFaceDepths, nullptr);
    // The depth of a face is the distance to the vertex farthest behind it, which for the unit
    // cube is the full side.
    EXPECT_NEAR(crate.mFaceDepths[3], 1.0f, 1e-6f);
    // Each coordinate is 0.1 short of a face at 0.5, so this also shows that the crate is centred
    // on the origin.
    EXPECT_TRUE(crate.IsPointInside_Convex(vdl::GVec3<float>(0.4f, -0.4f, 0.4f)));

    vdl::phy::CTriMesh_Descriptor ico;
    ASSERT_TRUE(ico.Init(Load("icosahedron.txt", "phyMesh_Descriptor")));
    EXPECT_EQ(ico.mNumVertices, 12u);
    EXPECT_EQ(ico.mNumFaces, 20u);
    // Edge a of the unit-circumradius icosahedron; volume 5 (3 + sqrt 5) a^3 / 12.
    const double a = 1.0 / std::sin(2.0 * M_PI / 5.0);
    // With a = 1.05146 the formula gives a volume of about 2.536.
    EXPECT_NEAR(ico.mVolume, 5.0 * (3.0 + std::sqrt(5.0)) * a * a * a / 12.0, 1e-5);
    EXPECT_NEAR(ico.mOuterRadius, 1.0f, 1e-6f);
    EXPECT_NEAR(ico.mNormalizedInertia[0], ico.mNormalizedInertia[4], 1e-6f) << "isotropic";

    vdl::phy::CTriMesh_Descriptor ground;
    ASSERT_TRUE(ground.Init(Load("ground.txt", "phyMesh_Descriptor")));
    EXPECT_EQ(ground.mNumFaces, 32u);
    EXPECT_FALSE(ground.mIsClosed);
    EXPECT_FALSE(ground.mIsConvex) << "the seeded heights make concave edges";
    ASSERT_EQ(ground.GetNumMaterials(), 2u);
    // mMaterials holds the material manager's ids, while mFaceMaterials holds indices into
    // mMaterials. Face 10 has the local index 0 and so resolves to mtl_floor.
    EXPECT_EQ(vdl::phyAPI::GetMaterialManager().FindMaterial(TStr("mtl_floor")), int(ground.mMaterials[0]));
    EXPECT_EQ(ground.mFaceMaterials[0], 1u) << "the rim is wall";
    // Two faces per quad and four quads per row: quad (1, 1) starts at face 2 * (1 * 4 + 1) = 10.
    EXPECT_EQ(ground.mFaceMaterials[10], 0u) << "quad (1, 1) is floor";
}

TEST_F(PhyContent, ParticleSystemsRead) {
    vdl::phy::CCPS_Descriptor rope;
    ASSERT_TRUE(rope.Init(Load("rope.txt", "phyCPS_Descriptor")));
    EXPECT_EQ(rope.mNumParticles, 12);
    EXPECT_EQ(rope.mNumKeyParticles, 1);
    ASSERT_EQ(rope.mNumConstraintSets, 2) << "stretch and bend";
    // Bend joins particles two apart, 12 - 2 = 10 pairs; stretch joins direct neighbours, 12 - 1 =
    // 11 pairs.
    EXPECT_EQ(rope.mConstraintSets[1].mNumConstraints, 10);
    EXPECT_EQ(rope.mNumBones, 12);
    EXPECT_STREQ(rope.GetBoneName(11).GetText(), "rope_b11");
    EXPECT_EQ(rope.mConstraintSets[0].mNumConstraints, 11);
    EXPECT_NEAR(rope.mConstraintSets[0].mConstraints[0].mRestLength, 0.25f, 1e-6f);
    EXPECT_EQ(rope.mConstraintSets[0].mConstraints[0].mWeight, 0.0f) << "the key particle never moves";
    // Depth counts the steps from the key particle, so the far end of a 12-particle chain is at
    // 11.
    EXPECT_EQ(rope.mParticles[11].mDepth, 11);

    vdl::phy::CCPS_Descriptor cloth;
    ASSERT_TRUE(cloth.Init(Load("cloth.txt", "phyCPS_Descriptor")));
    EXPECT_EQ(cloth.mNumParticles, 26) << "the root and the 5 x 5 grid";
    EXPECT_EQ(cloth.mNumKeyParticles, 3) << "the root and the top corners";
    ASSERT_EQ(cloth.mNumConstraintSets, 3);
    // The counts follow from the 5 x 5 grid alone: 2 * 5 * 4 = 40 neighbours along rows and
    // columns, 2 * 4 * 4 = 32 diagonals and 2 * 5 * 3 = 30 pairs two apart. The root adds no
    // constraint.
    EXPECT_EQ(cloth.mConstraintSets[0].mNumConstraints, 40);
    EXPECT_EQ(cloth.mConstraintSets[1].mNumConstraints, 32);
    EXPECT_EQ(cloth.mConstraintSets[2].mNumConstraints, 30);
    EXPECT_EQ(cloth.mNumBranches, 5);
    EXPECT_EQ(cloth.mNumBonesPerBranch, 5);
    for (int i = 1; i < cloth.mNumParticles; ++i) {
        EXPECT_LE(cloth.mParticles[i - 1].mDepth, cloth.mParticles[i].mDepth) << "internal order by depth";
    }
}

TEST_F(PhyContent, RopeAndClothHangInAWorld) {
    vdl::phyUniverse world = vdl::phyAPI::CreateUniverse(vdl::phyUniverse::TParams());
    ASSERT_TRUE(world.IsOk());
    for (const char* name : {"rope.txt", "cloth.txt"}) {
        SCOPED_TRACE(name);
        vdl::phy::CConstrainedParticleSystem* system =
            vdl::phyUniverse::GetImp(world)->CreateCPS(Load(name, "phyCPS_Descriptor"));
        ASSERT_NE(system, nullptr) << "the content passes the world's checks";
        vdl::phyCPS cps(system->mWeak);
        // 64 steps of 1/32 s simulate two seconds, time for the system to fall and settle before
        // it is measured.
        for (int i = 0; i < 64; ++i) world.UpdateStep(1.0f / 32.0f);
        float total = 0.0f;
        // A reference into the system's own descriptor, so it must not be used after cps.Destroy()
        // below.
        const auto& stretch = system->mDescriptor.mConstraintSets[0];
        for (int c = 0; c < stretch.mNumConstraints; ++c) total += stretch.mConstraints[c].mRestLength;
        // The limit scales with the summed rest lengths: eleven lengths of 0.25 make 2.75 and
        // allow a total error of 0.1375.
        EXPECT_LT(cps.GetTotalConstraintError(), 0.05f * total) << "the stretch set holds its lengths within 5 %";
        EXPECT_LT(cps.GetPos(cps.GetNumParticles() - 1).z, -0.5f) << "the system hangs below its root";
        // UpdateGD gets a bare pointer without a size, so the buffer has to hold one pose per bone
        // beforehand.
        std::vector<vdl::GPosQuat<float>> poses(size_t(cps.GetNumBones()));
        cps.UpdateGD(poses.data());
        for (const auto& p : poses) EXPECT_NEAR(p.mQuat.LengthSquared(), 1.0f, 1e-4f) << "unit bone orientations";
        // The system goes before the next pass, which loads other content into the same mBin.
        cps.Destroy();
    }
    world.Destroy();
}
