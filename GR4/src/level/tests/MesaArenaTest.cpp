// The arena level of the content package drawn by the level's drawer on
// Mesa's OpenGL ES 1.1, against fixtures/arena_frame.py: the generator's
// boxes, textures and fog drawn by the host frame prediction's rasteriser,
// within 2 per channel, object and texel edges left out; and the soldier's
// skinned body held at a sample of its walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "frontend/CEngine.h"
#include "level/CLevel.h"
#include "level/CLevelImpl.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "LevelFixture.h"
#include "MesaPrediction.h"
#include "TestPaths.h"
#include "gal/CRenderAPI.h"
#include "anm/CManager.h"
#include "gfx/CAPI.h"
#include "gfx/CAnimLayer.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxGui.h"
#include "vdltest/RenderTarget.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

constexpr int kSize = 96;
// The crate's place and its switch distance: the high-detail mesh's own
// bounding sphere (radius sqrt 3) over the level's LOD ratio 10 / 80.
const GVec3<float> kCrate(-4.0f, 4.0f, 0.5f);
const float kCrateSwitch = std::sqrt(3.0f) / (10.0f / 80.0f);

using TCells = std::vector<std::vector<std::string>>;

class MesaArena : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        mOnMesa = true;
        LevelFixture::SetUp();
    }
    void TearDown() override {
        if (mArena != nullptr) {
            CLevel(mArena).End();
        }
        LevelFixture::TearDown();
    }
    // The packaged arena, loaded as the loading module loads it, after two
    // frames: the first places the camera at the player's eye, the second
    // moves the scene's cameras there.
    void LoadArena() {
        mArena = LoadPackagedArena();
        ASSERT_NE(mArena, nullptr);
        mArena->OnFrame(0, 1.0f);
        mArena->OnFrame(0, 1.0f);
    }
    // The level's drawers (the engine's GUI) into a `size` square target.
    std::vector<uint8_t> Draw(int size = kSize) {
        // The scene alone: the HUD drawn over it (and its compass arrow
        // pointing at the objective, in the scene) has tests of its own.
        if (CHUD* hud = mArena->GetWorldServices().mHud) {
            hud->ClearBatches();
            hud->mCompass.mArrow.SetEnabled(false);
        }
        // Under the opening fade (opaque at first) the level rests its scene
        // drawers; the scene alone is drawn with them.
        gfxGuiObj(mEngine->mSceneDrawer).Enable(true);
        gfxGuiObj(mEngine->mSceneDrawer2).Enable(true);
        return DrawGui(*mArena, size, size);
    }
    // The player's first-person view's transform, as the prediction takes
    // it; none while its current weapon is hidden (the player is shown from
    // its first tick), as the view shows nothing else.
    std::vector<float> PlayerView() {
        const CEntityState& state = mArena->GetPlayerEntity()->mState;
        const gfxScnObj view = state.GetCharacterObject();
        EXPECT_FALSE(view.IsEmpty()) << "the player's first-person view";
        std::vector<float> rows;
        if (!view.IsEmpty() && state.GetWeaponMesh(state.GetCurrentSlot()).IsVisible()) {
            const GMat3x4<float> m = view.GetFrame().GetTransform();
            rows.assign(m.m, m.m + 12);
        }
        return rows;
    }
    // The prediction for the drawer's render camera looking from `eye` at
    // `target`, with the player's first-person view drawn over it when its
    // transform is given; `extra` goes on the rasteriser's command line (a
    // soldier).
    TCells Predict(const GVec3<float>& eye, const GVec3<float>& target, const std::vector<float>& view = {},
                   int size = kSize, const std::string& extra = "") {
        std::ostringstream from;
        from.precision(9);
        from << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << target.x << ' ' << target.y << ' ' << target.z;
        return PredictFrom(from.str(), view, size, extra);
    }
    // The same from the player's eye at its start as the content places it
    // (the prediction reads the player template), not where the engine put
    // its camera: a camera elsewhere no longer matches.
    TCells PredictAtPlayer(const std::vector<float>& view, int size = kSize, const std::string& extra = "") {
        return PredictFrom("player", view, size, extra);
    }
    TCells PredictFrom(const std::string& from, const std::vector<float>& view, int size, const std::string& extra) {
        const gfx::CScnCam* camera = mEngine->mSceneDrawer.GetRenderCamera().Get();
        EXPECT_NE(camera, nullptr);
        if (camera == nullptr) {
            return {};
        }
        std::ostringstream args;
        args.precision(9);
        args << size << ' ' << from << ' ' << camera->GetFOV(true) << ' ' << camera->GetAspect() << ' '
             << camera->GetNear() << extra;
        for (const float v : view) {
            args << ' ' << v;
        }
        return gfxtest::PredictCellsFrom(std::string(VDL_TEST_SOURCE_DIR) + "/level/tests/fixtures/arena_frame.py",
                                         args.str());
    }
    // Every predicted pixel within 2; at least a third of the pixels predicted.
    void ExpectPrediction(const TCells& cells, const std::vector<uint8_t>& pixels, size_t minColours,
                          int size = kSize) {
        int compared = 0;
        std::vector<std::string> colours;
        EXPECT_EQ(0, gfxtest::ComparePrediction(cells, pixels, size, 2, compared, &colours))
            << "pixels off by more than 2";
        EXPECT_GT(compared, size * size / 3) << "edges aside, the pixels are predicted";
        EXPECT_GE(colours.size(), minColours) << "the textures show";
    }
    // Hides the arena's soldier (body, low body, shadow and weapons), which
    // the first-person view's predictions do not draw.
    void HideSoldier() {
        CEntity soldier = mArena->GetEntities().Find(TEntityName("enemy_soldier1"));
        ASSERT_TRUE(soldier);
        CEntityState& state = soldier.GetState();
        for (int32_t type : {eMeshCharacter, eMeshCharacterLow, eMeshShadow}) {
            gfxScnObj object = state.GetGfxScnObj(type);
            if (!object.IsEmpty()) {
                object.SetVisible(false, true);
            }
        }
        for (uint32_t slot = 0; slot < state.GetWeaponMeshCount(); ++slot) {
            gfxScnObj weapon = state.GetWeaponMesh(int32_t(slot));
            if (!weapon.IsEmpty()) {
                weapon.SetVisible(false, true);
            }
        }
    }
    // The packaged arena past its intro after a tick and its frames, the
    // first-person view at the eye, the soldier hidden.
    void LoadTickedArenaWithoutSoldier() {
        mArena = LoadPackagedArenaPastItsIntro();
        ASSERT_NE(mArena, nullptr);
        mArena->OnTick();
        mArena->OnFrame(33, 1.0f);
        mArena->OnFrame(0, 1.0f);
        ASSERT_NO_FATAL_FAILURE(HideSoldier());
    }
    // The object's base animation: the clip held on one of its `samples`
    // samples (its clock stopped in the sample's middle, rounded down).
    static void HoldOnSample(const gfxScnObj& object, const char* clip, int sample, int samples) {
        anmSourceInfo source;
        source.start = (float(sample) + 0.5f) / float(samples);
        source.speed = 0.0f;
        source.loop = true;
        source.smooth = false;
        const res::CResRef anim = anmManager::GetAnim(resFileId(clip));
        ASSERT_FALSE(anim.IsNull()) << clip;
        object.GetHierarchyAnim().GetBaseAnim().SetAnimation(anim, source);
    }
    // Predicted cells more than 2 off in the drawn pixels, not reported.
    static int Misses(const TCells& cells, const std::vector<uint8_t>& pixels, int size = kSize) {
        int misses = 0;
        for (size_t r = 0; r < cells.size() && r < size_t(size); ++r) {
            for (size_t c = 0; c < cells[r].size() && c < size_t(size); ++c) {
                if (cells[r][c] == "?") continue;
                const unsigned long rgb = std::strtoul(cells[r][c].c_str(), nullptr, 16);
                const int want[3] = {int(rgb >> 16), int(rgb >> 8) & 255, int(rgb & 255)};
                const uint8_t* got = &pixels[((size_t(size) - 1 - r) * size + c) * 4];
                bool same = true;
                for (int k = 0; k < 3; ++k) same = same && std::abs(int(got[k]) - want[k]) <= 2;
                misses += same ? 0 : 1;
            }
        }
        return misses;
    }
    CLevelImpl* mArena = nullptr;
};

