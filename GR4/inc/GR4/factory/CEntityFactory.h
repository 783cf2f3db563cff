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

#include "GR4/entity/CEntity.h"
#include "GR4/standin/CWeapon.h"
#include "numeric/GPosQuat.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

enum EEntityClass : int32_t {
    eEntityClassEnemy = 0,
    eEntityClassVehicle = 1,
};

struct TOptionalParams {
    TEntityName mName;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    numeric::TQuaternion<float> mRotation{0.0f, 0.0f, 0.0f, 1.0f};
    GVec3<float> mSize{0.0f, 0.0f, 0.0f};
};

class CEntityFactory {
public:
    static constexpr const char* kSingletonName = "CEntityFactory";

    // Stores the table of a class (an empty lock clears it).
    void SetTemplateTable(EEntityClass entityClass, const res::CResLock& table);
    void SetWeaponTable(const CWeaponTable* weapons) { mWeapons = weapons; }
    void SetLevel(IEntityLevel* level) { mLevel = level; }
    IEntityLevel* GetLevel() const { return mLevel; }
    bool SearchTemplate(const TEntityName& name, res::CResLock* out) const;

    // Null when no table holds the template. The caller adds the entity to
    // its level.
    CEntity CreateEntity(const TEntityName& name, const TEntityName& templateName, const GPosQuat<float>& pose,
                         const GVec3<float>* size);
    // From a level-file node; null when it is no dictionary or names an
    // unknown template.
    CEntity CreateEntity(const res::CResLock& node);
    void ResetCollectibleIndexes() { mDocumentIndex = -1; mDogTagIndex = -1; }

    void UnserializeProperties(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeWeapon(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializePhysics(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeLogicEntity(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeVisuals(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeControllers(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializePuppeteers(const res::CResLock& source, CEntity entity, const TOptionalParams* params);
    void UnserializeVehicle(const res::CResLock& source, CEntity entity, const TOptionalParams* params);

    // Reports of the last creations ("entity <name>: ..."), oldest first.
    const std::vector<std::string>& GetReports() const { return mReports; }
    void ClearReports() { mReports.clear(); }

    // A file reference that stays inside the content: relative, no "..".
    static bool IsSafeReference(const char* path);

private:
    CEntity NewEntity();
    void Report(const CEntity& entity, const char* what);
    void ReadSections(const res::CResLock& source, CEntity entity, const TOptionalParams* params);

    std::vector<std::pair<int32_t, res::CResLock>> mTables;
    const CWeaponTable* mWeapons = nullptr;
    IEntityLevel* mLevel = nullptr;
    int32_t mDocumentIndex = -1;
    int32_t mDogTagIndex = -1;
    std::vector<std::string> mReports;
};

}  // namespace GR4
}  // namespace vdl
