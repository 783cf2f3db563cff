/*
 * Loads small meshes into a triangle-mesh descriptor and checks what it reads, what it refuses and
 * what its geometric queries answer. The fixture's Read writes a MeshSpec as a dictionary, lets
 * the test alter it, binarizes it into mBin and runs Init on the stored entry. After a successful
 * read the descriptor points into mBin and holds a lock on it. Reference answers are computed in
 * double precision from the same corner positions, and cases too close to a boundary to decide in
 * float are skipped. The physics API is started and stopped around each test, so materials created
 * in one do not reach the next.
 */
#include "phy/res/CTriMesh_Descriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "PhyMeshFixture.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"
#include "vdltest/NotifyCapture.h"

using namespace phytest;
using vdl::phy::CTriMesh_Descriptor;
using vdl::res::CResLock;
using vdl::res::CUnmanagedRes;

namespace {

class TriMeshDesc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl::phyAPI::Init(nullptr)); }
    void TearDown() override { vdl::phyAPI::Shutdown(); }

    // Builds `spec`, lets `edit` change the stored dictionary, and reads it.
    bool Read(const MeshSpec& spec, CTriMesh_Descriptor& desc,
              const std::function<void(vdl::res::EditRes&, vdl::res::EditResRef)>& edit = nullptr) {
        vdl::res::EditRes res;
        vdl::res::EditResRef dict = res.Create(vdl::res::eDict);
        WriteMesh(res, dict, spec);
        if (edit) edit(res, dict);
        res.GetRoot().AddPair(TStr("PhyMesh_Descriptor"), dict);
        // An EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns bool.
        EXPECT_TRUE(res.Binarize(mBin));
        // The entry was stored with a capital P and is looked up with a small one: names match
        // whatever their case, which is also why Metal finds metal in the material test.
        return desc.Init(CResLock(&mBin)(TStr("phyMesh_Descriptor")));
    }

    // Descriptors read their arrays from this blob, so it is a member and outlives the locals of a
    // test. Read writes it anew, so an earlier descriptor must be gone before the next call.
    CUnmanagedRes mBin;
};

