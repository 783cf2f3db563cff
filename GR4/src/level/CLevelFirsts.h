// The level's log of firsts: the first time in a level that an entity of a
// template is made, a weapon fires for a kind of entity and the like, each
// logged once ("level: first KIND NAME (CONCERNS) at tick T"). Forgotten when
// the level ends. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "entity/EntityTypes.h"
#include "entity/ILevelFirsts.h"

namespace vdl {
namespace GR4 {

class CLevelFirsts final : public ILevelFirsts {
public:
    // `ticks`: the level's elapsed ticks, read at each note; it outlives
    // this.
    explicit CLevelFirsts(const uint32_t& ticks) : mTicks(ticks) {}
    CLevelFirsts(const CLevelFirsts&) = delete;
    CLevelFirsts& operator=(const CLevelFirsts&) = delete;

    // Logs the first of each kind, name and concerns at the current tick; a
    // repeat does nothing.
    void Note(EFirst kind, const TEntityName& name, int32_t concerns) override;
    void Clear() { mNoted.clear(); }

private:
    // The key holds its name, so that the name's item (hashed by address)
    // lives on.
    struct TKey {
        TEntityName name;
        EFirst kind;
        int32_t concerns;
        bool operator==(const TKey& other) const {
            return name == other.name && kind == other.kind && concerns == other.concerns;
        }
    };
    struct TKeyHash {
        size_t operator()(const TKey& key) const;
    };
    const uint32_t& mTicks;
    std::unordered_set<TKey, TKeyHash> mNoted;
};

}  // namespace GR4
}  // namespace vdl
