// Shadow maps and planar reflections in the default service, on the
// recording target over the null GL table: the maps' drawing sequence, the
// bound map, matrix and caster numbers, two lights with two maps returned to
// the pool, the "Size" clamp, and the reflections' winding, own images and
// hidden objects; steady frames with both switched on allocate nothing.
#include "gfx/CDefaultRenderService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "HeapCount.h"
#include "RecordingTarget.h"
#include "gal/CShaderInstance.h"
#include "gal/CViewportStackBase.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"
#include "vdltest/GLSeam.h"

using namespace vdl;
using Lines = std::vector<std::string>;
using TName = gfx::CGuiObj::TName;
using V3 = GVec3<float>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

namespace {

// Flat colour with every parameter the shadow and reflection binders write,
// drawn in the main, shadow and reflection passes; "Index" gives each
// object an instance of its own.
const char* const kProbeShader = R"({
    .Constants {
        .ShadowId       [ Float 1 0.0 ]
        .ShadowMapPrj0  [ Mat4x4 1 ]
        .ShadowMap0     [ Texture 1 ]
        .ReflectionProj [ Mat4x4 1 ]
        .Reflection     [ Texture 1 ]
        .Index          [ Float 1 0.0 ]
    }
    .Programs { .Inline { .Samplers [ {
        .Combiner { .RGB { .Operation Replace .Src0 Constant } .Alpha { .Operation Replace .Src0 Constant } }
        .Constant [ Tint 1 [ 1.0 1.0 1.0 1.0 ] ] } ] } }
    .PixelModes { .Opaque { } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { .DiffuseOpaque ( Return +0 ) .ShadowZ ( Return +0 ) .ZFill ( Return +0 )
              .ReflectionOpaque ( Return +0 ) }
})";

