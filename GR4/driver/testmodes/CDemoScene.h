// The driver's test scene for the render goldens, laid into the running
// game's engine object: a backdrop layer with the clear colour and a moving
// square, the demo level "scene/demo/level.bin" through the engine's first
// scene drawer with the level's camera "cam" and the level's HUD over it
// (frame 1 before any animation time passes), the banner buttons' picture
// "sprites/banner.tex", the menus' English and French tables and fonts, the
// demo options' first-start values and the demo screens' providers
// (CDemoProviders). Start after the game started; End before it ends.
#pragma once

#include <cstdint>
#include <vector>

#include "CDemoProviders.h"
#include "TestScene.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gfx/gfxScnCam.h"
#include "res/CResRef.h"

namespace vdl {
namespace GR4 {
class vdlEngine;
}
namespace driver {

class CDemoScene final : public ITestScene {
public:
    // The clear colour, RGBA8.
    static constexpr uint8_t kClearColour[4] = {51, 102, 204, 255};
    static constexpr int kSquareSize = 32;

    // `frames` counts the application's frames; the square moves with it.
    // `log` prefixes the lines printed about the scene.
    void Start(GR4::vdlEngine& engine, const unsigned* frames, const char* log) override;
    // Before the engine's frame: animation time runs from the second frame on.
    void Update() override;
    // Takes the scene's layers and objects out; the providers leave their
    // registries (the objects live on with this one).
    void End() override;
    // Fills the banner buttons' picture, `gui::gBannerSprite`, with the
    // packaged "sprites/banner.tex": its 320 x 60 picture at the top left of
    // the texture, so the sprite's fractions are 320 / width and 60 / height.
    // Leaves it empty (no banner shown) when the texture cannot be loaded.
    bool LoadBannerTexture();

private:
    void StartScene();
    bool StartHud(const res::CResLock& level);
    // Puts the test scene into the engine's scene drawer and shows its HUD
    // and square.
    void TakeDrawer();
    // Hides the test scene while a running level holds the scene drawer and
    // takes the drawer back once the level let it go.
    void FollowLevel();

    GR4::vdlEngine* mEngine = nullptr;
    const unsigned* mFrames = nullptr;
    const char* mLog = "";
    gfxGuiObj mBackdrop;
    gfxGuiLayer mBackdropLayer;
    gfxGuiLayer mSceneLayer;  // holds the scene drawer while the test scene shows
    gfxScene mScene;
    gfxScnGrp mLevel;
    gfxScnCam mCamera;
    res::CResRef mDesc;
    bool mLevelRuns = false;   // a level holds the scene drawer
    bool mShowSquare = true;   // the backdrop draws its square
    // The level's HUD: its sheet, batch, layer and sprites.
    dtl::CRefPtr<gal::CTextureBase> mHudSheet;
    gfxGuiSpriteBatchObj mHud;
    gfxGuiLayer mHudLayer;
    std::vector<gfxGuiSprite> mHudSprites;
    bool mSceneStarted = false;  // the first frame went without animation time
    // The demo screens' table, stats and lists, registered while the game runs.
    CDemoProviders mProviders;
};

}  // namespace driver
}  // namespace vdl
