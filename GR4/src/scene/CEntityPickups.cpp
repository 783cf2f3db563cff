/*
 * Applies weapon pick-ups and the boarding and leaving of vehicles to an entity's state, meshes
 * and physics bodies, and queues follow-up actions on intentions. The level's members forward to
 * the three Handle functions. Boarding sets the on-foot weapons aside and lets the rider stand in
 * for the carrier, the entity that owns the vehicle when that is not the rider; leaving hands the
 * body back and restores the weapons. Order matters in both, because later steps read slots that
 * earlier ones fill or empty.
 */
#include "scene/CEntityPickups.h"

#include "entity/CEntityImpl.h"
#include "core/GameLog.h"
#include "entity/IAnimator.h"
#include "entity/IEntityController.h"
#include "entity/IEntityHud.h"
#include "entity/IEntityMatch.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/IVehicleRider.h"
#include "scene/CWorldServices.h"
#include "scene/IEntityMaker.h"
#include "scene/CVehicle.h"
#include "VdlExt/game/GameUtils.h"
#include "gfx/gfxScnFrame.h"
#include "phy/CGeom.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

// Intersection class of player-only collision.
constexpr uint32_t kPlayerOnlyClass = 0x100;

GVec3<float> GeomPosition(const phy::CGeom* geom) { return geom->mPose.mPos; }

// Moves the body through a handle made from its weak reference; a null geom is ignored, so callers
// may pass on whatever the state returned.
void PlaceGeom(phy::CGeom* geom, const GPosQuat<float>& pose) {
    if (geom != nullptr) {
        phyGeom(geom->mWeak).SetPQ(pose);
    }
}

// The player's own controller as the rider of what he boards; null for any
// other entity or controller.
IVehicleRider* PlayerRider(const CEntityImpl& entity) {
    // The reported type is tested before the cast, and the cast can still give null, so callers
    // check the result even for a player.
    return entity.mType == eEntityPlayer && entity.mController != nullptr &&
                   entity.mController->GetType() == eControllerPlayer
               ? dynamic_cast<IVehicleRider*>(entity.mController)
               : nullptr;
}

// The HUD when the entity is the level's own player: what others take or
// board leaves his icons alone.
IEntityHud* PlayerHud(const CEntityImpl& entity) {
    // Also null for a player without a level, which is why each use tests the pointer first.
    return entity.mType == eEntityPlayer && entity.mLevel != nullptr ? entity.mLevel->GetHUD() : nullptr;
}

}  // namespace

void ISceneEntityLevel::PickUpWeapon(CEntityImpl& entity, TPickupWeaponInfo& info) { HandlePickupWeapon(entity, info); }

void ISceneEntityLevel::BoardVehicle(CEntityImpl& entity, TPickupVehicleInfo& info) { HandlePickupVehicle(entity, info); }

bool ISceneEntityLevel::LeaveVehicle(CEntityImpl& entity) { return HandleLeaveVehicle(entity); }

