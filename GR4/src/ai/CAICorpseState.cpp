/*
 * Takes a dead soldier from death to removal, with mPhase carrying the progress between updates.
 * Dying picks and starts the animation in one update; falling waits for physics mode 0 and drops
 * the weapons once the animation has ended; lying counts the ticks the body spends outside the
 * player's view and then asks for its destruction. A suitable death area decides the pose and
 * animation by itself; otherwise the received damage chooses the animation mode.
 */
#include "ai/CAICorpseState.h"

#include <cmath>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "entity/IAnimator.h"
#include "scene/IEntityMaker.h"
#include "logic/CLogicMap.h"
#include "utils/GameMath.h"
#include "progress/CAchievementsProvider.h"
#include "scene/CVehicle.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

namespace {

// Weights are relative and need not add up to 1: six entries of 0.25 total 1.5, which gives each
// one chance in six.
const CAICorpseState::TDeathMode kNormalDeaths[] = {
    {"mode_death_weak_front", 0.25f},   {"mode_death_normal", 0.25f},       {"mode_death_variation_02", 0.25f},
    {"mode_death_variation_03", 0.25f}, {"mode_death_variation_04", 0.25f}, {"mode_death_variation_05", 0.25f},
};
const CAICorpseState::TDeathMode kRunningDeaths[] = {
    {"mode_death_explosion_front", 0.25f}, {"mode_death_explosion_over_back", 0.25f},
    {"mode_death_shotgun", 0.25f},         {"mode_death_running", 0.25f},
    {"mode_death_variation_01", 0.25f},    {"mode_death_variation_02", 0.25f},
    {"mode_death_variation_03", 0.25f},    {"mode_death_variation_04", 0.25f},
    {"mode_death_variation_05", 0.25f},
};
// Out of a total of 0.75 the first entry has one chance in three and the second two in three.
const CAICorpseState::TDeathMode kHeadShotDeaths[] = {
    {"mode_death_headshot", 0.25f},
    {"mode_death_headshot_front", 0.5f},
};

template <size_t N>
const char* Pick(const CAICorpseState::TDeathMode (&modes)[N], numeric::CAdditiveRandom& random) {
    return CAICorpseState::PickDeathMode(modes, uint32_t(N), random);
}

// Achievement of a knife kill from behind.
constexpr uint32_t kKnifeAchievement = 25;

// A zero vector has no direction to normalise, which happens when the look-at point coincides with
// the position.
GVec3<float> UnitOr(const GVec3<float>& v, const GVec3<float>& fallback) {
    return Dot(v, v) > 0.0f ? Normalize(v) : fallback;
}

}  // namespace

// Draws a number up to the total weight and walks the list, subtracting each weight passed. With
// weights 0.25 and 0.5, a draw of 0.4 passes the first, becomes 0.15 and picks the second.
const char* CAICorpseState::PickDeathMode(const TDeathMode* modes, uint32_t count,
                                          numeric::CAdditiveRandom& random) {
    if (count == 0) {
        return "";
    }
    float total = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        total += modes[i].mWeight;
    }
    float r = RandomReal(random, 0.0f, total);
    for (uint32_t i = 0; i < count; ++i) {
        if (r < modes[i].mWeight) {
            return modes[i].mName;
        }
        r -= modes[i].mWeight;
    }
    // Reached when the draw equals the total, when rounding leaves a remainder past the last
    // entry, or when the weights are all zero.
    return modes[0].mName;
}

void CAICorpseState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    switch (mPhase) {
        case eDying:
            Die(awareness, intention);
            break;
        case eFalling: {
            intention.Done(eActionLookAt);
            const IAnimator* animator = Animator(awareness);
            // The weapons are held until the animation has ended, and a soldier in a vehicle does
            // not drop them here.
            if (animator != nullptr && animator->HasAnimationEnded() && awareness.HasWeapons() &&
                !state.IsInVehicle()) {
                CEntityImpl* entity = state.GetEntity();
                MakerOf(entity->mLevel).DropWeapons(CEntity(entity), false, -1);
            }
            // Tested after the drop, so an update that finds both the ended animation and mode 0
            // still drops the weapons before the phase moves on.
            if (state.GetPhysicsMode() == 0) {
                mHiddenTicks = 0;
                mPhase = eLying;
            }
            break;
        }
        case eLying: {
            const CEntity player = Player(awareness);
            // Without a player the count stands still and the body stays.
            if (!player) {
                break;
            }
            const CEntityState& viewer = player.GetState();
            const GVec3<float> eye = viewer.GetPhyPosQuat().mPos;
            const GVec3<float> view = viewer.GetLookAt(false) - eye;
            const GVec3<float> toBody = state.GetPhyPosQuat().mPos - eye;
            // A cosine shrinks as its angle grows, so a value not below the limit lies within the
            // view cone. Only direction counts: a body behind a wall is still seen. If either
            // vector has no length, the body counts as hidden.
            const bool seen = Dot(view, view) > 0.0f && Dot(toBody, toBody) > 0.0f &&
                              !(Dot(Normalize(view), Normalize(toBody)) < COS_DISAPPEAR_ANGLE);
            // One glimpse restarts the count, so the hidden ticks must be consecutive; removal
            // comes on the first tick past TIME_TO_DISAPPEAR.
            if (seen) {
                mHiddenTicks = 0;
            } else if (++mHiddenTicks > TIME_TO_DISAPPEAR) {
                intention.AddAction(eActionDestroy);
                // This phase falls to the default case, so the destruction is requested only once.
                mPhase = eRemoved;
            }
            break;
        }
        default:
            break;
    }
}