TEST_F(MesaArena, PlayerViewMatchesThePrediction) {
    ASSERT_NO_FATAL_FAILURE(LoadArena());
    const GVec3<float> eye = CLevelImplProbe(*mArena).GetCameras().GetPosition();
    // The player's own controller gives the view, from the heading it was
    // placed with.
    const auto* controller = dynamic_cast<const CPlayerController*>(mArena->GetPlayerEntity()->mController);
    ASSERT_NE(controller, nullptr);
    const GVec3<float> forward = controller->mCamera.GetViewDirection();
    EXPECT_NEAR(eye.y, -6.0f, 1e-4f) << "at the player";
    EXPECT_GT(forward.y, 0.99f) << "the player looks north, into the arena";
    // The first-person view as the drawing placed it, the arena seen from
    // the eye the content gives the player.
    const std::vector<uint8_t> pixels = Draw();
    const TCells cells = PredictAtPlayer(PlayerView());
    ExpectPrediction(cells, pixels, 10);
    // The north wall's face stands 15.75 deep, past the fog's start at 8:
    // its mortar (200 192 176) lies a quarter of the way to the fog colour.
    bool fogged = false;
    for (const auto& row : cells) {
        for (const std::string& cell : row) {
            fogged = fogged || cell == "c1c0b8";
        }
    }
    EXPECT_TRUE(fogged) << "the mortar of the north wall, fogged";
}

