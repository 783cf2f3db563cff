// The AI on the null GL table with the built content package: the AI road
// (each soldier's controller: behaviour update and current state) of 64
// grunts on the packaged arena (63 of them on a ring round the player, each
// with a cover and a path into it), microseconds per tick in the counter
// "AI us" (and how many fight from cover at the end);
// the shoot state's strafe steps and the follow-path state's choice of the
// next cover against brute-force scans of the same boxes and areas.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "LevelBenchSupport.h"
#include "TestPaths.h"
#include "ai/CAIController.h"
#include "ai/CAIFollowPathState.h"
#include "ai/CAIShootState.h"
#include "ai/CBehaviour.h"
#include "ai/TEvalDstArea.h"
#include "data/CDifficultySettings.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "utils/GameMath.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "tests/NullEntityLevel.h"
#include "tests/PackagedEngine.h"
#include "tests/TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Logging of behaviour state changes is a static switch, so it is off for the whole process while
// one of these lives. The destructor sets it to true rather than to the value found at
// construction, so two engines with overlapping lifetimes would turn it back on early.
class CAIBench : public gr4test::PackagedEngine {
public:
    CAIBench() : PackagedEngine(VDL_CONTENT_DIR) { CBehaviour::sLogStates = false; }
    ~CAIBench() { CBehaviour::sLogStates = true; }
};

// Time of the tick's intention phase (every controller once), summed.
class CIntentionTimer : public ITickPhaseObserver {
public:
    using TClock = std::chrono::steady_clock;
    // Each notification closes the interval opened by the one before it. With Intention reported
    // at 10 us and the next phase at 14 us, the second call adds 4 us. The interval ends at
    // whichever phase is reported next, so only a phase following Intention within the same tick
    // keeps the time between ticks out of the sum.
    void OnTickPhase(ETickPhase phase) override {
        const TClock::time_point now = TClock::now();
        // mTiming still describes the previous phase here, so it has to be read before it is
        // overwritten below.
        if (mTiming) {
            mSeconds += std::chrono::duration<double>(now - mStart).count();
        }
        mTiming = phase == ETickPhase::Intention;
        mStart = now;
    }
    double mSeconds = 0.0;
    bool mTiming = false;
    TClock::time_point mStart;
};

