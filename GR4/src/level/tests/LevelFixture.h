// A front end on the null GL table (so the graphics library, scenes and
// scene objects exist without a picture), or on Mesa's OpenGL ES 1.1 for
// fixtures that set mOnMesa, and levels built from resource text or files,
// loaded step by step as the loading module does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/tests/FrontEndFixture.h"
#include "level/CLevelImpl.h"
#include "level/CSceneParser.h"
#include "CEglHeadlessLayer.h"
#include "GuiResFixture.h"
#include "sal/display/iPhone/GLLayer.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"
#include "vdltest/RenderTarget.h"
#include "gfx/CAPI.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxGui.h"
#include "krt/input/TInputEvent.h"
#include "TestProbes.h"

namespace leveltest {

// A touch as the engine delivers it to the level: reference coordinates in
// fx and fy.
inline void Touch(vdl::GR4::CLevelImpl& level, vdl::krt::input::EMouseEventType kind, float x, float y,
                  uintptr_t id) {
    vdl::krt::input::TInputEvent event;
    event.mMouse = vdl::krt::input::MakeMouseEvent(kind, int32_t(x), int32_t(y), 1, 1, id);
    event.mMouse.mFX = x;
    event.mMouse.mFY = y;
    level.ProcessInput(event);
}

class LevelFixture : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        if (mOnMesa) {
            if (vdltest::MesaLayer() == nullptr) {
                GTEST_SKIP() << "no surfaceless OpenGL ES 1.1 context from Mesa";
            }
            mLayer = std::make_unique<vdltest::gl::CTableLayer>(vdltest::MesaLayer(), &vdltest::MesaLayer()->Functions());
        } else {
            vdltest::gl::SetNullRenderbufferSize(320, 480);
            mLayer = std::make_unique<vdltest::gl::CTableLayer>(nullptr, &vdltest::gl::NullTable());
        }
        vdl::sal::gAEGLLayer = mLayer.get();
        FrontEndFixture::SetUp();
        Start();
    }
    void TearDown() override {
        EndLevel();
        FrontEndFixture::TearDown();
        vdl::sal::gAEGLLayer = nullptr;
    }
    // A level of that description, initialised and loading; nothing loaded yet.
    vdl::GR4::CLevelImpl& NewLevel(const std::string& text,
                                   vdl::GR4::ELevelLoadType type = vdl::GR4::eLoadNewGame) {
        EndLevel();
        mText.reset(new guitest::TextRes(text));
        mLevel.reset(new vdl::GR4::CLevelImpl(vdl::GR4::CLevel::TStr("test")));
        mLevel->Init(*mEngine, vdl::GR4::CEngineProbe(*mEngine).GetHudResources(), type);
        // As a level file's "level_effects": read before the level loads.
        for (const vdl::res::CResLock& table : mNextLevelEffects) {
            mLevel->GetEffectsLibrary().ParseEffectsTable(table, nullptr, mLevel->GetWeaponTable());
        }
        mNextLevelEffects.clear();
        mLevel->Load(mText->Root());
        return *mLevel;
    }
    // Effect tables the next level NewLevel makes reads into its own effects
    // (the caller keeps their text alive as long as that level).
    std::vector<vdl::res::CResLock> mNextLevelEffects;
    // The LoadStep calls until one reports completion (at most 1000).
    unsigned LoadAll() {
        for (unsigned calls = 1; calls <= 1000; ++calls) {
            if (mLevel->LoadStep()) {
                return calls;
            }
        }
        return 0;
    }
    vdl::GR4::CLevelImpl& Loaded(const std::string& text, vdl::GR4::ELevelLoadType type = vdl::GR4::eLoadNewGame) {
        NewLevel(text, type);
        EXPECT_NE(LoadAll(), 0u) << "the level loads";
        return *mLevel;
    }
    // One level frame of `ms` milliseconds; the engine clock moves on with
    // it, so what the HUD times by that clock (its fades) runs with the frames.
    void Frame(int ms = 33) {
        frontendtest::ClockNanoseconds() += uint64_t(ms) * 1000000u;
        mLevel->OnFrame(ms, 0.0f);
    }
    void EndLevel() {
        if (mLevel != nullptr) {
            mLevel->End();
            mLevel.reset();
        }
        mText.reset();
    }
    // The packaged arena, loaded as the loading module loads it, with the
    // weapons of `weapons` (null: a table of its own); the caller ends it.
    // Null (with a failure) when it does not load.
    vdl::GR4::CLevelImpl* LoadPackagedArena(vdl::GR4::CWeaponLibrary* weapons = nullptr) {
        vdl::GR4::CLevel level = vdl::GR4::CLevel::CreateLevel(
            *mEngine, vdl::GR4::CEngineProbe(*mEngine).GetHudResources(), vdl::resFileId("levels/arena/arena.bin"), vdl::GR4::eLoadNewGame, weapons);
        vdl::GR4::CLevelImpl* arena = level.Get();
        EXPECT_NE(arena, nullptr);
        bool done = false;
        for (int calls = 0; arena != nullptr && calls < 1000 && !done; ++calls) {
            done = arena->LoadStep();
        }
        EXPECT_TRUE(done) << "the arena loads";
        return arena;
    }
    // The packaged arena loaded and ticked past its intro cutscene, which its
    // script launches within its first ticks and which is skipped here.
    vdl::GR4::CLevelImpl* LoadPackagedArenaPastItsIntro() {
        vdl::GR4::CLevelImpl* arena = LoadPackagedArena();
        for (int tick = 0; arena != nullptr && tick < 10 && !arena->GetCutscenes().IsHolding(); ++tick) arena->OnTick();
        EXPECT_TRUE(arena != nullptr && arena->GetCutscenes().IsHolding()) << "the arena's intro holds it";
        if (arena != nullptr && arena->GetCutscenes().IsHolding()) arena->GetCutscenes().Skip(0);
        return arena;
    }
    // The engine's GUI (the level's drawers and layers) into a width x height
    // target through the level's camera; RGBA, bottom row first.
    std::vector<uint8_t> DrawGui(vdl::GR4::CLevelImpl& level, int width, int height) {
        vdl::gfx::CScnCam* camera = vdl::GR4::CLevelImplProbe(level).GetCamera().Get();
        vdl::GMat4x4<float> projection;
        vdl::GMat3x4<float> world2Cam;
        camera->GetProj(projection);
        camera->GetWorld2Cam(world2Cam);
        vdl::gfxGui gui(mEngine->mGraphics.Get()->GetGui());
        return vdltest::RenderToTarget(*mEngine->mGraphics.Get()->GetRenderAPI(), width, height, projection,
                                       world2Cam, [&] { EXPECT_TRUE(gui.Render()); });
    }
    // A static box of half size `half` at `at` in the level's entity world;
    // destroyed with the level.
    static void AddWall(vdl::GR4::CLevelImpl& level, const vdl::GVec3<float>& at, const vdl::GVec3<float>& half) {
        vdl::phyGeom wall = level.GetEntityPhyWorld().CreateGeomBox(half, vdl::GPosQuat<float>(),
                                                                    vdl::GPosQuat<float>(), 0);
        wall.SetPQ(vdl::GPosQuat<float>(at, vdl::numeric::TQuaternion<float>(0, 0, 0, 1)));
        level.AddStaticGeom(wall);
    }
    // Boxes 2 x 2 x 2 with their bottom face at z = 0 and these centres,
    // parsed as the level's collision nodes: logic-map areas by their names
    // ("FX_Trigger_...", "FX_...(effect)", ...).
    struct TSceneBox {
        const char* name;
        float x, y;
    };
    static void ParseSceneBoxes(vdl::GR4::CLevelImpl& level, const std::vector<TSceneBox>& boxes) {
        std::string primitives;
        std::string frames;
        for (const TSceneBox& b : boxes) {
            char text[400];
            std::snprintf(text, sizeof(text), ".'%s' { .type box .properties { .Width 2. .Length 2. .Height 2. } } ",
                          b.name);
            primitives += text;
            std::snprintf(text, sizeof(text), ".'%s' { .world { .position <%.4f %.4f 0.> } } ", b.name, double(b.x),
                          double(b.y));
            frames += text;
        }
        guitest::TextRes file("{ .primitives { " + primitives + "} .staticframe { " + frames + "} }");
        vdl::GR4::CSceneParser parser(&level, nullptr, vdl::res::CResLock());
        parser.ParseCollision(level.GetPhyWorld(), level.GetLogicWorld(), file.Root());
        level.GetLogicMap().NotifyParsingFinished();
    }
    // The arena's scenery: 13 children.
    static std::string ArenaScene() { return "levels/arena/arena_scene.bin"; }

    bool mOnMesa = false;  // set by fixtures that draw on Mesa before SetUp
    std::unique_ptr<vdltest::gl::CTableLayer> mLayer;
    std::unique_ptr<guitest::TextRes> mText;
    std::unique_ptr<vdl::GR4::CLevelImpl> mLevel;
};

}  // namespace leveltest
