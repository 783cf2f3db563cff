// Destination-area evaluators of the follow-path state: each answers 10 to
// accept a candidate cover and -1 to reject it. "The target" is the
// awareness's target, or the level's player when there is none.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/CAIBlocks.h"
#include "entity/CEntityAwareness.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class CLogicMap;
struct TArea;

struct TEvalDstArea {
    static constexpr int32_t kAccept = 10;
    static constexpr int32_t kReject = -1;

    virtual ~TEvalDstArea() = default;
    // The parameter array; the base accepts anything.
    virtual bool Load(const res::CResLock&) { return true; }
    virtual int32_t Eval(const TArea* candidate, const TArea* origin, const TArea* current, CLogicMap& map,
                         CEntityAwareness& awareness) = 0;

    // Null for an empty or unknown name (reported) or rejected parameters.
    // Made in `blocks`, which destroys it, when given; else Destroy frees it.
    static TEvalDstArea* Create(const TEntityName& name, const res::CResLock& parameters,
                                CAIBlocks* blocks = nullptr);
    static void Destroy(TEvalDstArea* evaluator);
    static const char* const kNames[];
    static const uint32_t kNameCount;
};

}  // namespace GR4
}  // namespace vdl
