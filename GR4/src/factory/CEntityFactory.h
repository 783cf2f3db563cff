// Makes entities from the template tables ("data/enemy_table.bin", then
// "data/vehicle_table.bin") or from a level file's entity node. Data may come
// from the user's folder: counts, cell kinds and numbers are checked, file
// references must stay inside the mounted content, and what fails is
// reported and left out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entity/CEntity.h"
#include "scene/CWeapon.h"
#include "scene/IEntityMaker.h"
#include "gfx/CScnGrp.h"
#include "numeric/GPosQuat.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace GR4 {

class CHUD;
class CWeaponLibrary;

enum EEntityClass : int32_t {
    eEntityClassEnemy = 1,
    eEntityClassVehicle = 2,
};

// The "visuals" dictionary of a template.
struct TMeshInfo {
    TEntityName mName;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    numeric::TQuaternion<float> mRotation{0.0f, 0.0f, 0.0f, 1.0f};
    resFileId mMesh;
    resFileId mMeshLow;
    resFileId mMeshDestroyed;
    resFileId mMeshDestroyedLow;
    float mLowRange = 2.0f;
    GVec3<float> mMeshPosition{0.0f, 0.0f, 0.0f};
    GVec3<float> mMeshScale{1.0f, 1.0f, 1.0f};
    resFileId mMeshShadow;
    float mContributionScale = 1.0f;
};

// The weapons a match gives its player in place of the template's: the
// chosen ones (weapons-table indexes; -1 or one past the table keeps the
// template's), full and loaded, and fresh hand grenades of the match's own
// template, "handgrenade_mp".
struct TPlayerWeapons {
    int32_t mPrimary = -1;
    int32_t mSecondary = -1;
};

struct TOptionalParams {
    TEntityName mName;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    numeric::TQuaternion<float> mRotation{0.0f, 0.0f, 0.0f, 1.0f};
    GVec3<float> mSize{0.0f, 0.0f, 0.0f};
    // A match's player: the weapon reader gives it these.
    const TPlayerWeapons* mPlayerWeapons = nullptr;
};

class CEntityFactory final : public IEntityMaker {
public:
    // Vehicle entities a template makes may name templates with vehicles in
    // turn; creation stops this deep.
    static constexpr uint32_t kMaxCreationDepth = 4;
    // Longest "inherits" chain of a vehicle definition.
    static constexpr uint32_t kMaxInheritance = 16;


    // Stores the table of a class (an empty lock clears it).
    void SetTemplateTable(EEntityClass entityClass, const res::CResLock& table);
    void SetWeaponTable(const CWeaponLibrary* weapons) { mWeapons = weapons; }
    void SetLevel(IEntityLevel* level) { mLevel = level; }
    // The HUD the player's controller is made for (the level's; not owned).
    // Without one a player gets no controller.
    void SetHud(CHUD* hud) { mHud = hud; }
    // The graphics manager and the groups new scene objects go into (the
    // player's meshes into their own group). Without a manager, no meshes.
    void SetGraphics(gfx::CManager* manager, const gfxScnGrp& objects, const gfxScnGrp& playerObjects);
    bool SearchTemplate(const TEntityName& name, res::CResLock* out) const;

    // Null when no table holds the template. The caller adds the entity to
    // its level; entities a template makes besides (carried vehicles) are
    // handed to the level with IEntityLevel::AdoptEntity. A pick-up item
    // without a vehicle starts blinking.
    CEntity CreateEntity(const TEntityName& name, const TEntityName& templateName, const GPosQuat<float>& pose,
                         const GVec3<float>* size) override;
    // A match's player: as above, its weapons put into their slots by the
    // weapon reader, so that the visuals reader loads their meshes (and,
    // with them, their animation tables) with the character's.
    CEntity CreatePlayerEntity(const TEntityName& name, const TEntityName& templateName, const GPosQuat<float>& pose,
                               const TPlayerWeapons& weapons);
    // From a level-file node; null when it is no dictionary or names an
    // unknown template.
    CEntity CreateEntity(const res::CResLock& node) override;
    // Makes a "pickup_weapon" entity of the dropper's weapons: on death the
    // last primary (the previous slot when that is the knife) and its
    // under-slung weapon, otherwise slots 0, 1, 3 and 8; each is reloaded,
    // the pick-up takes them and the id (unless -1), and the dropper's nine
    // slots are emptied. The pick-up lies on the floor found below the drop
    // point and goes at the end of the tick when the level removes dropped
    // weapons. None when nothing is dropped or the level takes no entity.
    CEntity DropWeapons(CEntity dropper, bool onDeath, int32_t id) override;
    void ResetCollectibleIndexes() { mDocumentIndex = -1; mDogTagIndex = -1; }
    // The last index given to a document and to a dog tag since the reset,
    // -1 none: a level holds the index + 1 of each.
    int32_t GetLastDocumentIndex() const { return mDocumentIndex; }
    int32_t GetLastDogTagIndex() const { return mDogTagIndex; }
    // Collectibles of one kind a level may hold; later ones are refused.
    static constexpr int32_t kMaxCollectibles = 32;

