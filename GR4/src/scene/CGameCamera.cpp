/*
 * Turns the player's intentions, damage and vehicle into an eye, target, up vector and field of
 * view. OnTick chooses a view source, adds shake, third-person offset and zoom in that order, then
 * pushes the finished pose into a two-entry history that OnFrame blends. Control also runs the
 * other way: OnFrame calls VehicleFrame, and the mVehicleFrame it stores decides which source the
 * next OnTick uses. UpdateCameraFeedback writes mShake once a tick and both paths read it. Angles,
 * zoom, field of view, crouch and model pose are eased from their last values, so they carry over
 * until Begin clears them.
 */
#include "scene/CGameCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/IAnimator.h"
#include "entity/IPlayerView.h"
#include "scene/ISceneLevel.h"
#include "entity/TraceRay.h"
#include "scene/CFPSCamera.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "gfx/gfxMath.h"
#include "gui/CSettings.h"
#include "numeric/CRandomStream.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
const char* const kInertiaKey = "camera_inertia";

// Mixes element by element, so rotation and translation are weighted alike and the axes are not
// renormalised. The callers pass weights that add up to 1.
GMat3x4<float> Blend(const GMat3x4<float>& a, float wa, const GMat3x4<float>& b, float wb) {
    GMat3x4<float> r;
    for (unsigned int i = 0; i < 12; ++i) {
        r.m[i] = a.m[i] * wa + b.m[i] * wb;
    }
    return r;
}

GVec3<float> Column(const GMat3x4<float>& m, unsigned int column) {
    return GVec3<float>(m(0, column), m(1, column), m(2, column));
}

// The height and floor of the third-person offset for a request: a request
// beyond 3 lifts the offset and keeps it at least 1 high.
void ThirdPersonLift(float request, float distance, float* height, float* floor) {
    *height = -0.2f * distance;
    *floor = 0.0f;
    // With request and distance both 5 the height is -1 + 0.9 = -0.1 and the floor 1; at 3 the
    // height is -0.6 and the floor stays 0.
    if (request > 3.0f) {
        *height += (distance - 3.0f) * 0.45f;
        *floor = 1.0f;
    }
}

// The offset from the eye to the third-person eye: `distance` back along the
// view and 0.4 to the right, raised by `height`, not below `floor`.
GVec3<float> ThirdPersonOffset(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up,
                               float distance, float height, float floor) {
    // For a level view along +y, up +z, distance 3, height -0.6 and floor 0, n is (0, 1, 0) and s
    // is (0.4, 0, 0). The offset is then (0.4, -3, -0.6), and the floor lifts it to (0.4, -3, 0).
    const GVec3<float> n = Normalize(target - eye);
    const GVec3<float> s = Cross(n, up) * 0.4f;
    GVec3<float> o(s.x - distance * n.x, s.y - distance * n.y, height + s.z - distance * n.z);
    o.z = std::max(o.z, floor);
    return o;
}

const CWeapon* DamagingWeapon(const CEntityState& state) {
    return SceneWeapon(state.GetDamageReceived().mWeapon.Get());
}

}  // namespace

uint32_t ShakeTicksFromDamage(float feedback, float damage) {
    const double ticks = double(feedback) * double(damage);
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // here.
    if (!(ticks > 0.0)) {
        return 0;
    }
    // Tested before the cast, because converting a double outside the range of uint32_t is
    // undefined. In range the cast truncates: feedback 0.5 and damage 25 give 12.5, so 12 ticks.
    if (ticks >= double(std::numeric_limits<uint32_t>::max())) {
        return std::numeric_limits<uint32_t>::max();
    }
    return uint32_t(ticks);
}

CGameCamera::CGameCamera(ISceneLevel* level, gui::CSettings* settings)
    : mLevel(level), mSettings(settings), mLevelForRays(level) {}

void CGameCamera::Begin() {
    // The assignment below puts each field back to its initializer, so a new field is reset too as
    // long as it has one in the class.
    ISceneLevel* level = mLevel;
    gui::CSettings* settings = mSettings;
    *this = CGameCamera(level, settings);
    mInertia = 0.9f;
    if (mSettings != nullptr) {
        // Overwrites whatever percentage was stored, then reads it back as a fraction: 90 becomes
        // 0.9, the weight OnTick gives to the new view angles. A higher setting therefore means
        // less lag.
        mSettings->SetTReal(gui::CSettings::TStr(kInertiaKey), 90.0f);
        mInertia = mSettings->GetTReal(gui::CSettings::TStr(kInertiaKey)) * 0.01f;
    }
}