// Builds one level from text and shows it through a default render service. Tests either draw
// whole frames with RecordedFrame and read the log, or call the shadow map phase directly with
// lists of lights and objects; in both cases Param then reads back what was bound to an object's
// material instance.
class ShadowReflection : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        if (HasFatalFailure()) return;
        mRecording.reset(vdltest::CRecordingTarget::Create(mRender.get()));
        ASSERT_TRUE(mRecording);
        Write("box.qnt", gfxtest::MeshText({V3(-1, -1, 0), V3(1, -1, 0), V3(0, 1, 0)}, {0, 1, 2}, {{"m", 0, 3}},
                                           V3(-1, -1, -1), V3(1, 1, 1)));
        Write("probe.qnt", kProbeShader);
        Write("probe2.qnt", kProbeShader);
        mScene = gfxScene(World()->CreateScene());
        // Camera at the origin looking along -z. Two pairs of a caster just
        // in front of a receiver (their volumes overlap), left and right, each lit by its own point
        // light; two mirrors facing the camera, each with a surface object
        // below it, and an object before them; a plain Flat object.
        std::string text = "{ .Type Group .Childs {";
        const struct {
            const char* name;
            float x, z;
        } objects[] = {{"leftCaster", -4, -18}, {"leftGround", -4, -20}, {"rightCaster", 4, -18},
                       {"rightGround", 4, -20}};
        // ProbeFor looks names up in mSecondShader while the text is being built, so a derived
        // fixture has to fill that list before this SetUp runs.
        for (const auto& o : objects) text += Object(o.name, o.x, 0, o.z, ProbeFor(o.name));
        text += Object("plain", 0, 6, -30, "Flat");
        text += Object("front", 0, 0, -8, "@\"" + mFolder + "probe.qnt\"");  // seen in the mirrors
        text += " .leftLamp { .Type Light .Properties { .Position <-4. 0. -5.> .Direction <0.05 0.05 -1.> } }";
        text += " .rightLamp { .Type Light .Properties { .Position <4. 0. -5.> .Direction <-0.05 0.05 -1.> } }";
        for (const char* mirror : {"mirrorA", "mirrorB"}) {
            // "mirror" fills indices 0 to 5, so index 6 is the letter that tells the two apart: A
            // goes to y = -3 with surfaceA as its child, B to y = 3 with surfaceB.
            const float y = mirror[6] == 'A' ? -3.0f : 3.0f;
            text += std::string(" .") + mirror + " { .Type Reflector .Properties { .Position <0. " + std::to_string(y) +
                    " -15.> .Normal <0. 0. 1.> .Width 4. .Height 4. } .Childs {" +
                    Object(mirror[6] == 'A' ? "surfaceA" : "surfaceB", 0, 0, 0,
                           ProbeFor(mirror[6] == 'A' ? "surfaceA" : "surfaceB")) +
                    " } }";
        }
        // The parsed text stays in a member, so it outlives the group built from it: TearDown lets
        // go of the group before the fixture's members are destroyed.
        mLevelRes.push_back(gfxtest::ResFromText(text + " } }"));
        ASSERT_TRUE(mLevelRes.back());
        mLevel = gfxScnGrp(World()->CreateGroup("Level", res::CResLock(mLevelRes.back().get()), nullptr, false));
        ASSERT_FALSE(mLevel.IsEmpty());
        mScene.AddGroup(mLevel);
        for (const char* name : {"leftLamp", "rightLamp"}) {
            auto* light = static_cast<gfx::CScnLight*>(Frame(name));
            ASSERT_NE(light, nullptr) << name;
            light->SetLightType(gfx::CScnLight::ePoint);
            // Weighed by distance: each lamp is the stronger one on its side.
            light->SetRangeMax(18.0f);
            // With a maximum range of 18 both lamps reach both sides, and only distance separates
            // them: leftGround is 15 from leftLamp, and 17 from rightLamp (8 across, 15 deep).
            light->mRangeBase = 0.0f;
            light->mFlags |= gfx::CScnFrame::kVisible;
        }
        // Casters and receivers are disjoint here; "plain" and "front" get neither flag and so
        // stay outside the shadow set. A test that wants an object in both roles adds the flag
        // itself.
        for (const char* name : {"leftCaster", "rightCaster"}) Frame(name)->mFlags |= gfx::CScnFrame::kShadowCaster;
        for (const char* name : {"leftGround", "rightGround"}) Frame(name)->mFlags |= gfx::CScnFrame::kShadowReceiver;
        mCamera = gfxScnCam(World()->CreateCamera("cam", res::CResLock(), nullptr, false));
        mCamera.Get()->SetProjectionFOV(1.0f, 1.5f, 1.0f, 100.0f, true);
        mCamera.Get()->SetView(V3(0, 0, 0), V3(0, 0, -1), V3(0, 1, 0));
        mScene.Update(0.0f);
        mGui = gfxGui(mAPI.Get()->GetGui());
        mService = mGui.CreateSceneDrawObj("view", gfx::gid_Default);
        ASSERT_FALSE(mService.IsEmpty());
        mService.SetScene(mScene);
        mService.SetCamera(mCamera);
    }
    // Names the instances in the log; after a first frame, since binding
    // gives a shared instance a private clone.
    void NameInstances() {
        // After this the log prints these names in its "Commit" lines, such as "Commit leftGround
        // 0 0", which is what the tests compare with.
        for (const char* name : {"leftCaster", "leftGround", "rightCaster", "rightGround", "surfaceA", "surfaceB",
                                 "plain", "front"})
            mRecording->NameInstance(Instance(name), name);
    }
    // The view goes first, then what it shows: camera, level and scene. The recording target was
    // created from mRender, so it is destroyed before the base fixture tears down.
    void TearDown() override {
        mService = gfxGuiSceneDrawObj();
        mGui = gfxGui();
        mCamera = gfxScnCam();
        mLevel = gfxScnGrp();
        // The scene is still empty when SetUp stopped at an early failure, and then there is
        // nothing to end.
        if (!mScene.IsEmpty()) mScene.Get()->End();
        mScene = gfxScene();
        mRecording.reset();
        gfxtest::GfxScene::TearDown();
    }
    std::string Object(const char* name, float x, float y, float z, const std::string& shader) {
        // The counter makes each probe material's parameters different: leftCaster gets "1.",
        // leftGround "2.", up to surfaceB with "7.". The dot turns the integer's text into a real
        // number for the Float parameter. Flat objects get no parameters and do not advance the
        // counter.
        const std::string params = shader == "Flat" ? "" : " .ShaderParams { .Index " + std::to_string(++mObjects) + ". }";
        return std::string(" .") + name + " { .Type Object .Properties { .Position <" + std::to_string(x) + " " +
               std::to_string(y) + " " + std::to_string(z) + "> } .Visuals { .body { .Mesh @\"" + mFolder +
               "box.qnt\" .Materials { .m { .ShaderType " + shader + params + " } } } } }";
    }
    // The probe shader, or its copy (a second shader, loaded later, so with a
    // larger id) for the objects named in mSecondShader.
    std::string ProbeFor(const char* name) const {
        const bool second = std::find(mSecondShader.begin(), mSecondShader.end(), name) != mSecondShader.end();
        return "@\"" + mFolder + (second ? "probe2.qnt\"" : "probe.qnt\"");
    }
    // The search is recursive because surfaceA and surfaceB are children of their mirrors, not of
    // the level itself.
    gfx::CScnFrame* Frame(const char* name) const { return mLevel.Get()->FindChild(TName(name), true); }
    const gal::CShaderInstance* Instance(const char* name) const {
        // The objects built by Object have one visual with one material, hence the two zero
        // indices. Fetch the instance again after a first frame instead of keeping the pointer,
        // since binding can put a clone in its place.
        const gfx::CScnObj* object = Frame(name)->AsObj();
        return object->mVisuals[0].mVisual->mMaterials[0].second->GetInstance();
    }
    template <class T>
    T Param(const char* object, const char* param) const {
        const gal::CShaderInstance* instance = Instance(object);
        // The lookup matches name and type together, so T must be the parameter's exact type: a
        // float parameter asked for as uint32_t is not found.
        const uint32_t index = instance->mParams.Find(TName(param), CPropTypeBuilder<T>::Type());
        EXPECT_NE(index, CPropTable::INVALID_PROPERTY) << object << " has " << param;
        // The check above is not fatal, so a missing parameter has to yield a default value here
        // rather than be read through an invalid index.
        return index == CPropTable::INVALID_PROPERTY ? T() : instance->mParams.GetValue<T>(index);
    }
    // The unchecked cast holds because SetUp creates the view with gid_Default.
    gfx::CDefaultRenderService& Service() const { return *static_cast<gfx::CDefaultRenderService*>(mService.Get()); }
    Lines RecordedFrame() {
        // Starting from an empty log makes the result hold this frame alone. It is returned by
        // value, so the next call's clear does not touch lines a test has kept. The checks are
        // EXPECTs because a fatal assertion cannot be used in a function that returns a value.
        mRecording->mLog.clear();
        EXPECT_TRUE(mRecording->BeginRender());
        EXPECT_TRUE(mService.Render(mRecording.get()));
        mRecording->EndRender(nullptr);
        return mRecording->mLog;
    }
    // As the log prints a pass: its registered name and index.
    std::string Pass(const char* name) const {
        // The index depends on how passes were registered, so expected lines are built from a
        // lookup instead of fixed numbers.
        const galPass pass = RenderManager().FindPass(TName(name));
        return std::string(pass.mName.GetText()) + " " + std::to_string(pass.mIndex);
    }

    std::unique_ptr<vdltest::CRecordingTarget> mRecording;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mLevelRes;
    gfxScene mScene;
    gfxScnGrp mLevel;
    gfxScnCam mCamera;
    gfxGui mGui;
    gfxGuiSceneDrawObj mService;
    // Number of probe materials written so far; Object turns it into their "Index" values.
    int mObjects = 0;
    // Names of the objects that draw with probe2.qnt; empty here, so by default everything but
    // "plain" uses the first probe shader.
    std::vector<std::string> mSecondShader;
};

