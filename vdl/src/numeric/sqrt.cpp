/*
 * Fills a table whose entry n holds 1 / sqrt(n) scaled by 2^30; entry 4, for example, is 0.5 *
 * 2^30 = 536870912.
 */
#include "numeric/init.h"

#include <cmath>

namespace vdl {
namespace numeric {

uint32_t mRSqrt[4097];
bool mRSqrtInit = false;

void ReciprocalSquareRoot30_Init() {
    // Zero has no reciprocal root, so it shares the value of entry 1.
    mRSqrt[0] = 0x40000000u;
    mRSqrt[1] = 0x40000000u;
    for (int n = 2; n <= 4096; ++n) {
        const float reciprocal = 1.0f / std::sqrt(static_cast<float>(n));
        mRSqrt[n] = static_cast<uint32_t>(static_cast<double>(reciprocal) * 1024.0 * 1024.0 * 1024.0);
    }
    mRSqrtInit = true;
}

}  // namespace numeric
}  // namespace vdl
