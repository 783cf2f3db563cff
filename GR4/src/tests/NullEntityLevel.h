// A level with none of a level's parts: every answer of an entity's level
// (ISceneEntityLevel) but the game parameters and the difficulty is the
// empty one (no player, no entities, no worlds, no effects, rays that find
// no world, a match that does nothing); its parts are stand-ins, and the finds, the rays and
// the pick-ups answer what a test sets. The tests'
// and benchmarks' levels derive from it and answer what they stand for.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "entity/IEntityFinds.h"
#include "entity/IEntityHearing.h"
#include "entity/IEntityStages.h"
#include "entity/ILevelFirsts.h"
#include "entity/ILevelPickups.h"
#include "entity/ILevelRays.h"
#include "scene/ILevelBlasts.h"
#include "scene/ILevelObstacles.h"
#include "scene/ISceneEntityLevel.h"
#include "entity/TraceRay.h"

namespace vdl {
namespace GR4 {

// Rays a stand-in level answers through functions. Without mTrace a trace
// finds no world (false, `out` untouched; TraceRay: nothing hit); without
// mExitFloor every point is exit floor.
class CStandInRays final : public ILevelRays {
public:
    using TTrace = std::function<bool(const TTraceRayParameters&, TTraceRayResults&)>;

    TTraceRayResults TraceRay(const TTraceRayParameters& params) const override {
        TTraceRayResults out;
        TraceEntityRay(params, out);
        return out;
    }
    bool TraceEntityRay(const TTraceRayParameters& params, TTraceRayResults& out) const override {
        return mTrace && mTrace(params, out);
    }
    bool IsExitFloor(const GVec3<float>& point) const override { return !mExitFloor || mExitFloor(point); }

    TTrace mTrace;
    std::function<bool(const GVec3<float>&)> mExitFloor;
};

// Entities a stand-in level finds through functions; without them none is
// found (and the alerted enemies leave `out` as it is). Names and ids that
// change are not followed.
class CStandInFinds final : public IEntityFinds {
public:
    CEntity Find(const TEntityName& name) const override { return mByName ? mByName(name) : CEntity(); }
    CEntityImpl* Find(uint32_t id) const override { return mById ? mById(id) : nullptr; }
    bool GetAlertedAIEntities(std::vector<const CEntityImpl*>* out) const override {
        if (mAlerted) return mAlerted(out);
        return out != nullptr && !out->empty();
    }
    void OnRenamed(CEntityImpl*, const TEntityName&) override {}
    void OnIdChanged(CEntityImpl*, uint32_t) override {}

    std::function<CEntity(const TEntityName&)> mByName;
    std::function<CEntityImpl*(uint32_t)> mById;
    std::function<bool(std::vector<const CEntityImpl*>*)> mAlerted;
};

// Pick-ups a stand-in level answers through a function; without it there is
// none, and the limit on enemies' drops removes nothing.
class CStandInPickups final : public ILevelPickups {
public:
    using TWeaponInfo = std::function<bool(uint32_t, CEntity, TPickupWeaponInfo*)>;

    bool GetWeaponInfo(uint32_t id, CEntity asker, TPickupWeaponInfo* out) const override {
        return mWeaponInfo && mWeaponInfo(id, asker, out);
    }
    void LimitEnemyPickups() override {}

