// The built-in shader library: the variation each pass picks for given
// parameters and geometry, the registered shaders, and rebuilding after a
// context loss.
#include "gal/Shaders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CShaderInstance.h"
#include "gal/CTexture.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

using namespace vdl;
using THStr = krt::HashString<krt::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;

namespace {

// Gives shaders known parameters and geometry, then checks which variation index each diffuse pass
// receives. The fixture supplies one texture and two triangle meshes, with and without vertex
// colours. A test clones a shader's parameter table, puts a mesh in slot 0, sets further values
// and asks the shader for an instance. That instance carries the answers: a variation index per
// pass and a bit mask of the passes it takes part in. The fixture drops its references before the
// base TearDown runs, so they do not outlive what the base fixture set up.
class BuiltInShader : public galtest::NullGalTest {
protected:
    void SetUp() override {
        galtest::NullGalTest::SetUp();
        // The base SetUp has to run first, because the texture and both meshes are created through
        // Manager().
        mTexture = galtest::NewTexture(Manager(), 2);
        mPlain = Mesh(false);
        mColored = Mesh(true);
    }
    void TearDown() override {
        mFennick.Reset();
        mTexture.Reset();
        mPlain.Reset();
        mColored.Reset();
        galtest::NullGalTest::TearDown();
    }
    // Builds a one-triangle mesh whose vertex colours can be left out. Without colours the third
    // entry carries SEM_END, the mark that closes the list, so the list stops before the colour
    // data.
    dtl::CRefPtr<gal::CGeometry> Mesh(bool colors) {
        dtl::CRefPtr<gal::CGeometry> mesh(Manager().CreateGeometry("m", gal::TReloadFn(), dtl::any(), false));
        // Each entry holds a semantic, an element type, the begin and end of the data and a stride
        // in bytes: 2 for a 16-bit index, 12 for three floats, 4 for four colour bytes.
        const gal::Geometry::TComponent list[] = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), kIndices, kIndices + 3, 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), kPositions, kPositions + 3, 12},
            {colors ? gal::Geometry::SEM_COLOR0 : gal::Geometry::SEM_END, dtl::TypeId<GVec4<unsigned char>>(),
             kColors, kColors + 3, 4},
            {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        EXPECT_TRUE(mesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT));
        return mesh;
    }
    // T is deduced from the argument, so the caller chooses the value type by what it passes: 1u
    // gives an unsigned int, a TTextureRef a texture, a THStr a mode name.
    template <class T>
    static void Set(CPropTable& table, const char* name, const T& value) {
        galtest::SetParam(table, name, value);
    }

    static inline const uint16_t kIndices[3] = {0, 1, 2};
    static inline const GVec3<float> kPositions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    static inline const GVec4<unsigned char> kColors[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

    dtl::CRefPtr<gal::CTexture> mTexture;
    dtl::CRefPtr<gal::CGeometry> mPlain;
    dtl::CRefPtr<gal::CGeometry> mColored;
    dtl::CRefPtrConst<gal::CShader> mFennick;
};

}  // namespace

