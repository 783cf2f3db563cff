/*
 * Checks what an entity's awareness reports: the focus left after heard shots, the vehicle or
 * collectible offered in a tick, the areas it stands in, and its owner's facts, animation and
 * contact. Tests feed the entity through its state, its awareness and a fake level, then read the
 * answers back, partly through probes. The steps inside a test build on each other, since later
 * expectations rest on the offers and names that earlier lines left.
 */
#include <gtest/gtest.h>

#include "entity/CEntityImpl.h"
#include "logic/CLogicMap.h"
#include "scene/puppeteers/CModeAnimator.h"
#include "scene/CVehicle.h"
#include "EntityFakes.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// Deletes its entity when the scope ends. A copy would hold the same handle and delete it a second
// time, so keep it a local and do not copy it.
struct Owned {
    Owned() : entity(CEntity::New()) {}
    ~Owned() { entity.Delete(); }
    CEntityImpl* operator->() const { return entity.GetImpl(); }
    CEntity entity;
};

TEST(EntityAwareness, FocusTicksAfterAHeardShot) {
    // Ticks since the shot -> focus left, for the player (150) and an ally (30).
    const struct {
        int32_t since;
        int32_t player;
        int32_t ally;
    } cases[] = {{-1, 0, 0}, {0, 0, 0}, {10, 140, 20}, {29, 121, 1}, {30, 120, 0}, {150, 0, 0}, {200, 0, 0}};
    // Both focuses shrink by one a tick and stop at 0: after 10 ticks the player's is 150 - 10 =
    // 140 and the ally's 30 - 10 = 20. In the tick of the shot itself the answer is still 0, not
    // 150 or 30. A since of -1 records no shot.
    for (const auto& c : cases) {
        Owned listener;
        CEntityState& state = listener.entity.GetState();
        state.SetFocusOnShotDistance(10.0f);
        if (c.since >= 0) {
            state.AddSoundHeard(eAISoundPlayerShoot, GVec3<float>(0, 0, 0), 4.0f, eWeaponClassAssault);
            state.AddSoundHeard(eAISoundAllyShoot, GVec3<float>(0, 0, 0), 4.0f, eWeaponClassAssault);
        }
        for (int32_t t = 0; t < c.since; ++t) {
            state.OnTick();
        }
        const CEntityAwareness& awareness = listener.entity.GetAwareness();
        EXPECT_EQ(awareness.GetTicksFocusedOnPlayer(), c.player) << c.since;
        EXPECT_EQ(awareness.GetTicksFocusedOnAlly(), c.ally) << c.since;
    }
}

