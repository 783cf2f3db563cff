// The soldier's animator and character puppeteer per character and tick
// (their physics and visual steps, with the clip the animator chose playing
// on an engine animation player) at 32, 64 and 128 soldiers walking, against
// the engine's bare animation players playing the same clips; and the load of
// the soldier's table from the built content package.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "GR4/app/CSingleton.h"
#include "GR4/entity/CEntity.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/scene/puppeteers/CCharacterPuppeteer.h"
#include "GR4/scene/puppeteers/CAnimator.h"
#include "LevelBenchSupport.h"
#include "anm/CAnimPlayer.h"
#include "anm/CManager.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Made after the engine has started its string manager.
resFileId SoldierTable() { return resFileId("data/anim/soldier.bin"); }
// The clip both sides play: a soldier walking toward a point ahead walks.
res::CResRef WalkClip() { return anmManager::GetAnim(resFileId("anim/soldier_walk.bin")); }

CLevelBench& Bench() {
    static CLevelBench bench;
    return bench;
}

CAnimationTableLibrary& Library() {
    CAnimationTableLibrary& library = CSingleton<CAnimationTableLibrary>::Get();
    library.SetResManager(&Bench().mEngine.mResManager);
    return library;
}

struct TSoldier {
    CEntity entity;
    dtl::CRefPtr<CAnimator> animator;
    anmPlayer player;
    TAnimClip clip;
    float x = 0.0f;
};

// Soldiers walking toward a point ahead, each with an animator on the soldier's
// table and a character puppeteer.
std::vector<std::unique_ptr<TSoldier>> MakeSoldiers(int count) {
    CAnimationsTable* table = Library().GetAnimationsTable(SoldierTable());
    std::vector<std::unique_ptr<TSoldier>> soldiers;
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<TSoldier>();
        s->entity = CEntity::New();
        s->entity.SetType(eEntityEnemy);
        CEntityState& state = s->entity.GetState();
        state.SetLife(100.0f);
        state.SetPhysicsMode(1);
        s->entity.AddPuppeteer(new CCharacterPuppeteer(&state));
        s->animator = new CAnimator();
        s->animator->SetAnimationsTable(table, eAnimationsTableEntity);
        s->entity.AddPuppeteer(s->animator.Get());
        s->x = float(i);
        soldiers.push_back(std::move(s));
    }
    return soldiers;
}

void Tick(TSoldier& s) {
    CEntityImpl& e = *s.entity.GetImpl();
    // The point stays ahead of the soldier: however many ticks a run takes,
    // nobody arrives and stops.
    const float y = e.mState.GetPhyPosQuat().mPos.y;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(s.x, y + 1000.0f, 0.0f);
    e.OnStartFrame();
    e.UpdateAwareness();
    const GPosQuat<float> before = e.mState.GetPhyPosQuat();
    e.UpdatePhysics();
    // Without a body the puppeteer moves the state's pose itself; the record
    // measures the step from where the soldier stood before it.
    const GPosQuat<float> after = e.mState.GetPhyPosQuat();
    e.mState.SetPhyPosQuat(before);
    e.mState.RecordPhyPose(after);
    e.UpdateVisuals();
    if (s.animator->GetClip() != s.clip) {
        s.clip = s.animator->GetClip();
        anmSourceInfo source;
        source.loop = true;
        s.player.SetAnimation(s.clip.mRef, source);
    }
    s.player.Update(33);
}

void BM_SoldierAnimatorTick(benchmark::State& state) {
    if (!Bench().Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    auto soldiers = MakeSoldiers(int(state.range(0)));
    // Past the still frames and the change from idle: every soldier walks.
    for (int tick = 0; tick < 30; ++tick) {
        for (auto& s : soldiers) Tick(*s);
    }
    for (auto _ : state) {
        for (auto& s : soldiers) Tick(*s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Like with like: every soldier ends on the anchor's clip, one player each.
    const res::CResRef walk = WalkClip();
    for (auto& s : soldiers) {
        if (s->clip.mRef.GetRes() != walk.GetRes()) {
            state.SkipWithError("a soldier does not play the walk");
            break;
        }
    }
    for (auto& s : soldiers) {
        s->animator.Reset();
        s->entity.Delete();
    }
    Library().EndLevel();
}
BENCHMARK(BM_SoldierAnimatorTick)->Arg(32)->Arg(64)->Arg(128);

// The same clips on bare animation players, one per soldier.
void BM_BareAnimationPlayers(benchmark::State& state) {
    if (!Bench().Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    std::vector<anmPlayer> players;
    const res::CResRef walk = WalkClip();
    anmSourceInfo source;
    source.loop = true;
    for (int i = 0; i < state.range(0); ++i) players.emplace_back(walk, source);
    for (auto _ : state) {
        for (anmPlayer& player : players) player.Update(33);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareAnimationPlayers)->Arg(32)->Arg(64)->Arg(128);

// The soldier's table (with its parent and legs tables) read from the
// package's cached resources into fresh tables.
void BM_SoldierTableLoad(benchmark::State& state) {
    if (!Bench().Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    CAnimationTableLibrary& library = Library();
    library.GetAnimationsTable(SoldierTable());
    size_t entries = 0;
    for (auto _ : state) {
        library.EndLevel();
        entries += library.GetAnimationsTable(SoldierTable())->GetAnimations().size();
    }
    benchmark::DoNotOptimize(entries);
    library.EndLevel();
}
BENCHMARK(BM_SoldierTableLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
