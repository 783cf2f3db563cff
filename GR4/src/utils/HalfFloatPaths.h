#pragma once

// The eight-value paths of Half2Float and Float2Half, for the tests to run
// each one the processor has. Every path gives the one-value code's bits.

namespace vdl {
namespace GR4 {

enum class THalfPath {
    kBaseline,  // SSE2 on x86-64, the one-value code elsewhere
    kF16c,      // the processor's conversion with the NaN form and rounding mended
};

// F16C where the processor and the system's register state have it.
THalfPath BestHalfPath();
// Makes the array conversions take path from now on; false, and no change,
// when the processor lacks it.
bool UseHalfPath(THalfPath path);

}  // namespace GR4
}  // namespace vdl
