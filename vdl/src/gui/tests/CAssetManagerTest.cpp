/*
 * Tests how a sprite's file name becomes a texture and a rectangle in it: through an alias of the
 * current skin, then the atlas named by the top folder, then the file itself. The first tests need
 * no graphics and pass null managers or none. The later ones share a fixture that sets up a
 * temporary folder, a render API and the graphics library, and takes them down in reverse, since
 * textures must go before the API that made them. Atlas textures load lazily, so tests look at
 * them before and after a sprite request.
 */
#include "gui/CAssetManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "GuiResFixture.h"
#include "MesaTextureFixture.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"

using vdl::resFileId;
using vdl::gui::CAssetManager;
using vdl::gui::CAtlas;
using vdl::gui::TStrId;

TEST(AtlasNames, ComeFromTheTopFolder) {
    // A null sprite leaves the sprite id unchecked. The folder is split at its first slash of
    // either kind: hud/icons/ gives the atlas hud and the sprite icons/ammo.png, while /abs/ has
    // nothing before its first slash and so gives no atlas.
    struct Case {
        const char *folder, *name, *ext, *atlas, *sprite;
    } cases[] = {
        {"hud/icons/", "ammo", "png", "hud", "icons/ammo.png"},
        {"hud/", "ammo", "", "hud", "ammo"},
        {"hud\\icons\\", "ammo", "png", "hud", nullptr},
        {"", "ammo", "png", "", nullptr},
        {"/abs/", "ammo", "png", "", nullptr},
    };
    for (const Case& c : cases) {
        const resFileId id(c.folder, c.name, c.ext);
        EXPECT_STREQ(vdl::gui::GetAtlasNameFromFileId(id).GetText(), c.atlas) << "folder " << c.folder;
        if (c.sprite != nullptr) {
            EXPECT_STREQ(vdl::gui::GetSpriteIdFromFileId(id).GetText(), c.sprite) << "folder " << c.folder;
        }
    }
    const resFileId texture = vdl::gui::GetTextureFilename(resFileId("gui/", "menu", "bin"));
    EXPECT_TRUE(texture == resFileId("gui/", "menu", "tex")) << texture.GetFullNameNoCopy();
}

