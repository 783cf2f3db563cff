/*
 * Turns one table entry into a weapon's settings and keeps its running state: ammunition, heat and
 * the time since the last shot. Load reads the settings, registers the sprites and fills the
 * ammunition, but only stores the mesh and animation nodes. GetDesc resolves those nodes on first
 * request, through LoadVisuals and LoadAnimations, and drops each node once it has been tried.
 * Shoot and CoolDown share the heat counters: one adds heat and restarts the delay, the other
 * counts the delay out and then removes heat. Reload and RefillAmmo move the bullet counts, which
 * Shoot leaves alone.
 */
#include "scene/CWeapon.h"

#include <algorithm>
#include <cmath>

#include "utils/DataReaders.h"
#include "scene/CHUD.h"
#include "scene/CAnimationsTable.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "gfx/CManager.h"
#include "krt/dbg/Notify.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

// Records the side effects of one shot: burst count, heat and shot timer. It takes no bullet and
// returns false on every path, so the result says nothing about whether a shot was possible.
bool CWeapon::Shoot() {
    if (mBurst) {
        ++mBurstShots;
    }
    if (mHeatIncrement != 0) {
        // The addition is held to the space left below the 32-bit maximum, so heat cannot wrap to
        // a small value and slip under the limit test.
        mHeat += std::min(mHeatIncrement, ~uint32_t{0} - mHeat);
        if (mHeat >= mHeatLimit) {
            mHeat = mHeatLimit;
            mOverheated = true;
        }
        // Restarts the pause before cooling, so a weapon that keeps firing and has not overheated
        // does not lose heat between close shots.
        mHeatDelay = 0;
    }
    mTicksSinceShot = 0;
    return false;
}

// Advances the heat and shot timers by one step per call. A reset clears heat and the overheated
// state first, then the same call still goes on to count.
void CWeapon::CoolDown(bool reset) {
    if (reset) {
        mOverheated = false;
        mHeat = 0;
    }
    // Below overheating, the delay must pass 15 before heat falls: after a shot sets it to 0,
    // sixteen calls only count and the seventeenth cools. An overheated weapon skips this wait.
    if (!mOverheated && mHeatDelay <= 15) {
        ++mHeatDelay;
    } else if (mHeat == 0) {
        // Overheating ends only on a call that finds heat already at zero, one step after the last
        // decrease. With heat 10 and decrement 4, the calls give 6, 2, 0, and the fourth clears
        // the flag.
        mOverheated = false;
    } else {
        // Taking at most the remaining heat keeps the unsigned value from wrapping below zero.
        mHeat -= std::min(mHeatDecrement, mHeat);
    }
    // Stops at the maximum, because wrapping to 0 would look like a shot just fired.
    if (mTicksSinceShot < 0xFFFFFFFFu) {
        ++mTicksSinceShot;
    }
}

// Picks a base spread from the shooter's kind and stance, then scales it for allies and enemies.
// Aiming and crouching count only for a player with a controller; other shooters are told apart by
// movement alone.
float CWeapon::GetDispersion(const TShooter& shooter) const {
    const bool player = shooter.mType == eEntityPlayer;
    float result;
    if (player && shooter.mHasController) {
        if (shooter.mAiming) {
            result = mAimDispersion;
        } else if (shooter.mCrouched) {
            // A crouched player on the move gets the same spread as one standing still, so the
            // crouch value applies only at rest.
            result = shooter.mMoving ? mDispersionPlayer : mCrouchDispersion;
        } else {
            result = shooter.mMoving ? mMoveDispersionPlayer : mDispersionPlayer;
        }
    } else if (shooter.mMoving) {
        result = player ? mMoveDispersionPlayer : mMoveDispersion;
    } else {
        result = player ? mDispersionPlayer : mDispersion;
    }
    if (shooter.mType == eEntityAlly) {
        // Accuracy is a divisor, so a higher value narrows the spread: 0.2 with accuracy 2 gives
        // 0.1. The player's value is returned unscaled.
        result /= shooter.mAllyAccuracy;
    } else if (shooter.mType == eEntityEnemy) {
        result /= shooter.mEnemyAccuracy;
    }
    return result;
}

