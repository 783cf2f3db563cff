// A small test level (one player, fog) whose cutscene manager is given
// cutscene text, and the test-only clips of 2 s and 3 s and subtitle files
// of the package ("tests/cutscenes/...").
#pragma once

#include <memory>
#include <string>

#include "level/CLevelImpl.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "scene/cutscenes/CSequence.h"
#include "GuiResFixture.h"
#include "krt/ptable/CPropTable.h"
#include "level/tests/LevelFixture.h"
#include "tests/TestProbes.h"

namespace cutscenetest {

class CutsceneFixture : public leveltest::LevelFixture {
public:
    using TStr = vdl::GR4::CCutScenesMgr::TStr;
    static constexpr const char* kLevel =
        "{ .fog { .color [ 51. 102. 153. 255. ] .start 8. .end 40. .density 0.5 } "
        ".entities [ { .name p .type player } ] }";
    // Shots of 2 s and 3 s over the arena's scenery.
    static constexpr const char* kShot2 =
        "{ .scene @\"levels/arena/arena_scene.bin\" .animation @\"tests/cutscenes/shot_2s.bin\" }";
    static constexpr const char* kShot3 =
        "{ .scene @\"levels/arena/arena_scene.bin\" .animation @\"tests/cutscenes/shot_3s.bin\" }";

    void SetUp() override {
        LevelFixture::SetUp();
        if (!IsSkipped()) {
            Loaded(kLevel);
        }
    }
    void TearDown() override {
        if (mLevel != nullptr) {
            Cutscenes().End();
        }
        mCutsceneText.reset();
        LevelFixture::TearDown();
    }
    vdl::GR4::CCutScenesMgr& Cutscenes() { return mLevel->GetCutSceneManager(); }
    // Initialises the level's manager with these sequence dictionaries.
    bool InitCutscenes(const std::string& sequences) {
        Cutscenes().End();
        mCutsceneText.reset(new guitest::TextRes("{ .cutscenes [ " + sequences + " ] }"));
        return Cutscenes().Init(mLevel.get(), mCutsceneText->Root());
    }
    vdl::GR4::CSequence& TheSequence(unsigned index = 0) {
        return *vdl::GR4::CCutScenesMgrProbe(Cutscenes()).GetSequences().at(index);
    }
    // A sequence "s" of these shots and extra keys.
    static std::string Seq(const std::string& shots, const std::string& extra = "") {
        return "{ .name s .shots [ " + shots + " ] " + extra + " }";
    }

    // The scene drawer's fog switch and parameters.
    bool DrawerFog(vdl::gal::TFogParams* fog = nullptr) const {
        vdl::CPropTable params = mEngine->mSceneDrawer.GetParams();
        const uint32_t on = params.Find(TStr("FogEnabled"), vdl::CPropTypeBuilder<bool>::Type());
        const uint32_t values = params.Find(TStr("FogParams"), vdl::CPropTypeBuilder<vdl::gal::TFogParams>::Type());
        EXPECT_NE(on, vdl::CPropTable::INVALID_PROPERTY);
        EXPECT_NE(values, vdl::CPropTable::INVALID_PROPERTY);
        if (fog != nullptr && values != vdl::CPropTable::INVALID_PROPERTY) {
            *fog = params.GetValue<vdl::gal::TFogParams>(values);
        }
        return on != vdl::CPropTable::INVALID_PROPERTY && params.GetValue<bool>(on);
    }

    std::unique_ptr<guitest::TextRes> mCutsceneText;
};

}  // namespace cutscenetest
