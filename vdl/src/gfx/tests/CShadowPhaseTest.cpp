// The shadow set-up of one light against fixtures/shadow_setup.py (double
// precision) on random scenes: receivers, casters, bone spheres, the
// look-at and light-space perspective matrices with their fallbacks, and the
// orthographic crop; the shadow-map texture matrix; and a map drawn on Mesa
// and read back against the reference crop.
#include "gfx/CShadowPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../gui/tests/MesaTextureFixture.h"
#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gal/CTextureBase.h"
#include "gal/galHandles.h"
#include "gfx/CShadowMapPhase.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;
using gfx::CShadowPhase;

namespace {

using TReference = std::vector<std::vector<std::string>>;

// Returns the first row whose first word is `key`, skipping empty rows, or null when there is
// none. The pointer goes into `ref` and is good only as long as that is neither changed nor
// destroyed.
const std::vector<std::string>* Line(const TReference& ref, const char* key) {
    for (const auto& row : ref)
        if (!row.empty() && row[0] == key) return &row;
    return nullptr;
}

// Turns the words after the key into numbers, so a row "casters 1 4" gives {1, 4}. A missing row
// and a row reading "none" both give an empty list, so a caller that must tell them apart has to
// ask Line. A word that is no number makes std::stod throw.
std::vector<double> Numbers(const TReference& ref, const char* key) {
    std::vector<double> out;
    const auto* row = Line(ref, key);
    if (row == nullptr || (row->size() == 2 && (*row)[1] == "none")) return out;
    for (size_t i = 1; i < row->size(); ++i) out.push_back(std::stod((*row)[i]));
    return out;
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: for a wanted 50 and a
// tolerance of 1e-4 the result may be off by 0.005. The size is asserted first because Numbers may
// return an empty list; that assertion leaves only this helper, and the caller goes on.
void ExpectMatrixNear(const std::vector<double>& want, const GMat4x4<float>& got, double tolerance, const char* what) {
    ASSERT_EQ(16u, want.size()) << what;
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_NEAR(want[i], got[i], tolerance * std::max(1.0, std::fabs(want[i]))) << what << " element " << i;
}

// Holds a scene with one camera and one light, and a level that PlaceLevel replaces on each call.
// Arguments writes the current state out for the Python reference, and IndexOf turns engine
// pointers back into the object numbers used there; both depend on mFrames[i] being the object
// placed as number i.
class ShadowPhase : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before the world is used.
        if (HasFatalFailure()) return;
        for (int k = 0; k < 3; ++k) {
            // Half-widths 0.5, 1 and 2 for sizes 0, 1 and 2. The triangle is flat, but the bounds
            // given with it are a cube from -s to s.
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
    // The handles are emptied before the base TearDown, so none of them outlasts what the base
    // takes down. The scene may still be empty if SetUp stopped early, hence the test before End.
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
        std::vector<TPlaced> placed;
        for (int i = 0; i < count; ++i) {
            // Drawn in this order: x, y, height, size.
            const float x = xy(random), y = xy(random), z = height(random);
            const int k = size(random);
            // Object 1 is skeletal even in a level of two, which the single-caster test relies on.
            placed.push_back({V3(x, y, z), k, "Flat", i == 1 || i == 4});
        }
        PlaceLevel(placed);
    }
    // One object of triangle `size` (half-width 0.5, 1 or 2, in its z = 0
    // plane) at `at`, drawn with `shader`.
    struct TPlaced {
        V3 at;
        int size;
        std::string shader;
        bool skeletal;
    };
    // Builds the level as resource text, creates a group from it and puts that in the scene in
    // place of the previous level. Objects are named o0, o1 and so on by their index in `placed`,
    // and are looked up by those names at the end to fill mFrames in the same order.
    void PlaceLevel(const std::vector<TPlaced>& placed) {
        const int count = int(placed.size());
        std::string text = "{ .Type Group .Childs {";
        for (int i = 0; i < count; ++i) {
            std::ostringstream o;
            o << std::showpoint;  // every coordinate a float, 0 too
            o << " .o" << i << " { .Type Object .Properties { .Position <" << placed[i].at.x << " " << placed[i].at.y
              << " " << placed[i].at.z << "> } .Visuals { .body { .Mesh @\"" << mFolder << "box" << placed[i].size
              << ".qnt\" .Materials { .m { .ShaderType " << placed[i].shader << " } } } }";
            // Positions are relative to the parent: the knee ends up at (0.3, 0.2, 0.4) below the
            // skeleton node, 0.7 from the hip, while the toe is only 0.001 from the knee.
            if (placed[i].skeletal)
                o << " .Childs { .Skeleton { .Childs { .Hip { .Properties { .Position <0. 0. 1.> } .Childs {"
                     " .Knee { .Properties { .Position <0.3 0.2 -0.6> } .Childs {"
                     " .Toe { .Properties { .Position <0.001 0. 0.> } } } } } }"
                     " .Spine { .Properties { .Position <0. 0.1 1.5> } } } } }";
            o << " }";
            text += o.str();
        }
        // Resources are added and never dropped during a test, so the one behind the previous
        // level still exists while that level is being replaced.
        mLevelRes.push_back(gfxtest::ResFromText(text + " } }"));
        ASSERT_TRUE(mLevelRes.back());
        // The old group leaves the scene first; otherwise its objects would stay there next to the
        // new ones.
        if (!mLevel.IsEmpty()) mScene.RemoveGroup(mLevel);
        mLevel = gfxScnGrp(World()->CreateGroup("Level", res::CResLock(mLevelRes.back().get()), nullptr, false));
        ASSERT_FALSE(mLevel.IsEmpty());
        mScene.AddGroup(mLevel);
        // Spheres and joint positions are read from the frames later, so the scene is updated
        // once, with no time passing, after the group is added.
        mScene.Update(0.0f);
        // These are plain pointers into the previous level and must not be used after it has been
        // replaced.
        mFrames.clear();
        for (int i = 0; i < count; ++i) mFrames.push_back(mLevel.Get()->FindChild(gfx::CScnFrame::TName(("o" + std::to_string(i)).c_str()), false));
    }
    // Walks the tree depth first and stores each node with the list index of its parent. A parent
    // is pushed before its children, so a parent index always refers to an earlier entry; a chain
    // of three nodes called with -1 gives the parents -1, 0, 1.
    static void Joints(const gfx::CHierarchyNode* node, int parent, std::vector<std::pair<int, V3>>& out) {
        const int self = int(out.size());
        out.emplace_back(parent, node->GetGlobal().pos);
        for (const gfx::CHierarchyNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            Joints(child, self, out);
    }
    // Writes one case as words separated by spaces. The order is the contract with
    // shadow_setup.py: camera, light, projection type, view volume, objects. Each list of varying
    // length is preceded by its count. `result` must come from Execute for the same camera,
    // because the slabs of the view volume are taken from it.
    std::string Arguments(const CShadowPhase::CResult& result, int projType) const {
        std::ostringstream args;
        // Nine significant digits are enough to bring any float back exactly.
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
        // The direction goes out as stored, without being normalised, so the reference sees the
        // long ones too.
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
            // The list starts at the object's first child, so the object's own node is not among
            // the joints; an object without a skeleton writes a count of 0.
            if (frame->GetNode()->IsSkeletal()) Joints(frame->GetNode()->GetFirstChild(), -1, joints);
            args << ' ' << frame->GetFlags() << ' ' << sphere.mCenter.x << ' ' << sphere.mCenter.y << ' '
                 << sphere.mCenter.z << ' ' << sphere.mRadius << ' ' << joints.size();
            for (const auto& j : joints) args << ' ' << j.first << ' ' << j.second.x << ' ' << j.second.y << ' ' << j.second.z;
        }
        return args.str();
    }
    // A frame outside the level gives -1, which matches no object number, so the comparison with
    // the reference fails instead of passing unnoticed.
    int IndexOf(const gfx::CScnFrame* frame) const {
        for (size_t i = 0; i < mFrames.size(); ++i)
            if (mFrames[i] == frame) return int(i);
        return -1;
    }

    std::vector<std::unique_ptr<res::CUnmanagedRes>> mLevelRes;
    gfxScene mScene;
    gfxScnGrp mLevel;
    gfxScnCam mCamera;
    // Plain pointer to the light that mLightHandle wraps; for use between SetUp and TearDown.
    gfx::CScnLight* mLight = nullptr;
    gfxScnFrame mLightHandle;
    std::vector<const gfx::CScnFrame*> mFrames;
};

}  // namespace