// The benchmark's own time covers the whole tick, while the counter "AI us" covers the intention
// phase alone. The level carries on from one iteration to the next, so the figures average over a
// developing fight and not over one repeated situation.
void BM_AIRoad64Soldiers(benchmark::State& state) {
    CAIBench bench;
    CLevel level = LoadArenaOrSkip(state, bench);
    if (level.IsNull()) {
        return;
    }
    bench.SkipArenaIntro(level);
    // 63 more grunts on a ring round the player, each with a cover of its own
    // 2.5 nearer the middle and a path into it.
    CEntityFactory& factory = *level->GetEntityFactory();
    CLogicMap& map = level->GetLogicMap();
    // Starts at 1 because the arena brings one enemy of its own, and the count after the loop
    // expects 63 + 1 = 64.
    for (int i = 1; i < 64; ++i) {
        // The step is a full turn divided by 63, so the last soldier closes the circle without
        // sharing a place. At radius 6 neighbouring covers lie about 0.6 apart, just enough for
        // boxes 0.5 wide.
        const float angle = float(i) * 0.0997331f;
        const GVec3<float> out(std::cos(angle), std::sin(angle), 0.0f);
        // The ring is centred on the map's origin; the player's position is not read.
        const GVec3<float> at = out * 8.5f + GVec3<float>(0.0f, 0.0f, 0.0f);
        const std::string name = std::to_string(i);
        TArea* cover = map.AddArea(AREA_COVER, TLogicStr(("cover_ring_" + name).c_str()),
                                   GPosQuat<float>(out * 6.0f + GVec3<float>(0.0f, 0.0f, 0.5f), Yaw2Quat(angle)),
                                   GVec3<float>(0.25f, 0.25f, 0.5f));
        map.AddPath(TLogicStr(("line_2cover_ring_" + name).c_str()), {at, out * 6.0f});
        TPath* path = map.FindPath(TLogicStr(("line_2cover_ring_" + name).c_str()), PATH_TO_COVER);
        // The path was added by name and points only, so both directions of the link are set by
        // hand: the path to its cover and the cover to its incoming path. The path keeps the raw
        // pointer, so the area must stay at its address while later ones are added.
        if (path != nullptr) {
            path->endArea = cover;
            cover->incomingPaths.push_back(path);
        }
        const CEntity soldier = factory.CreateEntity(TEntityName(("grunt_" + name).c_str()), TEntityName("soldier"),
                                                     GPosQuat<float>(at, Yaw2Quat(angle)), nullptr);
        if (soldier) {
            level->AddEntity(soldier.GetImpl());
        }
    }
    // Catches soldiers that could not be created, which the loop passes over silently; a smaller
    // crowd would give a time that looks better than it is.
    if (level->GetEntities().CountEntities(eEntityEnemy) != 64) {
        state.SkipWithError("64 soldiers were not made");
        level.End();
        return;
    }
    CIntentionTimer timer;
    // The level holds a pointer to a local object, so the observer is taken off again after the
    // loop, before the level ends and the timer leaves scope.
    CLevelImplProbe(*level.Get()).SetPhaseObserver(&timer);
    for (auto _ : state) {
        level.OnTick();
    }
    CLevelImplProbe(*level.Get()).SetPhaseObserver(nullptr);
    state.counters["AI us"] = benchmark::Counter(timer.mSeconds * 1e6 / double(state.iterations()));
    // Where the soldiers are: shooting from cover, running or idle.
    uint32_t shooting = 0;
    uint32_t controlled = 0;
    for (CEntityImpl* entity = level->GetEntities().First(); entity != nullptr; entity = entity->mNext) {
        // An entity without a controller, or with one of another kind, gives null here and is not
        // counted.
        if (const auto* controller = dynamic_cast<const CAIController*>(entity->mController)) {
            ++controlled;
            const CAIState* current = CBehaviourProbe(*controller->GetBehaviour(eBehaviourMain)).GetCurrentState();
            shooting += current != nullptr && current->mType == CAIState::eAIStateShoot ? 1u : 0u;
        }
    }
    state.counters["controlled"] = controlled;
    state.counters["shooting"] = shooting;
    level.End();
}
BENCHMARK(BM_AIRoad64Soldiers)->Unit(benchmark::kMicrosecond);

// 256 cover boxes of random sizes and headings, a start inside each and a
// side of a random heading (with a random tilt).
struct TStrafeCase {
    TArea box;
    GVec3<float> start;
    GVec3<float> side;
};

// The fixed seed gives both strafe benchmarks the same cases within one build. Several draws are
// arguments of a single call, whose evaluation order the language leaves open, so another compiler
// may produce other boxes.
std::vector<TStrafeCase> StrafeCases() {
    std::mt19937 random(57);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<TStrafeCase> cases(256);
    for (TStrafeCase& c : cases) {
        c.box.type = AREA_COVER;
        const float heading = unit(random) * 6.2831853f;
        c.box.pose = GPosQuat<float>(GVec3<float>(unit(random) * 50.0f, unit(random) * 50.0f, 0.5f), Yaw2Quat(heading));
        c.box.halfExtents = GVec3<float>(0.3f + unit(random), 0.5f + 3.0f * unit(random), 0.25f + 0.75f * unit(random));
        const GVec3<float> along = c.box.pose.mQuat.Rotate(GVec3<float>(0.0f, 1.0f, 0.0f));
        // The offset is at most half of the half extent either way along the box's own y axis.
        // With halfExtents.y = 2 the start lies within 1 of the centre, so it is inside the box.
        c.start = c.box.pose.mPos + along * ((unit(random) - 0.5f) * c.box.halfExtents.y);
        const float yaw = unit(random) * 6.2831853f;
        const float tilt = (unit(random) - 0.5f) * 0.5f;
        // A unit vector tilted by at most 0.25 rad. Its horizontal part is never shorter than
        // about 0.97, so the brute-force version can divide by that length.
        c.side = GVec3<float>(std::cos(yaw) * std::cos(tilt), std::sin(yaw) * std::cos(tilt), std::sin(tilt));
    }
    return cases;
}

