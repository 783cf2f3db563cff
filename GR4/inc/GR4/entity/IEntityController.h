// What turns an entity's awareness into its intention. The entity owns its
// controller and deletes it.
#pragma once

#include "GR4/entity/EntityTypes.h"

namespace vdl {
namespace krt {
namespace input {
union TInputEvent;
}
}  // namespace krt
namespace GR4 {

class CEntityAwareness;
class CEntityIntention;

class IEntityController {
public:
    virtual ~IEntityController() = default;
    virtual void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) = 0;
    virtual EControllerType GetType() const = 0;
    virtual void ProcessInput(const krt::input::TInputEvent&) {}
};

}  // namespace GR4
}  // namespace vdl
