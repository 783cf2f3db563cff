// A material's draw ids: up to two of them live in the list itself, so that
// the common material drawing one or two subsets needs no block of its own.
#pragma once

#include <cstdint>

#include "dtl/TInlineVector.h"

namespace vdl {
namespace gfx {

using TDrawList = dtl::TInlineVector<uint32_t, 2>;

}  // namespace gfx
}  // namespace vdl
