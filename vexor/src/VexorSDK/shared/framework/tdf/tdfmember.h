// Element-kind dispatch shared by the record containers: how one element is
// presented to a visitor and what its texts need in a string buffer.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdf.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"

#include <type_traits>

namespace Vexor {
namespace TdfMember {

template <typename T>
bool visitValue(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, T& value, const T& reference) {
    if constexpr (std::is_base_of<TdfUnion, T>::value)
        return visitor.visit(rootTdf, parentTdf, tag, static_cast<TdfUnion&>(value),
                             static_cast<const TdfUnion&>(reference));
    else if constexpr (std::is_base_of<Tdf, T>::value)
        return visitor.visit(rootTdf, parentTdf, tag, static_cast<Tdf&>(value), static_cast<const Tdf&>(reference));
    else if constexpr (std::is_base_of<TdfStringBase, T>::value)
        return visitor.visit(rootTdf, parentTdf, tag, static_cast<TdfStringBase&>(value),
                             static_cast<const TdfStringBase&>(reference), "");
    else
        return visitor.visit(rootTdf, parentTdf, tag, value, reference, T(0));
}

// String-buffer need of one value already held.
template <typename T>
uint32_t stringBufferSize(const T& value, bool onlyNeeded) {
    if constexpr (std::is_base_of<Tdf, T>::value)
        return value.getRequiredStringBufferSize(onlyNeeded);
    else if constexpr (std::is_base_of<TdfStringBase, T>::value)
        return onlyNeeded ? value.length() + 1 : value.getMaxLength();
    else
        return 0;
}

// Estimated need of one new element of type T.
template <typename T>
uint32_t elementEstimate() {
    if constexpr (std::is_base_of<Tdf, T>::value) {
        T element(static_cast<MemoryGroupId>(MEM_GROUP_FRAMEWORK_TEMP));
        return element.getRequiredStringBufferSize(false);
    } else if constexpr (std::is_base_of<TdfStringBase, T>::value) {
        return T::kMaxLength;
    } else {
        return 0;
    }
}

template <typename T>
uint32_t saturatedAdd(uint32_t sum, uint64_t more) {
    uint64_t total = uint64_t(sum) + more;
    return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

}  // namespace TdfMember
}  // namespace Vexor
