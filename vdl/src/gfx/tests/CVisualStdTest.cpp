// Mesh visuals made through the manager's "visStd" factory from small text
// resources: which materials bind which subsets, the failures, the bounds as
// stored, skinning from the vertex layout, the factory's pool life, and the
// reading kept for a run of equal descriptions.
#include "gfx/CVisualStd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "GfxSceneFixture.h"
#include "dtl/objectPool.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gfx/gfxGID.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;
using gfx::CVisualStd;
using gfxtest::TGeometryRef;

namespace {

// All vertices made by MeshText lie at the origin, so bounds worked out from them would be zero.
// These values can therefore only come from the resource.
const char* const kBounds = ".Min <-1. -2. -3.> .Max <0.1 0.2 0.3> .Sphere <0.25 0.5 0.75 3.1>";

// A mesh file text: three float vertices of `stride` bytes (mask
// `vertexFormat`), every subset drawing the one triangle, material ids in
// order, and `bv` as the "Properties"/"BV" entries.
std::string MeshText(const std::vector<std::string>& subsets, const std::string& bv = kBounds,
                     uint32_t vertexFormat = 2, uint32_t stride = 12) {
    // A vertex is written as `stride` zero bytes, two hex digits each. The default stride of 12
    // gives 24 digits per vertex and puts all three at the origin.
    std::string vertices;
    for (int v = 0; v < 3; ++v) vertices += " " + std::string(2 * stride, '0');
    // The stride written here has to agree with the length of the vertex strings built above. A
    // caller that passes another `vertexFormat` passes the matching `stride` with it.
    std::string text = "{ .Format Float .VertexFormat " + std::to_string(vertexFormat) +
                       " .Indices [! 2 000001000200 ] .Vertices [! " + std::to_string(stride) + vertices +
                       " ] .Subsets [";
    // A subset's place in the vector is the draw id the tests expect. Names may repeat: {"a", "b",
    // "c", "a"} gives "a" the ids 0 and 3. The ranges are the same for each subset, so only name
    // and place tell them apart.
    for (const std::string& name : subsets) {
        text += " { .MtlID " + name + " .RangeIdx [! 4 0000000003000000 ] .RangeVtx [! 4 0000000003000000 ] }";
    }
    return text + " ] .Properties { .BV { " + bv + " } } }";
}

// Tests that need one mesh write "mesh.qnt" and use the default name. Those that loop over cases
// pass a name of their own.
class VisualStd : public gfxtest::GfxScene {
protected:
    gfxVisual Create(const std::string& text, const std::string& mesh = "mesh.qnt") { return MeshVisual(text, mesh); }
    // Null when the factory has no pool. The tests use that as the sign that no visual is alive,
    // so a handle still in scope changes the answer.
    static const dtl::objectPool<CVisualStd>* Pool() { return CVisualStd::Factory().GetPool(); }
};

// Material name (lower case: shared names keep the case they were first
// made with) -> draw ids.
std::map<std::string, std::vector<uint32_t>> DrawLists(const gfxVisual& visual) {
    // Plain vectors in a sorted map compare with == and do not depend on the order of the visual's
    // materials.
    std::map<std::string, std::vector<uint32_t>> lists;
    for (const auto& entry : visual.Get()->mMaterials) {
        std::string name = entry.first.GetText();
        // The cast matters because std::tolower is undefined for a negative char.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        // assign replaces what is there, so two materials whose names differ only in case would
        // leave just the later list.
        lists[name].assign(entry.second->mDrawList.begin(), entry.second->mDrawList.end());
    }
    return lists;
}

}  // namespace

