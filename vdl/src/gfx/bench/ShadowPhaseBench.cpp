// One light's shadow set-up (receivers, casters, bone spheres, the light
// matrix and the map's crop) over 100 casters, 10 of them skeletal with
// five bones, and 20 receivers; look-at and light-space perspective. The
// figure is the time per light.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gfx/CHierarchyNode.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnLight.h"
#include "gfx/CShadowMapPhase.h"
#include "gfx/CShadowPhase.h"
#include "gfx/CSpatialMgr.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using V3 = vdl::GVec3<float>;
using TFrames = std::vector<const vdl::gfx::CScnFrame*>;
const vdl::numeric::TQuaternion<float> kIdentity = vdl::numeric::TQuaternion<float>::Identity();

class BenchObject : public vdl::gfx::CScnFrame {
public:
    // The flags given here are added to kVisible and kCullable, which both receivers and casters
    // carry.
    BenchObject(uint32_t flags, float radius) : CScnFrame(kVisible | kCullable | flags, eObject), mRadius(radius) {
        mNode = new vdl::gfx::CHierarchyRoot(this, "o");
    }
    // The sphere depends on the root node and mRadius alone. Bones linked below the root do not
    // widen it, so a skeletal caster has the same 1.0 bound as a plain one.
    void UpdateSpatial(bool) override { vdl::gfx::SetSphere(*mSpatialItem, mNode->GetGlobal().pos, mRadius); }
    float mRadius;
};

class BenchLight : public vdl::gfx::CScnLight {
public:
    BenchLight() { mNode = new vdl::gfx::CHierarchyRoot(this, "l"); }
};

class BenchCamera : public vdl::gfx::CScnCam {
public:
    BenchCamera() { mNode = new vdl::gfx::CHierarchyRoot(this, "c"); }
};

struct Scene {
    vdl::gfx::CSpatialMgr index;
    std::vector<vdl::gfx::CScnFrame*> owned;
    TFrames objects;
    BenchLight* light;
    BenchCamera* camera;

    Scene() {
        // A function-local static runs Init once per process, however many times the benchmark
        // builds a Scene. It comes before the first node is created with a name.
        static const bool sStarted = [] {
            vdl::krt::CHStrMgr::Holder().Init();
            return true;
        }();
        (void)sStarted;
        // The fixed seed gives each Scene the same layout, so both projection types are timed on
        // the same objects.
        std::mt19937 rng(112);
        std::uniform_real_distribution<float> u(-20.0f, 20.0f), h(0.5f, 3.0f);
        for (int r = 0; r < 20; ++r) {
            auto* ground = new BenchObject(kShadowReceiver, 4.0f);
            ground->mNode->SetLocal(V3(u(rng), u(rng), 0.0f), kIdentity);
            Add(ground);
        }
        for (int c = 0; c < 100; ++c) {
            auto* caster = new BenchObject(kShadowCaster, 1.0f);
            caster->mNode->SetLocal(V3(u(rng), u(rng), h(rng)), kIdentity);
            // True for c = 0, 10, ... 90, which gives the ten skeletal casters. The rotations set
            // are identity, so offsets add up: relative to Skeleton the hip is at z 1.0, the knees
            // at 0.5 and the feet at 0, with x at -0.2 or 0.2.
            if (c % 10 == 0) {
                // Skeleton, hip, two legs of two bones each.
                auto* skeleton = new vdl::gfx::CHierarchyNode(nullptr, "Skeleton", nullptr);
                caster->mNode->Link(skeleton);
                auto* hip = new vdl::gfx::CHierarchyNode(nullptr, "Hip", nullptr);
                skeleton->Link(hip);
                hip->SetLocal(V3(0, 0, 1.0f), kIdentity);
                for (float side : {-0.2f, 0.2f}) {
                    auto* knee = new vdl::gfx::CHierarchyNode(nullptr, "Knee", nullptr);
                    hip->Link(knee);
                    knee->SetLocal(V3(side, 0, -0.5f), kIdentity);
                    auto* foot = new vdl::gfx::CHierarchyNode(nullptr, "Foot", nullptr);
                    knee->Link(foot);
                    foot->SetLocal(V3(0, 0.1f, -0.5f), kIdentity);
                }
            }
            Add(caster);
        }
        // One update is enough: nothing moves once the scene is built, and the timed loop leaves
        // the index alone.
        index.Update();
        // The light and camera bypass Add, so they are in neither the index nor the object list.
        // Each is held by one reference that the destructor releases by hand.
        light = new BenchLight();
        light->AddRef();
        light->SetLightType(vdl::gfx::CScnLight::eDirectional);
        light->SetDirection(V3(0.3f, 0.2f, -1.0f));
        camera = new BenchCamera();
        camera->AddRef();
        camera->SetProjectionFOV(1.0f, 1.5f, 1.0f, 80.0f, true);
        camera->SetView(V3(0, -30, 15), V3(0, 0, 0), V3(0, 0, 1));
    }
    // Each frame leaves the index before its reference is dropped, since Release may destroy it.
    // The index is a member and so outlives this body.
    ~Scene() {
        for (vdl::gfx::CScnFrame* frame : owned) {
            index.UnregisterFrame(frame);
            frame->Release();
        }
        light->Release();
        camera->Release();
    }
    // Takes the reference that the destructor gives back. The same pointer goes into two lists:
    // owned keeps it mutable for unregistering and release, objects is the const list that Execute
    // takes.
    void Add(vdl::gfx::CScnFrame* frame) {
        frame->AddRef();
        index.RegisterFrame(frame);
        owned.push_back(frame);
        objects.push_back(frame);
    }
    static constexpr uint32_t kShadowReceiver = vdl::gfx::CScnFrame::kShadowReceiver;
    static constexpr uint32_t kShadowCaster = vdl::gfx::CScnFrame::kShadowCaster;
};

void BM_ShadowPhaseLight(benchmark::State& state) {
    Scene scene;
    vdl::gfx::CShadowPhase phase;
    vdl::gfx::CShadowPhase::CResult result;
    const auto type = vdl::gfx::CShadowPhase::EProjectionType(state.range(0));
    vdl::GMat4x4<float> crop;
    for (auto _ : state) {
        phase.Execute(scene.camera, scene.light, scene.objects, type, result);
        // Both the return value and the matrix go through DoNotOptimize, so the compiler cannot
        // drop the crop as unused work.
        benchmark::DoNotOptimize(vdl::gfx::CShadowMapPhase::CropMatrix(result, result.mShadowMtx, crop));
        benchmark::DoNotOptimize(crop);
    }
    // Read after the loop, so these are the sizes left by the last iteration, not sums over the
    // run.
    state.counters["casters"] = double(result.mCasters.size());
    state.counters["spheres"] = double(phase.GetCasterSpheres().size());
}
BENCHMARK(BM_ShadowPhaseLight)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
