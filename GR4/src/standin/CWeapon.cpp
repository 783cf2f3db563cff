/*
 * Builds weapon templates from a resource table and keeps the ammunition and heat counts of single
 * weapons. CWeaponTable::Load makes one template per dictionary entry, Find turns a name into an
 * index, and Create copies the template at that index into a new reference-counted weapon. From
 * then on the copy changes through Shoot, CoolDown, Reload and RefillAmmo, while the template
 * keeps its starting values.
 */
#include "GR4/standin/CWeapon.h"

#include <algorithm>
#include <cmath>

#include "VdlExt/util/ResReaders.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

bool CWeapon::Shoot() {
    mTicksSinceShot = 0;
    // A limit of 0 switches overheating off, and the heat then never rises here. With a limit of
    // 3, the third shot without cooling in between sets mOverheated. The clamp stops further shots
    // from lengthening the cooling time.
    if (mHeatLimit > 0 && ++mHeat >= mHeatLimit) {
        mHeat = mHeatLimit;
        mOverheated = true;
    }
    return false;
}

// Counts one step since the last shot and takes away one unit of heat, or the whole heat on reset.
// The step count stops at its maximum, so a long idle weapon does not look as if it had just
// fired.
void CWeapon::CoolDown(bool reset) {
    if (mTicksSinceShot < 0xFFFFFFFFu) {
        ++mTicksSinceShot;
    }
    mHeat = reset || mHeat == 0 ? 0 : mHeat - 1;
    // The overheated state ends only at zero heat, not as soon as the heat is below the limit. A
    // weapon that overheated at 3 needs three calls without a shot or a reset.
    if (mHeat == 0) {
        mOverheated = false;
    }
}

// Moves bullets from the spares to the weapon, so their sum stays the same. The amount is the
// smallest of the free room, the spares and the reload size, where a size of 0 means a full
// cartridge. With capacity 30, 12 loaded, 10 spare and size 0, the room is 18 and 10 bullets move,
// leaving 22 loaded and no spares.
void CWeapon::Reload() {
    const uint32_t room = mCartridgeCapacity > mLoadedBullets ? mCartridgeCapacity - mLoadedBullets : 0;
    const uint32_t perReload = mBulletsPerReload == 0 ? mCartridgeCapacity : mBulletsPerReload;
    const uint32_t n = std::min(std::min(room, mSpareBullets), perReload);
    mLoadedBullets += n;
    mSpareBullets -= n;
}

void CWeapon::RefillAmmo() {
    mLoadedBullets = mCartridgeCapacity;
    // The product is formed in 64 bits because two large counts can exceed 32 bits; it is capped
    // before narrowing. Capacity 30 with 4 cartridges gives 120 spares.
    const uint64_t spare = uint64_t{mCartridgeCapacity} * mMaxCartridges;
    mSpareBullets = static_cast<uint32_t>(std::min<uint64_t>(spare, 1000000));
}