    void UnserializeProperties(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeWeapon(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializePhysics(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeLogicEntity(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeVisuals(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeControllers(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializePuppeteers(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeVehicle(const res::CResLock& source, CEntity entity, const TOptionalParams* params);

    // The collision shape and targetable volume (sphere, else box, else an
    // upright capsule) in the level's worlds, disabled until the physics
    // mode turns them on.
    void LoadPhysics(bool sphere, bool box, float radius, float height, const GVec3<float>& halfSizes,
                     const GPosQuat<float>& pose, CEntity entity);
    // A match's player: when the character library has a character selected,
    // the meshes become its own (its first-person view for the player, its
    // body for others, its low-detail body) and the selection is spent.
    void ApplySelectedCharacter(CEntity entity, TMeshInfo& info);
    void LoadCharacterMeshes(CEntity entity, const TMeshInfo& info);
    bool LoadCharacterMesh(CEntity entity, const TEntityName& name, const GVec3<float>& position,
                           const numeric::TQuaternion<float>& rotation, const GVec3<float>& scale,
                           const resFileId& file, gfxScnObj* out) override;
    bool LoadCharacterShadow(CEntity entity, const char* name, const resFileId& file, gfxScnObj* out);
    // Rebuilds the weapon meshes under the character mesh's "Prop1" (the
    // first-person mesh for the player, the third-person one for others),
    // with five hidden muzzle flashes under the fire helper of slots 0 and 1.
    void LoadWeaponMeshes(CEntity entity) override;

    // A weapon of the bound weapons table's template of that name; null when
    // there is none.
    dtl::CRefPtr<CWeapon> CreateWeapon(const TEntityName& name) const override;
    // An object of the weapon's third-person mesh in the objects group; empty
    // without a graphics manager or a mesh that stays inside the content.
    gfxScnObj CreateWeaponObject(CWeapon& weapon, const TEntityName& name) override;
    const gfxScnGrp& GetObjectsGroup() const override { return mObjects; }
    // A projectile puppeteer with the launch's motion; a remote player's
    // projectile gets the network projectile controller, a local one the
    // fused projectile controller (CEntityFactoryProjectiles.cpp).
    IEntityPuppeteer* LaunchProjectile(CEntityImpl& projectile, const TProjectileLaunch& launch) override;

    // A file reference that stays inside the content: relative, no ".."
    // (the readers' IsSafeContentReference).
    static bool IsSafeReference(const resFileId& file);

    // The chain of vehicle templates a definition inherits from, nearest
    // first; a repeated name ends it.
    std::vector<TEntityName> CollectInheritance(const res::CResLock& vehicle) const;

private:
    // Its tests read the level, the creations' reports (oldest first) and
    // the last vehicle's template chain, and clear the reports, through
    // CEntityFactoryProbe.
    friend struct CEntityFactoryProbe;

    CEntity NewEntity();
    CEntity Finish(CEntity entity);
    // A mesh file of a "visuals" key: empty when absent, refused (with a
    // report) when it is no file reference or leaves the content.
    resFileId ReadMeshFile(const res::CResLock& cell, CEntity entity, const char* key);
    void Report(const CEntity& entity, const char* what);
    void ReadSections(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    CEntity CreateFromTemplate(const TEntityName& name, const TEntityName& templateName, const GPosQuat<float>& pose,
                               const GVec3<float>* size, const TPlayerWeapons* weapons);
    void GivePlayerWeapons(CEntityState& state, const TPlayerWeapons& weapons);

    std::vector<std::pair<int32_t, res::CResLock>> mTables;
    const CWeaponLibrary* mWeapons = nullptr;
    IEntityLevel* mLevel = nullptr;
    CHUD* mHud = nullptr;
    gfx::CManager* mGfxManager = nullptr;
    gfxScnGrp mObjects;
    gfxScnGrp mPlayerObjects;
    uint32_t mDepth = 0;
    int32_t mDocumentIndex = -1;
    int32_t mDogTagIndex = -1;
    std::vector<std::string> mReports;
    std::vector<TEntityName> mLastVehicleChain;
};

}  // namespace GR4
}  // namespace vdl
