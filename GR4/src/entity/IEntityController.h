// What turns an entity's awareness into its intention. The entity owns its
// controller and deletes it.
#pragma once

#include "entity/EntityTypes.h"

namespace vdl {
namespace krt {
namespace input {
union TInputEvent;
}
}  // namespace krt
namespace GR4 {

class CEntity;
class CEntityAwareness;
class CEntityIntention;
class ILocalPlayerPhases;
class IPlayerView;

class IEntityController {
public:
    virtual ~IEntityController() = default;
    virtual void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) = 0;
    virtual EControllerType GetType() const = 0;
    virtual void ProcessInput(const krt::input::TInputEvent&) {}
    // The first-person view the cameras follow; null for controllers without
    // one. Owned by the controller.
    virtual const IPlayerView* GetPlayerView() const { return nullptr; }
    // What the level runs on its local player; null for every controller but
    // the local player's. Owned by the controller.
    virtual ILocalPlayerPhases* GetLocalPlayerPhases() { return nullptr; }
    // Drops the controller's handles to an entity the level removes; the
    // number of handles cleared.
    virtual uint32_t ForgetEntity(const CEntity&) { return 0; }
    // The next tick takes the view's yaw from the entity's heading again (a
    // checkpoint restore turned it); nothing for controllers without a view.
    virtual void ResetYaw() {}
};

}  // namespace GR4
}  // namespace vdl
