// Mesh visuals made through the manager's "visStd" factory from small text
// resources: which materials bind which subsets, the failures, the bounds as
// stored, skinning from the vertex layout, and the factory's pool life.
#include "gfx/CVisualStd.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "dtl/objectPool.h"
#include "gfx/gfxGID.h"

using namespace vdl;
using gfx::CVisualStd;

namespace {

const char* const kBounds = ".Min <-1. -2. -3.> .Max <0.1 0.2 0.3> .Sphere <0.25 0.5 0.75 3.1>";

// A mesh file text: three float vertices of `stride` bytes (mask
// `vertexFormat`), every subset drawing the one triangle, material ids in
// order, and `bv` as the "Properties"/"BV" entries.
std::string MeshText(const std::vector<std::string>& subsets, const std::string& bv = kBounds,
                     uint32_t vertexFormat = 2, uint32_t stride = 12) {
    std::string vertices;
    for (int v = 0; v < 3; ++v) vertices += " " + std::string(2 * stride, '0');
    std::string text = "{ .Format Float .VertexFormat " + std::to_string(vertexFormat) +
                       " .Indices [! 2 000001000200 ] .Vertices [! " + std::to_string(stride) + vertices +
                       " ] .Subsets [";
    for (const std::string& name : subsets) {
        text += " { .MtlID " + name + " .RangeIdx [! 4 0000000003000000 ] .RangeVtx [! 4 0000000003000000 ] }";
    }
    return text + " ] .Properties { .BV { " + bv + " } } }";
}

class VisualStd : public gfxtest::GfxScene {
protected:
    gfxVisual Create(const std::string& text, const std::string& mesh = "mesh.qnt") { return MeshVisual(text, mesh); }
    static const dtl::objectPool<CVisualStd>* Pool() { return CVisualStd::Factory().GetPool(); }
};

// Material name (lower case: shared names keep the case they were first
// made with) -> draw ids.
std::map<std::string, std::vector<uint32_t>> DrawLists(const gfxVisual& visual) {
    std::map<std::string, std::vector<uint32_t>> lists;
    for (const auto& entry : visual.Get()->mMaterials) {
        std::string name = entry.first.GetText();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        lists[name].assign(entry.second->mDrawList.begin(), entry.second->mDrawList.end());
    }
    return lists;
}

}  // namespace

