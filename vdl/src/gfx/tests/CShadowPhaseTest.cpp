// The shadow set-up of one light against fixtures/shadow_setup.py (double
// precision) on random scenes: receivers, casters, bone spheres, the
// look-at and light-space perspective matrices with their fallbacks, and the
// orthographic crop; and the shadow-map texture matrix.
#include "gfx/CShadowPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gfx/CShadowMapPhase.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;
using gfx::CShadowPhase;

namespace {

using TReference = std::vector<std::vector<std::string>>;

const std::vector<std::string>* Line(const TReference& ref, const char* key) {
    for (const auto& row : ref)
        if (!row.empty() && row[0] == key) return &row;
    return nullptr;
}

std::vector<double> Numbers(const TReference& ref, const char* key) {
    std::vector<double> out;
    const auto* row = Line(ref, key);
    if (row == nullptr || (row->size() == 2 && (*row)[1] == "none")) return out;
    for (size_t i = 1; i < row->size(); ++i) out.push_back(std::stod((*row)[i]));
    return out;
}

void ExpectMatrixNear(const std::vector<double>& want, const GMat4x4<float>& got, double tolerance, const char* what) {
    ASSERT_EQ(16u, want.size()) << what;
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_NEAR(want[i], got[i], tolerance * std::max(1.0, std::fabs(want[i]))) << what << " element " << i;
}

class ShadowPhase : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        if (HasFatalFailure()) return;
        for (int k = 0; k < 3; ++k) {
            const float s = 0.5f * float(1 << k);
            Write("box" + std::to_string(k) + ".qnt",
                  gfxtest::MeshText({V3(-s, -s, 0), V3(s, -s, 0), V3(0, s, 0)}, {0, 1, 2}, {{"m", 0, 3}},
                                    V3(-s, -s, -s), V3(s, s, s)));
        }
        mScene = gfxScene(World()->CreateScene());
        mCamera = gfxScnCam(World()->CreateCamera("cam", res::CResLock(), nullptr, false));
        mCamera.Get()->SetProjectionFOV(1.0f, 1.5f, 1.0f, 60.0f, true);
        mLight = World()->CreateLight("sun", res::CResLock(), nullptr, false);
        ASSERT_NE(mLight, nullptr);
        mLightHandle = gfxScnFrame(mLight);
    }
    void TearDown() override {
        mLevel = gfxScnGrp();
        mLightHandle = gfxScnFrame();
        mCamera = gfxScnCam();
        if (!mScene.IsEmpty()) mScene.Get()->End();
        mScene = gfxScene();
        gfxtest::GfxScene::TearDown();
    }
    // A level of `count` objects on and above the ground around the origin;
    // objects 1 and 4 are skeletal (a hip, knee, a bone too short to count,
    // and a spine).
    void MakeLevel(std::mt19937& random, int count) {
        std::uniform_real_distribution<float> xy(-8.0f, 8.0f), height(0.0f, 4.0f);
        std::uniform_int_distribution<int> size(0, 2);
        std::string text = "{ .Type Group .Childs {";
        for (int i = 0; i < count; ++i) {
            std::ostringstream o;
            o << " .o" << i << " { .Type Object .Properties { .Position <" << xy(random) << " " << xy(random) << " "
              << height(random) << "> } .Visuals { .body { .Mesh @\"" << mFolder << "box" << size(random)
              << ".qnt\" .Materials { .m { .ShaderType Flat } } } }";
            if (i == 1 || i == 4)
                o << " .Childs { .Skeleton { .Childs { .Hip { .Properties { .Position <0. 0. 1.> } .Childs {"
                     " .Knee { .Properties { .Position <0.3 0.2 -0.6> } .Childs {"
                     " .Toe { .Properties { .Position <0.001 0. 0.> } } } } } }"
                     " .Spine { .Properties { .Position <0. 0.1 1.5> } } } } }";
            o << " }";
            text += o.str();
        }
        mLevelRes.push_back(gfxtest::ResFromText(text + " } }"));
        ASSERT_TRUE(mLevelRes.back());
        if (!mLevel.IsEmpty()) mScene.RemoveGroup(mLevel);
        mLevel = gfxScnGrp(World()->CreateGroup("Level", res::CResLock(mLevelRes.back().get()), nullptr, false));
        ASSERT_FALSE(mLevel.IsEmpty());
        mScene.AddGroup(mLevel);
        mScene.Update(0.0f);
        mFrames.clear();
        for (int i = 0; i < count; ++i) mFrames.push_back(mLevel.Get()->FindChild(gfx::CScnFrame::TName(("o" + std::to_string(i)).c_str()), false));
    }
    static void Joints(const gfx::CHierarchyNode* node, int parent, std::vector<std::pair<int, V3>>& out) {
        const int self = int(out.size());
        out.emplace_back(parent, node->GetGlobal().pos);
        for (const gfx::CHierarchyNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            Joints(child, self, out);
    }
    std::string Arguments(const CShadowPhase::CResult& result, int projType) const {
        std::ostringstream args;
        args.precision(9);
        const gfx::CScnCam* camera = mCamera.Get();
        V3 eye, view;
        camera->GetEye(eye);
        camera->GetLookAt(view);
        GMat3x4<float> w;
        camera->GetWorld2Cam(w);
        args << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << view.x << ' ' << view.y << ' ' << view.z;
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 4; ++c) args << ' ' << w(r, c);
        const V3& d = mLight->mDirection;
        args << ' ' << mLight->mLightType << ' ' << d.x << ' ' << d.y << ' ' << d.z << ' ' << projType;
        args << ' ' << result.mViewVolume.mNumSlabs;
        for (uint32_t k = 0; k < result.mViewVolume.mNumSlabs; ++k) {
            const gfx::TSlab& s = result.mViewVolume.mSlabs[k];
            args << ' ' << s.mNormal.x << ' ' << s.mNormal.y << ' ' << s.mNormal.z << ' ' << s.mMin << ' ' << s.mMax;
        }
        args << ' ' << mFrames.size();
        for (const gfx::CScnFrame* frame : mFrames) {
            const auto sphere = gfx::GetSphere(*frame->GetSpatialItem());
            std::vector<std::pair<int, V3>> joints;
            if (frame->GetNode()->IsSkeletal()) Joints(frame->GetNode()->GetFirstChild(), -1, joints);
            args << ' ' << frame->GetFlags() << ' ' << sphere.mCenter.x << ' ' << sphere.mCenter.y << ' '
                 << sphere.mCenter.z << ' ' << sphere.mRadius << ' ' << joints.size();
            for (const auto& j : joints) args << ' ' << j.first << ' ' << j.second.x << ' ' << j.second.y << ' ' << j.second.z;
        }
        return args.str();
    }
    int IndexOf(const gfx::CScnFrame* frame) const {
        for (size_t i = 0; i < mFrames.size(); ++i)
            if (mFrames[i] == frame) return int(i);
        return -1;
    }

    std::vector<std::unique_ptr<res::CUnmanagedRes>> mLevelRes;
    gfxScene mScene;
    gfxScnGrp mLevel;
    gfxScnCam mCamera;
    gfx::CScnLight* mLight = nullptr;
    gfxScnFrame mLightHandle;
    std::vector<const gfx::CScnFrame*> mFrames;
};

}  // namespace

