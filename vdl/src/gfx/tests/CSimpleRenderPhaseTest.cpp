// The simple render phase: the split by pass and its counters, the exact
// target calls for its viewports on the recording target, and the blended
// batch ids (layer order, farthest first, the scale hint, the clamped key).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "RecordingTarget.h"
#include "gfx/CScnObj.h"
#include "gfx/CSimpleRenderPhase.h"
#include "krt/stats/Stats.h"
#include "res/CResLock.h"

using namespace vdl;
using Lines = std::vector<std::string>;
using TName = krt::HashString<krt::CHStrMgrNS>;

namespace {

// Drives the simple render phase against a recording target, so the tests can compare its lists,
// counters and logged calls with exact values. Object() writes the pass mask and flags straight
// into the object, which leaves the split to depend on chosen bits rather than on visuals. It
// returns a raw pointer while mObjects holds the reference, so the pointer is for use before
// TearDown clears that list. The blended id test needs none of this, since Compose and Key are
// static and work on plain numbers.
class SimpleRenderPhase : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the code would go on to use mRender after a failed setup.
        if (HasFatalFailure()) return;
        mRecording.reset(vdltest::CRecordingTarget::Create(mRender.get()));
        ASSERT_TRUE(mRecording);
    }
    void TearDown() override {
        // The objects and the recording target, which was built on mRender, go before the base
        // class takes the scene down.
        mObjects.clear();
        mRecording.reset();
        gfxtest::GfxScene::TearDown();
    }
    // An object with no visuals whose pass mask is `passes`.
    gfx::CScnObj* Object(uint32_t passes, uint32_t flags = gfx::CScnFrame::kVisible) {
        mObjects.emplace_back(World()->CreateObject("o", res::CResLock(), nullptr, false));
        gfx::CScnObj* object = static_cast<gfx::CScnObj*>(mObjects.back().Get());
        object->mStale = false;
        // Bit i stands for the pass whose mIndex is i: 0b101 puts the object in passes 0 and 2.
        object->mPasses = passes;
        object->mFlags = flags;
        return object;
    }
    int Stat(const char* name) { return krt::stat_get<int>(krt::Stats_FindOrCreate<int>("RenderService", name)); }

    std::unique_ptr<vdltest::CRecordingTarget> mRecording;
    std::vector<dtl::CRefPtr<gfx::CScnFrame>> mObjects;
};

TEST_F(SimpleRenderPhase, SplitByPassAndCounters) {
    gfx::CSimpleRenderPhase phase;
    // Indexes 0 to 2 match the low mask bits used below, while 40 lies past the 32 bits that
    // Object() accepts.
    const galPass opaque(TName("O"), 0), test(TName("T"), 1), blend(TName("B"), 2), far(TName("Far"), 40);
    gfx::CScnObj* both = Object(0b101);
    gfx::CScnObj* tested = Object(0b010);
    gfx::CScnObj* none = Object(0);
    gfx::CScnObj* all = Object(0b111);
    gfx::CScnFrame* camera = World()->CreateCamera("cam", res::CResLock(), nullptr, false);
    mObjects.emplace_back(camera);
    const gfx::CScnFrame* frames[] = {both, camera, tested, none, all};
    // The counters are shared by name and may already hold counts, so the checks below compare
    // differences with these values.
    const int before[3] = {Stat("Obj_Opaques"), Stat("Obj_Transp"), Stat("Obj_TyO")};
    // The result counts objects, not extra entries: `all` sits in three lists yet adds one, and
    // `tested`, in a single list, adds nothing.
    EXPECT_EQ(phase._split(opaque, test, blend, dtl::TBaseStrideIterator::Of(const_cast<gfx::CScnFrame**>(frames), 5)),
              2u) << "both and all are opaque and in another list";
    EXPECT_EQ(phase.GetOpaques(), (std::vector<gfx::CScnObj*>{both, all}));
    EXPECT_EQ(phase.GetTests(), (std::vector<gfx::CScnObj*>{tested, all}));
    EXPECT_EQ(phase.GetBlends(), (std::vector<gfx::CScnObj*>{both, all})) << "the camera frame is skipped";
    EXPECT_EQ(Stat("Obj_Opaques") - before[0], 2);
    // Two entries in the test list (tested, all) plus two in the blend list (both, all) make 4.
    EXPECT_EQ(Stat("Obj_Transp") - before[1], 4) << "an object in test and blend counts twice";
    EXPECT_EQ(Stat("Obj_TyO") - before[2], 2);

    gfx::CScnObj* objects[] = {both, all};
    // The phase still holds the lists of the first split, so finding them empty also shows that a
    // new split discards old entries.
    phase._split(far, far, galPass(TName("Unset"), -1), dtl::TBaseStrideIterator::Of(objects, 2));
    EXPECT_TRUE(phase.GetOpaques().empty() && phase.GetTests().empty() && phase.GetBlends().empty())
        << "pass 40 and an unregistered pass take no objects";
}