TEST_F(VisualStd, MaterialsBindSubsetsByName) {
    using TLists = std::map<std::string, std::vector<uint32_t>>;
    // An empty `lists` doubles as the expectation that creation fails, so a case that succeeds has
    // to list at least one material. In the second case the subsets are a, b, c, a: entry "a"
    // draws 0 and 3, entry "b" draws 1, and id 2 turns up in no list.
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
        // A mismatch ends the whole test, not just this case, since the lines below read through
        // the handle.
        ASSERT_EQ(c.lists.empty(), visual.IsEmpty());
        if (visual.IsEmpty()) continue;
        EXPECT_EQ(c.lists, DrawLists(visual));
        EXPECT_EQ(gfx::Id(gfx::gid_visStd), visual.Get()->GetType());
        EXPECT_EQ(Manager(), visual.Get()->mManager);
        // Each material has to be bound to the very geometry object the visual holds, so the
        // pointers are compared rather than the contents.
        for (const auto& entry : visual.Get()->mMaterials) {
            EXPECT_EQ(visual.Get()->GetGeometry(), gfx::CVisual::BoundGeometry(*entry.second->GetInstance()))
                << "materials draw the visual's mesh";
        }
    }
    // `visual` is local to the loop body, so the last one was released before this line. Both
    // checks cover all the cases together: a material left behind by any of them, failed or not,
    // would still be counted here.
    EXPECT_EQ(nullptr, Pool()) << "no visual lives, so the pool is gone";
    EXPECT_EQ(0u, Manager()->GetMaterialCount()) << "failed and released visuals free their materials";
}

// Parameter 0 reads as the instance's mesh only when it is the geometry
// reference stored directly; anything else reads as no mesh.
TEST_F(VisualStd, BoundGeometryIsADirectMeshAtParameterZero) {
    const std::vector<uint16_t> indices = {0, 1, 2};
    const std::vector<GVec3<float>> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const gal::CGeometry* mesh = Mesh(indices, positions, {{0u, 3u}});
    const gal::CShader* flat = RenderManager().GetShader(gal::gid_Flat).Get();
    ASSERT_NE(flat, nullptr);
    // The tables are clones so that setting a mesh does not write into the parameters of the
    // shader itself, which the other cases also start from.
    CPropTable withMesh = flat->mParams.Clone();
    withMesh.SetValue<TGeometryRef>(0, TGeometryRef(mesh));
    // Left as cloned: the case below expects the shader's own parameter 0 to be a geometry
    // reference holding null.
    CPropTable withoutMesh = flat->mParams.Clone();
    const TGeometryRef held(mesh);
    // A pointer property has an address as its value, so Insert is given the address of
    // `heldAddress`, which in turn points at `held`. Both are declared before the table and so
    // outlive it.
    const TGeometryRef* heldAddress = &held;
    CPropTable pointerMesh;
    ASSERT_NE(pointerMesh.Insert(0, PropPointerDefOf<TGeometryRef>("mesh"), &heldAddress),
              CPropTableConst::INVALID_PROPERTY);
    CPropTable otherFirst;
    // The shader's second parameter is put in the first place, so that index 0 exists but has a
    // type other than a geometry reference.
    ASSERT_NE(otherFirst.Insert(0, flat->mParams.GetDef(1), nullptr), CPropTableConst::INVALID_PROPERTY);
    const struct {
        const char* what;
        CPropTable params;
        const gal::CGeometry* mesh;
    } cases[] = {
        {"a mesh at parameter 0", withMesh, mesh},
        {"a null mesh at parameter 0", withoutMesh, nullptr},
        {"a mesh held through a pointer at parameter 0", pointerMesh, nullptr},
        {"another type at parameter 0", otherFirst, nullptr},
        {"no table", CPropTable(), nullptr},
    };
    // Each instance is made from the same shader, so the answer can differ only through the table
    // passed in. The reference keeps the instance alive while BoundGeometry reads it.
    for (const auto& c : cases) {
        const dtl::CRefPtrConst<gal::CShaderInstance> instance = flat->GetInstance(c.params);
        ASSERT_TRUE(instance) << c.what;
        EXPECT_EQ(gfx::CVisual::BoundGeometry(*instance), c.mesh) << c.what;
    }
}

TEST_F(VisualStd, MeshFilesWithoutBoundsOrGeometryFail) {
    const std::string material = "{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }";
    // Each of the first five cases leaves out or mistypes a single bounds entry while the geometry
    // is complete, so a success would point at that one entry. The sixth has valid bounds and no
    // geometry, and the last has no file at all.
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
        // For the last case nothing is written under this name, so the mesh reference leads to a
        // missing file.
        if (!c.mesh.empty()) Write(name, c.mesh);
        // The handle is a temporary that ends with this statement, so it cannot keep the pool
        // alive for the next check.
        EXPECT_TRUE(Create(material, name).IsEmpty());
        EXPECT_EQ(nullptr, Pool()) << "a failed creation with no other visual alive frees the pool";
    }
}

