/*
 * Keeps the level's entities in an owning vector and threads those in play into a list through
 * mNext, with two hash indexes that answer lookups by name and by id without walking it. Joining,
 * leaving and changes of name or id all update the indexes, so that an entry holds the first
 * carrier of its key in list order and the number of carriers. The queries scan either the list,
 * newest first, or the vector, in joining order, which decides the order of their results and
 * whether unlisted entities can appear.
 */
#include "level/CEntityRegistry.h"

#include <algorithm>
#include <iterator>

#include "entity/CEntityImpl.h"

namespace vdl {
namespace GR4 {

namespace {

// The list's indexes by key (TFirstListed per key): `KeyOf` gives
// an entity's key. The entity just put at the front of the list is the first
// of its key.
template <class Index>
void IndexFront(Index& index, const typename Index::key_type& key, CEntityImpl* entity) {
    auto& listed = index[key];
    listed.first = entity;
    ++listed.count;
}

// The listed entity leaves the list, or no longer carries `key`.
template <class Index, class KeyOf>
void Unindex(Index& index, const typename Index::key_type& key, CEntityImpl* entity, KeyOf keyOf) {
    auto* found = index.find(key);
    if (found == nullptr) {
        return;
    }
    auto& listed = *found;
    // With C, B, A listed newest first, all of id 7, the entry is C with count 3. Taking C out
    // leaves 2, and the search from its mNext finds B; taking B out also leaves 2, but C is still
    // first and no search is needed.
    if (--listed.count == 0) {
        index.erase(key);
        return;
    }
    if (listed.first != entity) {
        return;
    }
    // The next of that key comes after it in the list.
    listed.first = nullptr;
    // The entity must still be linked here, as the search starts from its mNext. Nothing before it
    // can carry the key, because it was the first.
    for (CEntityImpl* other = entity->mNext; other != nullptr; other = other->mNext) {
        if (keyOf(other) == key) {
            listed.first = other;
            break;
        }
    }
}

// The listed entity's key went from `before` to its own.
template <class Index, class KeyOf>
void Reindex(Index& index, const typename Index::key_type& before, CEntityImpl* entity, CEntityImpl* front,
             KeyOf keyOf) {
    // The entity already carries its new key, so the old one has to be passed in. If both are
    // equal, it is taken out and counted again, and its place as first is worked out anew.
    Unindex(index, before, entity, keyOf);
    auto& listed = index[keyOf(entity)];
    if (listed.count++ == 0) {
        listed.first = entity;
        return;
    }
    // Another of the new key is listed: the first of them in list order.
    for (CEntityImpl* other = front; other != nullptr; other = other->mNext) {
        // One of these two must be the earliest, since listed.first precedes the key's other
        // carriers. With D, C, B, A listed and C the first of id 9, giving D id 9 makes D first,
        // while giving it to A stops at C and keeps C.
        if (other == entity || other == listed.first) {
            listed.first = other;
            break;
        }
    }
}

const krt::CHStrMgr::TItem* NameKey(const CEntityImpl* entity) { return entity->mName.GetItem(); }
uint32_t IdKey(const CEntityImpl* entity) { return entity->mId; }

// Weapons dropped by dead enemies; more than this many and the oldest goes.
constexpr size_t kMaxEnemyPickups = 5;

bool SortPickupsByAge(const CEntityImpl* a, const CEntityImpl* b) { return a->mId < b->mId; }

bool AliveEnemy(const CEntityImpl* entity) { return entity->mType == eEntityEnemy && entity->mState.GetLife() > 0.0f; }

}  // namespace

// The entity must not be listed already: adding the current head again would link it to itself and
// make a walk of the list endless.
void CEntityRegistry::Add(CEntityImpl* entity) {
    mAll.push_back(entity);
    entity->mNext = mList;
    mList = entity;
    entity->mListed = true;
    IndexListed(entity);
}

void CEntityRegistry::Unlink(CEntityImpl* entity) {
    if (!entity->mListed) {
        return;
    }
    // `link` is the pointer that leads to the current entity, either mList or the mNext before it,
    // so the head needs no case of its own. The indexes are updated before mNext is cleared,
    // because Unindex follows it.
    for (CEntityImpl** link = &mList; *link != nullptr; link = &(*link)->mNext) {
        if (*link == entity) {
            UnindexListed(entity);
            *link = entity->mNext;
            entity->mNext = nullptr;
            entity->mListed = false;
            return;
        }
    }
}

void CEntityRegistry::IndexListed(CEntityImpl* entity) {
    IndexFront(mByName, NameKey(entity), entity);
    IndexFront(mById, IdKey(entity), entity);
}

void CEntityRegistry::UnindexListed(CEntityImpl* entity) {
    Unindex(mByName, NameKey(entity), entity, NameKey);
    Unindex(mById, IdKey(entity), entity, IdKey);
}

// The indexes point at listed entities and must be emptied with the list. An Unlink afterwards
// finds an empty list and changes nothing, even if the entity's mListed is still set.
void CEntityRegistry::ClearList() {
    mList = nullptr;
    mByName.clear();
    mById.clear();
}

CEntityImpl* CEntityRegistry::Find(uint32_t id) const {
    const TFirstListed* found = mById.find(id);
    return found != nullptr ? found->first : nullptr;
}

CEntity CEntityRegistry::Find(const TEntityName& name) const {
    const TFirstListed* found = mByName.find(name.GetItem());
    return found != nullptr ? CEntity(found->first) : CEntity();
}

bool CEntityRegistry::Owns(const CEntityImpl* entity) const {
    return std::find(mAll.begin(), mAll.end(), entity) != mAll.end();
}

void CEntityRegistry::Disown(CEntityImpl* entity) {
    const auto owned = std::find(mAll.rbegin(), mAll.rend(), entity);
    if (owned != mAll.rend()) {
        // A reverse iterator's base() lies one place further on, hence the step: with A, B, C
        // owned and B found, owned.base() is at C and std::next(owned).base() at B.
        mAll.erase(std::next(owned).base());
    }
}

void CEntityRegistry::OnRenamed(CEntityImpl* entity, const TEntityName& before) {
    if (entity == nullptr || !entity->mListed) return;
    Reindex(mByName, before.GetItem(), entity, mList, NameKey);
}

void CEntityRegistry::OnIdChanged(CEntityImpl* entity, uint32_t before) {
    if (entity == nullptr || !entity->mListed) return;
    Reindex(mById, before, entity, mList, IdKey);
}

void CEntityRegistry::DeleteAll() {
    // Deleting an entity must not add to or remove from mAll, which this loop is walking.
    for (CEntityImpl* entity : mAll) {
        CEntity(entity).Delete();
    }
    mAll.clear();
}

bool CEntityRegistry::GetAliveEnemies(std::vector<CEntity>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (CEntityImpl* entity = mList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mState.GetAlertness() != eAlertnessSleeping) {
            out->push_back(CEntity(entity));
        }
    }
    return !out->empty();
}

bool CEntityRegistry::GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntity>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (CEntityImpl* entity = mList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mStage == stage) {
            out->push_back(CEntity(entity));
        }
    }
    return !out->empty();
}

