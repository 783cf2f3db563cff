// The dynamic visual over the null GL table: indices, default texture
// coordinates, drawn counts and bounds as its owner drives them, the refusal
// of counts past the 16-bit indices, and the geometry's rebuild after a lost
// context.
#include "gfx/CVisualDyn.h"

#include <gtest/gtest.h>

#include <vector>

#include "GfxSceneFixture.h"
#include "gal/CGeometry.h"
#include "gal/CShaderInstance.h"
#include "gfx/gfxGID.h"

using namespace vdl;
using gfx::CVisualDyn;

namespace {

// Owners construct dynamic visuals themselves.
class TOwnedDyn : public CVisualDyn {
public:
    // The tests build these objects on the stack, so each takes a reference of its own and
    // DeleteMe is empty: reference counting must not free an object that leaves with its scope.
    explicit TOwnedDyn(gfx::CManager* manager) : CVisualDyn(manager) { AddRef(); }
    void DeleteMe() override {}
    // Reads the count that a draw would use, not the allocated size that IndexCapacity reports. It
    // is 0 while there is no geometry or the geometry has no info.
    uint32_t DrawnIndices() const { return mGeometry && mGeometry->mInfo ? mGeometry->mInfo->mIndexCount : 0u; }
    uint32_t DrawnVertices() const { return mGeometry && mGeometry->mInfo ? mGeometry->mInfo->mVertexCount : 0u; }
};

class VisualDyn : public gfxtest::GfxScene {};

// A unit box for updates where only the count matters. With the margin of 0.1 that _update adds,
// its upper corner is reported as 1.1.
const GVec3<float> kLo(0, 0, 0), kHi(1, 1, 1);

}  // namespace

TEST_F(VisualDyn, QuadsAndTrianglesGetTheirIndicesAndTextureCoordinates) {
    TOwnedDyn quads(Manager());
    ASSERT_TRUE(quads._initGeometry(3, true));
    EXPECT_EQ(12u, quads.VertexCapacity());
    ASSERT_EQ(18u, quads.IndexCapacity());
    // Each quad is two triangles, (0, 1, 2) and (1, 3, 2), sharing the edge between corners 1 and
    // 2. Quad n adds 4n, so quad 2 starts at vertex 8 and reads 8, 9, 10, 9, 11, 10.
    const std::vector<uint16_t> expected = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10};
    EXPECT_EQ(expected, std::vector<uint16_t>(quads.Indices(), quads.Indices() + 18));
    // Corners 0 and 1 carry v = 1, corners 2 and 3 carry v = 0. The pattern repeats every four
    // vertices: vertex 9 is corner 1 and gets (1, 1).
    const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int v = 0; v < 12; ++v) {
        EXPECT_EQ(uv[v % 4][0], quads.Vertices()[v].mUV[0]) << "vertex " << v;
        EXPECT_EQ(uv[v % 4][1], quads.Vertices()[v].mUV[1]) << "vertex " << v;
    }
    EXPECT_EQ(18u, quads.DrawnIndices()) << "until the first non-zero count the whole allocation is drawn";
    EXPECT_EQ(gfx::Id(gfx::gid_visDyn), quads.GetType());

    TOwnedDyn triangles(Manager());
    ASSERT_TRUE(triangles._initGeometry(4, false));
    // Triangles share no vertices, so 4 of them take 12 vertices and index i simply names vertex
    // i.
    std::vector<uint16_t> ordered(12);
    for (uint16_t i = 0; i < 12; ++i) ordered[i] = i;
    EXPECT_EQ(ordered, std::vector<uint16_t>(triangles.Indices(), triangles.Indices() + 12));
    EXPECT_EQ(12u, triangles.VertexCapacity());
}