// The right-hand pair and the second mirror's surface use a second shader.
class ShadowReflectionTwoShaders : public ShadowReflection {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, which writes the shader names into the level text;
        // filled afterwards, the list would change nothing.
        mSecondShader = {"rightCaster", "rightGround", "surfaceB"};
        ShadowReflection::SetUp();
    }
};

// Every entry of a ready record points at the record's own values.
template <class TBinder>
void ExpectEntriesInTheirRecords(const TBinder& binder) {
    // Counts the records that were checked, so that a binder without ready records cannot pass by
    // having nothing to compare.
    size_t ready = 0;
    for (const auto& record : binder.GetBinders()) {
        if (!record.mReady) continue;
        ++ready;
        // An entry holds a pointer to a value stored inside its own record. When a list of records
        // grows, they move to new storage, and a pointer copied as it was would still aim at the
        // old place. The test is therefore plain address range: from the record's first byte up
        // to, but not including, its end.
        const char* begin = reinterpret_cast<const char*>(&record);
        for (uint32_t e = 0; e < record.mCount; ++e) {
            const char* value = static_cast<const char*>(record.mEntries[e].mValue);
            EXPECT_TRUE(value >= begin && value < begin + sizeof record) << "entry " << e << " of a moved record";
        }
    }
    EXPECT_EQ(2u, ready) << "one record for each shader";
}

