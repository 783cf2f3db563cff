// Physics bindings: 200 rigid bodies bound both ways to the frames of one
// object, one update copying graphics to physics then physics to graphics;
// against the same copies written by hand over the same bodies and nodes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CPhysicsBindings.h"
#include "gfx/CScnObj.h"
#include "gfx/CWorld.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace {

using namespace vdl;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
constexpr int kBodies = 200;

struct TBindingScene {
    TBindingScene() {
        // The string manager comes first because the parser and the HashString lookups below work
        // with names; the physics library has to be up before a universe is created.
        krt::CHStrMgr::Holder().Init();
        phyAPI::Init(nullptr);
        std::string text = "{ .Type Object .Properties { .Position [ 1. 2. 3. ] } .Childs {";
        // Yields " .f0 { } .f1 { }" and so on, one child frame per body. The lookup in the loop
        // below builds the same names, so the two must change together.
        for (int i = 0; i < kBodies; ++i) text += " .f" + std::to_string(i) + " { }";
        text += " } }";
        krt::CMemInputStream stream(text.data(), unsigned(text.size()));
        res::CTextParser::Load(&stream, mDescription, nullptr);
        mObj = gfxScnObj(mWorld.CreateObject("Obj", res::CResLock(&mDescription), nullptr, false));
        mUniverse = phyAPI::CreateUniverse(phyUniverse::TParams());
        phyCRS::TParams params;
        // Room for exactly the bodies created below; raising kBodies raises both.
        params.mMaxRigids = kBodies;
        const phyCRS system = mUniverse.CreateCRS(params);
        gfxPhysics physics = mObj.GetPhysics();
        for (int i = 0; i < kBodies; ++i) {
            // Bodies stand one unit apart along x, so each has a pose of its own.
            const GPosQuat<float> pose(V3(float(i), 0.0f, 1.0f), TQuat::Identity());
            phyRigid body = system.CreateRigidBox(V3(0.2f, 0.2f, 0.2f), pose, GPosQuat<float>());
            gfx::CScnFrame* frame = mObj.Get()->FindChild(krt::HashString<krt::CHStrMgrNS>(("f" + std::to_string(i)).c_str()), true);
            // Frames and bodies are appended in the same pass, so index i in both vectors names
            // one bound pair; BM_HandCopyPoses depends on that.
            mFrames.push_back(dtl::CRefPtr<gfx::CScnFrame>(frame));
            mBodies.push_back(body);
            phyEntity entity(body);
            physics.Get()->BindRigid(entity, frame, 0x2u | 0x30000u);
        }
    }
    // Lets go of the frames and the object, with its bindings to the bodies, before the universe
    // that owns the bodies is destroyed.
    ~TBindingScene() {
        mFrames.clear();
        mObj = gfxScnObj();
        mUniverse.Destroy();
    }
    // The object is created from this description; as the first member it is destroyed last.
    res::CUnmanagedRes mDescription;
    gfx::CWorld mWorld;
    gfxScnObj mObj;
    phyUniverse mUniverse;
    std::vector<dtl::CRefPtr<gfx::CScnFrame>> mFrames;
    std::vector<phyRigid> mBodies;
};

// Both benchmarks share this scene, so the second starts from the poses the first left. The first
// call builds it outside the timed loop.
TBindingScene& Scene() {
    static TBindingScene* scene = new TBindingScene();  // lives for the process
    return *scene;
}

void BM_BindingsCopyPoses(benchmark::State& state) {
    gfx::CPhysicsBindings* bindings = Scene().mObj.Get()->GetPhysicsBindings();
    // No simulation step runs between the two copies, so the bodies hand back the poses they were
    // just given and the scene stays put from one iteration to the next.
    for (auto _ : state) {
        bindings->UpdateG2P();
        bindings->UpdateP2G();
    }
    // A body counts as one item per iteration, although its pose is copied twice.
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_BindingsCopyPoses);

void BM_HandCopyPoses(benchmark::State& state) {
    TBindingScene& scene = Scene();
    for (auto _ : state) {
        // All bodies are written before any is read back, the same order as UpdateG2P followed by
        // UpdateP2G; merging the two loops would change the memory access pattern being compared.
        for (int i = 0; i < kBodies; ++i) {
            gfx::CHierarchyNode* node = scene.mFrames[size_t(i)]->mNode;
            scene.mBodies[size_t(i)].SetPQ(GPosQuat<float>(node->GetGlobal().pos, node->GetGlobalRot()));
        }
        for (int i = 0; i < kBodies; ++i) {
            const GPosQuat<float> pose = scene.mBodies[size_t(i)].GetPQ();
            scene.mFrames[size_t(i)]->mNode->SetGlobal(pose.mPos, pose.mQuat);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_HandCopyPoses);

}  // namespace

BENCHMARK_MAIN();