void BM_StrafeSteps(benchmark::State& state) {
    const std::vector<TStrafeCase> cases = StrafeCases();
    uint32_t total = 0;
    for (auto _ : state) {
        for (const TStrafeCase& c : cases) {
            GVec3<float> out;
            total += CAIShootState::CalculateAvailableStrafeSteps(c.box, c.side, c.start, out);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cases.size()));
}
BENCHMARK(BM_StrafeSteps);

// The same count by testing every one of the 64 steps against the box.
void BM_StrafeStepsBruteForce(benchmark::State& state) {
    const std::vector<TStrafeCase> cases = StrafeCases();
    uint32_t total = 0;
    for (auto _ : state) {
        for (const TStrafeCase& c : cases) {
            const GVec3<float> flat(c.side.x, c.side.y, 0.0f);
            // Dropping the tilt and rescaling makes each step exactly kStrafeStep long on the
            // ground, however steep the side is.
            const GVec3<float> step = flat * (CAIShootState::kStrafeStep / Length(flat));
            uint32_t run = 0;
            bool broken = false;
            // Counts the unbroken run of steps from the start. If steps 1 to 3 are inside and step
            // 4 is outside, broken stays set and the result is 3, though all 64 steps are still
            // tested.
            for (uint32_t n = 1; n <= 64; ++n) {
                GVec3<float> candidate = c.start + step * float(n);
                // Puts the candidate at the height of the box's centre, so that height never
                // decides the test.
                candidate.z = c.box.pose.mPos.z;
                const bool inside = c.box.Contains(candidate);
                broken = broken || !inside;
                run += broken ? 0u : 1u;
            }
            total += run;
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cases.size()));
}
BENCHMARK(BM_StrafeStepsBruteForce);

// A 16 x 16 grid of covers joined to their neighbours by cover-to-cover
// paths, a soldier in each cover asking for its next one.
class CCoverGrid : public CNullEntityLevel {
public:
    CCoverGrid() {
        // The names below are interned; run alone, no engine has started the
        // string manager.
        krt::CHStrMgr::Holder().Init();
        // Finds the player by name and answers an empty entity for other names. The lambda
        // captures this, so the grid must not be copied or moved; mPlayer is read at the time of
        // the call and may be made further down.
        mStandInFinds.mByName = [this](const TEntityName& name) { return name == mPlayer.GetName() ? mPlayer : CEntity(); };
        constexpr int kSide = 16;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const std::string name = "cover_" + std::to_string(x) + "_" + std::to_string(y);
                mMap.AddArea(AREA_COVER, TLogicStr(name.c_str()),
                             GPosQuat<float>(GVec3<float>(float(x) * 6.0f, float(y) * 6.0f, 0.5f), Yaw2Quat(float(x))),
                             GVec3<float>(0.5f, 1.5f, 0.5f));
            }
        }
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const GVec3<float> from(float(x) * 6.0f, float(y) * 6.0f, 0.0f);
                // Each cover is joined to its right and upper neighbour only, so no pair is joined
                // twice: 2 * 16 * 15 = 480 paths.
                if (x + 1 < kSide) {
                    AddPath(from, from + GVec3<float>(6.0f, 0.0f, 0.0f));
                }
                if (y + 1 < kSide) {
                    AddPath(from, from + GVec3<float>(0.0f, 6.0f, 0.0f));
                }
            }
        }
        // Has to follow the last area and path. AddPath gets only a name and points, and unlike in
        // the soldier ring no code here joins the paths to their areas by hand.
        mMap.NotifyParsingFinished();
        const std::string text = "{ .type follow_path .params { .type cover } }";
        krt::CMemInputStream stream(text.data(), unsigned(text.size()));
        res::CTextParser::Load(&stream, mRes, nullptr);
        mOwner = CBehaviour::New(TEntityName("bench"));
        // The cast relies on the text above naming the follow_path type. A null result is kept,
        // and the benchmarks check for it before use.
        mState = static_cast<CAIFollowPathState*>(CAIState::Create(res::CResLock(&mRes), CEntity(), mOwner, mStore));
        if (mState != nullptr) {
            mState->mLogicMap = &mMap;
            mState->mNavInfo = &mNav;
        }
        mSoldier = CEntity::New();
        mSoldier.SetType(eEntityEnemy);
        mSoldier.SetName(TEntityName("grunt"));
        mSoldier.SetLevel(this);
        mPlayer = CEntity::New();
        mPlayer.SetType(eEntityPlayer);
        mPlayer.SetName(TEntityName("player"));
        // The middle of the grid, whose covers run from 0 to 90 on both axes.
        mPlayer.GetState().SetPhyPosQuat(GPosQuat<float>(GVec3<float>(45.0f, 45.0f, 0.0f), Yaw2Quat(0.0f)));
    }
    ~CCoverGrid() override {
        CBehaviour::Delete(mOwner);
        mSoldier.Delete();
        mPlayer.Delete();
    }
    void AddPath(const GVec3<float>& a, const GVec3<float>& b) {
        const std::string name = "line_cover2cover_" + std::to_string(mPaths++);
        mMap.AddPath(TLogicStr(name.c_str()), {a, b});
    }
    const TGameParams& GetGameParams() const override { return mParams; }
    const CDifficultySettings& GetDifficulty() const override { return mDifficulty; }
    CEntity GetPlayer() const override { return mPlayer; }
    CLogicMap* GetLevelLogicMap() const override { return const_cast<CLogicMap*>(&mMap); }

    // Members are destroyed in reverse order, so the map, the resource and the navigation info
    // must stay declared before mStore, whose state points into them.
    CLogicMap mMap;
    res::CUnmanagedRes mRes;
    TNavInfo mNav;
    CBehaviour* mOwner = nullptr;
    // The state's store: destroys the state after the body above.
    CAIBlocks mStore;
    CAIFollowPathState* mState = nullptr;
    CEntity mSoldier;
    CEntity mPlayer;
    TGameParams mParams;
    CDifficultySettings mDifficulty;
    int mPaths = 0;
};

