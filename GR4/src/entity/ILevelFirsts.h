// The level's log of firsts as its entities and scene systems note them:
// the first time in the level that a thing of a kind happens is logged with
// the tick, later times are not. The level's firsts (level/CLevelFirsts)
// implement it. Main thread only.
#pragma once

#include <cstdint>

#include "entity/EntityTypes.h"

namespace vdl {
namespace GR4 {

class ILevelFirsts {
public:
    // The thing's name and the type of the entity it concerns (an
    // EEntityType). Called per hit and per pick-up: a repeat costs one hash
    // lookup.
    virtual void Note(EFirst kind, const TEntityName& name, int32_t concerns) = 0;

protected:
    ~ILevelFirsts() = default;
};

}  // namespace GR4
}  // namespace vdl
