#include "scene/puppeteers/CCharacterPuppeteer.h"

#include <algorithm>
#include <cmath>

#include "entity/CEntityImpl.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameGlobals.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

const float DEFAULT_SPEED = 1.5f / 30.0f;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;

constexpr uint64_t ActionBit(EActionType type) { return uint64_t{1} << static_cast<uint32_t>(type); }
// The physics step's settings: one test of the intention's mask passes the
// ticks that have neither.
constexpr uint64_t kPhysicsSettings = ActionBit(eActionSetSpeed) | ActionBit(eActionSetLadder);

// The meshes stand at the feet, the body's distance to the floor below it.
GVec3<float> MeshOffset(const CEntityState& state) { return GVec3<float>(0.0f, 0.0f, -state.GetPhy2Floor()); }

// x - x is 0 for every finite x and NaN for an infinity or a NaN: one test
// for the three.
bool Finite(const GVec3<float>& v) { return (v.x - v.x) + (v.y - v.y) + (v.z - v.z) == 0.0f; }

float Limit(float value, float limit) { return std::max(-limit, std::min(limit, value)); }

// Where a rider's vehicle body stands when the rider is driven to `at`: under
// it, a box's bottom on the floor of the rider's feet; any other shape keeps
// its height. Placed, never moved by the rider's own steps, so the pushes the
// body's contacts give the rider do not feed back into it.
GVec3<float> CarriedAt(const CEntityState& rider, const phy::CGeom& carrier, const GVec3<float>& at) {
    float z = carrier.mPose.mPos.z;
    if (carrier.mShape != nullptr && carrier.mShape->GetType() == phy::IShape::eBox) {
        const float feet = rider.GetPhyPosQuat().mPos.z - rider.GetPhy2Floor();
        z = feet + static_cast<const phy::CGeomBox&>(carrier).mTypedShape.mHalfSizes.z;
    }
    return GVec3<float>(at.x, at.y, z);
}

const float* FloatOf(const CEntityIntention& intention, EActionType type) {
    const float* value = intention.GetAction(type).Get<float>();
    return value != nullptr && std::isfinite(*value) ? value : nullptr;
}

gal::TColor Mix(const gal::TColor& a, const gal::TColor& b, float t) {
    return gal::TColor(a.r * (1.0f - t) + b.r * t, a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t, 1.0f);
}

}  // namespace

CCharacterPuppeteer::CCharacterPuppeteer(CEntityState* state)
    : CCollisionPuppeteer(state),
      mMaxStep(DEFAULT_SPEED),
      mStopBlend(15.0f / 30.0f),
      mGravity(0.75f / 30.0f),
      mRate(28.5f / 30.0f) {}

void CCharacterPuppeteer::UpdateLogicEntity(CEntityState& state, const GVec3<float>& position) {
    phy::CGeom* logic = state.GetLogicSphere();
    if (logic == nullptr) {
        return;
    }
    logic->SetPQ(GPosQuat<float>(position - GVec3<float>(0.0f, 0.0f, 0.8f), GPosQuat<float>().mQuat));
    logic->mCOP.mIntersectionReportType = kAllClasses;
}

// Every step that may call is reached by a jump: the quiet step of a
// character with neither a body nor a vehicle needs no frame.
void CCharacterPuppeteer::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    if (state.GetVehicle() == nullptr && state.GetPhyGeom() == nullptr && state.GetPhysicsMode() == 1 &&
        StepWithoutBodyQuietly(intention, state)) {
        return;
    }
    Step(intention, state);
}

void CCharacterPuppeteer::Step(CEntityIntention& intention, CEntityState& state) {
    const CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    if (state.GetPhysicsMode() != 1 || (vehicle != nullptr && vehicle->mMovesRider)) {
        return;
    }
    if (phy::CGeom* geom = state.GetPhyGeom()) {
        StepBody(intention, state, vehicle, *geom);
        return;
    }
    // Without a body the step moves the state's pose.
    if ((intention.GetMask() & kPhysicsSettings) != 0) {
        ReadPhysicsSettings(intention);
    }
    if (state.IsOnFloor()) {
        mFallSpeed = 0.0f;
    }
    const GVec3<float>* target = MoveTarget(intention);
    const GVec3<float> at = StepTo(intention, state, target, state.GetPhyPosQuat().mPos);
    state.SetPhyPosQuat(GPosQuat<float>(at, state.GetPhyPosQuat().mQuat));
    mTeleported = false;
    if (state.GetTargetVolume() != nullptr || state.GetLogicSphere() != nullptr) {
        PlaceVolumes(state, state.GetPhyPosQuat());
    }
}

