// The HUD drawn over the running arena on Mesa's OpenGL ES 1.1, on the phone's
// and the tablet's screens, against fixtures/hud_pixels.py: the sprites the
// HUD handed to its batch, rasterised over the arena's own picture (the scene
// alone, which MesaArena holds to its prediction) with the content
// generator's HUD pictures, sampled linearly; within 2 per channel, sprite
// edges and the fonts' glyphs left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GR4/level/CLevel.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/scene/CHUD.h"
#include "VdlExt/game/GameGlobals.h"
#include "LevelFixture.h"
#include "MesaPrediction.h"
#include "SpritePrediction.h"
#include "TestPaths.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxGui.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "vdltest/RenderTarget.h"
#include "vdltest/TempDir.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

class MesaHUD : public leveltest::LevelFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        mOnMesa = true;
        gIpadVersion = GetParam();
        mScreen = gIpadVersion ? GVec2<int>(1024, 768) : GVec2<int>(480, 320);
        LevelFixture::SetUp();
    }
    void TearDown() override {
        if (mArena != nullptr) {
            CLevel(mArena).End();
        }
        LevelFixture::TearDown();
        gIpadVersion = false;
    }
    // The packaged arena run for `frames` frames of 33 ms, a tick each, so
    // that the fade from black is over; the intro cutscene its script opens
    // with is skipped on the frame it starts, as the pause pop-up does.
    void RunArena(int frames) {
        mArena = LoadPackagedArena();
        ASSERT_NE(mArena, nullptr);
        uint32_t now = 1000;
        for (int i = 0; i < frames; ++i) {
            now += 33;
            AdvanceTo(now);
            mArena->OnTick();
            mArena->OnFrame(33, 0.0f);
            if (mArena->IsCutsceneHolding()) {
                mArena->SkipCutscene(now);
            }
        }
    }
    std::vector<uint8_t> Draw(int width, int height) { return DrawGui(*mArena, width, height); }
    CLevelImpl* mArena = nullptr;
    vdltest::TempDir mDir;
};

// The picture name of a HUD texture file: "hud/tex/NAME.bin" gives NAME.
std::string PictureName(const char* file) {
    std::string name(file);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Two seconds into the arena, with the objective's message up: the HUD's
// frame over the scene, pixel for pixel as the rasteriser draws the
// batch's quads over the scene drawn alone.
TEST_P(MesaHUD, FrameOverTheArenaMatchesTheRasterisedSprites) {
    ASSERT_NO_FATAL_FAILURE(RunArena(60));
    CHUD& hud = *mArena->GetWorldServices().mHud;
    const std::vector<vdltest::TSpriteDraw> draws = vdltest::CRecordingSpriteBatch(hud.mSpriteBatch).Draws();
    ASSERT_GT(draws.size(), 10u) << "the HUD draws its controls and panels";
    std::map<const void*, std::string> named;
    named[hud.mWhiteTexture.GetConst()] = "white";
    for (const CHUD::TSprite& sprite : hud.mSprites) {
        if (sprite.mDesc.mTexture) {
            named[sprite.mDesc.mTexture.GetConst()] = PictureName(sprite.mFile.GetFullNameNoCopy());
        }
    }
    const int width = mScreen.x, height = mScreen.y;
    const std::vector<uint8_t> drawn = Draw(width, height);
    hud.ClearBatches();
    const std::vector<uint8_t> scene = Draw(width, height);

    const std::string state = mDir.File("hud.state");
    EXPECT_GE(leveltest::WriteSpriteState(state, width, height, mDir.File("scene.ppm"), draws, named), 4)
        << "the HUD's own pictures are drawn";
    leveltest::WritePpm(mDir.File("scene.ppm"), scene, width, height);
    int compared = 0;
    EXPECT_EQ(0, leveltest::CompareWithRasterised(state, drawn, width, height, compared))
        << "pixels off by more than 2";
    // Glyphs are left out of the comparison: with the objective's message and
    // the intro's radio call up, about 79 % of the phone's pixels remain.
    EXPECT_GT(compared, width * height * 75 / 100) << "edges and glyphs aside, the pixels are predicted";
    // The HUD shows: many pixels differ from the scene alone.
    int changed = 0;
    for (size_t i = 0; i < drawn.size(); i += 4) {
        changed += std::abs(int(drawn[i]) - int(scene[i])) + std::abs(int(drawn[i + 1]) - int(scene[i + 1])) > 16;
    }
    EXPECT_GT(changed, width * height / 50) << "the HUD is drawn over the scene";
}

INSTANTIATE_TEST_SUITE_P(Screens, MesaHUD, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Tablet" : "Phone"; });

}  // namespace
