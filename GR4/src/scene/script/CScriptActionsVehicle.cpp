/*
 * Queues boarding, leaving and speed requests on characters, and steers a character's vehicle
 * along a path of nodes. The first three finish in one Update: it looks the entity up by name,
 * adds an action to an intention and sets a final state, without waiting for the request to be
 * carried out. The rails ride spans many updates: ReadyToBegin picks direction and first node,
 * then UpdateFollowingRails drives one tick per call until the end node is reached, or the vehicle
 * or character is lost.
 */
#include "scene/script/CScriptActionsVehicle.h"

#include <cmath>

#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/CVehicle.h"
#include "scene/script/IScriptLevel.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CScriptAction::TStr;

// A node counts as reached this near, in the horizontal plane.
constexpr float kNodeReached = 5.0f;
// The distance the boarding request carries; boarding does not read it.
constexpr float kBoardingDistance = 16.0f;

float DistanceSq(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

GVec3<float> PositionOf(const CEntity& entity) { return entity.GetState().GetPhyPosQuat().mPos; }

}  // namespace

// ---------------------------------------------------------------------------
// enter_vehicle

bool CScriptAction_EnterVehicle::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    const bool loaded = CScriptAction::Load(name, type, dict, level);
    mVehicle = ReadStrId(dict(TStr("pickup_vehicle_name")), TStr());
    mHeal = ReadBool(dict(TStr("heal")), false);
    mStartupSound = ReadBool(dict(TStr("startup_sound")), false);
    return loaded;
}

void CScriptAction_EnterVehicle::Update() {
    IScriptLevel& level = *GetLevel();
    const CEntity carrier = level.FindEntity(mVehicle);
    // A vehicle counts here just through a pick-up item that carries it; an entity of another type
    // leads to the cancel below.
    CVehicle* vehicle =
        SceneVehicle(carrier && carrier.GetType() == eEntityPickupItem ? carrier.GetState().GetVehicle() : nullptr);
    const CEntity player = level.GetPlayerEntity();
    // Without a player nobody could board: the target is missing.
    if (vehicle == nullptr || !player) {
        SetState(eCancelled);
        return;
    }
    // TestPlayerInVehicle in CScriptActionsWait.cpp compares this owner's name with the one a
    // script waits for.
    vehicle->mOwner = carrier;
    TPickupVehicleInfo boarding;
    boarding.mVehicle = carrier.GetName();
    boarding.mVehicleId = carrier.GetId();
    boarding.mVehicleObject = dtl::CRefPtr<CVehicle>(vehicle);
    boarding.mDistance = kBoardingDistance;
    boarding.mStart = mStartupSound;
    player.GetIntention().AddAction(eActionPickupVehicle).mPayload = boarding;
    if (mHeal) {
        CEntityState& state = player.GetState();
        state.SetLife(state.GetMaxLife());
    }
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// leave_vehicle

bool CScriptAction_LeaveVehicle::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    const bool loaded = CScriptAction::Load(name, type, dict, level);
    mCharacter = ReadStrId(dict(TStr("name")), TStr("player"));
    return loaded;
}

// A character that cannot be found is no failure here: the action completes either way, where
// enter_vehicle cancels.
void CScriptAction_LeaveVehicle::Update() {
    if (const CEntity character = GetLevel()->FindEntity(mCharacter)) {
        character.GetIntention().AddAction(eActionLeaveVehicle);
    }
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// set_vehicle_speed

bool CScriptAction_SetVehicleSpeed::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    // The name is required: unlike leave_vehicle and follow_rails, there is no falling back on the
    // player.
    mCharacter = ReadStrId(dict(TStr("name")), TStr());
    if (mCharacter.IsEmpty()) {
        return false;
    }
    mFactor = ReadReal(dict(TStr("factor")), 1.0f);
    return true;
}