bool CEntityRegistry::GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntityImpl*>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (CEntityImpl* entity = mList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mStage == stage) {
            out->push_back(entity);
        }
    }
    return !out->empty();
}

bool CEntityRegistry::GetAlertedAIEntities(std::vector<CEntityImpl*>* out) const {
    if (out == nullptr) {
        return false;
    }
    // Results come in joining order here; the const overload gives them newest first.
    for (CEntityImpl* entity : mAll) {
        if (entity != nullptr && AliveEnemy(entity) && entity->mState.GetAlertness() == eAlertnessAlerted) {
            out->push_back(entity);
        }
    }
    return !out->empty();
}

bool CEntityRegistry::GetAlertedAIEntities(std::vector<const CEntityImpl*>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (const CEntityImpl* entity = mList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mState.GetAlertness() == eAlertnessAlerted) {
            out->push_back(entity);
        }
    }
    return !out->empty();
}

bool CEntityRegistry::FindEntitiesByType(EEntityType type, std::vector<CEntity>* out) const {
    // The unsigned cast lets one comparison reject both ends: a type of -1 becomes 4294967295.
    if (out == nullptr || uint32_t(type) > uint32_t(eEntityExplosive)) {
        return false;
    }
    for (CEntityImpl* entity : mAll) {
        if (entity != nullptr && entity->mType == type && !entity->mIntention.HasAction(eActionDestroy)) {
            out->push_back(CEntity(entity));
        }
    }
    return !out->empty();
}

CEntity CEntityRegistry::FindEnemyInArea(const TStr& area) const {
    for (CEntityImpl* entity : mAll) {
        if (entity != nullptr && AliveEnemy(entity) && entity->mState.GetAlertness() != eAlertnessSleeping &&
            entity->mAwareness.IsInsideArea(area)) {
            return CEntity(entity);
        }
    }
    return CEntity();
}

uint32_t CEntityRegistry::CountEntities(EEntityType type) const {
    uint32_t count = 0;
    for (const CEntityImpl* entity = mList; entity != nullptr; entity = entity->mNext) {
        count += entity->mType == type ? 1u : 0u;
    }
    return count;
}

uint32_t CEntityRegistry::CountDrawnEntities(EEntityType type) const {
    uint32_t count = 0;
    for (const CEntityImpl* entity = mList; entity != nullptr; entity = entity->mNext) {
        count += entity->mType == type && entity->mState.IsVisible() ? 1u : 0u;
    }
    return count;
}

bool CEntityRegistry::GetWeaponInfo(uint32_t id, CEntity asker, TPickupWeaponInfo* out) const {
    for (const CEntityImpl* entity : mAll) {
        if (entity->mType != eEntityPickupItem || entity->mId != id) {
            continue;
        }
        // The first pick-up with the id decides: if it is about to be destroyed the answer is
        // false, even when a later one repeats the id.
        if (entity->mIntention.HasAction(eActionDestroy) || out == nullptr) {
            return false;
        }
        entity->mState.GetPickupWeaponInfo(asker.GetImpl(), *out);
        return true;
    }
    return false;
}

void CEntityRegistry::LimitEnemyPickups() {
    std::vector<CEntityImpl*> drops;
    for (CEntityImpl* entity : mAll) {
        if (entity->mType == eEntityPickupItem && !entity->mIntention.HasAction(eActionDestroy) &&
            entity->mName == TEntityName("enemy_pickup_weapon")) {
            drops.push_back(entity);
        }
    }
    // One drop is marked per call, the one with the lowest id. Drops already marked are not
    // counted above, so 8 of them take three calls to come down to 5.
    if (drops.size() > kMaxEnemyPickups) {
        std::sort(drops.begin(), drops.end(), SortPickupsByAge);
        drops.front()->mIntention.AddAction(eActionDestroy);
    }
}

}  // namespace GR4
}  // namespace vdl
