/*
 * Carries one entity through the phases of a tick and owns the parts that act in them. The start
 * of a frame refreshes the target, the puppeteers fill the awareness, the controller turns it into
 * actions on the intention, and the physics and visuals phases apply these to the state. Between
 * ticks OnFrame blends the last two recorded poses for drawing. The entity deletes its controller,
 * while puppeteers are counted references in a list without gaps, run in the order they were
 * added. The level may be null, and code that needs it tests for that.
 */
#include "entity/CEntityImpl.h"

#include <cmath>

#include "data/TGameParams.h"
#include "entity/IEntityFinds.h"
#include "entity/ILocalPlayerPhases.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

// The constructor's next id. Destruction does not lower it, so it hands out no number twice before
// the 32 bits wrap.
uint32_t CEntityImpl::sEntityCounter = 0;

namespace {

// Strips the stay-disabled flag, leaving the bare mode to compare and store; the flag itself is
// read from the raw word.
constexpr uint32_t kModeMask = ~kPhysicsModeStayDisabled;

}  // namespace

// The awareness keeps the address of this record's own state and the state points back to the
// record, so a record must stay where it was built.
CEntityImpl::CEntityImpl() : mAwareness(mState), mId(sEntityCounter++) { mState.SetEntity(this); }

CEntityImpl::~CEntityImpl() {
    // Must come before SetController(nullptr), which deletes the controller and leaves only null
    // to pass here.
    mIntention.DropControllerRequest(mController);
    SetController(nullptr);
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        mPuppeteers[i].Reset();
    }
    mPuppeteerCount = 0;
    mIntention.AllDone();
}

void CEntityImpl::OnStartFrame() {
    // A named target is looked up afresh each frame, so the handle follows whatever now bears the
    // name. With an empty name, a target set directly stays.
    if (!mAwareness.GetTargetName().IsEmpty() && mLevel != nullptr) {
        mAwareness.SetTarget(mLevel->GetEntities().Find(mAwareness.GetTargetName()));
    }
    mAwareness.ResetTickInputs();
    mState.OnTick();
}

void CEntityImpl::UpdateAwareness() {
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        mPuppeteers[i]->UpdateAwareness(mState, mAwareness);
    }
}

// Alertness and controller changes come first, so a controller installed this tick already decides
// in this tick.
void CEntityImpl::UpdateIntention() {
    if (mIntention.HasAction(eActionSetAlertness)) {
        const TAction& action = mIntention.GetAction(eActionSetAlertness);
        const TAlertnessChange* change = action.Get<TAlertnessChange>();
        // The dead do not change alertness, and repeating the present level does not restart its
        // cause and delay.
        if (change != nullptr && mState.GetLife() > 0.0f && change->mAlertness != mState.GetAlertness()) {
            mState.SetAlertness(change->mAlertness, change->mCause, change->mDelay);
            mState.SetVisible(change->mAlertness != eAlertnessSleeping);
        }
        mIntention.Done(eActionSetAlertness);
    }
    if (mIntention.HasAction(eActionSetController)) {
        IEntityController* const* controller = mIntention.GetAction(eActionSetController).Get<IEntityController*>();
        // This tests the payload, not the controller in it: a payload holding null removes the
        // controller.
        if (controller != nullptr) {
            SetController(*controller);
        }
        mIntention.Done(eActionSetController);
    }
    if (mController != nullptr) {
        mController->UpdateIntention(mAwareness, mIntention);
    }
}

void CEntityImpl::UpdatePhysics() {
    if (mIntention.HasAction(eActionSetPhysicsMode)) {
        const uint32_t* word = mIntention.GetAction(eActionSetPhysicsMode).Get<uint32_t>();
        if (word != nullptr) {
            const uint32_t mode = *word & kModeMask;
            // Only a change of the bare mode is applied. Sending the present mode again with the
            // stay-disabled flag added leaves the body as it is.
            if (mode != mState.GetPhysicsMode()) {
                mState.SetPhysicsMode(mode);
                // A rider's own body and targetable volume stay off while he
                // rides, as boarding left them: the vehicle's body stands for
                // him, and the character puppeteer drives it from his.
                const bool riding = mState.IsRiding();
                phy::CGeom* geom = mState.GetPhyGeom();
                if (geom != nullptr) {
                    // Mode 0 takes the body out of collision altogether, modes 1 to 3 share one
                    // setup, and any higher mode leaves the body untouched. Entities other than
                    // the player get the additional filter bit 0x100.
                    if (mode == 0) {
                        geom->mCOP.mIntersectionClass = 0;
                        geom->mCOP.mIntersectionClassFilter = 0;
                        geom->SetEnabled(false);
                    } else if (mode <= 3) {
                        geom->mCOP.mIntersectionClass = 2;
                        geom->mCOP.mIntersectionClassFilter = mType == eEntityPlayer ? 3u : 0x103u;
                        geom->SetEnabled(!riding && (*word & kPhysicsModeStayDisabled) == 0);
                    }
                }
                mState.EnableLogicVolumes(mode == 0 ? 0 : (mode <= 3 ? 1 : -1));
                // Has to follow EnableLogicVolumes, which may just have turned the rider's volume
                // on.
                if (phy::CGeom* volume = riding ? mState.GetTargetVolume() : nullptr) {
                    volume->SetEnabled(false);
                }
            }
        }
        mIntention.Done(eActionSetPhysicsMode);
    }
    if (mIntention.HasAction(eActionPhysicsRadius)) {
        // Without a level the change is allowed. Where the game parameters forbid it, the request
        // is not marked done and stays pending.
        const bool allowed = mLevel == nullptr || mLevel->GetGameParams().mChangePhysicsRadius;
        if (allowed) {
            const float* radius = mIntention.GetAction(eActionPhysicsRadius).Get<float>();
            // The box is rebuilt only on almost level ground: for a unit normal, z above 0.9925 is
            // a slope of less than about 7 degrees.
            if (radius != nullptr && std::isfinite(*radius) && *radius >= 0.0f && mState.IsOnFloor() &&
                mState.GetFloorNormal().z > 0.9925f) {
                RebuildPhysicsBox(*radius);
            }
            mIntention.Done(eActionPhysicsRadius);
        }
    }
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        mPuppeteers[i]->UpdatePhysics(mIntention, mState);
    }
}

