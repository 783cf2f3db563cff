// Taking weapons from pick-ups, and boarding and leaving vehicles: the scene's
// side of the entity's pick-up and boarding actions.
#include "entity/CEntityImpl.h"
#include "GR4/core/GameLog.h"
#include "entity/IAnimator.h"
#include "GR4/scene/controllers/CPlayerController.h"
#include "GR4/scene/CWorldServices.h"
#include "scene/IEntityMaker.h"
#include "scene/CVehicle.h"
#include "VdlExt/game/GameUtils.h"
#include "gfx/gfxScnFrame.h"
#include "phy/CGeom.h"
#include "GR4/scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

// The HUD's target scope icon.
constexpr int32_t kIconTargetScope = 4;
constexpr int32_t kIconLeaveVehicle = 6;
// Intersection class of player-only collision.
constexpr uint32_t kPlayerOnlyClass = 0x100;

GVec3<float> GeomPosition(const phy::CGeom* geom) { return geom->mPose.mPos; }

void PlaceGeom(phy::CGeom* geom, const GPosQuat<float>& pose) {
    if (geom != nullptr) {
        phyGeom(geom->mWeak).SetPQ(pose);
    }
}

}  // namespace

void CEntityImpl::ProcessActionPickupWeapon() {
    const int32_t id = mAwareness.GetPickupSourceId();
    TPickupWeaponInfo info;
    if (id >= 0 && mLevel != nullptr && mLevel->GetPickupWeaponInfo(uint32_t(id), CEntity(this), &info)) {
        HandlePickupWeapon(info);
    }
    mAwareness.SetPickupSourceId(-1);
}

void CEntityImpl::HandlePickupWeapon(TPickupWeaponInfo& info) {
    CWeapon* weapon = info.mWeapons[0].Get();
    if (weapon == nullptr) {
        return;
    }
    if (mLevel != nullptr) {
        mLevel->HideHudIcon(kIconTargetScope);
        mLevel->NoteFirst(EFirst::Pickup, info.mEntity ? info.mEntity.GetTemplateName() : weapon->mName, mType);
    }
    const bool driving = mState.IsInVehicle();
    IEntityMaker& factory = MakerOf(mLevel);
    CFXManager* fx = mLevel != nullptr ? mLevel->GetFX() : nullptr;
    int32_t primary = eWeaponNone;
    CEntity given;  // what this entity leaves in exchange, once in the level
    if (weapon->mClass == eWeaponClassC4Explosive) {
        if (driving) {
            mState.SetStoredWeapon(eWeaponSlot4, weapon);
            mState.SetStoredWeapon(eWeaponSlot5, info.mWeapons[1].Get());
        } else {
            mState.SetWeapon(eWeaponSlot4, weapon);
            mState.SetWeapon(eWeaponSlot5, info.mWeapons[1].Get());
        }
    } else if (weapon->mClass == eWeaponClassAirStrike) {
        if (driving) {
            mState.SetStoredWeapon(eWeaponSlot6, weapon);
        } else {
            mState.SetWeapon(eWeaponSlot6, weapon);
        }
    } else {
        const gfxScnObj lying = info.mEntity ? info.mEntity.GetState().GetMainObject() : gfxScnObj();
        if (fx != nullptr && !lying.IsEmpty()) {
            fx->RemoveBlinkingToObject(lying);
        }
        GPosQuat<float> pose = lying.IsEmpty() && info.mEntity ? info.mEntity.GetState().GetPhyPosQuat()
                                                                : lying.GetFrame().GetPosRot();
        int32_t underslung = eWeaponUnderslung0;
        if (!mState.GetWeapon(eWeaponPrimary0)) {
            primary = eWeaponPrimary0;
        } else if (!mState.GetWeapon(eWeaponPrimary1)) {
            primary = eWeaponPrimary1;
            underslung = eWeaponUnderslung1;
        } else {
            // Both hands full: what is given up lies where the taken weapon lay.
            primary = mState.GetLastPrimarySlot();
            underslung = primary == eWeaponPrimary0 ? eWeaponUnderslung0 : eWeaponUnderslung1;
            CEntity left = factory.CreateEntity(TEntityName("pickup_weapon"), TEntityName("pickup_weapon"),
                                                GPosQuat<float>(), nullptr);
            if (!left) {
                // Without the template nothing could hold the weapons given up.
                return;
            }
            CEntityState& dropped = left.GetState();
            dropped.SetWeapon(eWeaponPrimary0, mState.GetWeapon(primary).Get());
            dropped.SetWeapon(eWeaponUnderslung0, mState.GetWeapon(underslung).Get());
            dropped.SelectWeapon(eWeaponPrimary0);
            const gfxScnObj object = factory.CreateWeaponObject(*mState.GetWeapon(primary), TEntityName("pickup_weapon"));
            dropped.SetGfxScnObj(eMeshCharacter, object);
            dropped.SetVisualPosQuat(eMeshCharacter, pose);
            dropped.SetVisualPosQuat(eMeshCharacter, pose);
            dropped.SetMeshPosition(GVec3<float>(0.0f, 0.0f, 0.0f));
            dropped.SetPhy2Floor(0.0f);
            dropped.SetPhyPosQuat(pose);
            dropped.SetVisible(true);
            if (!object.IsEmpty()) {
                gfxScnFrame frame = object.GetFrame();
                frame.SetPosRot(pose);
                gfxScnFrame child = frame.GetFirstChild();
                if (!child.IsEmpty()) {
                    child.SetLocalTransform(GMat3x4<float>::Identity());
                }
                if (fx != nullptr) {
                    fx->AddBlinkingToObject(object);
                }
            }
            mState.RemoveWeapon(underslung);
            if (mLevel == nullptr || !mLevel->AdoptEntity(left)) {
                left.Delete();
            } else {
                given = left;
            }
        }
        mState.SetWeapon(primary, weapon);
        mState.SetWeapon(underslung, info.mWeapons[1].Get());
        mState.SelectWeapon(primary);
    }
    if (!driving) {
        factory.LoadWeaponMeshes(CEntity(this));
    }
    if (info.mEntity) {
        info.mEntity.GetIntention().AddAction(eActionDestroy);
    }
    if (mLevel != nullptr) {
        mLevel->NotifyWeaponPickedUp(CEntity(this), info.mEntity ? info.mEntity.GetImpl()->mId : 0xFFFFFFFFu, given);
    }
    if (primary != eWeaponNone) {
        mIntention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, primary};
    }
}

