// The vehicle's effects besides the engine sound: the spinning cannon, damage
// and fire smoke, dust behind the tracks and the driver's death.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "scene/CFXManager.h"
#include "scene/CVehicle.h"
#include "scene/ISceneEntityLevel.h"
#include "utils/GameMath.h"
#include "VdlExt/game/CParticleSystem.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

// The three steps stand apart: an empty effect name, no level or no entity skips only the death
// effect, while the request to leave and the silencing of the engine go ahead without it.
void CVehicle::OnAIDeath(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mLeaveVehicleOnDeath) {
        intention.AddAction(eActionLeaveVehicle);
    }
    if (!mDeathFx.IsEmpty()) {
        const IEntityLevel* level = awareness.GetLevel();
        CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
        if (fx != nullptr && awareness.GetState().GetEntity() != nullptr) {
            fx->AddLocalEffect(CEntity(awareness.GetState().GetEntity()), mDeathFx, false);
            // Where the wreck stands: its hull's body, else its driver.
            const GVec3<float> at =
                mPhyGeom != nullptr ? mPhyGeom->mPose.mPos : awareness.GetState().GetPhyPosQuat().mPos;
            std::printf("vehicle %s: death effect %s at (%.2f, %.2f, %.2f)\n", mName.GetText(), mDeathFx.GetText(),
                        at.x, at.y, at.z);
        }
    }
    SetSoundState(eSoundNone);
}

// The spin drives the meshes for whoever rides, but the sound below only for a player.
// mCannonSoundState is 0 at rest, 1 while the cannon spins fast and 2 while it runs down; a new
// shot can take it from 2 straight back to 1.
void CVehicle::UpdateCannon() {
    if (mAwareness != nullptr && mAwareness->GetLastShotResult() != 0) {
        // The speed is tested before the shot raises it, so the line is printed once as a burst
        // begins and not for each shot that keeps the cannon fast.
        if (mCannonSpinSpeed < 0.3f && mEntityState != nullptr && mEntityState->GetEntity() != nullptr) {
            std::printf("vehicle %s: cannon spins up, %s firing\n", mName.GetText(),
                        CEntity(mEntityState->GetEntity()).GetName().GetText());
        }
        mCannonSpinSpeed = 0.5f;
    }
    // Taken before the angle moves on, so the meshes show the angle reached by the previous
    // update.
    const GQuat spin = Roll2Quat(mCannonSpinAngle);
    // The speed decays by a fixed factor an update. After one shot it goes 0.5, 0.4625, 0.428 and
    // so on, is still 0.313 on the sixth update and falls to 0.290 on the seventh, which is below
    // the 0.3 that the sound is switched by.
    mCannonSpinSpeed *= 0.925f;
    mCannonSpinAngle -= mCannonSpinSpeed;
    // Every mesh set is turned, not just the current one, so the cannon's angle holds when another
    // set is shown.
    for (TMeshSet& set : mSets) {
        if (!set.mFrames[eRoleCannon].IsEmpty()) {
            set.mFrames[eRoleCannon].SetLocalRot(spin);
        }
    }
    if (mEntityState == nullptr || mEntityState->GetEntity() == nullptr) {
        return;
    }
    const CEntity entity(mEntityState->GetEntity());
    if (entity.GetType() != eEntityPlayer) {
        return;
    }
    CFXManager* fx = FX();
    const TSound* sound = nullptr;
    if (mCannonSpinSpeed >= 0.3f) {
        // The spinning sound is already started; without this return each update would remove and
        // restart it.
        if (mCannonSoundState == 1) {
            return;
        }
        mCannonSoundState = 1;
        sound = &mEngineSounds[6];
    } else if (mCannonSoundState == 1) {
        // Reached once, on the first update below 0.3, because the state leaves 1 here.
        mCannonSoundState = 2;
        sound = &mEngineSounds[7];
    } else {
        // The run-down sound has played out: forget its id and go back to rest. Until then the id
        // is kept, so that a new burst can cut the sound off.
        if (mCannonSoundState == 2 && mCannonEffect != -1 && fx != nullptr &&
            !fx->EffectExist(uint32_t(mCannonEffect))) {
            mCannonSoundState = 0;
            mCannonEffect = -1;
        }
        return;
    }
    if (fx == nullptr) {
        return;
    }
    // One id is kept for both sounds, so the old one has to end before the new one takes its
    // place.
    if (mCannonEffect != -1) {
        fx->RemoveEffect(uint32_t(mCannonEffect), 0.0f, false);
    }
    const uint32_t id = fx->AddLocalEffect(entity, sound->mName, false);
    // AddLocalEffect's 0 is turned into -1, the mark for no effect that the tests above look for.
    mCannonEffect = id != 0 ? int32_t(id) : -1;
}

