// The soldier's animator and character puppeteer per character and tick at
// 32, 64 and 128 soldiers walking: the calls an entity's tick makes into its
// puppeteers (awareness, physics and visual steps, phase by phase over the
// soldiers as the level calls them), with the clip the animator chose playing
// on an engine animation player, against the engine's bare animation players
// playing the same clips. Also the whole entity tick around them (no goal),
// and the load of the soldier's table from the built content package.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entity/CEntity.h"
#include "entity/CEntityImpl.h"
#include "scene/puppeteers/CCharacterPuppeteer.h"
#include "scene/puppeteers/CAnimator.h"
#include "LevelBenchSupport.h"
#include "anm/CAnimPlayer.h"
#include "anm/CManager.h"
#include "tests/TestProbes.h"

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
    static CAnimationTableLibrary library(&Bench().mEngine.mResManager);
    return library;
}

struct TSoldier {
    CEntity entity;
    dtl::CRefPtr<CAnimator> animator;
    anmPlayer player;
    TAnimClip clip;
    float x = 0.0f;
};

// Soldiers walking toward a point ahead, each with a character puppeteer and
// an animator on the soldier's table.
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

void DeleteSoldiers(std::vector<std::unique_ptr<TSoldier>>& soldiers) {
    for (auto& s : soldiers) {
        s->animator.Reset();
        s->entity.Delete();
    }
    soldiers.clear();
    Library().EndLevel();
}

// The player plays the clip the animator hands to the meshes.
void PlayClip(TSoldier& s) {
    if (CAnimatorProbe(*s.animator).GetClip() != s.clip) {
        s.clip = CAnimatorProbe(*s.animator).GetClip();
        anmSourceInfo source;
        source.loop = true;
        s.player.SetAnimation(s.clip.mRef, source);
    }
    s.player.Update(33);
}

// One tick of the entity's phases a walking soldier goes through. Without a
// body the puppeteer moves the state's pose itself; the record measures the
// step from where the soldier stood before it.
void EntityTick(TSoldier& s) {
    CEntityImpl& e = *s.entity.GetImpl();
    e.OnStartFrame();
    e.UpdateAwareness();
    const GPosQuat<float> before = e.mState.GetPhyPosQuat();
    e.UpdatePhysics();
    const GPosQuat<float> after = e.mState.GetPhyPosQuat();
    e.mState.SetPhyPosQuat(before);
    e.mState.RecordPhyPose(after);
    e.UpdateVisuals();
}

// The whole entity tick, with the move request a controller makes every tick:
// the point stays ahead of the soldier, so however many ticks a run takes,
// nobody arrives and stops.
void WholeTick(TSoldier& s) {
    CEntityImpl& e = *s.entity.GetImpl();
    const float y = e.mState.GetPhyPosQuat().mPos.y;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(s.x, y + 1000.0f, 0.0f);
    EntityTick(s);
    PlayClip(s);
}

[[gnu::noinline]] void WholeTicks(std::vector<std::unique_ptr<TSoldier>>& soldiers) {
    for (auto& s : soldiers) WholeTick(*s);
}

// Like with like: every soldier ends on the anchor's clip, one player each.
bool AllWalk(const std::vector<std::unique_ptr<TSoldier>>& soldiers) {
    const res::CResRef walk = WalkClip();
    for (const auto& s : soldiers) {
        if (s->clip.mRef.GetRes() != walk.GetRes()) return false;
    }
    return true;
}

// The calls the entities' ticks make into their puppeteers (the character
// puppeteer, then the animator), phase by phase, and the clips' players. Out
// of line, so that an instruction count can name the timed work.
[[gnu::noinline]] void PuppeteerTick(const std::vector<CEntityImpl*>& entities,
                                     std::vector<std::unique_ptr<TSoldier>>& soldiers) {
    for (CEntityImpl* e : entities) {
        for (uint32_t i = 0; i < e->mPuppeteerCount; ++i) {
            e->mPuppeteers[i]->UpdateAwareness(e->mState, e->mAwareness);
        }
    }
    for (CEntityImpl* e : entities) {
        for (uint32_t i = 0; i < e->mPuppeteerCount; ++i) {
            e->mPuppeteers[i]->UpdatePhysics(e->mIntention, e->mState);
        }
    }
    for (CEntityImpl* e : entities) {
        for (uint32_t i = 0; i < e->mPuppeteerCount; ++i) {
            e->mPuppeteers[i]->UpdateVisuals(e->mIntention, e->mState);
        }
    }
    for (auto& s : soldiers) PlayClip(*s);
}

