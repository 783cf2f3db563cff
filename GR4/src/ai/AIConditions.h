// The link conditions of the AI states: each holds or not for the entity on
// the tick it is checked. IAIConditionCheck::Create makes one of a kind
// named by a links dictionary's key and loads its parameter array; an
// unknown kind or a rejected parameter makes none,
// with a report. Conditions come from a behaviour's store or, without one,
// from the default memory pool.
#pragma once

#include "ai/CAIState.h"

namespace vdl {
namespace GR4 {

class IAIConditionCheck {
public:
    virtual ~IAIConditionCheck() = default;
    // `target` is the link's target state; `current` the state being left.
    virtual bool Check(const TEntityName& target, const CAIState& current, CEntityAwareness& awareness) = 0;
    // False rejects the parameters.
    virtual bool Load(const res::CResLock& parameters) = 0;
    // The link held and was taken from `current`.
    virtual void Taken(const CAIState& current) { (void)current; }

    // Null (reported) for an unknown kind or rejected parameters. Made in
    // `blocks`, which destroys it, when given; else Destroy frees it.
    static IAIConditionCheck* Create(const TEntityName& kind, const res::CResLock& parameters,
                                     CAIBlocks* blocks = nullptr);
    static void Destroy(IAIConditionCheck* condition);
};

}  // namespace GR4
}  // namespace vdl