void CWeapon::Reload() {
    // Tests before subtracting, since a magazine holding more than its capacity would otherwise
    // give a huge unsigned room.
    const uint32_t room = mCartridgeCapacity > mLoadedBullets ? mCartridgeCapacity - mLoadedBullets : 0;
    // The smallest of free room, spare bullets and the per-reload amount is moved, so the total is
    // unchanged. With capacity 30, 22 loaded, 5 spare and 30 per reload, 5 move, leaving 27 loaded
    // and 0 spare.
    const uint32_t n = std::min(std::min(room, mSpareBullets), mBulletsPerReload);
    mLoadedBullets += n;
    mSpareBullets -= n;
}

void CWeapon::RefillAmmo() {
    mLoadedBullets = mCartridgeCapacity;
    // Both factors may be as large as 1000000, so the product needs 64 bits before it is capped.
    // The loaded magazine is not part of it: capacity 30 with 3 cartridges gives 30 loaded and 90
    // spare.
    const uint64_t spare = uint64_t{mCartridgeCapacity} * mMaxCartridges;
    mSpareBullets = static_cast<uint32_t>(std::min<uint64_t>(spare, 1000000));
}

namespace {


// Counts above this are refused: a cartridge counter is never that large.
constexpr uint32_t kMaxCount = 1000000;

uint32_t ReadBoundedCount(const res::CResLock& lock, uint32_t def) {
    const float value = ReadReal(lock, static_cast<float>(def));
    // The negated comparison also catches NaN. Both tests come before the cast, because converting
    // a float outside the integer's range is undefined. A refused value gives the default rather
    // than the nearest bound, while 2.9 is accepted and becomes 2.
    if (!(value >= 0.0f) || value > static_cast<float>(kMaxCount)) {
        return def;
    }
    return static_cast<uint32_t>(value);
}

float ReadFinite(const res::CResLock& lock, float def) {
    const float value = ReadReal(lock, def);
    return std::isfinite(value) ? value : def;
}

}  // namespace

res::CResRef CWeapon::GetDesc(EVisualType type) {
    // The type is used as an array index below, so anything but the two views is turned away first
    // with an empty reference.
    if (type != eVisualFirstPerson && type != eVisualThirdPerson) {
        return res::CResRef();
    }
    if (!res::CResLock(mDescs[type]).IsOk() && mVisualNodes[type].IsOk()) {
        LoadVisuals(mVisualNodes[type], type);
        // The node is dropped whether or not a mesh was found, so a failed load is not repeated on
        // every request. The reference returned then stays empty.
        mVisualNodes[type] = res::CResLock();
    }
    LoadAnimations();
    return mDescs[type];
}

// Reads the mesh and animation table of one view. True means the node and view were usable, not
// that a mesh was found: a refused or absent mesh leaves the earlier description in place and
// still returns true.
bool CWeapon::LoadVisuals(const res::CResLock& node, EVisualType type) {
    if (!node.IsOk() || (type != eVisualFirstPerson && type != eVisualThirdPerson)) {
        LoadAnimations();
        return false;
    }
    // Only a reference inside the content is looked up.
    const res::CResLock mesh = node(TEntityName("weaponmesh"));
    if (mesh.Type() == res::eFile && mGraphics != nullptr) {
        const resFileId file = ReadResFileId(mesh, resFileId());
        if (IsSafeContentReference(file)) {
            mMeshFiles[type] = file;
            mDescs[type] = mGraphics->GetDesc(file);
        } else {
            VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST, "weapon %s: the mesh \"%s\" leaves the content, refused",
                       mName.GetText(), file.GetFullNameNoCopy());
        }
    }
    const res::CResLock animations = node(TEntityName("animations"));
    if (animations.Type() == res::eFile) {
        const resFileId file = ReadResFileId(animations, resFileId());
        // The animator reads it through its entity's level.
        if (!file.IsEmpty()) {
            mAnimationTables[type] = file;
        }
    }
    // Runs after the view's own table is stored, so a weapon-wide table that is still pending
    // replaces it.
    LoadAnimations();
    return true;
}

