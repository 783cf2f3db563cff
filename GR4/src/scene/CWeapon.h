// The weapons an entity carries: a template of "data/weapons_table.bin" with
// its cartridge counters, firing counters, laser, animation flags and mesh
// files, and its shot (CWeaponFire.cpp): rays, projectiles, blade, cone
// and blast damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entity/CEntityWeapon.h"
#include "entity/EntityTypes.h"
#include "dtl/CRefPtr.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/resFileId.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace GR4 {

class CEntity;
class CEntityImpl;
class CHUDSprites;
class IEntityLevel;
struct TTraceRayParameters;
struct TTraceRayResults;

// The shotgun's cone angle (8 degrees) as passed to the level's cone search.
constexpr float SHOTGUN_ANGLE = 0.13962635f;

// The shot ray's filter: a hit on an entity's body higher than 0.1 below its
// head centre that misses the head sphere lets the ray pass; a head-sphere
// hit is a headshot unless the entity is the player.
bool CrouchCheckCallback(const TTraceRayParameters& query, TTraceRayResults* result);
// Whether the ray from `origin` along `ray` passes within 0.1 of `head`
// (ray parameter up to 1000).
bool RayHitsHeadSphere(const GVec3<float>& origin, const GVec3<float>& ray, const GVec3<float>& head);

// What a running match hears of the device's shots.
class IShotListener {
public:
    virtual ~IShotListener() = default;
    virtual void OnShoot(uint32_t shooter, const GVec3<float>& at) = 0;
    virtual void OnProjectileCreated(int32_t templateIndex, uint32_t projectile, const GVec3<float>& velocity,
                                     bool notGrenade) = 0;
    virtual void OnProjectileExplosion(uint32_t projectile, const GPosQuat<float>& at) = 0;
};

// The entity's part of a weapon (CEntityWeapon) holds the template's name,
// index, class and kind, the cartridge counters, the muzzle scale, the
// second-mode flag and the animation tables.
class CWeapon : public CEntityWeapon {
public:
    CWeapon() = default;
    explicit CWeapon(const TEntityName& name) : CEntityWeapon(name) {}
    enum EVisualType : int32_t { eVisualFirstPerson = 0, eVisualThirdPerson = 1 };

    // Reads one template of the weapons table; a cell that is no dictionary
    // leaves the weapon as it is. The visuals ("firstperson",
    // "thirdperson") and the weapon's "animations" are kept unread until
    // first used; their meshes are looked up through `graphics`; its HUD
    // pictures are registered with `sprites` (RegisterSprites).
    void Load(const res::CResLock& entry, gfx::CManager* graphics = nullptr, CHUDSprites* sprites = nullptr);

    // The mesh description of that visual type, its visual read on the first
    // call (then the weapon's animation table); empty when it has none.
    res::CResRef GetDesc(EVisualType type);
    // The HUD pictures of the template, registered with the HUD registry
    // (null: none, the ids stay -1): "pickupicon", "ammoicon" and "scope"
    // when present.
    void RegisterSprites(const res::CResLock& entry, CHUDSprites* sprites);

    // The scope's frame: its sprite (-1 none), drawn size in pixels, black
    // borders around it and the slide-in and slide-out ticks.
    struct TScope {
        int32_t mSprite = -1;
        GVec2<float> mSize{0.0f, 0.0f};
        bool mBorders = true;
        uint32_t mTimeIn = 0;
        uint32_t mTimeOut = 0;
        // The sprite is the cell itself; a dictionary also gives "scope_size"
        // (300, 300), "borders" (true), "time_in" and "time_out" (0.3 s),
        // any other cell the defaults with its borders unchanged.
        void Load(const res::CResLock& cell, CHUDSprites* sprites);
    };
    TScope mScope;
    // The ammunition panel's picture of the weapon ("ammoicon"), -1 none.
    int32_t mAmmoIconSprite = -1;
    // A suppressed weapon ("suppressed") is read by the hearing and the HUD.
    bool mSuppressed = false;

    // Reads a visual node: its "weaponmesh" becomes the type's description
    // and mesh file, its "animations" the type's table; false for an empty
    // node. The weapon's animation table is read last in both cases.
    bool LoadVisuals(const res::CResLock& node, EVisualType type);
    // Reads the weapon's "animations" once: a table that loads becomes the
    // table of both types.
    void LoadAnimations() override;

