// Three values in order; the record of small registries.
#pragma once

namespace vdl {
namespace dtl {

template <class A, class B, class C>
struct triad {
    A first;
    B second;
    C third;
};

}  // namespace dtl
}  // namespace vdl
