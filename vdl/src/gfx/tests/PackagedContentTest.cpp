// The scene resource manager over the built content package: packaged files
// are keyed by their digests, so equal contents share one texture, and a
// material of a content shader reads its parameter file.
#include <gtest/gtest.h>

#include <string>

#include "GfxLibraryFixture.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CMaterial.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/ptable/CPropTypeBuilder.h"

using namespace vdl;
using TName = krt::HashString<krt::CHStrMgrNS>;

namespace {

// Tests over the mounted package: SetUp mounts the content before it creates the API, and TearDown
// drops the API before it unmounts, so the fixture's own handle does not outlive the files behind
// it.
class PackagedContent : public gfxtest::GfxLibrary {
protected:
    void SetUp() override {
        gfxtest::GfxLibrary::SetUp();
        if (HasFatalFailure()) return;
        MountContent();
        // A fatal assertion inside MountContent would return only from MountContent, so the
        // failure has to be looked up here before the API is built on content that is not there.
        if (HasFatalFailure()) return;
        mAPI = gfxAPI::Create(mRender.get(), &mResManager);
        ASSERT_FALSE(mAPI.IsEmpty());
        mManager = mAPI.Get()->GetManager();
    }
    void TearDown() override {
        mAPI = gfxAPI();
        UnmountContent();
        gfxtest::GfxLibrary::TearDown();
    }

    gfxAPI mAPI;
    // Borrowed from mAPI and not released here; null until SetUp has finished, and not to be used
    // once TearDown has emptied mAPI.
    gfx::CManager* mManager = nullptr;
};

}  // namespace

TEST_F(PackagedContent, EqualContentsShareOneTexture) {
    const auto red = mManager->GetTexture(resFileId("scene/swatch_red.bin"));
    const auto copy = mManager->GetTexture(resFileId("scene/swatch_red_copy.bin"));
    const auto green = mManager->GetTexture(resFileId("scene/swatch_green.bin"));
    // The copy is not checked for null: red is, and the equality below then covers the copy.
    ASSERT_TRUE(red.Get() != nullptr && green.Get() != nullptr);
    EXPECT_EQ(red.Get(), copy.Get()) << "two packaged files with the same bytes, one texture";
    EXPECT_NE(red.Get(), green.Get()) << "different bytes, different textures";
    // Three requests leave two entries, one for red and its copy and one for green.
    EXPECT_EQ(mManager->TextureCache().entries.size(), 2u) << "one entry per digest";
    EXPECT_FALSE(mManager->TextureCache().entries[0].first.digest.IsZero()) << "keyed by the package's digest";
}

TEST_F(PackagedContent, MaterialOfAContentShader) {
    const dtl::CRefPtrConst<gal::CShader> decal(mManager->GetShader(resFileId("shaders/decal.bin")).Get());
    ASSERT_TRUE(decal.Get() != nullptr);
    const res::CResRef params = mManager->GetDesc(resFileId("scene/decal_params.bin"));
    ASSERT_FALSE(params.IsNull());
    const gfxMaterial m = mManager->CreateMaterial(decal, params, nullptr);
    ASSERT_FALSE(m.IsEmpty());
    EXPECT_EQ(m.GetTexture(m.FindTexture("Detail")).GetConst(),
              mManager->GetTexture(resFileId("scene/swatch_red_copy.bin")).Get())
        << "the texture file, through the cache";
    EXPECT_EQ(m.GetStrId(m.Find(PropDefOf<TName>("Mode"))), TName("Stamp"));
    EXPECT_EQ(m.GetReal(m.Find(PropDefOf<float>("Fade"))), 0.25f);
    // The index is kept signed and tested against zero first, since the cast to uint32_t below
    // would turn a negative one into a huge index.
    const int32_t layer = m.Find(PropDefOf<unsigned int>("Layer"));
    ASSERT_GE(layer, 0);
    EXPECT_EQ(m.Get()->GetInstance()->mParams.GetValue<unsigned int>(uint32_t(layer)), 1u);
    EXPECT_EQ(m.Get()->GetInstance()->mPassVariation[mRender->GetRenderManager()->FindPass("Decals").mIndex], 2)
        << "the pass script reads the material's layer";
}
