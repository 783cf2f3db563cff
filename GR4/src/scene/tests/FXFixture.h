// A headless level (the null GL table) whose effects manager runs on a
// virtual frame clock, with the test's effects table registered as the
// level's own, the recording sound stand-in emptied, the statistics bound to
// a settings store of the test's own, and a
// camera behind the level's camera hook that records its shakes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "sound/CSoundManager.h"
#include "level/CLevelImpl.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"
#include "scene/CWeaponLibrary.h"
#include "scene/ICameraController.h"
#include "GuiResFixture.h"
#include "level/tests/LevelFixture.h"
#include "tests/ProgressRecorders.h"
#include "tests/TestProbes.h"

namespace fxtest {

class RecordingCamera : public vdl::GR4::ICameraController {
public:
    void OnFrame(vdl::GR4::TCameraParameters*, float) override {}
    void OnTick() override {}
    void Begin() override {}
    void Shake(uint32_t strength) override { mShakes.push_back(strength); }
    std::vector<uint32_t> mShakes;
};

// A player standing at (0, -5, 0).
const char* const kPlayerLevel =
    "{ .entities [ { .name me .type player .position <0. -5. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }";

class FXFixture : public leveltest::LevelFixture {
protected:
    using TName = vdl::GR4::CFXManager::TName;

    void TearDown() override {
        EndLevel();
        mTable.reset();
        LevelFixture::TearDown();
    }
    // A loaded level of `level` with `effects` as its own table.
    vdl::GR4::CFXManager& Load(const std::string& effects, const char* level = kPlayerLevel) {
        EndLevel();
        mTable.reset(new guitest::TextRes(effects));
        mNextLevelEffects.push_back(mTable->Root());
        Loaded(level);
        vdl::GR4::CLevelCamerasProbe::SetGameCamera(vdl::GR4::CLevelImplProbe(*mLevel).GetCameras(), &mCamera);
        // The level's opening effect goes; each test starts with no live effect.
        Fx().KillAllEffects();
        mNow = 0;
        vdl::GR4::CSoundManagerProbe(Sounds()).ClearCalls();
        mStats.Bind();
        std::srand(1);
        return Fx();
    }
    vdl::GR4::CFXManager& Fx() { return *mLevel->GetFX(); }
    // One frame `ms` after the last one (the first frame of a manager only
    // starts its clock).
    void Frame(uint32_t ms) {
        mNow += ms;
        Fx().OnFrame(mNow);
    }
    // Frames of `step` milliseconds for `total` milliseconds.
    void Run(uint32_t total, uint32_t step = 33) {
        for (uint32_t t = 0; t < total; t += step) {
            Frame(step);
        }
    }
    static vdl::GR4::CSoundManager& Sounds() { return vdl::GR4::CSingleton<vdl::GR4::CSoundManager>::Get(); }
    static std::vector<std::string> Calls(const std::deque<std::string>& calls) {
        return std::vector<std::string>(calls.begin(), calls.end());
    }
    // The sound id the template plays first.
    uint32_t SoundOf(const char* effect) const {
        return mLevel->GetEffectsLibrary().GetEffect(TName(effect))->mSounds.at(0);
    }
    vdl::GR4::CEntityImpl* Player() const { return mLevel->GetPlayerEntity(); }

    std::unique_ptr<guitest::TextRes> mTable;
    RecordingCamera mCamera;
    progresstest::StatsBinding mStats;
    uint32_t mNow = 0;
};

}  // namespace fxtest