// The lines of `log` from the first that starts with `from`, up to (not
// including) the next that starts with `to`.
Lines Slice(const Lines& log, size_t& at, const std::string& from, const std::string& to) {
    // `at` is both input and output: it is left on the line that ended the slice, so repeated
    // calls walk forward through the log. When no line starts with `from`, the result is empty and
    // `at` is the log's size. Calling rfind with position 0 compares at the start of the line
    // only.
    Lines out;
    while (at < log.size() && log[at].rfind(from, 0) != 0) ++at;
    for (; at < log.size(); ++at) {
        // The first line is taken without being tested against `to`, because it may match that
        // too: from "ColorTarget texture" to "ColorTarget", the opening line starts with both, and
        // without the test for an empty result the slice would end before it began.
        if (!out.empty() && log[at].rfind(to, 0) == 0) break;
        out.push_back(log[at]);
    }
    return out;
}

}  // namespace

TEST_F(ShadowReflection, ShadowEntryHoldsThePhaseSettings) {
    const CPropTable params = mService.GetParams();
    const uint32_t entry = params.Find(TName("Shadow"), CPropTypeBuilder<CPropTable>::Type());
    ASSERT_NE(entry, CPropTable::INVALID_PROPERTY);
    const CPropTable shadow = params.GetValue<CPropTable>(entry);
    // Equal pointers mean that a value set through the service's "Shadow" entry is the one the
    // phase reads; the tests below rely on the same sharing when they set "Size" through
    // GetParams.
    EXPECT_EQ(shadow.GetPointerRef(), Service().GetShadowMapPhase().GetParams().GetPointerRef())
        << "the phase's own table, not a copy";
    EXPECT_EQ(256u, shadow.GetValue<uint32_t>(shadow.Find(TName("Size"), CPropTypeBuilder<uint32_t>::Type())));
    // This is -1/256, a power of two that a float holds exactly, so exact comparison is right.
    EXPECT_EQ(-0.00390625f, shadow.GetValue<float>(shadow.Find(TName("Bias"), CPropTypeBuilder<float>::Type())));
    EXPECT_EQ(TName("Ortho"), shadow.GetValue<TName>(shadow.Find(TName("ProjType"), CPropTypeBuilder<TName>::Type())));
}

TEST_F(ShadowReflection, TwoLightsDrawTwoMapsAndBindThem) {
    Service().mShadowMapsEnabled = true;
    gfx::CShadowMapPhase& phase = Service().GetShadowMapPhase();
    // A handle to the phase's table, not a private copy, so setting the size here changes the maps
    // drawn below.
    CPropTable shadow = phase.GetParams();
    ASSERT_TRUE(shadow.SetValue(shadow.Find(TName("Size"), CPropTypeBuilder<uint32_t>::Type()), 64u));
    // This frame's log is dropped: it is drawn so that the instances get their private clones,
    // which can then be named for the second frame.
    RecordedFrame();
    NameInstances();
    const Lines log = RecordedFrame();

    // Each map: its own viewport and target, cleared to (1, 1, 0, 0), drawn
    // inside a one-texel border, receivers in "ZFill", then casters in
    // "ShadowZ".
    size_t at = 0;
    // The order matters: `at` moves on with each slice, so the left map's lines must come before
    // the right map's in the log.
    for (const char* side : {"left", "right"}) {
        SCOPED_TRACE(side);
        const Lines map = Slice(log, at, "PushViewport", "PopViewport");
        // Indices 0 to 8 are read below, so a shorter slice has to stop the test here.
        ASSERT_GE(map.size(), 9u);
        EXPECT_EQ("PushViewport", map[0]);
        EXPECT_EQ("ColorTarget texture", map[1]);
        EXPECT_EQ("Clear 1 1 0 0 1 0 4294967295", map[2]);
        // A map of 64 texels less one on each side leaves 62, starting at 1.
        EXPECT_EQ("Viewport 1 1 62 62 0 1", map[3]);
        EXPECT_EQ("BeginBlock " + Pass("ZFill") + " ok", map[4]);
        EXPECT_EQ("Commit " + std::string(side) + "Ground 0 0", map[5]);
        EXPECT_EQ("EndBlock", map[6]);
        EXPECT_EQ("BeginBlock " + Pass("ShadowZ") + " ok", map[7]);
        EXPECT_EQ("Commit " + std::string(side) + "Caster 0 0", map[8]);
    }
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse()) << "both maps back in the pool after the render";
    // Two free textures after two frames show that the lights held separate maps at the same time,
    // and that the second frame took the first frame's maps again instead of making two more.
    EXPECT_EQ(2u, RenderManager().GetFreeTargets());

    // Bound values: the receivers and casters of one light share its map and
    // matrix; the two lights' maps differ; each light numbers its casters.
    const TTextureRef leftMap = Param<TTextureRef>("leftGround", "ShadowMap0");
    const TTextureRef rightMap = Param<TTextureRef>("rightGround", "ShadowMap0");
    ASSERT_TRUE(leftMap && rightMap);
    EXPECT_NE(leftMap.Get(), rightMap.Get());
    EXPECT_EQ(leftMap.Get(), Param<TTextureRef>("leftCaster", "ShadowMap0").Get());
    EXPECT_EQ(64u, leftMap->GetWidth());
    EXPECT_EQ(64u, leftMap->GetHeight());
    EXPECT_EQ(Param<GMat4x4<float>>("leftGround", "ShadowMapPrj0"), Param<GMat4x4<float>>("leftCaster", "ShadowMapPrj0"));
    EXPECT_NE(Param<GMat4x4<float>>("leftGround", "ShadowMapPrj0"), GMat4x4<float>::Identity());
    // Casters are numbered from 1 for each light and the number is stored divided by 255, so the
    // first caster of either lamp gets 1/255. A receiver keeps the 0.0 that the shader declares as
    // default.
    EXPECT_EQ(1.0f / 255.0f, Param<float>("leftCaster", "ShadowId"));
    EXPECT_EQ(1.0f / 255.0f, Param<float>("rightCaster", "ShadowId"));
    EXPECT_EQ(0.0f, Param<float>("leftGround", "ShadowId")) << "receivers are not numbered";
    EXPECT_TRUE(Frame("plain")->AsObj()->mVisuals[0].mVisual->mMaterials[0].second->IsShared())
        << "a material outside the shadow set is not cloned";
}

