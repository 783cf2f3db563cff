/*
 * Keeps the latest player and ally shots and the tick's projectile impacts, and turns them into
 * sounds heard by enemies. Generate first clears what entities heard, then gathers the sources as
 * two sets of flags, one for the player and one for the ally, and runs Check on each fit listener
 * for each set that is not empty. Impacts are dropped after one pass, whereas a shot stays and is
 * heard again at each Generate until another replaces it or ResetShots forgets it. Distances are
 * compared squared throughout, which saves the roots.
 */
#include "level/CLevelHearing.h"

#include <algorithm>

#include "entity/CEntityImpl.h"
#include "scene/CWeaponLibrary.h"
#include "stages/CStageMap.h"

namespace vdl {
namespace GR4 {

// Picks which parts of a shot make noise: guns at the muzzle, at the point hit and along the path,
// a rocket only where it is fired, an explosion only at its end point. Any other class is silent.
uint8_t GetShotSoundFlags(int32_t weaponClass) {
    switch (weaponClass) {
        case eWeaponClassPistol:
        case eWeaponClassAssault:
        case eWeaponClassAssaultHeavy:
        case eWeaponClassSniper:
        case eWeaponClassShotgun:
            return eSoundShooter | eSoundTarget | eSoundBulletPath;
        case eWeaponClassRocket:
            return eSoundShooter;
        case eWeaponClassExplosion:
            return eSoundExplosion;
        default:
            return 0;
    }
}

namespace {

float DistanceSq(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return Dot(d, d);
}

// Squared distance from p to the segment a-b.
float SegmentDistanceSq(const GVec3<float>& p, const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> ab = b - a;
    const float length = Dot(ab, ab);
    // Clamped so that the nearest point stays on the segment: with a at 0, b at 10 and p at 12 on
    // one axis, 120 / 100 is cut to 1 and the result is 4. A segment of no length counts as the
    // point a and avoids a division by zero.
    const float t = length > 0.0f ? std::min(1.0f, std::max(0.0f, Dot(p - a, ab) / length)) : 0.0f;
    return DistanceSq(p, a + ab * t);
}

}  // namespace

void CLevelHearing::RecordShot(EEntityType shooter, const GVec3<float>& from, const GVec3<float>& to,
                               const TEntityName& weapon) {
    TEntityShot* record = nullptr;
    if (shooter == eEntityPlayer || shooter == eEntityPlayerProjectile) {
        record = &mPlayerShot;
    } else if (shooter == eEntityAlly) {
        record = &mAllyShot;
    }
    const int32_t index = mWeapons != nullptr ? mWeapons->GetWeaponTemplateIndex(weapon) : -1;
    // Tested before anything is written, so another kind of shooter or an unknown weapon leaves
    // the previous shot whole.
    if (record == nullptr || index < 0) {
        return;
    }
    record->from = from;
    record->to = to;
    record->weaponIndex = index;
    record->shooterType = shooter;
}

void CLevelHearing::RecordProjectileSound(const TEntityName& name, const GVec3<float>& position, float radius) {
    // Squared once here for the compare in Check: a radius of 5 is kept as 25.
    mProjectileSounds.push_back(TProjectileSound{name, position, radius * radius});
}

uint8_t CLevelHearing::FlagsOfShot(const TEntityShot& shot) const {
    if (shot.weaponIndex == -1 || mWeapons == nullptr) {
        return 0;
    }
    const dtl::CRefPtr<CWeapon> weapon = mWeapons->CreateWeapon(shot.weaponIndex);
    return weapon ? GetShotSoundFlags(weapon->mClass) : 0;
}

void CLevelHearing::ResetShots() {
    // The index alone marks a record as empty; the old positions stay but FlagsOfShot then yields
    // 0.
    mPlayerShot.weaponIndex = -1;
    mAllyShot.weaponIndex = -1;
}

void CLevelHearing::Generate(CEntityImpl* list, const CEntityImpl* player, const CStageMap& stages) {
    for (CEntityImpl* entity = list; entity != nullptr; entity = entity->mNext) {
        // Done for the whole list and ahead of the early return, or a silent tick would leave the
        // last tick's sounds in place.
        entity->mState.ClearSoundsHeard();
    }
    uint8_t playerFlags = FlagsOfShot(mPlayerShot);
    const uint8_t allyFlags = FlagsOfShot(mAllyShot);
    if (player != nullptr) {
        if (player->mState.GetMovedDistance() > 0.0f) {
            playerFlags |= player->mState.GetCrouch() > 0.0f ? eSoundCrouchedSteps : eSoundSteps;
        }
    }
    if (!mProjectileSounds.empty()) {
        // Impacts travel with the player's flags, so they are heard even when the player has
        // neither moved nor fired, or is null.
        playerFlags |= eSoundProjectiles;
    }
    // Waiting impacts have set a flag above, so this return never skips the clearing of a filled
    // list.
    if (playerFlags == 0 && allyFlags == 0) {
        return;
    }
    for (CEntityImpl* entity = list; entity != nullptr; entity = entity->mNext) {
        // The test for stage -1 must come before the stage lookup, which takes the stage as its
        // argument.
        if (entity->mType != eEntityEnemy || entity->mState.GetLife() <= 0.0f ||
            entity->mState.GetAlertness() == eAlertnessSleeping || entity->mStage == -1 ||
            stages.GetStageAlertness(entity->mStage) < eAlertnessAwake) {
            continue;
        }
        if (playerFlags != 0) {
            Check(playerFlags, mPlayerShot, player, *entity);
        }
        // Shot flags alone reach this call, so steps and impacts are not added a second time.
        if (allyFlags != 0) {
            Check(allyFlags, mAllyShot, player, *entity);
        }
    }
    // Every listener of the tick has heard the impacts.
    mProjectileSounds.clear();
}

void CLevelHearing::Check(uint8_t flags, const TEntityShot& shot, const CEntityImpl* player,
                          CEntityImpl& listener) const {
    CEntityState& state = listener.mState;
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    const float hearing = state.GetHearingRange();
    const dtl::CRefPtr<CWeapon> weapon =
        shot.weaponIndex != -1 && mWeapons != nullptr ? mWeapons->CreateWeapon(shot.weaponIndex) : dtl::CRefPtr<CWeapon>();
    const float volume = weapon ? weapon->mHearingVolume : 1.0f;

    if ((flags & (eSoundSteps | eSoundCrouchedSteps)) != 0 && player != nullptr) {
        const GVec3<float> steps = player->mState.GetPhyPosQuat().mPos;
        const float distanceSq = DistanceSq(position, steps);
        // Steps carry half the hearing range, whatever the weapon: with a range of 20 they are
        // heard closer than 10, that is below 100 squared.
        if (distanceSq < hearing * 0.5f * hearing * 0.5f) {
            if ((flags & eSoundSteps) != 0) {
                state.AddSoundHeard(eAISoundPlayerStep, steps, distanceSq, eWeaponClassNone);
            }
            if ((flags & eSoundCrouchedSteps) != 0) {
                state.AddSoundHeard(eAISoundPlayerStepCrouch, steps, distanceSq, eWeaponClassNone);
            }
        }
    }
    if ((flags & eSoundProjectiles) != 0) {
        const TProjectileSound* nearest = nullptr;
        float nearestSq = 0.0f;
        for (const TProjectileSound& sound : mProjectileSounds) {
            const float d = DistanceSq(position, sound.position);
            // Each impact is judged by its own radius, not by the listener's hearing. Only the
            // nearest one in reach is passed on; on a tie the first recorded wins.
            if (d <= sound.radiusSquared && (nearest == nullptr || d < nearestSq)) {
                nearest = &sound;
                nearestSq = d;
            }
        }
        if (nearest != nullptr) {
            state.AddSoundHeard(eAISoundPlayerProjectile, nearest->position, nearestSq, eWeaponClassNone);
        }
    }
    if ((flags & (eSoundShooter | eSoundTarget | eSoundBulletPath | eSoundExplosion)) == 0) {
        return;
    }
    const float noSound = 1e15f;
    // The weapon's volume scales the hearing range: 0.5 with a range of 40 gives 20, compared as
    // 400.
    const float audible = volume * hearing;
    const float audibleSq = audible * audible;
    // From here on the smallest squared distance among the audible parts is kept, so one shot adds
    // at most one sound to a listener.
    float kept = noSound;
    if ((flags & eSoundShooter) != 0) {
        const float d = DistanceSq(position, shot.from);
        if (d <= audibleSq && d <= kept) {
            kept = d;
        }
    }
    if ((flags & eSoundTarget) != 0) {
        const float d = DistanceSq(position, shot.to);
        if (d <= audibleSq && d < kept) {
            kept = d;
        }
    }
    if ((flags & eSoundBulletPath) != 0) {
        const float d = SegmentDistanceSq(position, shot.from, shot.to);
        if (d <= audibleSq && d < kept) {
            kept = d;
        }
    }
    if ((flags & eSoundExplosion) != 0 && weapon) {
        const float d = DistanceSq(position, shot.to);
        // The blast's reach is added to twice the audible distance: a maximum distance of 10 and
        // an audible 20 give 50.
        const float reach = (shot.shooterType != eEntityPlayer ? weapon->mMaxDistance : weapon->mMaxDistancePlayer) +
                            2.0f * audible;
        if (d < kept && d <= reach * reach) {
            kept = d;
        }
    }
    if (kept < noSound) {
        const bool player = shot.shooterType == eEntityPlayer || shot.shooterType == eEntityPlayerProjectile;
        // The place passed on is where the shot came from, even if another part was nearer. With
        // an audible distance of 20, a bullet passing 3 away from a shooter 50 away is heard with
        // 9 as its squared distance, yet points to the shooter.
        state.AddSoundHeard(player ? eAISoundPlayerShoot : eAISoundAllyShoot, shot.from, kept,
                            weapon ? weapon->mClass : int32_t(eWeaponClassNone));
    }
}

}  // namespace GR4
}  // namespace vdl