// Once the level has ticked, the game camera holds the first-person view at
// the eye: the player's rifle shows in the lower right, its barrel towards
// the middle, as the prediction draws it, and the picture differs from the
// arena alone there.
TEST_F(MesaArena, TheFirstPersonRifleShowsAsPredicted) {
    // Twice the side: the rifle's texels are a few pixels wide.
    constexpr int kSide = 2 * kSize;
    ASSERT_NO_FATAL_FAILURE(LoadTickedArenaWithoutSoldier());
    const std::vector<uint8_t> pixels = Draw(kSide);
    const std::vector<float> view = PlayerView();
    ASSERT_EQ(view.size(), 12u) << "the rifle shows once the level has ticked";
    const TCells withRifle = PredictAtPlayer(view, kSide);
    ExpectPrediction(withRifle, pixels, 10, kSide);
    const TCells arenaAlone = PredictAtPlayer({}, kSide);
    ASSERT_EQ(arenaAlone.size(), withRifle.size());
    int rifle = 0, lowerRight = 0;
    for (size_t r = 0; r < withRifle.size(); ++r) {
        for (size_t c = 0; c < withRifle[r].size() && c < arenaAlone[r].size(); ++c) {
            if (withRifle[r][c] != "?" && arenaAlone[r][c] != "?" && withRifle[r][c] != arenaAlone[r][c]) {
                ++rifle;
                lowerRight += (r >= size_t(kSide / 2) && c >= size_t(kSide / 2)) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(rifle, kSide * kSide / 40) << "the rifle covers part of the view";
    EXPECT_GT(lowerRight, rifle / 2) << "mostly in the lower right";
    // The arena's prediction alone misses the rifle's pixels.
    int missed = 0;
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            const std::string& want = arenaAlone[size_t(r)][size_t(c)];
            if (want == "?") continue;
            const unsigned long rgb = std::strtoul(want.c_str(), nullptr, 16);
            const uint8_t* got = &pixels[(size_t(kSide - 1 - r) * kSide + size_t(c)) * 4];
            const int expect[3] = {int(rgb >> 16), int(rgb >> 8) & 255, int(rgb & 255)};
            bool same = true;
            for (int k = 0; k < 3; ++k) same = same && std::abs(int(got[k]) - expect[k]) <= 2;
            missed += same ? 0 : 1;
        }
    }
    EXPECT_GT(missed, kSide * kSide / 40) << "the arena alone does not match where the rifle is drawn";
}

// From just inside the switch distance the crate shows its high-detail
// planks, from just outside its low-detail average; the two predictions
// differ on the crate, and each picture matches its own.
TEST_F(MesaArena, CrateSwitchesDetailAtItsDistance) {
    ASSERT_NO_FATAL_FAILURE(LoadArena());
    const GVec3<float> away = Normalize(GVec3<float>(0.6f, -0.75f, 0.2f));
    std::vector<TCells> predictions;
    for (const float distance : {kCrateSwitch - 0.1f, kCrateSwitch + 0.1f}) {
        SCOPED_TRACE(distance);
        const GVec3<float> eye = kCrate + away * distance;
        CLevelImplProbe(*mArena).GetCameras().SetView(eye, kCrate);
        mArena->GetVisibility().UpdateLODs(eye);
        mArena->GetGfxScene().Update(0.0f);
        predictions.push_back(Predict(eye, kCrate));
        ExpectPrediction(predictions.back(), Draw(), 4);
    }
    ASSERT_EQ(predictions.size(), 2u);
    int differ = 0;
    for (size_t r = 0; r < predictions[0].size() && r < predictions[1].size(); ++r) {
        for (size_t c = 0; c < predictions[0][r].size() && c < predictions[1][r].size(); ++c) {
            const std::string& a = predictions[0][r][c];
            const std::string& b = predictions[1][r][c];
            differ += a != "?" && b != "?" && a != b ? 1 : 0;
        }
    }
    EXPECT_GT(differ, 10) << "the two levels of detail look different";
}

// The fighting ground in the south-east quarter is drawn where the
// generator puts it: the ladder's rails and rungs against the south wall,
// the platform on the wall's top behind it, the low wall of the player's
// cover and the ammunition box. Each view matches the prediction, and the
// prediction with those objects left out does not.
TEST_F(MesaArena, FightingGroundMatchesThePrediction) {
    ASSERT_NO_FATAL_FAILURE(LoadArena());
    ASSERT_NO_FATAL_FAILURE(HideSoldier());
    struct {
        const char* what;
        GVec3<float> eye;
        GVec3<float> target;
        const char* objects;
    } const views[] = {
        {"the ladder, its platform and the low wall", {1.0f, -4.0f, 1.65f}, {6.0f, -8.5f, 1.2f},
         "ladder_south,platform_ladder,wall_cover_fight"},
        {"the ammunition box", {6.5f, -3.5f, 1.65f}, {8.8f, -5.5f, 0.2f}, "ammo_box_fight"},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        CLevelImplProbe(*mArena).GetCameras().SetView(view.eye, view.target);
        mArena->GetVisibility().UpdateLODs(view.eye);
        mArena->GetGfxScene().Update(0.0f);
        const std::vector<uint8_t> pixels = Draw();
        ExpectPrediction(Predict(view.eye, view.target), pixels, 6);
        const int bare = Misses(Predict(view.eye, view.target, {}, kSize, std::string(" without ") + view.objects),
                                pixels);
        EXPECT_GT(bare, kSize * kSize / 30) << "the objects are drawn";
    }
}

// The soldier's body held at a sample of its walk clip (the animator
// removed: no blend, no turn of the head) where the legs swing apart and
// fastest, seen from its side in the open: the skinned body matches the
// prediction that poses and skins the generator's body by the clip's
// curves. The prediction one sample (1/30 s) earlier does not.
TEST_F(MesaArena, SoldierMidWalkMatchesThePrediction) {
    ASSERT_NO_FATAL_FAILURE(LoadArena());
    CEntity soldier = mArena->GetEntities().Find(TEntityName("enemy_soldier1"));
    ASSERT_TRUE(soldier);
    soldier.GetImpl()->RemoveAnimator();
    CEntityState& state = soldier.GetState();
    state.SetVisible(true);
    // The blob shadow and a weapon in the hands are not predicted.
    gfxScnObj shadow = state.GetGfxScnObj(eMeshShadow);
    shadow.SetVisible(false, true);
    for (uint32_t slot = 0; slot < state.GetWeaponMeshCount(); ++slot) {
        gfxScnObj weapon = state.GetWeaponMesh(int32_t(slot));
        weapon.SetVisible(false, true);
    }
    gfxScnObj body = state.GetCharacterObject();
    ASSERT_FALSE(body.IsEmpty());
    const GVec3<float> at(5.0f, 0.0f, 0.0f);
    const numeric::TQuaternion<float> facing(0.0f, 0.0f, -0.70710678f, 0.70710678f);
    body.GetFrame().SetPosRot(GPosQuat<float>(at, facing));
    // The walk's 31 samples; the clock held on sample 4.
    constexpr int kSample = 4;
    ASSERT_NO_FATAL_FAILURE(HoldOnSample(body, "anim/soldier_walk.bin", kSample, 31));
    const GVec3<float> eye(5.0f, -6.0f, 1.0f);
    const GVec3<float> target(5.0f, 0.0f, 0.9f);
    CLevelImplProbe(*mArena).GetCameras().SetView(eye, target);
    mArena->GetVisibility().UpdateLODs(eye);
    mArena->GetGfxScene().Update(0.0f);
    auto placed = [&](int sample) {
        std::ostringstream args;
        args.precision(9);
        args << " soldier " << at.x << ' ' << at.y << ' ' << at.z << ' ' << facing.x << ' ' << facing.y << ' '
             << facing.z << ' ' << facing.w << " walk " << sample;
        return args.str();
    };
    const TCells cells = Predict(eye, target, {}, kSize, placed(kSample));
    const std::vector<uint8_t> pixels = Draw();
    ExpectPrediction(cells, pixels, 10);
    const TCells bare = Predict(eye, target);
    int soldierPixels = 0;
    for (size_t r = 0; r < cells.size() && r < bare.size(); ++r) {
        for (size_t c = 0; c < cells[r].size() && c < bare[r].size(); ++c) {
            soldierPixels += cells[r][c] != "?" && bare[r][c] != "?" && cells[r][c] != bare[r][c] ? 1 : 0;
        }
    }
    EXPECT_GT(soldierPixels, 80) << "the soldier's pixels are predicted and compared";
    const int early = Misses(Predict(eye, target, {}, kSize, placed(kSample - 1)), pixels);
    EXPECT_GT(early, 20)
        << "a sample earlier the legs stand elsewhere";
}

// The "shoot" tag plays the arms' recoil on the first-person view through
// the player's animator. Held at a sample of that clip (the animator
// removed, the clip's clock stopped there), the rifle and the arms show
// where the prediction puts them from the clip's samples; the prediction
// one sample (1/30 s) earlier misses the rifle's pixels, and so does the
// view at rest.
TEST_F(MesaArena, TheRifleRecoilsAsTheFireClipPlacesIt) {
    constexpr int kSide = 2 * kSize;
    ASSERT_NO_FATAL_FAILURE(LoadTickedArenaWithoutSoldier());
    CEntityImpl* player = mArena->GetPlayerEntity();
    auto* controller = dynamic_cast<CPlayerController*>(player->mController);
    ASSERT_NE(controller, nullptr);
    CEntityState& state = player->mState;
    const gfxScnFrame prop = state.GetCharacterObject().GetFrame().FindChild("Prop1", true);
    ASSERT_FALSE(prop.IsEmpty());
    const GVec3<float> rest = prop.GetLocalPos();
    // The eye before the shot: a shot's recoil pitches the view up.
    const GVec3<float> eye = CLevelImplProbe(*mArena).GetCameras().GetPosition();
    const GVec3<float> forward = controller->mCamera.GetViewDirection();
    player->mIntention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName("shoot"), 0};
    float kicked = 0.0f;
    for (int tick = 0; tick < 4; ++tick) {
        mArena->OnTick();
        mArena->OnFrame(33, 1.0f);
        kicked = std::max(kicked, Length(prop.GetLocalPos() - rest));
    }
    EXPECT_GT(kicked, 0.02f) << "the recoil moves the rifle";
    ASSERT_TRUE(player->RemoveAnimator());
    // The shot's ticks may have shown the soldier again.
    ASSERT_NO_FATAL_FAILURE(HideSoldier());
    // The recoil's 7 samples; the clock held on sample 2, past the kick's
    // peak on the way back.
    constexpr int kSample = 2;
    ASSERT_NO_FATAL_FAILURE(HoldOnSample(state.GetCharacterObject(), "anim/fp_fire.bin", kSample, 7));
    // The view is drawn in the player's scene, over the world, which is
    // seen from the eye as it was before the shot.
    CLevelImplProbe(*mArena).GetCameras().SetView(eye, eye + forward);
    gfxScene scene = CLevelImplProbe(*mArena).GetPlayerGfxScene();
    scene.Update(0.0f);
    mArena->GetGfxScene().Update(0.0f);
    const std::vector<uint8_t> pixels = Draw(kSide);
    const std::vector<float> view = PlayerView();
    ASSERT_EQ(view.size(), 12u);
    auto at = [](int sample) { return " arms fp_fire " + std::to_string(sample); };
    ExpectPrediction(PredictAtPlayer(view, kSide, at(kSample)), pixels, 10, kSide);
    EXPECT_GT(Misses(PredictAtPlayer(view, kSide, at(kSample - 1)), pixels, kSide), kSide * kSide / 200)
        << "a sample earlier the rifle stands elsewhere";
    EXPECT_GT(Misses(PredictAtPlayer(view, kSide), pixels, kSide), kSide * kSide / 200)
        << "at rest the rifle stands elsewhere";
}

