// A run of fixed-size elements inside a resource: the value of a typed array
// or of a numeric vector, and the input of editable resources.
#pragma once

#include <cstdint>

namespace vdl {
namespace res {

struct BinArray {
    const void* mData = nullptr;  // first element
    uint32_t mElemSize = 0;       // bytes per element
    uint32_t mCount = 0;          // elements
};

}  // namespace res
}  // namespace vdl