TEST(EntityAwareness, NearestVehicleAndCollectibleOfATick) {
    auto vehicle = [](float distance) {
        TPickupVehicleInfo info;
        info.mVehicleObject = dtl::CRefPtr<CVehicle>(new CVehicle());
        info.mDistance = distance;
        return info;
    };
    Owned e;
    CEntityAwareness& awareness = e.entity.GetAwareness();
    const TPickupVehicleInfo far = vehicle(5.0f);
    const TPickupVehicleInfo nearer = vehicle(3.0f);
    awareness.SetPickupVehicle(far);
    awareness.SetPickupVehicle(nearer);
    EXPECT_EQ(awareness.GetPickupVehicle().mVehicleObject, nearer.mVehicleObject) << "5 then 3 keeps the second";
    awareness.SetPickupVehicle(far);
    EXPECT_EQ(awareness.GetPickupVehicle().mVehicleObject, nearer.mVehicleObject) << "3 then 5 keeps the first";
    EXPECT_EQ(far.mVehicleObject->GetRefCount(), 1u) << "the dropped candidate's reference is released";

    e->OnStartFrame();
    EXPECT_FALSE(awareness.HasPickupVehicle()) << "reset every tick";
    EXPECT_EQ(nearer.mVehicleObject->GetRefCount(), 1u);
    // The temporary info dies with this statement, so from here the awareness's own reference
    // keeps the vehicle alive.
    awareness.SetPickupVehicle(vehicle(2.0f));
    Owned item;
    TPickupCollectibleInfo collectible;
    collectible.mKind = 1;
    collectible.mEntity = item.entity;
    // A collectible must be strictly nearer than the vehicle at 2.0: the tie and 2.5 are both
    // refused, and the kind reads 4 instead of the offered 1.
    for (float distance : {2.0f, 2.5f}) {
        collectible.mDistance = distance;
        awareness.SetPickupCollectible(collectible);
        EXPECT_EQ(CEntityAwarenessProbe(awareness).GetPickupCollectible().mKind, 4) << distance << " is not nearer than the vehicle";
    }
    collectible.mDistance = 1.5f;
    awareness.SetPickupCollectible(collectible);
    EXPECT_EQ(CEntityAwarenessProbe(awareness).GetPickupCollectible().mEntity, item.entity);
    e->OnStartFrame();
    // Collectibles are not compared with each other: with the vehicle gone, kind 1 at 9.0 replaces
    // kind 2 at 1.5 because it came later.
    collectible.mKind = 2;
    awareness.SetPickupCollectible(collectible);
    collectible.mKind = 1;
    collectible.mDistance = 9.0f;
    awareness.SetPickupCollectible(collectible);
    EXPECT_EQ(CEntityAwarenessProbe(awareness).GetPickupCollectible().mKind, 1) << "without a vehicle the last offer is kept";
    EXPECT_EQ(e->ForgetEntity(item.entity), 1u) << "the collectible's entity is forgotten with it";
}

TEST(EntityAwareness, CurrentAreasAndCoverArea) {
    CLogicMap map;
    const GPosQuat<float> at(GVec3<float>(1, 2, 3), numeric::TQuaternion<float>(0, 0, 0, 1));
    TArea* patrol = map.AddArea(AREA_PATROL, TLogicStr("patrol_a"), at, GVec3<float>(1, 1, 1));
    // The half extents differ from those of cover_b and from the 7s preset below, so the later
    // comparison shows which area was read, or that none was.
    TArea* first = map.AddArea(AREA_COVER, TLogicStr("cover_a"), at, GVec3<float>(0.5f, 2, 0.25f));
    TArea* second = map.AddArea(AREA_COVER, TLogicStr("cover_b"), at, GVec3<float>(1, 1, 1));
    Owned e;
    CEntityAwareness& awareness = e.entity.GetAwareness();
    GPosQuat<float> pose;
    GVec3<float> half(7, 7, 7);
    awareness.GetCoverArea(pose, half);
    EXPECT_EQ(half, GVec3<float>(7, 7, 7)) << "nothing written without a cover";
    EXPECT_FALSE(awareness.GetInsideCoverArea());
    awareness.GetCurrentAreas() = {patrol, first, second};
    EXPECT_TRUE(awareness.GetInsideCoverArea());
    awareness.GetCoverArea(pose, half);
    EXPECT_EQ(half, first->halfExtents) << "the first cover recorded";
    EXPECT_EQ(pose.mPos, first->pose.mPos);
    EXPECT_EQ(awareness.GetCurrentArea(AREA_COVER), first);
    EXPECT_EQ(awareness.GetCurrentArea(AREA_TRIGGER), nullptr);
    EXPECT_EQ(awareness.GetCurrentArea(TEntityName("COVER_B")), second) << "names ignore case";
    EXPECT_TRUE(awareness.IsInsideArea(TEntityName("patrol_a")));
    EXPECT_FALSE(awareness.IsInsideArea(TEntityName("patrol_b")));
}