// What the engine gave for one scene and projection type.
struct TCase {
    // Type 0 is the look-at matrix and 1 the perspective one; the number is cast to
    // EProjectionType.
    int scene, type;
    bool directional, alongView;
    // Object numbers are kept as doubles so that they compare directly with what Numbers returns;
    // each sphere takes four values, centre and then radius.
    std::vector<double> receivers, casters, spheres;
    bool valid;
    // Copies, because the same result object is filled again for the next case.
    GMat4x4<float> matrix, crop;
    bool cropped;
};

// Works in two passes. The first runs the engine on 16 scenes with two projection types each,
// keeps 32 cases and joins their arguments; the second runs the reference once for all of them and
// compares case by case. The counters at the end make sure that the cases left out did not empty
// the test.
TEST_F(ShadowPhase, RandomScenesMatchThePythonReference) {
    std::mt19937 random(27);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), chance(0.0f, 1.0f);
    // One phase and one result serve all cases, so anything left over from an earlier Execute
    // would show up as a difference.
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
            // The two flags are drawn independently, so an object can be receiver, caster, both or
            // neither.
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
            // Scenes 4, 9 and 14. The up vector changes to y because z would be parallel to the
            // view.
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
            // Without receivers the comparison below stops after the receiver list, so casters and
            // spheres are not recorded.
            if (!result.mReceivers.empty()) {
                for (const gfx::CScnObj* o : result.mCasters) c.casters.push_back(IndexOf(o));
                for (const auto& s : phase.GetCasterSpheres())
                    c.spheres.insert(c.spheres.end(), {s.mCenter.x, s.mCenter.y, s.mCenter.z, s.mRadius});
            }
            // The crop is worked out only for a valid set-up, from the shadow matrix just
            // computed.
            if (result.mValid) c.cropped = gfx::CShadowMapPhase::CropMatrix(result, result.mShadowMtx, c.crop);
            cases.push_back(c);
            // The word "next" separates the cases on the reference's single command line.
            args += (args.empty() ? "" : " next ") + Arguments(result, type);
        }
        // Counts skeletal objects that cast, one for each object and scene, not the single
        // spheres.
        for (const gfx::CScnFrame* frame : mFrames)
            if (frame->GetNode()->IsSkeletal() && (frame->GetFlags() & gfx::CScnFrame::kShadowCaster)) ++boneSpheres;
    }

    // One run of the reference for every case.
    const TReference all = gfxtest::PredictCells("shadow_setup.py", args);
    // A row holding just "case" opens a new block and the rows after it belong to that block;
    // anything before the first one is dropped.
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
        // Compared exactly and in order, since these are object numbers.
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
            // Only the matrix and crop are left out for a tie; receivers, casters, spheres and
            // validity have been compared by now.
            ++ties;
            continue;
        }
        ExpectMatrixNear(Numbers(ref, "matrix"), c.matrix, 1e-4, "shadow matrix");
        if (c.type == 1 && c.directional && c.alongView) ++fallbacks;
        if (c.type == 1 && !c.alongView) ++perspective;
        // Empty when the reference has no crop, which must agree with CropMatrix having returned
        // false.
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