TEST(AtlasDescription, ReadsEverySprite) {
    guitest::TextRes desc(R"({ .SizeX 64 .SizeY 32 .Elements {
        .a { .X 0 .Y 0 .Width 16 .Height 16 }
        .b { .X 16 .Y 8 .Width 4 .Height 2 } } })");
    // Null managers are enough here, because GetSprite is asked for a missing sprite alone and no
    // texture has to load.
    CAtlas atlas(nullptr, nullptr, TStrId("gui"));
    ASSERT_TRUE(atlas.LoadDesc(desc.Root(), resFileId("gui/", "atlas", "desc")));
    EXPECT_EQ(atlas.GetSizeX(), 64);
    EXPECT_EQ(atlas.GetSizeY(), 32);
    EXPECT_EQ(atlas.GetSpriteCount(), 2u);
    const CAtlas::TSpriteInfo* a = atlas.FindSprite(TStrId("A"));
    ASSERT_NE(a, nullptr) << "sprite names ignore case";
    EXPECT_EQ(a->mWidth, 16);
    const CAtlas::TSpriteInfo* b = atlas.FindSprite(TStrId("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mX, 16);
    EXPECT_EQ(b->mY, 8);
    EXPECT_EQ(b->mWidth, 4);
    EXPECT_EQ(b->mHeight, 2);
    EXPECT_FALSE(atlas.HasSprite(TStrId("c")));
    EXPECT_TRUE(atlas.GetTextureId() == resFileId("gui/", "atlas", "tex"));
    EXPECT_FALSE(atlas.GetTexture()) << "the texture loads on the first sprite request";
    EXPECT_TRUE(atlas.GetSprite(TStrId("c")) == vdl::gfxGuiSpriteDesc()) << "no such sprite";
}

TEST(AtlasDescription, RefusesWhatIsNoDescription) {
    // In turn: no .SizeX, no .SizeY, no .Elements, .Elements that is no dictionary, and a root
    // that is none.
    const char* const texts[] = {
        "{ .SizeY 1 .Elements { } }",
        "{ .SizeX 1 .Elements { } }",
        "{ .SizeX 1 .SizeY 1 }",
        "{ .SizeX 1 .SizeY 1 .Elements 5 }",
        "[ 1 2 3 ]",
    };
    for (const char* text : texts) {
        guitest::TextRes desc(text);
        // A new atlas for each text, so that an empty texture id proves this LoadDesc left it
        // alone.
        CAtlas atlas(nullptr, nullptr, TStrId("gui"));
        EXPECT_FALSE(atlas.LoadDesc(desc.Root(), resFileId("gui/", "atlas", "desc"))) << text;
        EXPECT_TRUE(atlas.GetTextureId().IsEmpty()) << text << ": nothing changed";
    }
    // Odd values inside .Elements are tolerated, unlike the cases above: the sprite is still
    // registered, with zeros for what cannot be read.
    guitest::TextRes odd(R"({ .SizeX 1 .SizeY 1 .Elements { .a 7 .b { .X [ 1 2 ] } } })");
    CAtlas atlas(nullptr, nullptr, TStrId("gui"));
    ASSERT_TRUE(atlas.LoadDesc(odd.Root(), resFileId("gui/", "atlas", "desc")));
    ASSERT_NE(atlas.FindSprite(TStrId("a")), nullptr);
    EXPECT_EQ(atlas.FindSprite(TStrId("a"))->mWidth, 0) << "a value that is no dictionary reads as zeros";
    EXPECT_EQ(atlas.FindSprite(TStrId("b"))->mX, 0) << "a field that is no integer reads as 0";
}

TEST(AssetManagerSkins, AreFixedAtFour) {
    CAssetManager assets;
    EXPECT_EQ(assets.GetSkinCount(), 1u) << "one default skin";
    // One default skin plus three makes four, so valid indices run from 0 to 3 and 4 is the first
    // one refused. A refused index leaves the current skin at 0.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(assets.AddSkin(vdl::gui::CSkin())) << i;
    EXPECT_FALSE(assets.AddSkin(vdl::gui::CSkin())) << "the fifth skin";
    EXPECT_EQ(assets.GetSkinCount(), 4u);
    EXPECT_FALSE(assets.SetCurrentSkin(4));
    EXPECT_FALSE(assets.SetCurrentSkin(-1));
    EXPECT_EQ(assets.GetCurrentSkin(), 0);
}

namespace {

// Texture files in a temporary folder, reached by relative ids (the folder is
// the working directory), a render API on Mesa and the graphics library.
class AssetWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        folder = "/tmp/vdlguiassets-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder + "hud");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        render = guitest::OpenMesaRenderAPI();
        // A fatal failure here skips the test body but not TearDown, which then runs with gfx
        // still default-built.
        ASSERT_TRUE(render) << "a render API over a surfaceless OpenGL ES 1.1 context from Mesa";
        gfx = vdl::gfxAPI::Create(render.get(), &resources);
        ASSERT_FALSE(gfx.IsEmpty());
        assets.SetGfxManager(gfx.Get()->GetManager());
        context.mRenderAPI = render.get();
    }
    void TearDown() override {
        // Textures go back to their render API before it goes.
        owned.reset();
        gfx = vdl::gfxAPI();
        guitest::CloseMesaRenderAPI(render);
        resources.Done();
        // Leaves the folder before deleting it, so the process does not keep a removed working
        // directory. The error code overload makes a failed delete return rather than throw.
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A w x h RGBA8 texture file of the given texels (hex words, red first).
    void WriteTexture(const char* name, int w, int h, const std::string& texels) {
        guitest::TextRes text("{ .Type Texture2D .SizeX " + std::to_string(w) + " .SizeY " + std::to_string(h) +
                              " .Format R8G8B8A8 .MinFilter Nearest .MagFilter Nearest .Mips [ [! 4 " + texels +
                              " ] ] }");
        // A fatal assertion in a helper returns from the helper alone; the calling test still goes
        // on to its next statement.
        ASSERT_TRUE(vdl::res::SaveRes(resFileId(name), text.Res(), vdl::res::eCompressionNone, true)) << name;
    }
    // The atlas "hud" over hud/atlas.tex (4 x 2): "ammo" is texel (1, 0) to (3, 1).
    void AddHudAtlas() {
        WriteTexture("hud/atlas.tex", 4, 2, "000000ff 11111111 22222222 33333333 44444444 55555555 66666666 77777777");
        guitest::TextRes desc("{ .SizeX 4 .SizeY 2 .Elements { .ammo { .X 1 .Y 0 .Width 2 .Height 1 } } }");
        // This atlas and its description die on return; the tests' later lookups find what
        // AddAtlas kept in the manager.
        CAtlas atlas(&resources, gfx.Get()->GetManager(), TStrId("hud"));
        ASSERT_TRUE(atlas.LoadDesc(desc.Root(), resFileId("hud/atlas.desc")));
        EXPECT_TRUE(assets.AddAtlas(atlas));
    }

    std::string folder;
    std::filesystem::path previous;
    vdl::res::CResManager resources;
    std::unique_ptr<vdl::gal::CRenderAPI> render;
    vdl::gfxAPI gfx;
    // Held by pointer so that TearDown can destroy the manager early. It has to be declared before
    // assets, because members are initialised in declaration order and the reference binds to the
    // object it points to.
    std::unique_ptr<CAssetManager> owned = std::make_unique<CAssetManager>();
    CAssetManager& assets = *owned;
    vdl::gui::CContext context;
};

}  // namespace

