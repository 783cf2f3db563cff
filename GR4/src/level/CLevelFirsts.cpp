/*
 * Prints one line for each new combination of kind, name and concerns; the keys kept in mNoted
 * silence repeats until Clear.
 */
#include "level/CLevelFirsts.h"

#include <cstdio>

namespace vdl {
namespace GR4 {

size_t CLevelFirsts::TKeyHash::operator()(const TKey& key) const {
    // The shifted kind and concerns can overlap in the upper bits; a clash only costs a compare,
    // as operator== decides.
    const uint64_t item = uint64_t(reinterpret_cast<uintptr_t>(key.name.GetItem()));
    const uint64_t mixed = (item ^ (uint64_t(key.kind) << 56) ^ (uint64_t(uint32_t(key.concerns)) << 40)) *
                           0x9E3779B97F4A7C15ull;
    return size_t(mixed ^ (mixed >> 29));
}

void CLevelFirsts::Note(EFirst kind, const TEntityName& name, int32_t concerns) {
    if (!mNoted.insert(TKey{name, kind, concerns}).second) {
        return;
    }
    std::printf("level: first %s %s (%s) at tick %u\n", GetFirstName(kind), name.GetText(),
                GetEntityTypeName(concerns), mTicks);
}

}  // namespace GR4
}  // namespace vdl
