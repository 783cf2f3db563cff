// One shot of a weapon: origin and spread, the class's ray, projectile,
// blade, cone or blast, its damage, effects, statistics and records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "data/CDifficultySettings.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "scene/IEntityMaker.h"
#include "logic/CLogicMap.h"
#include "core/MpLog.h"
#include "progress/CAchievementsProvider.h"
#include "progress/CStatsProvider.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"
#include "scene/CHUD.h"
#include "scene/CMaterialLibrary.h"
#include "scene/CShield.h"
#include "scene/CVehicle.h"
#include "scene/CWeaponLibrary.h"
#include "scene/ILevelBlasts.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/IShooterController.h"
#include "scene/ProjectileFlight.h"
#include "sense/AreaDamage.h"
#include "entity/TraceRay.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameUtils.h"
#include "gfx/CScene.h"
#include "gfx/CWorld.h"

namespace vdl {
namespace GR4 {

namespace {

// The eye-aimed ray starts this far from the eye towards the aimed point.
constexpr float kEyeStep = 0.1f;
// Square of the 0.1 head radius, so the sphere test works on squared lengths throughout.
constexpr float kHeadRadiusSq = 0.01f;
// Counted in lengths of the ray vector, not in world units: with a ray 50 long, the limit lies at
// 50000.
constexpr float kHeadRayLimit = 1000.0f;
constexpr float kBelowHead = 0.1f;
// A projectile's start pose is set back this far along its launch direction.
constexpr float kProjectileBack = 0.25f;
// Blade and pellet damage is placed this far short of the victim's body position, on the side the
// shot comes from.
constexpr float kMeleeBefore = 0.3f;
// Height of a hand grenade's start above the thrower's floor. With the body at z 1.0 and its floor
// 0.9 below, the grenade starts at 1.0 + 1.8 - 0.9 = 1.9, which is 1.8 above the floor at 0.1.
constexpr float kGrenadeHeight = 1.8f;
// Caps how far a crouch lowers the aim point, as a multiple of the target's body-to-floor
// distance.
constexpr float kAimLowering = 1.5f;
constexpr float kCeilingProbe = 8.0f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kPlayerProjectileLife = 1000.0f;
constexpr float kTicksPerSecond = 30.0f;

GVec3<float> Unit(const GVec3<float>& v) {
    const float length = Length(v);
    // A zero, infinite or NaN length gives the zero vector instead of a division that would spread
    // NaN into rays and poses. Callers must therefore accept a result without direction: when
    // target and origin coincide, a shot ray consists of its dispersion alone.
    return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : GVec3<float>(0.0f, 0.0f, 0.0f);
}

// Relies on the numeric order of the class enumerators: whatever is numbered from pistol to sniper
// is fired as a ray. The point shot tests this first, so a class inserted into that range would
// not reach a branch of its own.
bool IsInstantRay(int32_t c) { return c >= eWeaponClassPistol && c <= eWeaponClassSniper; }
bool IsProjectile(int32_t c) {
    return c == eWeaponClassRocket || c == eWeaponClassGrenade || c == eWeaponClassGrenadeLauncher;
}
bool UsesVehicle(const CEntityImpl& e) { return e.mState.IsInVehicle(); }

const CFXManager::TName& EffectName(const TEntityName& name) { return name; }

// Starts the named effect (empty: none) at a point along a direction; 0 when
// nothing started.
uint32_t StartEffect(IEntityLevel& level, const TEntityName& name, const GVec3<float>& at,
                     const GVec3<float>& direction) {
    // A non-zero id from here also proves that the level has an effects manager. The trace code in
    // the point shot relies on this when it calls GetFX() again and uses the pointer without a
    // test.
    CFXManager* fx = SceneLevelOf(level).GetFX();
    if (fx == nullptr || name.IsEmpty()) {
        return 0;
    }
    return fx->AddLocalEffect(at, direction, EffectName(name));
}

// A remote player's shot heard on this device: the match log names the
// player and the effect whose sound played.
void LogRemoteSound(IEntityLevel& level, const CEntityImpl& shooter, uint32_t effect, const TEntityName& name) {
    const CFXManager* fx = SceneLevelOf(level).GetFX();
    // Id 0 means that nothing started, so there is no sound to report. The controller test keeps
    // the log to net players; a controller that is no shooter controller, or has no name, logs
    // nothing.
    if (effect == 0 || fx == nullptr || !fx->EffectPlaysSound(effect) || shooter.mController == nullptr ||
        shooter.mController->GetType() != eControllerNetPlayer) {
        return;
    }
    const auto* remote = dynamic_cast<const IShooterController*>(shooter.mController);
    if (const char* player = remote != nullptr ? remote->GetShooterName() : nullptr) {
        MpLog("remote \"%s\" sound %s", player, name.GetText());
    }
}

void SetSoundTag(IEntityLevel& level, const char* tag) {
    if (CFXManager* fx = SceneLevelOf(level).GetFX()) {
        // The tag is state of the manager, not an argument of an effect, so it has to be set
        // before the effect it is meant for is started.
        fx->mSoundTagOverride = CFXManager::TName(tag);
    }
}

// The impact effect of a material at an impact level: "bullet_impact" with
// no material, empty for a material the library does not hold.
TEntityName ImpactEffect(int32_t material, int32_t impactLevel) {
    // A negative id means that the surface names no material, which still gets the generic impact.
    // That differs from an id the library cannot resolve, which gives an empty name and so no
    // effect at all.
    if (material < 0) {
        return TEntityName("bullet_impact");
    }
    const CMaterialLibrary& materials = CSingleton<CMaterialLibrary>::Get();
    const CMaterialLibrary::TMaterialInfo* info = materials.GetMaterial(material);
    if (info == nullptr || uint32_t(material) >= materials.GetMaterialCount()) {
        return TEntityName();
    }
    // The clamp keeps the index inside the four impact entries: level 7 reads entry 3 and level -1
    // reads entry 0.
    return info->mImpacts[std::clamp(impactLevel, 0, 3)];
}

// The material of a world hit: the ray's, else the obstacle record's of the
// geometry hit (a collision box's, a level plane's); -1 with neither.
int32_t HitMaterial(const TTraceRayResults& hit) {
    if (hit.material >= 0) return hit.material;
    const phyGeom* geom = hit.object.get_if<phyGeom>();
    const TPhyUserData* data =
        geom != nullptr && geom->IsOk() ? static_cast<const TPhyUserData*>(geom->GetUserData()) : nullptr;
    // The kind must be checked before the cast below, because mObject is an untyped pointer and
    // only an obstacle record may be read as TObstacleInfo.
    if (data == nullptr || data->mKind != TPhyUserData::eObstacle || data->mObject == nullptr) return -1;
    return static_cast<const TObstacleInfo*>(data->mObject)->material;
}

// The shield a rider holds while it rides; null on foot and for a parked
// vehicle entity.
CShield* RiderShield(const CEntityImpl& e) {
    const CVehicle* vehicle = SceneVehicle(UsesVehicle(e) ? e.mState.GetVehicle() : nullptr);
    return vehicle != nullptr ? vehicle->mShield.Get() : nullptr;
}

// The impact effect of the shield's material; empty when the library does
// not hold that material.
TEntityName ShieldImpactEffect(const CShield& shield, int32_t impactLevel) {
    const int32_t material = CSingleton<CMaterialLibrary>::Get().GetMaterialID(shield.mMaterial);
    // An unknown shield material is caught here because ImpactEffect would take the negative id
    // for "no material" and show the generic bullet impact on the shield.
    return material < 0 ? TEntityName() : ImpactEffect(material, impactLevel);
}

}  // namespace

// Turns the hit into a yaw and a height relative to the victim's body and lets the shield decide
// whether it covers them. If it does, the impact shows on the shield's surface, facing outwards
// along that yaw. The function applies no damage itself: callers zero theirs on true. Since a
// covered hit starts an effect, call it once per hit.
bool ShieldTakesHit(IEntityLevel& level, const CEntityImpl& victim, const GVec3<float>& hitAt, int32_t impactLevel) {
    CShield* shield = RiderShield(victim);
    if (shield == nullptr) {
        return false;
    }
    const GVec3<float> body = victim.mState.GetPhyPosQuat().mPos;
    const float yaw = Direction2Yaw(Unit(hitAt - body));
    const float height = hitAt.z - body.z;
    if (!shield->CheckImpact(yaw, height)) {
        return false;
    }
    StartEffect(level, ShieldImpactEffect(*shield, impactLevel), body + shield->GetHitPos(yaw, height),
                Yaw2Direction(yaw));
    return true;
}

namespace {

// The current difficulty's factor from a four-level table.
float AtLevel(const float (&table)[CDifficultySettings::kLevels], const IEntityLevel& level) {
    // A level past the end of the table reads the last entry: with four levels, level 6 reads
    // entry 3.
    return table[std::min(level.GetDifficulty().GetLevel(), CDifficultySettings::kLevels - 1)];
}

// The target the player's controller chose when aiming began (the level's
// removal of an entity clears it); null for other shooters and while no
// target is held.
CEntity AimAssistTarget(const CEntityImpl& shooter) {
    // Only the player controller holds a target (test doubles may report its
    // type too).
    const auto* controller =
        shooter.mType == eEntityPlayer ? dynamic_cast<const IShooterController*>(shooter.mController) : nullptr;
    return controller != nullptr ? controller->GetAimAssistTarget() : CEntity();
}

// Filled by the class branches of the point shot and read by its statistics and return value.
// `hit` depends on the class: a ray or shotgun sets it for damage above zero, a projectile when it
// was made, the blade and a local blast for a kill. The C4 classes leave it false.
struct TShotResult {
    bool hit = false;
    uint32_t kills = 0;
    bool headshot = false;
    bool ally = false;
};

}  // namespace

// Solves |origin + t * ray - head| = 0.1 for t, with b halved so that the discriminant is b * b -
// a * c. Example: origin 0, ray (50, 0, 0), head (10, 0, 0) give a = 2500, b = -500, c = 99.99 and
// discriminant 25. The roots are 0.198 and 0.202, so the ray passes through.
bool RayHitsHeadSphere(const GVec3<float>& origin, const GVec3<float>& ray, const GVec3<float>& head) {
    const float a = Dot(ray, ray);
    // A ray of zero length or with NaN components has no direction; leaving here also avoids
    // dividing by zero below.
    if (!(a > 0.0f)) {
        return false;
    }
    const GVec3<float> m = origin - head;
    const float b = Dot(m, ray);
    const float c = Dot(m, m) - kHeadRadiusSq;
    const float discriminant = b * b - a * c;
    if (discriminant < 0.0f) {
        return false;
    }
    const float root = std::sqrt(discriminant);
    const float t0 = (-b - root) / a;
    const float t1 = (-b + root) / a;
    // A far root of at least 0 rejects a sphere wholly behind the origin but accepts an origin
    // inside it. The near root may exceed 1, so a head beyond the ray's end still counts; callers
    // must compare distances themselves where that matters.
    return t1 >= 0.0f && t0 <= kHeadRayLimit;
}

// True keeps the hit, false lets the ray go on through the entity. With the head centre at z 1.7,
// a body hit at 1.65 that misses the head sphere exceeds 1.6 and is passed through, while one at
// 1.5 is kept.
bool CrouchCheckCallback(const TTraceRayParameters& query, TTraceRayResults* result) {
    if (result == nullptr || !result->entity) {
        return true;
    }
    // Cleared before the early returns, so that an entity without a head, or a rider, cannot keep
    // a headshot flag from an earlier candidate.
    result->headHit = false;
    const CEntityImpl* entity = result->entity.GetImpl();
    if (entity == nullptr || !entity->mState.HasHead() || UsesVehicle(*entity)) {
        return true;
    }
    const GVec3<float> head = entity->mState.GetHeadPosition();
    if (RayHitsHeadSphere(query.origin, query.ray, head)) {
        // The player's head still stops the ray, but counts as a body hit. The headshot damage in
        // the point shot therefore needs no separate player value.
        result->headHit = entity->mType != eEntityPlayer;
        return true;
    }
    return result->point.z <= head.z - kBelowHead;
}

// `g` falls from 1 at `full` to 0 at `range` and is then mapped onto minimum to 1. With full 10,
// range 50, minimum 0.2 and x 30, g = 20 / -40 + 1 = 0.5 and the factor is 0.2 + 0.5 * 0.8 = 0.6.
// Beyond 50 it stays at 0.2.
float CWeapon::DamageFactor(float x, float full, float range, float minimum) {
    float g = 1.0f;
    if (x > full) {
        // A range at or below the full distance has no slope: the minimum.
        g = range > full ? std::max(0.0f, (x - full) / (full - range) + 1.0f) : 0.0f;
    }
    return minimum + g * (1.0f - minimum);
}

// The fall is linear in the squared distance, so it is slow at first and steeper near the range.
// With full 10 and range 20, a head 15 away gets 1 - 125 / 300 = 0.58, where a fall linear in
// distance would give 0.5.
float CWeapon::ShotgunFactor(float distanceSq, float full, float range) {
    const float fullSq = full * full;
    if (distanceSq <= fullSq) {
        return 1.0f;
    }
    const float rangeSq = range * range;
    // Without this test, a range equal to the full distance would divide by zero below.
    if (!(rangeSq > fullSq)) {
        return 0.0f;
    }
    return std::max(0.0f, 1.0f + (distanceSq - fullSq) / (fullSq - rangeSq));
}

float CWeapon::CalculateDamageFactor(const CEntityImpl& shooter, float distance) const {
    float a = mDistance;
    float b = mMaxDistance;
    if (shooter.mType == eEntityPlayer) {
        a = mDistancePlayer;
        b = mMaxDistancePlayer;
    } else if (shooter.mType == eEntityAlly && shooter.mLevel != nullptr) {
        // An ally's falloff comes from the game parameters instead of the weapon: full damage up
        // to the shoot distance and the minimum from twice that. A distance of 20 gives full
        // damage to 20 and the minimum from 40. An ally without a level falls back to the weapon's
        // own distances.
        a = shooter.mLevel->GetGameParams().mAllyShootDistance;
        b = 2.0f * a;
    }
    return DamageFactor(distance, a, b, mMinDamageFactor);
}

// Shooters that are not players lob at the fixed template angle. A player's angle follows the
// view, so aiming higher throws higher; the template's player angle is added only under a free
// ceiling. With 30 degrees and a view 10 degrees up, the lob leaves at 40, or at 10 below a low
// ceiling.
float CWeapon::CalculateGrenadeLaunchAngle(const CEntityImpl& shooter, IEntityLevel& level) const {
    if (shooter.mType != eEntityPlayer && shooter.mType != eEntityNetworkPlayer) {
        return mOutAngle * kDegrees;
    }
    TTraceRayParameters probe;
    probe.origin = shooter.mState.GetPhyPosQuat().mPos;
    probe.ray = GVec3<float>(0.0f, 0.0f, kCeilingProbe);
    probe.ignoredEntity = &shooter;
    // Only level geometry may count as a ceiling, so entities standing above the thrower do not
    // flatten the lob.
    probe.ignoreEntities = true;
    TTraceRayResults above;
    const bool blocked = level.GetRays().TraceEntityRay(probe, above) && above.hit;
    const float extra = blocked ? 0.0f : mOutAnglePlayer * kDegrees;
    const GVec3<float> look = Unit(shooter.mState.GetLookAt(false) - shooter.mState.GetEye());
    return extra + Direction2Pitch(look);
}

// The arc through a point at horizontal distance x and height h needs v = x * sqrt(g * (tan² + 1)
// / (2 * (x * tan - h))); `k` is the term under the root. With gravity 9, 45 degrees, x 20 and h
// 0, k = 18 / 40 = 0.45 and v = 13.4 per second, which is 0.447 per tick. The angle must be the
// one the launch direction was built with, or the arc misses.
float CWeapon::CalculateGrenadeLaunchSpeed(int32_t shooterType, const GVec3<float>& origin,
                                           const GVec3<float>& target, float angle, int32_t depth) const {
    for (; depth <= 2; ++depth) {
        // The horizontal distance, shortened in proportion when the target
        // lies beyond the range.
        const GVec3<float> w = target - origin;
        const float s = Length(w);
        const float range = shooterType == eEntityEnemy ? mMaxDistance : mMaxDistancePlayer;
        const float flat = std::sqrt(w.x * w.x + w.y * w.y);
        // Beyond the range, the horizontal part shrinks by range / s: a target 100 away with range
        // 50 and a flat distance of 80 is thrown at as if it were 40 away.
        const float x = s > range && s > 0.0f ? flat * (range / s) : flat;
        const float h = target.z - origin.z;
        const float t = std::tan(angle);
        const float k = mGravity * (t * t + 1.0f) / (2.0f * (x * t - h));
        // k is negative or infinite when the straight line at this angle does not pass above the
        // target, so no speed could reach it. The template's speed is then the answer.
        if (k >= 0.0f && std::isfinite(k)) {
            return x * std::sqrt(k) / kTicksPerSecond;
        }
    }
    return mSpeed;
}

// `query` and `result` are outputs as well: on return they describe the last ray cast, so with eye
// aim the query starts at the shoot origin and not at the eye. Callers must take the shot's start
// and length from the query.
bool CWeapon::TraceShootRay(CEntityImpl& shooter, const GVec3<float>& origin, const GVec3<float>& target,
                            const GVec3<float>& dispersion, bool eyeAim, IEntityLevel& level,
                            TTraceRayParameters& query, TTraceRayResults& result) const {
    const bool player = shooter.mType == eEntityPlayer;
    const float range = player ? mMaxDistancePlayer : mMaxDistance;
    const GVec3<float> u = Unit(target - origin);
    query = TTraceRayParameters();
    query.origin = origin;
    // Dispersion is added to the unit direction before scaling, so it acts as an angle: an offset
    // of 0.05 moves the end of a ray of range 50 by 2.5. The zero direction of a degenerate target
    // leaves only this offset.
    query.ray = (u + dispersion) * range;
    query.ignoredEntity = &shooter;
    query.filter = &CrouchCheckCallback;
    result = TTraceRayResults();
    // The point is preset to the ray's end for the case that the trace finds nothing.
    result.point = query.origin + query.ray;
    level.GetRays().TraceEntityRay(query, result);
    // The first ray found what the eye sees; the second runs from the weapon to that point, so an
    // obstacle in front of the weapon takes the shot even if the eye looks past it. The dispersion
    // is already contained in the aimed point and is not added again.
    if (eyeAim) {
        const GVec3<float> start = shooter.mState.GetShootOrigin();
        const GVec3<float> aim = query.origin + query.ray * result.fraction;
        query.origin = start;
        query.ray = Unit(aim - start) * range;
        // The first ray's hit has to be wiped, or a second ray that finds nothing would still
        // report the entity seen from the eye.
        result = TTraceRayResults();
        result.point = query.origin + query.ray;
        level.GetRays().TraceEntityRay(query, result);
    }
    if (!result.hit) {
        return false;
    }
    // The player's aim-assist target: a ray through its head sphere that
    // reaches the head before what it hit is a headshot on it.
    const CEntity assist = AimAssistTarget(shooter);
    // Runs only after a hit, because the head's distance is compared with the hit point's. The
    // ray's own head test cannot cover this case: the sphere may stick out of the body that the
    // trace tests, or the ray may have met something behind it.
    if (const CEntityImpl* assisted = assist.GetImpl(); assisted != nullptr && assisted->mState.HasHead()) {
        const GVec3<float> head = assisted->mState.GetHeadPosition();
        const float length = Length(query.ray);
        if (length > 0.0f && RayHitsHeadSphere(query.origin, query.ray, head) &&
            Length(head - query.origin) < Length(result.point - query.origin)) {
            result.headHit = true;
            result.point = head;
            result.entity = assist;
            // The fraction must move along with the point, because the point shot derives both the
            // impact position and the damage distance from it. A head 10 away on a ray of length
            // 50 gives 0.2.
            result.fraction = Length(head - query.origin) / length;
        }
    }
    // A hit exactly at the ray's end is out of range for this return value. The point shot reads
    // result.hit instead.
    return result.fraction < 1.0f;
}

void CWeapon::PlantCharge(CEntityImpl& shooter, IEntityLevel& level) {
    CEntityState& state = shooter.mState;
    // The charge's mesh where the hand holds the weapon, in the level's
    // scene, known to the effects as a C4 object.
    CFXManager* fx = SceneLevelOf(level).GetFX();
    const res::CResRef desc = GetDesc(shooter.mType == eEntityPlayer ? eVisualFirstPerson : eVisualThirdPerson);
    // The mesh and the logic are independent: without effects, a graphics world or a loadable
    // mesh, the charge is not shown, but its area below is still marked as planted.
    if (fx != nullptr && level.GetGfxWorld() != nullptr && res::CResLock(desc).IsOk()) {
        gfxScnGrp group = level.GetGfxScene().FindGroup(gfxScnFrame::TName("Scene"));
        gfxScnObj charge = gfxWorld(level.GetGfxWorld()).CreateObject(gfxScnFrame::TName("c4_explosive"), desc, false);
        if (!group.IsEmpty() && !charge.IsEmpty()) {
            const gfxScnObj& held = state.GetWeaponMesh(state.GetCurrentSlot());
            // Without a held mesh to copy the pose from, the charge keeps the one it was created
            // with.
            if (!held.IsEmpty()) {
                charge.GetFrame().SetPosRot(held.GetFrame().GetPosRot());
            }
            group.AddObject(charge);
            // Registered so that the detonator's branch of the point shot can remove the charges
            // through RemoveC4Objects.
            fx->AddC4Object(charge);
        }
    }
    if (CLogicMap* map = level.GetLevelLogicMap()) {
        map->SetC4AreaState(shooter.mAwareness.GetC4AreaName(), CLogicMap::eC4Planted);
    }
}

// Gathers the stance and leaves the choice of value to the TShooter overload. The crouch is read
// from the pose first, which is what remains for shooters without a stance report.
float CWeapon::GetDispersion(const CEntityImpl& shooter, const IEntityLevel& level) const {
    const CEntityState& state = shooter.mState;
    TShooter stance;
    stance.mType = shooter.mType;
    stance.mHasController = shooter.mController != nullptr;
    stance.mCrouched = state.GetCrouch() > 0.0f;
    stance.mMoving = state.GetMovedDistance() > 0.01f;
    const auto* controller =
        shooter.mType == eEntityPlayer ? dynamic_cast<const IShooterController*>(shooter.mController) : nullptr;
    bool aiming = false, crouched = false;
    // A controller that reports a stance overrides the pose, also when it says standing while the
    // pose is still partly crouched. When it reports none, both locals are ignored.
    if (controller != nullptr && controller->GetShooterStance(aiming, crouched)) {
        stance.mAiming = aiming;
        stance.mCrouched = crouched;
    }
    stance.mAllyAccuracy = AtLevel(level.GetDifficulty().mAlly.accuracy, level);
    stance.mEnemyAccuracy = AtLevel(level.GetDifficulty().mAI.accuracy, level);
    return GetDispersion(stance);
}

// The order of the steps matters: the bullseye may move the target before any ray is aimed, the
// counters advance before the class's branch runs, and the statistics at the end read what that
// branch left in `shot`. An unsuccessful branch does not return early, so the muzzle effect and
// statistics follow in any case.
bool CWeapon::Shoot(CEntityImpl& shooter, const GVec3<float>& targetPoint, IEntityLevel& level, bool remote) {
    const bool player = shooter.mType == eEntityPlayer;
    const float range = player ? mMaxDistancePlayer : mMaxDistance;
    CEntityState& state = shooter.mState;
    GVec3<float> target = targetPoint;
    // Keeps the point as passed in. The bullseye changes only `target`, while the eye ray's start,
    // the vehicle's kick and the muzzle effect still use this one.
    const GVec3<float> aimed = targetPoint;
    // An active bullseye that takes this shot turns it to the area's centre
    // and counts it.
    if (shooter.mType == eEntityEnemy || shooter.mType == eEntityAlly) {
        if (CLogicMap* map = level.GetLevelLogicMap()) {
            if (const TArea* bullseye = map->GetAffectingBullseye(shooter.mName, EWeaponClass(mClass))) {
                target = bullseye->pose.mPos;
                // The shot is counted when it is fired, whatever it hits later. The dispersion is
                // added afterwards, so shots at a bullseye still scatter around its centre.
                map->AddShotToBullseye(bullseye);
            }
        }
    }
    if (player) {
        SetSoundTag(level, "player_shoot");
    }
    // The effect named like the weapon, when the effects library has one.
    if (CFXManager* fx = SceneLevelOf(level).GetFX();
        fx != nullptr && !mName.IsEmpty() && fx->GetLibrary().GetEffect(mName) != nullptr) {
        fx->AddLocalEffect(CEntity(&shooter), EffectName(mName), false);
    }
    // A rider's vehicle kicks its suspension as its gun fires.
    CVehicle* vehicle = SceneVehicle(UsesVehicle(shooter) ? state.GetVehicle() : nullptr);
    if (vehicle != nullptr) {
        vehicle->AddShootingFX(aimed);
    }
    // Burst count, heat and the fire timer.
    Shoot();
    const bool eyeAim = player && state.IsEyeDataValid();
    GVec3<float> origin = state.GetShootOrigin();
    if (eyeAim) {
        const GVec3<float> eye = state.GetEye();
        // Starting slightly in front of the eye, the ray runs along the line of sight to the aimed
        // point.
        origin = eye + Unit(aimed - eye) * kEyeStep;
    }
    const float d = GetDispersion(shooter, level);
    if (player) {
        // The noise goes only to the crosshair and does not bend the shot. It is drawn from the
        // same level generator as the spread below, so adding, dropping or reordering a draw
        // changes the values that follow.
        mCrosshairNoise = RandomReal(level.GetLogicRandom(), 0.0f, mTargetFireDispersion);
        if (CHUD* hud = SceneHud(level.GetHUD())) hud->PlayerFace().AddCrosshairNoise(mCrosshairNoise);
    }
    GVec3<float> dispersion(0.0f, 0.0f, 0.0f);
    if (d > 0.0f) {
        numeric::CAdditiveRandom& random = level.GetLogicRandom();
        // Three separate statements fix the order of the draws, which C++ leaves open for the
        // arguments of one call. A weapon without dispersion draws nothing here.
        const float r1 = RandomProbability(random);
        const float r2 = RandomProbability(random);
        const float r3 = RandomProbability(random);
        // Maps each draw from 0 to 1 onto -d to d, so with d 0.1 a draw of 0.75 gives 0.05. Rays
        // add this vector to a unit direction; projectiles and the shotgun add it to the target
        // point.
        dispersion = GVec3<float>(2.0f * d * r1 - d, 2.0f * d * r2 - d, 2.0f * d * r3 - d);
    }
    const EEntityType type = shooter.mType;
    const TEntityName& trace = player ? mPlayerEffect : mEffect;
    TShotResult shot;
    if (IsInstantRay(mClass)) {
        TTraceRayParameters query;
        TTraceRayResults result;
        TraceShootRay(shooter, origin, target, dispersion, eyeAim, level, query, result);
        // Read after the trace, because eye aim replaces the query's origin: the trace effect, the
        // damage source and the hearing record all start at the weapon and not at the eye.
        const GVec3<float> from = query.origin;
        if (!result.hit) {
            const GVec3<float> end = from + query.ray;
            if (const uint32_t id = StartEffect(level, trace, end, Unit(query.ray))) {
                SceneLevelOf(level).GetFX()->SetTraceInfo(id, from, end);
                // A rider's trace leaves from its vehicle's muzzle as it moves.
                if (vehicle != nullptr) {
                    SceneLevelOf(level).GetFX()->LinkTraceOriginTo(id, vehicle->GetMuzzleFrame(), 2);
                }
            }
        } else {
            const GVec3<float> hitAt = from + query.ray * result.fraction;
            if (!mBulletExplosion.IsEmpty()) {
                if (const CWeaponLibrary* table = SceneLevelOf(level).GetWeaponTable()) {
                    mExplosionWeapon = table->CreateWeapon(mBulletExplosion);
                }
                // Clearing the name makes this a single attempt, whether or not a weapon came out
                // of it. Later hits reuse mExplosionWeapon.
                mBulletExplosion = TEntityName();
            }
            // The blast runs before the direct damage below, and both add to the same kill count.
            // It takes its radii and damages from the explosion weapon's template, while the
            // credit stays with the shooter.
            if (CWeapon* blast = mExplosionWeapon.Get()) {
                TAreaDamage area;
                area.attackerId = shooter.mId;
                area.attackerType = type;
                area.centre = hitAt;
                area.innerRadius = blast->mDistance;
                area.outerRadius = blast->mMaxDistance;
                area.damage = blast->mDamage;
                if (type == eEntityAIProjectile) {
                    area.damage *= AtLevel(level.GetDifficulty().mAI.handGrenadeDamage, level);
                }
                area.playerDamage = blast->mDamagePlayer;
                // The field is unsigned, so a template index of -1 is raised to 0 instead of
                // wrapping to a huge number.
                area.weapon = uint32_t(std::max(blast->mTemplateIndex, 0));
                area.direction = result.normal;
                shot.kills += SceneLevelOf(level).GetBlasts().ApplyAreaDamage(area, nullptr);
                StartEffect(level, type == eEntityPlayerProjectile ? blast->mPlayerEffect : blast->mEffect, hitAt,
                            result.normal);
            }
            CEntityImpl* victim = result.entity.GetImpl();
            // No entity means level geometry, whose material picks the impact. A victim on foot
            // shows the human impact; a rider shows neither, and a shield that stops the bullet
            // starts its own effect further down.
            if (victim == nullptr) {
                if (player) {
                    SetSoundTag(level, "player_bullet_impact");
                }
                const TEntityName impact = ImpactEffect(HitMaterial(result), mImpactLevel);
                const uint32_t started = StartEffect(level, impact, hitAt, result.normal);
                if (remote && level.IsMultiplayer()) LogRemoteSound(level, shooter, started, impact);
            } else if (!UsesVehicle(*victim)) {
                StartEffect(level, TEntityName("impact_human"), hitAt, result.normal);
            }
            if (const uint32_t id = StartEffect(level, trace, hitAt, Unit(query.ray))) {
                SceneLevelOf(level).GetFX()->SetTraceInfo(id, from, hitAt);
            }
            if (victim != nullptr) {
                shot.headshot = result.headHit;
                shot.ally = victim->mType == eEntityAlly;
                // The distance is the fraction of the range: 0.4 of a ray with range 50 is judged
                // as 20 away.
                const float f = CalculateDamageFactor(shooter, result.fraction * range);
                float damage = f * (victim->mType == eEntityPlayer ? mDamagePlayer : mDamage);
                if (shot.headshot && f > 0.0f) {
                    // A headshot replaces the damage and so ignores the falloff, as long as the
                    // factor is above zero: 5 * 100 = 500 with the default values, near or far.
                    damage = mHeadshotMultiplier * mDamage;
                }
                // Tested after the headshot so that a shield cancels that too. The difficulty
                // factors below then multiply zero.
                if (ShieldTakesHit(level, *victim, hitAt, mImpactLevel)) {
                    damage = 0.0f;
                }
                if (type == eEntityAlly) {
                    damage *= AtLevel(level.GetDifficulty().mAlly.mainWeaponDamage, level);
                } else if (type == eEntityEnemy) {
                    damage *= AtLevel(level.GetDifficulty().mAI.mainWeaponDamage, level);
                }
                // Decided from the damage alone, so a remote shot can report a hit although the
                // next condition keeps it from hurting the victim. AddDamage's true is counted as
                // a kill.
                shot.hit = damage > 0.0f;
                if (!remote && victim->mState.AddDamage(shooter.mId, type, damage, from, result.point, this,
                                                        shot.headshot, false)) {
                    ++shot.kills;
                }
            }
            // AddDamage received the point that the trace reported; from here on the point on the
            // ray's line counts, which is what the shot listener is told.
            result.point = hitAt;
        }
        const GVec3<float> end = from + query.ray * result.fraction;
        if (player || type == eEntityAlly) {
            level.GetHearing().RecordShot(type, from, end, mName);
        }
        if (!remote && level.IsMultiplayer()) {
            if (IShotListener* match = SceneLevelOf(level).GetShotListener()) {
                match->OnShoot(shooter.mId, result.hit ? result.point : end);
            }
        }
    } else if (IsProjectile(mClass)) {
        GVec3<float> launch = state.GetShootOrigin();
        if (mClass == eWeaponClassGrenade) {
            launch = state.GetPhyPosQuat().mPos;
            launch.z += kGrenadeHeight - state.GetPhy2Floor();
        } else if (mClass == eWeaponClassRocket && vehicle != nullptr) {
            // A vehicle's rocket leaves from beyond its barrel.
            launch = launch + vehicle->GetActiveWeaponDirection() * vehicle->mShootOriginOffset;
        }
        // The spread is an offset of the target point here, so it does not widen with distance as
        // a ray's does: 0.3 stays at most 0.3 per axis at the target.
        const GVec3<float> to = target + dispersion;
        const GVec3<float> w = to - launch;
        GVec3<float> direction;
        float speed = mSpeed;
        if (!mDirectTrajectory) {
            const float theta = CalculateGrenadeLaunchAngle(shooter, level);
            const GVec3<float> u = Unit(w);
            const GVec3<float> flat(u.x, u.y, 0.0f);
            // Turned up by theta about the horizontal axis (u.y, -u.x, 0).
            const float flatLength = Length(flat);
            // For a target straight above or below, the flat part is zero and stays zero, so the
            // direction becomes purely vertical without a division by zero.
            const GVec3<float> horizontal = flatLength > 0.0f ? flat * (1.0f / flatLength) : flat;
            direction = Unit(horizontal * std::cos(theta) + GVec3<float>(0.0f, 0.0f, std::sin(theta)));
            // Uses the same launch point, target and angle as the direction, so that the arc
            // passes through the dispersed target.
            speed = CalculateGrenadeLaunchSpeed(type, launch, to, theta, 0);
        } else {
            direction = Unit(w);
            if (vehicle != nullptr) {
                // From the barrel's end for a vehicle's rocket, else from the
                // shoot origin.
                const bool barrel = mClass == eWeaponClassRocket;
                direction = Unit(to - (barrel ? launch : state.GetShootOrigin()));
            }
        }
        const GPosQuat<float> start(launch - direction * kProjectileBack, Direction2Quat(direction));
        // A template that makes no entity is a miss.
        const CEntity projectile = CreateProjectile(shooter, start, direction * speed, level);
        shot.hit = bool(projectile);
        // The launch is the shooter's shot of this weapon (a vehicle's gun
        // included); the blast records its own when it goes off.
        if (shot.hit && (player || type == eEntityAlly)) {
            level.GetHearing().RecordShot(type, launch, to, mName);
        }
        const CEntityImpl* made = projectile.GetImpl();
        const dtl::CRefPtr<IEntityPuppeteer> flight =
            made != nullptr && mClass == eWeaponClassRocket ? made->GetPuppeteerByType(ePuppeteerProjectile)
                                                            : dtl::CRefPtr<IEntityPuppeteer>();
        // Only a rocket's puppeteer is looked up; for other classes and failed launches the
        // pointer is null, and the cast then yields null as well.
        if (auto* rocket = dynamic_cast<IProjectileFlight*>(flight.Get())) {
            const CEntityImpl* rider = level.GetPlayer().GetImpl();
            const CVehicle* ridden =
                SceneVehicle(rider != nullptr && UsesVehicle(*rider) ? rider->mState.GetVehicle() : nullptr);
            // `ridden` is non-null only if the player was found, so the body position below can be
            // read through `rider`. The offset from that body to the aimed point is what the
            // rocket is given to keep while the player moves.
            if (type == eEntityEnemy && ridden != nullptr && ridden->mFollowsAnimation) {
                // The player's vehicle runs on rails: the rocket keeps after it.
                rocket->FollowPlayer(aimed - rider->mState.GetPhyPosQuat().mPos);
            } else if (player && vehicle != nullptr) {
                // Held where it was made for its first physics step.
                rocket->SkipFirstMove();
            }
        }
    } else if (mClass == eWeaponClassKnife) {
        // The blade strikes the target held by the shooter's awareness; the aimed point plays no
        // part. Without a target, or for a remote shot, it does no damage.
        CEntityImpl* victim = shooter.mAwareness.GetTarget().GetImpl();
        if (victim != nullptr && !remote) {
            const GVec3<float> at = victim->mState.GetPhyPosQuat().mPos;
            const GVec3<float> from = state.GetPhyPosQuat().mPos;
            const GVec3<float> u = Unit(at - from);
            // The blade lands where the damage is placed.
            const GVec3<float> blade = at - u * kMeleeBefore;
            const float damage = ShieldTakesHit(level, *victim, blade, mImpactLevel) ? 0.0f : mDamage;
            const bool died = victim->mState.AddDamage(shooter.mId, type, damage, from, blade, this, false, false);
            shot.hit = died;
            shot.kills = died ? 1 : 0;
        }
    } else if (mClass == eWeaponClassShotgun) {
        // One direction serves the cone, the placing of the damage and the visible shot.
        const GVec3<float> u = Unit(target + dispersion - origin);
        std::vector<CEntity> found;
        SceneLevelOf(level).GetBlasts().SearchEntitiesInsideCone(origin, u, range, SHOTGUN_ANGLE, found);
        for (const CEntity& entity : found) {
            CEntityImpl* victim = entity.GetImpl();
            if (victim == nullptr || victim == &shooter || victim->mType == eEntityPickupItem) {
                continue;
            }
            const GVec3<float> head = victim->mState.GetHeadPosition();
            const GVec3<float> toHead = head - origin;
            // Measured to the head and left squared, as ShotgunFactor expects.
            float f = ShotgunFactor(Dot(toHead, toHead), mDistance, range);
            TTraceRayParameters sight;
            sight.origin = origin;
            sight.ray = toHead;
            // With entities ignored, only level geometry between the shot and the head blocks the
            // pellets; a victim standing behind another one is still hit.
            sight.ignoreEntities = true;
            sight.ignoredEntity = &shooter;
            TTraceRayResults blocked;
            if (level.GetRays().TraceEntityRay(sight, blocked) && blocked.hit) {
                f = 0.0f;
            }
            // The pellets arrive where the damage is placed, at the head's
            // height.
            const GVec3<float> placed = victim->mState.GetPhyPosQuat().mPos - u * kMeleeBefore;
            // Asked only while the factor is above zero, because the check itself starts an impact
            // effect on the shield, and pellets stopped by a wall must not show there.
            if (f > 0.0f && ShieldTakesHit(level, *victim, GVec3<float>(placed.x, placed.y, head.z), mImpactLevel)) {
                f = 0.0f;
            }
            f = std::max(f, 0.0f);
            // Once one victim has taken damage the shot stays a hit, whatever the remaining
            // entities of the cone get.
            if (!shot.hit) {
                shot.hit = f * mDamage > 0.0f;
            }
            float damage = f * (victim->mType == eEntityPlayer ? mDamagePlayer : mDamage);
            if (type == eEntityEnemy) {
                damage *= AtLevel(level.GetDifficulty().mAI.handGrenadeDamage, level);
            }
            if (!remote && damage > 0.0f &&
                victim->mState.AddDamage(shooter.mId, type, damage, origin, placed, this, false, false)) {
                ++shot.kills;
            }
        }
        // The cone may start at the eye, but the visible shot leaves from the weapon along the
        // same direction.
        const GVec3<float> muzzle = state.GetShootOrigin();
        const GVec3<float> end = muzzle + u * range;
        // This ray only finds where the player's impact effect belongs; the damage was dealt by
        // the cone above.
        if (player) {
            TTraceRayParameters impact;
            impact.origin = muzzle;
            impact.ray = end - muzzle;
            impact.ignoredEntity = &shooter;
            TTraceRayResults where;
            if (level.GetRays().TraceEntityRay(impact, where) && where.hit) {
                const GVec3<float> at = muzzle + impact.ray * where.fraction;
                if (!where.entity) {
                    SetSoundTag(level, "player_bullet_impact");
                    StartEffect(level, ImpactEffect(HitMaterial(where), mImpactLevel), at, where.normal);
                } else if (!UsesVehicle(*where.entity.GetImpl())) {
                    StartEffect(level, TEntityName("impact_human"), at, where.normal);
                }
            }
        }
        if (player || type == eEntityAlly) {
            level.GetHearing().RecordShot(type, muzzle, end, mName);
        }
        if (!remote && level.IsMultiplayer()) {
            if (IShotListener* match = SceneLevelOf(level).GetShotListener()) match->OnShoot(shooter.mId, end);
        }
        StartEffect(level, trace, muzzle, Unit(end - muzzle));
    } else if (mClass == eWeaponClassExplosion) {
        // The shooter of an explosion is the exploding entity itself, normally a projectile, so
        // its own position places the effect, the record and the message.
        const GVec3<float> at = state.GetPhyPosQuat().mPos;
        if (!remote) {
            TAreaDamage area;
            // The attacker's id would name the projectile, so the blast is credited to the id that
            // CreateProjectile stored in it.
            area.attackerId = state.GetDamageCreditId();
            area.attackerType = type;
            area.centre = origin;
            area.innerRadius = mDistance;
            area.outerRadius = range;
            area.damage = mDamage;
            if (type == eEntityAIProjectile) {
                area.damage *= AtLevel(level.GetDifficulty().mAI.handGrenadeDamage, level);
            }
            area.playerDamage = mDamagePlayer;
            area.weapon = uint32_t(std::max(mTemplateIndex, 0));
            // For this class the point argument carries a direction and is passed on as one.
            area.direction = target;
            std::vector<CEntity> damaged;
            shot.kills = SceneLevelOf(level).GetBlasts().ApplyAreaDamage(area, &damaged);
            // CreateProjectile hands the credited id over to this explosion weapon. If the entity
            // with that id is among the damaged and has no life left, it died by the blast
            // credited to it.
            if (!level.IsMultiplayer() && mPendingCreditId != -1) {
                for (const CEntity& e : damaged) {
                    const CEntityImpl* hurt = e.GetImpl();
                    if (hurt != nullptr && !(hurt->mState.GetLife() > 0.0f) &&
                        int64_t(hurt->mId) == int64_t(mPendingCreditId)) {
                        CSingleton<CAchievementsProvider>::Get().AchievementReached(31);
                    }
                }
            }
            shot.hit = shot.kills != 0;
        } else {
            // A remote blast works out no damage, so it has no kills to judge by and counts as a
            // hit.
            shot.hit = true;
        }
        if (type == eEntityPlayerProjectile) {
            level.GetHearing().RecordShot(type, at, at, mName);
        }
        if (!remote && level.IsMultiplayer()) {
            if (IShotListener* match = SceneLevelOf(level).GetShotListener()) {
                match->OnProjectileExplosion(shooter.mId, GPosQuat<float>(at, state.GetPhyPosQuat().mQuat));
            }
        }
        StartEffect(level, type == eEntityPlayerProjectile ? mPlayerEffect : mEffect, at, target);
    } else if (mClass == eWeaponClassC4Explosive) {
        PlantCharge(shooter, level);
    } else if (mClass == eWeaponClassC4Detonator) {
        // The detonator's area fires its charges; each charge's area shows
        // the blast.
        CLogicMap* map = level.GetLevelLogicMap();
        if (const TArea* detonator = shooter.mAwareness.GetCurrentArea(AREA_DETONATOR);
            map != nullptr && detonator != nullptr) {
            // The area is detonated first, then its charges are listed for their effects, and the
            // meshes go last. Charges whose area cannot be found get no effect.
            map->DetonateC4(detonator->name);
            std::vector<TLogicStr> charges;
            map->GetC4DetonationAreas(detonator->name, charges);
            for (const TLogicStr& name : charges) {
                if (const TArea* charge = map->FindArea(name, AREA_C4)) {
                    StartEffect(level, mEffect, charge->pose.mPos, GVec3<float>(0.0f, 0.0f, 1.0f));
                }
            }
            if (CFXManager* fx = SceneLevelOf(level).GetFX()) {
                fx->RemoveC4Objects();
            }
        }
    }
    if (!mMuzzleEffect.IsEmpty()) {
        const GVec3<float> muzzle = state.GetShootOrigin();
        // Points at the original aim and not at the dispersed or bullseye target, so the flash
        // follows the weapon rather than the bullet.
        StartEffect(level, mMuzzleEffect, muzzle, Unit(aimed - muzzle));
    }
    if (type == eEntityPlayer || type == eEntityPlayerProjectile) {
        // The flags add up: 1 for a miss, 2 for a headshot, 4 for a vehicle that is not static. A
        // headshot from such a vehicle reports 6, a miss on foot 1. A player's rocket reports
        // twice, once at launch and once as its own blast.
        uint32_t flags = shot.hit ? 0u : 1u;
        if (shot.headshot) {
            flags += 2;
        }
        if (const CVehicle* vehicle = SceneVehicle(state.GetVehicle()); vehicle != nullptr && !vehicle->mStatic) {
            flags += 4;
        }
        // A ray that struck an ally is left out of the player's shot results; the kill statistics
        // below are still told.
        if (!shot.ally) {
            int32_t reported = mClass;
            if (mClass == eWeaponClassExplosion) {
                const CWeaponLibrary* table = SceneLevelOf(level).GetWeaponTable();
                // A blast is reported under the class of the weapon that launched it. The weapon
                // table is asked first; the class noted by CreateProjectile serves when the level
                // has no table.
                reported = table != nullptr ? table->GetExplosionParentClass(mTemplateIndex) : mExplosionParentClass;
            }
            CSingleton<CStatsProvider>::Get().OnPlayerShootResult(mTemplateIndex, shot.kills, reported, flags);
        }
    }
    CSingleton<CStatsProvider>::Get().OnEntitiesKilled(type, mTemplateIndex, shot.kills);
    return shot.hit;
}

// Picks a point by weapon class and then fires the point shot at it. The starting value, the
// shooter's look-at point, stays for a ray without a usable target and for a player whose eye data
// is valid.
bool CWeapon::Shoot(CEntityImpl& shooter, CEntityImpl* target, IEntityLevel& level) {
    const bool player = shooter.mType == eEntityPlayer;
    const float range = player ? mMaxDistancePlayer : mMaxDistance;
    const CEntityState& state = shooter.mState;
    const GVec3<float> from = state.GetPhyPosQuat().mPos;
    GVec3<float> point = state.GetLookAt(false);
    auto aimPoint = [](const CEntityImpl& t) {
        const CEntityState& s = t.mState;
        GVec3<float> p = s.GetPhyPosQuat().mPos + s.GetAimOffset();
        // The aim point sinks with the target's crouch, but by no more than 1.5 times its floor
        // distance: a crouch of 2.0 with the floor 0.9 below lowers it by 1.35.
        p.z -= std::min(s.GetCrouch(), kAimLowering * s.GetPhy2Floor());
        return p;
    };
    if (target != nullptr && !(player && mPlayerIgnoreTarget)) {
        if (IsInstantRay(mClass)) {
            if (!(player && state.IsEyeDataValid())) {
                point = aimPoint(*target);
            }
        } else if (IsProjectile(mClass)) {
            if (mDirectTrajectory) {
                point = aimPoint(*target);
            } else {
                // A lob is meant for the ground at the target's feet. The body position is first
                // pulled back onto the range, so 60 away with range 50 becomes 50, and only then
                // lowered by the floor distance.
                point = target->mState.GetPhyPosQuat().mPos;
                if (Length(point - from) > range) {
                    point = from + Unit(point - from) * range;
                }
                point.z -= target->mState.GetPhy2Floor();
            }
        } else if (mClass == eWeaponClassAirStrike) {
            if (CFXManager* fx = SceneLevelOf(level).GetFX(); fx != nullptr && !mEffect.IsEmpty()) {
                fx->AddLocalEffect(CEntity(target), EffectName(mEffect), false);
            }
            if (player) {
                level.GetHearing().RecordShot(shooter.mType, from, target->mState.GetPhyPosQuat().mPos, mName);
            }
            // An air strike ends here without the point shot, so the fire timer, heat, burst count
            // and statistics stay untouched.
            return true;
        }
    } else if (IsProjectile(mClass)) {
        // Without a target to aim at, the projectile goes to the point at full-damage distance
        // along the view, measured from the body.
        const float c = player ? mDistancePlayer : mDistance;
        point = from + Unit(state.GetLookAt(false) - state.GetEye()) * c;
    }
    // A remote player's copy shows its shot: the hits are its device's to tell.
    const bool remote = shooter.mType == eEntityNetworkPlayer || shooter.mType == eEntityNetworkProjectile;
    return Shoot(shooter, point, level, remote);
}

// Makes the entity, has the level adopt it, sets its credit, flight, type and pose, and then
// announces it. An empty result means that nothing was launched and no entity stays behind.
CEntity CWeapon::CreateProjectile(CEntityImpl& shooter, const GPosQuat<float>& start, const GVec3<float>& velocity,
                                  IEntityLevel& level) {
    if (!IsProjectile(mClass)) {
        return CEntity();
    }
    CEntity projectile = MakerOf(&level).CreateEntity(mProjectile);
    CEntityImpl* made = projectile.GetImpl();
    if (made == nullptr) {
        return CEntity();
    }
    if (!level.AdoptEntity(projectile)) {
        // A refused entity belongs to no level, so it has to be deleted here.
        projectile.Delete();
        return CEntity();
    }
    const bool player = shooter.mType == eEntityPlayer || shooter.mType == eEntityPlayerProjectile;
    // Its shooter's body lets it go (it leaves from inside it), and a
    // throw-back names him.
    made->mState.SetShooterId(shooter.mId);
    // A live hand grenade is marked on the HUD out to its blast's reach.
    if (mClass == eWeaponClassGrenade) {
        // This is the projectile's own weapon, whose range is the outer radius of its blast; the
        // thrower's weapon would give the throwing range.
        const CWeapon* charge = SceneWeapon(made->mState.GetCurrentWeapon());
        if (CHUD* hud = SceneHud(level.GetHUD()); hud != nullptr && charge != nullptr) {
            hud->Markers().AddGrenadeMarker(projectile, charge->mMaxDistance, shooter.mType == eEntityPlayer);
        }
    }
    if (shooter.mType == eEntityPlayer) {
        made->mState.SetLife(kPlayerProjectileLife);
    }
    // A pending id credits one projectile to another entity, in single player only. It is also
    // copied into an explosion weapon, which compares it with the blast's victims, and is then
    // cleared so that the next projectile counts for the shooter again.
    if (mPendingCreditId == -1 || level.IsMultiplayer()) {
        made->mState.SetDamageCreditId(int32_t(shooter.mId));
    } else {
        made->mState.SetDamageCreditId(mPendingCreditId);
        if (CWeapon* own = SceneWeapon(made->mState.GetCurrentWeapon());
            own != nullptr && own->mClass == eWeaponClassExplosion) {
            own->mPendingCreditId = mPendingCreditId;
        }
        mPendingCreditId = -1;
    }
    TProjectileLaunch launch;
    launch.mVelocity = velocity;
    launch.mAcceleration = GVec3<float>(0.0f, 0.0f, -mGravity / kTicksPerSecond);
    launch.mRemote = shooter.mType == eEntityNetworkPlayer;
    launch.mFused = mFuseTime > 0.0f;
    // The fuse left: a cooked grenade that left the hand by itself burns the
    // shorter rest.
    launch.mFuseLeft = mFuseLeft;
    launch.mSoundOnContact = shooter.mType == eEntityPlayer && mNoiseOnCollision;
    IEntityPuppeteer* flight = MakerOf(&level).LaunchProjectile(*made, launch);
    // The blast later reads this type to choose its effect, its hearing record and its difficulty
    // factor. Shooters other than players and network players get the AI kind, allies included.
    made->mType = player ? eEntityPlayerProjectile
                         : shooter.mType == eEntityNetworkPlayer ? eEntityNetworkProjectile : eEntityAIProjectile;
    // Made under its template's kind; noted again under the shooter's.
    level.GetFirsts().Note(EFirst::Entity, made->mTemplateName.IsEmpty() ? made->mName : made->mTemplateName,
                    made->mType);
    if (CWeapon* own = SceneWeapon(made->mState.GetCurrentWeapon())) {
        own->mExplosionParentClass = mClass;
    }
    if (phy::CGeom* geom = made->mState.GetPhyGeom()) {
        phyGeom body(geom->mWeak);
        // The collision body and the entity state each hold a pose, so both are set to the start;
        // otherwise one would stay where the template put it.
        body.SetPQ(start);
        if (mClass == eWeaponClassGrenade) {
            // A hand grenade is handed over to physics, so its body is enabled and its physics
            // mode requested. Other projectiles are left to the flight puppeteer.
            geom->SetEnabled(true);
            made->mIntention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
        }
    }
    made->mState.SetPhyPosQuat(start);
    made->AddPuppeteer(flight);
    made->mIntention.AddAction(eActionSetAlertness).mPayload =
        TAlertnessChange{eAlertnessAlerted, eAlertCauseProjectileCreated, -1};
    const TEntityName& effect = shooter.mType == eEntityPlayer ? mPlayerEffect : mEffect;
    if (CFXManager* fx = SceneLevelOf(level).GetFX(); fx != nullptr && !effect.IsEmpty()) {
        const uint32_t id = fx->AddLocalEffect(projectile, EffectName(effect), false);
        // The effect is attached to the projectile, so its direction is set separately, under the
        // id just returned.
        fx->SetEffectDirection(id, Unit(velocity));
    }
    // A network player's copy is not announced, since sending it again would repeat a launch that
    // came from another device.
    if (shooter.mType != eEntityNetworkPlayer && level.IsMultiplayer()) {
        if (IShotListener* match = SceneLevelOf(level).GetShotListener()) {
            match->OnProjectileCreated(mTemplateIndex, made->mId, velocity, mClass != eWeaponClassGrenade);
        }
    }
    return projectile;
}

}  // namespace GR4
}  // namespace vdl