// Only reads the setting, so the pose and its history go on undisturbed and the new weight acts
// from the next tick.
void CGameCamera::UpdateFromSettings() {
    if (mSettings != nullptr) {
        mInertia = mSettings->GetTReal(gui::CSettings::TStr(kInertiaKey)) * 0.01f;
    }
}

// The duration is replaced but the amplitude is only ever raised here: a force of 8 sets 8 ticks
// and an amplitude of at least 2. A weaker shake can thus shorten a running one without softening
// it.
void CGameCamera::Shake(uint32_t force) {
    mShakeTicks = force;
    mShakeAmplitude = std::max(mShakeAmplitude, float(force) * 0.25f);
}

// Computes this tick's jitter from the amplitude left by earlier ticks, then lets shots and damage
// change that amplitude. A hit taken now therefore shows in mShake from the next tick on.
void CGameCamera::UpdateCameraFeedback(CEntityImpl& player) {
    mShakePhase += 0.1f;
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    // The shake draws from the level's effects, never from the logic's generator.
    numeric::CRandomStream& random = EffectsRandom(mLevel);
    if (mShakeAmplitude > 0.0f) {
        const float r1 = random.Unit(), r2 = random.Unit(), r3 = random.Unit();
        const float a = mShakeAmplitude * 0.0125f;
        cx = a * (r1 + 0.5f);
        cy = a * (r2 + 0.5f);
        cz = a * (r3 + 0.5f);
        // The amplitude loses a tenth a tick while ticks remain and is halved afterwards: 4 with 2
        // ticks left goes to 3.6, 3.24, then 1.62.
        if (mShakeTicks > 0) {
            mShakeAmplitude *= 0.9f;
            --mShakeTicks;
        } else {
            mShakeAmplitude *= 0.5f;
        }
    }
    const CEntityState& state = player.mState;
    // A shot assigns the amplitude instead of raising it and adds no ticks, so with no ticks
    // running its shake is halved on each following tick.
    if (player.mAwareness.GetLastShotResult() != 0) {
        const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
        mShakeAmplitude = weapon != nullptr ? weapon->mShootingFeedback : 1.0f;
    }
    if (const CVehicle* vehicle = SceneVehicle(state.GetVehicle())) {
        const IEntityPuppeteer* animator = player.GetAnimator();
        const IAnimator* modes = animator != nullptr ? animator->GetAnimatorInterface() : nullptr;
        // This vibration is added to the jitter alone and not to the amplitude, so it ends as soon
        // as the vehicle stops or the mode is left. A draw of 0.5 gives exactly 0.0075.
        if (vehicle->mSpeed > 0.0f && modes != nullptr && modes->IsModeSet(TEntityName("mode_aim"))) {
            cx += 0.0075f + (random.Unit() * 0.3f - 0.15f) * 0.012f;
            cy += 0.0075f + (random.Unit() * 0.3f - 0.15f) * 0.012f;
            cz += 0.0075f + (random.Unit() * 0.3f - 0.15f) * 0.012f;
        }
    }
    const TDamageReceived& damage = state.GetDamageReceived();
    // OnTick has already advanced mDeathTicks for this tick, so from the fifth tick of the death
    // fall damage no longer renews the shake.
    if (damage.mValid && mDeathTicks <= 4) {
        const CWeapon* weapon = DamagingWeapon(state);
        const float feedback = weapon != nullptr ? weapon->mCameraDamageFeedback : 1.0f;
        mShakeAmplitude = std::max(mShakeAmplitude, 0.25f * damage.mDamage);
        mShakeTicks = ShakeTicksFromDamage(feedback, damage.mDamage);
    }
    // The three axes swing at slightly different rates, so they drift out of step instead of
    // shaking along one line; the vertical part is doubled.
    mShake = GVec3<float>(cx * std::cos(mShakePhase), cy * std::cos(0.9f * mShakePhase),
                          2.0f * cz * std::cos(1.1f * mShakePhase));
}

