// What the local player's controller asks of the game around it besides the
// level (sounds, statistics, the multiplayer notices, the level's camera),
// and what the level sets on that controller: that host and the settings
// store it reads.
#pragma once

#include <cstdint>

#include "entity/CEntity.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gui {
class CSettings;
}  // namespace gui
namespace GR4 {

class CEntityImpl;
class IEntityHud;

// What the controller asks of the game around it besides the level: sounds,
// statistics and the multiplayer notices. Each does nothing by default.
class IPlayerHost {
public:
    virtual ~IPlayerHost() = default;
    // A sound id, -1 when it cannot be registered.
    virtual int32_t RegisterSound(const char*) { return -1; }
    virtual void UnregisterSound(int32_t) {}
    virtual int32_t PlaySound(int32_t, const char*) { return -1; }
    virtual void OnCrouchChange(bool) {}
    virtual void OnPlayerKilledByDeathzone() {}
    virtual void NotifyCrouch() {}
    virtual void NotifyStand() {}
    virtual void NotifyAimMode(bool) {}
    virtual void NotifyReload() {}
    virtual void NotifySwapWeapon(int32_t) {}
    virtual void NotifyGrenadeLaunch() {}
    // The level's current camera position; null: the player's own camera.
    virtual const GVec3<float>* GetCurrentCameraPos() const { return nullptr; }
    // The point projected by the level's camera into (x, y, w); false
    // without a camera.
    virtual bool Project(const GVec3<float>&, GVec3<float>&) const { return false; }
    // The HUD's grenade markers measured from the player and, every tenth
    // update, tested for sight through the level; nothing without a level.
    virtual void UpdateGrenadeMarkers(IEntityHud&, CEntity) {}
};

// The level's side of its local player's controller: the host and the
// settings store from now on (neither owned; null: none). The reload sound
// moves to the new host; "focus_target_speed" is written as at construction,
// then every setting is read again.
class IHostedPlayer {
public:
    virtual void SetHost(IPlayerHost* host) = 0;
    virtual void SetSettings(gui::CSettings* settings) = 0;

protected:
    ~IHostedPlayer() = default;
};

// The entity's local player controller as its level hosts it; null for no
// entity, no controller or any other kind.
IHostedPlayer* HostedPlayerOf(const CEntityImpl* entity);

}  // namespace GR4
}  // namespace vdl