// Makes a new box and copies the old one's flags, filters and pose to it. The radius gets a margin
// of 0.15, so 0.35 gives 0.5 along x and z. If there is no old shape, no world or no new box, the
// entity keeps what it has.
void CEntityImpl::RebuildPhysicsBox(float radius) {
    phy::CGeom* old = mState.GetPhyGeom();
    const phyUniverse world = mLevel != nullptr ? mLevel->GetEntityPhyWorld() : phyUniverse();
    if (old == nullptr || !world.IsOk()) {
        return;
    }
    const float h = mState.GetPhy2Floor();
    const phyGeom box = world.CreateGeomBox(GVec3<float>(radius + 0.15f, h, radius + 0.15f), GPosQuat<float>(),
                                            GPosQuat<float>(), old->mFlags);
    if (!box.IsOk()) {
        return;
    }
    phy::CGeom* geom = phyGeom::GetImp(box);
    geom->mFlags = old->mFlags;
    // The old shape must still exist for these copies; TakeShapes at the end destroys it.
    geom->SetEnabled(old->IsEnabled());
    geom->mCOP.mIntersectionClass = old->mCOP.mIntersectionClass;
    geom->mCOP.mIntersectionClassFilter = old->mCOP.mIntersectionClassFilter;
    geom->mCOP.mIntersectionReportType = old->mCOP.mIntersectionReportType;
    box.SetPQ(GPosQuat<float>(old->mPose.mPos, old->mPose.mQuat));
    // The state gives the new box its user record and destroys the old shape.
    const phyGeom target = mState.GetTargetVolume() != nullptr ? phyGeom(mState.GetTargetVolume()->mWeak) : phyGeom();
    // The targetable volume and the sphere are handed back unchanged, as TakeShapes takes all
    // three shapes together; one that is not there goes in as an empty handle.
    const phyGeom sphere = mState.GetLogicSphere() != nullptr ? phyGeom(mState.GetLogicSphere()->mWeak) : phyGeom();
    mState.TakeShapes(box, target, sphere);
}

bool CEntityImpl::AddCollision(const TCollisionInfo& info) {
    // An entity does not collide with its own vehicle.
    phy::CGeom* vehicleGeom = mState.GetVehicleGeom();
    // The null test on the user record keeps a vehicle without one from matching a collision whose
    // other side is null too.
    if (vehicleGeom != nullptr && vehicleGeom->mUserData != nullptr &&
        vehicleGeom->mUserData == info.mOther) {
        return false;
    }
    // Offered in list order until one puppeteer accepts; false means nobody took it.
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        if (mPuppeteers[i]->HandlesCollisions() && mPuppeteers[i]->AddCollision(info)) {
            return true;
        }
    }
    return false;
}

// Only the first puppeteer that handles collisions is asked, and its answer is final. With none,
// the result is true.
bool CEntityImpl::HandleCollisions() {
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        if (mPuppeteers[i]->HandlesCollisions()) {
            return mPuppeteers[i]->HandleCollisions(mState);
        }
    }
    return true;
}

void CEntityImpl::UpdateVisuals() {
    // In mode 0 the puppeteers draw nothing new and the last recorded pose stands.
    if (mState.GetPhysicsMode() == 0) {
        return;
    }
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        mPuppeteers[i]->UpdateVisuals(mIntention, mState);
    }
    phy::CGeom* geom = mState.GetPhyGeom();
    if (geom != nullptr) {
        // The body gives the place, the mesh (when there is one) the facing.
        GPosQuat<float> pose(geom->mPose.mPos, geom->mPose.mQuat);
        if (mState.HasRecordedSceneObjectPose()) {
            pose.mQuat = mState.GetSceneObjectPose().mQuat;
        }
        mState.RecordPhyPose(pose);
    } else if (mState.HasRecordedSceneObjectPose()) {
        mState.RecordPhyPose(mState.GetSceneObjectPose());
    }
}