void CGameCamera::OnTick() {
    ++mTickCount;
    CEntityImpl* player = mLevel != nullptr ? mLevel->GetPlayerEntity() : nullptr;
    if (player == nullptr) {
        return;
    }
    CEntityState& state = player->mState;
    CEntityIntention& intention = player->mIntention;
    const GPosQuat<float>& body = state.GetPhyPosQuat();

    // The view source: the vehicle's camera node, the player's eye, or the
    // last pose held still.
    TCameraParameters p;
    GMat3x4<float> v = GMat3x4<float>::Identity();
    // VehicleFrame sets this frame while drawing, so the tick takes up a vehicle's view only after
    // a drawn frame has accepted its camera node.
    if (!mVehicleFrame.IsEmpty()) {
        v = mVehicleFrame.GetTransform();
        p.mEye = v.GetTranslation();
        p.mTarget = p.mEye + Column(v, 1);
        p.mUp = p.mEye + Column(v, 2);
    } else if (intention.HasAction(eActionSetViewAngles)) {
        const bool alive = state.GetLife() > 0.0f;
        const bool godMode = mLevel->GetGameParams().mGodMode;
        // The counter stops at kDeathFallTicks, which holds the fall's formulas at their last
        // value. In god mode it does not advance, and a living tick clears it so that the next
        // death starts at 1 again.
        if (alive) {
            mDeathTicks = 0;
        } else if (mDeathTicks < kDeathFallTicks && !godMode) {
            ++mDeathTicks;
        }
        GVec3<float> angles(0.0f, 0.0f, 0.0f);
        const IEntityController* controller = player->mController;
        const IPlayerView* view = controller != nullptr ? controller->GetPlayerView() : nullptr;
        // A living player's angles come straight from the player view; a dead one, or one without
        // a view, uses the angles sent with the action. With neither they stay zero.
        if (alive && view != nullptr) {
            angles = view->GetViewAngles();
        } else if (const GVec3<float>* sent = intention.GetAction(eActionSetViewAngles).Get<GVec3<float>>()) {
            angles = *sent;
        }
        GVec3<float> eye = body.mPos - GVec3<float>(0.0f, 0.0f, mCrouchOffset);
        // Only the body's yaw turns the offset, so a pitched or rolled body does not tilt it.
        if (const GVec3<float>* offset = intention.GetAction(eActionSetCameraOffset).Get<GVec3<float>>()) {
            eye += Yaw2Quat(Quat2Yaw(body.mQuat)).Rotate(*offset);
        }
        float extraRoll = 0.0f, extraPitch = 0.0f;
        if (mDeathTicks >= 1) {
            // The first tick of the fall fixes its start and its lowest height; later ticks build
            // on the anchor, so the body's movement no longer carries the eye. For an eye at
            // height 1.7 over ground at 0 the lowest height is 0.25, or 1.2 when the ray finds
            // nothing.
            if (mDeathTicks == 1) {
                mDeathGround = eye.z - 0.5f;
                TTraceRayParameters ray;
                ray.origin = eye;
                ray.ray = GVec3<float>(0.0f, 0.0f, -3.0f);
                ray.ignoreEntities = true;
                const TTraceRayResults ground = mLevelForRays->GetRays().TraceRay(ray);
                if (ground.hit) {
                    mDeathGround = ground.point.z + 0.25f;
                }
                mDeathAnchor = eye;
            }
            const float n = float(mDeathTicks);
            // The eye slides back along the view (the heading facing where it looks).
            const float back = -0.001546875f * n * n;
            // The height follows a parabola: it rises about 0.81 by tick 16 and ends 0.95 below
            // the anchor at tick 40, where the slide back reaches 2.475. The clamp below keeps the
            // eye off the ground.
            eye = mDeathAnchor + Yaw2Direction(ViewYaw2Heading(mYaw)) * back +
                  GVec3<float>(0.0f, 0.0f, -0.00309375f * n * n + 0.1f * n);
            eye.z = std::max(eye.z, mDeathGround);
            // The tilt grows with the square of the ticks, to -0.48 roll and -0.36 pitch at tick
            // 40.
            extraRoll = -0.0003f * n * n;
            extraPitch = 0.75f * extraRoll;
        }
        // The last yaw is brought within half a turn of the new one, so the
        // blend turns the short way round.
        const float yaw = angles.y;
        // With a last yaw of 0.1 and a new one of 6.2, mYaw becomes 6.383, so the blend covers
        // 0.18 radians instead of 6.1.
        if (mYaw < yaw - kPi) {
            mYaw += kTwoPi;
        }
        if (mYaw > yaw + kPi) {
            mYaw -= kTwoPi;
        }
        const float k = mInertia;
        CFPSCamera camera;
        camera.SetPosition(eye);
        camera.SetPitch(extraPitch + angles.x * k + mPitch * (1.0f - k));
        camera.SetYaw(yaw * k + mYaw * (1.0f - k));
        camera.SetRoll(extraRoll + angles.z * k + mRoll * (1.0f - k));
        // The stored pitch and roll include the fall's tilt, so the next blend carries a share 1 -
        // k of it on.
        mPitch = camera.GetPitch();
        // Keeps the yaw from growing turn by turn. fmod keeps the sign of its input, hence the
        // correction below: -1 becomes 5.283.
        mYaw = float(std::fmod(double(camera.GetYaw()), double(kTwoPi)));
        if (mYaw < 0.0f) {
            mYaw += kTwoPi;
        }
        mRoll = camera.GetRoll();
        v = camera.GetTransform();
        camera.GetTransform(p.mEye, p.mTarget, p.mUp);
    } else {
        p = mCurrent;
        v = mCurrentView;
    }

    // Has to run after the death counter is updated, which it reads, and before the third-person
    // step, which uses the mShake it writes.
    UpdateCameraFeedback(*player);

    // Third person.
    const TAction& thirdPerson = intention.GetAction(eActionSetThirdPerson);
    // The request is remembered: a tick without a value keeps the last one, and it takes an
    // explicit 0 to return to first person.
    if (const float* request = thirdPerson.Get<float>()) {
        mThirdPersonRequest = *request;
    }
    float distance = mThirdPersonDistance;
    // The distance keeps the last positive request, so the fade back still has an offset to work
    // with once the request is 0.
    if (mThirdPersonRequest > 0.0f) {
        mThirdPersonDistance = mThirdPersonRequest;
        distance = mThirdPersonRequest;
    }
    if (!(distance > 0.0f)) {
        mThirdPersonFraction = 0.0f;
        p.mTarget += mShake;
        p.mUp += mShake * 3.0f;
    } else {
        float height = 0.0f, floor = 0.0f;
        ThirdPersonLift(mThirdPersonRequest, distance, &height, &floor);
        p.mEye.z += 1.0f;
        p.mTarget.z += 1.0f;
        const GVec3<float> offset = ThirdPersonOffset(p.mEye, p.mTarget, p.mUp, distance, height, floor);
        float t = 1.0f;
        if (mThirdPersonRequest == 0.0f) {
            // Fading back to first person: the offset shrinks whatever the
            // path, and ends once it is below a hundredth.
            t = 0.7f * mThirdPersonFraction;
            // From a fraction of 1 this takes thirteen ticks (0.7 to the 13th is 0.0097). The zero
            // distance then sends the next tick into the first-person branch.
            if (t < 0.01f) {
                mThirdPersonDistance = 0.0f;
            }
        } else {
            TTraceRayParameters ray;
            ray.origin = p.mEye;
            ray.ray = offset;
            ray.ignoreEntities = true;
            ray.hitCameraCollision = true;
            const TTraceRayResults wall = mLevel->GetRays().TraceRay(ray);
            t = wall.hit ? wall.fraction : 1.0f;
        }
        // The offset grows slowly and shrinks at once.
        if (mThirdPersonFraction < t) {
            t = 0.1f * t + 0.9f * mThirdPersonFraction;
        }
        mThirdPersonFraction = t;
        // The target is pushed far out along the original view before the eye moves, so the
        // shifted eye still looks at nearly the same distant point. The shake is scaled by the
        // same 100 to stay visible at that range.
        p.mTarget = p.mEye + (p.mTarget - p.mEye) * 100.0f;
        p.mEye += offset * std::max(t, mThirdPersonMinScale);
        p.mTarget += mShake * 100.0f;
        p.mUp += mShake;
    }

    // Field of view and zoom.
    if (const float* fov = intention.GetAction(eActionSetFov).Get<float>()) {
        mFovRequest = *fov / mZoom;
    }
    if (const GVec3<float>* zoom = intention.GetAction(eActionSetCameraZoom).Get<GVec3<float>>()) {
        // The lower bound keeps mZoom above zero, which matters because the field of view is
        // divided by it.
        mZoomTarget = std::max(zoom->x, 0.001f);
        mZoomSpeed = std::max(zoom->y, 0.001f);
    }
    if (mZoomTarget != mZoom) {
        // A speed of 1 closes a tenth of the gap a tick (from 1 towards 2: 1.1, then 1.19); a
        // speed of 10 or more jumps there at once.
        const float j = std::min(std::max(0.1f * mZoomSpeed, 0.001f), 1.0f);
        mZoom = mZoomTarget * j + mZoom * (1.0f - j);
    }
    // Easing only approaches its target, so the last step is snapped and the action reported done.
    // This also runs on ticks when nothing was requested.
    if (std::fabs(mZoomTarget - mZoom) < 1e-6f) {
        mZoom = mZoomTarget;
        intention.Done(eActionSetCameraZoom);
    }
    const float fovGoal = mFovRequest / mZoom;
    if (mFov != fovGoal) {
        // Closes 70 percent of the gap a tick: from 0.39 towards 0.2 the first step gives 0.257.
        // The goal uses the zoom just updated above.
        mFov = 0.3f * mFov + 0.7f * fovGoal;
    }
    if (std::fabs(fovGoal - mFov) < 1e-6f) {
        mFov = fovGoal;
        intention.Done(eActionSetFov);
    }
    p.mFov = mFov;

    if (const float* height = intention.GetAction(eActionSetCameraHeightOffset).Get<float>()) {
        mHeightTarget = *height;
        intention.Done(eActionSetCameraHeightOffset);
    }
    // In a vehicle's view VehicleFrame publishes the eye data itself, once a drawn frame.
    if (mVehicleFrame.IsEmpty()) {
        state.SetEyeData(p.mEye, p.mTarget);
    }

    // The tick history.
    mPreviousView = mCurrentView;
    // The old pose has to be saved before mCurrent is overwritten below.
    mPrevious = mCurrent;
    mCurrentView = v;
    mCurrent = p;
    mPreviousModel = mCurrentModel;
    const float w = mLevel->GetGameParams().mWeaponInertia;
    // The weight w belongs to the old pose: 0 makes the model follow at once, and values near 1
    // make it trail far behind.
    mCurrentModel = Blend(mCurrentModel, w, v, 1.0f - w);
    // Before the first tick the history holds only defaults, so the new pose fills both entries
    // and OnFrame does not blend in from them.
    if (mTickCount == 1) {
        mPreviousView = mCurrentView;
        mPrevious = mCurrent;
    }

    if (mHeightTarget != mHeight) {
        mHeight = 0.85f * mHeight + 0.15f * mHeightTarget;
    }
    // Eased after the eye was placed, so it acts from the next tick: a crouch of 0.4 lowers the
    // eye by 0.1, then 0.175.
    mCrouchOffset = 0.25f * state.GetCrouch() + 0.75f * mCrouchOffset;
}

