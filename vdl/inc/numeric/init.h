#pragma once

#include <cstdint>

namespace vdl {
namespace numeric {

// Reciprocal square roots of 0..4096 with 30 fraction bits (entries 0 and 1 are 1.0).
extern uint32_t mRSqrt[4097];
extern bool mRSqrtInit;

void ReciprocalSquareRoot30_Init();
// Builds the numeric library's tables; always true.
bool init_tables();

}  // namespace numeric
}  // namespace vdl
