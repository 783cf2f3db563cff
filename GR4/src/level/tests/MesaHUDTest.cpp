// The HUD drawn over the running arena on Mesa's OpenGL ES 1.1, on the phone's
// and the tablet's screens, against fixtures/hud_pixels.py: the sprites the
// HUD handed to its batch, rasterised over the arena's own picture (the scene
// alone, which MesaArena holds to its prediction) with the content
// generator's HUD pictures, sampled linearly; within 2 per channel, sprite
// edges and the fonts' glyphs left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "level/CLevel.h"
#include "level/CLevelImpl.h"
#include "scene/CHUD.h"
#include "scene/THUDLayout.h"
#include "VdlExt/game/GameGlobals.h"
#include "LevelFixture.h"
#include "MesaPrediction.h"
#include "SpritePrediction.h"
#include "TestPaths.h"
#include "krt/time/Clock.h"
#include "scene/tests/HUDStateWriter.h"
#include "scene/tests/HUDStates.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxGui.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "vdltest/RenderTarget.h"
#include "vdltest/TempDir.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// A HUD state beyond walking, set on the arena's HUD.
struct THUDState {
    const char* name;
    bool tablet;
    void (*set)(CHUD& hud, CLevelImpl& arena);
    // Registered sprites the state draws.
    std::vector<int32_t> shows;
};

void AimingThroughTheScope(CHUD& hud, CLevelImpl&) {
    hudtest::AimThroughTheScope(hud);
    hud.Icons().mScopeState = 3;
    hud.Icons().mScopeFlag = false;
    hud.PlayerState().mCrosshairVisible = true;
}

void DrivingATank(CHUD& hud, CLevelImpl&) {
    hudtest::DriveATank(hud);
    // The tank's position display gives way to the radio: the intro's call
    // is let go, so that it shows.
    std::vector<CHUDMessages::TMessage>& messages = hud.Messages().mList;
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [](const CHUDMessages::TMessage& m) {
                                      return m.mKind == CHUDMessages::eMessageAlly ||
                                             m.mKind == CHUDMessages::eMessageInfo;
                                  }),
                   messages.end());
}

void DesignatingAnAirStrike(CHUD& hud, CLevelImpl&) {
    hudtest::DesignateAnAirStrike(hud);
    hud.PlayerState().mChargeTotal = 90;
    hud.PlayerState().mChargeRemaining = 30;
}

// The match panel, the kill feed and, through the level's camera, name tags
// and objective markers placed where the camera looks: a teammate ahead, an
// enemy just targeted, a marker on screen and one right of it.
void InAMatch(CHUD& hud, CLevelImpl& arena) {
    hud.SetMultiplayer(true);
    THUDTextSprite texts[8];
    const char* const words[8] = {"2", "Sable:", "7", "1", "Wren:", "9", "4:05", "9/20"};
    for (int i = 0; i < 8; ++i) {
        CHUDProbe::Texts(hud).Create(&texts[i], 5, words[i], GVec2<int>(420, 64));
    }
    const auto rank = [&texts](CHUDMatch::TMPRanking& ranking, int first, uint32_t position) {
        ranking.mRank = texts[first].mDesc;
        ranking.mName = texts[first + 1].mDesc;
        ranking.mScore = texts[first + 2].mDesc;
        ranking.mNameSize = GVec2<int>(int(texts[first + 1].mDesc.mWidth), 20);
        ranking.mLastRank = position;
        ranking.mBlink.mAlpha = 1.0f;
    };
    rank(hud.Match().mMyRanking, 0, 2);
    rank(hud.Match().mOtherRanking, 3, 1);
    hud.Match().mLimit.mTimeText = texts[6].mDesc;
    hud.Match().mLimit.mKillsText = texts[7].mDesc;
    const gfx::CScnCam* camera = CLevelImplProbe(arena).GetCamera().Get();
    ASSERT_NE(camera, nullptr);
    // World points of the view's normalised device coordinates: the places
    // follow the camera wherever the level puts the eye.
    const auto at = [camera](float x, float y) { return camera->UnProject(GVec3<float>(x, y, 0.9f)); };
    hud.Match().AddPlayer(3, "Wren", at(0.3f, 0.2f), true);
    hud.Match().AddPlayer(4, "Sable", at(-0.45f, 0.35f), false);
    for (uint32_t id : {3u, 4u}) {
        hud.Match().mPlayers[id].mVisible = true;
        hud.Match().mPlayers[id].mTicksVisible = 20;
        hud.Match().mPlayers[id].mAlpha = 1.0f;
    }
    hud.Markers().ClearObjectiveMarkers();
    hud.Markers().AddObjectiveMarker(CHUD::TName("ahead"), at(-0.2f, -0.3f), true);
    hud.Markers().AddObjectiveMarker(CHUD::TName("right"), at(1.8f, 0.1f), true);
    hud.Markers().mObjectiveMarkers[0].mDistance = 5;
    hud.Markers().mObjectiveMarkers[1].mDistance = 0;
}