    // Rounds one reload moves ("bullets_per_reload", a cartridge unless
    // given; 0 moves none); before `Load` as many as there is room for.
    uint32_t mBulletsPerReload = 0xFFFFFFFFu;
    float mMaxDistance = 50.0f;
    float mMaxDistancePlayer = 50.0f;
    // Scales a listener's hearing range for this weapon's shots.
    float mHearingVolume = 1.0f;
    bool mLaserSight = false;
    bool mLaserOn = false;
    float mLaserRange = 10.0f;
    // The "weaponmesh" of "firstperson" and of "thirdperson" once read, and
    // its description; empty: none or not read yet.
    resFileId mMeshFiles[2];
    res::CResRef mDescs[2];
    // The unread visual nodes and "animations" reference, released once read.
    res::CResLock mVisualNodes[2];
    res::CResLock mAnimationsNode;
    gfx::CManager* mGraphics = nullptr;
    // The multiplayer weapon list's icons: "multiplayer_icon_big" and
    // "multiplayer_icon_big_2x" (double resolution); empty: none.
    resFileId mMultiplayerIcons[2];
    // The kill feed's and death screen's pictures: "multiplayer_icon",
    // "multiplayer_icon_iPad" (empty: none) and "multiplayer_icon_headshot"
    // (a default picture when absent).
    resFileId mKillPictures[3];
    TEntityName mSecondary;
    // The animation flags of the template: "shoot_while_running",
    // "allows_strafing", "allows_cover" (all true unless given false; none
    // before `Load`).
    bool mShootWhileRunning = false;
    bool mAllowsStrafing = false;
    bool mAllowsCover = false;

    // Firing: a shot needs mFireInterval ticks ("recharge") since the
    // previous one, which is also the animator's fire period; a weapon with
    // a heat limit overheats once its heat reaches it and cools down to 0
    // before it fires again.
    uint32_t mFireInterval = 0;
    uint32_t mTicksSinceShot = 0;
    uint32_t mHeatLimit = 100;
    uint32_t mHeat = 0;
    bool mOverheated = false;
    // "ammo_type": "rounds" 0 (also any other identifier), "charge" 1,
    // "heat" 2, "no_ammo" 3. The AI's vehicle shooting resets a heat
    // weapon's heat on every shooting update.
    enum EAmmoType : int32_t { eAmmoRounds = 0, eAmmoCharge = 1, eAmmoHeat = 2, eAmmoNone = 3 };
    int32_t mAmmoType = eAmmoRounds;
    bool IsHeatAmmo() const { return mAmmoType == eAmmoHeat; }
    // The crosshair the HUD shows with this weapon ("target", 1 to 4) and
    // while aiming with it ("aimtarget", "target" unless given).
    uint32_t mCrosshairKind = 1;
    uint32_t mAimCrosshairKind = 1;
    // The view's field of view while idle and while aiming, radians
    // ("FOV_idle" 0.6, "FOV_aim" 0.35).
    float mIdleFOV = 0.6f;
    float mAimFOV = 0.35f;
    // How far a projectile's contact sound of this weapon carries
    // ("sound_range", metres).
    float mSoundRange = 15.0f;
    // The game camera's shake: the amplitude a shot of this weapon gives its
    // holder's view ("shooting_feedback"), and the slow-decay ticks per point
    // of damage it deals the player ("camera_damage_feedback"); 1 unless given.
    float mShootingFeedback = 1.0f;
    float mCameraDamageFeedback = 1.0f;
    // Grenades: the fuse in seconds ("timetolive"; 0: the projectile goes
    // off on contact), the fuse left when the projectile leaves the hand
    // (set to the fuse on loading) and the shortest fuse at which a cooked
    // grenade leaves the hand by itself ("minimum_throwtime").
    float mFuseTime = 0.0f;
    float mFuseLeft = 0.0f;
    float mShortestFuse = 0.0f;
    // The entity credited with a thrown grenade (a thrown-back one's
    // thrower), -1 none.
    int32_t mThrowerId = -1;