// What the engine gave for one scene and projection type.
struct TCase {
    int scene, type;
    bool directional, alongView;
    std::vector<double> receivers, casters, spheres;
    bool valid;
    GMat4x4<float> matrix, crop;
    bool cropped;
};

TEST_F(ShadowPhase, RandomScenesMatchThePythonReference) {
    std::mt19937 random(27);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), chance(0.0f, 1.0f);
    CShadowPhase phase;
    CShadowPhase::CResult result;
    std::vector<TCase> cases;
    std::string args;
    int boneSpheres = 0;
    for (int scene = 0; scene < 16; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        MakeLevel(random, 10);
        if (HasFatalFailure()) return;
        for (const gfx::CScnFrame* frame : mFrames) {
            auto* f = const_cast<gfx::CScnFrame*>(frame);
            if (chance(random) < 0.5f) f->mFlags |= gfx::CScnFrame::kShadowReceiver;
            if (chance(random) < 0.6f) f->mFlags |= gfx::CScnFrame::kShadowCaster;
        }
        const V3 eye(8.0f * unit(random), -18.0f + 4.0f * unit(random), 8.0f + 4.0f * unit(random));
        mCamera.Get()->SetView(eye, V3(unit(random), unit(random), 0), V3(0, 0, 1));
        V3 direction(0.7f * unit(random), 0.7f * unit(random), -1.0f);
        // Every fifth camera looks straight down along the light (no
        // perspective frame, and the look-at's up is along the light); every
        // seventh light is a point light (no look-at); one direction is long.
        if (scene % 5 == 4) {
            mCamera.Get()->SetView(V3(eye.x, eye.y, 30.0f), V3(eye.x, eye.y, 0.0f), V3(0, 1, 0));
            direction = V3(0, 0, -3.0f);
        }
        if (scene == 2) direction = direction * 40.0f;
        mLight->mDirection = direction;
        mLight->mLightType = scene % 7 == 3 ? gfx::CScnLight::ePoint : gfx::CScnLight::eDirectional;
        for (int type = 0; type < 2; ++type) {
            phase.Execute(mCamera.Get(), mLight, mFrames, CShadowPhase::EProjectionType(type), result);
            TCase c{scene, type, mLight->mLightType == gfx::CScnLight::eDirectional, scene % 5 == 4, {}, {}, {},
                    result.mValid, result.mShadowMtx, GMat4x4<float>(), false};
            for (const gfx::CScnFrame* f : result.mReceivers) c.receivers.push_back(IndexOf(f));
            if (!result.mReceivers.empty()) {
                for (const gfx::CScnObj* o : result.mCasters) c.casters.push_back(IndexOf(o));
                for (const auto& s : phase.GetCasterSpheres())
                    c.spheres.insert(c.spheres.end(), {s.mCenter.x, s.mCenter.y, s.mCenter.z, s.mRadius});
            }
            if (result.mValid) c.cropped = gfx::CShadowMapPhase::CropMatrix(result, result.mShadowMtx, c.crop);
            cases.push_back(c);
            args += (args.empty() ? "" : " next ") + Arguments(result, type);
        }
        for (const gfx::CScnFrame* frame : mFrames)
            if (frame->GetNode()->IsSkeletal() && (frame->GetFlags() & gfx::CScnFrame::kShadowCaster)) ++boneSpheres;
    }

    // One run of the reference for every case.
    const TReference all = gfxtest::PredictCells("shadow_setup.py", args);
    std::vector<TReference> refs;
    for (const auto& row : all) {
        if (row.size() == 1 && row[0] == "case") refs.emplace_back();
        else if (!refs.empty()) refs.back().push_back(row);
    }
    ASSERT_EQ(cases.size(), refs.size()) << "shadow_setup.py ran";
    int compared = 0, withMaps = 0, fallbacks = 0, ties = 0, perspective = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const TCase& c = cases[k];
        const TReference& ref = refs[k];
        SCOPED_TRACE("scene " + std::to_string(c.scene) + (c.type == 0 ? " look-at" : " perspective"));
        ASSERT_TRUE(Line(ref, "borderline") != nullptr && Line(ref, "tie") != nullptr);
        if ((*Line(ref, "borderline"))[1] == "1") continue;  // a float line test may go either way
        ++compared;
        EXPECT_EQ(Numbers(ref, "receivers"), c.receivers);
        if (c.receivers.empty()) continue;
        EXPECT_EQ(Numbers(ref, "casters"), c.casters);
        const std::vector<double> spheres = Numbers(ref, "spheres");
        ASSERT_EQ(spheres.size(), c.spheres.size());
        for (size_t i = 0; i < spheres.size(); ++i) EXPECT_NEAR(spheres[i], c.spheres[i], 1e-4) << "sphere value " << i;
        EXPECT_EQ(Numbers(ref, "valid"), std::vector<double>{c.valid ? 1.0 : 0.0});
        if (!c.valid) continue;
        // Corners tied for the nearest leave the perspective frame to the
        // order the engine finds them in.
        if (c.type == 1 && (*Line(ref, "tie"))[1] == "1") {
            ++ties;
            continue;
        }
        ExpectMatrixNear(Numbers(ref, "matrix"), c.matrix, 1e-4, "shadow matrix");
        if (c.type == 1 && c.directional && c.alongView) ++fallbacks;
        if (c.type == 1 && !c.alongView) ++perspective;
        const std::vector<double> want = Numbers(ref, "crop");
        EXPECT_EQ(!want.empty(), c.cropped) << "a crop exactly when the boxes have extent";
        if (c.cropped && !want.empty()) {
            ExpectMatrixNear(want, c.crop, 1e-4, "crop");
            ++withMaps;
        }
    }
    EXPECT_GE(compared, 24) << "most scenes are clear of the line tests' boundaries";
    EXPECT_GE(withMaps, 6) << "scenes with a cropped map";
    EXPECT_GE(boneSpheres, 3) << "skeletal casters met";
    EXPECT_GE(fallbacks, 1) << "a light along the view fell back to the look-at matrix";
    EXPECT_GE(perspective, 4) << "perspective frames compared (" << ties << " left out for tied corners)";
}

