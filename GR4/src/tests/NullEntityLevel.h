// A level with none of a level's parts: every answer of an entity's level
// (ISceneEntityLevel) but the
// entity finds, the game parameters and the difficulty is the empty one (no
// player, no worlds, no effects, rays that hit nothing, no match). The tests'
// and benchmarks' levels derive from it and answer what they stand for.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/ILevelBlasts.h"
#include "scene/ISceneEntityLevel.h"
#include "entity/TraceRay.h"

namespace vdl {
namespace GR4 {

class CNullEntityLevel : public ISceneEntityLevel {
public:
    void OnEntityRenamed(CEntityImpl*, const TEntityName& before) override { (void)before; }
    void OnEntityIdChanged(CEntityImpl*, uint32_t before) override { (void)before; }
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
    bool TraceEntityRay(const TTraceRayParameters&, TTraceRayResults&) const override { return false; }
    ILevelBlasts& GetBlasts() override { return mBlasts; }
    void SetEntityShootInfo(EEntityType, const GVec3<float>&, const GVec3<float>&, const TEntityName&) override {}
    CWeaponLibrary* GetWeaponTable() const override { return nullptr; }
    IEntityMaker* GetEntityMaker() const override { return nullptr; }
    bool GetRemoveDroppedWeapons() const override { return false; }
    CLogicMap* GetLevelLogicMap() const override { return nullptr; }
    uint32_t GetElapsedTicks() const override { return 0; }
    CChatterManager* GetChatterManager() const override { return nullptr; }
    bool GetAlertedAIEntities(std::vector<const CEntityImpl*>* out) const override { return out != nullptr && !out->empty(); }
    CEntity FindEntityById(uint32_t) const override { return CEntity(); }
    bool GetPickupWeaponInfo(uint32_t, CEntity, TPickupWeaponInfo*) const override { return false; }
    void CheckEnemyPickupLimit() override {}
    bool IsExitFloor(const GVec3<float>&) const override { return true; }
    void ConvertVehicleToObstacle(const TEntityName&, CVehicle&) override {}
    void AlertStage(int32_t) override {}
    void HideHudIcon(int32_t) override {}
    void HudDamageReceived(float, bool) override {}
    void SetScopeRenderMode(bool) override {}
    void SetClearPlayerScene(bool) override {}
    void DropPlayerWeapons() override {}
    void NotifyProjectileSound(const TEntityName&, const GVec3<float>&, float) override {}
    void NotifyProjectileCollision(uint32_t, const GPosQuat<float>&, const GVec3<float>&) override {}
    void NotifyWeaponPickedUp(CEntity, uint32_t, CEntity) override {}
    void GameOver() override {}
    void RemoveGrenadeMarker(CEntity) override {}
    void NoteFirst(EFirst /*kind*/, const TEntityName& /*name*/, int32_t /*concerns*/) override {}
    int32_t GetPlayerRespawnCount(const krtNetInt64&) const override { return -1; }
    bool IsPlayerConnected(const krtNetInt64&) const override { return false; }
    CEntity GetEntityFromGamePlayerId(uint32_t) const override { return CEntity(); }
    bool IsMatchFriendlyFire(uint32_t, uint32_t, int32_t) const override { return false; }
    bool IsMatchOver() const override { return false; }
    void NotifyMatchDamage(uint32_t, uint32_t, float, const GVec3<float>&, const GVec3<float>&, int32_t, bool,
                           float) override {}
    CEntity CreateProjectile(CEntity, CWeapon&, const GPosQuat<float>&, const GVec3<float>&) override {
        return CEntity();
    }

private:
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
};

}  // namespace GR4
}  // namespace vdl
