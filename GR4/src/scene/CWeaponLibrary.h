// The weapons table: the weapon templates of "data/weapons_table.bin" and the
// files it includes, in load order (included files first, depth first, then
// the file's own "weapons" in dictionary order). A template's index is its
// position, the same on every device. The weapon of a template is built on
// first use and dropped at the start and the end of every level (EndLevel);
// entities get copies. The front end owns one and hands it to its levels; a
// level made without one loads its own.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/CWeapon.h"
#include "VdlExt/gui/IListProvider.h"
#include "dtl/CRefPtr.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace res {
class CResManager;
}
namespace GR4 {

class CHUDSprites;
class CWeaponLibrary;

// Makes `weapons` (not owned; null: none) and the characters' library what
// the statistics read (SetStatsTables). The front end installs its table, and
// null before the table goes.
void InstallStatsTables(const CWeaponLibrary* weapons);

class CWeaponLibrary {
public:
    static constexpr const char* kListName = "multiplayer_weapons";

    struct TTemplate {
        TEntityName mName;
        res::CResLock mData;
        dtl::CRefPtr<CWeapon> mWeapon;
        TEntityName mStatName;
        TEntityName mStatReloadName;
        TEntityName mStatPickupName;

        // Builds the weapon and its stat names unless it exists.
        void LoadWeapon(uint32_t index, gfx::CManager* graphics, CHUDSprites* sprites);
    };

    // The library registers the GUI list "multiplayer_weapons" (the front
    // end's does); a level's own table passes false.
    explicit CWeaponLibrary(bool registerList = true);
    ~CWeaponLibrary();
    CWeaponLibrary(const CWeaponLibrary&) = delete;
    CWeaponLibrary& operator=(const CWeaponLibrary&) = delete;

    // Appends the templates of a table file: its includes first (each file
    // once per call, through `resources`; without one, includes are skipped),
    // then its "weapons".
    void Load(const res::CResLock& root, gfx::CManager* graphics = nullptr, res::CResManager* resources = nullptr);
    // The HUD registry the weapons built from now on register their
    // pictures with (not owned; null: none, their sprite ids stay -1).
    void SetSprites(CHUDSprites* sprites) { mSprites = sprites; }
    // Drops every template and the multiplayer list.
    void Clear();

    uint32_t GetTemplateCount() const { return uint32_t(mTemplates.size()); }
    // The lowest index of that name, -1 when absent. Loads nothing.
    int32_t GetWeaponTemplateIndex(const TEntityName& name) const;
    // The template's own weapon (read only), built if needed; null when absent.
    dtl::CRefPtr<CWeapon> GetWeaponTemplate(const TEntityName& name) const;
    dtl::CRefPtr<CWeapon> GetWeaponTemplate(int32_t index) const;
    // The template record after building its weapon; null out of range.
    const TTemplate* GetTemplateData(int32_t index) const;
    // A new copy of the template's weapon; null when absent.
    dtl::CRefPtr<CWeapon> CreateWeapon(const TEntityName& name) const;
    dtl::CRefPtr<CWeapon> CreateWeapon(int32_t index) const;
    // The statistics keys of a template; empty out of range.
    TEntityName GetStatName(int32_t index) const;
    TEntityName GetStatReloadName(int32_t index) const;
    TEntityName GetStatPickupName(int32_t index) const;
    bool IsAMultiplayerWeapon(int32_t index) const;
    uint32_t GetMultiplayerCount() const { return uint32_t(mMultiplayer.size()); }
    // The weapon of multiplayer entry i; null past the list.
    dtl::CRefPtr<CWeapon> GetMultiplayerTemplate(int32_t i) const;
    // The template index of multiplayer entry i; -1 past the list.
    int32_t GetMultiplayerWeaponIndex(int32_t i) const {
        return i >= 0 && uint32_t(i) < mMultiplayer.size() ? int32_t(mMultiplayer[size_t(i)]) : -1;
    }
    // The class a kill by this template's explosion is credited to: the
    // class of the first template whose "projectile"/"weapon" names it; -1
    // for a template that is no explosion, or when none names it.
    int32_t GetExplosionParentClass(int32_t index) const;
    // Drops every template's weapon; the stat names stay.
    void EndLevel();

private:
    friend struct CWeaponLibraryProbe;
    void LoadFile(const res::CResLock& root, res::CResManager* resources, std::vector<const res::CRes*>& seen);
    TTemplate* Loaded(int32_t index) const;

    mutable std::vector<TTemplate> mTemplates;
    std::vector<uint32_t> mMultiplayer;
    gfx::CManager* mGraphics = nullptr;
    CHUDSprites* mSprites = nullptr;
    // The registered list, owned here; null when none was registered.
    gui::IListProvider* mList = nullptr;
};

// The GUI list "multiplayer_weapons": the multiplayer templates of a library,
// with their names and big icons.
class CMultiplayerWeaponsList : public gui::IListProvider {
public:
    explicit CMultiplayerWeaponsList(const CWeaponLibrary& library) : mLibrary(library) {}
    uint32_t GetCount() override;
    int32_t GetTimeStamp() override { return 1; }
    const char* GetText(uint32_t row) override;
    resFileId GetIcon(uint32_t row) override;
    bool GetDoubleResolution(uint32_t row) override;
    // The library owns the list: it is deleted when the library goes.
    void OnUnregister() override {}

private:
    dtl::CRefPtr<CWeapon> Row(uint32_t row) const;

    const CWeaponLibrary& mLibrary;
};

}  // namespace GR4
}  // namespace vdl
