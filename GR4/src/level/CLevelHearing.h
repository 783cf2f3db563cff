// The level's hearing. The player's and the ally's latest shots and the
// projectile impacts of a tick are recorded as they happen; early in the next
// tick Generate lets every enemy of an awake stage hear them, with the
// player's steps, and drops the impacts once all have listened. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/EntityTypes.h"
#include "numeric/GVec3.h"
#include "scene/ILevelHearing.h"
#include "sense/LevelSounds.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CStageMap;
class CWeaponLibrary;

class CLevelHearing final : public ILevelHearing {
public:
    // The weapons table the shots' weapons are found in (null: shots are
    // not recorded and heard as nothing); not owned.
    void SetWeaponTable(const CWeaponLibrary* weapons) { mWeapons = weapons; }

    void RecordShot(EEntityType shooter, const GVec3<float>& from, const GVec3<float>& to,
                    const TEntityName& weapon) override;
    void RecordProjectileSound(const TEntityName& name, const GVec3<float>& position, float radius) override;
    // The shots recorded are forgotten (weapon index -1).
    void ResetShots();

    // The listeners are the living, not sleeping enemies of `list` (newest
    // first) whose stage in `stages` is awake; `player` (null: none) makes
    // the steps heard.
    void Generate(CEntityImpl* list, const CEntityImpl* player, const CStageMap& stages);

    const TEntityShot& GetPlayerShot() const override { return mPlayerShot; }

private:
    friend struct CLevelHearingProbe;
    uint8_t FlagsOfShot(const TEntityShot& shot) const;
    void Check(uint8_t flags, const TEntityShot& shot, const CEntityImpl* player, CEntityImpl& listener) const;

    const CWeaponLibrary* mWeapons = nullptr;
    TEntityShot mPlayerShot;
    TEntityShot mAllyShot;
    std::vector<TProjectileSound> mProjectileSounds;
};

}  // namespace GR4
}  // namespace vdl