// The step without a body, for the ticks that need no call: it returns
// false, having changed nothing, for a setting, a teleport, a move to take
// (not first, of another type, not finite, or reached) or volumes to place.
[[gnu::always_inline]] inline bool CCharacterPuppeteer::StepWithoutBodyQuietly(CEntityIntention& intention,
                                                                               CEntityState& state) {
    constexpr uint64_t kCalling = kPhysicsSettings | ActionBit(eActionTeleport);
    if ((intention.GetMask() & kCalling) != 0 || state.GetTargetVolume() != nullptr ||
        state.GetLogicSphere() != nullptr) {
        return false;
    }
    const GVec3<float>* target = nullptr;
    if (intention.HasAction(eActionMoveTo)) {
        const TAction& first = intention.GetActions().front();
        target = first.mType == eActionMoveTo ? first.Get<GVec3<float>>() : nullptr;
        if (target == nullptr || !Finite(*target)) {
            return false;
        }
    }
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    float distance = 0.0f;
    const GVec3<float> toward = Toward(state, target, position, distance);
    if (target != nullptr && distance < 0.000001f) {
        return false;
    }
    if (state.IsOnFloor()) {
        mFallSpeed = 0.0f;
    }
    const GVec3<float> at = position + Blend(toward, target != nullptr, false);
    state.SetPhyPosQuat(GPosQuat<float>(at, state.GetPhyPosQuat().mQuat));
    mTeleported = false;
    return true;
}

// Inline in the physics step: a call and a second frame would cost the
// characters with a body, most of them, more than the split saves.
[[gnu::always_inline]] inline void CCharacterPuppeteer::StepBody(CEntityIntention& intention, CEntityState& state,
                                                                 const CVehicle* vehicle, phy::CGeom& geom) {
    // The geometry itself, which the state holds: what its handle would do,
    // without the handle's count and calls.
    const GPosQuat<float> bodyPose = geom.mPose;
    if (vehicle != nullptr && !vehicle->mRiderMount.IsEmpty()) {
        const GVec3<float> at = state.GetCharacterObject().GetFrame().GetPos() - MeshOffset(state);
        geom.SetPQ(GPosQuat<float>(at, bodyPose.mQuat));
        UpdateLogicEntity(state, at);
        return;
    }
    if (vehicle != nullptr && vehicle->mSeatsRider) {
        const GVec3<float> at = vehicle->GetPose().mPos - state.GetVehicleMeshOffset();
        geom.SetPQ(GPosQuat<float>(at, vehicle->GetVehicleRot()));
        geom.SetEnabled(true);
        UpdateLogicEntity(state, at);
        return;
    }
    if ((intention.GetMask() & kPhysicsSettings) != 0) {
        ReadPhysicsSettings(intention);
    }
    if (state.IsOnFloor()) {
        mFallSpeed = 0.0f;
    }
    if (!geom.mEnabled) {
        // A disabled body is snapped to where the entity is; a rider's goes
        // where its vehicle drives (the vehicle's places are the body's, and
        // it limits the step), and the vehicle's body with it.
        GVec3<float> at = state.GetPhyPosQuat().mPos;
        const GVec3<float>* driven = state.IsRiding() ? intention.GetAction(eActionMoveTo).Get<GVec3<float>>() : nullptr;
        if (driven != nullptr && Finite(*driven)) {
            at = *driven;
            if (phy::CGeom* carrier = state.GetVehicleGeom()) {
                PlaceCarrier(state, *carrier, CarriedAt(state, *carrier, at));
            }
            intention.Done(eActionMoveTo);
        }
        geom.SetPQ(GPosQuat<float>(at, bodyPose.mQuat));
        return;
    }
    const GVec3<float>* target = MoveTarget(intention);
    const GPosQuat<float> moved(StepTo(intention, state, target, bodyPose.mPos), bodyPose.mQuat);
    const CEntityImpl* owner = state.GetEntity();
    if (owner != nullptr && owner->mType == eEntityPlayer && !mTeleported) {
        geom.MovePQ(moved, 1.0f / static_cast<float>(TICKS_PER_SECOND));
    } else {
        geom.SetPQ(moved);
    }
    geom.mCOP.mIntersectionReportType = kAllClasses;
    mTeleported = false;
    if (state.GetTargetVolume() != nullptr || state.GetLogicSphere() != nullptr) {
        PlaceVolumes(state, moved);
    }
}