TEST_F(ShadowPhase, SkeletalCasterAddsOneSpherePerBoneLongEnough) {
    std::mt19937 random(5);
    MakeLevel(random, 2);
    ASSERT_FALSE(HasFatalFailure());
    auto* ground = const_cast<gfx::CScnFrame*>(mFrames[0]);
    auto* walker = const_cast<gfx::CScnFrame*>(mFrames[1]);
    ASSERT_TRUE(walker->GetNode()->IsSkeletal());
    ground->mFlags |= gfx::CScnFrame::kShadowReceiver;
    walker->mFlags |= gfx::CScnFrame::kShadowCaster;
    // The light runs from the walker straight onto the ground.
    const V3 from = gfx::GetSphere(*walker->GetSpatialItem()).mCenter, to = gfx::GetSphere(*ground->GetSpatialItem()).mCenter;
    mLight->mDirection = to - from;
    mLight->mLightType = gfx::CScnLight::eDirectional;
    mCamera.Get()->SetView(V3(0, -30, 20), (from + to) * 0.5f, V3(0, 0, 1));
    CShadowPhase phase;
    CShadowPhase::CResult result;
    phase.Execute(mCamera.Get(), mLight, mFrames, CShadowPhase::eOrtho, result);
    ASSERT_EQ(1u, result.mCasters.size());
    EXPECT_EQ(3u, phase.GetCasterSpheres().size()) << "hip, knee and spine; the 0.001 toe adds none";
    EXPECT_TRUE(result.mValid);
}

TEST(ShadowProj, BiasMatrixMapsClipToTextureSpace) {
    CShadowPhase::CResult result;
    GMat4x4<float> out;
    result.GetShadowProj(out, 0.0f, GMat4x4<float>::Identity());
    const struct {
        GVec4<float> clip, want;
    } cases[] = {
        {GVec4<float>(-2, -2, -2, 2), GVec4<float>(0, 0, 0, 2)},
        {GVec4<float>(2, 2, 2, 2), GVec4<float>(2, 2, 2, 2)},
        {GVec4<float>(0, 1, -1, 1), GVec4<float>(0.5f, 1, 0, 1)},
    };
    for (const auto& c : cases) {
        const GVec4<float> got = out * c.clip;
        EXPECT_EQ(c.want.x, got.x);
        EXPECT_EQ(c.want.y, got.y);
        EXPECT_EQ(c.want.z, got.z) << "depth -w..w goes to 0..w";
        EXPECT_EQ(c.want.w, got.w);
    }
    result.GetShadowProj(out, -0.25f, GMat4x4<float>::Identity());
    EXPECT_EQ(0.25f * 2.0f, (out * GVec4<float>(0, 0, 0, 2)).z) << "the bias is added times w";
}