// A tap on fire with the rifle, which fires through its fire clip: the
// controller sends the "shoot" tag, the arms play the clip and its first
// frame fires one round; the rifle recoils and is back at rest once the
// clip has given way to the idle.
TEST_F(MesaArena, ATappedShotRecoilsTheFirstPersonRifle) {
    ASSERT_NO_FATAL_FAILURE(LoadTickedArenaWithoutSoldier());
    CEntityImpl* player = mArena->GetPlayerEntity();
    auto* controller = dynamic_cast<CPlayerController*>(player->mController);
    ASSERT_NE(controller, nullptr);
    CEntityState& state = player->mState;
    ASSERT_NE(state.GetCurrentWeapon(), nullptr);
    EXPECT_TRUE(SceneWeapon(state.GetCurrentWeapon())->mShootUsingAnimation) << "the rifle fires through the animation";
    const gfxScnFrame prop = state.GetCharacterObject().GetFrame().FindChild("Prop1", true);
    ASSERT_FALSE(prop.IsEmpty());
    const GVec3<float> rest = prop.GetLocalPos();
    const uint32_t loaded = state.GetLoadedBullets();
    controller->mInput.mCommand.fire = CPlayerInput::eFireTapped;
    controller->mInput.mCommand.fireChanged = true;
    float kicked = 0.0f;
    for (int tick = 0; tick < 4; ++tick) {
        mArena->OnTick();
        mArena->OnFrame(33, 1.0f);
        kicked = std::max(kicked, Length(prop.GetLocalPos() - rest));
    }
    EXPECT_EQ(state.GetLoadedBullets() + 1, loaded) << "one round fired";
    EXPECT_GT(kicked, 0.02f) << "the recoil moves the rifle";
    for (int tick = 0; tick < 12; ++tick) {
        mArena->OnTick();
        mArena->OnFrame(33, 1.0f);
    }
    EXPECT_LT(Length(prop.GetLocalPos() - rest), 1e-3f) << "back at rest";
    EXPECT_EQ(state.GetLoadedBullets() + 1, loaded) << "still one round: the tap fired once";
}