// Each false return empties mVehicleFrame, which hands the next OnTick back to the player's own
// view.
bool CGameCamera::VehicleFrame(CEntityImpl& player, TCameraParameters* parameters, GVec3<float>* nodePosition,
                               bool* hasNode) {
    CEntityState& state = player.mState;
    CVehicle* vehicle = SceneVehicle(state.GetVehicle());
    if (vehicle == nullptr) {
        mVehicleFrame = gfxScnFrame();
        return false;
    }
    const gfxScnFrame node = vehicle->GetCameraFrame(state.GetVehicleMeshType());
    // Cleared before the remaining exits and set again only once the node is accepted, so no stale
    // flag stays on the vehicle.
    vehicle->mCameraInUse = false;
    const IEntityController* controller = player.mController;
    const IPlayerView* view = controller != nullptr ? controller->GetPlayerView() : nullptr;
    const bool aiming = view != nullptr && view->IsAiming();
    if (node.IsEmpty()) {
        mVehicleFrame = gfxScnFrame();
        return false;
    }
    *nodePosition = node.GetTransform().GetTranslation();
    *hasNode = true;
    // The node's position has already been reported, so OnFrame can start a third-person view from
    // it even when this test refuses the node.
    if (!(vehicle->mStatic || vehicle->mAlwaysUseCamera || aiming)) {
        mVehicleFrame = gfxScnFrame();
        return false;
    }
    vehicle->mCameraInUse = true;
    GMat3x4<float> m = node.GetTransform();
    const gfxScnFrame body = vehicle->GetBodyFrame();
    const GVec3<float> base = body.IsEmpty() ? GVec3<float>(0.0f, 0.0f, 0.0f) : body.GetTransform().GetTranslation();
    // The smoothing works on the position relative to the vehicle's body, and the base is added
    // back afterwards. Without this the camera would trail behind a moving vehicle.
    m.SetTranslation(m.GetTranslation() - base);
    // A node not used on the last frame starts from its own pose, so the view does not glide over
    // from an older one.
    if (mVehicleFrame.Get() != node.Get()) {
        mVehicleFrame = node;
        mVehicleCamera = m;
    } else {
        const float g = vehicle->mCameraInertia;
        m = Blend(m, 1.0f - g, mVehicleCamera, g);
        mVehicleCamera = m;
    }
    m.SetTranslation(m.GetTranslation() + base);
    parameters->mEye = m.GetTranslation();
    parameters->mTarget = parameters->mEye - Column(m, 1) + mShake;
    parameters->mUp = GVec3<float>(0.0f, 0.0f, 1.0f);
    state.SetEyeData(parameters->mEye, parameters->mTarget);
    return true;
}