using DVec = std::array<double, 3>;
// Widening float to double is exact, so the reference computations start from the very values the
// descriptor sees.
DVec D(const Vec& v) { return {v.x, v.y, v.z}; }
double DDot(const DVec& a, const DVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
DVec DSub(const DVec& a, const DVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
DVec DCross(const DVec& a, const DVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

TEST_F(TriMeshDesc, CubeReadsCountsFlagsMassDataAndMaterials) {
    MeshSpec cube = Cube();
    cube.palette = {"phyMtl_Default", "Crate", "Metal"};
    cube.mtl = {0, 0, 1, 1, 2, 2, 1, 1, 0, 0, 2, 2};
    cube.colors = true;
    cube.com = Vec(0.0f, 0.0f, 0.0f);
    // Created before the mesh is read, so it takes the first index after the default material. The
    // mesh then finds it and only Crate has to be added.
    vdl::phyAPI::GetMaterialManager().CreateMaterial(TStr("metal"));  // index 1 in the world
    CTriMesh_Descriptor desc;
    ASSERT_TRUE(Read(cube, desc));
    EXPECT_TRUE(desc.mValid);
    EXPECT_EQ(desc.mNumVertices, 8u);
    EXPECT_EQ(desc.mNumFaces, 12u);
    EXPECT_TRUE(desc.mIsClosed && desc.mIsConvex && desc.mIsConnected);
    EXPECT_FLOAT_EQ(desc.mVolume, 1.0f);
    // A solid cube of side 1 and unit mass has (1 + 1) / 12 = 1/6 about each axis through its
    // centre.
    EXPECT_FLOAT_EQ(desc.mNormalizedInertia[0], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(desc.mOuterRadius, std::sqrt(3.0f) * 0.5f);
    EXPECT_EQ(desc.mAabbMin, Vec(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(desc.mAabbMax, Vec(0.5f, 0.5f, 0.5f));
    ASSERT_EQ(desc.GetNumMaterials(), 3u);
    EXPECT_EQ(desc.mMaterials[0], 0u);
    EXPECT_EQ(desc.mMaterials[1], 2u) << "Crate is appended after the earlier Metal";
    EXPECT_EQ(desc.mMaterials[2], 1u) << "Metal was in the world already";
    // Faces keep the index into the mesh's own palette, not the world index. Face 4 has local
    // index 2, and mMaterials[2] turns that into world material 1.
    EXPECT_EQ(desc.mFaceMaterials[4], 2u);
    ASSERT_NE(desc.mVertexColors, nullptr);
    EXPECT_EQ(desc.mVertexColors[7], Vec(0.25f, 0.5f, 1.0f));
    ASSERT_NE(desc.mFaceDepths, nullptr);
    EXPECT_FLOAT_EQ(desc.mFaceDepths[0], 1.0f);
    // Arrays are read in place from the locked resource.
    const uint8_t* begin = mBin.DataBlobOf();
    const uint8_t* end = begin + mBin.mDataBlobSize;
    const auto* faces = reinterpret_cast<const uint8_t*>(desc.mFaces);
    EXPECT_TRUE(faces >= begin && faces < end) << "faces point into the resource";
    EXPECT_EQ(mBin.mLockCount, 1u) << "the descriptor holds one lock";
    EXPECT_FALSE(desc.mTree.IsEmpty()) << "the tree is built at load";
}

TEST_F(TriMeshDesc, EmptyLockGivesTheEmptyDescriptor) {
    CTriMesh_Descriptor desc;
    vdltest::NotifyCapture notes;
    EXPECT_FALSE(desc.Init(CResLock()));
    EXPECT_FALSE(desc.mValid);
    EXPECT_EQ(notes.Count(), 0u) << "an empty lock is not a bad file";
}

TEST_F(TriMeshDesc, FullMaterialTableFallsBackToTheDefault) {
    vdl::phyMaterialManager world = vdl::phyAPI::GetMaterialManager();
    // With the default at index 0, these 31 names fill the table's 32 places. An existing name
    // such as w7 is still found, while Unknown can no longer be created.
    for (int i = 1; i < 32; ++i) world.CreateMaterial(TStr(("w" + std::to_string(i)).c_str()));
    MeshSpec cube = Cube();
    cube.palette = {"phyMtl_Default", "w7", "Unknown"};
    CTriMesh_Descriptor desc;
    ASSERT_TRUE(Read(cube, desc));
    EXPECT_EQ(desc.mMaterials[1], 7u);
    EXPECT_EQ(desc.mMaterials[2], 0u) << "a full table gives material 0, never 0xFFFFFFFF";
}

// Each row damages the stored dictionary of a valid cube; the read must refuse
// it, leave the empty descriptor and name the problem.
TEST_F(TriMeshDesc, DamagedDictionariesAreRefused) {
    using vdl::res::BinArray;
    using vdl::res::EditRes;
    using vdl::res::EditResRef;
    std::vector<vdl::phy::TVertexData> verts;
    std::vector<vdl::phy::TFaceData> faces;
    // Undamaged records of the cube; a row copies them and spoils a single field, so the refusal
    // can be traced to that field.
    MakeRecords(Cube(), verts, faces);
    // The fixture leaves `key` out; the edit adds its damaged form.
    auto replace = [](EditResRef dict, const char* key, EditResRef value) { dict.AddPair(TStr(key), value); };
    struct Row {
        const char* name;
        const char* key;
        std::function<void(EditRes&, EditResRef)> edit;
    };
    const Row rows[] = {
        {"vertex count above the array", "num_vertices",
         [&](EditRes& r, EditResRef d) { replace(d, "num_vertices", r.Create(9u)); }},
        {"face count as a signed int", "num_faces", [&](EditRes& r, EditResRef d) { replace(d, "num_faces", r.Create(12)); }},
        {"too many vertices", "num_vertices", [&](EditRes& r, EditResRef d) { replace(d, "num_vertices", r.Create(70000u)); }},
        {"vertex records of the wrong size", "vec_vertex_data",
         [&](EditRes& r, EditResRef d) {
             // The right number of records, but declared as 24 bytes each where a vertex takes 28:
             // the stride is checked as well as the count.
             replace(d, "vec_vertex_data", r.Create(BinArray{verts.data(), 24, 8}));
         }},
        {"face names vertex 8", "vec_face_data",
         [&](EditRes& r, EditResRef d) {
             auto bad = faces;
             // The cube's vertices are 0 to 7, so 8 is the first index out of range and catches a
             // check that is off by one.
             bad[5].mVertex[2] = 8;
             replace(d, "vec_face_data", r.Create(BinArray{bad.data(), 32, 12}));
         }},
        {"neighbour past the faces", "vec_face_data",
         [&](EditRes& r, EditResRef d) {
             auto bad = faces;
             // Twelve faces means 0 to 11; again the smallest bad value.
             bad[11].mNeighbour[0] = 12;
             replace(d, "vec_face_data", r.Create(BinArray{bad.data(), 32, 12}));
         }},
        {"first face past the faces", "vec_vertex_data",
         [&](EditRes& r, EditResRef d) {
             auto bad = verts;
             bad[3].mFirstFace = 40;
             replace(d, "vec_vertex_data", r.Create(BinArray{bad.data(), 28, 8}));
         }},
        {"local material past the palette", "vec_face_local_mtl",
         [&](EditRes& r, EditResRef d) {
             std::vector<uint8_t> mtl(12, 0);
             // The palette of this cube has one entry, so local index 1 is the first one outside
             // it.
             mtl[3] = 1;
             replace(d, "vec_face_local_mtl", r.Create(BinArray{mtl.data(), 1, 12}));
         }},
        {"materials for fewer faces", "vec_face_local_mtl",
         [&](EditRes& r, EditResRef d) {
             std::vector<uint8_t> mtl(11, 0);
             replace(d, "vec_face_local_mtl", r.Create(BinArray{mtl.data(), 1, 11}));
         }},
        {"palette entry is a number", "material_palette",
         [&](EditRes& r, EditResRef d) {
             EditResRef palette = r.Create(vdl::res::eArray);
             palette.Add(1u);
             replace(d, "material_palette", palette);
         }},
        {"box corner missing", "aabb_max", [&](EditRes&, EditResRef) {}},
        {"box corner of two floats", "aabb_min",
         [&](EditRes& r, EditResRef d) {
             const float two[2] = {0, 0};
             replace(d, "aabb_min", r.Create(BinArray{two, 8, 1}));
         }},
        {"colours for fewer vertices", "optional_vec_vertex_color",
         [&](EditRes& r, EditResRef d) {
             // Seven colours of three floats for eight vertices. An optional array may be absent,
             // but when present it has to cover the whole mesh.
             const float c[21] = {};
             replace(d, "optional_vec_vertex_color", r.Create(BinArray{c, 12, 7}));
         }},
        {"volume as an unsigned int", "closed_specific",
         [&](EditRes& r, EditResRef d) {
             EditResRef closed = r.Create(vdl::res::eDict);
             // The two arrays below have the right sizes, so the type of the volume is the only
             // reason left to refuse the block.
             closed.AddPair(TStr("volume"), 1u);
             const float v[9] = {};
             closed.AddPair(TStr("local_com"), BinArray{v, 12, 1});
             closed.AddPair(TStr("normalized_local_inertia"), BinArray{v, 36, 1});
             replace(d, "closed_specific", closed);
         }},
        {"face depths for fewer faces", "convex_specific",
         [&](EditRes& r, EditResRef d) {
             EditResRef convex = r.Create(vdl::res::eDict);
             convex.AddPair(TStr("outer_radius_ccd"), 1.0f);
             convex.AddPair(TStr("inner_radius_ccd"), 0.5f);
             // Four depths for twelve faces; the two radii are well formed, so the array length is
             // what is being tested.
             const float depth[4] = {};
             convex.AddPair(TStr("vec_face_depth"), BinArray{depth, 4, 4});
             replace(d, "convex_specific", convex);
         }},
    };
    for (const Row& row : rows) {
        vdltest::NotifyCapture notes;
        CTriMesh_Descriptor desc;
        MeshSpec cube = Cube();
        cube.colors = true;
        // Leaving out the good entry makes the damaged one the only value under its key. For the
        // missing box corner the omission itself is the damage, and the edit does nothing.
        cube.omit.insert(row.key);
        EXPECT_FALSE(Read(cube, desc, row.edit)) << row.name;
        EXPECT_FALSE(desc.mValid) << row.name;
        EXPECT_EQ(desc.mNumFaces, 0u) << row.name;
        EXPECT_EQ(desc.mFaces, nullptr) << row.name;
        EXPECT_EQ(desc.mMaterials, nullptr) << row.name;
        EXPECT_TRUE(desc.mTree.IsEmpty()) << row.name;
        // A refused descriptor still exists at this point, so the lock must have been given up by
        // Init itself and not by the destructor.
        EXPECT_EQ(mBin.mLockCount, 0u) << row.name << ": the lock is released";
        EXPECT_TRUE(notes.Contains("refused")) << row.name;
        EXPECT_EQ(vdl::phyAPI::GetMaterialManager().GetNumMaterials(), 1) << row.name << ": no material created";
    }
}

TEST_F(TriMeshDesc, ConvexQueriesMatchDoublePrecision) {
    const MeshSpec shapes[] = {Cube(0.75f), Icosahedron(1.3f)};
    for (const MeshSpec& spec : shapes) {
        CTriMesh_Descriptor desc;
        ASSERT_TRUE(Read(spec, desc));
        std::vector<vdl::phy::TVertexData> verts;
        std::vector<vdl::phy::TFaceData> faces;
        MakeRecords(spec, verts, faces);
        for (const auto& f : faces) {
            // With an outward normal n and the plane n·x + d = 0, an origin inside the mesh gives
            // d < 0. This confirms that the fixture's winding suits the convex queries.
            ASSERT_LT(f.mD, 0.0f) << "faces point away from the centre";
        }
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.6f, 1.6f);
        int inside = 0, depths = 0;
        for (int trial = 0; trial < 2000; ++trial) {
            const Vec p(u(rng), u(rng), u(rng));
            Vec dir = Normalize(Vec(u(rng), u(rng), u(rng)));
            // Support and extremes against a double scan (first index on ties).
            double best = -1e30, lo = 1e30, hi = -1e30;
            unsigned support = 0, vmin = 0, vmax = 0;
            for (unsigned v = 0; v < spec.pos.size(); ++v) {
                const double proj = DDot(D(dir), D(spec.pos[v]));
                // The margin lets the first of several nearly equal vertices win, so rounding does
                // not move the choice.
                if (proj > best + 1e-6) best = proj, support = v;
                if (proj > hi + 1e-6) hi = proj, vmax = v;
                if (proj < lo - 1e-6) lo = proj, vmin = v;
            }
            unsigned gotMin = 0, gotMax = 0;
            desc.GetExtremeVID(dir, gotMin, gotMax);
            // Projections are compared, not vertex ids: when two vertices tie, either is a correct
            // support and float may pick the other one.
            EXPECT_NEAR(DDot(D(dir), D(spec.pos[desc.GetSupportVID(dir)])), best, 1e-5);
            EXPECT_NEAR(DDot(D(dir), D(spec.pos[gotMax])), hi, 1e-5) << vmax;
            EXPECT_NEAR(DDot(D(dir), D(spec.pos[gotMin])), lo, 1e-5) << vmin;
            (void)support;
            // Inside: behind every plane, computed in double from the corners.
            double worst = -1e30;
            for (const auto& f : faces) {
                const DVec a = D(spec.pos[f.mVertex[0]]);
                DVec n = DCross(DSub(D(spec.pos[f.mVertex[1]]), a), DSub(D(spec.pos[f.mVertex[2]]), a));
                const double len = std::sqrt(DDot(n, n));
                n = {n[0] / len, n[1] / len, n[2] / len};
                // The largest signed distance over all planes decides. Below zero the point is
                // behind each of them and so inside; one plane with a positive distance is enough
                // to put it outside.
                worst = std::max(worst, DDot(n, DSub(D(p), a)));
            }
            // Within 1e-4 of the surface float and double may fairly disagree on the side, so
            // those points are not judged.
            if (std::fabs(worst) > 1e-4) {
                EXPECT_EQ(desc.IsPointInside_Convex(p), worst < 0) << "point " << p.x << " " << p.y << " " << p.z;
            }
            if (worst < -1e-3) {
                ++inside;
                // Exit distance: nearest plane the ray leaves through, in double.
                double exit = 1e30;
                for (const auto& f : faces) {
                    const DVec a = D(spec.pos[f.mVertex[0]]);
                    DVec n = DCross(DSub(D(spec.pos[f.mVertex[1]]), a), DSub(D(spec.pos[f.mVertex[2]]), a));
                    const double along = DDot(n, D(dir));
                    // The ray meets the plane at n·(a - p) / n·dir, and the length of n cancels,
                    // so it is not normalised here. Only planes facing along the ray can be exits,
                    // and the nearest of them ends the inner part.
                    if (along > 1e-9) exit = std::min(exit, DDot(n, DSub(a, D(p))) / along);
                }
                const float got = desc.ComputeInternalPointDepth_Convex(p, dir);
                // Zero means that no exit face was found, as may happen when a ray passes close to
                // an edge. Such trials are left out here but count against the nine-tenths limit
                // below.
                if (got != 0.0f) {
                    ++depths;
                    EXPECT_NEAR(got, exit, 1e-4) << "trial " << trial;
                }
            }
        }
        EXPECT_GT(inside, 100) << "enough inner points were tried";
        EXPECT_GT(depths, inside * 9 / 10) << "almost every inner ray finds its exit face";
    }
}

TEST_F(TriMeshDesc, FacePrismMatchesProjectedBarycentrics) {
    const MeshSpec spec = Icosahedron(1.0f);
    CTriMesh_Descriptor desc;
    ASSERT_TRUE(Read(spec, desc));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    int in = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const Vec p(u(rng), u(rng), u(rng));
        // Cycles through the 20 faces of the icosahedron, 200 trials each.
        const unsigned face = unsigned(trial) % 20;
        const auto& t = spec.tris[face];
        const DVec a = D(spec.pos[t[0]]), b = D(spec.pos[t[1]]), c = D(spec.pos[t[2]]);
        const DVec n = DCross(DSub(b, a), DSub(c, a));
        // Signed areas of the projection along n against each edge.
        const double s0 = DDot(n, DCross(DSub(b, a), DSub(D(p), a)));
        const double s1 = DDot(n, DCross(DSub(c, b), DSub(D(p), b)));
        const double s2 = DDot(n, DCross(DSub(a, c), DSub(D(p), c)));
        const double m = std::min(s0, std::min(s1, s2));
        // Near an edge plane the sign depends on rounding, so these trials are dropped. Many
        // random points miss their prism, which is why a minimum of hits is demanded at the end.
        if (std::fabs(m) < 1e-4) continue;
        in += m > 0;
        EXPECT_EQ(desc.IsPointInsideFacePrism(p, face), m > 0) << "trial " << trial;
    }
    EXPECT_GT(in, 20) << "some points fall inside prisms";
}

TEST_F(TriMeshDesc, OneVertexAndEmptyMeshAnswerDefaults) {
    MeshSpec empty;
    CTriMesh_Descriptor desc;
    ASSERT_TRUE(Read(empty, desc));
    // Starting from 5 shows that the query writes both outputs even when it has nothing to search.
    unsigned lo = 5, hi = 5;
    desc.GetExtremeVID(Vec(1, 0, 0), lo, hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(desc.GetSupportVID(Vec(1, 0, 0)), 0u);
    // Inside means behind every face plane, which holds for any point when there are no faces. A
    // caller that may meet an empty mesh has to test for it first.
    EXPECT_TRUE(desc.IsPointInside_Convex(Vec(9, 9, 9)));
    EXPECT_EQ(desc.ComputeInternalPointDepth_Convex(Vec(), Vec(1, 0, 0)), 0.0f);
    ASSERT_EQ(desc.mTree.GetNodes().size(), 1u) << "a mesh without faces is one leaf";
    EXPECT_TRUE(desc.mTree.GetFaceSlots().empty());
}

// Every byte of the cube's stored arrays, set to 0, 0xFF or flipped in its top
// bit: the read refuses the mesh or everything it points at stays in range.
TEST_F(TriMeshDesc, EverySingleByteCorruptionIsRefusedOrReadSafely) {
    MeshSpec cube = Cube();
    cube.palette = {"phyMtl_Default", "Crate"};
    cube.mtl = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    cube.colors = true;
    // Built once and then damaged in place, because going through Read would binarize the mesh
    // again for each of the three values per byte.
    ASSERT_TRUE(BuildResource(cube, mBin));
    uint8_t* blob = mBin.DataBlobOf();
    vdltest::NotifyCapture quiet;
    int refused = 0, read = 0;
    for (uint32_t i = 0; i < mBin.mDataBlobSize; ++i) {
        const uint8_t original = blob[i];
        // Zero and 0xFF push a value to its ends, while the flipped bit gives something in
        // between: in a 16-bit index of 3 it yields 131 in the low byte or 32771 in the high one.
        // Where the byte already holds 0 or 0xFF, one of the passes reads the undamaged mesh.
        for (const uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(original ^ 0x80)}) {
            blob[i] = value;
            // Declared inside the loop, so the descriptor and its lock are gone before the next
            // value is written under them.
            CTriMesh_Descriptor desc;
            if (!desc.Init(CResLock(&mBin)(TStr("phyMesh_Descriptor")))) {
                ++refused;
                EXPECT_EQ(desc.mFaces, nullptr);
                continue;
            }
            ++read;
            for (unsigned f = 0; f < desc.mNumFaces; ++f) {
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LT(desc.mFaces[f].mVertex[k], desc.mNumVertices) << "byte " << i;
                    const uint16_t n = desc.mFaces[f].mNeighbour[k];
                    // An edge without a neighbour is stored as kNoIndex, which is a legal value
                    // and not an index to follow.
                    ASSERT_TRUE(n == vdl::phy::kNoIndex || n < desc.mNumFaces) << "byte " << i;
                }
                ASSERT_LT(desc.mFaceMaterials[f], desc.GetNumMaterials()) << "byte " << i;
                (void)desc.IsPointInsideFacePrism(Vec(0.1f, 0.2f, 0.3f), f);
            }
            for (uint16_t f : desc.mTree.GetFaceSlots()) ASSERT_LT(f, desc.mNumFaces) << "byte " << i;
            // The calls here matter for the indices they follow, not for their results, which mean
            // little once a stored float has been altered.
            desc.mTree.DrawDebug();
            (void)desc.ComputeInternalPointDepth_Convex(Vec(), Vec(0, 0, 1));
        }
        // Restoring the byte keeps the damage to one byte at a time; otherwise an early refusal
        // would hide all later positions.
        blob[i] = original;
    }
    EXPECT_GT(refused, 0) << "index bytes are checked";
    EXPECT_GT(read, 0) << "float bytes are read as they stand";
}