void CEntityImpl::HandlePickupVehicle(TPickupVehicleInfo& info) {
    const dtl::CRefPtr<CVehicle> vehicle = info.mVehicleObject;
    if (!vehicle) {
        return;
    }
    CEntityImpl* carrier = vehicle->mOwner.GetImpl() != this ? vehicle->mOwner.GetImpl() : nullptr;
    IEntityMaker& factory = MakerOf(mLevel);
    if (mLevel != nullptr) {
        mLevel->NoteFirst(EFirst::Boarding, carrier != nullptr ? carrier->mTemplateName : vehicle->mTemplateName,
                          mType);
    }
    if (!mState.IsInVehicle()) {
        mState.StoreCurrentWeapons();
    } else if (CVehicle* previous = mState.GetVehicle(); previous != nullptr && previous != vehicle.Get()) {
        // A rider moved from one vehicle into another lets the first go as
        // leaving it would: its aiming frame, dimmed crosshair and leave
        // button go with him, and the new one shows its own.
        previous->HandleLeaveVehicle();
        if (mType == eEntityPlayer && mLevel != nullptr) mLevel->HideHudIcon(kIconLeaveVehicle);
    }
    mState.RemoveAllMuzzles();
    if (mLevel != nullptr) {
        mLevel->HideHudIcon(kIconTargetScope);
    }
    // Its weapons.
    const dtl::CRefPtr<CWeapon> own = factory.CreateWeapon(vehicle->mWeapon);
    mState.SetWeapon(eWeaponPrimary0, own.Get());
    const dtl::CRefPtr<CWeapon> second = own ? factory.CreateWeapon(own->mSecondary) : dtl::CRefPtr<CWeapon>();
    mState.SetWeapon(eWeaponPrimary1, second.Get());
    mState.SelectWeapon(eWeaponPrimary0);
    if (vehicle->mHideOriginalMesh) {
        for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
            gfxScnObj mesh = mState.GetGfxScnObj(type);
            mesh.SetVisible(false, true);
        }
    }
    // Its meshes: the carrier's destroyed ones are taken, the vehicle's own
    // made anew for the driver.
    float contribution = 1.0f;
    gfxScnObj destroyed[2];
    if (carrier != nullptr) {
        CEntityState& carried = carrier->mState;
        const gfxScnObj body = carried.GetGfxScnObj(eMeshCharacter);
        const gfxScnObj low = carried.GetGfxScnObj(eMeshCharacterLow);
        const gfxScnObj inside = carried.GetGfxScnObj(eMeshVehicleFirstPerson);
        destroyed[0] = carried.GetGfxScnObj(eMeshDestroyed);
        destroyed[1] = carried.GetGfxScnObj(eMeshDestroyedLow);
        contribution = body.IsEmpty() ? 1.0f : body.GetContributionScaleFactor();
        const GPosQuat<float> pose = body.IsEmpty() ? carried.GetPhyPosQuat() : body.GetFrame().GetPosRot();
        for (int32_t type : {eMeshCharacter, eMeshVehicleFirstPerson, eMeshDestroyed, eMeshDestroyedLow}) {
            carried.SetGfxScnObj(type, gfxScnObj());
        }
        for (int32_t type = eMeshVehicle; type <= eMeshDestroyedLow; ++type) {
            mState.SetVisualPosQuat(type, pose);
            mState.SetVisualPosQuat(type, pose);
        }
        carried.SetVisible(false);
        for (gfxScnObj object : {body, low, inside}) {
            if (!object.IsEmpty()) {
                object.GetFrame().UnLink();
            }
        }
    }
    const GPosQuat<float> place = mState.GetPhyPosQuat();
    const resFileId* files[3] = {&vehicle->mMesh, &vehicle->mMeshLow, &vehicle->mMeshFirstPerson};
    const int32_t types[3] = {eMeshVehicle, eMeshVehicleLow, eMeshVehicleFirstPerson};
    for (int i = 0; i < 3; ++i) {
        gfxScnObj made;
        if (factory.LoadCharacterMesh(CEntity(this), TEntityName(), place.mPos, place.mQuat,
                                      GVec3<float>(1.0f, 1.0f, 1.0f), *files[i], &made)) {
            SetContributionScaleFactor(made.GetFrame(), contribution);
        }
        mState.SetGfxScnObj(types[i], made);
    }
    mState.SetGfxScnObj(eMeshDestroyed, destroyed[0]);
    mState.SetGfxScnObj(eMeshDestroyedLow, destroyed[1]);
    mState.SetVehicleMeshOffset(carrier != nullptr ? carrier->mState.GetMeshPosition() : vehicle->mMeshPosition);
    // A visible gunner rides at the gunner node.
    if (!vehicle->mGunnerNode.IsEmpty() && !mState.GetCharacterObject().IsEmpty() && mType != eEntityPlayer) {
        const gfxScnFrame node =
            mState.GetGfxScnObj(eMeshVehicle).GetFrame().FindChild(vehicle->mGunnerNode.GetText(), true);
        if (!node.IsEmpty()) {
            for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
                gfxScnFrame frame = mState.GetGfxScnObj(type).GetFrame();
                if (!frame.IsEmpty()) {
                    gfxScnFrame(node).Link(frame);
                    frame.SetLocalTransform(GMat3x4<float>::Identity());
                    frame.SetAnimable(false, false);
                }
            }
            const GVec3<float> at = node.GetPos() - mState.GetMeshPosition();
            if (phy::CGeom* geom = mState.GetPhyGeom()) {
                PlaceGeom(geom, GPosQuat<float>(at, geom->mPose.mQuat));
            }
            if (phy::CGeom* volume = mState.GetTargetVolume()) {
                PlaceGeom(volume, GPosQuat<float>(at, volume->mPose.mQuat));
            }
        }
    }
    UpdateWeaponAnimations(false);
    vehicle->mDriverAnimator = GetPuppeteerByType(ePuppeteerAnimator);
    const bool isStatic = vehicle->mStatic;
    if (carrier != nullptr) {
        phy::CGeom* body = carrier->mState.GetPhyGeom();
        if (vehicle->mHideOriginalMesh && body != nullptr) {
            TPhyUserData* driver = mState.GetPhyUserDataRecord();
            phyGeom(body->mWeak).SetUserData(driver);
            if (phy::CGeom* volume = carrier->mState.GetTargetVolume()) {
                phyGeom(volume->mWeak).SetUserData(driver);
            }
            phy::CGeom* geom = mState.GetPhyGeom();
            phy::CGeom* volume = mState.GetTargetVolume();
            if (vehicle->mDisablePhysics || !isStatic) {
                if (geom != nullptr) {
                    geom->SetEnabled(false);
                }
                if (volume != nullptr) {
                    volume->mFlags = geom != nullptr ? geom->mFlags : volume->mFlags;
                    volume->SetEnabled(false);
                }
            }
            if (vehicle->mDisablePhysics) {
                body->SetEnabled(false);
            }
            // A rider sits where the vehicle stands, from the first tick it
            // reads his place on (held in his hand, the stick would drive it
            // from where he stood).
            if (!isStatic && geom != nullptr) {
                const GVec3<float> at(GeomPosition(body).x, GeomPosition(body).y, mState.GetPhyPosQuat().mPos.z);
                PlaceGeom(geom, GPosQuat<float>(at, geom->mPose.mQuat));
                mState.TeleportPhyPosition(at);
            }
            uint32_t& filter = body->mCOP.mIntersectionClassFilter;
            filter = mType == eEntityPlayer ? (filter | kPlayerOnlyClass) : (filter & ~kPlayerOnlyClass);
            mState.SetRiding(!isStatic);
        }
        carrier->mIntention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessSleeping, eAlertCausePickupPicked, -1};
        if (isStatic) {
            carrier->mIntention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
        }
        mState.SetVehicleGeom(body);
    }
    // The player inside: no player-scene clear, no grenade throw-back
    // buttons, standing.
    auto* player = mType == eEntityPlayer && mController != nullptr && mController->GetType() == eControllerPlayer
                       ? dynamic_cast<CPlayerController*>(mController)
                       : nullptr;
    if (mType == eEntityPlayer) {
        if (mLevel != nullptr) mLevel->SetClearPlayerScene(false);
        if (player != nullptr) player->mInput.mOfferThrowBack = false;
    }
    if (mType == eEntityPlayer && !isStatic) {
        mState.SetLife(vehicle->mLife);
        if (mLevel != nullptr) {
            mLevel->HudDamageReceived(0.0f, true);
        }
    }
    if (player != nullptr) player->SetCrouch(false);
    mState.SetVehicleSeat(isStatic ? 3 : 1, isStatic ? 1 : 0);
    mState.SetVehicle(vehicle.Get());
    // The player's own controller drives it.
    if (mType == eEntityPlayer && mController != nullptr && mController->GetType() == eControllerPlayer) {
        vehicle->AttachPlayerController(dynamic_cast<CPlayerController*>(mController));
    }
    vehicle->mDriver = CEntity(this);
    if (mType == eEntityPlayer) {
        GameLog("player in %s %s", isStatic ? "the mounted gun" : "the vehicle", vehicle->mName.GetText());
    }
    if (vehicle->mCustomFOV) {
        mIntention.AddAction(eActionSetFov).mPayload = vehicle->mFOVNoAim;
    }
    vehicle->OnStart(info.mStart);
}