TEST_F(ShadowReflection, MapHeldUntilClearAndSizeClamped) {
    // Calls the phase without the service, so that its target can be looked at after drawing and
    // before Clear gives it back.
    gfx::CShadowMapPhase& phase = Service().GetShadowMapPhase();
    phase.Init(&RenderManager());
    CPropTable shadow = phase.GetParams();
    const uint32_t size = shadow.Find(TName("Size"), CPropTypeBuilder<uint32_t>::Type());
    const std::vector<const gfx::CScnFrame*> lights = {Frame("leftLamp")};
    // "plain" has neither shadow flag; it is listed so that the phase has something to pass over.
    const std::vector<const gfx::CScnFrame*> objects = {Frame("leftCaster"), Frame("leftGround"), Frame("plain")};
    // The border takes one texel on each side, so 3 is the smallest size that leaves any to draw:
    // 3 - 2 = 1. Sizes 0, 1 and 2 are raised to 3, 5 is kept and draws 3, and 100000 is lowered to
    // kMaxSize.
    const struct {
        uint32_t set, drawn;
    } cases[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 5}, {100000, gfx::CShadowMapPhase::kMaxSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(shadow.SetValue(size, c.set));
        mRecording->mLog.clear();
        ASSERT_TRUE(mRecording->BeginRender());
        // The iterators refer to the vectors' own storage, so both vectors have to stay alive and
        // unchanged during the call.
        phase.GenerateShadowMap(mCamera.Get(), dtl::TBaseStrideIterator::Of(lights.data(), uint32_t(lights.size())),
                                dtl::TBaseStrideIterator::Of(objects.data(), uint32_t(objects.size())),
                                mRecording.get());
        mRecording->EndRender(nullptr);
        // Fatal, because the next line reads the first target.
        ASSERT_EQ(1u, phase.GetTargets().size());
        EXPECT_EQ(c.drawn, phase.GetTargets()[0]->GetWidth());
        const std::string viewport = "Viewport 1 1 " + std::to_string(c.drawn - 2) + " " + std::to_string(c.drawn - 2) + " 0 1";
        EXPECT_NE(std::find(mRecording->mLog.begin(), mRecording->mLog.end(), viewport), mRecording->mLog.end())
            << "at least one texel is drawn";
        EXPECT_EQ(1u, RenderManager().GetTargetsInUse()) << "held until Clear";
        // Ends the round: without it the map of this size would still be in use when the next size
        // is drawn, and the count of one would no longer hold.
        phase.Clear();
        EXPECT_TRUE(phase.GetTargets().empty());
        EXPECT_EQ(0u, RenderManager().GetTargetsInUse());
    }
}