    // What the local player's controller reads of the template: whether it
    // aims ("aim"), takes auto-aim ("autotarget"), fires through its
    // animation ("shoot_using_animation"), the ticks between single shots
    // ("fire_rate", 3), the aim precision and hold-to-aim flag handed to the
    // touch input ("aim_precision" 0.5, "hold_crosshair_toaim" true), the
    // walking factor ("player_speed_factor" 1), the pitch limits
    // ("pitch_up", "pitch_down"; 0 keeps the player's), the recoil in
    // degrees times pi/360 ("aim_recoil_per_bullet", "recoil_per_bullet", "max_recoil"),
    // the crosshair while aiming ("aim_crosshair"), use without ammunition
    // ("allowwithoutammo"), the reload by itself ("autoreload") and the
    // pick-up icon's HUD sprite (-1 none). The table's flags default to true.
    bool mCanAim = true;
    bool mAutoTarget = false;
    bool mShootUsingAnimation = true;
    uint32_t mShotCooldown = 3;
    float mAimPrecision = 0.5f;
    bool mHoldToAim = true;
    float mPlayerSpeedFactor = 1.0f;
    float mPitchUp = 0.0f;
    float mPitchDown = 0.0f;
    float mAimRecoilPerBullet = 0.0f;
    float mRecoilPerBullet = 0.0f;
    float mMaxRecoil = 0.0f;
    bool mAimCrosshair = false;
    bool mAllowWithoutAmmo = false;
    bool mAutoReload = false;
    int32_t mPickupSprite = -1;
    // Burst fire of a held trigger: every shot in burst mode counts; while
    // aiming, a burst is maxed out one shot before mBurstLimit
    // ("shootburst_max_bullets_aim", 0: never).
    bool mBurst = false;
    uint32_t mBurstShots = 0;
    uint32_t mBurstLimit = 0;
    // Switching on while on keeps the count; any other change restarts it.
    void SetBurstMode(bool on) {
        if (!mBurst || !on) mBurstShots = 0;
        mBurst = on;
    }
    bool GetShootBurstMaxedOut(bool aiming) const {
        return aiming && mBurstLimit != 0 && mBurstShots + 1 >= mBurstLimit;
    }

    // Dispersion of a shot, by stance: standing still, moving, and the
    // player's own values still, moving, aiming and crouched.
    float mDispersion = 0.0f;
    float mDispersionPlayer = 0.0f;
    float mAimDispersion = 0.0f;
    float mCrouchDispersion = 0.0f;
    float mMoveDispersion = 0.0f;
    float mMoveDispersionPlayer = 0.0f;
    // What the dispersion of a shot depends on: who shoots (entity type),
    // whether a player shooter has a controller and how it stands, whether
    // the shooter moves, and the difficulty's accuracy of allies and enemies.
    struct TShooter {
        int32_t mType = eEntityEnemy;
        bool mHasController = false;
        bool mAiming = false;
        bool mCrouched = false;
        bool mMoving = false;
        float mAllyAccuracy = 1.0f;
        float mEnemyAccuracy = 1.0f;
    };
    float GetDispersion(const TShooter& shooter) const;
    // The dispersion of a shot of this weapon by that entity in that level:
    // its type, whether the player's controller aims or crouches, whether it
    // moved more than 0.01 this tick, and the difficulty's accuracies.
    float GetDispersion(const CEntityImpl& shooter, const IEntityLevel& level) const;

    // Fills the clip and the spare clips: clip size x max spare clips spare
    // ("max_cartridges"); also what a freshly read template holds.
    void RefillAmmo();
    bool IsFull() const { return mLoadedBullets >= mCartridgeCapacity; }
    bool IsEmpty() const { return mLoadedBullets == 0; }

    // Heat: every shot of a weapon with a heat increment adds it, overheats
    // the weapon at mHeatLimit ("heat_top") and restarts the cooling delay.
    uint32_t mHeatIncrement = 0;
    uint32_t mHeatDecrement = 0;
    // Ticks since the last heat-raising shot, counted up to 16; cooling
    // starts once it has (an overheated weapon cools every tick).
    uint32_t mHeatDelay = 0;

    // The firing counters of one shot: the fire timer restarts, a burst
    // counts it and a heat weapon warms. False (no hit).
    bool Shoot() override;

    // What a shot reads of the template.
    float mDamage = 100.0f;
    float mDamagePlayer = 100.0f;
    float mDistance = 50.0f;
    float mDistancePlayer = 50.0f;
    float mMinDamageFactor = 0.0f;
    float mHeadshotMultiplier = 5.0f;
    float mSpeed = 1.0f;
    float mGravity = 9.0f;
    float mOutAngle = 30.0f;        // degrees
    float mOutAnglePlayer = 30.0f;  // degrees
    float mTargetFireDispersion = 0.3f;
    bool mDirectTrajectory = false;
    bool mNoiseOnCollision = false;
    bool mPlayerIgnoreTarget = false;
    // 0 "max", 1 "high", 2 "medium", 3 "low" ("bullet_impact").
    int32_t mImpactLevel = 2;
    TEntityName mEffect;        // "none" reads as empty
    TEntityName mPlayerEffect;  // "none" reads as empty
    TEntityName mMuzzleEffect;  // "none" reads as empty
    TEntityName mBulletExplosion;
    // The projectile's entity template (any cell; empty: none).
    res::CResLock mProjectile;
    // The blast a bullet of "bullet_explosion" sets off, made at its first hit.
    dtl::CRefPtr<CWeapon> mExplosionWeapon;
    // The class of the weapon that launched this explosion weapon's projectile.
    int32_t mExplosionParentClass = eWeaponClassNone;
    // Credited with the next projectile's damage instead of the shooter; -1 none.
    int32_t mPendingCreditId = -1;
    // The crosshair noise of the player's last shot (the HUD reads it).
    float mCrosshairNoise = 0.0f;