void CCharacterPuppeteer::ReadPhysicsSettings(CEntityIntention& intention) {
    if (intention.HasAction(eActionSetSpeed)) {
        if (const float* step = FloatOf(intention, eActionSetSpeed)) {
            mMaxStep = *step;
        }
        intention.Done(eActionSetSpeed);
    }
    if (intention.HasAction(eActionSetLadder)) {
        if (const float* climbing = FloatOf(intention, eActionSetLadder)) {
            mFalls = *climbing == 0.0f;
        }
        intention.Done(eActionSetLadder);
    }
}

// Inline in both steps, like the step itself.
[[gnu::always_inline]] inline const GVec3<float>* CCharacterPuppeteer::MoveTarget(CEntityIntention& intention) {
    if (!intention.HasAction(eActionMoveTo)) {
        return nullptr;
    }
    // A walker's move is most often the first pending action: no search then.
    const TAction& first = intention.GetActions().front();
    const TAction& move = first.mType == eActionMoveTo ? first : intention.GetExistingAction(eActionMoveTo);
    const GVec3<float>* target = move.Get<GVec3<float>>();
    if (target != nullptr && !Finite(*target)) {
        intention.Done(eActionMoveTo);
        target = nullptr;
    }
    return target;
}

// Inline in both steps: it runs every tick of every character.
[[gnu::always_inline]] inline GVec3<float> CCharacterPuppeteer::StepTo(CEntityIntention& intention,
                                                                       CEntityState& state,
                                                                       const GVec3<float>* target,
                                                                       GVec3<float> position) {
    float distance = 0.0f;
    GVec3<float> v = Toward(state, target, position, distance);
    // Nothing below adds a teleport: read once whether one is pending.
    const bool teleportPending = intention.HasAction(eActionTeleport);
    bool teleported = false;
    if (teleportPending && Teleport(intention, state)) {
        // Where the teleport placed the state.
        position = state.GetPhyPosQuat().mPos;
        teleported = true;
        v = GVec3<float>(0.0f, 0.0f, 0.0f);
        target = nullptr;
    }
    v = Blend(v, target != nullptr, teleported);
    if (target != nullptr && distance < 0.000001f) {
        intention.Done(eActionMoveTo);
    }
    if (teleportPending) {
        intention.Done(eActionTeleport);
    }
    return position + v;
}

[[gnu::always_inline]] inline GVec3<float> CCharacterPuppeteer::Toward(const CEntityState& state,
                                                                       const GVec3<float>* target,
                                                                       const GVec3<float>& position,
                                                                       float& distance) const {
    if (target == nullptr) {
        return GVec3<float>(0.0f, 0.0f, 0.0f);
    }
    GVec3<float> way = *target - (position + MeshOffset(state));
    if (mFalls) {
        way.z = 0.0f;
    }
    distance = std::sqrt(way.x * way.x + way.y * way.y + way.z * way.z);
    const float step = mSpeedFactor * mMaxStep;
    return distance > step ? way * (step / distance) : way;
}

[[gnu::always_inline]] inline GVec3<float> CCharacterPuppeteer::Blend(GVec3<float> v, bool moving, bool teleported) {
    if (mFirstPhysics) {
        mFirstPhysics = false;
        mVelocity = v;
    }
    if (mFalls && !teleported) {
        mFallSpeed = std::min(mFallSpeed + mGravity, 1.0f);
        v.z = -mFallSpeed;
    }
    const float blend = moving ? mMoveBlend : mStopBlend;
    v = v * blend + mVelocity * (1.0f - blend);
    mVelocity = v;
    return v;
}

