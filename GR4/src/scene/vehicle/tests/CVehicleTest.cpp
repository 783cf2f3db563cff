#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "EntityFakes.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/entity/CEntityState.h"
#include "GR4/scene/CVehicle.h"
#include "GR4/standin/CWeapon.h"
#include "GR4/utils/GameMath.h"
#include "GuiResFixture.h"

using vdl::GVec3;
using vdl::GR4::CVehicle;
using vdl::GR4::GQuat;
using vdl::GR4::TEntityName;

namespace {

constexpr float kDeg = 0.017453294f;

// A vehicle made from templates applied in order, then initialised.
vdl::dtl::CRefPtr<CVehicle> Make(const std::vector<std::string>& templates, bool init = true) {
    vdl::dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
    // The vehicle keeps locks on its sub-resources: the texts outlive it.
    static std::deque<std::unique_ptr<guitest::TextRes>> texts;
    for (const std::string& text : templates) {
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
        parent->GetFrame().Link(node.GetFrame());
    }
    return node;
}

// A tank mesh: body, turret, cannon under the turret and both muzzle helpers.
struct TankMesh {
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
    EXPECT_FLOAT_EQ(plain->mLODDistance, 25.0f) << "squared at Init";
    EXPECT_NEAR(plain->mMaxPitch, 10.0f * kDeg, 1e-7f);
    EXPECT_NEAR(plain->mMinPitch, 2.5f * kDeg, 1e-7f);
    EXPECT_TRUE(plain->mHideOriginalMesh);
    EXPECT_TRUE(plain->mAutoTarget);
    EXPECT_EQ(plain->mPrimaryTurretNode, TEntityName("Tank_01_Turret"));
    EXPECT_EQ(plain->mPrimaryWeaponNode, TEntityName("Tank_01_Cannon"));
    EXPECT_EQ(plain->mDamageHelper, TEntityName("Helper_FX_Smoke"));
    EXPECT_FALSE(plain->mShield);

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
        if (std::string(c.text).find("pitch") == std::string::npos) {
            EXPECT_NEAR(v->mPrimaryTurretMinAngle, c.min, 1e-6f) << c.text;
        } else {
            EXPECT_NEAR(v->mMaxPitch, 10.0f * kDeg, 1e-7f) << "the sign of a pitch limit is ignored";
            EXPECT_NEAR(v->mMinPitch, 4.0f * kDeg, 1e-7f);
        }
    }
}

TEST(VehicleTemplate, ChainsOverrideOnlyWhatTheyName) {
    const auto v = Make({"{ .acceleration 0.01 .acceleration_back 0.02 .max_speed 0.5 .life 300 }",
                         "{ .acceleration 0.03 .life 250 }"});
    EXPECT_FLOAT_EQ(v->mAcceleration, 0.03f);
    EXPECT_FLOAT_EQ(v->mAccelerationBack, 0.03f) << "naming only the acceleration sets both";
    EXPECT_FLOAT_EQ(v->mMaxSpeed, 0.5f);
    EXPECT_FLOAT_EQ(v->mLife, 250.0f);

    const auto oneKick = Make({"{ .suspension_shoot [ 0.1 0.3 ] }", "{ .suspension_shoot [ 0.2 ] }"});
    EXPECT_FLOAT_EQ(oneKick->mSuspensionShoot[0], 0.2f);
    EXPECT_FLOAT_EQ(oneKick->mSuspensionShoot[1], 0.3f) << "a one-element array keeps the first-person kick";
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
    EXPECT_EQ(vdl::GR4::ParseTurretMode(vdl::res::CResLock(), vdl::GR4::eTurretWorld), vdl::GR4::eTurretWorld);
    const auto v = Make({"{ .primary_turret_in world .secondary_turret_in primary_turret }"});
    EXPECT_EQ(v->mPrimaryTurretIn, vdl::GR4::eTurretWorld);
    EXPECT_EQ(v->mSecondaryTurretIn, vdl::GR4::eTurretPrimaryTurret);
}

TEST(VehicleTemplate, WhichWeaponsDamageIt) {
    vdl::GR4::CWeapon rifle(TEntityName("m4"));
    rifle.mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName("assault"));
    ASSERT_GE(rifle.mClass, 0);
    vdl::GR4::CWeapon rocket(TEntityName("rpg"));
    rocket.mClass = vdl::GR4::CWeapon::GetClassFromName(TEntityName("rocket"));
    ASSERT_GE(rocket.mClass, 0);
    ASSERT_NE(rocket.mClass, rifle.mClass);

    const auto any = Make({"{ }"});
    EXPECT_TRUE(any->IsVulnerableToWeapon(&rifle));
    EXPECT_FALSE(any->IsVulnerableToWeapon(nullptr));
    const auto none = Make({"{ .weapons_vulnerable_to [ ] }"});
    EXPECT_FALSE(none->IsVulnerableToWeapon(&rifle));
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
    TankMesh normal("Tank_Normal"), low("Tank_Low", false), inside("Tank_Inside");
    state.SetGfxScnObj(vdl::GR4::eMeshVehicle, normal.mTop);
    state.SetGfxScnObj(vdl::GR4::eMeshVehicleLow, low.mTop);
    state.SetGfxScnObj(vdl::GR4::eMeshVehicleFirstPerson, inside.mTop);
    state.SetPhyPosQuat(vdl::GPosQuat<float>(GVec3<float>(3.0f, 4.0f, 0.0f), vdl::GR4::Yaw2Quat(0.5f)));
    const auto v = Make({"{ .body_node Body .camera Cam }"});
    v->AttachGfxObjects(&state);

    const CVehicle::TMeshSet& n = v->mSets[CVehicle::eSetNormal];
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
    EXPECT_TRUE(v->GetCameraFrame(9).IsEmpty());

    EXPECT_EQ(v->mPosition, GVec3<float>(3.0f, 4.0f, 0.0f));
    EXPECT_NEAR(v->mHeadingYaw, 0.5f, 1e-6f);
    // A second binding keeps the place and heading taken the first time.
    state.SetPhyPosQuat(vdl::GPosQuat<float>(GVec3<float>(9.0f, 9.0f, 0.0f), vdl::GR4::Yaw2Quat(2.0f)));
    v->AttachGfxObjects(&state);
    EXPECT_EQ(v->mPosition, GVec3<float>(3.0f, 4.0f, 0.0f));
    EXPECT_NEAR(v->mHeadingYaw, 0.5f, 1e-6f);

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
    for (int set : {CVehicle::eSetNormal, CVehicle::eSetLow}) {
        EXPECT_EQ(v->mSets[set].mFrames[CVehicle::eRolePrimaryTurret].Get(), inside.mTurret.GetFrame().Get()) << set;
    }
    v->SetFirstPerson(true);
    EXPECT_TRUE(v->mFirstPerson);

    const auto bare = Make({"{ }"});
    bare->SetFirstPerson(true);
    EXPECT_FALSE(bare->mFirstPerson) << "no first-person mesh";
    EXPECT_EQ(bare->GetActiveWeaponDirection(), GVec3<float>(0.0f, -1.0f, 0.0f)) << "no turret: ahead";
}