TEST_F(SimpleRenderPhase, ExactTargetCallsForViewports) {
    gfx::CSimpleRenderPhase phase;
    const galPass opaque = RenderManager().FindPass(gal::gid_DiffuseOpaque);
    // Used for the test and blend passes, which therefore add no blocks to the log.
    const galPass none(TName("Unset"), -1);
    gal::CTextureBase* colour = RenderManager().GetTarget(512, 512, "R8G8B8A8", gal::FILTER_NEAREST,
                                                          gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
    ASSERT_NE(colour, nullptr);
    mRecording->NameTexture(colour, "scaled");
    gfx::CScnObj* object = Object(1u << opaque.mIndex);
    gfx::CScnObj* objects[] = {object};
    const auto range = dtl::TBaseStrideIterator::Of(objects, 1);
    const gal::TColor grey(0.5f, 0.5f, 0.5f, 1.0f);
    // Each run starts with an empty log. BeginRender and EndRender fall inside the compared span
    // but leave no lines in it. The assertion leaves only the lambda, so the caller still compares
    // the log after a failure.
    auto run = [&](const gal::CTextureBase* target, const GVec4<float>& viewport) {
        mRecording->mLog.clear();
        ASSERT_TRUE(mRecording->BeginRender());
        phase.Execute(GVec3<float>(), GMat3x4<float>::Identity(), GMat4x4<float>::Identity(), range, opaque, none,
                      none, mRecording.get(), target, nullptr, grey, viewport);
        mRecording->EndRender(nullptr);
    };
    run(colour, GVec4<float>(136, 176, 240, 160));
    // The push precedes the target changes and the pop follows the last block. The clear comes
    // after the viewport, and its first four numbers are the grey passed in. The object has no
    // visuals, yet its pass block is still opened and closed.
    EXPECT_EQ(mRecording->mLog, (Lines{"PushViewport", "ColorTarget scaled", "DepthTarget null",
                                        "Viewport 136 176 240 160 0 1", "Clear 0.5 0.5 0.5 1 1 0 7",
                                        "BeginBlock DiffuseOpaque " + std::to_string(opaque.mIndex) + " ok",
                                        "EndBlock", "PopViewport"}))
        << "targets set, the viewport applied, everything cleared";
    run(colour, GVec4<float>(0, 0, -1, -1));
    EXPECT_EQ(mRecording->mLog, (Lines{"PushViewport", "ColorTarget scaled", "DepthTarget null",
                                        "Clear 0.5 0.5 0.5 1 1 0 7",
                                        "BeginBlock DiffuseOpaque " + std::to_string(opaque.mIndex) + " ok",
                                        "EndBlock", "PopViewport"}))
        << "a negative size is not applied";
    run(nullptr, GVec4<float>(136, 176, 240, 160));
    EXPECT_EQ(mRecording->mLog, (Lines{"BeginBlock DiffuseOpaque " + std::to_string(opaque.mIndex) + " ok", "EndBlock"}))
        << "without targets nothing is set or cleared";
    RenderManager().ReleaseTarget(colour);

    // A fresh phase, because the other one still lists the object from its runs. The range does
    // hold an opaque object, so an empty list means that Execute stopped before the split.
    gfx::CSimpleRenderPhase nothing;
    nothing.Execute(GVec3<float>(), GMat3x4<float>::Identity(), GMat4x4<float>::Identity(), range, opaque, none,
                    none, nullptr, colour, nullptr, grey, GVec4<float>(0, 0, 1, 1));
    EXPECT_TRUE(nothing.GetOpaques().empty()) << "a null target does nothing";
}

TEST(TTranspBatcher, BlendedOrderIds) {
    // The layer sits in the top four bits of the flags, from bit 28 up, and keeps that place in
    // the composed id.
    constexpr uint32_t kLayer2 = 2u << 28;
    const uint32_t kFlags = gfx::CScnFrame::kVisible;
    struct Case {
        const char* what;
        uint32_t flagsA;
        double distA;
        uint32_t flagsB;
        double distB;
        double scale, radiusA, radiusB;
        bool aFirst;
    };
    // The lower id comes first. Layers decide before distance; within one layer the larger key
    // gets the lower id, so 50 precedes 10. With scale 1, distance 10 and radius 5 outrank
    // distance 12; with scale 0 the radius drops out and 12 wins.
    const Case cases[] = {
        {"layer 0 at 10 before layer 2 at 50", kFlags, 10, kFlags | kLayer2, 50, 1, 0, 0, true},
        {"one layer: 50 before 10", kFlags, 10, kFlags, 50, 1, 0, 0, false},
        {"radius counts with scale 1", kFlags, 10, kFlags, 12, 1, 5, 0, true},
        {"scale 0: distance only", kFlags, 10, kFlags, 12, 0, 5, 0, false},
        {"keys past 2^28 keep their layer", kFlags, 70000, kFlags | kLayer2, 10, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        const unsigned a = gfx::TTranspBatcher::Compose(c.flagsA, gfx::TTranspBatcher::Key(c.distA, c.scale, c.radiusA));
        const unsigned b = gfx::TTranspBatcher::Compose(c.flagsB, gfx::TTranspBatcher::Key(c.distB, c.scale, c.radiusB));
        EXPECT_EQ(a < b, c.aFirst) << c.what << ": ids " << a << " and " << b;
    }
    // Key 0 maps to the highest of the layer's 2^28 ids. The visible flag passed in as well leaves
    // no trace in the result.
    EXPECT_EQ(gfx::TTranspBatcher::Compose(kFlags | kLayer2, gfx::TTranspBatcher::Key(0, 1, 0)), 2u * (1u << 28) + 268435455u)
        << "the eye at the centre: the last of its layer";
    EXPECT_EQ(gfx::TTranspBatcher::Key(10, 1, 0), 40960u);
    // Distance 10 gives 40960, or 4096 steps a unit, so 65536 would reach exactly 2^28, one more
    // than the 28 bits below the layer can hold.
    EXPECT_EQ(gfx::TTranspBatcher::Key(65536, 1, 0), (1u << 28) - 1) << "clamped below the layer bits";
    EXPECT_EQ(gfx::TTranspBatcher::Key(1e30, 1, 0), (1u << 28) - 1);
    EXPECT_EQ(gfx::TTranspBatcher::Key(-5, 1, 0), 0u) << "negative";
    // NaN compares false with every number, so range checks alone can let it through, and C++
    // leaves its conversion to an integer undefined.
    EXPECT_EQ(gfx::TTranspBatcher::Key(std::numeric_limits<double>::quiet_NaN(), 1, 0), 0u) << "NaN";
    EXPECT_EQ(gfx::TTranspBatcher::Compose(kFlags | (15u << 28), (1u << 28) - 1) >> 28, 15u)
        << "the largest key leaves layer 15 intact";
}

}  // namespace