bool CCharacterPuppeteer::Teleport(CEntityIntention& intention, CEntityState& state) {
    const GVec3<float>* teleportTo = intention.GetExistingAction(eActionTeleport).Get<GVec3<float>>();
    if (teleportTo == nullptr || !Finite(*teleportTo)) {
        return false;
    }
    mVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
    const GVec3<float> position = *teleportTo - MeshOffset(state);
    intention.Done(eActionMoveTo);
    state.TeleportPhyPosition(position);
    state.GetLighting().mPosition = position;
    state.GetLighting().mValid = false;
    if (CVehicle* ridden = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr)) {
        ridden->OnTeleport(position);
    }
    mTeleported = true;
    return true;
}

void CCharacterPuppeteer::PlaceVolumes(CEntityState& state, GPosQuat<float> moved) {
    if (phy::CGeom* targetVolume = state.GetTargetVolume()) {
        targetVolume->SetPQ(moved);
    }
    if (state.GetLogicSphere() != nullptr) {
        UpdateLogicEntity(state, moved.mPos);
    }
}

void CCharacterPuppeteer::UpdateVisuals(CEntityIntention& intention, CEntityState& state) {
    if (!mFirstVisual && state.GetPhysicsMode() == 0) {
        return;
    }
    mFirstVisual = false;
    if (intention.HasAction(eActionSetVisualBlend) || state.HasMainMeshes()) {
        PlaceVisuals(intention, state);
    }
}