void CScriptAction_SetVehicleSpeed::Update() {
    const CEntity character = GetLevel()->FindEntity(mCharacter);
    const CVehicle* vehicle = SceneVehicle(character ? character.GetState().GetVehicle() : nullptr);
    if (vehicle == nullptr) {
        SetState(eCancelled);
        return;
    }
    // The payload is the resulting speed, not the factor: mMaxSpeed 20 and factor 0.5 send 10.
    character.GetIntention().AddAction(eActionSetVehicleSpeed).mPayload = vehicle->mMaxSpeed * mFactor;
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// follow_rails

bool CScriptAction_FollowRails::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                     IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mCharacterName = ReadStrId(dict(TStr("entity")), TStr("player"));
    if (mCharacterName.IsEmpty()) {
        mCharacterName = TStr("player");
    }
    mPath = level.FindPath(ReadStrId(dict(TStr("name")), TStr()), PATH_RAILS);
    // ReadyToBegin takes the first and last point, so a path needs at least one. The action
    // borrows the path and does not free it, so the path has to outlive the ride.
    if (mPath == nullptr || mPath->points.empty()) {
        return false;
    }
    mPhase = 0;
    return true;
}

// Each activation starts over at phase 0. mDirection is kept, so a second ride goes the same way
// from the same end, wherever the character is by then.
void CScriptAction_FollowRails::SetState(EState state) {
    CScriptAction::SetState(state);
    if (state == eActive) {
        mPhase = 0;
    }
}

bool CScriptAction_FollowRails::ReadyToBegin() {
    mCharacter = GetLevel()->FindEntity(mCharacterName);
    if (!mCharacter) {
        return false;
    }
    CVehicle* vehicle = SceneVehicle(mCharacter.GetState().GetVehicle());
    if (vehicle == nullptr) {
        return false;
    }
    const int32_t last = int32_t(mPath->points.size()) - 1;
    if (mDirection == eNotChosen) {
        const GVec3<float> at = PositionOf(mCharacter);
        // For points at x = 0 and x = 100 and a character at x = 90, the squares are 8100 and 100,
        // so the ride goes backward from the last node. A tie goes forward.
        mDirection = DistanceSq(at, mPath->points.front()) <= DistanceSq(at, mPath->points.back()) ? eForward
                                                                                                  : eBackward;
    }
    mNode = mDirection == eBackward ? last : 0;
    vehicle->mOnRails = true;
    return true;
}

void CScriptAction_FollowRails::UpdateFollowingRails() {
    CVehicle* vehicle = SceneVehicle(mCharacter.GetState().GetVehicle());
    if (vehicle == nullptr) {
        return;
    }
    const int32_t last = int32_t(mPath->points.size()) - 1;
    const GVec3<float>& node = mPath->points[size_t(mNode)];
    const GVec3<float> position = PositionOf(mCharacter);
    GVec3<float> target(node.x, node.y, position.z);
    const float dx = node.x - position.x;
    const float dy = node.y - position.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // With the vehicle at (0, 0), a node at (30, 40) and 5 moved, d is 50 and the target becomes
    // (33, 44). At d = 0 the division is left out and the node itself stays the target.
    if (d > 0.0f) {
        // Aimed beyond the node so the vehicle does not slow before it.
        const float speed = mCharacter.GetState().GetMovedDistance();
        target.x += dx / d * speed;
        target.y += dy / d * speed;
    }
    // At most one node is passed per call. The target was set before this step, so the next node
    // is aimed at from the next call on; mNode stays within the path even at its end.
    if (d < kNodeReached) {
        bool done = false;
        if (mDirection == eBackward) {
            done = mNode == 0;
            mNode = done ? mNode : mNode - 1;
        } else {
            done = mNode == last;
            mNode = done ? mNode : mNode + 1;
        }
        if (done) {
            vehicle->mOnRails = false;
            SetState(eCompleted);
        }
    }
    vehicle->MoveTo(target, CVehicle::eMoveForward);
}

// Beginning and driving take separate calls, so the vehicle is first driven in the second. A ride
// that cannot begin completes and does not cancel.
void CScriptAction_FollowRails::Update() {
    if (mPhase == 0) {
        if (ReadyToBegin()) {
            mPhase = 1;
        } else {
            SetState(eCompleted);
        }
    } else if (mPhase == 1) {
        if (!mCharacter || mCharacter.GetState().GetVehicle() == nullptr) {
            SetState(eCompleted);
            return;
        }
        UpdateFollowingRails();
    }
}

// Drops the handle, so that a later Update finds no character and does not ask for its vehicle.
void CScriptAction_FollowRails::OnEntityDeath(const CEntity& entity) {
    if (mCharacter && entity == mCharacter) {
        mCharacter = CEntity();
        SetState(eCompleted);
    }
}

}  // namespace GR4
}  // namespace vdl
