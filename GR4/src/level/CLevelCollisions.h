// The level's collision checks of a tick: the physics world's contacts, the
// ground under walking characters, the boundaries around the player and the
// dead, and projectile sweeps become collision records the entities'
// puppeteers resolve, up to three passes; a moving vehicle's ram damages the
// characters it touches with the "touch" weapon (the player's running an
// enemy over counts in the statistics); the logic world's overlaps become
// each entity's list of current logic-map areas. Main thread only.
#pragma once

#include "dtl/CRefPtr.h"
#include "phy/CGeom.h"
#include "phy/helpers/CQueryIntersectionResults.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CEntityRegistry;
class CLevelRays;
class CWeapon;
class IEntityLevel;

class CLevelCollisions {
public:
    // The worlds, the level's entities and its rays, read at each call;
    // `level` notes the first touch of each kind of entity. All outlive this.
    CLevelCollisions(const phyUniverse& physics, const phyUniverse& logic, const CEntityRegistry& entities,
                     const CLevelRays& rays, IEntityLevel& level);
    CLevelCollisions(const CLevelCollisions&) = delete;
    CLevelCollisions& operator=(const CLevelCollisions&) = delete;

    // The weapon contact damage is dealt with (the weapons table's "touch");
    // null: a ram hurts with no weapon.
    void SetTouchWeapon(const dtl::CRefPtr<CWeapon>& weapon) { mTouchWeapon = weapon; }

    // The physics world's checks, handed to the entities and resolved.
    void CheckCollisions();
    // Rebuilds every entity's list of current logic-map areas from the logic
    // world's overlaps; the player (null: none) marks the areas it enters.
    void CheckLogicMapCollisions(const CEntityImpl* player);

private:
    friend struct CLevelCollisionsProbe;
    // One pass: pair contacts, then ground, boundaries and sweeps.
    void CheckPairContacts();
    void CheckGroundAndSweeps();
    // Contact damage of an entity that carries a vehicle-moving action.
    void ApplyContactDamage(CEntityImpl& from, CEntityImpl& to);

    const phyUniverse& mPhysics;
    const phyUniverse& mLogic;
    const CEntityRegistry& mEntities;
    const CLevelRays& mRays;
    IEntityLevel& mLevel;
    dtl::CRefPtr<CWeapon> mTouchWeapon;
    // Shared by the checks of both worlds.
    phyQueryIntersectionResults mIntersections;
};

}  // namespace GR4
}  // namespace vdl