// One shot of the player's rifle through the controller's fire input, a
// tick after the tap: on the two frames after the shot's tick exactly one
// of the rifle's flashes shows, at the first-person muzzle, and the picture
// differs from the same frame without it where the recoiling muzzle is; on
// the next frame the flash is gone.
TEST_F(MesaArena, OneShotFlashesAtTheFirstPersonMuzzle) {
    constexpr int kSide = 2 * kSize;
    ASSERT_NO_FATAL_FAILURE(LoadTickedArenaWithoutSoldier());
    auto* controller = dynamic_cast<CPlayerController*>(mArena->GetPlayerEntity()->mController);
    ASSERT_NE(controller, nullptr);
    CEntityState& state = mArena->GetPlayerEntity()->mState;
    const std::vector<TMuzzle>& flashes = CEntityStateProbe(state).GetMuzzles(state.GetCurrentMuzzleClass());
    ASSERT_EQ(flashes.size(), 5u) << "the rifle's five flashes";
    const gfxScnFrame muzzle =
        state.GetWeaponMesh(state.GetCurrentSlot()).GetFrame().FindChild("Helper_WeaponFireA", true);
    ASSERT_FALSE(muzzle.IsEmpty());
    auto shown = [&]() -> const TMuzzle* {
        const TMuzzle* on = nullptr;
        int n = 0;
        for (const TMuzzle& flash : flashes) {
            if (flash.mObject.IsVisible()) {
                on = &flash;
                ++n;
            }
        }
        EXPECT_LE(n, 1) << "one flash at a time";
        return on;
    };
    EXPECT_EQ(shown(), nullptr) << "no flash before the shot";
    const uint32_t loaded = state.GetLoadedBullets();
    controller->mInput.mCommand.fire = CPlayerInput::eFireTapped;
    controller->mInput.mCommand.fireChanged = true;
    // The rifle fires through its fire clip: the tap's tick sends the
    // "shoot" tag, and the clip's first frame fires on the next tick.
    mArena->OnTick();
    mArena->OnFrame(33, 1.0f);
    ASSERT_EQ(state.GetLoadedBullets(), loaded) << "the tap's tick starts the fire clip";
    EXPECT_EQ(shown(), nullptr) << "no flash before the shot";
    mArena->OnTick();
    mArena->OnFrame(33, 1.0f);
    ASSERT_EQ(state.GetLoadedBullets() + 1, loaded) << "one shot fired";
    const TMuzzle* flash = shown();
    ASSERT_NE(flash, nullptr) << "a flash on the shot";
    EXPECT_LT(Length(flash->mObject.GetFrame().GetPos() - muzzle.GetPos()), 1e-4f) << "at the muzzle";
    const std::vector<uint8_t> firing = Draw(kSide);
    gfxScnObj object = flash->mObject;
    object.SetVisible(false, true);
    const std::vector<uint8_t> without = Draw(kSide);
    object.SetVisible(true, true);
    int lit = 0;
    double row = 0.0, column = 0.0;
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            const size_t at = (size_t(kSide - 1 - r) * kSide + size_t(c)) * 4;
            bool differs = false;
            for (int k = 0; k < 3; ++k) differs = differs || std::abs(int(firing[at + k]) - int(without[at + k])) > 2;
            if (differs) {
                ++lit;
                row += r;
                column += c;
            }
        }
    }
    ASSERT_GT(lit, kSide * kSide / 100) << "the flash is drawn";
    // At rest the muzzle stands 1.3 m ahead of the eye, 3 cm right and 5 mm
    // below; the fire clip playing the shot has tipped it up.
    EXPECT_LT(row / lit, kSide / 2 - kSide / 8) << "above the middle of the view";
    EXPECT_NEAR(column / lit, kSide / 2, kSide / 8) << "about the middle of the view";
    mArena->OnFrame(0, 1.0f);
    EXPECT_NE(shown(), nullptr) << "the flash holds for two frames";
    mArena->OnTick();
    mArena->OnFrame(33, 1.0f);
    EXPECT_EQ(shown(), nullptr) << "then it is over";
}

}  // namespace
