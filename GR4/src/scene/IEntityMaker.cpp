/*
 * Lets scene code ask for entities, weapons and meshes without testing for a maker first: MakerOf
 * answers the level's own, or one shared fallback whose calls do nothing and return null, false or
 * empty results.
 */
#include "scene/IEntityMaker.h"

#include "scene/CWeapon.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

namespace {

class CNoMaker final : public IEntityMaker {
public:
    CEntity CreateEntity(const TEntityName&, const TEntityName&, const GPosQuat<float>&, const GVec3<float>*) override {
        return CEntity();
    }
    CEntity CreateEntity(const res::CResLock&) override { return CEntity(); }
    CEntity DropWeapons(CEntity, bool, int32_t) override { return CEntity(); }
    bool LoadCharacterMesh(CEntity, const TEntityName&, const GVec3<float>&, const numeric::TQuaternion<float>&,
                           const GVec3<float>&, const resFileId&, gfxScnObj*) override {
        return false;
    }
    void LoadWeaponMeshes(CEntity) override {}
    dtl::CRefPtr<CWeapon> CreateWeapon(const TEntityName&) const override { return dtl::CRefPtr<CWeapon>(); }
    gfxScnObj CreateWeaponObject(CWeapon&, const TEntityName&) override { return gfxScnObj(); }
    const gfxScnGrp& GetObjectsGroup() const override { return mObjects; }
    IEntityPuppeteer* LaunchProjectile(CEntityImpl&, const TProjectileLaunch&) override { return nullptr; }

private:
    // A member because GetObjectsGroup returns a reference, which must outlive the call.
    gfxScnGrp mObjects;
};

}  // namespace

IEntityMaker& MakerOf(const IEntityLevel* level) {
    // Static, so the reference returned below stays valid after the call; all levels without a
    // maker share it.
    static CNoMaker none;
    // A null level and a level whose maker is null both end up at the fallback.
    IEntityMaker* maker = level != nullptr ? SceneLevelOf(level)->GetEntityMaker() : nullptr;
    return maker != nullptr ? *maker : none;
}

}  // namespace GR4
}  // namespace vdl