// Chooses the slots by the class of the first offered weapon; the second entry goes into the slot
// paired with it (slot 5 beside slot 4, or the underslung slot of the chosen hand). With no first
// weapon nothing changes and the pick-up stays.
void HandlePickupWeapon(CEntityImpl& entity, TPickupWeaponInfo& info) {
    CWeapon* weapon = SceneWeapon(info.mWeapons[0].Get());
    if (weapon == nullptr) {
        return;
    }
    if (entity.mLevel != nullptr) {
        if (IEntityHud* hud = PlayerHud(entity)) hud->HideTargetScope();
        entity.mLevel->GetFirsts().Note(EFirst::Pickup, info.mEntity ? info.mEntity.GetTemplateName() : weapon->mName,
                                 entity.mType);
    }
    // In a vehicle the current slots hold the vehicle's weapons, so charges and air strikes go
    // into the stored set instead, which HandleLeaveVehicle brings back with RestoreWeapons.
    const bool driving = entity.mState.IsInVehicle();
    IEntityMaker& factory = MakerOf(entity.mLevel);
    CFXManager* fx = entity.mLevel != nullptr ? SceneLevelOf(entity.mLevel)->GetFX() : nullptr;
    // Keeps eWeaponNone for a charge or an air strike, and so no weapon switch is queued for them
    // at the end.
    int32_t primary = eWeaponNone;
    CEntity given;  // what this entity leaves in exchange, once in the level
    if (weapon->mClass == eWeaponClassC4Explosive) {
        if (driving) {
            entity.mState.SetStoredWeapon(eWeaponSlot4, weapon);
            entity.mState.SetStoredWeapon(eWeaponSlot5, info.mWeapons[1].Get());
        } else {
            entity.mState.SetWeapon(eWeaponSlot4, weapon);
            entity.mState.SetWeapon(eWeaponSlot5, info.mWeapons[1].Get());
        }
    } else if (weapon->mClass == eWeaponClassAirStrike) {
        if (driving) {
            entity.mState.SetStoredWeapon(eWeaponSlot6, weapon);
        } else {
            entity.mState.SetWeapon(eWeaponSlot6, weapon);
        }
    } else {
        const gfxScnObj lying = info.mEntity ? info.mEntity.GetState().GetMainObject() : gfxScnObj();
        if (fx != nullptr && !lying.IsEmpty()) {
            fx->RemoveBlinkingToObject(lying);
        }
        // The place of the lying weapon: its mesh's frame, or the entity's physics pose when it
        // has no mesh. An exchanged weapon is put down at this pose.
        GPosQuat<float> pose = lying.IsEmpty() && info.mEntity ? info.mEntity.GetState().GetPhyPosQuat()
                                                                : lying.GetFrame().GetPosRot();
        int32_t underslung = eWeaponUnderslung0;
        // A free hand is filled first, hand 0 before hand 1. With hand 0 taken and hand 1 empty,
        // the weapon goes to eWeaponPrimary1 and its companion to eWeaponUnderslung1; with both
        // taken, the last used hand is exchanged.
        if (!entity.mState.GetWeapon(eWeaponPrimary0)) {
            primary = eWeaponPrimary0;
        } else if (!entity.mState.GetWeapon(eWeaponPrimary1)) {
            primary = eWeaponPrimary1;
            underslung = eWeaponUnderslung1;
        } else {
            // Both hands full: what is given up lies where the taken weapon lay.
            primary = entity.mState.GetLastPrimarySlot();
            underslung = primary == eWeaponPrimary0 ? eWeaponUnderslung0 : eWeaponUnderslung1;
            // Created at a default pose and moved to the real one further down, once its weapons
            // and mesh are set.
            CEntity left = factory.CreateEntity(TEntityName("pickup_weapon"), TEntityName("pickup_weapon"),
                                                GPosQuat<float>(), nullptr);
            if (!left) {
                // Without the template nothing could hold the weapons given up.
                return;
            }
            // The given-up pair goes into hand 0 of the new pick-up whichever hand it came from.
            // It has to be copied here, before the entity's own slots are emptied and overwritten
            // below.
            CEntityState& dropped = left.GetState();
            dropped.SetWeapon(eWeaponPrimary0, entity.mState.GetWeapon(primary).Get());
            dropped.SetWeapon(eWeaponUnderslung0, entity.mState.GetWeapon(underslung).Get());
            dropped.SelectWeapon(eWeaponPrimary0);
            const gfxScnObj object =
                factory.CreateWeaponObject(*SceneWeapon(entity.mState.GetWeapon(primary).Get()), TEntityName("pickup_weapon"));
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
                // With an identity local transform the first child sits exactly on the frame just
                // placed, so no offset of its own shifts the weapon from the pose.
                gfxScnFrame child = frame.GetFirstChild();
                if (!child.IsEmpty()) {
                    child.SetLocalTransform(GMat3x4<float>::Identity());
                }
                if (fx != nullptr) {
                    fx->AddBlinkingToObject(object);
                }
            }
            entity.mState.RemoveWeapon(underslung);
            // The new pick-up must be adopted by the level to stay in it. Without a level or on
            // refusal it is deleted and `given` stays empty, while the exchange itself goes on.
            if (entity.mLevel == nullptr || !entity.mLevel->AdoptEntity(left)) {
                left.Delete();
            } else {
                given = left;
            }
        }
        entity.mState.SetWeapon(primary, weapon);
        entity.mState.SetWeapon(underslung, info.mWeapons[1].Get());
        entity.mState.SelectWeapon(primary);
    }
    // A driver's meshes are left alone here; HandleLeaveVehicle loads them if the stored set
    // changed during the ride.
    if (!driving) {
        factory.LoadWeaponMeshes(CEntity(&entity));
    }
    // Destruction is only queued as an action, so the entity's id can still be read for the notice
    // below.
    if (info.mEntity) {
        info.mEntity.GetIntention().AddAction(eActionDestroy);
    }
    if (entity.mLevel != nullptr) {
        // All bits set stands for a weapon that came without a pick-up entity.
        const uint32_t taken = info.mEntity ? info.mEntity.GetImpl()->mId : 0xFFFFFFFFu;
        entity.mLevel->GetMatch().NotifyWeaponPickedUp(CEntity(&entity), taken, given);
    }
    if (primary != eWeaponNone) {
        entity.mIntention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, primary};
    }
}