// Applies the weapon-wide animation table to both views, at most once per Load. The node is
// cleared at the end even when it held no usable file, which turns later calls into no-ops.
void CWeapon::LoadAnimations() {
    if (!mAnimationsNode.IsOk()) {
        return;
    }
    if (mAnimationsNode.Type() == res::eFile) {
        const resFileId file = ReadResFileId(mAnimationsNode, resFileId());
        if (!file.IsEmpty()) {
            mAnimationTables[eVisualFirstPerson] = file;
            mAnimationTables[eVisualThirdPerson] = file;
        }
    }
    mAnimationsNode = res::CResLock();
}

namespace {

constexpr float kTicksPerSecond = 30.0f;

// Seconds as whole ticks, truncated; negative or unreadable seconds give 0.
uint32_t SecondsToTicks(const res::CResLock& lock, float def) {
    // At 30 ticks per second, 0.5 seconds gives 15 ticks, and 0.05 gives 1.5, cut to 1.
    const float ticks = ReadReal(lock, def) * kTicksPerSecond;
    if (!(ticks >= 0.0f)) {
        return 0;
    }
    // Large values, infinity included, are clamped here instead of falling back to the default,
    // and this happens before the cast.
    return ticks >= static_cast<float>(kMaxCount) ? kMaxCount : static_cast<uint32_t>(ticks);
}

}  // namespace

void CWeapon::TScope::Load(const res::CResLock& cell, CHUDSprites* sprites) {
    // Minus one marks a scope without a sprite. The cell itself is passed on, so this works for a
    // plain cell as well as for a dictionary.
    mSprite = sprites != nullptr ? sprites->Register(cell, false) : -1;
    // A cell that is not a dictionary has no settings to read, so size and times get the same
    // defaults as missing keys, 9 ticks for 0.3 seconds. The borders flag keeps its earlier value.
    if (cell.Type() != res::eDict) {
        mSize = GVec2<float>(300.0f, 300.0f);
        mTimeIn = mTimeOut = static_cast<uint32_t>(0.3f * kTicksPerSecond);
        return;
    }
    const GVec2<float> size = ReadVec2(cell(TEntityName("scope_size")), GVec2<float>(300.0f, 300.0f));
    // One component that is not finite rejects the whole pair, so a read width is never mixed with
    // a default height.
    mSize = std::isfinite(size.x) && std::isfinite(size.y) ? size : GVec2<float>(300.0f, 300.0f);
    mBorders = ReadBool(cell(TEntityName("borders")), true);
    mTimeIn = SecondsToTicks(cell(TEntityName("time_in")), 0.3f);
    mTimeOut = SecondsToTicks(cell(TEntityName("time_out")), 0.3f);
}

void CWeapon::RegisterSprites(const res::CResLock& entry, CHUDSprites* sprites) {
    const res::CResLock pickup = entry(TEntityName("pickupicon"));
    if (pickup.IsOk() && sprites != nullptr) {
        mPickupSprite = sprites->Register(pickup, false);
    }
    const res::CResLock ammo = entry(TEntityName("ammoicon"));
    if (ammo.IsOk() && sprites != nullptr) {
        mAmmoIconSprite = sprites->Register(ammo, false);
    }
    const res::CResLock scope = entry(TEntityName("scope"));
    // Unlike the two icons, the scope is loaded without a sprite registry too, because its size
    // and timing do not depend on one.
    if (scope.IsOk()) {
        mScope.Load(scope, sprites);
    }
}

