// The level's entities: the vector that owns them, in the order they joined,
// and the list of those in play, newest first, with its indexes by name and
// by id, and the queries over them. Whoever holds the registry decides who
// joins and leaves; it keeps the three in step. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/TFlatHashMap.h"
#include "entity/CEntity.h"
#include "entity/EntityTypes.h"
#include "entity/ILevelPickups.h"
#include "krt/strings/HashString.h"
#include "scene/ILevelEntities.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;

class CEntityRegistry final : public ILevelEntities, public ILevelPickups {
public:

    CEntityRegistry() = default;
    CEntityRegistry(const CEntityRegistry&) = delete;
    CEntityRegistry& operator=(const CEntityRegistry&) = delete;

    // The list's newest entity (null when empty); each names the next by
    // mNext.
    CEntityImpl* First() const override { return mList; }
    const std::vector<CEntityImpl*>& All() const { return mAll; }
    uint32_t Count() const { return uint32_t(mAll.size()); }

    // Owned from now on and listed at the front.
    void Add(CEntityImpl* entity);
    // Leaves the list (an unlisted entity: nothing) but stays owned.
    void Unlink(CEntityImpl* entity);
    bool Owns(const CEntityImpl* entity) const;
    // Its last place in the vector goes; the caller deletes it.
    void Disown(CEntityImpl* entity);
    // A listed entity's name or id changed from `before` (an unlisted
    // entity: nothing).
    void OnRenamed(CEntityImpl* entity, const TEntityName& before) override;
    void OnIdChanged(CEntityImpl* entity, uint32_t before) override;
    // Empties the list; its entities stay owned (their flags stay).
    void ClearList();
    // Deletes every owned entity; the list must be empty.
    void DeleteAll();

    // The first listed entity of that id, or of that name, in list order.
    // Ids are unique but for a peer's, which may repeat one.
    CEntityImpl* Find(uint32_t id) const override;
    CEntity Find(const TEntityName& name) const override;

    // The queries append to the vector (false for a null one) and answer
    // whether it is not empty afterwards. Living, awake enemies:
    bool GetAliveEnemies(std::vector<CEntity>* out) const override;
    // Living enemies of the stage, awake or not:
    bool GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntity>* out) const override;
    bool GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntityImpl*>* out) const;
    // Living, alerted enemies (owned, or listed for the const one):
    bool GetAlertedAIEntities(std::vector<CEntityImpl*>* out) const override;
    bool GetAlertedAIEntities(std::vector<const CEntityImpl*>* out) const override;
    // Owned entities of the type without a pending destroy request; false
    // for a type beyond the known ones.
    bool FindEntitiesByType(EEntityType type, std::vector<CEntity>* out) const;
    // The first living, awake enemy standing in an area of that name.
    CEntity FindEnemyInArea(const TStr& area) const override;
    // Listed entities of the type, and those of them whose meshes are drawn.
    uint32_t CountEntities(EEntityType type) const;
    uint32_t CountDrawnEntities(EEntityType type) const;

    // The weapon pick-ups.
    bool GetWeaponInfo(uint32_t id, CEntity asker, TPickupWeaponInfo* out) const override;
    void LimitEnemyPickups() override;

private:
    // The first of a key in list order and how many of the list carry it.
    struct TFirstListed {
        CEntityImpl* first = nullptr;
        uint32_t count = 0;
    };
    // The entity was just put at the front of the list.
    void IndexListed(CEntityImpl* entity);
    // Before the listed entity leaves the list.
    void UnindexListed(CEntityImpl* entity);

    CEntityImpl* mList = nullptr;
    std::vector<CEntityImpl*> mAll;
    // Flat: a find by id touches one slot of one array, not a node the load
    // allocated among the entity's own blocks.
    dtl::TFlatHashMap<const krt::CHStrMgr::TItem*, TFirstListed> mByName;
    dtl::TFlatHashMap<uint32_t, TFirstListed> mById;
};

}  // namespace GR4
}  // namespace vdl
