/*
 * Reads weapon definitions from resource files into a flat list of templates and builds the actual
 * weapon objects only when one is first asked for. Loading a file records names and raw data,
 * following includes depth first; a template's position in the list is the index used by the
 * lookups. Index-based getters that need a built weapon go through one bounds-checked helper,
 * which builds it on demand. Callers can share the template's weapon or take a fresh copy of it.
 * The list provider at the end shows the multiplayer subset by row number, which differs from the
 * template index.
 */
#include "scene/CWeaponLibrary.h"

#include <algorithm>
#include <string>

#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "res/CRes.h"
#include "res/CQNTFactory.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

void CWeaponLibrary::TTemplate::LoadWeapon(uint32_t index, gfx::CManager* graphics, CHUDSprites* sprites) {
    // An existing weapon is kept, so repeated calls return the same shared object until EndLevel
    // drops it.
    if (mWeapon) {
        return;
    }
    mWeapon = dtl::CRefPtr<CWeapon>(new CWeapon(mName));
    mWeapon->Load(mData, graphics, sprites);
    mWeapon->mTemplateIndex = int32_t(index);
    const std::string name = mName.GetText();
    // For a weapon named "foo" these become "stat_weapon_foo", "stat_weapon_reload_foo" and
    // "stat_weapon_pickup_foo". They are empty until the first load, which is why the stat getters
    // go through Loaded.
    mStatName = TEntityName(("stat_weapon_" + name).c_str());
    mStatReloadName = TEntityName(("stat_weapon_reload_" + name).c_str());
    mStatPickupName = TEntityName(("stat_weapon_pickup_" + name).c_str());
}

CWeaponLibrary::CWeaponLibrary(bool registerList) {
    if (registerList) {
        mList = new CMultiplayerWeaponsList(*this);
        gui::IListProvider::Register(gui::IListProvider::TStr(kListName), mList);
    }
}

CWeaponLibrary::~CWeaponLibrary() {
    if (mList != nullptr) {
        const gui::IListProvider::TStr name(kListName);
        // Another provider may have been registered under the same name since, so only our own
        // registration is removed. This must come before the delete, or the registry would keep a
        // dangling pointer.
        if (gui::IListProvider::GetProvider(name) == mList) {
            gui::IListProvider::Unregister(name);
        }
        delete mList;
    }
}

// Appends to the templates already held; it does not clear them first. The graphics manager is
// stored because weapons are built later, in Loaded.
void CWeaponLibrary::Load(const res::CResLock& root, gfx::CManager* graphics, res::CResManager* resources) {
    mGraphics = graphics;
    std::vector<const res::CRes*> seen;
    LoadFile(root, resources, seen);
}

void CWeaponLibrary::LoadFile(const res::CResLock& root, res::CResManager* resources,
                              std::vector<const res::CRes*>& seen) {
    // A file that includes itself, or any cycle of includes, is read once.
    if (root.GetRes() != nullptr) {
        if (std::find(seen.begin(), seen.end(), root.GetRes()) != seen.end()) {
            return;
        }
        // Recorded before the includes are followed, so A including B including A stops at the
        // second A. Entries are never removed, so a file reached through two different parents is
        // also read once.
        seen.push_back(root.GetRes());
    }
    // Includes are handled before this file's own weapons, so included templates get the lower
    // indices.
    const res::CResLock includes = root(TEntityName("include"));
    if (includes.Type() == res::eArray && resources != nullptr) {
        for (uint32_t i = 0; i < includes.Size(); ++i) {
            const res::CResLock element = includes[i];
            if (element.Type() != res::eFile) {
                continue;
            }
            const res::CResLock included(
                res::CResIdQNT<res::CBinRes>(ReadResFileId(element, resFileId()), resources).Load());
            if (included.IsOk()) {
                LoadFile(included, resources, seen);
            }
        }
    }
    const res::CResLock weapons = root(TEntityName("weapons"));
    if (weapons.Type() != res::eDict) {
        return;
    }
    for (uint32_t i = 0; i < weapons.Size(); ++i) {
        TTemplate entry;
        entry.mName = ReadStrId(weapons.DictKey(i), TEntityName());
        entry.mData = weapons.DictVal(i);
        const bool multiplayer = ReadBool(entry.mData(TEntityName("multiplayer")), false);
        mTemplates.push_back(entry);
        if (multiplayer) {
            // Stores the index of the entry just added: if it is the fourth template, 3 is stored.
            // The flag comes from the raw data, so no weapon has to be built here.
            mMultiplayer.push_back(uint32_t(mTemplates.size() - 1));
        }
    }
}

void CWeaponLibrary::Clear() {
    mTemplates.clear();
    mMultiplayer.clear();
}

// Linear search in load order. With duplicate names the first one loaded wins, so an included
// file's entry comes before one in the file that includes it. Returns -1 when nothing matches,
// which the index-based getters accept and answer with an empty result.
int32_t CWeaponLibrary::GetWeaponTemplateIndex(const TEntityName& name) const {
    for (uint32_t i = 0; i < mTemplates.size(); ++i) {
        if (mTemplates[i].mName == name) {
            return int32_t(i);
        }
    }
    return -1;
}

// Gives null for an index out of range, otherwise the entry with its weapon built. The pointer
// refers into the vector, so it must not be kept across Load or Clear.
CWeaponLibrary::TTemplate* CWeaponLibrary::Loaded(int32_t index) const {
    if (index < 0 || uint32_t(index) >= mTemplates.size()) {
        return nullptr;
    }
    TTemplate& entry = mTemplates[size_t(index)];
    entry.LoadWeapon(uint32_t(index), mGraphics, mSprites);
    return &entry;
}