TEST(EntityAwareness, OwnerFactsAndTheAnimatorsAnswers) {
    // The awareness refers to the state without owning it, so the test deletes the state itself,
    // once the last question is asked.
    CEntityAwareness orphan(*new CEntityState());
    EXPECT_EQ(orphan.GetEntityType(), eEntityNone);
    EXPECT_TRUE(orphan.GetEntityName().IsEmpty());
    EXPECT_EQ(orphan.GetLevel(), nullptr);
    delete &orphan.GetState();

    // Declared before the entities so that it is destroyed after them: e holds a plain pointer to
    // it.
    gr4test::FakeEntityLevel level;
    Owned player;
    Owned e;
    level.mPlayer = player.entity;
    e.entity.SetLevel(&level);
    e.entity.SetName(TEntityName("soldier"));
    e.entity.SetType(eEntityEnemy);
    CEntityAwareness& awareness = e.entity.GetAwareness();
    EXPECT_EQ(awareness.GetLevel(), &level);
    EXPECT_STREQ(awareness.GetEntityName().GetText(), "soldier");
    EXPECT_EQ(awareness.GetEntityType(), eEntityEnemy);
    awareness.FindPlayerEntity();
    EXPECT_EQ(awareness.GetTarget(), player.entity);
    EXPECT_FALSE(awareness.HasWeapons());
    e.entity.GetState().SetWeapon(eWeaponHandGrenade, new CWeapon());
    EXPECT_TRUE(awareness.HasWeapons());

    // The name is stored even though it reads back empty without an animator: once one is added
    // below, "run" appears with no second write.
    awareness.SetCurrentAnimation(TEntityName("run"));
    EXPECT_TRUE(awareness.GetCurrentAnimationName().IsEmpty()) << "no animator";
    EXPECT_FALSE(awareness.GetCurrentAnimationHasMark(TEntityName("step")));
    dtl::CRefPtr<CModeAnimator> animator(new CModeAnimator());
    CModeAnimatorProbe::SetMarks(*animator, {TEntityName("step")});
    e.entity.AddPuppeteer(animator.Get());
    EXPECT_STREQ(awareness.GetCurrentAnimationName().GetText(), "run");
    EXPECT_TRUE(awareness.GetCurrentAnimationHasMark(TEntityName("STEP")));
    EXPECT_FALSE(awareness.GetCurrentAnimationHasMark(TEntityName("shoot")));

    // The names written tick after tick, the same one again included: each
    // read back, and the awareness holds one reference to the name it holds.
    const TEntityName run("run"), idle("idle");
    // The awareness already holds "run" from the write above, so runCount includes that reference
    // and the check subtracts 1; idleCount includes none. Writing idle therefore leaves run at
    // runCount - 1 and idle at idleCount + 1, and an empty name brings idle back to idleCount.
    const uint32_t runCount = run.GetItem()->mCount, idleCount = idle.GetItem()->mCount;
    const struct {
        const TEntityName* name;
        uint32_t runRefs, idleRefs;  // the awareness's references after the write
    } writes[] = {{&run, 1, 0}, {&idle, 0, 1}, {&idle, 0, 1}, {nullptr, 0, 0}, {nullptr, 0, 0}, {&run, 1, 0}};
    for (const auto& w : writes) {
        // The temporary name is gone at the end of this statement, before the counts are read, so
        // it does not disturb them.
        awareness.SetCurrentAnimation(w.name != nullptr ? *w.name : TEntityName());
        EXPECT_STREQ(awareness.GetCurrentAnimationName().GetText(), w.name != nullptr ? w.name->GetText() : "");
        EXPECT_EQ(run.GetItem()->mCount, runCount - 1 + w.runRefs) << "references to run after the write";
        EXPECT_EQ(idle.GetItem()->mCount, idleCount + w.idleRefs) << "references to idle after the write";
    }

    awareness.SetInContactEntity(player.entity);
    EXPECT_EQ(awareness.GetContactEntity(), player.entity);
    awareness.ClearContactEntity();
    EXPECT_FALSE(awareness.GetContactEntity());
}

}  // namespace
