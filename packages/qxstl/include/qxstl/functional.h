// Comparison objects of the publisher's containers.
#pragma once

namespace qxstl {

template <typename T>
struct less {
    bool operator()(const T& a, const T& b) const { return a < b; }
};

}  // namespace qxstl
