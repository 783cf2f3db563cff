// The shader resources of the content package, read back from core.pak.
#include <gtest/gtest.h>

#include <string>

#include "GalTestSupport.h"
#include "TestPaths.h"
#include "gal/CGeometryTransform.h"
#include "gal/CPPProgramDesc.h"
#include "gal/CShaderInstance.h"
#include "gal/CTexture.h"
#include "gal/galGID.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "res/CResLock.h"
#include "res/ResFile.h"

using namespace vdl;
using THStr = krt::HashString<krt::CHStrMgrNS>;
using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;

namespace {

// Loads shader resources out of the built content package and checks what the engine reads from
// them. SetUp points the file system at the content directory and adds core.pak to it, after which
// a test loads a resource by file id and passes it under a lock to a shader or a program
// description. One test goes on to build a mesh and an instance, so the variation choice is
// checked with loaded data too. TearDown releases the graphics objects first, then the package and
// the file system, and the base fixture last.
class ContentShader : public galtest::NullGalTest {
protected:
    void SetUp() override {
        galtest::NullGalTest::SetUp();
        krt::io::CFileSystem* fs = krt::io::CFileSystem::GetInstance();
        // A failed ASSERT leaves SetUp early and the test body is skipped, but TearDown still
        // runs.
        ASSERT_TRUE(fs->Init(krt::io::CPath((std::string(VDL_CONTENT_DIR) + "/").c_str(), true)));
        krt::io::CFileId packageId;
        packageId.SetFullName((std::string(VDL_CONTENT_DIR) + "/core.pak").c_str());
        mPackage = krt::io::CreatePackagerFilesystemForReading(packageId, krt::io::CPath("iphone"));
        ASSERT_NE(mPackage, nullptr) << "the content package was built";
        fs->AddFileSystem(mPackage);
    }
    void TearDown() override {
        mInstance.Reset();
        mShader.Reset();
        mMesh.Reset();
        mTexture.Reset();
        // Null when SetUp stopped before the package was opened.
        if (mPackage != nullptr) krt::io::DestroyPackagerFilesystem(mPackage);
        krt::io::CFileSystem::End();
        galtest::NullGalTest::TearDown();
    }

    krt::io::IFileSystem* mPackage = nullptr;
    dtl::CRefPtrConst<gal::CShader> mShader;
    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    dtl::CRefPtr<gal::CGeometry> mMesh;
    dtl::CRefPtr<gal::CTexture> mTexture;
};

}  // namespace