TEST_F(ShadowReflection, FullViewportStackDrawsNoMapOverTheCallersLevel) {
    gfx::CShadowMapPhase& phase = Service().GetShadowMapPhase();
    phase.Init(&RenderManager());
    const std::vector<const gfx::CScnFrame*> lights = {Frame("leftLamp")};
    const std::vector<const gfx::CScnFrame*> objects = {Frame("leftCaster"), Frame("leftGround"), Frame("plain")};
    ASSERT_TRUE(mRecording->BeginRender());
    gal::CViewportStackBase& stack = *mRecording->GetViewportStack();
    // Pushes until the stack refuses, so that the phase's own push is bound to fail.
    while (stack.PushViewport()) {
    }
    const uint32_t top = stack.GetIndex();
    // Cleared after the filling loop, whose pushes would otherwise stand in the log next to the
    // phase's.
    mRecording->mLog.clear();
    phase.GenerateShadowMap(mCamera.Get(), dtl::TBaseStrideIterator::Of(lights.data(), uint32_t(lights.size())),
                            dtl::TBaseStrideIterator::Of(objects.data(), uint32_t(objects.size())), mRecording.get());
    // The one line is the attempt that failed. Had the phase gone on after it, its target and
    // clear would have landed on the caller's top level, and its pop would have removed that
    // level.
    EXPECT_EQ(mRecording->mLog, (Lines{"PushViewport"})) << "no target, clear or pop on the caller's level";
    EXPECT_EQ(stack.GetIndex(), top);
    EXPECT_EQ(stack.Current().mColorTarget.Get(), nullptr);
    while (stack.GetIndex() != 0) stack.PopViewport();
    mRecording->EndRender(nullptr);
    EXPECT_EQ(1u, phase.GetTargets().size()) << "the map is still held";
    // The map was taken although nothing was drawn into it, so it still needs Clear to go back to
    // the pool.
    phase.Clear();
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse());
}

// A caster keeps its number from one map to the next without its instance
// being changed again; a caster whose place in the list moves gets its new
// number.
TEST_F(ShadowReflection, CasterNumbersRewrittenOnlyWhenTheyChange) {
    gfx::CShadowMapPhase& phase = Service().GetShadowMapPhase();
    phase.Init(&RenderManager());
    const std::vector<const gfx::CScnFrame*> lights = {Frame("leftLamp")};
    const std::vector<const gfx::CScnFrame*> objects = {Frame("leftCaster"), Frame("leftGround"), Frame("plain")};
    // One whole round: draw the map, check that there is one, return it. With the pool otherwise
    // unused, the next round gets the same texture again, which the update counts below depend on.
    auto run = [&] {
        ASSERT_TRUE(mRecording->BeginRender());
        phase.GenerateShadowMap(mCamera.Get(), dtl::TBaseStrideIterator::Of(lights.data(), uint32_t(lights.size())),
                                dtl::TBaseStrideIterator::Of(objects.data(), uint32_t(objects.size())),
                                mRecording.get());
        mRecording->EndRender(nullptr);
        ASSERT_EQ(1u, phase.GetTargets().size()) << "a map each time";
        phase.Clear();
    };
    // leftGround now plays both roles. It stands second in the list, so as a caster it gets number
    // 2, or 2/255.
    Frame("leftGround")->mFlags |= gfx::CScnFrame::kShadowCaster;
    for (int i = 0; i < 2; ++i) run();
    EXPECT_EQ(1.0f / 255.0f, Param<float>("leftCaster", "ShadowId"));
    EXPECT_EQ(2.0f / 255.0f, Param<float>("leftGround", "ShadowId"));
    // Read only after two rounds, since the first binding can replace an instance with a clone and
    // writes its first values; from here on, an unchanged map and number should leave the counts
    // alone.
    const uint32_t casterUpdates = Instance("leftCaster")->mUpdateCount;
    const uint32_t groundUpdates = Instance("leftGround")->mUpdateCount;
    run();
    EXPECT_EQ(casterUpdates, Instance("leftCaster")->mUpdateCount) << "the same map and number change nothing";
    EXPECT_EQ(groundUpdates, Instance("leftGround")->mUpdateCount) << "the same map and number change nothing";

    // With leftCaster out, leftGround moves from second caster to first and its value goes from
    // 2/255 to 1/255. leftCaster's old 1/255 is not reset, so both hold the same value afterwards.
    Frame("leftCaster")->mFlags &= ~gfx::CScnFrame::kShadowCaster;
    run();
    EXPECT_EQ(1.0f / 255.0f, Param<float>("leftGround", "ShadowId")) << "now the first caster";
    EXPECT_EQ(1.0f / 255.0f, Param<float>("leftCaster", "ShadowId")) << "no longer numbered, left as it was";
}