TEST_F(BuiltInShader, VariationPerPass) {
    mFennick = gal::CreateShaderFennickChar(&Manager());
    ASSERT_TRUE(mFennick);
    // Converted to the const base-class reference up front, since Set would otherwise deduce the
    // type of mTexture, a CRefPtr to CTexture.
    const TTextureRef texture(mTexture.Get());
    using TSetup = std::function<void(CPropTable&)>;
    // One row of expectations. opaque and blend are the variation indices for the two diffuse
    // passes, and -1 means that the shader offers nothing for that pass.
    struct Case {
        const char* shader;
        bool colors;
        TSetup setup;
        int opaque;
        int blend;
    };
    const auto diffuse = [&](CPropTable& t) { Set(t, "Diffuse", texture); };
    const auto mode = [](const char* name) { return THStr(name); };
    // The Texture rows show a pattern: vertex colours add one to the index, so a plain diffuse
    // mesh gives 0 and a coloured one 1, opacity gives 2 or 3, additive blending 4 or 5. In the
    // GuiShader rows Untextured adds three: BlendMode 2 gives 2 textured and 5 untextured. Flat
    // and GuiShader take numeric blend modes, the others hashed names. Numbers outside the known
    // modes, such as 7 for Flat, match no variation.
    const Case cases[] = {
        {"Texture", true, diffuse, 1, -1},
        {"Texture", false, diffuse, 0, -1},
        {"Texture", true, [&](CPropTable& t) { diffuse(t); Set(t, "BlendMode", mode("Additive")); }, -1, 5},
        {"Texture", false, [&](CPropTable& t) { diffuse(t); Set(t, "BlendMode", mode("Additive")); }, -1, 4},
        {"Texture", true, [&](CPropTable& t) { diffuse(t); Set(t, "Opacity", texture); }, -1, 3},
        {"Texture", false, [&](CPropTable& t) { diffuse(t); Set(t, "Opacity", texture); }, -1, 2},
        {"Texture", true, [](CPropTable&) {}, -1, -1},
        {"Scene", false, diffuse, 0, -1},
        {"Simple", false, diffuse, 0, -1},
        {"Simple", false,
         [&](CPropTable& t) { diffuse(t); Set(t, "BlendMode", mode("Modulate")); Set(t, "BlendType", mode("Additive")); },
         -1, 2},
        {"Simple", true, [&](CPropTable& t) { diffuse(t); Set(t, "BlendMode", mode("Additive")); }, -1, 1},
        {"Simple", true, [](CPropTable&) {}, -1, -1},
        {"Character", false, [](CPropTable&) {}, 0, -1},
        {"Character", false, [&](CPropTable& t) { Set(t, "BlendMode", mode("Modulate")); }, -1, 1},
        {"Character", false,
         [&](CPropTable& t) { Set(t, "BlendMode", mode("Modulate")); Set(t, "BlendType", mode("Additive")); }, -1, 2},
        {"Flat", true, [](CPropTable&) {}, 0, -1},
        {"Flat", true, [](CPropTable& t) { Set(t, "BlendMode", 1u); }, 1, -1},
        {"Flat", true, [](CPropTable& t) { Set(t, "BlendMode", 2u); }, 2, -1},
        {"Flat", true, [](CPropTable& t) { Set(t, "BlendMode", 7u); }, -1, -1},
        {"GuiShader", true, [](CPropTable& t) { Set(t, "BlendMode", 1u); }, 1, -1},
        {"GuiShader", true, [](CPropTable& t) { Set(t, "BlendMode", 2u); }, 2, -1},
        {"GuiShader", true, [](CPropTable& t) { Set(t, "Untextured", 1u); }, 3, -1},
        {"GuiShader", true, [](CPropTable& t) { Set(t, "BlendMode", 1u); Set(t, "Untextured", 1u); }, 4, -1},
        {"GuiShader", true, [](CPropTable& t) { Set(t, "BlendMode", 2u); Set(t, "Untextured", 1u); }, 5, -1},
        {"GuiShader", true, [](CPropTable& t) { Set(t, "BlendMode", 3u); Set(t, "Untextured", 1u); }, -1, -1},
        {"Fennick", false, [&](CPropTable& t) { Set(t, "Base", texture); Set(t, "EnvironmentMap", texture); }, 0, -1},
        {"Fennick", false,
         [&](CPropTable& t) {
             // Both textures are needed for a match; the last row sets Base alone and expects -1
             // in both passes.
             Set(t, "Base", texture);
             Set(t, "EnvironmentMap", texture);
             Set(t, "BlendMode", mode("Modulate"));
         },
         1, -1},
        {"Fennick", false, [&](CPropTable& t) { Set(t, "Base", texture); }, -1, -1},
    };
    // A pass index serves twice below, as the subscript into mPassVariation and as the bit
    // position in mPassMask.
    const int32_t opaque = Manager().FindPass(gal::gid_DiffuseOpaque).mIndex;
    const int32_t blend = Manager().FindPass(gal::gid_DiffuseBlend).mIndex;
    // A negative index would make both the subscript and the shift undefined, so the test stops
    // here.
    ASSERT_GE(opaque, 0);
    ASSERT_GE(blend, 0);
    int row = 0;
    for (const Case& c : cases) {
        // Counted from one, so a failure message names the row by its place in the table.
        ++row;
        const gal::CShader* shader =
            std::string(c.shader) == "Fennick" ? mFennick.Get() : Manager().GetShader(c.shader).Get();
        ASSERT_NE(shader, nullptr) << c.shader;
        // A fresh clone for each row starts from the shader's own values, so settings from one row
        // cannot leak into the next.
        CPropTable table = shader->mParams.Clone();
        table.SetValue<TGeometryRef>(0, TGeometryRef(c.colors ? mColored.Get() : mPlain.Get()));
        c.setup(table);
        // An instance is expected even where no variation fits, as for Texture without a Diffuse;
        // it then has -1 in both passes and an empty mask.
        const dtl::CRefPtrConst<gal::CShaderInstance> instance = shader->GetInstance(table);
        ASSERT_TRUE(instance) << "row " << row;
        EXPECT_EQ(instance->mPassVariation[opaque], c.opaque) << "row " << row << " (" << c.shader << "), DiffuseOpaque";
        EXPECT_EQ(instance->mPassVariation[blend], c.blend) << "row " << row << " (" << c.shader << "), DiffuseBlend";
        // Comparing the whole mask also proves that no other pass is set. For the first row, with
        // opaque 1 and blend -1, the mask must be exactly the DiffuseOpaque bit.
        EXPECT_EQ(instance->mPassMask, (c.opaque >= 0 ? 1u << opaque : 0u) | (c.blend >= 0 ? 1u << blend : 0u))
            << "row " << row;
    }
}