// Starts the smoke and fire effects that UpdateDamageEffects then moves, ends and forgets. The
// suspension's jolt is separate and needs no effects manager.
void CVehicle::SetDamageFX(float life, float damage, const GVec3<float>& direction) {
    CFXManager* fx = FX();
    if (mEntityState != nullptr && fx != nullptr) {
        // The table holds references to the members, so an id written through an entry stays in
        // the vehicle after the call.
        const struct {
            float threshold;
            const TEntityName& name;
            ERole helper;
            uint32_t& effect;
        } kinds[] = {{mDamageLife, mDamageFX, eRoleDamageHelper, mDamageEffect},
                     {mFireDamageLife, mFireDamageFX, eRoleFireHelper, mFireEffect}};
        for (const auto& kind : kinds) {
            // An id other than 0 means the effect was already started, so further hits do not
            // stack a second one. The two thresholds are tested separately, and one hit can start
            // both effects.
            if (!(life < kind.threshold) || kind.effect != 0) {
                continue;
            }
            const gfxScnFrame frame = GetCurrentSet().mFrames[kind.helper];
            // Without a helper in the current mesh set the effect starts at the entity's position.
            const GVec3<float> at = frame.IsEmpty() ? mEntityState->GetPhyPosQuat().mPos : frame.GetPos();
            kind.effect = fx->AddLocalEffect(at, kind.name, false);
            fx->SetLocalParticleSystem(kind.effect, true);
            std::printf("vehicle %s: damage effect %s at (%.2f, %.2f, %.2f), life %.1f\n", mName.GetText(),
                        kind.name.GetText(), at.x, at.y, at.z, life);
        }
    }
    // The follower is pushed against the given direction, with a random spread, and scaled by the
    // damage: with mSuspensionDamaged at 2, a damage of 10 gives a factor of 2 * 0.05 * 10 = 1.
    // While a reset is pending the push is left out.
    if (!mSuspensionResetPending && damage > 0.0f && mSuspensionDamaged > 0.0f) {
        // The suspension's jolt is a look: the level's effects draw it.
        const CEntityImpl* entity = mEntityState != nullptr ? mEntityState->GetEntity() : nullptr;
        const GVec3<float> push = RandomHemisphereVector(EffectsRandom(entity != nullptr ? entity->mLevel : nullptr),
                                                         direction * -1.0f, 0.5f);
        mSuspensionFollower = mSuspensionFollower + push * (mSuspensionDamaged * 0.05f * damage);
    }
}

void CVehicle::UpdateDamageEffects() {
    CFXManager* fx = FX();
    if (mEntityState == nullptr || fx == nullptr) {
        return;
    }
    const struct {
        float threshold;
        ERole helper;
        uint32_t& effect;
    } kinds[] = {{mDamageLife, eRoleDamageHelper, mDamageEffect}, {mFireDamageLife, eRoleFireHelper, mFireEffect}};
    std::vector<uint32_t> children;
    for (const auto& kind : kinds) {
        // Ids of effects that ended by themselves are passed over here and cleared by the loop at
        // the end.
        if (kind.effect == 0 || !fx->EffectExist(kind.effect)) {
            continue;
        }
        // Healed: the smoke fades out, still following its helper.
        if (mEntityState->GetLife() >= kind.threshold) {
            fx->RemoveEffect(kind.effect, 5000.0f, true);
        }
        const gfxScnFrame frame = GetCurrentSet().mFrames[kind.helper];
        // Without a helper to follow, the effect stays where it was last put.
        if (frame.IsEmpty()) {
            continue;
        }
        const GVec3<float> at = frame.GetPos();
        fx->SetEffectPosition(kind.effect, at);
        children.clear();
        fx->GetChildEffects(kind.effect, children);
        // The child effects are placed one by one at the same point as their parent.
        for (uint32_t child : children) {
            fx->SetEffectPosition(child, at);
        }
    }
    // Runs after the removals above, so it also catches an effect that ended during this call.
    // Back at 0, the id lets SetDamageFX start the effect anew at the next hit below the
    // threshold.
    for (const auto& kind : kinds) {
        if (kind.effect != 0 && !fx->EffectExist(kind.effect)) {
            kind.effect = 0;
        }
    }
}

// Keeps one dust effect per helper of the current mesh set: mMovementEffects[i] belongs to
// mHelpers[i], so the order of both lists must agree.
void CVehicle::UpdateMovementEffects() {
    CFXManager* fx = FX();
    if (fx == nullptr) {
        return;
    }
    // A static, riderless or dead vehicle raises no dust. The ids stay in the list, and the
    // existence test below replaces the ended ones if the vehicle moves again.
    if (mStatic || mEntityState == nullptr || !(mEntityState->GetLife() > 0.0f)) {
        for (int32_t id : mMovementEffects) {
            fx->RemoveEffect(uint32_t(id), 2000.0f, true);
        }
        return;
    }
    const std::vector<gfxScnFrame>& helpers = GetCurrentSet().mHelpers;
    for (size_t i = 0; i < helpers.size(); ++i) {
        const GVec3<float> at = helpers[i].GetPos();
        // Grows the list up to this helper's index, which also covers a switch to a mesh set with
        // more helpers.
        while (mMovementEffects.size() <= i) {
            mMovementEffects.push_back(int32_t(fx->AddLocalEffect(at, mMovementEffect, false)));
        }
        if (!fx->EffectExist(uint32_t(mMovementEffects[i]))) {
            mMovementEffects[i] = int32_t(fx->AddLocalEffect(at, mMovementEffect, false));
        }
        const uint32_t id = uint32_t(mMovementEffects[i]);
        fx->SetEffectPosition(id, at);
        if (CParticleSystem* particles = fx->GetEffectParticleSystem(id)) {
            GVec3<float> stream = Yaw2Direction(mHeadingYaw);
            // Dust streams away from the motion: against the heading when driving forward, along
            // it when reversing or standing.
            if (mCurrentSpeed > 0.0f) {
                stream = stream * -1.0f;
            }
            particles->mEmitterDirection = stream;
            // The dust thickens with the speed, full at "max_speed".
            particles->mEmissionRateFactor =
                mMaxSpeed > 0.0f ? std::min(std::fabs(mEntityState->GetMovedDistance() / mMaxSpeed), 1.0f) : 0.0f;
        }
    }
}

}  // namespace GR4
}  // namespace vdl