void CEntityImpl::ClearDamage() { mState.ClearDamage(); }

void CEntityImpl::OnFrame(float fraction) {
    if (mState.GetAlertness() == eAlertnessSleeping) {
        return;
    }
    // Comes before the returns below, so the muzzle is also updated for a player on foot, whose
    // meshes are not placed here.
    mState.UpdateMuzzle();
    if (mState.GetPhysicsMode() == 0 || (mType == eEntityPlayer && !mState.HasVehicle())) {
        return;
    }
    if (!mState.HasMainObject()) {
        return;
    }
    const bool vehicleMesh = mState.HasVehicleMesh();
    // A player whose vehicle has no mesh is left alone as well.
    if (!vehicleMesh && mType == eEntityPlayer) {
        return;
    }
    const int32_t poseType = vehicleMesh ? mState.GetVehicleMeshType() : static_cast<int32_t>(eMeshCharacter);
    const GPosQuat<float>& previous = mState.GetVisualPosQuat(poseType, true);
    const GPosQuat<float>& current = mState.GetVisualPosQuat(poseType, false);
    GPosQuat<float> placed = current;
    // Only the position is blended; the facing is the current one. From x = 2 to x = 4 a fraction
    // of 0.25 gives 2.5.
    placed.mPos = previous.mPos * (1.0f - fraction) + current.mPos * fraction;
    mState.PlaceMeshes(placed);
}

bool CEntityImpl::RemoveAnimator() {
    bool removed = false;
    for (uint32_t i = 0; i < mPuppeteerCount;) {
        if (mPuppeteers[i]->GetType() == ePuppeteerAnimator) {
            // The list closes up over the removed slot, so the index stays put to test the
            // puppeteer that moved into it.
            RemovePuppeteer(mPuppeteers[i].Get());
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

void CEntityImpl::SetController(IEntityController* controller) {
    // Setting the same controller again must do nothing, or the delete below would destroy the one
    // in use.
    if (controller == mController) {
        return;
    }
    IEntityController* old = mController;
    // Stored before the old one is deleted, so the entity never points at a destroyed controller.
    mController = controller;
    delete old;
}

void CEntityImpl::AddPuppeteer(IEntityPuppeteer* puppeteer) {
    // A null or one beyond kMaxPuppeteers is ignored. Duplicates are not looked for: one added
    // twice runs twice, and RemovePuppeteer takes out one entry at a time.
    if (puppeteer == nullptr || mPuppeteerCount >= kMaxPuppeteers) {
        return;
    }
    mPuppeteers[mPuppeteerCount++] = puppeteer;
}

void CEntityImpl::RemovePuppeteer(IEntityPuppeteer* puppeteer) {
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        if (mPuppeteers[i].Get() == puppeteer) {
            // Keep the removed one alive until the list is closed up.
            dtl::CRefPtr<IEntityPuppeteer> removed = mPuppeteers[i];
            // Shifts the rest down instead of moving the last into the gap, which keeps the order
            // in which the phases run.
            for (uint32_t j = i + 1; j < mPuppeteerCount; ++j) {
                mPuppeteers[j - 1] = mPuppeteers[j];
            }
            mPuppeteers[--mPuppeteerCount].Reset();
            return;
        }
    }
}

dtl::CRefPtr<IEntityPuppeteer> CEntityImpl::GetPuppeteerByType(EPuppeteerType type) const {
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        if (mPuppeteers[i]->GetType() == type) {
            return mPuppeteers[i];
        }
    }
    return dtl::CRefPtr<IEntityPuppeteer>();
}

// Returns an uncounted pointer, good only while the puppeteer lives; GetPuppeteerByType gives a
// counted reference to hold on to.
IEntityPuppeteer* CEntityImpl::GetAnimator() const {
    for (uint32_t i = 0; i < mPuppeteerCount; ++i) {
        if (mPuppeteers[i]->GetType() == ePuppeteerAnimator) {
            return mPuppeteers[i].Get();
        }
    }
    return nullptr;
}

uint32_t CEntityImpl::ForgetEntity(const CEntity& gone) {
    // Null handles compare equal, so without this test every empty handle could count as one to
    // clear.
    if (!gone) {
        return 0;
    }
    uint32_t cleared = mAwareness.ForgetEntity(gone);
    cleared += mState.ForgetEntity(gone);
    if (mController != nullptr) {
        cleared += mController->ForgetEntity(gone);
    }
    return cleared;
}

// Null unless the entity's controller is of the player type, so callers can pass any entity, or
// none.
ILocalPlayerPhases* LocalPlayerPhasesOf(const CEntityImpl* entity) {
    if (entity == nullptr || entity->mController == nullptr || entity->mController->GetType() != eControllerPlayer) {
        return nullptr;
    }
    return entity->mController->GetLocalPlayerPhases();
}

}  // namespace GR4
}  // namespace vdl