    TWeaponInfo mWeaponInfo;
};

class CNullEntityLevel : public ISceneEntityLevel {
public:
    const IEntityFinds& GetEntities() const override { return mStandInFinds; }
    IEntityFinds& GetEntities() override { return mStandInFinds; }
    bool IsMultiplayer() const override { return false; }
    phy::CUniverse* GetPhyUniverse() const override { return nullptr; }
    phyUniverse GetEntityPhyWorld() const override { return phyUniverse(); }
    phyUniverse GetEntityLogicWorld() const override { return phyUniverse(); }
    bool AdoptEntity(CEntity) override { return false; }
    CEntity GetPlayer() const override { return CEntity(); }
    void SetPlayer(CEntity) override {}
    void AddAlly(CEntity) override {}
    CEntity GetAlly() const override { return CEntity(); }
    gal::TColor GetEntityAmbientColor() const override { return gal::TColor(0.5f, 0.5f, 0.5f, 1.0f); }
    gfx::CWorld* GetGfxWorld() const override { return nullptr; }
    gfx::CManager* GetGfxManager() const override { return nullptr; }
    IEntityHud* GetHUD() const override { return nullptr; }
    CFXManager* GetFX() const override { return nullptr; }
    CFrameRotator* GetFrameRotator() const override { return nullptr; }
    CAnimationTableLibrary* GetAnimationTables() const override { return nullptr; }
    const IAnimationListener* GetAnimationListener() const override { return nullptr; }
    const ILevelRays& GetRays() const override { return mStandInRays; }
    ILevelBlasts& GetBlasts() override { return mBlasts; }
    IEntityHearing& GetHearing() override { return mHearing; }
    CWeaponLibrary* GetWeaponTable() const override { return nullptr; }
    IEntityMaker* GetEntityMaker() const override { return nullptr; }
    bool GetRemoveDroppedWeapons() const override { return false; }
    CLogicMap* GetLevelLogicMap() const override { return nullptr; }
    uint32_t GetElapsedTicks() const override { return 0; }
    CChatterManager* GetChatterManager() const override { return nullptr; }
    vdl::GR4::IShotListener* GetShotListener() const override { return nullptr; }
    ILevelPickups& GetPickups() override { return mStandInPickups; }
    ILevelObstacles& GetObstacles() override { return mObstacles; }
    IEntityStages& GetStages() override { return mStages; }
    void SetScopeRenderMode(bool) override {}
    void SetClearPlayerScene(bool) override {}
    IEntityMatch& GetMatch() override { return mMatch; }
    const IEntityMatch& GetMatch() const override { return mMatch; }
    void GameOver() override {}
    void RemoveGrenadeMarker(CEntity) override {}
    ILevelFirsts& GetFirsts() override { return mFirsts; }
    CEntity CreateProjectile(CEntity, CWeapon&, const GPosQuat<float>&, const GVec3<float>&) override {
        return CEntity();
    }

    // The answers of GetEntities, GetRays and GetPickups: none (no entity,
    // no world, no pick-up) until a stand-in sets them.
    CStandInFinds mStandInFinds;
    CStandInRays mStandInRays;
    CStandInPickups mStandInPickups;

private:
    // Hearing that no enemy listens to.
    class CNullHearing final : public IEntityHearing {
    public:
        void RecordShot(EEntityType, const GVec3<float>&, const GVec3<float>&, const TEntityName&) override {}
        void RecordProjectileSound(const TEntityName&, const GVec3<float>&, float) override {}
    };
    // Vehicles that stay as they are.
    class CNullObstacles final : public ILevelObstacles {
    public:
        void ConvertVehicleToObstacle(const TEntityName&, CVehicle&) override {}
    };
    // Firsts that go unlogged.
    class CNullFirsts final : public ILevelFirsts {
    public:
        void Note(EFirst, const TEntityName&, int32_t) override {}
    };
    // A match that hears nothing and knows no player.
    class CNullMatch final : public IEntityMatch {
    public:
        void DropPlayerWeapons() override {}
        void NotifyProjectileCollision(uint32_t, const GPosQuat<float>&, const GVec3<float>&) override {}
        void NotifyWeaponPickedUp(CEntity, uint32_t, CEntity) override {}
        void NotifyDamage(uint32_t, uint32_t, float, const GVec3<float>&, const GVec3<float>&, int32_t, bool,
                          float) override {}
        bool IsFriendlyFire(uint32_t, uint32_t, int32_t) const override { return false; }
        bool IsOver() const override { return false; }
        int32_t GetPlayerRespawnCount(const krtNetInt64&) const override { return -1; }
        bool IsPlayerConnected(const krtNetInt64&) const override { return false; }
    };
    // Stages that no alert reaches.
    class CNullStages final : public IEntityStages {
    public:
        void Alert(int32_t) override {}
    };
    // Blasts that reach nobody, cones that hold nobody.
    class CNullBlasts final : public ILevelBlasts {
    public:
        uint32_t ApplyAreaDamage(const TAreaDamage&, std::vector<CEntity>*) override { return 0; }
        bool SearchEntitiesInsideCone(const GVec3<float>&, const GVec3<float>&, float, float,
                                      std::vector<CEntity>&) const override {
            return false;
        }
    };
    CNullBlasts mBlasts;
    CNullMatch mMatch;
    CNullStages mStages;
    CNullHearing mHearing;
    CNullFirsts mFirsts;
    CNullObstacles mObstacles;
};

}  // namespace GR4
}  // namespace vdl