TEST_F(VisualStd, BoundsAreTheMeshResourcesValuesAsStored) {
    Write("mesh.qnt", MeshText({"a"}));
    const gfxVisual visual = Create("{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }");
    ASSERT_FALSE(visual.IsEmpty());
    // GetBBox gives two corners in a row, the minimum at 0 and the maximum at 1.
    const GVec3<float>* box = visual.Get()->GetBBox();
    // The comparisons are exact, with no tolerance, so a box or sphere that was recomputed, padded
    // or rounded on the way would fail.
    EXPECT_EQ(GVec3<float>(-1.0f, -2.0f, -3.0f), box[0]);
    EXPECT_EQ(GVec3<float>(0.1f, 0.2f, 0.3f), box[1]) << "not grown to the vertices (all at the origin)";
    EXPECT_EQ(GVec3<float>(0.25f, 0.5f, 0.75f), visual.Get()->GetBSphere()->mCenter);
    EXPECT_EQ(3.1f, visual.Get()->GetBSphere()->mRadius);
}

TEST_F(VisualStd, SkinnedOnlyWithBoneIndicesAndWeights) {
    // The masks build on each other: 0x2 is the position, 0x100 adds bone indices and 0x200 adds
    // weights. The strides grow with them: 12 bytes, then 4 more for the indices makes 16, then 16
    // more for the weights makes 32. A mask and stride that disagree would describe another layout
    // than the bytes written.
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
        // First makes sure that the file's layout reached the geometry, so that a wrong IsSkinned
        // result can't be blamed on the mesh. The mask drops semantics other than the three used
        // here.
        EXPECT_EQ(c.vertexFormat, visual.Get()->GetGeometry()->GetSemanticMask() & 0x302u);
        EXPECT_EQ(c.skinned, visual.Get()->IsSkinned());
    }
}

TEST_F(VisualStd, PoolLivesWhileAVisualDoes) {
    Write("mesh.qnt", MeshText({"a"}));
    const std::string good = "{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }";
    const std::string bad = "{ .Mesh MESH .Materials { .a { .ShaderType NoSuchShader } } }";
    // The later null checks mean something only if no pool is left over from before.
    ASSERT_EQ(nullptr, Pool());
    gfxVisual first = Create(good);
    ASSERT_FALSE(first.IsEmpty());
    // Kept as a plain pointer for comparison. It may be read only while `first` keeps the pool
    // alive.
    const dtl::objectPool<CVisualStd>* pool = Pool();
    ASSERT_NE(nullptr, pool);
    EXPECT_STREQ("visStd", pool->GetName()) << "the pool is named after the type";
    EXPECT_EQ(16384u, pool->GetPageSize());
    EXPECT_TRUE(Create(bad).IsEmpty());
    EXPECT_EQ(pool, Pool()) << "a failed creation keeps a pool another visual lives in";
    // Still one: the failed creation has not left an object behind in the pool.
    EXPECT_EQ(1u, pool->GetLiveCount());
    {
        // The scope ends `second` while `first` still lives, so that `first` is the last visual
        // when it is released below.
        const gfxVisual second = Create(good);
        ASSERT_FALSE(second.IsEmpty());
        EXPECT_EQ(2u, Pool()->GetLiveCount());
        EXPECT_EQ(first.Get()->GetGeometry(), second.Get()->GetGeometry()) << "one mesh file, one cached geometry";
    }
    // Assigning an empty handle drops the last reference. From here on `pool` points at freed
    // memory and must not be read, which is why the checks below call Pool() again.
    first = gfxVisual();
    EXPECT_EQ(nullptr, Pool()) << "the last visual's deletion frees the pool";
    const gfxVisual again = Create(good);
    ASSERT_FALSE(again.IsEmpty());
    // Only tested for being there: the new pool may or may not get the address of the old one.
    EXPECT_NE(nullptr, Pool()) << "made again";
}