TEST_F(BuiltInShader, RegisteredShadersAndTheirTables) {
    const gal::CShader* scene = Manager().GetShader(gal::gid_Scene).Get();
    const gal::CShader* texture = Manager().GetShader(gal::gid_Texture).Get();
    ASSERT_TRUE(scene != nullptr && texture != nullptr);
    EXPECT_NE(scene, texture) << "two shader objects";
    ASSERT_EQ(scene->GetVariationCount(), 6u);
    // Programs are compared by address, so this checks sharing and not just equal content.
    for (uint32_t v = 0; v < 6; ++v) {
        EXPECT_EQ(scene->GetVariation(v)->GetProgram(), texture->GetVariation(v)->GetProgram())
            << "variation " << v << ": equal descriptions share one program";
        EXPECT_NE(scene->GetVariation(v)->mTransform, nullptr) << "the Texture shader skins";
    }
    struct Expected {
        const char* shader;
        std::vector<const char*> params;
    };
    // The order of names matters as much as the names, because callers address properties by
    // index.
    const Expected tables[] = {
        {"Texture", {"Geometry", "Diffuse", "Opacity", "BlendMode", "Color", "RGBScale"}},
        {"Simple", {"Geometry", "Diffuse", "Opacity", "BlendMode", "BlendType"}},
        {"Character", {"Geometry", "BlendMode", "BlendType", "Diffuse"}},
        {"Flat", {"Geometry", "BlendMode"}},
        {"GuiShader", {"Geometry", "BlendMode", "Modulate", "FastPath", "Filter", "Untextured", "Texture"}},
    };
    // Lists the property names of a shader in index order, turning each definition's id back into
    // text through the holder.
    const auto names = [&](const gal::CShader& shader) {
        std::vector<std::string> list;
        for (uint32_t i = 0; i < shader.mParams.GetSize(); ++i) {
            list.push_back(CPropDef::mHolder->GetName(shader.mParams.GetDef(i).GetId()).GetText());
        }
        return list;
    };
    // Snapshot taken while the context is alive, to be compared with the rebuilt tables further
    // down.
    std::vector<std::vector<std::string>> before;
    for (const Expected& e : tables) {
        const gal::CShader* shader = Manager().GetShader(e.shader).Get();
        ASSERT_NE(shader, nullptr) << e.shader;
        std::vector<std::string> wanted;
        // The expected name goes through THStr as well, so both sides are text read back from a
        // hashed string.
        for (const char* name : e.params) wanted.push_back(THStr(name).GetText());
        EXPECT_EQ(names(*shader), wanted) << e.shader;
        before.push_back(names(*shader));
    }
    CPropTable table = Manager().GetShader(gal::gid_Flat)->mParams.Clone();
    table.SetValue<TGeometryRef>(0, TGeometryRef(mColored.Get()));
    // Index 1 is BlendMode in the Flat table above, and value 2 selects variation 2.
    table.SetValue<unsigned int>(1, 2u);
    const dtl::CRefPtrConst<gal::CShaderInstance> instance = Manager().GetShader(gal::gid_Flat)->GetInstance(table);
    const int32_t opaque = Manager().FindPass(gal::gid_DiffuseOpaque).mIndex;
    ASSERT_EQ(instance->mPassVariation[opaque], 2);

    // The instance is held across the context loss on purpose: the checks that follow look at this
    // same object and never call GetInstance again.
    ASSERT_TRUE(mAPI->EndContext());
    EXPECT_EQ(instance->mPassMask, 0u) << "unloaded shaders draw nothing";
    ASSERT_TRUE(mAPI->InitContext()) << "the built-in shaders rebuild themselves";
    // If a rebuild reordered the properties, indices kept by callers, like the 0 and 1 used above,
    // would point at other parameters.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(names(*Manager().GetShader(tables[i].shader)), before[i]) << tables[i].shader << ": same indices";
    }
    EXPECT_EQ(instance->mPassVariation[opaque], 2) << "the instance chooses again after the reload";
}