bool CEntityImpl::HandleLeaveVehicle() {
    if (!mState.IsInVehicle()) {
        return false;
    }
    const dtl::CRefPtr<CVehicle> vehicle(mState.GetVehicle());
    const bool isStatic = vehicle->mStatic;
    // With no free point around a moving vehicle the rider stays aboard.
    GVec3<float> exitPoint = mState.GetPhyPosQuat().mPos;
    if (!isStatic && !vehicle->FindExitPoint(false, &exitPoint)) {
        return false;
    }
    CEntityImpl* carrier = vehicle->mOwner.GetImpl() != this ? vehicle->mOwner.GetImpl() : nullptr;
    IEntityMaker& factory = MakerOf(mLevel);
    gfxScnGrp objects = factory.GetObjectsGroup();
    if (!vehicle->mGunnerNode.IsEmpty()) {
        const gfxScnFrame node =
            mState.GetGfxScnObj(eMeshVehicle).GetFrame().FindChild(vehicle->mGunnerNode.GetText(), true);
        if (!node.IsEmpty()) {
            for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
                gfxScnObj mesh = mState.GetGfxScnObj(type);
                if (!mesh.IsEmpty()) {
                    mesh.GetFrame().UnLink();
                    objects.AddObject(mesh);
                    mesh.SetVisible(true, false);
                }
            }
        }
    }
    // The vehicle meshes go back to the carrier.
    const int32_t back[2] = {eMeshCharacter, eMeshCharacterLow};
    for (int i = 0; i < 2; ++i) {
        const int32_t type = eMeshVehicle + i;
        gfxScnObj mesh = mState.GetGfxScnObj(type);
        if (!mesh.IsEmpty() && mType == eEntityPlayer) {
            objects.AddObject(mesh);
        }
        if (carrier != nullptr) {
            carrier->mState.SetGfxScnObj(back[i], mesh);
        } else if (!mesh.IsEmpty()) {
            mesh.GetFrame().UnLink();
        }
        mState.SetGfxScnObj(type, gfxScnObj());
    }
    gfxScnObj inside = mState.GetGfxScnObj(eMeshVehicleFirstPerson);
    if (!inside.IsEmpty()) {
        inside.GetFrame().UnLink();
    }
    mState.SetGfxScnObj(eMeshVehicleFirstPerson, gfxScnObj());
    mState.RemoveVehicleMuzzles();
    if (carrier != nullptr) {
        phy::CGeom* body = carrier->mState.GetPhyGeom();
        if (vehicle->mHideOriginalMesh && body != nullptr) {
            TPhyUserData* own = carrier->mState.GetPhyUserDataRecord();
            phyGeom(body->mWeak).SetUserData(own);
            if (phy::CGeom* volume = carrier->mState.GetTargetVolume()) {
                phyGeom(volume->mWeak).SetUserData(own);
            }
            mState.SetRiding(false);
            if (!isStatic) {
                phy::CGeom* geom = mState.GetPhyGeom();
                if (geom != nullptr) {
                    geom->SetEnabled(true);
                    PlaceGeom(geom, GPosQuat<float>(GeomPosition(body), geom->mPose.mQuat));
                }
                if (phy::CGeom* volume = mState.GetTargetVolume()) {
                    volume->SetEnabled(true);
                    if (const phy::CGeom* carried = carrier->mState.GetTargetVolume()) {
                        PlaceGeom(volume, GPosQuat<float>(carried->mPose.mPos, carried->mPose.mQuat));
                    }
                }
                if (vehicle->mDisablePhysics) {
                    body->SetEnabled(true);
                }
            } else {
                body->mCOP.mIntersectionClass = 0x103;
                body->mCOP.mIntersectionClassFilter = 2;
                body->mCOP.mIntersectionReportType = 0;
                body->SetEnabled(true);
            }
        }
        carrier->mIntention.AddAction(eActionTeleport).mPayload =
            mState.GetPhyPosQuat().mPos - GVec3<float>(0.0f, 0.0f, mState.GetPhy2Floor());
        carrier->mIntention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessAlerted, eAlertCausePickupPicked, -1};
    }
    if (mType == eEntityPlayer) {
        GameLog("player out of %s %s", isStatic ? "the mounted gun" : "the vehicle", vehicle->mName.GetText());
    }
    mState.SetVehicle(nullptr);
    mState.SetVehicleGeom(nullptr);
    mState.SetVisible(true);
    const bool rebuild = mState.HasStoredSetChanged();
    mState.RestoreWeapons();
    if (rebuild) {
        factory.LoadWeaponMeshes(CEntity(this));
    }
    vehicle->DestroyMuzzles();
    mState.SetShootOrigin(eShootOriginBody, GVec3<float>(0.0f, 0.0f, 0.0f));
    if (mType == eEntityPlayer) {
        if (mLevel != nullptr) mLevel->SetClearPlayerScene(true);
        if (auto* player = mController != nullptr && mController->GetType() == eControllerPlayer
                               ? dynamic_cast<CPlayerController*>(mController)
                               : nullptr) {
            player->mInput.SetControlEnabled(CPlayerInput::eControlMove, true);
            player->mInput.SetAim(false);
            // The fire held on the vehicle's weapon stays with it: the weapon
            // taken back fires on a new press only.
            player->mInput.InvalidateAllEvents(CPlayerInput::eControlFire);
            player->mInput.mOfferThrowBack = true;
        }
    }
    if (mType == eEntityPlayer && !isStatic) {
        vehicle->mLife = mState.GetLife();
        mState.SetLife(mState.GetMaxLife());
    }
    mIntention.DropControllerRequest(mController);
    mIntention.AllDone();
    if (mState.GetCurrentWeapon() != nullptr) {
        mIntention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, mState.GetCurrentSlot()};
    }
    mIntention.AddAction(eActionSetThirdPerson).mPayload = 0.0f;
    mState.SetVehicleSeat(0, 0);
    vehicle->OnFinish();
    UpdateWeaponAnimations(false);
    if (!isStatic) {
        mIntention.AddAction(eActionTeleport).mPayload = exitPoint;
    }
    vehicle->HandleLeaveVehicle();
    return true;
}

}  // namespace GR4
}  // namespace vdl