// Fills the settings from one entry. The graphics manager is stored even if the entry is not a
// dictionary, but then everything else stays as it was. Read order matters, since many keys
// default to a value read just before them.
void CWeapon::Load(const res::CResLock& entry, gfx::CManager* graphics, CHUDSprites* sprites) {
    mGraphics = graphics;
    if (entry.Type() != res::eDict) {
        return;
    }
    mClass = GetClassFromName(ReadStrId(entry(TEntityName("class")), TEntityName("assault")));
    mCartridgeCapacity = ReadBoundedCount(entry(TEntityName("cartridge_capacity")), 1);
    mBulletsPerShoot = ReadBoundedCount(entry(TEntityName("bullets_per_shoot")), 1);
    // Without its own key, one reload may fill the whole magazine, so the capacity has to be read
    // first.
    mBulletsPerReload = ReadBoundedCount(entry(TEntityName("bullets_per_reload")), mCartridgeCapacity);
    mDamage = ReadFinite(entry(TEntityName("damage")), 100.0f);
    mDamagePlayer = ReadFinite(entry(TEntityName("damage_player")), mDamage);
    mDistance = ReadFinite(entry(TEntityName("distance")), 50.0f);
    mDistancePlayer = ReadFinite(entry(TEntityName("distance_player")), mDistance);
    // Distances fall back in a chain: with only a distance of 80 given, the player distance and
    // both maximum distances become 80 too.
    mMaxDistance = ReadFinite(entry(TEntityName("max_distance")), mDistance);
    mMaxDistancePlayer = ReadFinite(entry(TEntityName("max_distance_player")), mMaxDistance);
    mMinDamageFactor = ReadFinite(entry(TEntityName("minimum_damage_factor")), 0.0f);
    mHeadshotMultiplier = ReadFinite(entry(TEntityName("headshot_multiplier")), 5.0f);
    mSpeed = ReadFinite(entry(TEntityName("speed")), 1.0f);
    mGravity = ReadFinite(entry(TEntityName("gravity")), 9.0f);
    mOutAngle = ReadFinite(entry(TEntityName("out_angle")), 30.0f);
    mOutAnglePlayer = ReadFinite(entry(TEntityName("out_angle_player")), mOutAngle);
    mTargetFireDispersion = ReadFinite(entry(TEntityName("target_fire_dispersion")), 0.3f);
    mDirectTrajectory = ReadBool(entry(TEntityName("direct_trajectory")), true);
    mNoiseOnCollision = ReadBool(entry(TEntityName("noise_on_collision")), false);
    mPlayerIgnoreTarget = ReadBool(entry(TEntityName("player_ignore_target")), false);
    const TEntityName impact = ReadStrId(entry(TEntityName("bullet_impact")), TEntityName("medium"));
    const char* const levels[4] = {"max", "high", "medium", "low"};
    // The index in the list is the stored level, so the order of the names matters. An unknown
    // name keeps 2, the same as medium.
    mImpactLevel = 2;
    for (int32_t i = 0; i < 4; ++i) {
        if (impact == TEntityName(levels[i])) {
            mImpactLevel = i;
        }
    }
    const TEntityName none("none");
    auto effect = [&](const char* key) {
        const TEntityName name = ReadStrId(entry(TEntityName(key)), TEntityName());
        // The word none is turned into the default name, so it ends up the same as a missing key.
        return name == none ? TEntityName() : name;
    };
    mEffect = effect("effect");
    mPlayerEffect = effect("player_effect");
    mMuzzleEffect = effect("muzzle_effect");
    mBulletExplosion = ReadStrId(entry(TEntityName("bullet_explosion")), TEntityName());
    mProjectile = entry(TEntityName("projectile"));
    mHearingVolume = ReadFinite(entry(TEntityName("shoot_hearing_volume")), 1.0f);
    // Only a real cell counts.
    const res::CResLock muzzleScale = entry(TEntityName("muzzle_scale"));
    mMuzzleScale = muzzleScale.Type() == res::eFloat ? ReadFinite(muzzleScale, 1.0f) : 1.0f;
    mLaserSight = ReadBool(entry(TEntityName("laser_sight")), false);
    mLaserOn = mLaserSight;
    const float laserRange = ReadFinite(entry(TEntityName("laser_range")), 10.0f);
    // A negative range is replaced by the default, while zero is kept.
    mLaserRange = laserRange >= 0.0f ? laserRange : 10.0f;
    // Only the nodes are kept here; GetDesc loads a view's mesh when that view is first asked for.
    mVisualNodes[eVisualFirstPerson] = entry(TEntityName("firstperson"));
    mVisualNodes[eVisualThirdPerson] = entry(TEntityName("thirdperson"));
    const TEntityName ammo = ReadStrId(entry(TEntityName("ammo_type")), TEntityName("rounds"));
    const char* const ammoTypes[4] = {"rounds", "charge", "heat", "no_ammo"};
    mAmmoType = eAmmoRounds;
    for (int32_t i = 0; i < 4; ++i) {
        if (ammo == TEntityName(ammoTypes[i])) {
            // The position in the list is stored directly as the ammunition type, so the list must
            // stay in step with the enumeration. Unknown names count as rounds.
            mAmmoType = i;
        }
    }
    mCrosshairKind = ReadBoundedCount(entry(TEntityName("target")), 1);
    mAimCrosshairKind = ReadBoundedCount(entry(TEntityName("aimtarget")), mCrosshairKind);
    mAnimationsNode = entry(TEntityName("animations"));
    mSecondary = ReadStrId(entry(TEntityName("secondary")), TEntityName());
    mShootWhileRunning = ReadBool(entry(TEntityName("shoot_while_running")), true);
    mAllowsStrafing = ReadBool(entry(TEntityName("allows_strafing")), true);
    mAllowsCover = ReadBool(entry(TEntityName("allows_cover")), true);
    mIdleFOV = ReadFinite(entry(TEntityName("FOV_idle")), 0.6f);
    mAimFOV = ReadFinite(entry(TEntityName("FOV_aim")), 0.35f);
    mSoundRange = std::max(0.0f, ReadFinite(entry(TEntityName("sound_range")), 15.0f));
    mShootingFeedback = ReadFinite(entry(TEntityName("shooting_feedback")), 1.0f);
    mCameraDamageFeedback = ReadFinite(entry(TEntityName("camera_damage_feedback")), 1.0f);
    mFuseTime = std::max(0.0f, ReadFinite(entry(TEntityName("timetolive")), 0.0f));
    mFuseLeft = mFuseTime;
    mShortestFuse = std::max(0.0f, ReadFinite(entry(TEntityName("minimum_throwtime")), 0.0f));
    mKind = mClass;
    mFireInterval = ReadBoundedCount(entry(TEntityName("recharge")), 0);
    mCanAim = ReadBool(entry(TEntityName("aim")), true);
    mAutoTarget = ReadBool(entry(TEntityName("autotarget")), true);
    mShootUsingAnimation = ReadBool(entry(TEntityName("shoot_using_animation")), true);
    mShotCooldown = ReadBoundedCount(entry(TEntityName("fire_rate")), 3);
    mAimPrecision = ReadFinite(entry(TEntityName("aim_precision")), 0.5f);
    mHoldToAim = ReadBool(entry(TEntityName("hold_crosshair_toaim")), true);
    mPlayerSpeedFactor = ReadFinite(entry(TEntityName("player_speed_factor")), 1.0f);
    mPitchUp = ReadFinite(entry(TEntityName("pitch_up")), 0.0f);
    mPitchDown = ReadFinite(entry(TEntityName("pitch_down")), 0.0f);
    // Degrees in the table, kept times pi/360.
    const float recoil = ReadFinite(entry(TEntityName("recoil_per_bullet")), 0.0f);
    constexpr float kRecoilScale = 0.0087266463f;
    mRecoilPerBullet = recoil * kRecoilScale;
    // The fallback uses the unscaled recoil, so it is converted only once. A recoil of 2 with no
    // aim key counts as 1 before scaling, half the normal kick.
    mAimRecoilPerBullet = ReadFinite(entry(TEntityName("aim_recoil_per_bullet")), recoil * 0.5f) * kRecoilScale;
    mMaxRecoil = ReadFinite(entry(TEntityName("max_recoil")), 0.0f) * kRecoilScale;
    mSecondMode = ReadBool(entry(TEntityName("mode_weapon2")), false);
    mSuppressed = ReadBool(entry(TEntityName("suppressed")), false);
    mAimCrosshair = ReadBool(entry(TEntityName("aim_crosshair")), false);
    mAllowWithoutAmmo = ReadBool(entry(TEntityName("allowwithoutammo")), true);
    mAutoReload = ReadBool(entry(TEntityName("autoreload")), true);
    mMaxCartridges = ReadBoundedCount(entry(TEntityName("max_cartridges")), 3);
    mHeatIncrement = ReadBoundedCount(entry(TEntityName("heat_increment")), 0);
    mHeatDecrement = ReadBoundedCount(entry(TEntityName("heat_decrement")), 1);
    mHeatLimit = ReadBoundedCount(entry(TEntityName("heat_top")), 0);
    mBurstLimit = ReadBoundedCount(entry(TEntityName("shootburst_max_bullets_aim")), 0);
    const float dispersion = ReadFinite(entry(TEntityName("dispersion")), 0.0f);
    mDispersion = dispersion;
    mDispersionPlayer = ReadFinite(entry(TEntityName("dispersion_player")), dispersion * 0.5f);
    mAimDispersion = ReadFinite(entry(TEntityName("aim_dispersion")), dispersion * 0.5f);
    // The default lies midway between the aimed and the basic spread, so the aimed one must be
    // read first. A basic spread of 2 alone gives 1 aimed, 1.5 crouched and 2.6 moving.
    mCrouchDispersion =
        ReadFinite(entry(TEntityName("crouch_dispersion")), (mAimDispersion + dispersion) * 0.5f);
    mMoveDispersion = ReadFinite(entry(TEntityName("move_dispersion")), dispersion * 1.3f);
    mMoveDispersionPlayer = ReadFinite(entry(TEntityName("move_dispersion_player")), dispersion * 1.3f);
    const char* const icons[2] = {"multiplayer_icon_big", "multiplayer_icon_big_2x"};
    for (int i = 0; i < 2; ++i) {
        const res::CResLock icon = entry(TEntityName(icons[i]));
        if (icon.Type() == res::eFile) {
            mMultiplayerIcons[i] = ReadResFileId(icon, resFileId());
        }
    }
    const resFileId headshot(gIpadVersion ? "gui/tex/gr4_multiplayer_WP_headshot_Small_iPad.tex"
                                          : "gui/tex/gr4_multiplayer_WP_headshot_Small.tex");
    const char* const pictures[3] = {"multiplayer_icon", "multiplayer_icon_iPad", "multiplayer_icon_headshot"};
    for (int i = 0; i < 3; ++i) {
        const res::CResLock picture = entry(TEntityName(pictures[i]));
        // Only the third picture, the headshot one, has a stock image to fall back on; the other
        // two become empty references.
        const resFileId none = i == 2 ? headshot : resFileId();
        mKillPictures[i] = picture.Type() == res::eFile ? ReadResFileId(picture, none) : none;
    }
    RegisterSprites(entry, sprites);
    // Must follow the reading of capacity and cartridge count, as both bullet counts are computed
    // from them.
    RefillAmmo();
}

int32_t CWeapon::GetClassFromName(const TEntityName& name) { return GetWeaponClassFromName(name); }

const char* CWeapon::GetClassName(int32_t weaponClass) { return GetWeaponClassName(weaponClass); }

}  // namespace GR4
}  // namespace vdl
