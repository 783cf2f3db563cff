// The entity record and its phases, with recording controllers and
// puppeteers: the order of calls, the actions the phases take themselves,
// the frame's interpolation and the clearing of handles to a removed entity.
#include "TestProbes.h"
#include "entity/CEntityImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EntityFakes.h"
#include "scene/CVehicle.h"
#include "gfx/CScnObj.h"
#include "gfx/gfxScnFrame.h"
#include "phy/CGeom.h"

namespace {

using namespace vdl::GR4;
using gr4test::FakeEntityLevel;
using gr4test::OwnedEntity;
using gr4test::RecordingController;
using gr4test::RecordingPuppeteer;
using gr4test::TCallLog;
using vdl::GVec3;
using vdl::GPosQuat;


// Runs the eight phases of one tick in a fixed order; the expected log of the order test depends
// on it. The answer of HandleCollisions is dropped here, so tests that need it call that phase
// themselves.
void Tick(CEntityImpl& e) {
    e.OnStartFrame();
    e.UpdateAwareness();
    e.UpdateIntention();
    e.UpdatePhysics();
    e.HandleCollisions();
    e.UpdateVisuals();
    e.ClearDamage();
    e.GenerateEvents();
}

// The id counter is read before either record is made, so the test holds whatever ids earlier
// tests used up: a counter of 7 must give 7 and then 8.
TEST(Entity, NewEntityIsEmptyAndTakesTheNextId) {
    const uint32_t before = CEntityImplProbe::GetEntityCounter();
    OwnedEntity a;
    OwnedEntity b;
    EXPECT_EQ(a.entity.GetId(), before);
    EXPECT_EQ(b.entity.GetId(), before + 1);
    EXPECT_EQ(a.entity.GetType(), eEntityNone);
    EXPECT_TRUE(a.entity.GetName().IsEmpty());
    EXPECT_TRUE(a.entity.GetTemplateName().IsEmpty());
    EXPECT_EQ(a.entity.GetController(), nullptr);
    EXPECT_EQ(CEntityImplProbe(*a).GetPuppeteerCount(), 0u);
    EXPECT_EQ(a.entity.GetAnimator(), nullptr);
    // No puppeteer is attached to answer, so this shows the phase's own default.
    EXPECT_TRUE(a->HandleCollisions());
    EXPECT_EQ(a.entity.GetState().GetAlertness(), eAlertnessSleeping);
    // The state carries a pointer back to its own record, so code handed just the state can reach
    // the entity.
    EXPECT_EQ(a.entity.GetState().GetEntity(), a.entity.GetImpl());
}

// Every phase reads the awareness names and the intention's action mask and
// list: on records that start a line they share one, wherever the heap puts
// the record (blocks of odd sizes taken between them move it).
TEST(Entity, RecordsStartALineAndKeepTheNamesAndActionListOnOne) {
    // The unique_ptr keeps each OwnedEntity at one address while the vector grows. The odd blocks
    // stay alive beside them, so the heap cannot hand the same space out again.
    std::vector<std::unique_ptr<OwnedEntity>> entities;
    std::vector<std::vector<char>> between;
    for (size_t i = 0; i < 8; ++i) {
        entities.push_back(std::make_unique<OwnedEntity>());
        // Sizes run 8, 24, 40 and so on up to 120, each 8 past a multiple of 16, to push the next
        // record off a lucky alignment.
        between.emplace_back(16 * i + 8);
    }
    for (const auto& e : entities) {
        const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
        EXPECT_EQ(at(e->entity.GetImpl()) % 64, 0u) << "the entity record starts a cache line";
        const uintptr_t first = at(&e->entity.GetAwareness().GetWatchedAnimation());
        // The address of the list's last byte, hence the minus 1. Two addresses share a 64-byte
        // line when dividing by 64 gives the same number: 0x1040 and 0x107f both give 65, while
        // 0x1080 gives 66.
        const uintptr_t last = at(&e->entity.GetIntention().GetActions()) + sizeof(CEntityIntention::TActionList) - 1;
        EXPECT_EQ(first / 64, last / 64) << "the awareness names and the action list share one line";
    }
}

TEST(Entity, TickCallsPuppeteersInOrderOfAdditionAndTheControllerOnce) {
    TCallLog log;
    OwnedEntity e;
    // The entity deletes its controller and counts references to its puppeteers, so the bare `new`
    // needs no matching delete in these tests.
    e.entity.SetController(new RecordingController(log, "c"));
    e.entity.AddPuppeteer(new RecordingPuppeteer(log, "p1", ePuppeteerCharacter, true));
    e.entity.AddPuppeteer(new RecordingPuppeteer(log, "p2", ePuppeteerAnimator, true));
    // With the physics mode left at zero UpdateVisuals would skip the puppeteers, and the last two
    // entries would not be logged.
    e.entity.GetState().SetPhysicsMode(1);
    Tick(*e);
    // Both puppeteers handle collisions, yet p1 alone is logged for that phase, because the first
    // one that handles them ends the search. The other puppeteer phases run through the whole list
    // before the next phase starts.
    const TCallLog expected = {"p1.UpdateAwareness", "p2.UpdateAwareness", "c.UpdateIntention",
                               "p1.UpdatePhysics",   "p2.UpdatePhysics",   "p1.HandleCollisions",
                               "p1.UpdateVisuals",   "p2.UpdateVisuals"};
    EXPECT_EQ(log, expected);
}

TEST(Entity, CollisionsGoToTheFirstPuppeteerThatTakesThem) {
    TCallLog log;
    OwnedEntity e;
    // The fourth argument says whether the puppeteer deals with collisions at all, the fifth is
    // what it answers. "none" would answer true, but it is passed over and so leaves no entry in
    // the log.
    e.entity.AddPuppeteer(new RecordingPuppeteer(log, "none", ePuppeteerAnimator, false, true));
    e.entity.AddPuppeteer(new RecordingPuppeteer(log, "refuses", ePuppeteerCollision, true, false));
    e.entity.AddPuppeteer(new RecordingPuppeteer(log, "takes", ePuppeteerCharacter, true, true));
    // Adding goes on past a refusal until some puppeteer takes the collision, and the result is
    // true once one has.
    EXPECT_TRUE(e->AddCollision(TCollisionInfo{}));
    EXPECT_EQ(log, (TCallLog{"refuses.AddCollision", "takes.AddCollision"}));
    log.clear();
    // Unlike adding, handling stops at the first puppeteer that deals with collisions, whatever it
    // answers. "takes" would return true but is not reached.
    EXPECT_FALSE(e->HandleCollisions()) << "the first handling puppeteer's answer";
    EXPECT_EQ(log, (TCallLog{"refuses.HandleCollisions"}));
    // A collision with the entity's own vehicle is no collision.
    log.clear();
    gr4test::ScopedPhysics physics;
    const vdl::phyGeom vehicle = physics.mPhysics.CreateGeomSphere(1.0f, vdl::GPosQuat<float>(),
                                                                  vdl::GPosQuat<float>(), 0);
    // The two ints lend nothing but distinct addresses, to tell the vehicle's user data from that
    // of a wall.
    int car = 0;
    TPhyUserData carData{TPhyUserData::eEntity, &car};
    vehicle.SetUserData(&carData);
    e.entity.GetState().SetVehicleGeom(vdl::phyGeom::GetImp(vehicle));
    EXPECT_FALSE(e->AddCollision(TCollisionInfo{&carData}));
    EXPECT_TRUE(log.empty()) << "no puppeteer hears of it";
    int wall = 0;
    const TPhyUserData wallData{TPhyUserData::eEntity, &wall};
    EXPECT_TRUE(e->AddCollision(TCollisionInfo{&wallData}));
    // `physics` is declared after `e` and so is destroyed before it. The state must let go of the
    // vehicle's geometry first, or it would hold a pointer into a world that is gone.
    e.entity.GetState().SetVehicleGeom(nullptr);
}

// A new record starts in physics mode 0. The phase must then leave out its own work, the recording
// of the pose, as well as the puppeteers' calls.
TEST(Entity, NoVisualsWhilePhysicsModeIsZero) {
    TCallLog log;
    OwnedEntity e;
    e.entity.AddPuppeteer(new RecordingPuppeteer(log, "p", ePuppeteerCharacter));
    e->UpdateVisuals();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(e.entity.GetState().IsPoseRecorded());
}

// One row of the alertness table. Each record starts invisible, so an expectedVisible of true
// shows that the action itself turned visibility on.
struct AlertnessCase {
    const char* name;
    float life;
    int32_t current;
    int32_t requested;
    int32_t expectedAlertness;
    bool expectedVisible;
};

TEST(Entity, AlertnessActionIsAppliedOnlyToTheLivingAndAlwaysRemoved) {
    const AlertnessCase cases[] = {
        {"wake", 100.0f, eAlertnessSleeping, eAlertnessAwake, eAlertnessAwake, true},
        {"alert", 100.0f, eAlertnessAwake, eAlertnessAlerted, eAlertnessAlerted, true},
        {"back to sleep hides", 100.0f, eAlertnessAlerted, eAlertnessSleeping, eAlertnessSleeping, false},
        {"same value changes nothing", 100.0f, eAlertnessAwake, eAlertnessAwake, eAlertnessAwake, false},
        {"dead", 0.0f, eAlertnessSleeping, eAlertnessAlerted, eAlertnessSleeping, false},
    };
    for (const AlertnessCase& c : cases) {
        OwnedEntity e;
        CEntityState& state = e.entity.GetState();
        state.SetLife(c.life);
        // Setting the state directly leaves visibility alone, as the "same value" row shows.
        // Whatever changes afterwards therefore comes from the action.
        state.SetAlertness(c.current, eAlertCauseNone, -1);
        e.entity.GetIntention().AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{c.requested, eAlertCauseStage, 5};
        e->UpdateIntention();
        EXPECT_EQ(state.GetAlertness(), c.expectedAlertness) << c.name;
        EXPECT_EQ(state.IsVisible(), c.expectedVisible) << c.name;
        // The action must go in the dead row too. Left in the list, it would be tried again on
        // later ticks.
        EXPECT_FALSE(e.entity.GetIntention().HasAction(eActionSetAlertness)) << c.name;
    }
}

TEST(Entity, ControllerActionReplacesTheControllerAndItselfKeepsIt) {
    TCallLog log;
    bool firstDeleted = false;
    bool secondDeleted = false;
    OwnedEntity e;
    auto* first = new RecordingController(log, "first", &firstDeleted);
    e.entity.SetController(first);
    // Handing over the controller the entity already has must not run the usual delete of the old
    // one, or the entity would keep a dangling pointer.
    e.entity.SetController(first);
    EXPECT_FALSE(firstDeleted);
    e.entity.GetIntention().AddAction(eActionSetController).mPayload =
        static_cast<IEntityController*>(new RecordingController(log, "second", &secondDeleted));
    e->UpdateIntention();
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(e.entity.GetIntention().HasAction(eActionSetController));
    // The swap happens before the controller's own step in the same UpdateIntention, so the new
    // controller already acts in this tick and the old one is not called again.
    EXPECT_EQ(log, (TCallLog{"second.UpdateIntention"}));
    e.entity.Delete();
    EXPECT_TRUE(secondDeleted) << "the entity deletes its controller";
    // The handle gets a fresh entity after the Delete, so OwnedEntity ends the test holding a live
    // one.
    e.entity = CEntity::New();
}

// One row of the physics mode table. `word` is the action's payload: the mode, with bit 31 as a
// separate flag. 0x80000002 stores mode 2 and sets class and filter, but leaves the geometry
// disabled.
struct PhysicsModeCase {
    const char* name;
    EEntityType type;
    uint32_t start;
    uint32_t word;
    uint32_t expectedMode;
    bool expectedEnabled;
    uint32_t expectedClass;
    uint32_t expectedFilter;
    // Riding a vehicle whose body stands for him.
    bool riding = false;
};

// The geometry starts disabled with class and filter 7, a value no mode writes here. A row that
// expects 7 and 7 therefore says the geometry was not touched, while "off" must write zeros over
// them.
TEST(Entity, PhysicsModeActionSetsTheGeometry) {
    const PhysicsModeCase cases[] = {
        {"enemy on", eEntityEnemy, 0, 1, 1, true, 2, 0x103},
        {"player on", eEntityPlayer, 0, 3, 3, true, 2, 3},
        {"bit 31 keeps it disabled", eEntityEnemy, 0, 0x80000002u, 2, false, 2, 0x103},
        {"off", eEntityEnemy, 1, 0, 0, false, 0, 0},
        {"same mode: nothing", eEntityEnemy, 1, 1, 1, false, 7, 7},
        {"mode 5 only stored", eEntityEnemy, 1, 5, 5, false, 7, 7},
        {"a rider's body stays off", eEntityEnemy, 0, 1, 1, false, 2, 0x103, true},
    };
    for (const PhysicsModeCase& c : cases) {
        vdl::phy::CGeomSphere geom{vdl::phy::TPosQuatPhy()};
        geom.SetEnabled(false);
        geom.mCOP.mIntersectionClass = 7;
        geom.mCOP.mIntersectionClassFilter = 7;
        OwnedEntity e;
        e.entity.SetType(c.type);
        CEntityStateProbe::SetPhyGeom(e.entity.GetState(), &geom);
        // The starting mode is stored directly, which does not touch the geometry; the "same mode"
        // row would otherwise not find its 7s again.
        e.entity.GetState().SetPhysicsMode(c.start);
        e.entity.GetState().SetRiding(c.riding);
        e.entity.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = c.word;
        e->UpdatePhysics();
        EXPECT_EQ(e.entity.GetState().GetPhysicsMode(), c.expectedMode) << c.name;
        EXPECT_EQ(geom.IsEnabled(), c.expectedEnabled) << c.name;
        EXPECT_EQ(geom.mCOP.mIntersectionClass, c.expectedClass) << c.name;
        EXPECT_EQ(geom.mCOP.mIntersectionClassFilter, c.expectedFilter) << c.name;
        EXPECT_FALSE(e.entity.GetIntention().HasAction(eActionSetPhysicsMode)) << c.name;
        // The geometry is a local of the loop and not the record's to destroy, so it is taken off
        // before the record is torn down.
        CEntityStateProbe::SetPhyGeom(e.entity.GetState(), nullptr);
    }
}

TEST(Entity, PhysicsRadiusRebuildsTheBoxOnlyOnFlatFloor) {
    gr4test::ScopedPhysics physics;
    // A level that hands out the test's own physics world, so a rebuilt shape lands where the test
    // can count what is left.
    struct WorldLevel : FakeEntityLevel {
        explicit WorldLevel(vdl::phyUniverse world) : mWorld(world) {}
        vdl::phyUniverse GetEntityPhyWorld() const override { return mWorld; }
        vdl::phyUniverse mWorld;
    } level(physics.mPhysics);
    // The limit for "flat" lies between 0.9926 and 0.99 of the normal's upward part, so the last
    // two rows hold it from both sides.
    const struct {
        float normalUp;
        bool rebuilt;
    } cases[] = {{1.0f, true}, {0.9926f, true}, {0.99f, false}};
    for (const auto& c : cases) {
        OwnedEntity e;
        e.entity.SetLevel(&level);
        CEntityState& state = e.entity.GetState();
        const vdl::phyGeom capsule =
            level.mWorld.CreateGeomCapsule(0.4f, 1.0f, vdl::GPosQuat<float>(), vdl::GPosQuat<float>(), 0);
        // The height 0.9 is the capsule's radius 0.4 plus half its length 1.0, which puts the
        // floor at z = 0 and agrees with the 0.9 given to SetPhy2Floor.
        capsule.SetPQ(GPosQuat<float>(GVec3<float>(1.0f, 2.0f, 0.9f), {0.0f, 0.0f, 0.0f, 1.0f}));
        capsule.SetEnabled(false);
        state.TakeShapes(capsule, vdl::phyGeom(), vdl::phyGeom());
        state.SetPhy2Floor(0.9f);
        // The sideways part makes the normal a unit vector: for 0.99 up it is the root of 1 -
        // 0.9801, about 0.141.
        state.SetOnFloor(true, GVec3<float>(0.0f, std::sqrt(1.0f - c.normalUp * c.normalUp), c.normalUp));
        e.entity.GetIntention().AddAction(eActionPhysicsRadius).mPayload = 0.25f;
        e->UpdatePhysics();
        EXPECT_FALSE(e.entity.GetIntention().HasAction(eActionPhysicsRadius)) << c.normalUp;
        vdl::phy::CGeom* geom = state.GetPhyGeom();
        ASSERT_NE(geom, nullptr);
        EXPECT_EQ(geom->mShape->GetType() == vdl::phy::IShape::eBox, c.rebuilt) << c.normalUp;
        EXPECT_FALSE(geom->IsEnabled()) << "settings kept";
        EXPECT_EQ(geom->mPose.mPos, GVec3<float>(1.0f, 2.0f, 0.9f)) << "pose kept";
        // A rebuilt shape must carry the record's own user data, since a collision is traced back
        // to its entity through it.
        EXPECT_EQ(geom->mUserData, &CEntityStateProbe(state).GetPhyUserData());
    }
    // By now each record of the loop is gone. A geometry still in the world would mean that a
    // rebuild left the old capsule behind or a record did not free its shape.
    EXPECT_FALSE(level.mWorld.GetFirstGeom().IsOk()) << "old and new shapes are gone with their entities";
}

TEST(Entity, VisualStepRecordsTheHorizontalDistanceMoved) {
    vdl::phy::CGeomSphere geom{vdl::phy::TPosQuatPhy()};
    OwnedEntity e;
    CEntityStateProbe::SetPhyGeom(e.entity.GetState(), &geom);
    e.entity.GetState().SetPhysicsMode(1);
    geom.mPose.mPos = GVec3<float>(1.0f, 2.0f, 3.0f);
    e->UpdateVisuals();
    EXPECT_TRUE(e.entity.GetState().IsPoseRecorded());
    EXPECT_EQ(e.entity.GetState().GetMovedDistance(), 0.0f) << "the first recording moves nothing";
    // The move is 3 along x and 4 along y, so the distance is 5. The 27 along z must not count.
    geom.mPose.mPos = GVec3<float>(4.0f, 6.0f, 30.0f);
    e->UpdateVisuals();
    EXPECT_FLOAT_EQ(e.entity.GetState().GetMovedDistance(), 5.0f) << "up is ignored";
    // The previous position is the one of the step before, not the one just recorded.
    EXPECT_EQ(e.entity.GetState().GetPrevPhyPosition(), GVec3<float>(1.0f, 2.0f, 3.0f));
    CEntityStateProbe::SetPhyGeom(e.entity.GetState(), nullptr);
}

TEST(Entity, FramePlacesTheCharacterBetweenItsLastTwoPoses) {
    OwnedEntity e;
    e.entity.SetType(eEntityEnemy);
    CEntityState& state = e.entity.GetState();
    state.SetPhysicsMode(1);
    state.SetAlertness(eAlertnessAwake, eAlertCauseNone, -1);
    vdl::gfxScnObj mesh = gr4test::MakeSceneObject("mesh");
    state.SetGfxScnObj(eMeshCharacter, mesh);
    GPosQuat<float> pose;
    // The first call leaves the origin as the earlier pose once the second sets (10, -4, 2). A
    // frame fraction of 0.25 then gives 2.5, -1 and 0.5.
    state.SetVisualPosQuat(eMeshCharacter, pose);
    pose.mPos = GVec3<float>(10.0f, -4.0f, 2.0f);
    state.SetVisualPosQuat(eMeshCharacter, pose);
    const struct {
        float fraction;
        GVec3<float> expected;
    } cases[] = {{0.0f, {0.0f, 0.0f, 0.0f}}, {0.25f, {2.5f, -1.0f, 0.5f}}, {1.0f, {10.0f, -4.0f, 2.0f}}};
    for (const auto& c : cases) {
        e->OnFrame(c.fraction);
        const GVec3<float> placed = mesh.GetFrame().GetPos();
        EXPECT_FLOAT_EQ(placed.x, c.expected.x) << c.fraction;
        EXPECT_FLOAT_EQ(placed.y, c.expected.y) << c.fraction;
        EXPECT_FLOAT_EQ(placed.z, c.expected.z) << c.fraction;
    }
    // Dormant, the player on foot, or physics off: nothing is placed.
    mesh.GetFrame().SetPos(GVec3<float>(7.0f, 7.0f, 7.0f));
    state.SetPhysicsMode(0);
    e->OnFrame(0.5f);
    e.entity.SetType(eEntityPlayer);
    state.SetPhysicsMode(1);
    e->OnFrame(0.5f);
    EXPECT_EQ(mesh.GetFrame().GetPos(), GVec3<float>(7.0f, 7.0f, 7.0f));
}

TEST(Entity, PuppeteersAreRemovedInPlaceAndTheAnimatorByType) {
    TCallLog log;
    OwnedEntity e;
    // The locals hold a reference of their own, so a puppeteer outlives its removal and its count
    // can still be read: 2 while attached, 1 afterwards.
    vdl::dtl::CRefPtr<IEntityPuppeteer> character(new RecordingPuppeteer(log, "c", ePuppeteerCharacter));
    vdl::dtl::CRefPtr<IEntityPuppeteer> animator(new RecordingPuppeteer(log, "a", ePuppeteerAnimator));
    vdl::dtl::CRefPtr<IEntityPuppeteer> item(new RecordingPuppeteer(log, "i", ePuppeteerItem));
    vdl::dtl::CRefPtr<IEntityPuppeteer> stranger(new RecordingPuppeteer(log, "s", ePuppeteerItem));
    e.entity.AddPuppeteer(character.Get());
    e.entity.AddPuppeteer(animator.Get());
    e.entity.AddPuppeteer(item.Get());
    EXPECT_EQ(animator->GetRefCount(), 2u);
    EXPECT_EQ(e.entity.GetAnimator(), animator.Get());
    EXPECT_EQ(e.entity.GetPuppeteerByType(ePuppeteerItem), item);
    // Removing a puppeteer that was not added must leave the list alone, even though another of
    // the same type is in it.
    e.entity.RemovePuppeteer(stranger.Get());
    EXPECT_EQ(CEntityImplProbe(*e).GetPuppeteerCount(), 3u);
    EXPECT_TRUE(e->RemoveAnimator());
    // The second call finds no animator left and says so by returning false.
    EXPECT_FALSE(e->RemoveAnimator());
    EXPECT_EQ(animator->GetRefCount(), 1u);
    // An ASSERT, because the two lines below index the list and must not run on a shorter one.
    ASSERT_EQ(CEntityImplProbe(*e).GetPuppeteerCount(), 2u);
    // The animator was the middle one of three. The others must close up in their old order, since
    // the phases call puppeteers in list order.
    EXPECT_EQ(e->mPuppeteers[0], character);
    EXPECT_EQ(e->mPuppeteers[1], item);
}

TEST(Entity, StartOfTickFindsTheTargetByNameAndClearsPickupInputs) {
    FakeEntityLevel level;
    OwnedEntity target;
    target.entity.SetName("Target");
    level.mEntities.push_back(target.entity);
    OwnedEntity e;
    e.entity.SetLevel(&level);
    // The name differs from the entity's in case, so the lookup through the level's entities has
    // to match without regard to it.
    e.entity.GetAwareness().SetTargetName("target");
    e.entity.GetAwareness().SetPickupWeaponId(4);
    TPickupVehicleInfo vehicle;
    vehicle.mDistance = 3.0f;
    e.entity.GetAwareness().SetPickupVehicle(vehicle);
    e->OnStartFrame();
    EXPECT_EQ(e.entity.GetAwareness().GetTarget(), target.entity);
    // -1 stands for no weapon. The pickup inputs hold for one tick and are collected anew after
    // the start of each.
    EXPECT_EQ(e.entity.GetAwareness().GetPickupWeaponId(), -1);
    EXPECT_FALSE(e.entity.GetAwareness().HasPickupVehicle());
    EXPECT_EQ(e.entity.GetState().GetTickCounter(), 1u);
}

TEST(Entity, ForgettingARemovedEntityClearsEveryHandleToIt) {
    OwnedEntity gone;
    OwnedEntity other;
    OwnedEntity watcher;
    CEntityAwareness& awareness = watcher.entity.GetAwareness();
    CEntityState& state = watcher.entity.GetState();
    awareness.SetTarget(gone.entity);
    TPickupCollectibleInfo collectible;
    collectible.mEntity = gone.entity;
    awareness.SetPickupCollectible(collectible);
    state.SetContactEntity(gone.entity);
    state.SetLaserTarget(other.entity);
    // The vehicle the watcher rides keeps its owner and driver.
    const vdl::dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
    vehicle->mOwner = gone.entity;
    vehicle->mDriver = other.entity;
    state.SetVehicle(vehicle.Get());
    // The four are the target, the pickup collectible, the contact entity and the owner of the
    // ridden vehicle. The laser target and the driver point to another entity and are not counted.
    EXPECT_EQ(watcher->ForgetEntity(gone.entity), 4u);
    EXPECT_FALSE(awareness.GetTarget());
    EXPECT_FALSE(CEntityAwarenessProbe(awareness).GetPickupCollectible().mEntity);
    EXPECT_FALSE(state.GetContactEntity());
    EXPECT_FALSE(vehicle->mOwner) << "the ridden vehicle forgets its owner";
    EXPECT_EQ(state.GetLaserTarget(), other.entity) << "handles to others stay";
    EXPECT_EQ(vehicle->mDriver, other.entity) << "handles to others stay";
    // Several handles are empty at this point, and an empty argument must not be taken to match
    // them.
    EXPECT_EQ(watcher->ForgetEntity(CEntity()), 0u);
}

}  // namespace