// Object 0 is the plain receiver and object 1 the skeletal caster, so each sphere counted comes
// from that one skeleton.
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
    // Pointing from one centre to the other puts the ground in the walker's shadow wherever the
    // random placement left them.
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
    // The points with w = 2 show that the offset scales with w: x = -2 becomes 0.5 * -2 + 0.5 * 2
    // = 0, and x = 2 becomes 2, which is 1 after the division by w.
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
    // Depth 0 with w = 2 maps to 1 without a bias; the bias adds -0.25 * 2, which leaves 0.5.
    result.GetShadowProj(out, -0.25f, GMat4x4<float>::Identity());
    EXPECT_EQ(0.25f * 2.0f, (out * GVec4<float>(0, 0, 0, 2)).z) << "the bias is added times w";
}

namespace {

// One flat colour in the receiver ("ZFill") and caster ("ShadowZ") passes.
std::string FlatShadowPasses(const char* rgba) {
    // Both passes return the same colour, so a texel tells which object covered it, not which pass
    // drew it.
    return gfxtest::FlatShader(rgba, ".ZFill ( Return +0 ) .ShadowZ ( Return +0 )");
}

class MesaShadowMap : public ShadowPhase {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, so that the flag is in place while the fixture is built.
        mOnMesa = true;
        ShadowPhase::SetUp();
    }
};

// Distance from (x, y) to the segment a..b.
double SegmentDistance(double x, double y, const double* a, const double* b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length2 = dx * dx + dy * dy;
    // The position along the segment is limited to 0..1, so a point past an end is measured to
    // that end: from (7, 4) to the segment (0, 0)..(4, 0), t is cut from 1.75 to 1 and the
    // distance is 5. A segment of no length is treated as its point a.
    double t = length2 > 0.0 ? ((x - a[0]) * dx + (y - a[1]) * dy) / length2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(x - a[0] - t * dx, y - a[1] - t * dy);
}

}  // namespace