// The squad ally's portrait and life bar, the ally half hurt, as the player
// controller feeds them when the level has an ally.
void WithAnAlly(CHUD& hud, CLevelImpl&) {
    hud.ShowIcon(CHUDIcons::eIconAllyHealth);
    hud.Icons().SetAllyLife(0.5f);
}

void PrintTo(const THUDState& state, std::ostream* out) { *out << state.name; }

const THUDState kStates[] = {
    // The scope's picture.
    {"AimingThroughTheScope", false, AimingThroughTheScope, {11}},
    // The tank's body and cannon, its sight over the screen.
    {"DrivingATankOnTablet", true, DrivingATank, {45, 46}},
    // The designator's frame and its locked target.
    {"DesignatingAnAirStrike", false, DesignatingAnAirStrike, {11, 22}},
    // The objective's arrow and mark, the skull of the kill limit.
    {"InAMatchWithNameTagsAndMarkersOnTablet", true, InAMatch, {18, 19, 41}},
    // The ally's portrait over its life bar.
    {"WithAHalfHurtAlly", false, WithAnAlly, {}},
    {"WithAHalfHurtAllyOnTablet", true, WithAnAlly, {}},
};

class MesaHUDScreen : public leveltest::LevelFixture {
protected:
    void SetUpScreen(bool tablet) {
        mOnMesa = true;
        gIpadVersion = tablet;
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
            if (mArena->GetCutscenes().IsHolding()) {
                mArena->GetCutscenes().Skip(now);
            }
        }
    }
    std::vector<uint8_t> Draw(int width, int height) { return DrawGui(*mArena, width, height); }
    // The screen with the HUD's batch, then the scene alone.
    void DrawWithAndWithoutTheHud(CHUD& hud, std::vector<uint8_t>& drawn, std::vector<uint8_t>& scene) {
        drawn = Draw(mScreen.x, mScreen.y);
        hud.ClearBatches();
        scene = Draw(mScreen.x, mScreen.y);
    }
    // The content generator's picture name of each of the HUD's textures.
    static std::map<const void*, std::string> PictureNames(const CHUD& hud);
    CLevelImpl* mArena = nullptr;
    vdltest::TempDir mDir;
};

class MesaHUD : public MesaHUDScreen, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override { SetUpScreen(GetParam()); }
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

std::map<const void*, std::string> MesaHUDScreen::PictureNames(const CHUD& hud) {
    std::map<const void*, std::string> named;
    named[hud.Batch().mWhiteTexture.GetConst()] = "white";
    for (const CHUD::TSprite& sprite : hud.mRegistry.mSprites) {
        if (sprite.mDesc.mTexture) {
            named[sprite.mDesc.mTexture.GetConst()] = PictureName(sprite.mFile.GetFullNameNoCopy());
        }
    }
    return named;
}

// The draw of the picture `name`, or the number of draws when none is.
size_t DrawOfPicture(const std::vector<vdltest::TSpriteDraw>& draws, const std::map<const void*, std::string>& named,
                     const char* name) {
    for (size_t i = 0; i < draws.size(); ++i) {
        const auto found = named.find(draws[i].mTexture);
        if (found != named.end() && found->second == name) {
            return i;
        }
    }
    return draws.size();
}

