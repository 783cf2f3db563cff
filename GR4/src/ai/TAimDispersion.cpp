/*
 * Two ways of making an AI miss, sharing one set of calls around a shooting sequence. Create picks
 * a model by its type name and fills it through Load. A burst draws one offset in PreShoot,
 * UpdateTargetPosition adds what is left of it to the aimed point, and PostShoot shrinks it. A
 * progressive model draws a new error at each UpdateTargetPosition, from a range that PostShoot
 * moves in equal steps from the initial pair to the final one; its Load must succeed first, since
 * it sets the steps and their count.
 */
#include "ai/TAimDispersion.h"

#include <cmath>

#include "ai/AIData.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityImpl.h"
#include "entity/IAnimator.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr float kDegreesToRadians = 0.017453294f;
constexpr int32_t kTicksPerSecond = 30;

// Leaves the pair as it was when the cell is not a plain array, so a missing key keeps the
// caller's defaults.
void ReadPair(const res::CResLock& cell, float out[2], const char* key) {
    if (cell.GetCell() == nullptr || !cell.GetCell()->IsPlainArray()) {
        return;
    }
    out[0] = ReadAIReal(cell[0u], out[0], -1.0e6f, 1.0e6f, key);
    out[1] = ReadAIReal(cell[1u], out[1], -1.0e6f, 1.0e6f, key);
}

float Distance(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Whether the entity holds a rifle or a pistol in its current slot, outside
// the second weapon's animation mode.
bool CanBurst(const CEntityAwareness& awareness) {
    const CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr || weapon->mClass < eWeaponClassPistol || weapon->mClass > eWeaponClassAssaultHeavy) {
        return false;
    }
    const CEntityImpl* entity = state.GetEntity();
    IEntityPuppeteer* puppeteer = entity != nullptr ? entity->GetAnimator() : nullptr;
    const IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
    return animator != nullptr && !animator->IsModeSet(TEntityName("mode_weapon2"));
}

}  // namespace

std::unique_ptr<TAimDispersion> TAimDispersion::Create(const res::CResLock& dispersion) {
    const TEntityName type = ReadStrId(dispersion(TEntityName("type")), TEntityName());
    std::unique_ptr<TAimDispersion> model;
    if (type == TEntityName("burst")) {
        model.reset(new TAimDispersion_Burst());
    } else if (type == TEntityName("progressive")) {
        model.reset(new TAimDispersion_Progressive());
    } else {
        AIReport("the aim dispersion type \"%s\" is neither burst nor progressive", type.GetText());
        return nullptr;
    }
    if (!model->Load(dispersion)) {
        return nullptr;
    }
    return model;
}

std::unique_ptr<TAimDispersion> TAimDispersion::CreateDefault(int32_t type) {
    std::unique_ptr<TAimDispersion> model;
    if (type == eAimDispersionBurst) {
        model.reset(new TAimDispersion_Burst());
    } else if (type == eAimDispersionProgressive) {
        model.reset(new TAimDispersion_Progressive());
    } else {
        return nullptr;
    }
    if (!model->Load(res::CResLock())) {
        return nullptr;
    }
    return model;
}

bool TAimDispersion_Burst::Load(const res::CResLock& dispersion) {
    mMinDistance = ReadAIReal(dispersion(TEntityName("min_distance")), 7.0f, 0.0f, 1.0e6f, "min_distance");
    mAngle = ReadAIReal(dispersion(TEntityName("angle")), 45.0f, 0.0f, 360.0f, "angle") * kDegreesToRadians;
    return true;
}

// Clears the old offset first, so each early return leaves a sequence without one.
void TAimDispersion_Burst::PreShoot(CEntityAwareness& awareness) {
    mProgress = 0.0f;
    mOffset = GVec3<float>(0.0f, 0.0f, 0.0f);
    const CEntity target = awareness.GetTarget();
    if (!target || !CanBurst(awareness)) {
        return;
    }
    const CEntityState& targetState = target.GetState();
    const GVec3<float> at = targetState.GetPhyPosQuat().mPos;
    const float d = Distance(awareness.GetState().GetPhyPosQuat().mPos, at);
    if (!(d > mMinDistance)) {
        return;
    }
    GVec3<float> facing = targetState.GetLookAt(false) - at;
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y + facing.z * facing.z);
    facing = length > 0.0f ? facing * (1.0f / length) : GVec3<float>(0.0f, 0.0f, 0.0f);
    numeric::CAdditiveRandom& random = LogicRandom(awareness.GetLevel());
    const GVec3<float> turned = Yaw2Quat(RandomReal(random, -mAngle, mAngle)).Rotate(facing);
    // The start point moves out with distance: with a minimum of 7 and a target 17 away, a is 2
    // and the offset is 2 to 4 long before its height is replaced.
    const float a = (d - mMinDistance) * 0.2f;
    mOffset = turned * RandomReal(random, a, 2.0f * a);
    // Set after the scaling, so the height comes from the floor and not from where the target
    // looks.
    mOffset.z = -targetState.GetPhy2Floor();
    mProgress = 1.0f;
    // The bounds are 7 and 30, as 7.5 is cut to 7, so the offset is gone after some 7 to 30
    // counted shots.
    mStep = -1.0f / RandomReal(random, float(int32_t(kTicksPerSecond * 0.25f)), float(kTicksPerSecond));
}