// The calls an entity's tick makes into its puppeteers (the character
// puppeteer, then the animator), phase by phase over every soldier as the
// level makes them, and the players of the clips chosen. Real entity ticks
// set the soldiers walking first; from then on a soldier walks steadily
// toward a point set once, a million metres ahead, so the inputs the entity's
// own work gives the puppeteers do not change: its move request stays
// pending, its moved distance per tick stays one step, and nothing asks it
// to change its physics mode or radius.
void BM_SoldierAnimatorAndPuppeteer(benchmark::State& state) {
    if (!Bench().Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    auto soldiers = MakeSoldiers(int(state.range(0)));
    // The same soldiers going through whole entity ticks alongside, for the
    // check that the calls alone give what the entity's tick gives.
    auto twins = MakeSoldiers(int(state.range(0)));
    for (auto* group : {&soldiers, &twins}) {
        for (auto& s : *group) {
            s->entity.GetImpl()->mIntention.AddAction(eActionMoveTo).mPayload =
                GVec3<float>(s->x, 1.0e6f, 0.0f);
        }
    }
    // Past the still frames and the change from idle: every soldier walks.
    for (int tick = 0; tick < 30; ++tick) {
        for (auto* group : {&soldiers, &twins}) {
            for (auto& s : *group) {
                EntityTick(*s);
                PlayClip(*s);
            }
        }
    }
    std::vector<CEntityImpl*> entities;
    for (auto& s : soldiers) entities.push_back(s->entity.GetImpl());
    int64_t ticks = 0;
    for (auto _ : state) {
        PuppeteerTick(entities, soldiers);
        ++ticks;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (!AllWalk(soldiers)) {
        state.SkipWithError("a soldier does not play the walk");
    } else {
        for (int64_t tick = 0; tick < ticks; ++tick) {
            for (auto& s : twins) {
                EntityTick(*s);
                PlayClip(*s);
            }
        }
        for (size_t i = 0; i < soldiers.size(); ++i) {
            const CAnimator& a = *soldiers[i]->animator;
            const CAnimator& b = *twins[i]->animator;
            const GPosQuat<float> p = soldiers[i]->entity.GetState().GetPhyPosQuat();
            const GPosQuat<float> q = twins[i]->entity.GetState().GetPhyPosQuat();
            if (a.GetFrame() != b.GetFrame() || CAnimatorProbe(a).GetClip() != CAnimatorProbe(b).GetClip() ||
                a.GetCurrentAnimation() != b.GetCurrentAnimation() || p.mPos.x != q.mPos.x ||
                p.mPos.y != q.mPos.y || p.mPos.z != q.mPos.z) {
                state.SkipWithError("the puppeteer calls alone differ from the entity's tick");
                break;
            }
        }
    }
    DeleteSoldiers(twins);
    DeleteSoldiers(soldiers);
}
BENCHMARK(BM_SoldierAnimatorAndPuppeteer)->Arg(32)->Arg(64)->Arg(128);

// The whole entity tick of each soldier in turn: its move request, start of
// tick, awareness, physics, pose record and visuals, and its clip's player.
void BM_SoldierWholeEntityTick(benchmark::State& state) {
    if (!Bench().Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    auto soldiers = MakeSoldiers(int(state.range(0)));
    // Past the still frames and the change from idle: every soldier walks.
    for (int tick = 0; tick < 30; ++tick) {
        for (auto& s : soldiers) WholeTick(*s);
    }
    for (auto _ : state) {
        WholeTicks(soldiers);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (!AllWalk(soldiers)) {
        state.SkipWithError("a soldier does not play the walk");
    }
    DeleteSoldiers(soldiers);
}
BENCHMARK(BM_SoldierWholeEntityTick)->Arg(32)->Arg(64)->Arg(128);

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
        entries += CAnimationsTableProbe(*library.GetAnimationsTable(SoldierTable())).GetAnimations().size();
    }
    benchmark::DoNotOptimize(entries);
    library.EndLevel();
}
BENCHMARK(BM_SoldierTableLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
