// The demo application's engine object: the engine as the game will start
// it, with the game widgets registered, plus the demo's own picture (a
// backdrop layer with the clear colour and a moving square, the demo level
// through the first scene drawer), "gui/game.states.bin" entered at "Start"
// and "settings.dat" of the write folder loaded at start and saved at the end.
// The translations get the English, then French tables, the GUI font 0 is
// "fonts/euro14.font", the banner buttons show "sprites/banner.tex", and each
// state entered is logged with its frame. The demo screens' providers
// (CDemoProviders) are registered while the game runs.
#pragma once

#include <vector>

#include "CDemoProviders.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace host {

class CDemoEngine : public GR4::vdlEngine {
public:
    // `frames` counts the application's frames; the square moves with it.
    explicit CDemoEngine(const unsigned* frames);

    bool Init(const GVec2<int>& screenSize) override;
    void Update(double elapsed) override;
    // Saves "settings.dat", ends the level, then the engine.
    void End() override;

    // The level and the state machine's first state; `log` prefixes the lines
    // printed about them.
    void StartGame(const char* log);
    // Whether the engine draws (it has a graphics library).
    bool HasPicture() const;
    // "settings.dat" in the write folder.
    static krt::io::CFileId SettingsFile();
    // The content package when it lies in the write folder (file sharing, or
    // one folder for both): mounted, it takes every path below that folder,
    // "settings.dat" too, so the settings are read and written with it
    // unmounted. Null otherwise; not owned.
    krt::io::IFileSystem* mWriteFolderPackage = nullptr;
    // Fills the banner buttons' picture, `gui::gBannerSprite`, with the
    // packaged "sprites/banner.tex": its 320 x 60 picture at the top left of
    // the texture, so the sprite's fractions are 320 / width and 60 / height.
    // Leaves it empty (no banner shown) when the texture cannot be loaded.
    // `End` empties it again.
    bool LoadBannerTexture();

private:
    void StartScene(const char* log);
    bool StartHud(const res::CResLock& level);

    const unsigned* mFrames;
    gfxGuiObj mBackdrop;
    gfxScene mScene;
    gfxScnGrp mLevel;
    // The level's HUD: its sheet, batch, layer and sprites.
    dtl::CRefPtr<gal::CTextureBase> mHudSheet;
    gfxGuiSpriteBatchObj mHud;
    gfxGuiLayer mHudLayer;
    std::vector<gfxGuiSprite> mHudSprites;
    bool mSceneStarted = false;  // the first frame went without animation time
    const char* mLog = "";       // prefix of the log lines
    // The demo screens' table, stats and lists, registered while the game runs.
    CDemoProviders mProviders;
    // The state last reported in the log.
    krt::HashString<krt::CHStrMgrNS> mLastState;
};

}  // namespace host
}  // namespace vdl
