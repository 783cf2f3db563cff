// What the entity layer reads and steps of a weapon an entity carries: the
// template's name, index, class and kind, the cartridge counters, the
// muzzle scale and animation tables, and the calls the entity's events make
// (cooling, firing, reloading). The scene's CWeapon is the one kind. Weapons
// are counted: an entity's state holds the ones it carries by a TWeaponRef.
#pragma once

#include <cstdint>

#include "entity/EntityTypes.h"
#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "numeric/GVec3.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class IEntityLevel;

class CEntityWeapon : public dtl::CRefCount {
public:
    TEntityName mName;
    int32_t mTemplateIndex = -1;
    int32_t mClass = eWeaponClassNone;
    int32_t mKind = 0;
    uint32_t mLoadedBullets = 0;
    uint32_t mSpareBullets = 0;
    uint32_t mCartridgeCapacity = 0;
    uint32_t mBulletsPerShoot = 1;
    // The spare clips at most ("max_cartridges").
    uint32_t mMaxCartridges = 3;
    float mMuzzleScale = 1.0f;
    // A second-mode weapon makes its holder's animator enter "mode_weapon2".
    bool mSecondMode = false;
    // The two animation tables (the player's, everyone else's); empty: none.
    resFileId mAnimationTables[2];

    // Whether the fire interval has passed and the weapon is not overheated.
    virtual bool CanFire() const = 0;
    // One tick of the fire timer and the heat; `reset` clears the heat first.
    virtual void CoolDown(bool reset) = 0;
    // The firing counters of one shot. False (no hit).
    virtual bool Shoot() = 0;
    // One shot at a point; a remote shot damages nobody. True on a hit.
    virtual bool Shoot(CEntityImpl& shooter, const GVec3<float>& target, IEntityLevel& level, bool remote) = 0;
    // The AI's shot at an entity (null: none). True on a hit.
    virtual bool Shoot(CEntityImpl& shooter, CEntityImpl* target, IEntityLevel& level) = 0;
    // Moves bullets from the reserve into the magazine.
    virtual void Reload() = 0;
    // Reads the weapon's animation tables once.
    virtual void LoadAnimations() = 0;

protected:
    CEntityWeapon() = default;
    explicit CEntityWeapon(const TEntityName& name) : mName(name) {}
    CEntityWeapon(const CEntityWeapon&) = default;
    CEntityWeapon& operator=(const CEntityWeapon&) = default;
    ~CEntityWeapon() override = default;
};

using TWeaponRef = dtl::CRefPtr<CEntityWeapon>;

}  // namespace GR4
}  // namespace vdl
