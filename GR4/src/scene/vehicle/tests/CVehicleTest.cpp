/*
 * Checks a vehicle from its text templates to its behaviour in the world: template values, binding
 * to mesh nodes, turret and camera angles, and the search for a place where a rider can step out.
 * Make loads templates in order and then initialises the vehicle; the fixtures Turret and Exit
 * build on it, attach the result to an entity's state and then set fields directly to reach the
 * case they want. Binding reads the meshes and the place held by the entity state, so these are
 * set before AttachGfxObjects. Angles are in radians, yaw 0 faces -y, and a positive pitch looks
 * up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "EntityFakes.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"
#include "GuiResFixture.h"

using vdl::GVec3;
using vdl::GR4::CVehicle;
using vdl::GR4::GQuat;
using vdl::GR4::TEntityName;

namespace {

// Radians in one degree: the turret limit of 30 used below becomes about 0.5236.
constexpr float kDeg = 0.017453294f;

// A vehicle made from templates applied in order, then initialised.
vdl::dtl::CRefPtr<CVehicle> Make(const std::vector<std::string>& templates, bool init = true) {
    // The vehicle is counted from its first moment here, and callers share it through the returned
    // pointer.
    vdl::dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
    // The vehicle keeps locks on its sub-resources: the texts outlive it.
    static std::deque<std::unique_ptr<guitest::TextRes>> texts;
    for (const std::string& text : templates) {
        // The deque holds pointers, so a text stays at its address however many are added later;
        // being static, it keeps them until the program ends.
        texts.emplace_back(new guitest::TextRes(text));
        vehicle->Load(texts.back()->Root());
    }
    if (init) {
        vehicle->Init(TEntityName("tank"), vdl::GPosQuat<float>());
    }
    return vehicle;
}

vdl::gfxScnObj Node(const char* name, vdl::gfxScnObj* parent = nullptr) {
    vdl::gfxScnObj node = gr4test::MakeSceneObject(name);
    if (parent != nullptr) {
        // The frame is linked below the parent's, which is what lets a search from the top node
        // reach it.
        parent->GetFrame().Link(node.GetFrame());
    }
    return node;
}

// A tank mesh: body, turret, cannon under the turret and both muzzle helpers.
struct TankMesh {
    // The turret, cannon and muzzle names are ones that an empty template already looks for, so "{
    // }" binds them. Body and Cam are named by the template of the test that checks them. Without
    // a cannon there is no muzzle helper either, as it hangs under the cannon.
    explicit TankMesh(const char* top, bool withCannon = true) : mTop(Node(top)) {
        mBody = Node("Body", &mTop);
        mTurret = Node("Tank_01_Turret", &mBody);
        if (withCannon) {
            mCannon = Node("Tank_01_Cannon", &mTurret);
            mMuzzle = Node("Helper_VH_FireA", &mCannon);
        }
        mCamera = Node("Cam", &mTurret);
    }
    vdl::gfxScnObj mTop, mBody, mTurret, mCannon, mMuzzle, mCamera;
};

}  // namespace

TEST(VehicleTemplate, DefaultsAndWhatOneTemplateChanges) {
    const auto plain = Make({"{ }"});
    EXPECT_FLOAT_EQ(plain->mMaxSpeed, 0.25f);
    EXPECT_FLOAT_EQ(plain->mAcceleration, 0.005f);
    EXPECT_FLOAT_EQ(plain->mAccelerationBack, 0.005f);
    EXPECT_FLOAT_EQ(plain->mTurningSpeed, 0.05235988f);
    EXPECT_FLOAT_EQ(plain->mPrimaryTurretMaxAngle, -1.0f) << "no limits";
    EXPECT_EQ(plain->mPrimaryTurretIn, vdl::GR4::eTurretVehicle);
    EXPECT_EQ(plain->mSecondaryTurretIn, vdl::GR4::eTurretVehicle);
    EXPECT_FLOAT_EQ(plain->mPickupRadius, 9.0f);
    // The stored value is a square: 25 stands for a distance of 5, so it must be compared with
    // squared distances.
    EXPECT_FLOAT_EQ(plain->mLODDistance, 25.0f) << "squared at Init";
    EXPECT_NEAR(plain->mMaxPitch, 10.0f * kDeg, 1e-7f);
    EXPECT_NEAR(plain->mMinPitch, 2.5f * kDeg, 1e-7f);
    EXPECT_TRUE(plain->mHideOriginalMesh);
    EXPECT_TRUE(plain->mAutoTarget);
    EXPECT_EQ(plain->mPrimaryTurretNode, TEntityName("Tank_01_Turret"));
    EXPECT_EQ(plain->mPrimaryWeaponNode, TEntityName("Tank_01_Cannon"));
    EXPECT_EQ(plain->mDamageHelper, TEntityName("Helper_FX_Smoke"));
    EXPECT_FALSE(plain->mShield);

    // A maximum alone is mirrored into the minimum: 30 gives 30 and -30 degrees. A minimum alone
    // leaves the maximum at -1, which still means no limits. In the pitch row the -1 says that
    // pitch keys do not touch the turret's yaw limit, and its last number is not compared.
    struct Case {
        const char* text;
        float max, min;
    } limits[] = {
        {"{ .primary_turret_max_angle 30 }", 30.0f * kDeg, -30.0f * kDeg},
        {"{ .primary_turret_max_angle 30 .primary_turret_min_angle -10 }", 30.0f * kDeg, -10.0f * kDeg},
        {"{ .primary_turret_min_angle -10 }", -1.0f, -10.0f * kDeg},
        {"{ .max_pitch_angle -10 .min_pitch_angle -4 }", -1.0f, 1.0f * kDeg},
    };
    for (const Case& c : limits) {
        const auto v = Make({c.text});
        EXPECT_NEAR(v->mPrimaryTurretMaxAngle, c.max, 1e-6f) << c.text;
        // Rows that name a pitch are checked against fixed values: -10 and -4 are stored as 10 and
        // 4 degrees, since the code keeps the size of each limit and applies the direction later.
        if (std::string(c.text).find("pitch") == std::string::npos) {
            EXPECT_NEAR(v->mPrimaryTurretMinAngle, c.min, 1e-6f) << c.text;
        } else {
            EXPECT_NEAR(v->mMaxPitch, 10.0f * kDeg, 1e-7f) << "the sign of a pitch limit is ignored";
            EXPECT_NEAR(v->mMinPitch, 4.0f * kDeg, 1e-7f);
        }
    }
}

TEST(VehicleTemplate, ChainsOverrideOnlyWhatTheyName) {
    // The second template names the acceleration alone, so it also replaces the 0.02 that the
    // first one gave for driving back. The speed it does not name survives from the first
    // template.
    const auto v = Make({"{ .acceleration 0.01 .acceleration_back 0.02 .max_speed 0.5 .life 300 }",
                         "{ .acceleration 0.03 .life 250 }"});
    EXPECT_FLOAT_EQ(v->mAcceleration, 0.03f);
    EXPECT_FLOAT_EQ(v->mAccelerationBack, 0.03f) << "naming only the acceleration sets both";
    EXPECT_FLOAT_EQ(v->mMaxSpeed, 0.5f);
    EXPECT_FLOAT_EQ(v->mLife, 250.0f);

    const auto oneKick = Make({"{ .suspension_shoot [ 0.1 0.3 ] }", "{ .suspension_shoot [ 0.2 ] }"});
    EXPECT_FLOAT_EQ(oneKick->mSuspensionShoot[0], 0.2f);
    EXPECT_FLOAT_EQ(oneKick->mSuspensionShoot[1], 0.3f) << "a one-element array keeps the first-person kick";
    // A plain number fills both kicks, unlike the one-element array above, which sets the first
    // entry and leaves the second as it was.
    const auto bothKicks = Make({"{ .suspension_shoot 0.2 }"});
    EXPECT_FLOAT_EQ(bothKicks->mSuspensionShoot[0], 0.2f);
    EXPECT_FLOAT_EQ(bothKicks->mSuspensionShoot[1], 0.2f);

    const auto shielded = Make({"{ .shield true .shield_material metal_shield }"});
    ASSERT_TRUE(shielded->mShield);
    EXPECT_EQ(shielded->mShield->mMaterial, TEntityName("metal_shield"));

    // A template that is no dictionary changes nothing.
    const auto ignored = Make({"{ .max_speed 0.4 }", "[ 1 2 ]", "7"});
    EXPECT_FLOAT_EQ(ignored->mMaxSpeed, 0.4f);
}

TEST(VehicleTemplate, TurretModeNames) {
    // Each row starts from a current mode. Where a word is recognised, the current mode differs
    // from the expected one, so a parser that did nothing would fail. Case is ignored, while an
    // unknown word, a number and a quoted string all keep the current mode.
    struct Case {
        const char* cell;
        vdl::GR4::ETurretMode current, expected;
    } cases[] = {
        {"world", vdl::GR4::eTurretVehicle, vdl::GR4::eTurretWorld},
        {"vehicle", vdl::GR4::eTurretWorld, vdl::GR4::eTurretVehicle},
        {"primary_turret", vdl::GR4::eTurretWorld, vdl::GR4::eTurretPrimaryTurret},
        {"PRIMARY_TURRET", vdl::GR4::eTurretWorld, vdl::GR4::eTurretPrimaryTurret},
        {"tower", vdl::GR4::eTurretPrimaryTurret, vdl::GR4::eTurretPrimaryTurret},
        {"2", vdl::GR4::eTurretVehicle, vdl::GR4::eTurretVehicle},
        {"\"world\"", vdl::GR4::eTurretVehicle, vdl::GR4::eTurretVehicle},
    };
    for (const Case& c : cases) {
        guitest::TextRes res(std::string("{ .mode ") + c.cell + " }");
        EXPECT_EQ(vdl::GR4::ParseTurretMode(res.Root()(TEntityName("mode")), c.current), c.expected) << c.cell;
    }
    // An empty lock, as for a key that is absent, also keeps the current mode.
    EXPECT_EQ(vdl::GR4::ParseTurretMode(vdl::res::CResLock(), vdl::GR4::eTurretWorld), vdl::GR4::eTurretWorld);
    const auto v = Make({"{ .primary_turret_in world .secondary_turret_in primary_turret }"});
    EXPECT_EQ(v->mPrimaryTurretIn, vdl::GR4::eTurretWorld);
    EXPECT_EQ(v->mSecondaryTurretIn, vdl::GR4::eTurretPrimaryTurret);
}

TEST(VehicleTemplate, WhichWeaponsDamageIt) {
    vdl::GR4::CWeapon rifle(TEntityName("m4"));
    rifle.mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName("assault"));
    // Both classes must be found and must differ, or the checks by class below would prove
    // nothing.
    ASSERT_GE(rifle.mClass, 0);
    vdl::GR4::CWeapon rocket(TEntityName("rpg"));
    rocket.mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName("rocket"));
    ASSERT_GE(rocket.mClass, 0);
    ASSERT_NE(rocket.mClass, rifle.mClass);

    const auto any = Make({"{ }"});
    EXPECT_TRUE(any->IsVulnerableToWeapon(&rifle));
    EXPECT_FALSE(any->IsVulnerableToWeapon(nullptr));
    // An empty list is not the same as no list: without the key each weapon tried here but null
    // does damage, with an empty list the rifle does none.
    const auto none = Make({"{ .weapons_vulnerable_to [ ] }"});
    EXPECT_FALSE(none->IsVulnerableToWeapon(&rifle));
    // An entry may be a class or a weapon's own name. The rocket passes here through its class,
    // while m4 further down passes through its name although its class is not listed.
    const auto byClass = Make({"{ .weapons_vulnerable_to [ rocket ] }"});
    EXPECT_TRUE(byClass->IsVulnerableToWeapon(&rocket));
    EXPECT_FALSE(byClass->IsVulnerableToWeapon(&rifle));
    const auto byName = Make({"{ .weapons_vulnerable_to [ m4 ] }"});
    EXPECT_TRUE(byName->IsVulnerableToWeapon(&rifle));
    EXPECT_FALSE(byName->IsVulnerableToWeapon(&rocket)) << "listing names only clears every class";
}

TEST(VehicleBinding, ThreeMeshSetsFindTheirNodes) {
    gr4test::OwnedEntity owner;
    vdl::GR4::CEntityState& state = owner.entity.GetState();
    // The low mesh has no cannon, to show what the aim role falls back to when its node is not
    // found.
    TankMesh normal("Tank_Normal"), low("Tank_Low", false), inside("Tank_Inside");
    state.SetGfxScnObj(vdl::GR4::eMeshVehicle, normal.mTop);
    state.SetGfxScnObj(vdl::GR4::eMeshVehicleLow, low.mTop);
    state.SetGfxScnObj(vdl::GR4::eMeshVehicleFirstPerson, inside.mTop);
    // The place must be set before the first binding, which copies position and heading into the
    // vehicle.
    state.SetPhyPosQuat(vdl::GPosQuat<float>(GVec3<float>(3.0f, 4.0f, 0.0f), vdl::GR4::Yaw2Quat(0.5f)));
    const auto v = Make({"{ .body_node Body .camera Cam }"});
    v->AttachGfxObjects(&state);

    const CVehicle::TMeshSet& n = v->mSets[CVehicle::eSetNormal];
    // Frames are compared by pointer, so a node of the same name in another of the three meshes
    // would not pass.
    EXPECT_EQ(n.mFrames[CVehicle::eRoleTop].Get(), normal.mTop.GetFrame().Get());
    EXPECT_EQ(n.mFrames[CVehicle::eRoleBody].Get(), normal.mBody.GetFrame().Get());
    EXPECT_EQ(n.mFrames[CVehicle::eRolePrimaryTurret].Get(), normal.mTurret.GetFrame().Get());
    EXPECT_EQ(n.mFrames[CVehicle::eRolePrimaryAim].Get(), normal.mCannon.GetFrame().Get());
    EXPECT_EQ(n.mFrames[CVehicle::eRolePrimaryMuzzle].Get(), normal.mMuzzle.GetFrame().Get());
    EXPECT_EQ(n.mFrames[CVehicle::eRoleCamera].Get(), normal.mCamera.GetFrame().Get());
    EXPECT_TRUE(n.mFrames[CVehicle::eRoleSecondaryTurret].IsEmpty()) << "no name, no search";
    EXPECT_FALSE(normal.mTurret.GetFrame().GetAnimable()) << "turrets are moved by code";
    EXPECT_EQ(v->mSets[CVehicle::eSetFirstPerson].mFrames[CVehicle::eRoleTop].Get(), inside.mTop.GetFrame().Get());
    // The low mesh has no cannon: its aim role is the turret.
    const CVehicle::TMeshSet& l = v->mSets[CVehicle::eSetLow];
    EXPECT_EQ(l.mFrames[CVehicle::eRolePrimaryAim].Get(), low.mTurret.GetFrame().Get());
    EXPECT_EQ(v->GetCameraFrame(vdl::GR4::eMeshVehicle).Get(), normal.mCamera.GetFrame().Get());
    EXPECT_EQ(v->GetCameraFrame(vdl::GR4::eMeshVehicleFirstPerson).Get(), inside.mCamera.GetFrame().Get());
    // 9 is no vehicle mesh slot, and the answer is an empty frame, which callers have to check
    // for.
    EXPECT_TRUE(v->GetCameraFrame(9).IsEmpty());

    EXPECT_EQ(v->mPosition, GVec3<float>(3.0f, 4.0f, 0.0f));
    EXPECT_NEAR(v->mHeadingYaw, 0.5f, 1e-6f);
    // A second binding keeps the place and heading taken the first time.
    state.SetPhyPosQuat(vdl::GPosQuat<float>(GVec3<float>(9.0f, 9.0f, 0.0f), vdl::GR4::Yaw2Quat(2.0f)));
    v->AttachGfxObjects(&state);
    EXPECT_EQ(v->mPosition, GVec3<float>(3.0f, 4.0f, 0.0f));
    EXPECT_NEAR(v->mHeadingYaw, 0.5f, 1e-6f);

    // Until this call the normal set is in use; the switch works because a first-person mesh was
    // bound.
    v->SetFirstPerson(true);
    EXPECT_EQ(v->GetTopFrame().Get(), inside.mTop.GetFrame().Get());
}

TEST(VehicleBinding, OnlyAFirstPersonMeshLendsItsNodesToTheOthers) {
    gr4test::OwnedEntity owner;
    vdl::GR4::CEntityState& state = owner.entity.GetState();
    TankMesh inside("Tank_Inside");
    state.SetGfxScnObj(vdl::GR4::eMeshVehicleFirstPerson, inside.mTop);
    const auto v = Make({"{ }"});
    v->AttachGfxObjects(&state);
    // With no mesh of their own, both outside sets take over the nodes of the first-person mesh,
    // so code that turns the turret finds a frame whichever set it asks.
    for (int set : {CVehicle::eSetNormal, CVehicle::eSetLow}) {
        EXPECT_EQ(v->mSets[set].mFrames[CVehicle::eRolePrimaryTurret].Get(), inside.mTurret.GetFrame().Get()) << set;
    }
    v->SetFirstPerson(true);
    EXPECT_TRUE(v->mFirstPerson);

    // This vehicle was never attached, so it has no first-person top node and the request is
    // refused. Its weapon direction falls back to straight ahead, which is -y.
    const auto bare = Make({"{ }"});
    bare->SetFirstPerson(true);
    EXPECT_FALSE(bare->mFirstPerson) << "no first-person mesh";
    EXPECT_EQ(bare->GetActiveWeaponDirection(), GVec3<float>(0.0f, -1.0f, 0.0f)) << "no turret: ahead";
}

namespace {

// An enemy-driven (or player-driven) tank bound to one mesh, facing -y at the
// origin.
struct Turret {
    // The entity type decides whose rules apply: an enemy's turret stops at the yaw limits, a
    // player's does not. It is set before the vehicle is attached and aimed.
    explicit Turret(bool player, bool withCannon = true, const char* text = "{ }") : mesh("Tank", withCannon) {
        owner.entity.SetType(player ? vdl::GR4::eEntityPlayer : vdl::GR4::eEntityEnemy);
        owner.entity.GetState().SetGfxScnObj(vdl::GR4::eMeshVehicle, mesh.mTop);
        vehicle = Make({text});
        vehicle->AttachGfxObjects(&owner.entity.GetState());
    }
    // The yaw is that of the turret's own frame, so it is relative to the hull and not to the
    // world.
    float LocalYaw() const { return vdl::GR4::Quat2Yaw(mesh.mTurret.GetFrame().GetLocalRot()); }
    // Aims along the world yaw `yaw` (and pitch) `ticks` times.
    void Aim(float yaw, int ticks, float pitch = 0.0f) {
        const GVec3<float> flat = vdl::GR4::Yaw2Direction(yaw);
        // The flat part shrinks by the cosine as the height grows by the sine, so the direction
        // keeps length 1 at any pitch.
        const GVec3<float> direction = flat * std::cos(pitch) + GVec3<float>(0.0f, 0.0f, std::sin(pitch));
        for (int i = 0; i < ticks; ++i) vehicle->LookDirection(direction);
    }
    // Members are destroyed in reverse order, so the vehicle goes before the mesh and the entity
    // state it was attached to.
    gr4test::OwnedEntity owner;
    TankMesh mesh;
    vdl::dtl::CRefPtr<CVehicle> vehicle;
};

}  // namespace

TEST(VehicleTurret, TurnsHalfTheErrorAtMostTheTurningSpeed) {
    // The turret moves by half the error, capped at 0.05235988, which is 3 degrees. An error of
    // 0.3 asks for 0.15 and gets the cap, so it is not yet on target; 0.06 asks for 0.03, stays
    // under the cap and counts as on target.
    struct Case {
        float offTarget, moved;
        bool onTarget;
    } cases[] = {
        {0.3f, 0.05235988f, false}, {0.06f, 0.03f, true}, {-0.3f, -0.05235988f, false}, {-0.06f, -0.03f, true},
        {0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        // A new turret for each case, as the yaw left by one aim would change the error of the
        // next.
        Turret t(false);
        t.Aim(c.offTarget, 1);
        EXPECT_NEAR(t.LocalYaw(), c.moved, 1e-6f) << c.offTarget;
        EXPECT_EQ(t.vehicle->mTurretOnTarget, c.onTarget) << c.offTarget;
        EXPECT_FALSE(t.vehicle->mTurretAtLimit);
    }
    // Relative to the hull: a hull turned by 1 radian aims its turret 0.06
    // beyond it with a local turn of 0.03.
    Turret hull(false);
    hull.vehicle->mHeadingYaw = 1.0f;
    hull.Aim(1.06f, 1);
    EXPECT_NEAR(hull.LocalYaw(), 0.03f, 1e-6f);
    // The shortest way round through the back: 0.28 the positive way, not
    // 6.0 the negative one.
    Turret back(false);
    back.vehicle->mHeadingYaw = 3.0f;
    back.Aim(-3.0f, 1);
    EXPECT_NEAR(back.LocalYaw(), 0.05235988f, 1e-6f);
    // The error of about 0.283 shrinks by the cap for four ticks in all and is halved on each one
    // after that, so 40 more ticks bring it well within the tolerance. The result is the short way
    // round, 2 pi - 6.
    back.Aim(-3.0f, 40);
    EXPECT_NEAR(back.LocalYaw(), 6.2831855f - 6.0f, 1e-4f);
}

TEST(VehicleTurret, ComputerDriversStopAtTheYawLimitsThePlayersCameraIsKeptInside) {
    const char* limited = "{ .primary_turret_max_angle 30 }";
    const float limit = 30.0f * kDeg;
    Turret enemy(false, true, limited);
    // At 3 degrees a tick the limit of 30 is reached after about 10 ticks, so 60 leave room to
    // show that the turret stays there. The swing back to -30 covers 60 degrees and also fits.
    enemy.Aim(1.5707964f, 60);
    EXPECT_NEAR(enemy.LocalYaw(), limit, 1e-5f);
    EXPECT_TRUE(enemy.vehicle->mTurretAtLimit);
    enemy.Aim(-1.5707964f, 60);
    EXPECT_NEAR(enemy.LocalYaw(), -limit, 1e-5f);
    EXPECT_TRUE(enemy.vehicle->mTurretAtLimit);

    Turret player(true, true, limited);
    player.Aim(1.5707964f, 60);
    EXPECT_NEAR(player.LocalYaw(), 1.5707964f, 1e-4f) << "the player's turret is not limited";
    EXPECT_FALSE(player.vehicle->mTurretAtLimit);

    // An angle outside the range goes to the nearer limit, measured round the circle. 2.9 is about
    // 166 degrees, 136 from the high limit and 164 from the low one, so the high limit wins.
    struct Case {
        float yaw, expected;
    } cameras[] = {
        {0.2f, 0.2f}, {limit, limit}, {1.5707964f, limit}, {-1.5707964f, -limit},
        {3.1415927f, -limit},  // both limits 150 degrees away: the low one wins
        {-2.9f, -limit}, {2.9f, limit},
    };
    for (const Case& c : cameras) {
        // The result is wrapped before comparing, so an answer that is a full turn away still
        // counts as the same angle.
        EXPECT_NEAR(vdl::GR4::ClampAngle(player.vehicle->ConstraintCameraYaw(c.yaw)), c.expected, 1e-5f) << c.yaw;
    }
    Turret free(true);
    EXPECT_EQ(free.vehicle->ConstraintCameraYaw(2.5f), 2.5f) << "no limits";
    // Weapon 1 is the secondary one. The yaw comes back unchanged although the primary turret's
    // limits are still set, so the exact comparison holds.
    player.vehicle->mActiveWeapon = 1;
    EXPECT_EQ(player.vehicle->ConstraintCameraYaw(2.5f), 2.5f) << "the secondary weapon is not limited";
}

TEST(VehicleTurret, CameraPitchIsLimitedOnlyOnTheVehiclesCamera) {
    Turret t(true);
    const float up = 10.0f * kDeg, down = 2.5f * kDeg;
    // The vehicle's camera is not in use yet, so even a pitch far above the limit passes through
    // unchanged.
    EXPECT_EQ(t.vehicle->ConstraintCameraPitch(0.5f), 0.5f);
    t.vehicle->mCameraInUse = true;
    // The range runs from -2.5 to 10 degrees, the lower limit being stored as a positive size. The
    // last row adds a full turn to 0.5 and must land on the same limit, so the angle is wrapped
    // before it is limited.
    struct Case {
        float pitch, expected;
    } cases[] = {{0.5f, up}, {-0.5f, -down}, {0.1f, 0.1f}, {up, up}, {-down, -down}, {0.5f + 6.2831855f, up}};
    for (const Case& c : cases) {
        EXPECT_NEAR(vdl::GR4::ClampAngle(t.vehicle->ConstraintCameraPitch(c.pitch)), c.expected, 1e-5f) << c.pitch;
    }
}

TEST(VehicleTurret, RotationsWrittenMatchGlm) {
    // With a cannon node the turret takes the yaw and the cannon the pitch;
    // without one the turret takes both in one rotation, yaw after pitch.
    const float pitch = 0.1f;
    for (bool withCannon : {true, false}) {
        Turret t(false, withCannon);
        // One tick turns the yaw by half of 0.04, hence the 0.02 below, but the pitch is taken
        // over in full at once.
        t.Aim(0.04f, 1, pitch);
        const float yaw = 0.02f;
        const glm::quat qy = glm::angleAxis(yaw, glm::vec3(0.0f, 0.0f, 1.0f));
        // The pitch is negated because the model faces -y: a positive turn about x would tip that
        // direction downwards.
        const glm::quat qp = glm::angleAxis(-pitch, glm::vec3(1.0f, 0.0f, 0.0f));
        const glm::quat expected = withCannon ? qy : qy * qp;
        const GQuat got = t.mesh.mTurret.GetFrame().GetLocalRot();
        // A quaternion and its negative are the same rotation, so the expected one is flipped when
        // the two have opposite signs in w.
        const float sign = got.w * expected.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(got.x, sign * expected.x, 1e-6f) << withCannon;
        EXPECT_NEAR(got.y, sign * expected.y, 1e-6f) << withCannon;
        EXPECT_NEAR(got.z, sign * expected.z, 1e-6f) << withCannon;
        EXPECT_NEAR(got.w, sign * expected.w, 1e-6f) << withCannon;
        if (withCannon) {
            const GQuat cannon = t.mesh.mCannon.GetFrame().GetLocalRot();
            EXPECT_NEAR(cannon.x, qp.x, 1e-6f);
            EXPECT_NEAR(cannon.w, qp.w, 1e-6f);
            // The shot leaves along the aimed direction.
            const GVec3<float> shot = t.vehicle->GetActiveWeaponDirection();
            // Straight ahead is first pitched and then turned. The hull stands at yaw 0, so the
            // local rotations already give the world direction.
            const glm::vec3 along = (qy * qp) * glm::vec3(0.0f, -1.0f, 0.0f);
            EXPECT_NEAR(shot.x, along.x, 1e-6f);
            EXPECT_NEAR(shot.y, along.y, 1e-6f);
            EXPECT_NEAR(shot.z, along.z, 1e-6f);
        }
    }
}

TEST(VehicleTurret, AnglesWrapAtOddMultiplesOfPi) {
    const float pi = 3.1415927f;
    struct Case {
        float in;
    } cases[] = {{pi}, {-pi}, {3.0f * pi}, {-3.0f * pi}};
    for (const Case& c : cases) {
        // Rounding can put an odd multiple of pi on either side of the wrap, and pi and -pi are
        // the same direction, so the size alone is compared.
        EXPECT_NEAR(std::fabs(vdl::GR4::ClampAngle(c.in)), pi, 2e-6f) << c.in;
        EXPECT_NEAR(std::fabs(vdl::GR4::DiffAngles(0.0f, c.in)), pi, 2e-6f) << c.in;
        EXPECT_NEAR(vdl::GR4::DiffAngles(c.in, c.in), 0.0f, 1e-6f);
    }
    EXPECT_NEAR(vdl::GR4::DiffAngles(-pi, pi), 0.0f, 2e-6f) << "the same direction";
    EXPECT_NEAR(vdl::GR4::DiffAngles(-3.0f * pi, 3.0f * pi), 0.0f, 4e-6f);
}

namespace {

// A level that records where exits were tried and refuses those `refuse`
// rejects.
class ExitLevel : public gr4test::FakeEntityLevel {
public:
    ExitLevel() {
        // The callback captures this object's address, so the level must stay where it was built;
        // Exit holds it as a member and is not moved. A point is recorded before it is judged, so
        // refused ones appear in the list too.
        mStandInRays.mExitFloor = [this](const GVec3<float>& p) {
            tried.push_back(p);
            return refuse == nullptr || !refuse(p);
        };
    }
    GVec3<float> GetCameraPosition() const override { return camera; }
    mutable std::vector<GVec3<float>> tried;
    // Null accepts each point, so the first candidate tried is taken.
    bool (*refuse)(const GVec3<float>&) = nullptr;
    GVec3<float> camera{0.0f, 0.0f, 0.0f};
};

struct Exit {
    Exit(float width, float length) : box(vdl::GPosQuat<float>()) {
        // The box stores half sizes, while the candidate functions take the full width and length;
        // that is why Tried doubles them again.
        box.mTypedShape.mHalfSizes = GVec3<float>(0.5f * width, 0.5f * length, 1.0f);
        owner.entity.SetLevel(&level);
        vehicle = Make({"{ }"});
        vehicle->AttachGfxObjects(&owner.entity.GetState());
        // The vehicle gets a plain pointer to the box. The box is declared before the vehicle and
        // so is destroyed after it.
        vehicle->mPhyGeom = &box;
    }
    // The candidate indices the level was asked about, in order.
    std::vector<int> Tried() const {
        std::vector<int> out;
        const uint32_t n = CVehicle::ExitCandidateCount(2.0f * box.mTypedShape.mHalfSizes.x,
                                                         2.0f * box.mTypedShape.mHalfSizes.y);
        // Points are matched against candidates in the vehicle's own space, so the indices are
        // right only while the vehicle stands unturned at the origin. A point that matches none
        // becomes -1.
        for (const GVec3<float>& p : level.tried) {
            int found = -1;
            for (uint32_t i = 0; i < n; ++i) {
                const GVec3<float> c = CVehicle::ExitCandidate(i, 2.0f * box.mTypedShape.mHalfSizes.x,
                                                                2.0f * box.mTypedShape.mHalfSizes.y);
                if (Length(c - p) < 1e-4f) found = int(i);
            }
            out.push_back(found);
        }
        return out;
    }
    ExitLevel level;
    gr4test::OwnedEntity owner;
    vdl::phy::CGeomBox box;
    vdl::dtl::CRefPtr<CVehicle> vehicle;
};

bool Everywhere(const GVec3<float>&) { return true; }
// Refuses the whole +x side and also the +x halves of the front and rear rows, whose points lie at
// 0.5.
bool PlusX(const GVec3<float>& p) { return p.x > 0.1f; }

}  // namespace

TEST(VehicleExit, RingOfAThreeByFiveBox) {
    // Points lie 1 apart, and each row has one fewer than the whole units of its edge: 2 for a
    // width of 3 and 4 for a length of 5, so 2 * 2 + 2 * 4 = 12. The rows stand 1 outside the box:
    // 2.5 + 1 = 3.5 and 1.5 + 1 = 2.5.
    ASSERT_EQ(CVehicle::ExitCandidateCount(3.0f, 5.0f), 12u);
    const GVec3<float> expected[12] = {
        {-0.5f, 3.5f, 0}, {0.5f, 3.5f, 0},                                          // behind
        {-0.5f, -3.5f, 0}, {0.5f, -3.5f, 0},                                        // in front
        {2.5f, -1.5f, 0}, {2.5f, -0.5f, 0}, {2.5f, 0.5f, 0}, {2.5f, 1.5f, 0},      // side +x
        {-2.5f, -1.5f, 0}, {-2.5f, -0.5f, 0}, {-2.5f, 0.5f, 0}, {-2.5f, 1.5f, 0},  // side -x
    };
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(CVehicle::ExitCandidate(i, 3.0f, 5.0f), expected[i]) << i;
    }
    // Nowhere to stand: every candidate once, from 1 round to 0, and the
    // rider is kept.
    Exit exit(3.0f, 5.0f);
    exit.level.refuse = Everywhere;
    GVec3<float> out;
    EXPECT_FALSE(exit.vehicle->FindExitPoint(false, &out));
    EXPECT_EQ(exit.Tried(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
    // The output is written even when the search fails; it holds the last candidate tried, so only
    // the return value tells whether there is room.
    EXPECT_EQ(out, expected[0]);
}

TEST(VehicleExit, BlockedSideAndSuccessiveRiders) {
    Exit exit(3.0f, 5.0f);
    // The search starts one past the stored candidate: 4 to 7 are on the blocked side, and 8 is
    // the first on the other. The vehicle remembers 8, so the next call begins at 9.
    exit.vehicle->mExitCandidate = 3;
    exit.level.refuse = PlusX;
    GVec3<float> out;
    EXPECT_TRUE(exit.vehicle->FindExitPoint(false, &out));
    EXPECT_EQ(exit.Tried(), (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(out, CVehicle::ExitCandidate(8, 3.0f, 5.0f));
    exit.level.tried.clear();
    exit.level.refuse = nullptr;
    EXPECT_TRUE(exit.vehicle->FindExitPoint(false, &out));
    EXPECT_EQ(out, CVehicle::ExitCandidate(9, 3.0f, 5.0f)) << "the next rider steps out beside the last";

    // A vehicle turned and moved: the ring turns and moves with it.
    Exit turned(3.0f, 5.0f);
    // Heading and place are written straight into the vehicle after binding, and the search must
    // read them there. The expected point is candidate 1, turned first and moved afterwards.
    turned.vehicle->mHeadingYaw = 1.5707964f;
    turned.vehicle->mPosition = GVec3<float>(10.0f, 20.0f, 1.0f);
    EXPECT_TRUE(turned.vehicle->FindExitPoint(false, &out));
    const GVec3<float> local = CVehicle::ExitCandidate(1, 3.0f, 5.0f);
    const GVec3<float> world = GVec3<float>(10.0f, 20.0f, 1.0f) + vdl::GR4::Yaw2Quat(1.5707964f).Rotate(local);
    EXPECT_LT(Length(out - world), 1e-5f);
}

TEST(VehicleExit, SmallBoxesEnd) {
    // Edges shorter than 2 give no points. 1.5 by 5 keeps only its two sides of 4, 5 by 1 only its
    // front and rear rows, and 2 by 2 has one point on each edge.
    struct Case {
        float width, length;
        uint32_t count;
    } cases[] = {{1.5f, 5.0f, 8}, {5.0f, 1.0f, 8}, {0.8f, 0.5f, 0}, {1.0f, 1.99f, 0}, {2.0f, 2.0f, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(CVehicle::ExitCandidateCount(c.width, c.length), c.count) << c.width << " x " << c.length;
        for (bool hidden : {false, true}) {
            Exit exit(c.width, c.length);
            exit.level.refuse = Everywhere;
            exit.level.camera = GVec3<float>(0.0f, 10.0f, 0.0f);  // behind: the empty front row for a narrow box
            exit.vehicle->mPosition = GVec3<float>(1.0f, 2.0f, 0.0f);
            GVec3<float> out;
            const bool found = exit.vehicle->FindExitPoint(hidden, &out);
            // With no ring the search succeeds at the vehicle's own place, so a rider can leave a
            // very small vehicle even though the level refuses all points.
            EXPECT_EQ(found, c.count == 0) << c.width << " x " << c.length << " hidden " << hidden;
            EXPECT_LE(exit.level.tried.size(), size_t(c.count)) << "one ring at most";
            if (c.count == 0) {
                EXPECT_EQ(out, GVec3<float>(1.0f, 2.0f, 0.0f)) << "no ring: the vehicle's own place";
            }
        }
    }
    // Without a box there is no ring either.
    Exit none(3.0f, 5.0f);
    none.vehicle->mPhyGeom = nullptr;
    // The output pointer may be null when the caller only wants to know whether there is an exit.
    EXPECT_TRUE(none.vehicle->FindExitPoint(false, nullptr));
    EXPECT_TRUE(none.level.tried.empty());
}

TEST(VehicleExit, HiddenExitsUseTheRowAwayFromTheCamera) {
    // Each row gives the camera, the stored candidate and the order of tries. A start inside the
    // chosen row covers all of it: from 5 in the row 4 to 7 come 6, 7, 4, 5. From 0, outside the
    // row 8 to 11, only 11 and 8 are asked.
    struct Case {
        GVec3<float> camera;
        uint32_t start;
        std::vector<int> tried;
    } cases[] = {
        {{0.0f, 10.0f, 0.0f}, 0, {3, 2}},          // camera behind: the front row, from its last candidate
        {{0.0f, 10.0f, 0.0f}, 1, {2}},             // one below the row: its first only
        {{0.0f, -10.0f, 0.0f}, 5, {0, 1}},         // camera ahead: the row behind
        {{-10.0f, 0.0f, 0.0f}, 5, {6, 7, 4, 5}},   // camera at -x: side +x, round from inside it
        {{10.0f, 0.0f, 0.0f}, 0, {11, 8}},         // camera at +x: side -x
    };
    for (const Case& c : cases) {
        Exit exit(3.0f, 5.0f);
        // Refusing each point makes the search show its whole order instead of stopping at the
        // first free place.
        exit.level.refuse = Everywhere;
        exit.level.camera = c.camera;
        exit.vehicle->mExitCandidate = c.start;
        EXPECT_FALSE(exit.vehicle->FindExitPoint(true, nullptr));
        EXPECT_EQ(exit.Tried(), c.tried) << c.camera.x << " " << c.camera.y << " from " << c.start;
    }
}

TEST(VehicleTemplate, TheGamesTankAndGunEmplacement) {
    // The path starts at a directory fixed when the test is built, so the working directory does
    // not matter.
    std::ifstream in(std::string(VDL_TEST_SOURCE_DIR) + "/../../content/iphone/data/vehicle_table.txt");
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    guitest::TextRes table(text);
    ASSERT_TRUE(table.Ok());
    // These vehicles are plain locals declared after the table, so they are destroyed first and
    // their locks on its resources end in time.
    CVehicle tank;
    // Two lookups are needed: the entry by its name, then the vehicle dictionary inside it.
    tank.Load(table.Root()(TEntityName("tank_01"))(TEntityName("vehicle")));
    tank.Init(TEntityName("tank_01"), vdl::GPosQuat<float>());
    ASSERT_TRUE(tank.mShield);
    EXPECT_EQ(tank.mPrimaryTurretNode, TEntityName("Tank_01_Turret"));
    EXPECT_EQ(tank.mPrimaryWeaponNode, TEntityName("Tank_01_Cannon"));
    EXPECT_FALSE(tank.mEngineSounds[1].mName.IsEmpty()) << "an idle engine sound";
    EXPECT_TRUE(tank.mPlayerCanLeave);
    vdl::GR4::CWeapon rifle(TEntityName("m4")), rocket(TEntityName("rpg"));
    rifle.mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName("assault"));
    rocket.mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName("rocket"));
    EXPECT_FALSE(tank.IsVulnerableToWeapon(&rifle));
    EXPECT_TRUE(tank.IsVulnerableToWeapon(&rocket));
    CVehicle gun;
    gun.Load(table.Root()(TEntityName("static_gun"))(TEntityName("vehicle")));
    // The gun takes its fixed heading from the rotation given to Init; no entity state is attached
    // here.
    gun.Init(TEntityName("static_gun"), vdl::GPosQuat<float>(GVec3<float>(), vdl::GR4::Yaw2Quat(0.4f)));
    EXPECT_TRUE(gun.mStatic);
    EXPECT_TRUE(gun.mPlayerCanLeave) << "nothing else takes the player off the gun";
    EXPECT_NEAR(gun.mStaticYaw, 0.4f, 1e-6f);
    EXPECT_EQ(gun.mPrimaryTurretIn, vdl::GR4::eTurretWorld);
    EXPECT_NEAR(gun.mPrimaryTurretMaxAngle, 60.0f * kDeg, 1e-6f);
    EXPECT_NEAR(gun.mPrimaryTurretMinAngle, -60.0f * kDeg, 1e-6f);
}
