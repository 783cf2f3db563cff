// An entity's level as the scene's systems of the entity see it (its
// weapons, controllers, puppeteers, vehicles and AI): what the entity layer
// asks of it (IEntityLevel, whose pick-ups and boarding it carries out, with
// the faces of the level's parts it hands out), plus the effects, the frame
// rotations, blasts and cone searches, the weapons table, the entity maker,
// the radio chatter, obstacles and projectiles, the animation tables and
// what hears the animations entered. Every entity's level is one: the
// level's own (CLevelImpl, through ISceneLevel) and the tests' stand-ins
// (CNullEntityLevel) derive from it, so SceneLevelOf turns the entity
// layer's view of an entity's level into this one. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/IEntityFinds.h"
#include "entity/IEntityHearing.h"
#include "entity/IEntityMatch.h"
#include "entity/IEntityStages.h"
#include "entity/ILevelFirsts.h"
#include "entity/ILevelPickups.h"
#include "entity/ILevelRays.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CAnimationTableLibrary;
class CChatterManager;
class CEntityState;
class CFrameRotator;
class CFXManager;
class CVehicle;
class CWeapon;
class CWeaponLibrary;
class IEntityMaker;
class ILevelBlasts;
class ILevelObstacles;
class IShotListener;

// Hears each animation an entity's animator enters (the level's log).
class IAnimationListener {
public:
    virtual void OnAnimationEntered(const CEntityState& state, const TEntityName& animation) const = 0;

protected:
    ~IAnimationListener() = default;
};

class ISceneEntityLevel : public IEntityLevel {
public:
    // The scene's pick-ups and boarding (scene/CEntityPickups.h).
    void PickUpWeapon(CEntityImpl& entity, TPickupWeaponInfo& info) final;
    void BoardVehicle(CEntityImpl& entity, TPickupVehicleInfo& info) final;
    bool LeaveVehicle(CEntityImpl& entity) final;

    // The live effects; null: no effect starts.
    virtual CFXManager* GetFX() const = 0;
    // The rotations applied after each scene update, which animators add to.
    virtual CFrameRotator* GetFrameRotator() const = 0;
    // Blasts and a shotgun's cone over the level's entities.
    virtual ILevelBlasts& GetBlasts() = 0;
    // The weapons table; null: none.
    virtual CWeaponLibrary* GetWeaponTable() const = 0;
    // The maker of this level's entities (its entity factory), which lives
    // as long as the level; null: the level makes none.
    virtual IEntityMaker* GetEntityMaker() const = 0;
    // The animation tables its entities play, read through the level's
    // resources; null: none are read.
    virtual CAnimationTableLibrary* GetAnimationTables() const = 0;
    // What hears the animations its characters enter; null: nothing.
    virtual const IAnimationListener* GetAnimationListener() const = 0;
    // The radio chatter; null: no call-outs.
    virtual CChatterManager* GetChatterManager() const = 0;
    // What the running match hears of the device's shots; null: none.
    virtual IShotListener* GetShotListener() const = 0;
    // What destroyed vehicles become.
    virtual ILevelObstacles& GetObstacles() = 0;
    // The projectile `weapon` launches for `owner` from `pose` at `velocity`
    // (per tick), with the controller the weapon gives it; none when the
    // weapon launches none.
    virtual CEntity CreateProjectile(CEntity owner, CWeapon& weapon, const GPosQuat<float>& pose,
                                     const GVec3<float>& velocity) = 0;
};

// The scene's view of an entity's level (null for null).
inline ISceneEntityLevel* SceneLevelOf(IEntityLevel* level) { return static_cast<ISceneEntityLevel*>(level); }
inline const ISceneEntityLevel* SceneLevelOf(const IEntityLevel* level) {
    return static_cast<const ISceneEntityLevel*>(level);
}
inline ISceneEntityLevel& SceneLevelOf(IEntityLevel& level) { return static_cast<ISceneEntityLevel&>(level); }

}  // namespace GR4
}  // namespace vdl