// A ground triangle receiving the shadows of two small triangles above it,
// drawn into a 64-texel map and read back: the one-texel border keeps the
// clear colour (1, 1, 0, 0); inside it every triangle lies where the Python
// crop puts it (receivers green, casters red over them), texels within one
// texel of an edge left out.
TEST_F(MesaShadowMap, ReadBackShowsReceiversAndCastersWhereTheCropPutsThem) {
    Write("ground.qnt", FlatShadowPasses("0.0 1.0 0.0 1.0"));
    Write("caster.qnt", FlatShadowPasses("1.0 0.0 0.0 1.0"));
    const std::string ground = "@\"" + mFolder + "ground.qnt\"", caster = "@\"" + mFolder + "caster.qnt\"";
    // The receiver has to stay at index 0: the flags set below and the expected colours go by that
    // position.
    const std::vector<TPlaced> placed = {{V3(0.0f, 0.0f, 0.0f), 2, ground, false},
                                         {V3(0.6f, 0.3f, 2.0f), 0, caster, false},
                                         {V3(-0.9f, -0.6f, 1.0f), 0, caster, false}};
    PlaceLevel(placed);
    ASSERT_FALSE(HasFatalFailure());
    const_cast<gfx::CScnFrame*>(mFrames[0])->mFlags |= gfx::CScnFrame::kShadowReceiver;
    for (int i : {1, 2}) const_cast<gfx::CScnFrame*>(mFrames[i])->mFlags |= gfx::CScnFrame::kShadowCaster;
    mLight->mLightType = gfx::CScnLight::eDirectional;
    mLight->mDirection = V3(0.2f, 0.1f, -1.0f);
    mLight->mFlags |= gfx::CScnFrame::kVisible;
    mCamera.Get()->SetView(V3(1.0f, -12.0f, 8.0f), V3(0, 0, 0), V3(0, 0, 1));

    constexpr int kSize = 64;
    gfx::CShadowMapPhase maps;
    maps.Init(&RenderManager());
    CPropTable& params = maps.GetParams();
    ASSERT_TRUE(params.SetValue(params.Find(gfx::CShadowMapPhase::TName("Size"), CPropTypeBuilder<uint32_t>::Type()),
                                uint32_t(kSize)));
    const uint32_t typeIndex = params.Find(gfx::CShadowMapPhase::TName("ProjType"), CPropTypeBuilder<gfx::CShadowMapPhase::TName>::Type());
    // The map phase picks its projection by name and CShadowPhase by number, so each pair must
    // mean the same projection or the prediction describes a different map.
    const struct {
        const char* name;
        int type;
    } cases[] = {{"Ortho", 0}, {"LiSPSM", 1}};
    const std::vector<const gfx::CScnFrame*> lights = {mLight};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(params.SetValue(typeIndex, gfx::CShadowMapPhase::TName(c.name)));
        // The same set-up is computed separately here, because Arguments needs its view volume for
        // the reference.
        CShadowPhase setup;
        CShadowPhase::CResult result;
        setup.Execute(mCamera.Get(), mLight, mFrames, CShadowPhase::EProjectionType(c.type), result);
        ASSERT_TRUE(result.mValid);
        const TReference ref = gfxtest::PredictCells("shadow_setup.py", Arguments(result, c.type));
        ASSERT_TRUE(Line(ref, "tie") != nullptr) << "shadow_setup.py ran";
        // A tie is an error here rather than a reason to skip, since the whole expected picture is
        // built from the reference's crop.
        if (c.type == 1) {
            ASSERT_EQ("0", (*Line(ref, "tie"))[1]) << "a perspective frame the reference pins down";
        }
        const std::vector<double> crop = Numbers(ref, "crop");
        ASSERT_EQ(16u, crop.size());

        ASSERT_TRUE(Target().BeginRender());
        maps.GenerateShadowMap(mCamera.Get(), dtl::TBaseStrideIterator::Of(lights.data(), uint32_t(lights.size())),
                               dtl::TBaseStrideIterator::Of(mFrames.data(), uint32_t(mFrames.size())), &Target());
        Target().EndRender(nullptr);
        ASSERT_EQ(1u, maps.GetTargets().size());
        const gal::CTextureBase* map = maps.GetTargets()[0].Get();
        EXPECT_EQ(uint32_t(kSize), map->GetWidth());
        EXPECT_EQ(uint32_t(kSize), map->GetHeight());
        // The texels are copied out before Clear gives the target back; `map` is not used after
        // that.
        const std::vector<uint8_t> pixels = guitest::ReadTexture(galTexture(map));
        maps.Clear();
        ASSERT_EQ(size_t(kSize) * kSize * 4, pixels.size());

        // Each triangle in window coordinates of the viewport (1, 1, S - 2, S - 2).
        struct TTriangle {
            double v[3][2];
            const char* colour;
        };
        std::vector<TTriangle> triangles;  // in drawing order: receivers, then casters
        for (size_t k = 0; k < placed.size(); ++k) {
            // Repeats the triangle that SetUp wrote for this size. Objects are only moved, not
            // turned, so adding the position gives the world vertex.
            const double s = 0.5 * double(1 << placed[k].size);
            const double local[3][2] = {{-s, -s}, {s, -s}, {0.0, s}};
            TTriangle t{{}, k == 0 ? "00ff00" : "ff0000"};
            for (int v = 0; v < 3; ++v) {
                const double p[4] = {placed[k].at.x + local[v][0], placed[k].at.y + local[v][1], placed[k].at.z, 1.0};
                double clip[4] = {0, 0, 0, 0};
                // The crop is stored row by row and multiplies a column vector.
                for (int r = 0; r < 4; ++r)
                    for (int col = 0; col < 4; ++col) clip[r] += crop[r * 4 + col] * p[col];
                // The division by w below needs this, and with w positive at all three corners the
                // projected triangle keeps straight edges between them.
                ASSERT_GT(clip[3], 0.0);
                // Maps -1..1 onto 1..63, inside the border: -1 goes to 1, 0 to 32 and 1 to 63.
                for (int a = 0; a < 2; ++a) t.v[v][a] = 1.0 + (clip[a] / clip[3] + 1.0) * 0.5 * (kSize - 2);
                EXPECT_LE(std::fabs(clip[2] / clip[3]), 1.0 + 1e-6) << "inside the crop's depth range";
            }
            triangles.push_back(t);
        }
        // Each cell starts as the red, green and blue of the clear colour; the loops below run
        // from 1 to 62, so the border keeps it.
        std::vector<std::vector<std::string>> cells(kSize, std::vector<std::string>(kSize, "ffff00"));
        for (int row = 1; row < kSize - 1; ++row) {
            for (int col = 1; col < kSize - 1; ++col) {
                const double x = col + 0.5, y = row + 0.5;
                // Window rows count from the bottom and cells from the top, so row 1 is stored in
                // cells[62].
                std::string& cell = cells[kSize - 1 - row][col];
                for (const TTriangle& t : triangles) {
                    double side[3];
                    bool nearEdge = false;
                    for (int e = 0; e < 3; ++e) {
                        const double* a = t.v[e];
                        const double* b = t.v[(e + 1) % 3];
                        // The sign tells on which side of the edge the texel centre lies. All
                        // three signs agreeing in either direction counts as inside, so the
                        // winding after projection does not matter.
                        side[e] = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
                        nearEdge = nearEdge || SegmentDistance(x, y, a, b) < 1.0;
                    }
                    const bool inside = (side[0] >= 0 && side[1] >= 0 && side[2] >= 0) ||
                                        (side[0] <= 0 && side[1] <= 0 && side[2] <= 0);
                    // Later triangles overwrite earlier ones, as in the drawing: a texel near the
                    // ground's edge but well inside a caster ends up red, while one near a
                    // caster's edge becomes "?" even if the ground covers it fully.
                    if (nearEdge) cell = "?";
                    else if (inside) cell = t.colour;
                }
            }
        }
        int compared = 0;
        std::vector<std::string> colours;
        const int off = gfxtest::ComparePrediction(cells, pixels, kSize, 2, compared, &colours);
        EXPECT_EQ(0, off) << "of " << compared << " texels compared";
        // Sorted so that the check depends on which colours were compared and not on the order
        // they were met in.
        std::sort(colours.begin(), colours.end());
        EXPECT_EQ(colours, (std::vector<std::string>{"00ff00", "ff0000", "ffff00"}))
            << "clear texels, the receiver and a caster were compared";
        // More than 2048 of the 4096 texels must take part, so the "?" cells cannot hide a wrong
        // map.
        EXPECT_GT(compared, kSize * kSize / 2);
    }
    // Checked after both projections, each of which ended its use of the map with Clear.
    EXPECT_EQ(0u, RenderManager().GetTargetsInUse());
}
