// The cull phase on random scenes: every visible object that is not
// cullable, and every visible cullable one with a box corner inside the
// frustum (tested in double), is returned; hidden frames, cameras and
// dummies never are.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <random>

#include "GfxSceneFixture.h"
#include "gfx/CCullPhase.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxScnFrame.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

// Checks the cull phase against an independent frustum test. Each scene fills a fresh spatial
// index with random frames, sorts them into those the phase must return and those it must not,
// runs the phase and looks both lists up in the result. Frames that fit neither list may go either
// way.
class CullPhase : public gfxtest::GfxScene {};

TEST_F(CullPhase, RandomScenesReturnWhatMeetsTheFrustum) {
    std::mt19937 rng(2606);
    std::uniform_real_distribution<float> coord(-40.0f, 40.0f), size(0.1f, 4.0f);
    const glm::dmat4 proj = glm::perspective(glm::radians(60.0), 1.5, 1.0, 60.0);
    const glm::dmat4 view = glm::lookAt(glm::dvec3(0, -30, 5), glm::dvec3(0, 0, 0), glm::dvec3(0, 0, 1));
    const glm::dmat4 clip = proj * view;
    GMat4x4<float> world2View;
    // glm indexes a matrix by column first, so element (r, c) is read as clip[c][r]. Without the
    // swap the phase would get the transposed matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) world2View(r, c) = float(clip[c][r]);
    auto inside = [&](const glm::dvec3& p) {
        const glm::dvec4 q = clip * glm::dvec4(p, 1.0);
        // A point behind the camera has a negative w and is rejected first. The comparisons are
        // strict, so a corner exactly on a plane requires nothing.
        return q.w > 0 && std::fabs(q.x) < q.w && std::fabs(q.y) < q.w && std::fabs(q.z) < q.w;
    };
    auto objectRes = gfxtest::ResFromText("{ .Type Object }");
    ASSERT_TRUE(objectRes);
    // One phase serves all the scenes, so a result that kept entries from an earlier run would
    // show up here.
    gfx::CCullPhase phase;
    int culledAway = 0, culledIn = 0;
    for (int scene = 0; scene < 20; ++scene) {
        SCOPED_TRACE(scene);
        gfx::CSpatialMgr index;
        std::vector<dtl::CRefPtr<gfx::CScnFrame>> frames;
        std::vector<const gfx::CScnFrame*> required, forbidden;
        for (int i = 0; i < 60; ++i) {
            // Kinds 0 to 5 are objects, 6 is a camera and 7 a dummy, so about three quarters of
            // the frames are objects.
            const int kind = int(rng() % 8);
            const V3 pos(coord(rng), coord(rng) + 20.0f, coord(rng) * 0.25f);
            const uint32_t flags = (rng() % 4 != 0 ? gfx::CScnFrame::kVisible : 0u) |
                                   (rng() % 3 != 0 ? gfx::CScnFrame::kCullable : 0u);
            gfx::CScnFrame* frame = nullptr;
            if (kind < 6) {
                gfx::CScnObj* object = World()->CreateObject("o", res::CResLock(objectRes.get()), nullptr, false);
                frame = object;
                frames.emplace_back(frame);  // held before any handle comes and goes
                const V3 lo(-size(rng), -size(rng), -size(rng)), hi(size(rng), size(rng), size(rng));
                gfxScnObj(object).AddVisual("v", BoxVisual(lo, hi));
                bool meets = false;
                for (int corner = 0; corner < 8; ++corner) {
                    // Bits 0, 1 and 2 of the corner number pick hi or lo for x, y and z: corner 5
                    // is hi.x, lo.y, hi.z. Adding pos is enough because the frame is only moved,
                    // not turned.
                    const glm::dvec3 p(double(pos.x) + (corner & 1 ? hi.x : lo.x), double(pos.y) + (corner & 2 ? hi.y : lo.y),
                                       double(pos.z) + (corner & 4 ? hi.z : lo.z));
                    meets = meets || inside(p);
                }
                // A visible cullable object with no corner inside goes into neither list: a large
                // box can cross the frustum with all its corners outside, so returning it is not
                // wrong.
                if ((flags & gfx::CScnFrame::kVisible) && (!(flags & gfx::CScnFrame::kCullable) || meets))
                    required.push_back(frame);
            } else if (kind == 6) {
                frame = World()->CreateCamera("c", res::CResLock(), nullptr, false);
                frames.emplace_back(frame);
            } else {
                frame = World()->CreateDummy("d", res::CResLock(), nullptr, false);
                frames.emplace_back(frame);
            }
            frame->mFlags = flags;
            gfxScnFrame(frame).SetLocalPos(pos);
            if (!(flags & gfx::CScnFrame::kVisible) || kind >= 6) forbidden.push_back(frame);
            index.RegisterFrame(frame);
            if (kind < 6) frame->UpdateSpatial(true);
        }
        index.Update();
        phase.Execute(&index, world2View);
        const auto& result = phase.GetResult();
        auto has = [&](const gfx::CScnFrame* f) { return std::find(result.begin(), result.end(), f) != result.end(); };
        for (const gfx::CScnFrame* f : required) EXPECT_TRUE(has(f)) << "a visible object meeting the frustum";
        for (const gfx::CScnFrame* f : forbidden) EXPECT_FALSE(has(f)) << "hidden, camera or dummy, type " << f->GetType();
        for (const auto& f : frames) {
            const bool cullableObject = f->GetType() == gfx::CScnFrame::eObject &&
                                        (f->mFlags & gfx::CScnFrame::kVisible) && (f->mFlags & gfx::CScnFrame::kCullable);
            if (cullableObject) (has(f.Get()) ? culledIn : culledAway)++;
        }
        // The vector of frames is destroyed before the index, being declared after it, so the
        // frames are unregistered while both still exist.
        for (dtl::CRefPtr<gfx::CScnFrame>& f : frames) index.UnregisterFrame(f.Get());
    }
    // These two counts keep the test from passing idly: a phase that returned every visible object
    // would satisfy the checks above but leave culledAway at 0.
    EXPECT_GT(culledIn, 20) << "the scenes put cullable objects in view";
    EXPECT_GT(culledAway, 20) << "and out of it";
    // With no index the phase must still empty its result instead of leaving the last scene's
    // frames in it.
    phase.Execute(nullptr, world2View);
    EXPECT_TRUE(phase.GetResult().empty());
}

}  // namespace