void BM_CoverChoice(benchmark::State& state) {
    CCoverGrid grid;
    if (grid.mState == nullptr) {
        state.SkipWithError("no follow-path state");
        return;
    }
    CEntityAwareness& awareness = grid.mSoldier.GetAwareness();
    uint64_t found = 0;
    for (auto _ : state) {
        for (TArea& area : grid.mMap.Areas()) {
            // Each cover in turn plays the soldier's current one; the soldier itself never moves.
            found += grid.mState->SelectNextDstArea(awareness, &area, AREA_COVER) != nullptr ? 1u : 0u;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.mMap.Areas().size()));
}
BENCHMARK(BM_CoverChoice);

// The same choice by scanning every area of the map for one a path from
// the soldier's cover leads to, with the same evaluators.
void BM_CoverChoiceBruteForce(benchmark::State& state) {
    CCoverGrid grid;
    if (grid.mState == nullptr) {
        state.SkipWithError("no follow-path state");
        return;
    }
    CEntityAwareness& awareness = grid.mSoldier.GetAwareness();
    const TAIList<TEvalDstArea*>& evaluators = grid.mState->mEvaluators;
    uint64_t found = 0;
    for (auto _ : state) {
        for (TArea& area : grid.mMap.Areas()) {
            const TArea* best = nullptr;
            int32_t bestWeight = 0;
            // Every pass looks at 256 * 256 = 65536 pairs of areas.
            for (TArea& candidate : grid.mMap.Areas()) {
                if (candidate.type != AREA_COVER) {
                    continue;
                }
                bool linked = false;
                for (const TPath* path : area.outgoingPaths) {
                    linked = linked || (path->startArea == &area && path->endArea == &candidate);
                }
                if (!linked) {
                    continue;
                }
                int32_t weight = 0;
                bool rejected = false;
                for (TEvalDstArea* evaluator : evaluators) {
                    const int32_t result = evaluator->Eval(&candidate, grid.mNav.GetCurrentOriginArea(), &area,
                                                           grid.mMap, awareness);
                    // A rejection is remembered apart from the sum, so no other evaluator's weight
                    // can outvote it.
                    rejected = rejected || result == TEvalDstArea::kReject;
                    weight += result;
                }
                // The first accepted candidate wins whatever its weight, so negative sums can be
                // chosen too. After that only a greater weight replaces it: of -5, 3 and 3 the
                // second is kept.
                if (!rejected && (best == nullptr || weight > bestWeight)) {
                    best = &candidate;
                    bestWeight = weight;
                }
            }
            found += best != nullptr ? 1u : 0u;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.mMap.Areas().size()));
}
BENCHMARK(BM_CoverChoiceBruteForce);

}  // namespace

// Expands to main, which has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
