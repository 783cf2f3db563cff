// A HUD of its own on the running front end (the null GL table): built from
// the packaged "data/hud.bin" (or "data/hud_ipad.bin" for an iPad HUD) with
// the engine's GUI context, fonts and translations.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/CHUD.h"
#include "VdlExt/game/GameGlobals.h"
#include "level/tests/LevelFixture.h"

namespace hudtest {

class HUDFixture : public leveltest::LevelFixture {
public:
    using TName = vdl::GR4::CHUD::TName;

    void TearDown() override {
        mHud.reset();
        mResources.reset();
        vdl::gIpadVersion = false;
        LevelFixture::TearDown();
    }
    vdl::GR4::CHUD& NewHud(bool ipad = false) {
        mHud.reset();
        mResources.reset();
        vdl::gIpadVersion = ipad;
        mResources.reset(new vdl::GR4::CHUDResources());
        mHud.reset(new vdl::GR4::CHUD(*mResources));
        vdl::gIpadVersion = false;
        return *mHud;
    }
    vdl::GR4::CHUD& Hud() { return *mHud; }

    // Resources of its own, as the front end's are made.
    std::unique_ptr<vdl::GR4::CHUDResources> mResources;
    std::unique_ptr<vdl::GR4::CHUD> mHud;
};

// Packaged textures, each a file of its own.
inline const char* TextureFile(int index) {
    static const char* const kFiles[] = {
        "hud/tex/arrow.bin", "hud/tex/badge.bin", "hud/tex/bar_frame.bin", "hud/tex/button_aim.bin",
        "hud/tex/button_crouch.bin", "hud/tex/button_fire.bin", "hud/tex/button_ladder.bin",
        "hud/tex/button_pause.bin", "hud/tex/button_stand.bin", "hud/tex/corner.bin", "hud/tex/crosshair.bin",
        "hud/tex/damage.bin", "hud/tex/diamond.bin", "hud/tex/grenade.bin", "hud/tex/health.bin",
        "hud/tex/skull.bin", "hud/tex/tank.bin", "hud/tex/target.bin", "levels/arena/stone.bin",
        "levels/arena/brick.bin",
    };
    return kFiles[index % int(sizeof(kFiles) / sizeof(kFiles[0]))];
}
constexpr int kTextureFiles = 20;

}  // namespace hudtest