// Order of the work: set the rider's weapons aside, give him the vehicle's weapons and meshes, let
// the carrier's body answer for him, then link vehicle and driver and start the vehicle. The
// counted reference keeps the vehicle alive throughout. Without a vehicle nothing is touched.
void HandlePickupVehicle(CEntityImpl& entity, TPickupVehicleInfo& info) {
    const dtl::CRefPtr<CVehicle> vehicle = SceneVehicle(info.mVehicleObject.Get());
    if (!vehicle) {
        return;
    }
    // Null when the rider owns the vehicle himself; the steps that take over meshes, body and
    // alertness are then skipped.
    CEntityImpl* carrier = vehicle->mOwner.GetImpl() != &entity ? vehicle->mOwner.GetImpl() : nullptr;
    IEntityMaker& factory = MakerOf(entity.mLevel);
    if (entity.mLevel != nullptr) {
        entity.mLevel->GetFirsts().Note(EFirst::Boarding, carrier != nullptr ? carrier->mTemplateName : vehicle->mTemplateName,
                                 entity.mType);
    }
    // The weapons are stored only when coming from on foot. Storing them again on a change of
    // vehicle would replace the on-foot set with the first vehicle's weapons, and leaving would
    // then restore those.
    if (!entity.mState.IsInVehicle()) {
        entity.mState.StoreCurrentWeapons();
    } else if (CVehicle* previous = SceneVehicle(entity.mState.GetVehicle());
               previous != nullptr && previous != vehicle.Get()) {
        // A rider moved from one vehicle into another lets the first go as
        // leaving it would: its aiming frame, dimmed crosshair and leave
        // button go with him, and the new one shows its own.
        previous->HandleLeaveVehicle();
        if (IEntityHud* hud = PlayerHud(entity)) hud->HideLeaveVehicle();
    }
    entity.mState.RemoveAllMuzzles();
    if (IEntityHud* hud = PlayerHud(entity)) hud->HideTargetScope();
    // Its weapons.
    const dtl::CRefPtr<CWeapon> own = factory.CreateWeapon(vehicle->mWeapon);
    entity.mState.SetWeapon(eWeaponPrimary0, own.Get());
    const dtl::CRefPtr<CWeapon> second = own ? factory.CreateWeapon(own->mSecondary) : dtl::CRefPtr<CWeapon>();
    entity.mState.SetWeapon(eWeaponPrimary1, second.Get());
    entity.mState.SelectWeapon(eWeaponPrimary0);
    if (vehicle->mHideOriginalMesh) {
        for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
            gfxScnObj mesh = entity.mState.GetGfxScnObj(type);
            mesh.SetVisible(false, true);
        }
    }
    // Its meshes: the carrier's destroyed ones are taken, the vehicle's own
    // made anew for the driver.
    float contribution = 1.0f;
    gfxScnObj destroyed[2];
    // The rider's own meshes are made where the carrier's stand, the place
    // his visual pose starts from: the vehicle's first tick reads its body
    // node before any frame has moved them.
    GPosQuat<float> place = entity.mState.GetPhyPosQuat();
    if (carrier != nullptr) {
        CEntityState& carried = carrier->mState;
        const gfxScnObj body = carried.GetGfxScnObj(eMeshCharacter);
        const gfxScnObj low = carried.GetGfxScnObj(eMeshCharacterLow);
        const gfxScnObj inside = carried.GetGfxScnObj(eMeshVehicleFirstPerson);
        destroyed[0] = carried.GetGfxScnObj(eMeshDestroyed);
        destroyed[1] = carried.GetGfxScnObj(eMeshDestroyedLow);
        // The scale factor is read from the carrier's mesh before that is let go, and is passed on
        // to each mesh made for the driver; 1 when there is none.
        contribution = body.IsEmpty() ? 1.0f : body.GetContributionScaleFactor();
        const GPosQuat<float> pose = body.IsEmpty() ? carried.GetPhyPosQuat() : body.GetFrame().GetPosRot();
        place = pose;
        for (int32_t type : {eMeshCharacter, eMeshVehicleFirstPerson, eMeshDestroyed, eMeshDestroyedLow}) {
            carried.SetGfxScnObj(type, gfxScnObj());
        }
        // Covers the vehicle and destroyed mesh types as one range, so their enumerators must stay
        // consecutive from eMeshVehicle to eMeshDestroyedLow.
        for (int32_t type = eMeshVehicle; type <= eMeshDestroyedLow; ++type) {
            entity.mState.SetVisualPosQuat(type, pose);
            entity.mState.SetVisualPosQuat(type, pose);
        }
        carried.SetVisible(false);
        // The local handles still refer to these meshes after the slots were cleared above, which
        // is what lets them be unlinked from the scene here.
        for (gfxScnObj object : {body, low, inside}) {
            if (!object.IsEmpty()) {
                object.GetFrame().UnLink();
            }
        }
    }
    const resFileId* files[3] = {&vehicle->mMesh, &vehicle->mMeshLow, &vehicle->mMeshFirstPerson};
    const int32_t types[3] = {eMeshVehicle, eMeshVehicleLow, eMeshVehicleFirstPerson};
    // A mesh that fails to load leaves `made` empty, and storing it clears the slot, so no mesh of
    // an earlier vehicle remains there.
    for (int i = 0; i < 3; ++i) {
        gfxScnObj made;
        if (factory.LoadCharacterMesh(CEntity(&entity), TEntityName(), place.mPos, place.mQuat,
                                      GVec3<float>(1.0f, 1.0f, 1.0f), *files[i], &made)) {
            SetContributionScaleFactor(made.GetFrame(), contribution);
        }
        entity.mState.SetGfxScnObj(types[i], made);
    }
    entity.mState.SetGfxScnObj(eMeshDestroyed, destroyed[0]);
    entity.mState.SetGfxScnObj(eMeshDestroyedLow, destroyed[1]);
    entity.mState.SetVehicleMeshOffset(carrier != nullptr ? carrier->mState.GetMeshPosition() : vehicle->mMeshPosition);
    // A visible gunner rides at the gunner node.
    if (!vehicle->mGunnerNode.IsEmpty() && !entity.mState.GetCharacterObject().IsEmpty() && entity.mType != eEntityPlayer) {
        const gfxScnFrame node =
            entity.mState.GetGfxScnObj(eMeshVehicle).GetFrame().FindChild(vehicle->mGunnerNode.GetText(), true);
        if (!node.IsEmpty()) {
            for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
                gfxScnFrame frame = entity.mState.GetGfxScnObj(type).GetFrame();
                if (!frame.IsEmpty()) {
                    gfxScnFrame(node).Link(frame);
                    frame.SetLocalTransform(GMat3x4<float>::Identity());
                    frame.SetAnimable(false, false);
                }
            }
            // The mesh stands off from the body by the mesh position, so subtracting that puts the
            // body where the mesh lands on the node. A node at height 2 with a mesh position of
            // -0.9 gives a body height of 2.9.
            const GVec3<float> at = node.GetPos() - entity.mState.GetMeshPosition();
            if (phy::CGeom* geom = entity.mState.GetPhyGeom()) {
                PlaceGeom(geom, GPosQuat<float>(at, geom->mPose.mQuat));
            }
            if (phy::CGeom* volume = entity.mState.GetTargetVolume()) {
                PlaceGeom(volume, GPosQuat<float>(at, volume->mPose.mQuat));
            }
        }
    }
    entity.UpdateWeaponAnimations(false);
    vehicle->mDriverAnimator = entity.GetPuppeteerByType(ePuppeteerAnimator);
    const bool isStatic = vehicle->mStatic;
    if (carrier != nullptr) {
        phy::CGeom* body = carrier->mState.GetPhyGeom();
        // From here the carrier's body and target volume carry the driver's user data, so whoever
        // looks up the body's owner finds the driver. HandleLeaveVehicle puts the carrier's own
        // record back under the same condition.
        if (vehicle->mHideOriginalMesh && body != nullptr) {
            TPhyUserData* driver = entity.mState.GetPhyUserDataRecord();
            phyGeom(body->mWeak).SetUserData(driver);
            if (phy::CGeom* volume = carrier->mState.GetTargetVolume()) {
                phyGeom(volume->mWeak).SetUserData(driver);
            }
            phy::CGeom* geom = entity.mState.GetPhyGeom();
            phy::CGeom* volume = entity.mState.GetTargetVolume();
            // The rider's own shapes are switched off when he rides a moving vehicle or the
            // vehicle asks for no physics; at a mounted gun without that flag they stay on.
            if (vehicle->mDisablePhysics || !isStatic) {
                if (geom != nullptr) {
                    geom->SetEnabled(false);
                }
                if (volume != nullptr) {
                    // The flags are copied before the volume is disabled, so that the disabling
                    // acts on the copied flags.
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
                // Takes x and y from the vehicle's body but keeps the rider's own height: a body
                // at (10, 4, 1) and a rider at height 0.9 give (10, 4, 0.9).
                const GVec3<float> at(GeomPosition(body).x, GeomPosition(body).y, entity.mState.GetPhyPosQuat().mPos.z);
                PlaceGeom(geom, GPosQuat<float>(at, geom->mPose.mQuat));
                entity.mState.TeleportPhyPosition(at);
            }
            uint32_t& filter = body->mCOP.mIntersectionClassFilter;
            // Written through the reference into the body. For a player a filter of 0x2 becomes
            // 0x102; for another rider 0x102 goes back to 0x2, and the other bits stay as they
            // were.
            filter = entity.mType == eEntityPlayer ? (filter | kPlayerOnlyClass) : (filter & ~kPlayerOnlyClass);
            entity.mState.SetRiding(!isStatic);
        }
        // The carrier sleeps while it is ridden; leaving sets it to alerted again.
        carrier->mIntention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessSleeping, eAlertCausePickupPicked, -1};
        if (isStatic) {
            carrier->mIntention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
        }
        // May be null when the carrier has no body. Leaving clears it together with the vehicle.
        entity.mState.SetVehicleGeom(body);
    }
    // The player inside: no player-scene clear, no grenade throw-back
    // buttons, standing.
    IVehicleRider* rider = PlayerRider(entity);
    if (entity.mType == eEntityPlayer && entity.mLevel != nullptr) {
        entity.mLevel->SetClearPlayerScene(false);
    }
    // In a moving vehicle the player's life is the vehicle's. If it starts at 300 and is shot down
    // to 120, leaving writes 120 back to the vehicle, so the next boarding starts from 120, while
    // the player gets his full life. The zero damage notice tells the HUD after the swap.
    if (entity.mType == eEntityPlayer && !isStatic) {
        entity.mState.SetLife(vehicle->mLife);
        if (IEntityHud* hud = PlayerHud(entity)) hud->DamageReceived(0.0f, true);
    }
    if (rider != nullptr) rider->OnBoardVehicle();
    // The seat values are 3 and 1 at a mounted gun, 1 and 0 in a moving vehicle, and both 0 after
    // leaving.
    entity.mState.SetVehicleSeat(isStatic ? 3 : 1, isStatic ? 1 : 0);
    entity.mState.SetVehicle(vehicle.Get());
    // The player's own controller drives it.
    if (entity.mType == eEntityPlayer && entity.mController != nullptr &&
        entity.mController->GetType() == eControllerPlayer) {
        vehicle->AttachPlayerController(rider);
    }
    vehicle->mDriver = CEntity(&entity);
    if (entity.mType == eEntityPlayer) {
        GameLog("player in %s %s", isStatic ? "the mounted gun" : "the vehicle", vehicle->mName.GetText());
    }
    if (vehicle->mCustomFOV) {
        entity.mIntention.AddAction(eActionSetFov).mPayload = vehicle->mFOVNoAim;
    }
    // Comes last, when the meshes, weapons, driver and controller it may rely on are in place;
    // OnFinish is its counterpart on leaving.
    vehicle->OnStart(info.mStart);
}

