// The render services as exact calls on the recording target: the default
// sequence, the cull far plane, the scaled off-screen image and its
// direct-drawing cases, the draw-call hint, the pass table, nothing drawn
// without a scene or cameras, and the Fennick service's sort order.
#include "gfx/CDefaultRenderService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "HeapCount.h"
#include "RecordingTarget.h"
#include "gal/CStateManagerBase.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "vdltest/GLSeam.h"
#include "res/CResLock.h"

using namespace vdl;
using Lines = std::vector<std::string>;
using TName = gfx::CGuiObj::TName;
using V3 = GVec3<float>;

namespace {

// Runs the render services against a target that logs each call as a line of text, so a test can
// compare a whole frame with an exact list. SetUp builds one scene of four boxes in front of a
// camera and a default service looking at it; Frame renders once and returns the log with its
// commits sorted. Tests change the service through its members or its parameter table, which share
// the same storage. Draws appear under the names NameInstances gave the material instances, so a
// level has to be named before its log is compared.
class DefaultService : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before mRender is used.
        if (HasFatalFailure()) return;
        mRecording.reset(vdltest::CRecordingTarget::Create(mRender.get()));
        ASSERT_TRUE(mRecording);
        // The mesh is a flat triangle, but its bounds are given as a box from -1 to 1 on each
        // axis, and culling works with the bounds.
        Write("box.qnt", gfxtest::MeshText({V3(-1, -1, 0), V3(1, -1, 0), V3(0, 1, 0)}, {0, 1, 2}, {{"m", 0, 3}},
                                           V3(-1, -1, -1), V3(1, 1, 1)));
        mScene = gfxScene(World()->CreateScene());
        Write("tint.qnt", gfxtest::kTintShaderText);
        mLevel = Level("@\"" + mFolder + "tint.qnt\"", "Fade");
        ASSERT_FALSE(mLevel.IsEmpty());
        mScene.AddGroup(mLevel);
        mCamera = gfxScnCam(static_cast<gfx::CScnCam*>(World()->CreateCamera("cam", res::CResLock(), nullptr, false)));
        // The far distance of 100 leaves all four boxes in view, the last being at 60, so that any
        // box missing from a log was dropped by the setting under test.
        mCamera.Get()->SetProjectionFOV(1.0f, 1.5f, 1.0f, 100.0f, true);
        mCamera.Get()->SetView(V3(0, 0, 0), V3(0, 0, -1), V3(0, 1, 0));
        mScene.Update(0.0f);
        mGui = gfxGui(mAPI.Get()->GetGui());
        mService = mGui.CreateSceneDrawObj("view", gfx::gid_Default);
        ASSERT_FALSE(mService.IsEmpty());
        mService.SetScene(mScene);
        mService.SetCamera(mCamera);
        NameInstances(mLevel);
    }
    // Handles are released before the scene is ended, and the recording target goes before the
    // base class tears down the renderer it was created from. The scene is tested for empty
    // because SetUp may have stopped before creating it.
    void TearDown() override {
        mService = gfxGuiSceneDrawObj();
        mGui = gfxGui();
        mCamera = gfxScnCam();
        mLevel = gfxScnGrp();
        if (!mScene.IsEmpty()) mScene.Get()->End();
        mScene = gfxScene();
        mRecording.reset();
        gfxtest::GfxScene::TearDown();
    }
    // Boxes of half-size 1 along the camera's view (-z) at 10, 20, 30 and 60,
    // drawn with `shader` (built-in name or file reference), each with its
    // own value of the float parameter `param` (own instances, own names).
    gfxScnGrp Level(const std::string& shader, const char* param) {
        std::string text = "{ .Type Group .Childs {";
        const std::pair<const char*, int> boxes[] = {{"near", 10}, {"plain", 20}, {"middle", 30}, {"far", 60}};
        for (const auto& box : boxes) {
            // For "near" this writes the position <0. 0. -10.> and the parameter value 0.10. The
            // distance doubles as the decimals, which gives each box a different value.
            text += std::string(" .") + box.first + " { .Type Object .Properties { .Position <0. 0. -" +
                    std::to_string(box.second) + ".> } .Visuals { .body { .Mesh @\"" + mFolder +
                    "box.qnt\" .Materials { .m { .ShaderType " + shader + " .ShaderParams { ." + param + " 0." +
                    std::to_string(box.second) + " } } } } } }";
        }
        // The resource is kept in the fixture so that it outlives this call, and a second level
        // does not replace the first one's. If the text does not load, a null entry stays in the
        // list and the caller gets an empty handle to check.
        mLevelRes.push_back(gfxtest::ResFromText(text + " } }"));
        if (!mLevelRes.back()) return gfxScnGrp();
        return gfxScnGrp(World()->CreateGroup("Level", res::CResLock(mLevelRes.back().get()), nullptr, false));
    }
    // Ties each box's first material instance to the box's name, which is what turns a logged draw
    // into "Commit near 0 0". The assertions only leave this function, so a caller that goes on
    // afterwards has to ask HasFatalFailure.
    void NameInstances(const gfxScnGrp& level) {
        for (const char* name : {"near", "plain", "middle", "far"}) {
            const gfxScnObj object = level.FindObject(name);
            ASSERT_FALSE(object.IsEmpty()) << name;
            ASSERT_EQ(1, object.GetNumVisuals()) << name;
            mRecording->NameInstance(object.Get()->mVisuals[0].mVisual->mMaterials[0].second->GetInstance(), name);
        }
    }
    // The log with each run of queued commits sorted: their order is the
    // spatial index's.
    static Lines SortedCommits(Lines log) {
        // Only neighbouring commits are sorted, so none moves across a block boundary: BeginBlock,
        // near, far, EndBlock becomes BeginBlock, far, near, EndBlock. On any other line the run
        // is empty, the sort does nothing and the loop steps one line on.
        for (auto it = log.begin(); it != log.end();) {
            auto end = it;
            while (end != log.end() && end->rfind("Commit ", 0) == 0) ++end;
            std::sort(it, end);
            it = end == it ? it + 1 : end;
        }
        return log;
    }
    // The cast holds because SetUp creates mService with gid_Default. It must not be used once a
    // test has reset mService.
    gfx::CDefaultRenderService& Service() const { return *static_cast<gfx::CDefaultRenderService*>(mService.Get()); }
    // One frame of the service on the recording target.
    Lines Frame() {
        // Each call starts with an empty log, so the returned lines belong to this frame alone and
        // an empty list means that the service issued no logged call.
        mRecording->mLog.clear();
        EXPECT_TRUE(mRecording->BeginRender());
        EXPECT_TRUE(mService.Render(mRecording.get())) << "the default service always returns true";
        mRecording->EndRender(nullptr);
        return SortedCommits(mRecording->mLog);
    }
    // Builds the "name index" pair as it appears in the log. The index is looked up on each call,
    // so the tests do not depend on the order in which passes were registered.
    std::string Pass(const char* name) const {
        return std::string(name) + " " + std::to_string(RenderManager().FindPass(TName(name)).mIndex);
    }
    // Looks the statistic up by group and name, creating it if it does not exist yet, so a test
    // can read it before anything was counted.
    static int Stat(const char* group, const char* name) {
        return krt::stat_get<int>(krt::Stats_FindOrCreate<int>(group, name));
    }

    std::unique_ptr<vdltest::CRecordingTarget> mRecording;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mLevelRes;
    gfxScene mScene;
    gfxScnGrp mLevel;
    gfxScnCam mCamera;
    gfxGui mGui;
    gfxGuiSceneDrawObj mService;
};