TEST_F(AssetWorld, AtlasSpritesComeFromTheAtlasAndOthersFromTheirFiles) {
    AddHudAtlas();
    WriteTexture("hud/other", 1, 1, "ff0000ff");
    WriteTexture("plain", 1, 1, "00ff00ff");
    struct Case {
        const char* id;
        const char* source;  // texture file, null for none
        // For hud/ammo, texels 1 to 3 of 4 across give u 0.25 to 0.75, and rows 0 to 1 of 2 give v
        // 0 to 0.5. A sprite from its own file spans 0 to 1.
        float width, height, u0, v0, u1, v1;
    } cases[] = {
        {"hud/ammo", "hud/atlas.tex", 2, 1, 0.25f, 0.0f, 0.75f, 0.5f},
        {"hud/other", "hud/other", 1, 1, 0, 0, 1, 1},   // not in the atlas: the file
        {"plain", "plain", 1, 1, 0, 0, 1, 1},           // no folder: no atlas
        {"hud/missing", nullptr, 0, 0, 0, 0, 0, 0},     // neither atlas nor file
        {"", nullptr, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const vdl::gfxGuiSpriteDesc desc = assets.GetSprite(c.id[0] != 0 ? resFileId(c.id) : resFileId());
        if (c.source == nullptr) {
            EXPECT_TRUE(desc == vdl::gfxGuiSpriteDesc()) << c.id << ": the empty description";
            continue;
        }
        ASSERT_TRUE(desc.mTexture) << c.id;
        // Compares pointers: asking the graphics manager for the same file has to give the very
        // texture object the sprite uses.
        EXPECT_EQ(desc.mTexture.GetConst(), gfx.Get()->GetManager()->GetTexture(resFileId(c.source)).Get())
            << c.id << " shows " << c.source;
        const float got[6] = {desc.mWidth, desc.mHeight, desc.mU0, desc.mV0, desc.mU1, desc.mV1};
        const float want[6] = {c.width, c.height, c.u0, c.v0, c.u1, c.v1};
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << c.id << " value " << i;
    }
    CAtlas* atlas = assets.FindAtlas(TStrId("HUD"));
    ASSERT_NE(atlas, nullptr) << "atlas names ignore case";
    EXPECT_TRUE(atlas->GetTexture()) << "loaded by the first sprite request";
    EXPECT_FALSE(CAtlas(*atlas).GetTexture()) << "a copy loads its own on first use";
}

TEST_F(AssetWorld, TheCurrentSkinRedirectsBeforeTheAtlas) {
    AddHudAtlas();
    WriteTexture("plain", 1, 1, "00ff00ff");
    vdl::gui::CSkin skin;
    skin.AddAlias(resFileId("menu/button"), resFileId("hud/ammo"));
    skin.AddAlias(resFileId("menu/back"), resFileId("plain"));
    ASSERT_TRUE(assets.AddSkin(skin));
    // AddSkin does not select the new skin; index 0 stays current until SetCurrentSkin(1).
    EXPECT_TRUE(assets.GetSprite(resFileId("menu/button")) == vdl::gfxGuiSpriteDesc())
        << "the default skin has no aliases";
    ASSERT_TRUE(assets.SetCurrentSkin(1));
    const vdl::gfxGuiSpriteDesc button = assets.GetSprite(resFileId("menu/button"));
    EXPECT_FLOAT_EQ(button.mU0, 0.25f) << "the alias's atlas sprite";
    EXPECT_EQ(button.mTexture.GetConst(), assets.FindAtlas(TStrId("hud"))->GetTexture().GetConst());
    EXPECT_EQ(assets.GetSprite(resFileId("menu/back")).mTexture.GetConst(),
              gfx.Get()->GetManager()->GetTexture(resFileId("plain")).Get())
        << "the alias's file";
    // The same name gave a sprite just above through GetSprite; LoadFromFileSystem looks for a
    // file of that name, and the test wrote none.
    EXPECT_TRUE(assets.LoadFromFileSystem(resFileId("menu/back")) == vdl::gfxGuiSpriteDesc())
        << "the file system path takes no alias";
}

TEST_F(AssetWorld, PixelTextureIsOneWhiteTexelMadeOnce) {
    const vdl::galTexture first = assets.GetPixelTexture(&context);
    ASSERT_TRUE(first);
    EXPECT_EQ(assets.GetPixelTexture(&context).GetConst(), first.GetConst()) << "the same texture";
    EXPECT_EQ(guitest::ReadTexture(first), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // A separate manager, because a failed first attempt is remembered: the second call has a
    // usable context and still yields no texture.
    CAssetManager failing;
    EXPECT_FALSE(failing.GetPixelTexture(nullptr)) << "no context";
    EXPECT_FALSE(failing.GetPixelTexture(&context)) << "creation is attempted once";
}