// Undoes HandlePickupVehicle. Both ways of returning false come before the first change, so a
// refused exit leaves rider and vehicle as they were.
bool HandleLeaveVehicle(CEntityImpl& entity) {
    if (!entity.mState.IsInVehicle()) {
        return false;
    }
    // Holds its own reference, because the state lets go of the vehicle halfway through while its
    // muzzles, life and closing calls are still to be handled.
    const dtl::CRefPtr<CVehicle> vehicle(SceneVehicle(entity.mState.GetVehicle()));
    const bool isStatic = vehicle->mStatic;
    // With no free point around a moving vehicle the rider stays aboard.
    GVec3<float> exitPoint = entity.mState.GetPhyPosQuat().mPos;
    if (!isStatic && !vehicle->FindExitPoint(false, &exitPoint)) {
        return false;
    }
    CEntityImpl* carrier = vehicle->mOwner.GetImpl() != &entity ? vehicle->mOwner.GetImpl() : nullptr;
    IEntityMaker& factory = MakerOf(entity.mLevel);
    gfxScnGrp objects = factory.GetObjectsGroup();
    // The gunner's meshes hang below the vehicle mesh, so they are taken off and returned to the
    // objects group while the rider's vehicle slot still holds that mesh; the loop below empties
    // it.
    if (!vehicle->mGunnerNode.IsEmpty()) {
        const gfxScnFrame node =
            entity.mState.GetGfxScnObj(eMeshVehicle).GetFrame().FindChild(vehicle->mGunnerNode.GetText(), true);
        if (!node.IsEmpty()) {
            for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
                gfxScnObj mesh = entity.mState.GetGfxScnObj(type);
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
        // Relies on eMeshVehicleLow following eMeshVehicle directly: step 0 moves the vehicle mesh
        // to the carrier's character slot, step 1 the low one to its low slot.
        const int32_t type = eMeshVehicle + i;
        gfxScnObj mesh = entity.mState.GetGfxScnObj(type);
        if (!mesh.IsEmpty() && entity.mType == eEntityPlayer) {
            objects.AddObject(mesh);
        }
        if (carrier != nullptr) {
            carrier->mState.SetGfxScnObj(back[i], mesh);
        } else if (!mesh.IsEmpty()) {
            mesh.GetFrame().UnLink();
        }
        entity.mState.SetGfxScnObj(type, gfxScnObj());
    }
    gfxScnObj inside = entity.mState.GetGfxScnObj(eMeshVehicleFirstPerson);
    if (!inside.IsEmpty()) {
        inside.GetFrame().UnLink();
    }
    entity.mState.SetGfxScnObj(eMeshVehicleFirstPerson, gfxScnObj());
    entity.mState.RemoveVehicleMuzzles();
    if (carrier != nullptr) {
        phy::CGeom* body = carrier->mState.GetPhyGeom();
        if (vehicle->mHideOriginalMesh && body != nullptr) {
            TPhyUserData* own = carrier->mState.GetPhyUserDataRecord();
            phyGeom(body->mWeak).SetUserData(own);
            if (phy::CGeom* volume = carrier->mState.GetTargetVolume()) {
                phyGeom(volume->mWeak).SetUserData(own);
            }
            entity.mState.SetRiding(false);
            // The rider's shapes, switched off at boarding, come back on where the vehicle stands.
            // He is moved to the exit point only by the teleport queued near the end.
            if (!isStatic) {
                phy::CGeom* geom = entity.mState.GetPhyGeom();
                if (geom != nullptr) {
                    geom->SetEnabled(true);
                    PlaceGeom(geom, GPosQuat<float>(GeomPosition(body), geom->mPose.mQuat));
                }
                if (phy::CGeom* volume = entity.mState.GetTargetVolume()) {
                    volume->SetEnabled(true);
                    if (const phy::CGeom* carried = carrier->mState.GetTargetVolume()) {
                        PlaceGeom(volume, GPosQuat<float>(carried->mPose.mPos, carried->mPose.mQuat));
                    }
                }
                // Tests the same flag that switched the body off at boarding, so a body that
                // boarding did not disable is not touched.
                if (vehicle->mDisablePhysics) {
                    body->SetEnabled(true);
                }
            } else {
                // A mounted gun's body gets fixed collision classes whatever it had before. The
                // filter of 2 lacks the 0x100 bit that boarding adds for a player.
                body->mCOP.mIntersectionClass = 0x103;
                body->mCOP.mIntersectionClassFilter = 2;
                body->mCOP.mIntersectionReportType = 0;
                body->SetEnabled(true);
            }
        }
        // The carrier is sent to the rider's floor point: the body position lowered by its
        // distance to the floor, so height 1.9 with a distance of 0.9 gives 1.0.
        carrier->mIntention.AddAction(eActionTeleport).mPayload =
            entity.mState.GetPhyPosQuat().mPos - GVec3<float>(0.0f, 0.0f, entity.mState.GetPhy2Floor());
        carrier->mIntention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessAlerted, eAlertCausePickupPicked, -1};
    }
    if (entity.mType == eEntityPlayer) {
        GameLog("player out of %s %s", isStatic ? "the mounted gun" : "the vehicle", vehicle->mName.GetText());
    }
    entity.mState.SetVehicle(nullptr);
    entity.mState.SetVehicleGeom(nullptr);
    entity.mState.SetVisible(true);
    // Asked before the restore, while the stored set is still apart from the current one. Charges
    // taken during the ride went into it without their meshes being loaded.
    const bool rebuild = entity.mState.HasStoredSetChanged();
    entity.mState.RestoreWeapons();
    if (rebuild) {
        factory.LoadWeaponMeshes(CEntity(&entity));
    }
    vehicle->DestroyMuzzles();
    entity.mState.SetShootOrigin(eShootOriginBody, GVec3<float>(0.0f, 0.0f, 0.0f));
    if (entity.mType == eEntityPlayer) {
        if (entity.mLevel != nullptr) entity.mLevel->SetClearPlayerScene(true);
        if (IVehicleRider* rider = PlayerRider(entity)) {
            rider->OnLeaveVehicle();
        }
    }
    if (entity.mType == eEntityPlayer && !isStatic) {
        vehicle->mLife = entity.mState.GetLife();
        entity.mState.SetLife(entity.mState.GetMaxLife());
    }
    // Old requests are wound up before the weapon, third person and teleport actions are added, so
    // that those come after the clearing and are not lost to it.
    entity.mIntention.DropControllerRequest(entity.mController);
    entity.mIntention.AllDone();
    if (entity.mState.GetCurrentWeapon() != nullptr) {
        entity.mIntention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, entity.mState.GetCurrentSlot()};
    }
    entity.mIntention.AddAction(eActionSetThirdPerson).mPayload = 0.0f;
    entity.mState.SetVehicleSeat(0, 0);
    vehicle->OnFinish();
    entity.UpdateWeaponAnimations(false);
    // Uses the point found before anything was changed. A mounted gun has no exit search, and its
    // user stays where he stands.
    if (!isStatic) {
        entity.mIntention.AddAction(eActionTeleport).mPayload = exitPoint;
    }
    vehicle->HandleLeaveVehicle();
    return true;
}

}  // namespace GR4
}  // namespace vdl