TEST_F(DefaultService, DefaultSequenceDrawsTheVisibleObjectsDirectly) {
    const Lines log = Frame();
    // The commits are in alphabetical order because Frame sorts them; the order says nothing about
    // distance.
    EXPECT_EQ(log, (Lines{"BeginBlock " + Pass("DiffuseOpaque") + " ok", "Commit far 0 0", "Commit middle 0 0",
                          "Commit near 0 0", "Commit plain 0 0", "EndBlock"}))
        << "no target, viewport or clear of its own, one opaque block";
    EXPECT_EQ(4u, Service().GetVisibleObjects().size());
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse()) << "no pooled texture taken";
    EXPECT_EQ(-1, Stat("gal_Hints", "DrawCall"));

    // Fog settings reach the state manager; fog is off again after the frame.
    CPropTable params = mService.GetParams();
    gal::TFogParams fog;
    fog.mMode = 1;
    fog.mStart = 5.0f;
    fog.mEnd = 50.0f;
    fog.mColor[0] = 0.5f;
    // The value is written through the table and then read from the service's member, which shows
    // that both are the same storage.
    ASSERT_TRUE(params.SetValue(params.Find(TName("FogParams"), CPropTypeBuilder<gal::TFogParams>::Type()), fog));
    EXPECT_EQ(5.0f, Service().mFogParams.mStart) << "the entry is bound to the member";
    Frame();
    // The frame is rendered twice with the new settings, so the one compared also starts from
    // whatever state the first left behind.
    EXPECT_EQ(Frame(), log) << "fog does not change the calls";
}