TEST_F(ShadowReflection, NoMapWithoutReceiverCasterOrDirection) {
    gfx::CShadowMapPhase& phase = Service().GetShadowMapPhase();
    phase.Init(&RenderManager());
    const std::vector<const gfx::CScnFrame*> lights = {Frame("leftLamp")};
    // Unlike a full round, this leaves the targets uncleared so that the caller can inspect them;
    // a run that made a map needs Clear before the next one.
    auto run = [&](const std::vector<const gfx::CScnFrame*>& objects) {
        ASSERT_TRUE(mRecording->BeginRender());
        phase.GenerateShadowMap(mCamera.Get(), dtl::TBaseStrideIterator::Of(lights.data(), uint32_t(lights.size())),
                                dtl::TBaseStrideIterator::Of(objects.data(), uint32_t(objects.size())),
                                mRecording.get());
        mRecording->EndRender(nullptr);
    };
    // A map first, so later lights could only reuse its stale volumes.
    run({Frame("leftCaster"), Frame("leftGround")});
    // Shows that this lamp and these two objects do give a map, so the empty results below come
    // from what each run leaves out.
    ASSERT_EQ(1u, phase.GetTargets().size());
    phase.Clear();
    run({Frame("leftGround")});
    EXPECT_TRUE(phase.GetTargets().empty()) << "receivers without a caster";
    run({Frame("leftCaster")});
    EXPECT_TRUE(phase.GetTargets().empty()) << "casters without a receiver";
    auto* light = static_cast<gfx::CScnLight*>(Frame("leftLamp"));
    // Written straight to the field and not restored, which is why this case comes last.
    light->mDirection = V3(0, 0, 0);
    run({Frame("leftCaster"), Frame("leftGround")});
    EXPECT_TRUE(phase.GetTargets().empty()) << "a zero direction casts no shadow";
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse());
}

TEST_F(ShadowReflection, ReflectionsWindClockwiseAndKeepHiddenObjectsHidden) {
    Service().mPlannarReflectorsEnabled = true;
    Frame("surfaceB")->mFlags &= ~gfx::CScnFrame::kVisible;  // hidden by the game
    // As in the shadow tests, an unlogged first frame comes before naming, so that the names go to
    // the instances that will be drawn.
    RecordedFrame();
    NameInstances();
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    const sal::TGLESFunctions* previous = &mLayer->Functions();
    // The recorder is put in front of the table in use for one frame only. The calls are copied
    // out before it stops, and the previous table goes back so that later GL calls, those of
    // TearDown among them, do not pass through the recorder.
    recorder.Start(previous);
    mLayer->SetTable(&recorder.Table());
    const Lines log = RecordedFrame();
    Lines winding = recorder.CallsOf("FrontFace");
    mLayer->SetTable(previous);
    recorder.Stop();

    // GL_CW is 0x900, GL_CCW 0x901; the state manager's defaults, set as the
    // render begins, are counter-clockwise.
    ASSERT_GE(winding.size(), 4u);
    // Keeps the last four calls, two for each mirror, and drops those made while the render was
    // being set up. The size check above is needed because end() - 4 would lie before begin() on a
    // shorter list.
    winding.erase(winding.begin(), winding.end() - 4);
    EXPECT_EQ(winding, (Lines{"FrontFace(2304)", "FrontFace(2305)", "FrontFace(2304)", "FrontFace(2305)"}))
        << "clockwise for each mirrored view, counter-clockwise after";
    // Each reflection renders into its own image, in the reflection pass,
    // without the surface of its own mirror.
    size_t at = 0;
    for (const char* own : {"surfaceA", "surfaceB"}) {
        SCOPED_TRACE(own);
        // Any later change of colour target closes the slice, whether to another texture or to
        // none. That line is not consumed, so it can open the second mirror's slice.
        const Lines view = Slice(log, at, "ColorTarget texture", "ColorTarget");
        ASSERT_FALSE(view.empty());
        EXPECT_NE(std::find(view.begin(), view.end(), "BeginBlock " + Pass("ReflectionOpaque") + " ok"), view.end());
        EXPECT_NE(std::find(view.begin(), view.end(), "Commit front 0 0"), view.end()) << "the object before the mirror";
        EXPECT_EQ(std::find(view.begin(), view.end(), std::string("Commit ") + own + " 0 0"), view.end());
    }
    EXPECT_TRUE(Frame("surfaceA")->mFlags & gfx::CScnFrame::kVisible) << "shown again after its reflection";
    // Together with the line above: a reflection hides its mirror's surface for a while and may
    // show again only what it hid itself. Setting the flag on every surface afterwards would make
    // surfaceB appear.
    EXPECT_FALSE(Frame("surfaceB")->mFlags & gfx::CScnFrame::kVisible) << "the game's hidden object stays hidden";

    const TTextureRef imageA = Param<TTextureRef>("surfaceA", "Reflection");
    // surfaceB is bound its image even though it is hidden.
    const TTextureRef imageB = Param<TTextureRef>("surfaceB", "Reflection");
    ASSERT_TRUE(imageA && imageB);
    EXPECT_NE(imageA.Get(), imageB.Get()) << "each mirror's surface gets its own image";
    EXPECT_EQ(256u, imageA->GetWidth());
    // Results come in the mirrors' order, mirrorA at 0 and mirrorB at 1. The matrices are compared
    // exactly, as the bound value should be the computed one unchanged.
    const auto& result = Service().GetReflectorsResult();
    ASSERT_EQ(2u, result.GetCount());
    EXPECT_EQ(result.Begin()[0].mTexProj, Param<GMat4x4<float>>("surfaceA", "ReflectionProj"));
    EXPECT_EQ(result.Begin()[1].mTexProj, Param<GMat4x4<float>>("surfaceB", "ReflectionProj"));
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse()) << "the images went back to the pool";
    EXPECT_TRUE(Service().GetReflectorsBinder().GetTargets().empty());
}