dtl::CRefPtr<CWeapon> CWeaponLibrary::GetWeaponTemplate(const TEntityName& name) const {
    return GetWeaponTemplate(GetWeaponTemplateIndex(name));
}

// Returns the shared template weapon, so changes made through it are seen by everyone holding it.
// Use CreateWeapon for a separate instance.
dtl::CRefPtr<CWeapon> CWeaponLibrary::GetWeaponTemplate(int32_t index) const {
    const TTemplate* entry = Loaded(index);
    return entry != nullptr ? entry->mWeapon : dtl::CRefPtr<CWeapon>();
}

const CWeaponLibrary::TTemplate* CWeaponLibrary::GetTemplateData(int32_t index) const { return Loaded(index); }

dtl::CRefPtr<CWeapon> CWeaponLibrary::CreateWeapon(const TEntityName& name) const {
    return CreateWeapon(GetWeaponTemplateIndex(name));
}

dtl::CRefPtr<CWeapon> CWeaponLibrary::CreateWeapon(int32_t index) const {
    const TTemplate* entry = Loaded(index);
    // Copy-constructs from the built template instead of parsing the resource data again.
    return entry != nullptr ? dtl::CRefPtr<CWeapon>(new CWeapon(*entry->mWeapon)) : dtl::CRefPtr<CWeapon>();
}

TEntityName CWeaponLibrary::GetStatName(int32_t index) const {
    const TTemplate* entry = Loaded(index);
    return entry != nullptr ? entry->mStatName : TEntityName();
}

TEntityName CWeaponLibrary::GetStatReloadName(int32_t index) const {
    const TTemplate* entry = Loaded(index);
    return entry != nullptr ? entry->mStatReloadName : TEntityName();
}

TEntityName CWeaponLibrary::GetStatPickupName(int32_t index) const {
    const TTemplate* entry = Loaded(index);
    return entry != nullptr ? entry->mStatPickupName : TEntityName();
}

bool CWeaponLibrary::IsAMultiplayerWeapon(int32_t index) const {
    return index >= 0 && std::find(mMultiplayer.begin(), mMultiplayer.end(), uint32_t(index)) != mMultiplayer.end();
}

// Here i is a position in the multiplayer list. With mMultiplayer holding {2, 5}, i = 1 gives
// template 5 and i = 2 gives an empty reference.
dtl::CRefPtr<CWeapon> CWeaponLibrary::GetMultiplayerTemplate(int32_t i) const {
    if (i < 0 || uint32_t(i) >= mMultiplayer.size()) {
        return dtl::CRefPtr<CWeapon>();
    }
    return GetWeaponTemplate(int32_t(mMultiplayer[size_t(i)]));
}

// Finds the class of the weapon that launches this explosion, or -1 if the index is invalid, the
// weapon is not an explosion, or no launcher has a known class.
int32_t CWeaponLibrary::GetExplosionParentClass(int32_t index) const {
    const TTemplate* entry = Loaded(index);
    if (entry == nullptr || entry->mWeapon->mClass != eWeaponClassExplosion) {
        return -1;
    }
    // Reads the launcher's raw data, so the other weapons need not be built. The first match in
    // load order that has a class decides; a match without one lets the search go on.
    for (const TTemplate& other : mTemplates) {
        const TEntityName launched = ReadStrId(other.mData(TEntityName("projectile"))(TEntityName("weapon")),
                                               TEntityName());
        if (launched != entry->mName) {
            continue;
        }
        // A template without "class" credits nothing.
        const int32_t parent =
            CWeapon::GetClassFromName(ReadStrId(other.mData(TEntityName("class")), TEntityName()));
        if (parent != -1) {
            return parent;
        }
    }
    return -1;
}

// Releases the built weapons but keeps names, data and indices, so a later request rebuilds the
// weapon at the same index. Weapons still referenced elsewhere stay alive.
void CWeaponLibrary::EndLevel() {
    for (TTemplate& entry : mTemplates) {
        entry.mWeapon = dtl::CRefPtr<CWeapon>();
    }
}

// A row past the end, or one so large that it turns negative in the cast, yields an empty
// reference, which the callers below check for.
dtl::CRefPtr<CWeapon> CMultiplayerWeaponsList::Row(uint32_t row) const {
    return mLibrary.GetMultiplayerTemplate(int32_t(row));
}

uint32_t CMultiplayerWeaponsList::GetCount() {
    return mLibrary.GetMultiplayerCount();
}

const char* CMultiplayerWeaponsList::GetText(uint32_t row) {
    // The template keeps the weapon, and with it the name's text.
    const dtl::CRefPtr<CWeapon> weapon = Row(row);
    return weapon ? weapon->mName.GetText() : "";
}

resFileId CMultiplayerWeaponsList::GetIcon(uint32_t row) {
    const dtl::CRefPtr<CWeapon> weapon = Row(row);
    if (!weapon) {
        return resFileId();
    }
    // The second icon is used only when it is set; otherwise the first serves every display.
    if ((gIpadVersion || sal::ReferenceResolution::mDoubleResolutionSprites) && !weapon->mMultiplayerIcons[1].IsEmpty()) {
        return weapon->mMultiplayerIcons[1];
    }
    return weapon->mMultiplayerIcons[0];
}

// True only when double-resolution sprites are on and the second icon exists. The iPad flag alone
// can make GetIcon choose the second icon, but it does not make this true.
bool CMultiplayerWeaponsList::GetDoubleResolution(uint32_t row) {
    const dtl::CRefPtr<CWeapon> weapon = Row(row);
    return weapon && sal::ReferenceResolution::mDoubleResolutionSprites && !weapon->mMultiplayerIcons[1].IsEmpty();
}

}  // namespace GR4
}  // namespace vdl