TEST_F(VisualStd, MaterialChangesMarkTheVisualDirty) {
    Write("mesh.qnt", MeshText({"a"}));
    const gfxVisual visual = Create("{ .Mesh MESH .Materials { .a { .ShaderType Flat } } }");
    ASSERT_FALSE(visual.IsEmpty());
    // Update clears the flag a new visual may carry. Without this the check at the end could pass
    // although the callback did nothing.
    visual.Get()->Update(0.0f);
    ASSERT_FALSE(visual.Get()->mDirty);
    const gfx::CMaterial* material = visual.Get()->mMaterials[0].second.Get();
    // Checked before the call, since calling an empty callback would end the test run instead of
    // failing this line.
    ASSERT_FALSE(material->mCallback.empty());
    material->mCallback();
    EXPECT_TRUE(visual.Get()->mDirty) << "the change callback is the visual's _SetDirty";
}

// A visual's end returns the materials only it holds to the pool; one held
// elsewhere keeps its instance and values and no longer calls the gone visual,
// through a context's loss or a change.
TEST_F(VisualStd, HeldMaterialOutlivesItsVisual) {
    Write("mesh.qnt", MeshText({"a", "b"}));
    // Declared outside the scope so that it outlives the visual. The checks after the scope depend
    // on it being the only handle left.
    gfxMaterial held;
    const gal::CShaderInstance* instance = nullptr;
    {
        const gfxVisual visual = Create(
            "{ .Mesh MESH .Materials { .a { .ShaderType Flat } .b { .ShaderType Flat .ShaderParams { .BlendMode 2 } } } }");
        ASSERT_FALSE(visual.IsEmpty());
        ASSERT_EQ(2, visual.GetNumMaterials());
        // Index 1 is the material with BlendMode 2, the value looked up again at the end.
        held = visual.GetMaterial(1);
        // A plain pointer, used later only to compare: the held material must still have this same
        // instance and not a rebuilt one.
        instance = held.Get()->GetInstance();
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(2u, Manager()->GetMaterialCount());
    }
    EXPECT_EQ(nullptr, Pool()) << "the visual is gone";
    EXPECT_EQ(1u, Manager()->GetMaterialCount()) << "only the held material stays";
    EXPECT_EQ(instance, held.Get()->GetInstance());
    EXPECT_EQ(Manager(), held.Get()->GetManager());
    EXPECT_TRUE(held.Get()->mCallback.empty()) << "it calls no visual";
    // Unloading and reloading reach the materials that are still alive. A callback left on the
    // held one would be called here with a visual that no longer exists.
    EXPECT_TRUE(Manager()->UnloadResources());
    EXPECT_TRUE(Manager()->ReloadResources());
    // Find gives the property's index, and a negative one when there is none, so it is checked
    // before it is used.
    const int32_t mode = held.Get()->Find(PropDefOf<unsigned int>(gfx::CMaterial::TName("BlendMode")));
    ASSERT_GE(mode, 0);
    const void* value = held.Get()->Value(mode, CPropTypeBuilder<unsigned int>::Type(), true);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(2u, *static_cast<const unsigned int*>(value));
    // A second way to reach the callback, after the reload: starting a change has to work with no
    // visual to tell.
    EXPECT_NE(nullptr, held.Get()->BeginChange(mode, CPropTypeBuilder<unsigned int>::Type())) << "a change calls nothing";
    // Releasing the last handle frees the material, which brings the count from one to zero.
    held = gfxMaterial();
    EXPECT_EQ(0u, Manager()->GetMaterialCount());
}

