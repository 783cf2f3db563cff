// Static batches on Mesa's OpenGL ES 1.1 through the "Default" render
// service: the picture of objects drawn from their batched copies is the
// picture they make drawn one by one, pixel for pixel, with one draw for the
// objects of one mesh and material where each took its own; an object moved
// after the batches were made is drawn where it went; Clear gives every
// object its own draws again, and objects that end before the batches leave
// nothing behind in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "gal/CGeometry.h"
#include "gal/CRenderManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CStaticBatches.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "gfx/gfxScnFrame.h"
#include "krt/stats/Stats.h"
#include "res/CResLock.h"
#include "vdltest/GLSeam.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

constexpr int kSize = 64;

class MesaStaticBatches : public gfxtest::GfxMesaScene {
protected:
    void SetUp() override {
        gfxtest::GfxMesaScene::SetUp();
        if (HasFatalFailure()) return;
        Write("red.qnt", gfxtest::Texture("ff0000ff"));
        Write("green.qnt", gfxtest::Texture("00ff00ff"));
        Write("tint.qnt", gfxtest::kTintShaderText);
        const float h = 0.4f;
        Write("quad.qnt", gfxtest::MeshText({V3(-h, -h, 0), V3(h, -h, 0), V3(h, h, 0), V3(-h, h, 0)},
                                            {0, 1, 2, 0, 2, 3}, {{"m", 0, 6}}, V3(-h, -h, -0.1f), V3(h, h, 0.1f), {},
                                            {0, 0, 1, 0, 1, 1, 0, 1}));
        // Six red quads, turned and scaled apart, and one green: one
        // instance that six objects draw with, one drawn by one object.
        std::string text = "{ .Type Group .Childs {";
        const struct {
            const char* name;
            float x, y, z, angle, scale;
            const char* texture;
        } quads[] = {{"a", -2, -1, -10, 0.0f, 1.0f, "red"},   {"b", 0, -1, -11, 0.3f, 1.2f, "red"},
                     {"c", 2, -1, -12, 0.6f, 0.8f, "red"},    {"d", -2, 1, -10, 0.9f, 1.0f, "red"},
                     {"e", 0, 1, -11, 1.2f, 1.5f, "red"},     {"f", 2, 1, -12, 1.5f, 0.7f, "red"},
                     {"g", 0, 0, -9, 0.2f, 0.5f, "green"}};
        for (const auto& q : quads) {
            text += std::string(" .") + q.name + " { .Type Object .Properties { .Position <" + std::to_string(q.x) +
                    " " + std::to_string(q.y) + " " + std::to_string(q.z) + "> .Rotation <0. 0. " +
                    std::to_string(std::sin(q.angle / 2)) + " " + std::to_string(std::cos(q.angle / 2)) +
                    "> .Scale <" + std::to_string(q.scale) + " " + std::to_string(q.scale) + " 1.> }" +
                    " .Visuals { .body { .Mesh @\"" + mFolder + "quad.qnt\" .Materials { .m { .ShaderType @\"" +
                    mFolder + "tint.qnt\" .ShaderParams { .Detail @\"" + mFolder + q.texture + ".qnt\" } } } } } }";
        }
        mLevelRes = gfxtest::ResFromText(text + " } }");
        ASSERT_TRUE(mLevelRes);
        mScene = gfxScene(World()->CreateScene());
        mLevel = gfxScnGrp(World()->CreateGroup("Level", res::CResLock(mLevelRes.get()), nullptr, false));
        ASSERT_FALSE(mLevel.IsEmpty());
        mScene.AddGroup(mLevel);
        for (const auto& q : quads) {
            gfxScnObj object = mLevel.FindObject(q.name);
            ASSERT_FALSE(object.IsEmpty()) << q.name;
            mObjects.push_back(object.Get());
        }
        mCamera = EyeCamera(V3(0, 0, 0), V3(0, 0, -10), V3(0, 1, 0), 0.9f);
        mScene.Update(0.0f);
        mView = SceneView(mScene, mCamera);
        krt::stat_set<int>(krt::Stats_FindOrCreate<int>("gal_Hints", "BatchMaxSize"), 4096);
    }
    void TearDown() override {
        krt::stat_set<int>(krt::Stats_FindOrCreate<int>("gal_Hints", "BatchMaxSize"), 0);
        mBatches.reset();
        mObjects.clear();
        if (!mAPI.IsEmpty()) gfxGui(mAPI.Get()->GetGui()).RemoveAllLayers();
        mView = gfxGuiSceneDrawObj();
        mCamera = gfxScnCam();
        mLevel = gfxScnGrp();
        if (!mScene.IsEmpty() && mScene.Get() != nullptr) mScene.Get()->End();
        mScene = gfxScene();
        gfxtest::GfxMesaScene::TearDown();
    }
    // One frame's pixels and the draws it issued.
    std::vector<uint8_t> Frame(int& draws) {
        mScene.Update(0.0f);
        vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
        const sal::TGLESFunctions* previous = &mLayer->Functions();
        recorder.Start(previous);
        mLayer->SetTable(&recorder.Table());
        recorder.Clear();
        gfxGui gui(mAPI.Get()->GetGui());
        std::vector<uint8_t> pixels = RenderSeenBy(*mCamera.Get(), kSize, [&] { EXPECT_TRUE(gui.Render()); });
        draws = int(recorder.CountOf("DrawElements") + recorder.CountOf("DrawArrays"));
        mLayer->SetTable(previous);
        return pixels;
    }
    static int RedPixels(const std::vector<uint8_t>& rgba) {
        int red = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) red += rgba[i] > 200 && rgba[i + 1] < 50 ? 1 : 0;
        return red;
    }

    std::unique_ptr<res::CUnmanagedRes> mLevelRes;
    gfxScene mScene;
    gfxScnGrp mLevel;
    gfxScnCam mCamera;
    gfxGuiSceneDrawObj mView;
    std::vector<gfx::CScnObj*> mObjects;
    std::unique_ptr<gfx::CStaticBatches> mBatches;
};

