// What the statistics read of the game's tables: the weapons table by
// template index and the characters' names. The scene layer, which owns the
// tables, fills the sources at start-up (InstallStatsTables); without them
// the statistics see no weapons table and no names.
#pragma once

#include <cstdint>

#include "entity/EntityTypes.h"

namespace vdl {
namespace GR4 {

class IStatsWeapons {
public:
    virtual ~IStatsWeapons() = default;
    virtual uint32_t GetTemplateCount() const = 0;
    // Whether the index names a template; the keys and names below are
    // empty out of range.
    virtual bool HasTemplate(int32_t index) const = 0;
    virtual TEntityName GetTemplateName(int32_t index) const = 0;
    virtual TEntityName GetStatName(int32_t index) const = 0;
    virtual TEntityName GetStatReloadName(int32_t index) const = 0;
    virtual TEntityName GetStatPickupName(int32_t index) const = 0;
    virtual bool IsAMultiplayerWeapon(int32_t index) const = 0;
    virtual int32_t GetExplosionParentClass(int32_t index) const = 0;
    // The class and the name of the template's own weapon; false when the
    // template has none.
    virtual bool GetTemplateWeapon(int32_t index, int32_t* weaponClass, TEntityName* name) const = 0;
    virtual uint32_t GetMultiplayerCount() const = 0;
    // The template index of the weapon of multiplayer entry i; false when
    // the entry has no weapon.
    virtual bool GetMultiplayerTemplate(int32_t i, int32_t* templateIndex) const = 0;
};

struct TStatsTables {
    // The weapons table now; null when there is none.
    const IStatsWeapons* (*weapons)() = nullptr;
    // The name of character `index` (not negative); "" past the table.
    const char* (*characterName)(int32_t index) = nullptr;
};

void SetStatsTables(const TStatsTables& tables);
const TStatsTables& GetStatsTables();

}  // namespace GR4
}  // namespace vdl