void TAimDispersion_Burst::UpdateTargetPosition(CEntityAwareness&, GVec3<float>& point) {
    if (mProgress > 0.0f) {
        point = point + mOffset * mProgress;
    }
}

// Only ticks with a non-zero shot result count. With a step of -0.1, five of them leave half the
// offset.
void TAimDispersion_Burst::PostShoot(CEntityAwareness& awareness) {
    if (awareness.GetLastShotResult() != 0 && mProgress > 0.0f) {
        mProgress += mStep;
        if (mProgress < 0.0f) {
            mProgress = 0.0f;
        }
    }
}

bool TAimDispersion_Progressive::Load(const res::CResLock& dispersion) {
    ReadPair(dispersion(TEntityName("initial_dispersion")), mInitial, "initial_dispersion");
    ReadPair(dispersion(TEntityName("final_dispersion")), mFinal, "final_dispersion");
    // A fraction is cut off. A count of 0 is not the -1 that stands for no count, so the time is
    // then not read and the load fails.
    mShots = int32_t(ReadAIReal(dispersion(TEntityName("num_shoots")), -1.0f, -1.0f, float(kMaxAICount), "num_shoots"));
    mTicks = -1;
    if (mShots == -1) {
        const res::CResLock time = dispersion(TEntityName("time"));
        const float seconds = time.IsOk() ? ReadReal(time, -1.0f) : -1.0f;
        mTicks = seconds < 0.0f ? -1 : AISecondsToTicks(seconds, "time");
    }
    if (mShots < 1 && mTicks < 1) {
        AIReport("a progressive aim dispersion needs \"num_shoots\" or \"time\" of 1 or more");
        return false;
    }
    // At least 1 after the check above, so nothing is divided by zero. From 0.1 to 0.02 over 4
    // shots, the lower bound moves by -0.02 a shot.
    const float steps = float(Steps());
    mStepMin = (mFinal[0] - mInitial[0]) / steps;
    mStepMax = (mFinal[1] - mInitial[1]) / steps;
    Restart();
    return true;
}

void TAimDispersion_Progressive::Restart() {
    mCurrent[0] = mInitial[0];
    mCurrent[1] = mInitial[1];
    mRemaining = Steps();
}

// Hearing the same name again keeps the progress made; a new name goes back to the initial range.
void TAimDispersion_Progressive::TargetAcquired(const TEntityName& name) {
    if (name != mTarget) {
        Restart();
        mTarget = name;
    }
}

void TAimDispersion_Progressive::TargetLost(const TEntityName& name) {
    if (name == mTarget) {
        Restart();
    }
    mTarget = TEntityName();
}

void TAimDispersion_Progressive::UpdateTargetPosition(CEntityAwareness& awareness, GVec3<float>& point) {
    numeric::CAdditiveRandom& random = LogicRandom(awareness.GetLevel());
    // Three bits choose the signs and the range gives only the sizes, so a lower bound above 0
    // keeps each axis off the exact point. The draws are separate statements because the order of
    // function arguments is not fixed.
    const uint32_t k = RandomUnsigned(random, 0, 7);
    float ex = RandomReal(random, mCurrent[0], mCurrent[1]);
    float ey = RandomReal(random, mCurrent[0], mCurrent[1]);
    float ez = RandomReal(random, mCurrent[0], mCurrent[1]);
    if ((k & 1u) == 0) ex = -ex;
    if ((k & 2u) == 0) ey = -ey;
    if ((k & 4u) == 0) ez = -ez;
    const float d = Distance(awareness.GetState().GetPhyPosQuat().mPos, point);
    point = point + GVec3<float>(ex, ey, ez) * d;
}

void TAimDispersion_Progressive::PostShoot(CEntityAwareness& awareness) {
    // With a shot count, ticks without a shot result are skipped; with a time, each call counts as
    // one tick.
    if (mRemaining <= 0 || (mShots >= 1 && awareness.GetLastShotResult() == 0)) {
        return;
    }
    --mRemaining;
    mCurrent[0] += mStepMin;
    mCurrent[1] += mStepMax;
    // The last step copies the final pair, so rounding in the added steps does not stay in the
    // range.
    if (mRemaining <= 0) {
        mCurrent[0] = mFinal[0];
        mCurrent[1] = mFinal[1];
    }
}

}  // namespace GR4
}  // namespace vdl