// Checks the loaded variations one by one, then sets up a single instance that should match a
// different variation in each of three passes.
TEST_F(ContentShader, DecalShaderReadsEveryPart) {
    // The lock handed to Init points at this object, so it has to live at least as long as the
    // lock.
    res::CUnmanagedRes resource;
    ASSERT_TRUE(res::LoadRes(resFileId("shaders/decal.bin"), resource));
    mShader = dtl::CRefPtrConst<gal::CShader>(Manager().CreateShader("Decal", gal::TReloadFn(), dtl::any(), false));
    // The fixture keeps a reference to const, while Init changes the shader; the cast reaches the
    // object just created here.
    gal::CShader* shader = const_cast<gal::CShader*>(mShader.Get());
    ASSERT_TRUE(shader->Init(res::CResLock(&resource)));
    ASSERT_EQ(shader->GetVariationCount(), 4u);
    // Compared by address: the variation must use the manager's registered skinning transform
    // itself.
    EXPECT_EQ(shader->GetVariation(1u)->mTransform, Manager().GetGeometryTransform(gal::gid_Skinning));
    EXPECT_NE(shader->GetVariation(1u)->GetProgram(), shader->GetVariation(2u)->GetProgram())
        << "the file program differs from the inline one";
    // Variations 2 and 3 cover two ways of giving stencil state: one setting for both faces, and
    // one for the front face.
    const gal::TPixelMode& stamp = shader->GetVariation(2u)->mMode;
    EXPECT_TRUE(stamp.mStencilTest);
    EXPECT_EQ(stamp.mFrontStencil.mDepthPass, gal::TPixelMode::Replace);
    EXPECT_EQ(stamp.mBackStencil, stamp.mFrontStencil) << "StencilMode serves both faces";
    const gal::TPixelMode& masked = shader->GetVariation(3u)->mMode;
    EXPECT_EQ(masked.mFrontStencil.mFunction, gal::TPixelMode::Equal) << "the front stencil mode";
    EXPECT_EQ(masked.mAlphaFunction, gal::TPixelMode::Greater);
    EXPECT_FALSE(masked.mFog);
    // The debug modes are counted on the manager, not on the shader.
    EXPECT_EQ(Manager().GetDebugModeCount(), 2u);

    // A skinned, textured mesh on layer 1 with the global decal level 1.
    static const uint16_t lIndices[3] = {0, 1, 2};
    static const GVec3<float> lPositions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Zero-filled, so every vertex names bone 0 in all four places; the weights below put the full
    // influence on the first place.
    static const GVec4<unsigned char> lBones[3] = {};
    static const GVec4<float> lWeights[3] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    // Strides follow the element types: 12 bytes for a position, 4 for four bone indices, 16 for
    // four float weights. Bones and weights are what makes the mesh count as skinned.
    const gal::Geometry::TComponent list[] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), lIndices, lIndices + 3, 2},
        {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), lPositions, lPositions + 3, 12},
        {gal::Geometry::SEM_BONE, dtl::TypeId<GVec4<unsigned char>>(), lBones, lBones + 3, 4},
        {gal::Geometry::SEM_WEIGHT, dtl::TypeId<GVec4<float>>(), lWeights, lWeights + 3, 16},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
    mMesh = dtl::CRefPtr<gal::CGeometry>(Manager().CreateGeometry("m", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(mMesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT));
    mTexture = galtest::NewTexture(Manager(), 2);
    CPropTable table = shader->mParams.Clone();
    table.SetValue<TGeometryRef>(0, TGeometryRef(mMesh.Get()));
    // Properties are looked up by name together with type, so the type given here must be the one
    // the shader declares.
    table.SetValue<unsigned int>(table.Find("Layer", CPropTypeBuilder<unsigned int>::Type()), 1u);
    const uint32_t diffuse = table.Find("Diffuse", CPropTypeBuilder<dtl::CRefPtrConst<gal::CTextureBase>>::Type());
    // Stops before an invalid index could reach SetValue.
    ASSERT_NE(diffuse, CPropTableConst::INVALID_PROPERTY) << "the inline program's texture is a parameter";
    table.SetValue<dtl::CRefPtrConst<gal::CTextureBase>>(diffuse, dtl::CRefPtrConst<gal::CTextureBase>(mTexture.Get()));
    // A reference to the manager's shared table, so DecalLevel is set for the manager as a whole
    // and not in the instance's own table. It is set before GetInstance, so the choice can see it.
    CPropTable& globals = Manager().GetGlobalTable();
    globals.SetValue<unsigned int>(globals.Find("DecalLevel", CPropTypeBuilder<unsigned int>::Type()), 1u);
    mInstance = shader->GetInstance(table);
    ASSERT_TRUE(mInstance);
    // The three passes react to different inputs: the mesh's bone data, the Layer parameter and
    // the global DecalLevel.
    EXPECT_EQ(mInstance->mPassVariation[Manager().FindPass(gal::gid_DiffuseOpaque).mIndex], 1) << "skinned";
    EXPECT_EQ(mInstance->mPassVariation[Manager().FindPass("Decals").mIndex], 2) << "layer 1";
    EXPECT_EQ(mInstance->mPassVariation[Manager().FindPass("Overlay").mIndex], 3) << "the global decal level";
}

// Reads the description directly, without creating a shader or a program from it.
TEST_F(ContentShader, GlowIsAProgrammableDescription) {
    res::CUnmanagedRes resource;
    ASSERT_TRUE(res::LoadRes(resFileId("shaders/glow.bin"), resource));
    gal::CPPProgramDesc desc;
    ASSERT_TRUE(desc.Load(res::CResLock(&resource)));
    EXPECT_FALSE(desc.mFromFixedPipeline);
    const std::string fs = desc.GetFSText();
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test.
    EXPECT_EQ(fs.rfind("#define GLOW\n#define SOFT_EDGE\nprecision mediump float;", 0), 0u)
        << "the defines, empty pieces skipped, then the code";
    // Has to hold before element 1 is read on the next line.
    ASSERT_EQ(desc.mStreams.size(), 2u);
    EXPECT_EQ(desc.mStreams[1].first, 6u) << "TexUV0";
    EXPECT_EQ(desc.mColors.size(), 1u);
    EXPECT_EQ(desc.mColors[0].value, gal::TColor(1.0f, 0.8f, 0.2f, 1.0f));
    EXPECT_EQ(desc.mTextures.size(), 1u);
    EXPECT_EQ(desc.mOglMatrices.size(), 1u);
    EXPECT_EQ(desc.mSemantics.size(), 1u);
    std::string log;
    // Skipping comes after the structural checks, so those run even on a machine without the
    // validator.
    if (!galtest::HasGlslang()) GTEST_SKIP() << "glslangValidator is not installed (Debian glslang-tools)";
    // The validator's output is collected in log and shown if the text is rejected.
    EXPECT_TRUE(galtest::GlslangAccepts(desc.GetVSText(), "vert", log)) << log;
    EXPECT_TRUE(galtest::GlslangAccepts(desc.GetFSText(), "frag", log)) << log;
}
