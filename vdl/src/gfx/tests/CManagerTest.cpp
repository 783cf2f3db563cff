// Library entry and scene resource manager over the null GL table: start-up
// failures, one cache entry per file, plain files with equal contents kept
// apart, failed builds cached until Garbage, the lazy sort.
#include "gfx/CManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "GfxLibraryFixture.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/NotifyCapture.h"

using gfxtest::GfxLibrary;
using gfxtest::Texture;

TEST_F(GfxLibrary, CreateRefusesMissingServices) {
    vdltest::NotifyCapture notes;
    EXPECT_TRUE(vdl::gfxAPI::Create(nullptr, &mResManager).IsEmpty()) << "no render API: no library";
    EXPECT_TRUE(notes.Contains("CAPI::Create - need an initialized gal::CRenderAPI!!!"));
    vdl::res::CResManager idle;
    EXPECT_TRUE(vdl::gfxAPI::Create(mRender.get(), &idle).IsEmpty()) << "an uninitialised resource manager fails";
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    EXPECT_TRUE(api.Get()->GetManager() && api.Get()->GetWorld() && api.Get()->GetGui());
}

TEST_F(GfxLibrary, TexturesAreCachedPerFile) {
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    vdl::gfx::CManager& manager = *api.Get()->GetManager();
    const vdl::resFileId red = Write("red.qnt", Texture("ff0000ff"));
    const vdl::resFileId same = Write("same.qnt", Texture("ff0000ff"));
    const vdl::resFileId broken = Write("broken.qnt", "");

    const auto first = manager.GetTexture(red);
    ASSERT_TRUE(first.Get() != nullptr);
    EXPECT_EQ(first.Get(), manager.GetTexture(red).Get()) << "one texture per file";
    EXPECT_EQ(1u, manager.TextureCache().entries.size());
    const auto twin = manager.GetTexture(same);
    EXPECT_NE(first.Get(), twin.Get()) << "plain files are told apart by the file, not a zero digest";
    EXPECT_EQ(2u, manager.TextureCache().entries.size());

    EXPECT_TRUE(manager.GetTexture(broken).Get() == nullptr);
    EXPECT_EQ(3u, manager.TextureCache().entries.size()) << "a failed build is cached";
    EXPECT_TRUE(manager.GetTexture(broken).Get() == nullptr);
    EXPECT_EQ(3u, manager.TextureCache().entries.size()) << "and not retried";

    manager.Garbage();
    EXPECT_EQ(2u, manager.TextureCache().entries.size()) << "Garbage drops the failed entry, keeps held textures";
    EXPECT_EQ(0u, manager.TextureCache().sorted);
}

TEST_F(GfxLibrary, CacheSortsAtTheEighteenthMiss) {
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    vdl::gfx::CManager& manager = *api.Get()->GetManager();
    std::vector<vdl::dtl::CRefPtr<vdl::gal::CTextureBase> > held;
    for (int i = 0; i < 17; ++i) {
        char rgba[9];
        std::snprintf(rgba, sizeof rgba, "%02x0000ff", i);
        held.push_back(manager.GetTexture(Write("t" + std::to_string(i) + ".qnt", Texture(rgba))));
        EXPECT_EQ(0u, manager.TextureCache().sorted) << "16 entries or fewer are never sorted";
    }
    held.push_back(manager.GetTexture(Write("t17.qnt", Texture("ffffffff"))));
    EXPECT_EQ(17u, manager.TextureCache().sorted) << "the 18th miss sorts the 17 entries before appending";
    const auto& entries = manager.TextureCache().entries;
    for (size_t i = 1; i < 17; ++i) EXPECT_TRUE(entries[i - 1].first < entries[i].first) << "sorted prefix";
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].Get(), manager.GetTexture(vdl::resFileId((mFolder + "t" + std::to_string(i) + ".qnt").c_str())).Get())
            << "lookups find entries in the sorted prefix and the tail, " << i;
    }
}