// Descriptions drawn from a few shapes, in resources whose identifier and
// file tables list the same names in different orders (so that equal cells
// may name other materials, shaders and meshes), made in runs in a random
// order: each visual equals the one made from its description right after
// an unrelated one, for which the manager keeps no reading.
TEST_F(VisualStd, KeptReadingGivesWhatAFreshReadingGives) {
    // The same name means different draw ids in each mesh: "a" is subset 0 in m0 and subset 1 in
    // m1, and m2 doesn't have it. A visual made from a reading of the wrong mesh thus shows in its
    // draw lists as well as its geometry.
    Write("m0.qnt", MeshText({"a", "b", "c"}));
    Write("m1.qnt", MeshText({"b", "a"}));
    Write("m2.qnt", MeshText({"c"}));
    // The two files differ only in colour, so choosing the wrong one shows up as another shader
    // instance, not as a failure.
    Write("red.qnt", gfxtest::FlatShader("1. 0. 0. 1.", ".DiffuseOpaque ( Return +0 )"));
    Write("green.qnt", gfxtest::FlatShader("0. 1. 0. 1.", ".DiffuseOpaque ( Return +0 )"));
    const std::string params = " .ShaderParams { .Color <1. 0. 0. 1.> }";
    // Templates: N, S, F and G with a digit stand for a material name, a built-in shader, a mesh
    // file and a shader file. They are filled in per resource below. The fifth has its Mesh after
    // its Materials, so the order of the entries varies too.
    const std::vector<std::string> shapes = {
        "{ .Mesh F0 .Materials { .N0 { .ShaderType S0 } } }",
        "{ .Mesh F0 .Materials { .N0 { .ShaderType S0 } .N1 { .ShaderType S1 } } }",
        "{ .Mesh F1 .Materials { .N1 { .ShaderType S0 } .N0 { .ShaderType S0 } } }",
        "{ .Mesh F0 .Materials { .N0 { .ShaderType S1" + params + " } .N2 { .ShaderType S0 } } }",
        "{ .Materials { .N0 { .ShaderType S0 } } .Mesh F2 }",
        "{ .Mesh F1 .Materials { .N0 { .ShaderType G0 } .N1 { .ShaderType G1 } } }",
    };
    // A fixed seed gives the same sequence on each run of a build, so the step named in a failure
    // can be reached again.
    std::mt19937 random(20270101);
    // The resource is held by pointer, so its address stays the same when the vector grows and
    // moves its entries.
    struct TResource {
        std::unique_ptr<res::CUnmanagedRes> res;
        uint32_t count = 0;
    };
    std::vector<TResource> resources;
    for (int r = 0; r < 6; ++r) {
        // "NoSuchShader" is among the shaders on purpose: some descriptions lose an entry to it
        // and some fail altogether, and the kept reading has to give those results too.
        std::vector<std::string> names = {"a", "b", "c"}, shaders = {"Flat", "Simple", "NoSuchShader"};
        std::vector<std::string> files = {"m0.qnt", "m1.qnt", "m2.qnt"}, shaderFiles = {"red.qnt", "green.qnt"};
        std::shuffle(names.begin(), names.end(), random);
        std::shuffle(shaders.begin(), shaders.end(), random);
        std::shuffle(files.begin(), files.end(), random);
        std::shuffle(shaderFiles.begin(), shaderFiles.end(), random);
        // The tables' orders: every resource lists its names before its descriptions.
        std::string text = "{ .Names [ Visuals body Mesh Materials ShaderType ShaderParams Color";
        for (int k = 0; k < 3; ++k) text += " " + names[size_t(k)] + " " + shaders[size_t(k)];
        text += " ] .Files [";
        for (const std::string& file : files) text += " @\"" + mFolder + file + "\"";
        for (const std::string& file : shaderFiles) text += " @\"" + mFolder + file + "\"";
        text += " ] .V [";
        const uint32_t count = 12;
        for (uint32_t i = 0; i < count; ++i) {
            // A copy, since the marks are replaced in place and the template is needed again.
            std::string shape = shapes[random() % shapes.size()];
            for (int k = 0; k < 3; ++k) {
                const std::string digit = std::to_string(k);
                // With names {c, a, b} and shaders {Simple, Flat, NoSuchShader}, ".N0 {
                // .ShaderType S0 }" becomes ".c { .ShaderType Simple }". There are only two shader
                // files, so k % 2 keeps the index in range; no template uses G2.
                for (const auto& [mark, value] : {std::pair<std::string, std::string>{"N" + digit, names[size_t(k)]},
                                                  {"S" + digit, shaders[size_t(k)]},
                                                  {"F" + digit, "@\"" + mFolder + files[size_t(k)] + "\""},
                                                  {"G" + digit, "@\"" + mFolder + shaderFiles[size_t(k % 2)] + "\""}}) {
                    // The search starts from the front after each replacement, so it ends only if
                    // the inserted text does not contain the mark itself. Keep that in mind when
                    // adding names or files.
                    for (size_t at = shape.find(mark); at != std::string::npos; at = shape.find(mark)) {
                        shape.replace(at, mark.size(), value);
                    }
                }
            }
            // Laid out as a level's objects lay out theirs: one visual under
            // "Visuals", its cells after the object's.
            text += " { .Visuals { .body " + shape + " } }";
        }
        // The closing brackets end the .V list and the outer dictionary. `count` is kept alongside
        // so that the loops below stay within the list.
        resources.push_back({gfxtest::ResFromText(text + " ] }"), count});
        ASSERT_NE(nullptr, resources.back().res);
    }
    // Walks from the resource's root to V[index].Visuals.body and makes a new visual there on each
    // call. `index` has to be below the resource's count.
    const auto make = [this](const res::CUnmanagedRes& resource, uint32_t index) {
        const res::CResLock desc = res::CResLock(&resource)(krt::HashString<krt::CHStrMgrNS>("V"))[index](
            krt::HashString<krt::CHStrMgrNS>("Visuals"))(krt::HashString<krt::CHStrMgrNS>("body"));
        return Manager()->CreateVisual(res::CResRef(desc), gfx::Id(gfx::gid_visStd));
    };
    // The plain readings first: each description right after one too short
    // to keep anything for.
    auto unrelated = gfxtest::ResFromText("{ .Unrelated 1 }");
    ASSERT_NE(nullptr, unrelated);
    const res::CResRef unrelatedRef(unrelated.get(), 0);
    // Failed creations are stored as empty handles, so that fresh[r][i] always belongs to
    // description i. The handles live to the end of the test, which keeps the instances they share
    // alive for comparison.
    std::vector<std::vector<gfxVisual>> fresh(resources.size());
    for (size_t r = 0; r < resources.size(); ++r) {
        for (uint32_t i = 0; i < resources[r].count; ++i) {
            // Fails by design; it is here to come between two real descriptions, and has to stay
            // directly before the call to make.
            EXPECT_TRUE(Manager()->CreateVisual(unrelatedRef, gfx::Id(gfx::gid_visStd)).IsEmpty());
            fresh[r].push_back(make(*resources[r].res, i));
        }
    }
    uint32_t made = 0;
    for (int step = 0; step < 600; ++step) {
        const size_t r = random() % resources.size();
        const uint32_t index = random() % resources[r].count;
        // Runs of one description, as a level of copies has.
        const uint32_t run = 1 + random() % 3;
        for (uint32_t k = 0; k < run; ++k) {
            SCOPED_TRACE("step " + std::to_string(step) + ", resource " + std::to_string(r) + ", description " +
                         std::to_string(index));
            const gfxVisual kept = make(*resources[r].res, index);
            const gfxVisual& want = fresh[r][index];
            // Failing is a result as well: a description that failed when read plainly must fail
            // again here.
            ASSERT_EQ(want.IsEmpty(), kept.IsEmpty());
            if (want.IsEmpty()) continue;
            ++made;
            EXPECT_EQ(want.Get()->GetGeometry(), kept.Get()->GetGeometry()) << "the description's mesh";
            EXPECT_EQ(DrawLists(want), DrawLists(kept));
            const auto& wanted = want.Get()->mMaterials;
            const auto& got = kept.Get()->mMaterials;
            ASSERT_EQ(wanted.size(), got.size());
            // Goes by index, so the materials must also come in the same order, which DrawLists
            // does not show.
            for (size_t m = 0; m < wanted.size(); ++m) {
                EXPECT_EQ(wanted[m].first, got[m].first);
                EXPECT_EQ(wanted[m].second->GetInstance(), got[m].second->GetInstance())
                    << "the same shader, values and mesh give the same shared instance";
                EXPECT_NE(wanted[m].second.Get(), got[m].second.Get()) << "each visual has materials of its own";
            }
            // The three meshes share kBounds, so this compares the stored values only; which mesh
            // was used is settled by the geometry check above.
            EXPECT_EQ(want.Get()->GetBBox()[1], kept.Get()->GetBBox()[1]);
        }
    }
    // Guards against a test that passes because nearly everything was empty on both sides. The 600
    // steps make about 1200 creations, so 100 is a low bar.
    EXPECT_GT(made, 100u) << "most descriptions make a visual";
}