void CAICorpseState::Die(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    // Drops the move and look requests left from life; a look-at may be posted again below.
    intention.Done(eActionMoveTo);
    intention.Done(eActionLookAt);
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    const GVec3<float> facing = UnitOr(state.GetLookAt(false) - position, state.GetForward());
    const IEntityLevel* level = Level(awareness);
    CLogicMap* map = LogicMap(awareness);
    if (TArea* cover = awareness.GetCurrentArea(AREA_COVER)) {
        CLogicMap::NotifyAIDeath(cover, level != nullptr ? level->GetElapsedTicks() : 0);
    }
    if (map != nullptr) {
        const CLogicMap::TDeathAnimationArea* place = map->GetDeathArea(position, nullptr);
        // The angle is pi/6, so the area is used only by a soldier facing within 30 degrees of its
        // x axis.
        if (place != nullptr && place->area != nullptr && SameDirection(facing, place->area->axisX, 0.5235988f)) {
            const TArea& area = *place->area;
            GVec3<float> fall = position;
            // Places the body along its facing, 0.666 short of the area's half extent: a half
            // extent of 2 puts it 1.334 from the area's position for a level facing of length 1.
            // The z coordinate is kept.
            fall.x = area.pose.mPos.x + facing.x * (area.halfExtents.x - 0.666f);
            fall.y = area.pose.mPos.y + facing.y * (area.halfExtents.x - 0.666f);
            PostPoint(intention, eActionTeleport, fall);
            PlayAnimation(intention, place->animationName);
            intention.AddAction(eActionSetPhysicsMode).mPayload = 2u | kPhysicsModeStayDisabled;
            PostPoint(intention, eActionLookAt, fall + facing);
            mPhase = eFalling;
            // A death in an area ends here, without a mode chosen from the damage, the notice to a
            // vehicle or the plain death animation.
            return;
        }
    }
    const TDamageReceived& damage = state.GetDamageReceived();
    const GVec3<float> fromSource = position - damage.mSource;
    // A source at the body's own position gives no direction, so no mode is chosen and just the
    // plain animation plays.
    if (damage.mValid && Dot(fromSource, fromSource) > 0.0f) {
        const GVec3<float> d = Normalize(fromSource);
        const IAnimator* animator = Animator(awareness);
        const char* mode = "";
        switch (damage.mWeaponClass) {
            case eWeaponClassExplosion:
                // The limit is pi/2, and d points away from the blast. With the source at x 0 and
                // the body at x 5, a soldier facing the source gets the front mode and looks
                // towards x -5; one facing away looks on to x 15.
                if (!SameDirection(facing, d, 1.5707964f)) {
                    mode = "mode_death_explosion_front";
                    AddActionLookAt(position - d * 10.0f, awareness, intention);
                } else {
                    mode = "mode_death_explosion_back";
                    AddActionLookAt(position + d * 10.0f, awareness, intention);
                }
                break;
            case eWeaponClassShotgun:
                mode = "mode_death_shotgun";
                break;
            case eWeaponClassPistol:
            case eWeaponClassAssault:
            case eWeaponClassAssaultHeavy:
            case eWeaponClassSniper:
                // The flag is tested first, so a running soldier hit with it set still gets a
                // head-shot mode.
                if (damage.mFlag) {
                    mode = Pick(kHeadShotDeaths, Random());
                } else if (animator != nullptr && state.GetMovedDistance() > animator->GetRunSpeed()) {
                    mode = Pick(kRunningDeaths, Random());
                    AddActionLookAt(damage.mSource, awareness, intention);
                } else {
                    mode = Pick(kNormalDeaths, Random());
                }
                break;
            case eWeaponClassKnife:
                // Reads a mode set on the animator before this point and leaves the local mode
                // empty, so the test below does not replace it.
                if (animator != nullptr && animator->IsModeSet(TEntityName("mode_death_knife_back"))) {
                    CSingleton<CAchievementsProvider>::Get().AchievementReached(kKnifeAchievement);
                }
                break;
            default:
                break;
        }
        if (*mode != '\0') {
            SetAnimationMode(intention, mode, true, true);
        }
    }
    if (state.IsInVehicle()) {
        SceneVehicle(state.GetVehicle())->OnAIDeath(awareness, intention);
    }
    // Played for each death outside an area, whether or not a mode was chosen.
    SetAnimation(intention, "death");
    mPhase = eFalling;
}

}  // namespace GR4
}  // namespace vdl