namespace {

// The position in this list is the class number stored in mClass, so reordering or inserting names
// changes the numbers of existing classes.
const char* const kClassNames[] = {"pistol",       "assault",      "assault_heavy", "sniper",    "rocket",
                                   "grenade",      "grenade_launcher", "knife",      "shotgun",   "explosion",
                                   "c4_explosive", "c4_detonator", "on_touch",      "air_strike"};

// Counts above this are refused: a cartridge counter is never that large.
constexpr uint32_t kMaxCount = 1000000;

uint32_t ReadCount(const res::CResLock& lock, uint32_t def) {
    const float value = ReadReal(lock, static_cast<float>(def));
    // Written as a negated comparison so that NaN is refused too. The test comes before the cast,
    // since converting an out-of-range float to an integer is undefined. A value of 2.9 becomes 2,
    // and -1 gives the default.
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

void CWeaponTable::Load(const res::CResLock& table) {
    // Cleared before the type check, so loading something other than a dictionary leaves an empty
    // table rather than the old one.
    mTemplates.clear();
    if (table.Type() != res::eDict) {
        return;
    }
    for (uint32_t i = 0; i < table.Size(); ++i) {
        const res::CResLock entry = table.DictVal(i);
        if (entry.Type() != res::eDict) {
            continue;
        }
        CWeapon weapon;
        weapon.mName = ReadStrId(table.DictKey(i), TEntityName());
        // The index is the place in mTemplates, not in the dictionary. Skipped entries leave no
        // gap, so the two can differ.
        weapon.mTemplateIndex = static_cast<int32_t>(mTemplates.size());
        const TEntityName className = ReadStrId(entry(TEntityName("class")), TEntityName());
        for (int32_t c = 0; c < static_cast<int32_t>(sizeof(kClassNames) / sizeof(kClassNames[0])); ++c) {
            if (TEntityName(kClassNames[c]) == className) {
                // A class name outside the list matches nothing and leaves mClass at its initial
                // value.
                weapon.mClass = c;
            }
        }
        weapon.mCartridgeCapacity = ReadCount(entry(TEntityName("cartridge_capacity")), 0);
        weapon.mCartridges = ReadCount(entry(TEntityName("cartridges")), 0);
        weapon.mBulletsPerShoot = ReadCount(entry(TEntityName("bullets_per_shoot")), 1);
        weapon.mBulletsPerReload = ReadCount(entry(TEntityName("bullets_per_reload")), 0);
        // One of the starting cartridges counts as loaded and the rest as spares. With 4
        // cartridges of 30 that is 30 loaded and 90 spare. The zero test also keeps the
        // subtraction below from wrapping.
        weapon.mLoadedBullets = weapon.mCartridges > 0 ? weapon.mCartridgeCapacity : 0;
        const uint64_t spare = weapon.mCartridges > 0
                                   ? uint64_t{weapon.mCartridges - 1} * weapon.mCartridgeCapacity
                                   : 0;
        weapon.mSpareBullets = static_cast<uint32_t>(std::min<uint64_t>(spare, kMaxCount));
        weapon.mMaxDistance = ReadFinite(entry(TEntityName("max_distance")), 0.0f);
        weapon.mMaxDistancePlayer = ReadFinite(entry(TEntityName("max_distance_player")), 0.0f);
        weapon.mHearingVolume = ReadFinite(entry(TEntityName("shoot_hearing_volume")), 1.0f);
        weapon.mMuzzleScale = ReadFinite(entry(TEntityName("muzzle_scale")), 1.0f);
        weapon.mLaserSight = ReadBool(entry(TEntityName("laser_sight")), false);
        weapon.mLaserOn = weapon.mLaserSight;
        const float laserRange = ReadFinite(entry(TEntityName("laser_range")), 10.0f);
        weapon.mLaserRange = laserRange >= 0.0f ? laserRange : 10.0f;
        const char* const visuals[2] = {"firstperson", "thirdperson"};
        for (int v = 0; v < 2; ++v) {
            const res::CResLock mesh = entry(TEntityName(visuals[v]))(TEntityName("weaponmesh"));
            // A view without a file here keeps its empty mesh id.
            if (mesh.Type() == res::eFile) {
                weapon.mMeshFiles[v] = ReadResFileId(mesh, resFileId());
            }
        }
        weapon.mSecondary = ReadStrId(entry(TEntityName("secondary")), TEntityName());
        weapon.mShootWhileRunning = ReadBool(entry(TEntityName("shoot_while_running")), true);
        weapon.mAllowsStrafing = ReadBool(entry(TEntityName("allows_strafing")), true);
        weapon.mAllowsCover = ReadBool(entry(TEntityName("allows_cover")), true);
        // The same key is read again for mShotCooldown with another default: when absent, this
        // field gets 0 and that one 3.
        weapon.mFirePeriod = ReadCount(entry(TEntityName("fire_rate")), 0);
        weapon.mIdleFOV = ReadFinite(entry(TEntityName("weaponFOV_idle")), 0.0f);
        weapon.mAimFOV = ReadFinite(entry(TEntityName("weaponFOV_aim")), 0.0f);
        weapon.mSoundRange = std::max(0.0f, ReadFinite(entry(TEntityName("sound_range")), 15.0f));
        weapon.mShootingFeedback = ReadFinite(entry(TEntityName("shooting_feedback")), 1.0f);
        weapon.mCameraDamageFeedback = ReadFinite(entry(TEntityName("camera_damage_feedback")), 1.0f);
        weapon.mFuseTime = std::max(0.0f, ReadFinite(entry(TEntityName("timetolive")), 0.0f));
        weapon.mFuseLeft = weapon.mFuseTime;
        weapon.mShortestFuse = std::max(0.0f, ReadFinite(entry(TEntityName("minimum_throwtime")), 0.0f));
        // Must come after the class lookup above, whose result it copies.
        weapon.mKind = weapon.mClass;
        weapon.mFireInterval = ReadCount(entry(TEntityName("recharge")), 0);
        weapon.mCanAim = ReadBool(entry(TEntityName("aim")), true);
        weapon.mAutoTarget = ReadBool(entry(TEntityName("autotarget")), false);
        weapon.mShootUsingAnimation = ReadBool(entry(TEntityName("shoot_using_animation")), false);
        weapon.mShotCooldown = ReadCount(entry(TEntityName("fire_rate")), 3);
        weapon.mAimPrecision = ReadFinite(entry(TEntityName("aim_precision")), 0.5f);
        weapon.mHoldToAim = ReadBool(entry(TEntityName("hold_crosshair_toaim")), true);
        weapon.mPlayerSpeedFactor = ReadFinite(entry(TEntityName("player_speed_factor")), 1.0f);
        weapon.mPitchUp = ReadFinite(entry(TEntityName("pitch_up")), 0.0f);
        weapon.mPitchDown = ReadFinite(entry(TEntityName("pitch_down")), 0.0f);
        weapon.mAimRecoilPerBullet = ReadFinite(entry(TEntityName("aim_recoil_per_bullet")), 0.0f);
        weapon.mRecoilPerBullet = ReadFinite(entry(TEntityName("recoil_per_bullet")), 0.0f);
        weapon.mMaxRecoil = ReadFinite(entry(TEntityName("max_recoil")), 0.0f);
        weapon.mAimCrosshair = ReadBool(entry(TEntityName("aim_crosshair")), false);
        weapon.mAllowWithoutAmmo = ReadBool(entry(TEntityName("allowwithoutammo")), false);
        weapon.mAutoReload = ReadBool(entry(TEntityName("autoreload")), false);
        // By default the spare limit equals the spare cartridges at the start, so RefillAmmo
        // brings such a weapon back to its starting ammunition: 4 cartridges give a limit of 3,
        // and 3 times 30 is 90.
        weapon.mMaxCartridges =
            ReadCount(entry(TEntityName("max_cartridges")), weapon.mCartridges > 0 ? weapon.mCartridges - 1 : 0);
        mTemplates.push_back(weapon);
    }
}

// Returns the first template of that name, or -1, which Create answers with an empty pointer.
int32_t CWeaponTable::Find(const TEntityName& name) const {
    for (uint32_t i = 0; i < mTemplates.size(); ++i) {
        if (mTemplates[i].mName == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

dtl::CRefPtr<CWeapon> CWeaponTable::Create(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(mTemplates.size())) {
        return dtl::CRefPtr<CWeapon>();
    }
    CWeapon* weapon = new CWeapon(mTemplates[index]);
    return dtl::CRefPtr<CWeapon>(weapon);
}

}  // namespace GR4
}  // namespace vdl