void CCharacterPuppeteer::PlaceVisuals(CEntityIntention& intention, CEntityState& state) {
    if (intention.HasAction(eActionSetVisualBlend)) {
        if (const float* rate = FloatOf(intention, eActionSetVisualBlend)) {
            mRate = *rate;
        }
        intention.Done(eActionSetVisualBlend);
    }
    if (!state.HasMainObject()) {
        return;
    }
    // Where the main object stands, read once when the lighting or the look
    // needs it: nothing below moves it before the meshes are placed.
    bool mainRead = false;
    GVec3<float> mainAt;
    const auto mainObjectAt = [&]() -> const GVec3<float>& {
        if (!mainRead) {
            mainAt = state.GetMainObject().GetFrame().GetPos();
            mainRead = true;
        }
        return mainAt;
    };
    const TEntityLighting& lighting = state.GetLighting();
    if (lighting.mValid) {
        gal::TColor base(lighting.mColor.r * 0.2f, lighting.mColor.g * 0.2f, lighting.mColor.b * 0.2f, 1.0f);
        const IEntityLevel* level = state.GetEntity() != nullptr ? state.GetEntity()->mLevel : nullptr;
        if (const TLevelLighting* ramps = level != nullptr ? level->GetLighting() : nullptr) {
            const GVec3<float> d = mainObjectAt() - ramps->mCentre;
            const float q = d.x * d.x + d.y * d.y + d.z * d.z;
            float t = 0.0f;
            const TLevelLightRamp& first = ramps->mRamps[0];
            if (q > first.mStart) {
                t = first.mLength > 0.0f ? std::max(0.0f, std::min(1.0f, (q - first.mStart) / first.mLength)) : 1.0f;
                const gal::TColor add = Mix(first.mNear, first.mFar, t);
                base = gal::TColor(base.r + add.r, base.g + add.g, base.b + add.b, 1.0f);
            }
            const TLevelLightRamp& second = ramps->mRamps[1];
            if (q > second.mStart) {
                const gal::TColor scale = Mix(second.mNear, second.mFar, t);
                base = gal::TColor(base.r * scale.r, base.g * scale.g, base.b * scale.b, 1.0f);
            }
        }
        state.SetAmbientColor(gal::TColor(base.r + 0.3f, base.g + 0.3f, base.b + 0.3f, 1.0f), false);
    }
    bool hasTarget = false;
    float target = mTargetYaw;
    if (const GVec3<float>* point = intention.GetAction(eActionLookAt).Get<GVec3<float>>()) {
        GVec3<float> way = *point - mainObjectAt();
        way.z = 0.0f;
        if (Finite(way) && way.x * way.x + way.y * way.y >= 0.0001f) {
            target = Direction2Yaw(way);
            hasTarget = true;
        }
    }
    if (!hasTarget) {
        if (const GVec3<float>* angles = intention.GetAction(eActionSetViewAngles).Get<GVec3<float>>()) {
            // The view's yaw turns the body to face where the view looks.
            if (std::isfinite(angles->y)) {
                target = ViewYaw2Heading(angles->y);
                hasTarget = true;
            }
        }
    }
    bool turn = true;
    if (hasTarget) {
        mTargetYaw = ClampAngle(target);
    }
    if (mFirstTurn) {
        mYaw = hasTarget ? mTargetYaw : ClampAngle(state.GetHeading());
        if (!hasTarget) {
            mTargetYaw = mYaw;
            turn = false;
        }
        mFirstTurn = false;
    }
    if (turn) {
        const float d = DiffAngles(mYaw, mTargetYaw);
        float step = 0.0f;
        if (std::fabs(d) < 1.0f) {
            step = Limit(d, mTurnStep);
            mTurnDelay = 0;
        } else if (std::fabs(d) < kPi / 2.0f) {
            if (mTurnDelay < UINT32_MAX) {
                ++mTurnDelay;
            }
            step = mTurnDelay < kTurnDelayTicks ? 0.0f : Limit(d, 4.0f * mTurnStep);
        } else {
            mTurnDelay = kTurnDelayTicks;
            step = Limit(d, 8.0f * mTurnStep);
        }
        mYaw = ClampAngle(mYaw + step);
    }
    const CEntityImpl* owner = state.GetEntity();
    const bool playerOnFoot = owner != nullptr && owner->mType == eEntityPlayer && !state.IsInVehicle();
    phy::CGeom* geom = state.GetPhyGeom();
    if (playerOnFoot || geom == nullptr) {
        return;
    }
    // Read from the geometries themselves, as their handles would.
    const GPosQuat<float> bodyPose = geom->mPose;
    GVec3<float> characterAt;
    GVec3<float> vehicleAt;
    switch (state.GetPositionSource()) {
        case 1:
            characterAt = state.GetVisualPosQuat(eMeshCharacter, false).mPos;
            vehicleAt = state.GetVisualPosQuat(state.GetVehicleMeshType(), false).mPos;
            break;
        case 2:
            characterAt = state.GetCharacterObject().GetFrame().GetPos();
            vehicleAt = state.GetVehicleObject().IsEmpty() ? characterAt : state.GetVehicleObject().GetFrame().GetPos();
            break;
        default: {
            characterAt = bodyPose.mPos + MeshOffset(state);
            const phy::CGeom* vehicleGeom = state.IsInVehicle() ? state.GetVehicleGeom() : nullptr;
            vehicleAt = (vehicleGeom != nullptr ? vehicleGeom->mPose.mPos : bodyPose.mPos) +
                        state.GetVehicleMeshOffset();
            break;
        }
    }
    GQuat characterRot;
    GQuat vehicleRot;
    switch (state.GetRotationSource()) {
        case 1:
            characterRot = bodyPose.mQuat;
            vehicleRot = bodyPose.mQuat;
            break;
        case 2:
            characterRot = state.GetVisualPosQuat(eMeshCharacter, false).mQuat;
            vehicleRot = state.GetVisualPosQuat(eMeshVehicle, false).mQuat;
            break;
        default:
            characterRot = mFirstTurn ? state.GetVisualPosQuat(eMeshCharacter, false).mQuat : Yaw2Quat(mYaw);
            vehicleRot = state.GetVisualPosQuat(state.GetVehicleMeshType(), false).mQuat;
            break;
    }
    state.SetVisualPosQuat(eMeshCharacter, GPosQuat<float>(characterAt, characterRot));
    for (int32_t type : {eMeshVehicle, eMeshVehicleLow, eMeshVehicleFirstPerson}) {
        state.SetVisualPosQuat(type, GPosQuat<float>(vehicleAt, vehicleRot));
    }
}

}  // namespace GR4
}  // namespace vdl