// Two seconds into the arena, with the objective's message up: the HUD's
// frame over the scene, pixel for pixel as the rasteriser draws the
// batch's quads over the scene drawn alone.
TEST_P(MesaHUD, FrameOverTheArenaMatchesTheRasterisedSprites) {
    ASSERT_NO_FATAL_FAILURE(RunArena(60));
    CHUD& hud = *mArena->GetWorldServices().mHud;
    const std::vector<vdltest::TSpriteDraw> draws = vdltest::CRecordingSpriteBatch(hud.Batch().mSpriteBatch).Draws();
    ASSERT_GT(draws.size(), 10u) << "the HUD draws its controls and panels";
    std::map<const void*, std::string> named = PictureNames(hud);
    const int width = mScreen.x, height = mScreen.y;

    // The rounds display: the rifle's picture where the layout's "RoundsAmmo"
    // puts it, then the separator, the clip's and the spare rounds' three
    // digits each, the grenade and its count's two digits, all of them
    // wholly on the screen.
    const size_t rifle = DrawOfPicture(draws, named, "ammo_rifle");
    ASSERT_LT(rifle + 10, draws.size()) << "the rounds display shows the rifle and its counts";
    const float X = float(hud.mControls.mLayoutPos[16].x), Y = float(hud.mControls.mLayoutPos[16].y);
    const float w = draws[rifle].mSize.x;
    const vdl::GR4::THUDLayout::TRounds& rounds = hud.Layout().rounds;
    EXPECT_FLOAT_EQ(draws[rifle].mPosition.x, X + rounds.iconCentre[0] - w / 2.0f + rounds.iconShift.x)
        << "centred where the device's table puts it";
    EXPECT_FLOAT_EQ(draws[rifle].mPosition.y, Y + rounds.iconShift.y);
    EXPECT_EQ(named[draws[rifle + 8].mTexture], "grenade") << "the grenade follows the rounds";
    for (size_t i = rifle; i <= rifle + 10; ++i) {
        for (const auto& corner : draws[i].mCorners) {
            EXPECT_TRUE(corner.mPosition.x >= 0.0f && corner.mPosition.x <= float(width) &&
                        corner.mPosition.y >= 0.0f && corner.mPosition.y <= float(height))
                << "draw " << i - rifle << " of the rounds display at " << corner.mPosition.x << ", "
                << corner.mPosition.y;
        }
    }

    std::vector<uint8_t> drawn, scene;
    DrawWithAndWithoutTheHud(hud, drawn, scene);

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

class MesaHUDStates : public MesaHUDScreen, public testing::WithParamInterface<THUDState> {
protected:
    void SetUp() override { SetUpScreen(GetParam().tablet); }
};

// Two seconds into the arena the HUD is put into another state and drawn
// once: the pixels on Mesa against the HUD frame model's own sprites for
// that state (not the batch's), rasterised over the scene drawn alone. The
// model's frame with one sprite left out, or one moved by a few pixels,
// no longer matches.
TEST_P(MesaHUDStates, FrameOverTheArenaMatchesTheModel) {
    ASSERT_NO_FATAL_FAILURE(RunArena(60));
    CHUD& hud = *mArena->GetWorldServices().mHud;
    EXPECT_EQ(hud.Markers().GetCamera().Get(), CLevelImplProbe(*mArena).GetCamera().Get())
        << "the HUD projects through the level's camera";
    ASSERT_NO_FATAL_FAILURE(GetParam().set(hud, *mArena));

    hudtest::HUDStateWriter writer;
    const std::string hudState = mDir.File("hud.state");
    writer.Write(hud, false, false, 33, hudState);
    hud.ClearBatches();
    hud.mLastRenderTime = krt::time::GetCurrentMili() - 33u;
    hud.Render(false, false);
    const std::vector<vdltest::TSpriteDraw> draws = vdltest::CRecordingSpriteBatch(hud.Batch().mSpriteBatch).Draws();
    std::string output;
    EXPECT_EQ(writer.CompareWithModel(hudState, mDir.File("hud.drawn"), draws, output), 0) << output;
    std::vector<int32_t> shows = GetParam().shows;
    if (hud.PlayerState().mAimOverlaySprite >= 0) {
        shows.push_back(hud.PlayerState().mAimOverlaySprite);  // the vehicle's sight
    }
    for (const int32_t id : shows) {
        const void* texture = hud.mRegistry.mSprites[size_t(id)].mDesc.mTexture.GetConst();
        EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                                [texture](const vdltest::TSpriteDraw& d) { return d.mTexture == texture; }))
            << "sprite " << id << " is drawn";
    }
    if (CHUDProbe(hud).IsMultiplayer()) {
        for (const auto& tag : hud.Match().mPlayers) {
            const void* texture = tag.second.mName.mTexture.GetConst();
            EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                                    [texture](const vdltest::TSpriteDraw& d) { return d.mTexture == texture; }))
                << "the name tag of player " << tag.first;
        }
    }

    std::map<const void*, std::string> named = PictureNames(hud);
    const int width = mScreen.x, height = mScreen.y;
    std::vector<uint8_t> drawn, scene;
    DrawWithAndWithoutTheHud(hud, drawn, scene);
    leveltest::WritePpm(mDir.File("scene.ppm"), scene, width, height);

    const std::string state = mDir.File("model.state");
    leveltest::WriteModelState(state, width, height, mDir.File("scene.ppm"), writer.Textures(), named, hudState);

    // The two sprites of the HUD's own pictures that change the most
    // pixels of the scene within their quads: one left out, the other moved.
    std::vector<std::pair<int, size_t>> pictures;
    for (size_t i = 0; i < draws.size(); ++i) {
        const vdltest::TSpriteDraw& d = draws[i];
        const auto found = named.find(d.mTexture);
        if (found == named.end() || found->second == "white") {
            continue;
        }
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const auto& corner : d.mCorners) {
            x0 = std::min(x0, corner.mPosition.x);
            y0 = std::min(y0, corner.mPosition.y);
            x1 = std::max(x1, corner.mPosition.x);
            y1 = std::max(y1, corner.mPosition.y);
        }
        int changed = 0;
        for (int y = std::max(0, int(y0)); y < std::min(height, int(y1)); ++y) {
            for (int x = std::max(0, int(x0)); x < std::min(width, int(x1)); ++x) {
                const size_t k = (size_t(height - 1 - y) * width + x) * 4;
                changed += std::abs(int(drawn[k]) - int(scene[k])) + std::abs(int(drawn[k + 1]) - int(scene[k + 1])) +
                               std::abs(int(drawn[k + 2]) - int(scene[k + 2])) >
                           24;
            }
        }
        pictures.emplace_back(-changed, i);
    }
    ASSERT_GE(pictures.size(), 2u);
    std::sort(pictures.begin(), pictures.end());
    std::vector<std::pair<std::string, size_t>> changes = {
        {"drop " + std::to_string(pictures[0].second) + "\n", pictures[0].second},
        {"move " + std::to_string(pictures[1].second) + " 5 3\n", pictures[1].second}};
    // On foot the rounds display's rifle too, left out and moved.
    const size_t rifle = DrawOfPicture(draws, named, "ammo_rifle");
    EXPECT_EQ(rifle < draws.size(), hud.PlayerState().mAmmoDisplayKind == 0) << "the rifle's picture shows with the rounds";
    if (rifle < draws.size()) {
        changes.emplace_back("drop " + std::to_string(rifle) + "\n", rifle);
        changes.emplace_back("move " + std::to_string(rifle) + " 5 3\n", rifle);
    }
    // The model's state and each change of it, rasterised in one run.
    std::vector<std::string> states = {state};
    for (size_t i = 0; i < changes.size(); ++i) {
        states.push_back(mDir.File("model-" + std::to_string(i + 1) + ".state"));
        leveltest::WriteModelState(states.back(), width, height, mDir.File("scene.ppm"), writer.Textures(), named,
                                   hudState, changes[i].first);
    }
    int compared = 0;
    const std::vector<int> off = leveltest::CompareEachWithRasterised(states, drawn, width, height, compared);
    ASSERT_EQ(off.size(), states.size());
    EXPECT_EQ(0, off[0]) << "pixels off by more than 2";
    EXPECT_GT(compared, width * height * 6 / 10) << "edges and glyphs aside, the pixels are predicted";
    for (size_t i = 0; i < changes.size(); ++i) {
        const std::string& change = changes[i].first;
        const size_t changed = changes[i].second;
        EXPECT_GT(off[i + 1], 20) << change << named[draws[changed].mTexture] << " at "
                                  << draws[changed].mPosition.x << ", " << draws[changed].mPosition.y;
    }
    writer.Clear();
}

INSTANTIATE_TEST_SUITE_P(HUD, MesaHUDStates, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<THUDState>& info) { return std::string(info.param.name); });

}  // namespace