TEST_F(VisualDyn, UpdateSetsTheDrawnCountAndTheBounds) {
    TOwnedDyn dyn(Manager());
    ASSERT_TRUE(dyn._initGeometry(10, true));
    EXPECT_EQ(GVec3<float>(-1000.1f, -1000.1f, -1000.1f), dyn.GetBBox()[0]) << "wide default bound";
    EXPECT_EQ(1000.0f, dyn.GetBSphere()->mRadius);

    // The box grows by 0.1 on each side, while the sphere comes from the box as passed: half
    // extents 1, 2 and 3 give radius 3, where the half diagonal would be about 3.74.
    dyn._update(GVec3<float>(0, 0, 0), GVec3<float>(2, 4, 6), 5);
    EXPECT_EQ(GVec3<float>(-0.1f, -0.1f, -0.1f), dyn.GetBBox()[0]);
    EXPECT_EQ(GVec3<float>(2.1f, 4.1f, 6.1f), dyn.GetBBox()[1]);
    EXPECT_EQ(GVec3<float>(1, 2, 3), dyn.GetBSphere()->mCenter);
    EXPECT_EQ(3.0f, dyn.GetBSphere()->mRadius) << "largest half extent, not the half diagonal";

    // The rows run on one visual and depend on their order, since a refused count must leave the
    // count of the row before: 0 and 11 keep the 30 indices of five quads, and both oversized
    // counts keep the 60 of ten.
    const struct {
        const char* what;
        uint16_t count;
        uint32_t indices;
    } cases[] = {
        {"five quads", 5, 30},
        {"zero keeps the previous count", 0, 30},
        {"over the capacity keeps the previous count", 11, 30},
        {"the whole capacity", 10, 60},
        {"past the 16-bit limit is refused", CVisualDyn::kMaxQuads + 1, 60},
        {"the largest count", 65535, 60},
        {"one quad", 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared in each row, so that the mark checked below comes from this _update and not from
        // an earlier one.
        dyn.mDirty = false;
        dyn._update(kLo, kHi, c.count);
        EXPECT_EQ(c.indices, dyn.DrawnIndices());
        // Both counts must move together: a quad is 6 indices over 4 vertices, so 30 indices go
        // with 20 vertices.
        EXPECT_EQ(c.indices / 6 * 4, dyn.DrawnVertices());
        EXPECT_EQ(GVec3<float>(1.1f, 1.1f, 1.1f), dyn.GetBBox()[1]) << "bounds are set whatever the count";
        EXPECT_TRUE(dyn.mDirty);
    }
}

TEST_F(VisualDyn, CountsPastThe16BitIndicesAreRefused) {
    // Each limit is tested on both sides. The count itself fits 16 bits even when refused; it is
    // the product that does not: 6 x 10,923 = 65,538 would wrap to 2 in a uint16_t.
    const struct {
        const char* what;
        uint16_t count;
        bool quads, made;
    } cases[] = {
        {"the most quads", CVisualDyn::kMaxQuads, true, true},
        {"one quad more (6 x 10,923 indices wrap)", CVisualDyn::kMaxQuads + 1, true, false},
        {"65,535 quads", 65535, true, false},
        {"the most triangles", CVisualDyn::kMaxTriangles, false, true},
        {"one triangle more", CVisualDyn::kMaxTriangles + 1, false, false},
        {"no primitive", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TOwnedDyn dyn(Manager());
        EXPECT_EQ(c.made, dyn._initGeometry(c.count, c.quads));
        if (!c.made) {
            EXPECT_EQ(0u, dyn.IndexCapacity()) << "nothing allocated";
            continue;
        }
        // Computed in 32 bits, so the largest accepted quad count gives its true 6 x 10,922 =
        // 65,532 indices.
        const uint32_t indices = (c.quads ? 6u : 3u) * c.count;
        EXPECT_EQ(indices, dyn.IndexCapacity());
        uint32_t highest = 0;
        for (uint32_t i = 0; i < indices; ++i) highest = std::max<uint32_t>(highest, dyn.Indices()[i]);
        // Had an index wrapped while the array was filled, the maximum would fall short of the
        // last vertex, which is 4 x 10,922 - 1 = 43,687 for the most quads.
        EXPECT_EQ((c.quads ? 4u : 3u) * c.count - 1, highest) << "the last index names the last vertex";
    }
}

TEST_F(VisualDyn, ASecondInitKeepsTheLargerArraysAndSpansThem) {
    TOwnedDyn dyn(Manager());
    ASSERT_TRUE(dyn._initGeometry(10, true));
    const gal::CGeometry* first = dyn.GetGeometry();
    dyn._update(kLo, kHi, 2);
    // Four quads need only 16 vertices and 24 indices, but the arrays stay at the 40 and 60 of the
    // first call. The 12 indices set by the _update before are forgotten as well.
    ASSERT_TRUE(dyn._initGeometry(4, true));
    EXPECT_NE(first, dyn.GetGeometry()) << "a new geometry";
    EXPECT_EQ(40u, dyn.VertexCapacity());
    EXPECT_EQ(60u, dyn.IndexCapacity());
    EXPECT_EQ(60u, dyn.DrawnIndices()) << "the new geometry spans the whole capacities";
}

TEST_F(VisualDyn, MaterialDrawsTheGeometryWithTheTextureAndBlendMode) {
    const resFileId file = Write("white.qnt", gfxtest::Texture("ffffffff"));
    const dtl::CRefPtr<gal::CTextureBase> texture = Manager()->GetTexture(file);
    ASSERT_TRUE(texture);
    for (bool additive : {false, true}) {
        SCOPED_TRACE(additive ? "additive" : "modulate");
        TOwnedDyn dyn(Manager());
        ASSERT_TRUE(dyn._initGeometry(2, true));
        const dtl::CRefPtr<gfx::CMaterial> material =
            dyn._initMaterial(dtl::CRefPtrConst<gal::CTextureBase>(texture.Get()), additive);
        ASSERT_TRUE(material);
        // Added under a default-constructed name, and the call has to report success.
        EXPECT_TRUE(dyn._addMaterial(gfx::CVisual::TName(), material));
        const gfxMaterial handle(material.Get());
        EXPECT_EQ(gfx::Id(additive ? gfx::gid_Additive : gfx::gid_Modulate),
                  handle.GetStrId(handle.Find(PropDefOf<gfx::CVisual::TName>(gfx::Id(gfx::gid_BlendMode)))));
        EXPECT_EQ(texture.Get(), handle.GetTexture(handle.FindTexture(gfx::Id(gfx::gid_Diffuse))).GetConst());
        // The material's shader instance must be bound to this visual's geometry, and its draw
        // list must hold the single entry 0.
        EXPECT_EQ(dyn.GetGeometry(), gfx::CVisual::BoundGeometry(*material->GetInstance()));
        EXPECT_EQ((gfx::TDrawList{0}), material->mDrawList);
        // The callback is called by hand in place of a real material change. Clearing the mark
        // first shows that the callback sets it.
        dyn.mDirty = false;
        handle.Get()->mCallback();
        EXPECT_TRUE(dyn.mDirty) << "material changes mark the visual";
        // Drops the visual's own hold on the material while the visual still exists; the local
        // pointer keeps the material alive until the end of the pass.
        dyn.mMaterials.clear();
    }
}

TEST_F(VisualDyn, ALostContextRebuildsTheGeometryOverTheArrays) {
    TOwnedDyn dyn(Manager());
    ASSERT_TRUE(dyn._initGeometry(3, true));
    ASSERT_TRUE(mRender->EndContext());
    ASSERT_TRUE(mRender->InitContext());
    // Fetched after the context is back, so the checks look at the rebuilt info. Slot 0 holds the
    // indices and slot 1 the vertices.
    const gal::CGeometryInfo* info = dyn.GetGeometry()->GetInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(18u, info->mIndexCount);
    EXPECT_EQ(dyn.Indices(), info->Slot(0).mBegin) << "the rebuilt geometry reads the visual's own arrays";
    EXPECT_EQ(static_cast<const void*>(dyn.Vertices()), info->Slot(1).mBegin);
}

TEST_F(VisualDyn, ASteadyCountLeavesTheInfoAloneAndEveryChangeRepointsIt) {
    TOwnedDyn dyn(Manager());
    ASSERT_TRUE(dyn._initGeometry(10, true));
    dyn._update(kLo, kHi, 5);
    const gal::CGeometryInfo* info = dyn.GetGeometry()->GetInfo();
    ASSERT_NE(nullptr, info);
    // The version stands for the last time the slots were pointed. An equal version after an
    // update means that the update left the info untouched.
    const uint32_t pointed = info->mVersion;
    dyn._update(kLo, kHi, 5);
    EXPECT_EQ(pointed, info->mVersion) << "the same count over the same arrays changes nothing";
    EXPECT_EQ(30u, dyn.DrawnIndices());

    dyn._update(kLo, kHi, 6);
    EXPECT_NE(pointed, info->mVersion) << "a new count re-points the slots";
    EXPECT_EQ(36u, dyn.DrawnIndices());

    // Another writer of the info: the next update of the same count puts the
    // visual's own slots and counts back.
    auto* shared = const_cast<gal::CGeometryInfo*>(info);
    // Stands in for a foreign change: the index slot is stretched to all 60 indices with a stride
    // of 2 bytes, and SEM_END closes the list. Vertices are not named here, so the vertex slot is
    // checked separately after the update.
    const gal::Geometry::TComponent whole[] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), dyn.Indices(), dyn.Indices() + 60, 2},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    ASSERT_TRUE(shared->UpdateComponents(whole));
    ASSERT_EQ(60u, dyn.DrawnIndices());
    dyn._update(kLo, kHi, 6);
    EXPECT_EQ(36u, dyn.DrawnIndices()) << "a change by someone else is noticed by the info's version";
    EXPECT_EQ(static_cast<const void*>(dyn.Vertices()), info->Slot(1).mBegin);

    // A lost context rebuilds the geometry over the whole arrays; the next
    // update of the same count narrows it again.
    ASSERT_TRUE(mRender->EndContext());
    ASSERT_TRUE(mRender->InitContext());
    // Read through the visual's current geometry; the info pointer taken before the context was
    // lost is not used from here on.
    ASSERT_EQ(60u, dyn.DrawnIndices()) << "the rebuild spans the capacities";
    dyn._update(kLo, kHi, 6);
    EXPECT_EQ(36u, dyn.DrawnIndices()) << "the rebuilt info is re-pointed";
    EXPECT_EQ(24u, dyn.DrawnVertices());
}
