// The entity handle: one uncounted pointer to a CEntityImpl; null is no
// entity. Copies share the record; the level destroys it, and before it does,
// every other entity forgets its handles to it (CEntityImpl::ForgetEntity).
#pragma once

#include <cstdint>
#include <vector>

#include "entity/EntityTypes.h"
#include "gal/TColor.h"
#include "krt/net/krtNetInt64.h"
#include "dtl/CRefPtr.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "phy/CGeom.h"

namespace vdl {
class gfxScene;
namespace phy {
class CUniverse;
}
namespace gfx {
class CManager;
class CWorld;
}
namespace numeric {
class CAdditiveRandom;
class CRandomStream;
}
namespace GR4 {

class CEntityImpl;
class CEntityState;
class CEntityAwareness;
class CEntityIntention;
class IEntityController;
class IEntityHud;
class IEntityMatch;
class IEntityPuppeteer;
class IEntityLevel;
class IEntityFinds;
class IEntityHearing;
class IEntityStages;
class ILevelFirsts;
class ILevelPickups;
class ILevelRays;
struct TGameParams;
class CDifficultySettings;
class CLogicMap;
struct TPickupVehicleInfo;
struct TPickupWeaponInfo;

class CEntity {
public:
    CEntity() = default;
    explicit CEntity(CEntityImpl* impl) : mImpl(impl) {}

    // Allocates and constructs a record from the default pool.
    static CEntity New();
    // Destructs and frees the record; the handle becomes null.
    void Delete();

    bool IsValid() const { return mImpl != nullptr; }
    explicit operator bool() const { return mImpl != nullptr; }
    CEntityImpl* GetImpl() const { return mImpl; }
    bool operator==(const CEntity& o) const { return mImpl == o.mImpl; }
    bool operator!=(const CEntity& o) const { return mImpl != o.mImpl; }

    CEntityState& GetState() const;
    CEntityAwareness& GetAwareness() const;
    CEntityIntention& GetIntention() const;
    IEntityController* GetController() const;
    void SetController(IEntityController* controller) const;
    const TEntityName& GetName() const;
    void SetName(const TEntityName& name) const;
    const TEntityName& GetTemplateName() const;
    void SetTemplateName(const TEntityName& name) const;
    IEntityLevel* GetLevel() const;
    void SetLevel(IEntityLevel* level) const;
    EEntityType GetType() const;
    void SetType(EEntityType type) const;
    uint32_t GetId() const;
    void SetId(uint32_t id) const;
    bool IsProjectile() const;
    void AddPuppeteer(IEntityPuppeteer* puppeteer) const;
    void RemovePuppeteer(IEntityPuppeteer* puppeteer) const;
    dtl::CRefPtr<IEntityPuppeteer> GetPuppeteerByType(EPuppeteerType type) const;
    IEntityPuppeteer* GetAnimator() const;

private:
    CEntityImpl* mImpl = nullptr;
};

// The level's light centre and its two ramps over the squared distance from
// it: from mStart on, over mLength, the near colour gives way to the far one.
// The first ramp adds to an entity's ambient base, the second scales it.
struct TLevelLightRamp {
    float mStart = 0.0f;
    float mLength = 1.0f;
    gal::TColor mNear{0.0f, 0.0f, 0.0f, 1.0f};
    gal::TColor mFar{0.0f, 0.0f, 0.0f, 1.0f};
};
struct TLevelLighting {
    GVec3<float> mCentre{0.0f, 0.0f, 0.0f};
    TLevelLightRamp mRamps[2];
};

// What an entity asks of the level it lives in, in the entity layer's terms.
// What the scene's systems of an entity (its weapons, controllers,
// puppeteers, vehicles and AI) ask beyond this is the scene's view of the
// same level (ISceneEntityLevel, scene/ISceneEntityLevel.h).
class IEntityLevel {
public:
    virtual ~IEntityLevel() = default;
    // The entities in play, as they are found by name and id (and told of
    // an entity's new name or id).
    virtual const IEntityFinds& GetEntities() const = 0;
    virtual IEntityFinds& GetEntities() = 0;
    virtual const TGameParams& GetGameParams() const = 0;
    virtual const CDifficultySettings& GetDifficulty() const = 0;
    virtual bool IsMultiplayer() const = 0;
    virtual phy::CUniverse* GetPhyUniverse() const = 0;
    // The worlds an entity's shapes are made in: its collision shape and
    // targetable volume, and its logic-map sphere. Empty: no shapes.
    virtual phyUniverse GetEntityPhyWorld() const = 0;
    virtual phyUniverse GetEntityLogicWorld() const = 0;
    // Takes an entity the factory made on its own (a character's carried
    // vehicle) into the level's list; false when the level cannot, and the
    // factory then destroys it. Entities made on a caller's request go to
    // that caller.
    virtual bool AdoptEntity(CEntity)  = 0;
    // The player entity, which a newly made player replaces.
    virtual CEntity GetPlayer() const = 0;
    virtual void SetPlayer(CEntity)  = 0;
    virtual void AddAlly(CEntity)  = 0;
    // The player's ally, none when the level has none.
    virtual CEntity GetAlly() const = 0;
    // The colour new entities' meshes are lit with.
    virtual gal::TColor GetEntityAmbientColor() const = 0;
    // The graphics world scene objects outside any group are made in (the
    // muzzle flashes); null: none are made.
    virtual gfx::CWorld* GetGfxWorld() const = 0;
    // The level's scene, whose "Scene" group placed objects join (a planted
    // charge); empty: none are placed.
    virtual gfxScene GetGfxScene() const;
    // The graphics manager the level's descriptions load through (the
    // vehicles' muzzle flashes); null: none are made.
    virtual gfx::CManager* GetGfxManager() const = 0;
    // The HUD the player's hits show on (and vehicles register their
    // sprites with); null: none.
    virtual IEntityHud* GetHUD() const = 0;
    // The draws of the level's effects, sounds and looks (particles, tracers,
    // muzzle flashes, the choice of a sound, the camera's shake), apart from
    // the logic's: what an effect does never moves the AI's, the spawns' or
    // the weapons' draws. The level seeds it at its start, so a relaunched
    // level replays the same draws. The base gives one stream that level-less
    // tests and tools share.
    virtual numeric::CRandomStream& GetEffectsRandom() const;
    // The draws of the level's logic (the AI, the spawns, the weapons'
    // spread, the animations' choices, the match's spawn areas), seeded at
    // the level's start from the run's seed: a level retried, continued or
    // played again replays its ticks whatever ran before it. The base gives
    // one generator that level-less tests and tools share.
    virtual numeric::CAdditiveRandom& GetLogicRandom() const;
    // The level's ray questions.
    virtual const ILevelRays& GetRays() const = 0;
    // What the level's enemies hear of the shots and impacts.
    virtual IEntityHearing& GetHearing() = 0;
    // Dropped weapons disappear at the end of the tick they fall in.
    virtual bool GetRemoveDroppedWeapons() const = 0;