TEST_F(ShadowReflection, SteadyFramesWithBothOnAllocateNothing) {
    Service().mShadowMapsEnabled = true;
    Service().mPlannarReflectorsEnabled = true;
    Service().mLightingEnabled = true;
    // Draws to the fixture's plain target, because the recording one appends strings to its log
    // and would itself allocate.
    auto frame = [&] {
        ASSERT_TRUE(Target().BeginRender());
        mService.Render(&Target());
        Target().EndRender(nullptr);
    };
    // Warm-up: clones, pooled textures and binder records are made in the first frames, and those
    // allocations are not what is measured.
    for (int i = 0; i < 3; ++i) frame();
    // These two checks keep the test honest: frames that skipped shadows or reflections would also
    // allocate nothing.
    ASSERT_EQ(2u, Service().GetReflectorsResult().GetCount()) << "the reflection step ran";
    ASSERT_TRUE(Param<TTextureRef>("leftGround", "ShadowMap0")) << "the shadow step ran";
    const long before = gfxtest::HeapAllocations();
    for (int i = 0; i < 3; ++i) frame();
    const long after = gfxtest::HeapAllocations();
    EXPECT_EQ(before, after) << "three steady frames allocated";
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse()) << "every pooled texture went back";
}

TEST_F(ShadowReflectionTwoShaders, RecordsOfALaterShaderDoNotStrandTheEarlierOnes) {
    Service().mShadowMapsEnabled = true;
    Service().mPlannarReflectorsEnabled = true;
    // The first shader's records are made first; the second's larger id
    // grows the record lists, which moves the first's records.
    for (int frame = 0; frame < 2; ++frame) RecordedFrame();
    // Looks at the pointers themselves; the checks after it look at their effect, the values that
    // reached the materials.
    ExpectEntriesInTheirRecords(Service().GetShadowMapPhase().GetBinder());
    ExpectEntriesInTheirRecords(Service().GetReflectorsBinder());
    for (const char* side : {"left", "right"}) {
        SCOPED_TRACE(side);
        const TTextureRef map = Param<TTextureRef>((std::string(side) + "Ground").c_str(), "ShadowMap0");
        ASSERT_TRUE(map);
        // Caster and receiver of one side use the same shader and the same light, so they must end
        // up with the same map and matrix, on the left through the records that moved and on the
        // right through those made later.
        EXPECT_EQ(map.Get(), Param<TTextureRef>((std::string(side) + "Caster").c_str(), "ShadowMap0").Get());
        EXPECT_EQ(Param<GMat4x4<float>>((std::string(side) + "Ground").c_str(), "ShadowMapPrj0"),
                  Param<GMat4x4<float>>((std::string(side) + "Caster").c_str(), "ShadowMapPrj0"));
    }
    // surfaceA uses the first shader and surfaceB the second, so the reflection binder is covered
    // for both.
    EXPECT_TRUE(Param<TTextureRef>("surfaceA", "Reflection"));
    EXPECT_TRUE(Param<TTextureRef>("surfaceB", "Reflection"));
}
