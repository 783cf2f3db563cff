// The statistics' view of the front end's weapons table and the characters.
#include "core/CSingleton.h"
#include "progress/StatsTables.h"
#include "scene/CCharacterLibrary.h"
#include "scene/CWeaponLibrary.h"

namespace vdl {
namespace GR4 {
namespace {

// Forwards each query to the installed table. No getter checks mTable, so callers must obtain the
// view through Weapons(), which withholds it while no table is set.
class CStatsWeapons : public IStatsWeapons {
public:
    // The table read; null: none.
    const CWeaponLibrary* mTable = nullptr;

    uint32_t GetTemplateCount() const override { return mTable->GetTemplateCount(); }
    bool HasTemplate(int32_t index) const override { return mTable->GetTemplateData(index) != nullptr; }
    TEntityName GetTemplateName(int32_t index) const override {
        const CWeaponLibrary::TTemplate* entry = mTable->GetTemplateData(index);
        return entry != nullptr ? entry->mName : TEntityName();
    }
    TEntityName GetStatName(int32_t index) const override { return mTable->GetStatName(index); }
    TEntityName GetStatReloadName(int32_t index) const override { return mTable->GetStatReloadName(index); }
    TEntityName GetStatPickupName(int32_t index) const override { return mTable->GetStatPickupName(index); }
    bool IsAMultiplayerWeapon(int32_t index) const override { return mTable->IsAMultiplayerWeapon(index); }
    int32_t GetExplosionParentClass(int32_t index) const override { return mTable->GetExplosionParentClass(index); }
    // Fails both for an index without a template and for a template holding no weapon; the outputs
    // are written only on success, so a caller must test the result first.
    bool GetTemplateWeapon(int32_t index, int32_t* weaponClass, TEntityName* name) const override {
        const CWeaponLibrary::TTemplate* entry = mTable->GetTemplateData(index);
        const CWeapon* weapon = entry != nullptr ? entry->mWeapon.Get() : nullptr;
        if (weapon == nullptr) return false;
        *weaponClass = weapon->mClass;
        *name = weapon->mName;
        return true;
    }
    uint32_t GetMultiplayerCount() const override { return mTable->GetMultiplayerCount(); }
    bool GetMultiplayerTemplate(int32_t i, int32_t* templateIndex) const override {
        // The reference is held in a local so the weapon stays alive while its index is read. `i`
        // counts within the multiplayer list, while the result indexes the whole template table.
        const dtl::CRefPtr<CWeapon> entry = mTable->GetMultiplayerTemplate(i);
        if (!entry) return false;
        *templateIndex = entry->mTemplateIndex;
        return true;
    }
};

CStatsWeapons sView;

// Tests the table at each call, so a later install, or one with null, takes effect at the next
// query.
const IStatsWeapons* Weapons() { return sView.mTable != nullptr ? &sView : nullptr; }

const char* CharacterName(int32_t index) {
    const std::vector<CCharacterLibrary::TCharacter>& characters = CSingleton<CCharacterLibrary>::Get().GetCharacters();
    // The cast lets one comparison reject both ends: -1 becomes the largest size_t and yields "",
    // as does an index equal to the size.
    return size_t(index) < characters.size() ? characters[size_t(index)].mName.GetText() : "";
}

}  // namespace

// Keeps the raw pointer without owning it: the table must outlive its use here, or be replaced by
// another call first.
void InstallStatsTables(const CWeaponLibrary* weapons) {
    sView.mTable = weapons;
    TStatsTables tables;
    tables.weapons = &Weapons;
    tables.characterName = &CharacterName;
    SetStatsTables(tables);
}

}  // namespace GR4
}  // namespace vdl