    // What the AI states and the event step ask of the level.
    // The logic map; null: none.
    virtual CLogicMap* GetLevelLogicMap() const = 0;
    virtual uint32_t GetElapsedTicks() const = 0;
    // The weapon pick-ups.
    virtual ILevelPickups& GetPickups() = 0;
    // What an entity's event step hands to the scene, which carries it out
    // (scene/CEntityPickups.h): taking the weapons a pick-up offers,
    // boarding the vehicle a record offers, and leaving the vehicle ridden
    // (false, the rider kept, when it rides none or cannot get out).
    virtual void PickUpWeapon(CEntityImpl& entity, TPickupWeaponInfo& info) = 0;
    virtual void BoardVehicle(CEntityImpl& entity, TPickupVehicleInfo& info) = 0;
    virtual bool LeaveVehicle(CEntityImpl& entity) = 0;
    // Where the level's camera is, for choosing points out of its view.
    virtual GVec3<float> GetCameraPosition() const { return GVec3<float>(0.0f, 0.0f, 0.0f); }
    // The level's stages.
    virtual IEntityStages& GetStages() = 0;
    // The scope render mode on or off.
    virtual void SetScopeRenderMode(bool)  = 0;
    // Whether each frame clears depth and stencil before the player's own
    // scene (the first-person view) is drawn: off while the player rides a
    // vehicle or stabs from behind.
    virtual void SetClearPlayerScene(bool)  = 0;

    // What the controllers and puppeteers ask of the level.
    // The match the level plays; in a single-player level one that does
    // nothing and knows no player.
    virtual IEntityMatch& GetMatch() = 0;
    virtual const IEntityMatch& GetMatch() const = 0;
    // The light centre with its ramps; null: the level has none.
    virtual const TLevelLighting* GetLighting() const { return nullptr; }
    // The running game mode is over (the player's death was counted).
    virtual void GameOver()  = 0;
    // The grenade's marker leaves the HUD.
    virtual void RemoveGrenadeMarker(CEntity)  = 0;
    // The level's log of firsts.
    virtual ILevelFirsts& GetFirsts() = 0;
};

// The effects' stream of `level` (IEntityLevel::GetEffectsRandom), the
// level-less one without a level.
numeric::CRandomStream& EffectsRandom(const IEntityLevel* level);
// The logic's generator of `level` (IEntityLevel::GetLogicRandom), the
// level-less one without a level.
numeric::CAdditiveRandom& LogicRandom(const IEntityLevel* level);

}  // namespace GR4
}  // namespace vdl
