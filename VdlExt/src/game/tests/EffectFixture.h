// A scene on the null GL table with one empty group for the effects, and
// descriptors compiled from text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "GuiResFixture.h"
#include "gfx/CScnGrp.h"
#include "gfx/CVisualDyn.h"

namespace efftest {

class EffectScene : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        if (HasFatalFailure()) return;
        mLevel = std::make_unique<guitest::TextRes>("{ .Childs { } }");
        mGroup = vdl::gfxScnGrp(World()->CreateGroup("Fx", mLevel->Root(), nullptr, false));
        ASSERT_FALSE(mGroup.IsEmpty());
    }
    void TearDown() override {
        mGroup = vdl::gfxScnGrp();
        mLevel.reset();
        gfxtest::GfxScene::TearDown();
    }

    std::unique_ptr<guitest::TextRes> mLevel;
    vdl::gfxScnGrp mGroup;
};

// Positions of the first `quads` quads of a dynamic visual, vertex by vertex.
inline std::vector<float> QuadPositions(const vdl::gfxVisual& visual, uint32_t quads) {
    std::vector<float> out;
    const auto* dyn = static_cast<const vdl::gfx::CVisualDyn*>(visual.Get());
    if (dyn == nullptr) return out;
    for (uint32_t v = 0; v < 4 * quads; ++v) {
        for (int k = 0; k < 3; ++k) out.push_back(dyn->Vertices()[v].mPosition[k]);
    }
    return out;
}

}  // namespace efftest