void CGameCamera::OnFrame(TCameraParameters* parameters, float x) {
    parameters->mEye = GVec3<float>(0.0f, 0.0f, 0.0f);
    parameters->mTarget = GVec3<float>(0.0f, 1.0f, 0.0f);
    parameters->mUp = GVec3<float>(0.0f, 0.0f, 1.0f);
    // Set before VehicleFrame, which fills in the eye, target and up vector but leaves the field
    // of view alone.
    parameters->mFov = mCurrent.mFov;
    CEntityImpl* player = mLevel != nullptr ? mLevel->GetPlayerEntity() : nullptr;
    if (player == nullptr) {
        return;
    }
    const float b = 1.0f - x;
    GVec3<float> node(0.0f, 0.0f, 0.0f);
    bool hasNode = false;
    if (VehicleFrame(*player, parameters, &node, &hasNode)) {
        return;
    }

    *parameters = mCurrent;
    // Eye and target are blended, while up vector and field of view stay those of the newest tick.
    // A fraction of 0.25 takes three quarters of the previous pose.
    parameters->mEye = mPrevious.mEye * b + mCurrent.mEye * x;
    parameters->mTarget =
        parameters->mEye + (mCurrent.mTarget - mCurrent.mEye) * x + (mPrevious.mTarget - mPrevious.mEye) * b;

    CEntityState& state = player->mState;
    // While third person is requested the eye is rebuilt from the body's present position. No ray
    // is cast here: the fraction found by the last tick limits the offset.
    if (mThirdPersonRequest > 0.0f) {
        const float distance = mThirdPersonDistance;
        float height = 0.0f, floor = 0.0f;
        ThirdPersonLift(mThirdPersonRequest, distance, &height, &floor);
        const GVec3<float> eye = state.GetPhyPosQuat().mPos + GVec3<float>(0.0f, 0.0f, 1.0f);
        const GVec3<float> offset =
            ThirdPersonOffset(eye, parameters->mTarget, parameters->mUp, distance, height, floor);
        const GVec3<float> base = hasNode ? node : eye;
        const float e = mThirdPersonFraction;
        parameters->mTarget = eye + (parameters->mTarget - eye) * 100.0f;
        // A fraction of 0 leaves the eye at the base, the vehicle's node if it has one, and 1 puts
        // it at the full offset.
        parameters->mEye = (eye + offset) * e + base * (1.0f - e);
        parameters->mTarget += mShake * 100.0f;
        parameters->mUp += mShake;
        state.SetEyeData(parameters->mEye, parameters->mTarget);
    }

    // The first-person model follows the lagging view.
    const gfxScnObj& model = state.GetMainObject();
    if (!model.IsEmpty() && state.GetVehicle() == nullptr) {
        GMat3x4<float> world = Blend(mPreviousModel, b, mCurrentModel, x);
        // The translation comes from the view without lag, so the model trails only in its turning
        // and stays attached to the eye.
        world.SetTranslation(mPreviousView.GetTranslation() * b + mCurrentView.GetTranslation() * x);
        const GVec3<float> meshPosition = state.GetMeshPosition() + GVec3<float>(0.0f, 0.0f, mHeight);
        const GMat3x4<float> local = Yaw2Quat(kPi).ToMat3x4(meshPosition);
        GMat3x4<float> pose;
        gla::Mul_Mat3x4_Mat3x4(pose, world, local, false);
        model.GetFrame().SetTransform(pose);
        // Keeps the physics position and replaces only the orientation, so the body faces the way
        // the model does.
        state.SetPhyPosQuat(GPosQuat<float>(state.GetPhyPosQuat().mPos, Matrix2Quat(pose)));
    }
}

}  // namespace GR4
}  // namespace vdl
