// The local player's tick and frame (walking, looking, holding fire with a
// rifle, the HUD feed and the look input) on a level that answers nothing;
// the auto-aim choice among 64 offered candidates against std::partial_sort
// of the same 64 cosines for the best three.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "data/CDifficultySettings.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "scene/CHUD.h"
#include "scene/CWeapon.h"
#include "scene/controllers/CPlayerController.h"
#include "entity/TraceRay.h"
#include "tests/NullEntityLevel.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

// Both getters return references to members of the level, so those references stay valid only
// while the level lives. Both settings objects keep their default-constructed values.
class QuietLevel : public CNullEntityLevel {
public:
    // Every ray finds a clear line.
    QuietLevel() {
        mStandInRays.mTrace = [](const TTraceRayParameters&, TTraceRayResults& out) {
            out.hit = false;
            return true;
        };
    }
    const TGameParams& GetGameParams() const override { return mParams; }
    const CDifficultySettings& GetDifficulty() const override { return mDifficulty; }
    TGameParams mParams;
    CDifficultySettings mDifficulty;
};

// Sets up one armed player for the two controller benchmarks. Member order matters: resources
// precedes hud, whose initializer takes it, and level and hud precede the entity and controller
// that are given pointers to them, so they are also destroyed later.
struct Player {
    Player() : entity(CEntity::New()) {
        entity.SetType(eEntityPlayer);
        entity.SetLevel(&level);
        TPlayerServices services;
        services.mHud = &hud.PlayerFace();
        controller.reset(new CPlayerController(services));
        CWeapon* rifle = new CWeapon();
        rifle->mName = TEntityName("rifle");
        rifle->mCartridgeCapacity = 30;
        rifle->mMaxCartridges = 4;
        rifle->mLoadedBullets = 30;
        // Four full cartridges of 30 rounds make the 120 spare bullets.
        rifle->mSpareBullets = 120;
        rifle->mMaxDistancePlayer = 100.0f;
        rifle->mShootUsingAnimation = false;  // held fire on the button's timing
        entity.GetState().SetWeapon(0, rifle);
        entity.GetState().SelectWeapon(0);
        entity.GetState().SetAlertness(eAlertnessAlerted, 0, -1);
        // The two vectors differ by one unit along +y at the same height of 1.6, the direction the
        // anchor benchmark uses as its view.
        entity.GetState().SetEyeData(GVec3<float>(0.0f, 0.0f, 1.6f), GVec3<float>(0.0f, 1.0f, 1.6f));
    }
    ~Player() {
        // The controller goes first, while the entity it drives and the HUD it points to still
        // exist. The entity then needs an explicit Delete.
        controller.reset();
        entity.Delete();
    }
    QuietLevel level;
    CHUDResources resources;
    CHUD hud{resources};
    CEntity entity;
    std::unique_ptr<CPlayerController> controller;
};

void BM_PlayerTickAndFrame(benchmark::State& state) {
    Player p;
    CPlayerInput& input = p.controller->mInput;
    CEntityAwareness& awareness = p.entity.GetAwareness();
    CEntityIntention& intention = p.entity.GetIntention();
    uint32_t tick = 0;
    for (auto _ : state) {
        // The whole command is written again on each iteration, so every tick starts from the same
        // input whatever the previous one consumed.
        input.mCommand.stick = vdl::GVec2<float>(0.3f, -0.8f);
        input.mCommand.stickActive = true;
        input.mTargetPending = true;
        input.mTargetYaw = 0.01f;
        // The sign flips with the tick's lowest bit, so the pitch inputs of two successive ticks
        // sum to zero, while the yaw input is 0.01 every time.
        input.mTargetPitch = (tick & 1) ? 0.005f : -0.005f;
        input.mCommand.fire = CPlayerInput::eFireHeld;
        // Refilled before each tick, so held fire cannot run the magazine down and change the work
        // measured in later iterations.
        p.entity.GetState().GetWeapon(0)->mLoadedBullets = 30;
        p.controller->UpdateIntention(awareness, intention);
        p.controller->UpdateHUD(awareness);
        p.controller->UpdateCameraView(1.0f / 30.0f);
        benchmark::DoNotOptimize(intention.GetMask());
        // Comes after the mask is read, and closes this tick's actions before the next iteration
        // fills the same intention object.
        intention.AllDone();
        ++tick;
    }
}
BENCHMARK(BM_PlayerTickAndFrame);