TEST_F(DefaultService, CullFarPlaneDropsFarObjectsAndKeepsTheProjection) {
    // A copy is taken, since the camera's own matrix is what the render could change. It is
    // compared byte by byte below, so even a rounding difference from rebuilding the projection
    // would fail.
    const GMat4x4<float> before = mCamera.Get()->GetProj();
    const float far = mCamera.Get()->GetFar();
    struct Case {
        float plane;
        Lines commits;
    };
    // A plane of 0 sets no limit of its own and all boxes stay. At 40 the box spanning 59 to 61 is
    // dropped; at 15 only the one spanning 9 to 11 remains.
    const Case cases[] = {
        {0.0f, {"Commit far 0 0", "Commit middle 0 0", "Commit near 0 0", "Commit plain 0 0"}},
        {40.0f, {"Commit middle 0 0", "Commit near 0 0", "Commit plain 0 0"}},
        {15.0f, {"Commit near 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        Service().mCullFarPlane = c.plane;
        Lines expected{"BeginBlock " + Pass("DiffuseOpaque") + " ok"};
        expected.insert(expected.end(), c.commits.begin(), c.commits.end());
        expected.push_back("EndBlock");
        EXPECT_EQ(Frame(), expected);
        EXPECT_EQ(std::memcmp(&before, &mCamera.Get()->GetProj(), sizeof before), 0)
            << "the camera's projection is the same after the render";
        EXPECT_EQ(far, mCamera.Get()->GetFar());
    }
}

// A warm-up render draws what the frustum and the far plane leave out too,
// then clears depth and stencil (not the colour) and draws the frame as
// usual; the render after it is a plain one again.
TEST_F(DefaultService, WarmUpDrawsEveryObjectOnceThenTheFrameAsUsual) {
    // With the plane at 15 only "near" is left in a usual frame. "middle" and "far" lie beyond the
    // plane and "plain" is moved behind the camera, so the warm-up has to ignore both the far
    // plane and the frustum to draw them.
    Service().mCullFarPlane = 15.0f;
    gfxScnFrame(mLevel.FindObject("plain").Get()).SetPos(V3(0, 0, 20));  // behind the camera
    mScene.Update(0.0f);
    const std::string block = "BeginBlock " + Pass("DiffuseOpaque") + " ok";
    const Lines plain{block, "Commit near 0 0", "EndBlock"};
    EXPECT_EQ(Frame(), plain);
    Service().mWarmUp = true;
    EXPECT_EQ(Frame(), (Lines{block, "Commit far 0 0", "Commit middle 0 0", "Commit near 0 0", "Commit plain 0 0",
                              "EndBlock", "Clear 0 0 0 1 1 0 6", block, "Commit near 0 0", "EndBlock"}))
        << "every object drawn once, depth and stencil cleared, then the frame";
    EXPECT_FALSE(Service().mWarmUp) << "one render only";
    EXPECT_EQ(Frame(), plain);
    // The warm-up drew four objects, but the list must hold only what the frame itself found, here
    // "near".
    EXPECT_EQ(1u, Service().GetVisibleObjects().size()) << "the visible list is the frame's own";
}

// A bone's plain frame lives as long as its handles. One taken before its
// object joined the scene is in the scene's index; when the handle goes the
// frame must leave the index, else the next render's query (its refresh
// first) reads the freed frame.
TEST_F(DefaultService, APlainFrameWhoseLastHandleGoesLeavesTheIndexTheLayerDraws) {
    const gfxScnObj near = mLevel.FindObject("near");
    ASSERT_FALSE(near.IsEmpty());
    // The new node has no scene object of its own, so asking for it by name below yields a plain
    // frame instead of one of the boxes.
    near.Get()->GetNode()->Link(new gfx::CHierarchyNode(nullptr, TName("Head"), nullptr));
    gfx::CSpatialMgr& index = *mScene.Get()->GetSpatialMgr();
    std::vector<void*> items;
    index.QueryAll(items);
    // Counted before the handle to the bone exists, this is the number of items the index must
    // return to once the handle is gone.
    const size_t boxesOnly = items.size();

    gfxScnFrame head = near.GetFrame().FindChild(TName("Head"), true);
    ASSERT_FALSE(head.IsEmpty());
    // Removing the group and adding it again makes it join the scene while the handle is held,
    // which is how the plain frame gets into the index.
    ASSERT_TRUE(mScene.RemoveGroup(mLevel));
    mScene.AddGroup(mLevel);
    mScene.Update(0.0f);
    ASSERT_NE(nullptr, head.Get()->GetSpatialItem()) << "the rejoined group indexes the plain frame too";
    // The address is kept only to search the query's items for it. It is never read through after
    // the handle is released.
    const void* gone = head.Get();

    gfxGuiLayer layer = mGui.CreateLayer(TName("Scene"), false);
    ASSERT_TRUE(layer.AddObj(mService));
    // Dropping this handle frees the frame. The index is queried straight afterwards, before the
    // render, so a stale entry is reported as a failed check before anything draws from it.
    head = gfxScnFrame();
    items.clear();
    index.QueryAll(items);
    EXPECT_EQ(boxesOnly, items.size());
    EXPECT_EQ(items.end(), std::find(items.begin(), items.end(), gone)) << "the freed frame is still indexed";
    EXPECT_TRUE(layer.Get()->Render());
    EXPECT_EQ(4u, Service().GetVisibleObjects().size());
    EXPECT_EQ(Frame(), (Lines{"BeginBlock " + Pass("DiffuseOpaque") + " ok", "Commit far 0 0", "Commit middle 0 0",
                              "Commit near 0 0", "Commit plain 0 0", "EndBlock"}));
    // The service is taken out of the layer here, before TearDown releases the fixture's own
    // handle to it.
    layer.RemoveAllObjs();
}

TEST_F(DefaultService, ScaledImageOnlyInsideTheUnitRange) {
    struct Case {
        float scale;
        bool texture;
        float x, y, w, h;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // For scale 0.5 the image is 240 x 160, centred in the texture at (512 - 240) / 2 = 136 and
    // (512 - 160) / 2 = 176. The texture stays 512 x 512 at smaller scales too, because its size
    // follows from the full 480 x 320 and not from the image. Rows without a texture expect the
    // viewport 0 0 -1 -1.
    const Case cases[] = {
        {0.5f, true, 136, 176, 240, 160},   // 512 x 512 for 480 x 320
        {0.25f, true, 196, 216, 120, 80},
        {0.3f, true, 184, 208, 144, 96},    // 144 and 96: truncated, then even
        {1.0f, false, 0, 0, -1, -1},
        {1.0000005f, false, 0, 0, -1, -1},  // within 0.000001 of 1
        {1e-6f, false, 0, 0, -1, -1},       // sw and sh are 0
        {0.004f, false, 0, 0, -1, -1},      // sw 1.92 -> 0
        {2.0f, false, 0, 0, -1, -1},        // above 1: directly
        {0.0f, false, 0, 0, -1, -1},
        {-0.5f, false, 0, 0, -1, -1},
        {nan, false, 0, 0, -1, -1},
        {inf, false, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto view = gfx::CDefaultRenderService::ScaledView(c.scale, 480, 320);
        EXPECT_EQ(c.texture, view.mTexture);
        EXPECT_EQ(GVec4<float>(c.x, c.y, c.w, c.h), view.mViewport);
        // When drawing directly, only the flag and the viewport are checked; the texture size and
        // stretch are left open.
        if (!c.texture) continue;
        EXPECT_EQ(512u, view.mWidth);
        EXPECT_EQ(512u, view.mHeight);
        // The stretch enlarges the centred image until it fills the target: 512 / 240 is about
        // 2.13 across and 512 / 160 is 3.2 down, while z keeps its identity value.
        EXPECT_EQ(512.0f / c.w, view.mStretch(0, 0));
        EXPECT_EQ(512.0f / c.h, view.mStretch(1, 1));
        EXPECT_EQ(GMat3x4<float>::Identity()(2, 2), view.mStretch(2, 2));
    }
}

TEST_F(DefaultService, ScaledFrameDrawsIntoAPooledTextureAndStretchesIt) {
    Service().mRenderScale = 0.5f;
    Frame();  // the first render takes the texture into the pool
    // Asking the pool for the same size, format, filters and wrapping hands out the texture the
    // first frame gave back, so it can be named for the log.
    gal::CTextureBase* pooled = RenderManager().GetTarget(512, 512, "R8G8B8A8", gal::FILTER_LINEAR,
                                                          gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
    ASSERT_NE(pooled, nullptr);
    // The texture has to go back before the next frame. Otherwise the service would need another,
    // unnamed one, and the count of targets in use would not return to 0.
    RenderManager().ReleaseTarget(pooled);
    mRecording->NameTexture(pooled, "scaled");
    const Lines log = Frame();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log, (Lines{"PushViewport", "ColorTarget scaled", "DepthTarget null", "Viewport 136 176 240 160 0 1",
                          "Clear 0 0 0 0 1 0 7", "BeginBlock " + Pass("DiffuseOpaque") + " ok", "Commit far 0 0",
                          "Commit middle 0 0", "Commit near 0 0", "Commit plain 0 0", "EndBlock", "PopViewport",
                          log.size() > 12 ? log[12] : "", "BeginBlock " + Pass("DiffuseOpaque") + " ok",
                          log.size() > 14 ? log[14] : "", "EndBlock"}))
        << "drawn into the texture at the centred viewport, then stretched in the opaque pass";
    ASSERT_GE(log.size(), 15u);
    EXPECT_EQ(log[12].rfind("Blit ", 0), 0u) << log[12];
    EXPECT_NE(log[12].find(" " + Pass("DiffuseOpaque") + " null 0"), std::string::npos)
        << "into the current target, not cleared: " << log[12];
    // "Blit " is five characters long, so the text from position 5 up to the next space is the
    // instance's name. The same instance must be the one committed in the block that follows.
    EXPECT_EQ(log[14], "CommitRange " + log[12].substr(5, log[12].find(' ', 5) - 5) + " 0 2")
        << "the blit instance's two triangles";
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse()) << "the texture went back to the pool";

    // At this scale 480 becomes 0.00048, which truncates to a width of 0, so no texture is used
    // and the opaque block is the first thing logged.
    Service().mRenderScale = 1e-6f;
    EXPECT_EQ(Frame().front(), "BeginBlock " + Pass("DiffuseOpaque") + " ok") << "a zero-sized image draws directly";
}

TEST_F(DefaultService, DrawCallHintIsSetForTheRenderOnly) {
    const uint32_t apiCalls = krt::Stats_FindOrCreate<int>("RenderAPI", "PolyDCalls");
    const uint32_t hint = krt::Stats_FindOrCreate<int>("gal_Hints", "DrawCall");
    // The start value of -7 is expected by no case, so it would show up if the callback below
    // never ran.
    int seen = -7;
    vdltest::CRecordingTarget& target = *mRecording;
    CPropTable params = mService.GetParams();
    const uint32_t entry = params.Find(TName("DrawCall_Hint"), CPropTypeBuilder<int>::Type());
    ASSERT_NE(entry, CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(-1, params.GetValue<int>(entry)) << "the default";

    // A hint of -1 means none and stays -1 while drawing. Any other value is added to the API's
    // count at the start of the render: 3 with 100 gives 103. Zero is a real hint, so 0 with 7
    // gives 7.
    const struct {
        int value, start, during;
    } cases[] = {{-1, 100, -1}, {3, 100, 103}, {0, 7, 7}};
    // The GL calls go through the recorder, which counts the draws issued.
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    // The current function table is remembered and handed to the recorder before the recorder's
    // own table is installed. At the end the order is reversed: the old table goes back first,
    // then the recorder stops.
    const sal::TGLESFunctions* previous = &mLayer->Functions();
    recorder.Start(previous);
    mLayer->SetTable(&recorder.Table());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        krt::stat_set<int>(apiCalls, c.start);
        krt::stat_set<int>(hint, -1);
        ASSERT_TRUE(params.SetValue(entry, c.value));
        target.mLog.clear();
        ASSERT_TRUE(target.BeginRender());
        // Cleared after BeginRender and counted before EndRender, so that only the draws made by
        // the service's render are included.
        recorder.Clear();
        // The hint is only set during the render, so it is sampled from inside, when the target
        // begins a block.
        target.mOnBeginBlock = [&] { seen = krt::stat_get<int>(hint); };
        EXPECT_TRUE(mService.Render(&target));
        target.mOnBeginBlock = nullptr;
        const int draws = int(recorder.CountOf("DrawElements") + recorder.CountOf("DrawArrays"));
        target.EndRender(nullptr);
        EXPECT_EQ(c.during, seen) << "while drawing";
        EXPECT_EQ(-1, krt::stat_get<int>(hint)) << "after the render";
        EXPECT_GT(draws, 0) << "the level's objects are drawn";
        // This statistic covers one render, while the API's own keeps adding up: starting from
        // 100, it must read 100 plus the draws.
        EXPECT_EQ(draws, Stat("RenderService", "PolyDCalls")) << "the render's GL draw calls";
        EXPECT_EQ(c.start + draws, krt::stat_get<int>(apiCalls)) << "the API counts on from the start value";
    }
    mLayer->SetTable(previous);
    recorder.Stop();
}

TEST_F(DefaultService, PassTableIsReplacedAtTheFirstRenderThenSticks) {
    CPropTable params = mService.GetParams();
    const uint32_t opaque = params.Find(TName("OpaquePass"), CPropTypeBuilder<galPass>::Type());
    ASSERT_NE(opaque, CPropTable::INVALID_PROPERTY);
    // Read before any frame is rendered, since the first render is what fills the pass entries in.
    const galPass unset = params.GetValue<galPass>(opaque);
    EXPECT_EQ(-1, unset.mIndex) << "unresolved until the first render";
    const galPass custom = RenderManager().AddPass(TName("Custom"));
    ASSERT_TRUE(params.SetValue(opaque, custom));
    Frame();
    EXPECT_EQ(RenderManager().FindPass(gal::gid_DiffuseOpaque), Service().mOpaquePass)
        << "a pass written before the first render is replaced";
    for (const char* name : {"DiffuseBlend", "DiffuseTest", "ReflectionOpaque", "ReflectionBlend", "ReflectionTest",
                             "Shadow"}) {
        EXPECT_NE(-1, RenderManager().FindPass(TName(name)).mIndex) << name << " registered";
    }
    // The same write as before, but now the passes are already resolved. The service does that
    // only once, so the custom pass is still there after the next frame.
    ASSERT_TRUE(params.SetValue(opaque, custom));
    EXPECT_EQ(Frame(), Lines{}) << "nothing of the boxes draws in the custom pass, so no block begins";
    EXPECT_EQ(custom, Service().mOpaquePass) << "written after the first render, it sticks";
}

TEST_F(DefaultService, NothingWithoutSceneCamerasOrTarget) {
    // Remembered now and compared at the end, after all the renders that must leave it alone.
    const int hint = Stat("gal_Hints", "DrawCall");
    mService.SetCamera(gfxScnCam());
    EXPECT_EQ(Frame(), Lines{});
    // The service returns before it sets itself up, so its pointer is still null. This can only be
    // checked here because no complete frame has been rendered yet in this test.
    EXPECT_EQ(nullptr, Service().mRenderManager) << "not initialised";
    // The camera is put back before the scene is taken away, so each step up to the cull camera
    // tests one missing piece and not two.
    mService.SetCamera(mCamera);
    mService.SetScene(gfxScene());
    EXPECT_EQ(Frame(), Lines{});
    mService.SetScene(mScene);
    // Only the cull camera is cleared; the render camera set by SetCamera remains, yet nothing may
    // be drawn.
    mService.SetCullCamera(gfxScnCam());
    EXPECT_EQ(Frame(), Lines{});
    EXPECT_TRUE(mService.Render(nullptr));
    EXPECT_EQ(hint, Stat("gal_Hints", "DrawCall")) << "no statistic changed";
}

TEST_F(DefaultService, ParameterTableEntriesAndTheirDefaults) {
    const CPropTable params = mService.GetParams();
    // Both the spelling and the order count. Names are compared exactly as written, and the checks
    // below reach entries by position: 8 is FogEnabled, 16 is LightsPerObject and 17 is
    // RenderScale.
    const char* const keys[] = {"DrawCall_Hint", "OpaquePass", "BlendPass", "TestPass", "ShadowPass",
                                "ReflectionOpaquePass", "ReflectionBlendPass", "ReflectionTestPass", "FogEnabled",
                                "PlannarShadowsEnabled", "ShadowMapsEnabled", "PlannarReflectorsEnabled",
                                "LighintEnabled", "FogParams", "Shadow", "CullFarPlane", "LightsPerObject",
                                "RenderScale"};
    ASSERT_EQ(std::size(keys), params.GetSize());
    for (uint32_t i = 0; i < params.GetSize(); ++i) {
        EXPECT_STREQ(keys[i], CPropDef::mHolder->GetName(params.GetDef(i).GetId()).GetText()) << i;
    }
    EXPECT_EQ(1.0f, *static_cast<const float*>(params.GetValuePtr(17)));
    EXPECT_EQ(1u, *static_cast<const unsigned*>(params.GetValuePtr(16)));
    EXPECT_FALSE(*static_cast<const bool*>(params.GetValuePtr(8)));
    Service().mLightsPerObject = 2;
    EXPECT_EQ(2u, *static_cast<const unsigned*>(params.GetValuePtr(16))) << "bound: the table reads the member";

    // A game handle to the table may outlive the service: its bound entries go with it.
    CPropTable kept = mService.GetParams();
    mService = gfxGuiSceneDrawObj();
    EXPECT_EQ(0u, kept.GetSize());
}

TEST_F(DefaultService, SteadyFrameAllocatesNothingAndReturnsPooledTextures) {
    // Lighting on (a light in view) and the scaled image, so every step runs.
    gfx::CScnLight* light = World()->CreateLight("lamp", res::CResLock(), nullptr, false);
    ASSERT_NE(light, nullptr);
    light->SetLightType(gfx::CScnLight::eDirectional);
    light->mFlags |= gfx::CScnFrame::kVisible;
    ASSERT_TRUE(mLevel.AddFrame(gfxScnFrame(light)));
    Service().mLightingEnabled = true;
    Service().mFogEnabled = true;
    Service().mRenderScale = 0.5f;
    mScene.Update(0.0f);
    // The plain target: the recording one allocates its log lines.
    auto frame = [&] {
        // An assertion inside the lambda only leaves the lambda, so a failed BeginRender skips
        // that frame's drawing while the test carries on.
        ASSERT_TRUE(Target().BeginRender());
        mService.Render(&Target());
        Target().EndRender(nullptr);
    };
    for (int i = 0; i < 3; ++i) frame();  // pools, lists and records reach their sizes
    // Makes sure that the light step has work to do; with no light found, the allocation check
    // would pass without covering it.
    ASSERT_GE(Service().GetLightResult().GetCount(), 1u) << "the light step ran";
    // Nothing but the three frames may come between the two readings, since any other allocation
    // would be counted against the renderer.
    const long before = gfxtest::HeapAllocations();
    for (int i = 0; i < 3; ++i) frame();
    const long after = gfxtest::HeapAllocations();
    EXPECT_EQ(before, after) << "three steady frames allocated";
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse()) << "every pooled texture went back";
}

TEST_F(DefaultService, FennickCommitsPlainObjectsThenDescendingKeys) {
    // The tint shader drawing in a pass named "Diffuse".
    std::string diffuse = gfxtest::kTintShaderText;
    // The searched text includes the space and bracket after the name, but only the 14 characters
    // of ".DiffuseOpaque" are replaced, so the rest of the pass declaration stays as it was.
    diffuse.replace(diffuse.find(".DiffuseOpaque ("), 14, ".Diffuse");
    Write("diffuse.qnt", diffuse);
    gfxScnGrp level = Level("@\"" + mFolder + "diffuse.qnt\"", "Fade");
    ASSERT_FALSE(level.IsEmpty());
    // A scene of its own keeps the fixture's boxes, which draw in the other pass, out of this
    // service's log.
    gfxScene scene(World()->CreateScene());
    scene.AddGroup(level);
    scene.Update(0.0f);
    NameInstances(level);
    if (HasFatalFailure()) return;
    // The keys are chosen so that the right order, middle, far, near, is neither front to back nor
    // back to front. Sorting by distance would therefore fail.
    const std::pair<const char*, uint32_t> keys[] = {{"near", 5}, {"middle", 9}, {"far", 7}};
    for (const auto& key : keys) level.FindObject(key.first).SetUserData(new gfxSortUserData(key.second));
    level.FindObject("plain").SetUserData(new gfxUserData());

    gfxGuiSceneDrawObj fennick = mGui.CreateSceneDrawObj("fennick", gfx::gid_FennickRender);
    ASSERT_FALSE(fennick.IsEmpty());
    auto& service = *static_cast<gfx::CFennickRenderService*>(fennick.Get());
    EXPECT_EQ(128u, service.mFrames.size()) << "128 null entries until the first render";
    EXPECT_FALSE(fennick.GetParams().HasTable()) << "no parameters";
    fennick.SetScene(scene);
    fennick.SetRenderCamera(mCamera);
    // The log is read directly and not through Frame, whose sorting of commits would hide the very
    // order under test.
    mRecording->mLog.clear();
    ASSERT_TRUE(mRecording->BeginRender());
    EXPECT_TRUE(fennick.Render(mRecording.get()));
    mRecording->EndRender(nullptr);
    EXPECT_EQ(mRecording->mLog, (Lines{"BeginBlock " + Pass("Diffuse") + " ok", "Commit plain 0 0", "Commit middle 0 0",
                                       "Commit far 0 0", "Commit near 0 0", "EndBlock"}))
        << "user data that is not sort data counts as none; then 9, 7, 5";

    // Hiding the object with the highest key must leave the others in their places: plain first,
    // then 7 and 5.
    level.FindObject("middle").SetVisible(false, false);
    mRecording->mLog.clear();
    ASSERT_TRUE(mRecording->BeginRender());
    EXPECT_TRUE(fennick.Render(mRecording.get()));
    mRecording->EndRender(nullptr);
    EXPECT_EQ(mRecording->mLog, (Lines{"BeginBlock " + Pass("Diffuse") + " ok", "Commit plain 0 0", "Commit far 0 0",
                                       "Commit near 0 0", "EndBlock"}))
        << "hidden objects are not drawn";
    // Unlike the default service, which returns true even when it has nothing to draw, this one
    // reports a missing render camera by returning false.
    fennick.SetRenderCamera(gfxScnCam());
    EXPECT_FALSE(fennick.Render(mRecording.get())) << "no render camera";
    // TearDown ends only the fixture's scene, so the one created in this test is ended here.
    scene.Get()->End();
}

}  // namespace