    // One shot at a point (for "explosion" the direction): effects, the
    // class's ray, projectile, blade, cone or blast, then the statistics.
    // A remote shot shows its effects but damages nobody and sends nothing.
    // True on a hit.
    bool Shoot(CEntityImpl& shooter, const GVec3<float>& target, IEntityLevel& level, bool remote) override;
    // The AI's shot at an entity (null: none): the aim point from the
    // target's pose, then the point shot.
    bool Shoot(CEntityImpl& shooter, CEntityImpl* target, IEntityLevel& level) override;
    // The projectile of classes "rocket", "grenade" and "grenade_launcher";
    // none for other classes or when the template makes no entity.
    CEntity CreateProjectile(CEntityImpl& shooter, const GPosQuat<float>& start, const GVec3<float>& velocity,
                             IEntityLevel& level);
    // The "c4_explosive" shot: the charge's mesh in the level where the
    // shooter's weapon is, and the shooter's C4 area planted.
    void PlantCharge(CEntityImpl& shooter, IEntityLevel& level);
    // Casts the shot ray (with the eye-aim flag a second ray from the shoot
    // origin at the point the first found); true when it hits within range.
    bool TraceShootRay(CEntityImpl& shooter, const GVec3<float>& origin, const GVec3<float>& target,
                       const GVec3<float>& dispersion, bool eyeAim, IEntityLevel& level, TTraceRayParameters& query,
                       TTraceRayResults& result) const;
    // Full damage up to the full-damage distance, falling linearly to the
    // minimum factor at the range and staying there.
    float CalculateDamageFactor(const CEntityImpl& shooter, float distance) const;
    static float DamageFactor(float x, float full, float range, float minimum);
    // The shotgun's factor for a squared head distance: 1 up to "distance",
    // 0 at the range; a head beyond a degenerate range gets 0.
    static float ShotgunFactor(float distanceSq, float full, float range);
    // Radians above the aim for a lob (the player's adds its pitch unless
    // something lies 8 above it).
    float CalculateGrenadeLaunchAngle(const CEntityImpl& shooter, IEntityLevel& level) const;
    // Units per tick that carry a lob at `angle` from `origin` to `target`
    // under "gravity"; "speed" when no lob reaches it.
    float CalculateGrenadeLaunchSpeed(int32_t shooterType, const GVec3<float>& origin, const GVec3<float>& target,
                                      float angle, int32_t depth) const;
    // One tick: the ticks since the last shot grow; the heat falls by the
    // decrement from the 17th tick after the last heat-raising shot, or every
    // tick while overheated; a tick that finds the heat at 0 ends the
    // overheat. `reset` clears heat and overheat first.
    void CoolDown(bool reset) override;
    bool CanFire() const override {
        return mTicksSinceShot >= mFireInterval && !(mHeatIncrement != 0 && mOverheated);
    }
    // Moves min(room, reserve, amount per reload) bullets into the magazine.
    void Reload() override;

    // The class of a "class" name, eWeaponClassNone for another name.
    static int32_t GetClassFromName(const TEntityName& name);
    // The name of a class; "UnkownClass" outside the table.
    static const char* GetClassName(int32_t weaponClass);
    // Whether a one-shot kill by this class alerts the victim's companions.
    static bool AlertsOnOneShotKills(int32_t weaponClass) {
        return weaponClass != eWeaponClassSniper && weaponClass != eWeaponClassKnife;
    }
};

// The scene's weapon behind the entity layer's view of it: CWeapon is the
// one kind of CEntityWeapon. Null for null.
inline CWeapon* SceneWeapon(CEntityWeapon* weapon) { return static_cast<CWeapon*>(weapon); }
inline dtl::CRefPtr<CWeapon> SceneWeapon(const TWeaponRef& weapon) { return SceneWeapon(weapon.Get()); }

}  // namespace GR4
}  // namespace vdl
