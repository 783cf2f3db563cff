// Key and value of the map-like containers, in that order.
#pragma once

namespace vdl {
namespace dtl {

template <class K, class V>
struct pair {
    K first;
    V second;
};

}  // namespace dtl
}  // namespace vdl