TEST_F(VisualStd, MaterialsBindSubsetsByName) {
    using TLists = std::map<std::string, std::vector<uint32_t>>;
    const struct {
        const char* what;
        std::vector<std::string> subsets;
        std::string visual;
        TLists lists;  // empty: creation fails
    } cases[] = {
        {"a lone entry naming no subset draws every subset", {"a", "b", "c"},
         "{ .Mesh MESH .Materials { .z { .ShaderType Flat } } }", {{"z", {0, 1, 2}}}},
        {"two entries draw their own subsets; a subset neither names is not drawn", {"a", "b", "c", "a"},
         "{ .Mesh MESH .Materials { .a { .ShaderType Flat } .b { .ShaderType Simple } } }",
         {{"a", {0, 3}}, {"b", {1}}}},
        {"three matching subsets make one material; an entry no subset names adds nothing",
         {"a", "a", "a", "b"}, "{ .Mesh MESH .Materials { .a { .ShaderType Flat } .q { .ShaderType Flat } } }",
         {{"a", {0, 1, 2}}}},
        {"an unknown built-in shader skips its entry", {"a", "b"},
         "{ .Mesh MESH .Materials { .a { .ShaderType NoSuchShader } .b { .ShaderType Flat } } }", {{"b", {1}}}},
        {"a missing or non-identifier ShaderType skips its entry", {"a", "b", "c"},
         "{ .Mesh MESH .Materials { .a { } .b { .ShaderType 7 } .c { .ShaderType Flat } } }", {{"c", {2}}}},
        {"ShaderParams reach the material", {"a"},
         "{ .Mesh MESH .Materials { .a { .ShaderType Flat .ShaderParams { .Color <1. 0. 0. 1.> } } } }",
         {{"a", {0}}}},
        {"the only entry without a shader fails", {"a"},
         "{ .Mesh MESH .Materials { .a { .ShaderType NoSuchShader } } }", {}},
        {"no Materials fails", {"a"}, "{ .Mesh MESH }", {}},
        {"Materials that are not a dictionary fail", {"a"}, "{ .Mesh MESH .Materials 3 }", {}},
        {"no Mesh fails", {"a"}, "{ .Materials { .a { .ShaderType Flat } } }", {}},
        {"a Mesh that is not a file reference fails", {"a"},
         "{ .Mesh \"mesh.qnt\" .Materials { .a { .ShaderType Flat } } }", {}},
        {"a visual that is not a dictionary fails", {"a"}, "[ 1 2 ]", {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One file per case: meshes and resources are cached by file.
        const std::string name = "c" + std::to_string(index++) + ".qnt";
        Write(name, MeshText(c.subsets));
        const gfxVisual visual = Create(c.visual, name);
        ASSERT_EQ(c.lists.empty(), visual.IsEmpty());
        if (visual.IsEmpty()) continue;
        EXPECT_EQ(c.lists, DrawLists(visual));
        EXPECT_EQ(gfx::Id(gfx::gid_visStd), visual.Get()->GetType());
        EXPECT_EQ(Manager(), visual.Get()->mManager);
        for (const auto& entry : visual.Get()->mMaterials) {
            EXPECT_EQ(visual.Get()->GetGeometry(), gfx::CVisual::BoundGeometry(*entry.second->GetInstance()))
                << "materials draw the visual's mesh";
        }
    }
    EXPECT_EQ(nullptr, Pool()) << "no visual lives, so the pool is gone";
    EXPECT_EQ(0u, Manager()->GetMaterialCount()) << "failed and released visuals free their materials";
}

TEST_F(VisualStd, MeshFilesWithoutBoundsOrGeometryFail) {
    const std::string material = "{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }";
    const struct {
        const char* what;
        std::string mesh;  // empty: no file written
    } cases[] = {
        {"no Min", MeshText({"a"}, ".Max <1. 1. 1.> .Sphere <0. 0. 0. 1.>")},
        {"no Max", MeshText({"a"}, ".Min <1. 1. 1.> .Sphere <0. 0. 0. 1.>")},
        {"no Sphere", MeshText({"a"}, ".Min <0. 0. 0.> .Max <1. 1. 1.>")},
        {"a Sphere of three floats", MeshText({"a"}, ".Min <0. 0. 0.> .Max <1. 1. 1.> .Sphere <0. 0. 1.>")},
        {"a Min that is a name", MeshText({"a"}, ".Min low .Max <1. 1. 1.> .Sphere <0. 0. 0. 1.>")},
        {"bounds but no geometry", std::string("{ .Properties { .BV { ") + kBounds + " } } }"},
        {"no file", ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "m" + std::to_string(index++) + ".qnt";
        if (!c.mesh.empty()) Write(name, c.mesh);
        EXPECT_TRUE(Create(material, name).IsEmpty());
        EXPECT_EQ(nullptr, Pool()) << "a failed creation with no other visual alive frees the pool";
    }
}

TEST_F(VisualStd, BoundsAreTheMeshResourcesValuesAsStored) {
    Write("mesh.qnt", MeshText({"a"}));
    const gfxVisual visual = Create("{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }");
    ASSERT_FALSE(visual.IsEmpty());
    const GVec3<float>* box = visual.Get()->GetBBox();
    EXPECT_EQ(GVec3<float>(-1.0f, -2.0f, -3.0f), box[0]);
    EXPECT_EQ(GVec3<float>(0.1f, 0.2f, 0.3f), box[1]) << "not grown to the vertices (all at the origin)";
    EXPECT_EQ(GVec3<float>(0.25f, 0.5f, 0.75f), visual.Get()->GetBSphere()->mCenter);
    EXPECT_EQ(3.1f, visual.Get()->GetBSphere()->mRadius);
}

TEST_F(VisualStd, SkinnedOnlyWithBoneIndicesAndWeights) {
    const struct {
        const char* what;
        uint32_t vertexFormat, stride;
        bool skinned;
    } cases[] = {
        {"positions only", 0x2, 12, false},
        {"bone indices without weights", 0x102, 16, false},
        {"bone indices and weights", 0x302, 32, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "s" + std::to_string(index++) + ".qnt";
        Write(name, MeshText({"a"}, kBounds, c.vertexFormat, c.stride));
        const gfxVisual visual = Create("{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }", name);
        ASSERT_FALSE(visual.IsEmpty());
        EXPECT_EQ(c.vertexFormat, visual.Get()->GetGeometry()->GetSemanticMask() & 0x302u);
        EXPECT_EQ(c.skinned, visual.Get()->IsSkinned());
    }
}

TEST_F(VisualStd, PoolLivesWhileAVisualDoes) {
    Write("mesh.qnt", MeshText({"a"}));
    const std::string good = "{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }";
    const std::string bad = "{ .Mesh MESH .Materials { .a { .ShaderType NoSuchShader } } }";
    ASSERT_EQ(nullptr, Pool());
    gfxVisual first = Create(good);
    ASSERT_FALSE(first.IsEmpty());
    const dtl::objectPool<CVisualStd>* pool = Pool();
    ASSERT_NE(nullptr, pool);
    EXPECT_STREQ("visStd", pool->GetName()) << "the pool is named after the type";
    EXPECT_EQ(16384u, pool->GetPageSize());
    EXPECT_TRUE(Create(bad).IsEmpty());
    EXPECT_EQ(pool, Pool()) << "a failed creation keeps a pool another visual lives in";
    EXPECT_EQ(1u, pool->GetLiveCount());
    {
        const gfxVisual second = Create(good);
        ASSERT_FALSE(second.IsEmpty());
        EXPECT_EQ(2u, Pool()->GetLiveCount());
        EXPECT_EQ(first.Get()->GetGeometry(), second.Get()->GetGeometry()) << "one mesh file, one cached geometry";
    }
    first = gfxVisual();
    EXPECT_EQ(nullptr, Pool()) << "the last visual's deletion frees the pool";
    const gfxVisual again = Create(good);
    ASSERT_FALSE(again.IsEmpty());
    EXPECT_NE(nullptr, Pool()) << "made again";
}

TEST_F(VisualStd, MaterialChangesMarkTheVisualDirty) {
    Write("mesh.qnt", MeshText({"a"}));
    const gfxVisual visual = Create("{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }");
    ASSERT_FALSE(visual.IsEmpty());
    visual.Get()->Update(0.0f);
    ASSERT_FALSE(visual.Get()->mDirty);
    const gfx::CMaterial* material = visual.Get()->mMaterials[0].second.Get();
    ASSERT_FALSE(material->mCallback.empty());
    material->mCallback();
    EXPECT_TRUE(visual.Get()->mDirty) << "the change callback is the visual's _SetDirty";
}