// The fixed seed gives both 64-candidate benchmarks the same positions within one build. The crowd
// owns its entities and deletes them through the handles it stored.
struct Crowd {
    explicit Crowd(uint32_t count) {
        std::mt19937 rng(64);
        std::uniform_real_distribution<float> across(-0.2f, 0.2f);
        std::uniform_real_distribution<float> ahead(5.0f, 30.0f);
        for (uint32_t i = 0; i < count; ++i) {
            CEntity e = CEntity::New();
            e.SetType(eEntityEnemy);
            const float y = ahead(rng);
            // Scaling the sideways draw by y makes it the tangent of the angle off the +y axis. At
            // the extreme of 0.2 the cosine is about 0.981, above the anchor's 0.96, and at y = 30
            // the squared distance is 900 + 36 = 936, below its 1000, so all 64 candidates pass
            // its test.
            e.GetState().TeleportPhyPosition(GVec3<float>(across(rng) * y, y, 1.6f));
            enemies.push_back(e);
        }
    }
    ~Crowd() {
        for (CEntity& e : enemies) e.Delete();
    }
    std::vector<CEntity> enemies;
};

void BM_AutoAimChoice64(benchmark::State& state) {
    Player p;
    Crowd crowd(64);
    p.controller->mCamera.SetYaw(0.0f);
    p.controller->mCamera.SetPosition(GVec3<float>(0.0f, 0.0f, 1.6f));
    for (auto _ : state) {
        // Without this, the candidates of earlier iterations could still be held when the same 64
        // are offered again. Clearing and offering are timed together with the choice.
        p.controller->ClearAimCandidates();
        // Offered as the level's tick offers them, with the type and
        // position it holds.
        for (const CEntity& e : crowd.enemies) {
            const CEntityImpl* impl = e.GetImpl();
            p.controller->UpdateAimTarget(e, impl->mType, impl->mState.GetPhyPosQuat().mPos);
        }
        bool clear = false;
        benchmark::DoNotOptimize(p.controller->EvaluateBestCandidate(p.entity.GetAwareness(), nullptr, &clear));
    }
}
BENCHMARK(BM_AutoAimChoice64);

// The same cone test and keys, then the best three by std::partial_sort.
void BM_AnchorPartialSort64(benchmark::State& state) {
    Crowd crowd(64);
    const GVec3<float> eye(0.0f, 0.0f, 1.6f);
    const GVec3<float> view(0.0f, 1.0f, 0.0f);
    std::vector<std::pair<float, CEntity>> keys;
    // Room for the whole crowd is taken before timing starts; clear() keeps the capacity, so the
    // loop never reallocates.
    keys.reserve(64);
    for (auto _ : state) {
        keys.clear();
        for (const CEntity& e : crowd.enemies) {
            const GVec3<float> d = e.GetState().GetPhyPosQuat().mPos - eye;
            const float c = Dot(vdl::Normalize(d), view);
            // The range test uses the unnormalized difference, so 1000 is a squared distance,
            // about 31.6 units.
            if (c > 0.96f && Dot(d, d) < 1000.0f) keys.emplace_back(c, e);
        }
        // Keeps the middle iterator within the vector if fewer than three candidates pass.
        const size_t top = std::min<size_t>(3, keys.size());
        // Orders by cosine alone, largest first, so the candidate nearest the view axis leads;
        // whatever follows the first three is left in no particular order.
        std::partial_sort(keys.begin(), keys.begin() + top, keys.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_AnchorPartialSort64);

}  // namespace

BENCHMARK_MAIN();