TEST_F(MesaStaticBatches, BatchedCopiesDrawTheSamePictureInOneDraw) {
    int alone = 0, batched = 0;
    const std::vector<uint8_t> before = Frame(alone);
    EXPECT_EQ(alone, 7) << "a draw for each quad";
    ASSERT_GT(RedPixels(before), 100) << "the red quads show";

    mBatches.reset(new gfx::CStaticBatches(mRender->GetRenderManager()));
    EXPECT_EQ(mBatches->Build(mObjects.data(), mObjects.size()), 6u) << "the six red quads, not the green one";
    EXPECT_EQ(mBatches->GetBatchCount(), 1u);
    const std::vector<uint8_t> after = Frame(batched);
    EXPECT_EQ(batched, 2) << "one draw for the six red quads, one for the green";
    EXPECT_EQ(after, before) << "the same picture, pixel for pixel";

    // Objects listed twice are batched once, and a rebuild replaces the
    // copies the last build made.
    std::vector<gfx::CScnObj*> twice = mObjects;
    twice.insert(twice.end(), mObjects.begin(), mObjects.end());
    EXPECT_EQ(mBatches->Build(twice.data(), twice.size()), 6u);
    EXPECT_EQ(Frame(batched), before);
    EXPECT_EQ(batched, 2);

    // Moved after the batch was made: drawn where it went, as unbatched.
    gfxScnFrame moved(mObjects[1]);
    moved.SetPos(V3(0.5f, -0.5f, -11.0f));
    const std::vector<uint8_t> movedBatched = Frame(batched);
    EXPECT_EQ(batched, 2);
    mBatches->Clear();
    const std::vector<uint8_t> movedAlone = Frame(alone);
    EXPECT_EQ(alone, 7) << "Clear gives each object its own draw again";
    EXPECT_EQ(movedBatched, movedAlone) << "the moved quad's copy follows it";
    EXPECT_NE(movedAlone, before);

    // The level ends before the batches: its objects take themselves out,
    // and the batches' end touches none of them.
    EXPECT_EQ(mBatches->Build(mObjects.data(), mObjects.size()), 6u);
    mObjects.clear();
    gfxGui(mAPI.Get()->GetGui()).RemoveAllLayers();
    mView = gfxGuiSceneDrawObj();
    mLevel = gfxScnGrp();
    mScene.Get()->End();
    mScene = gfxScene();
    mBatches.reset();
}

}  // namespace
