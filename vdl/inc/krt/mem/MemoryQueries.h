// Platform memory queries.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace mem {

// Called by the system pool each time the C heap refuses a request.
void ReportFreeMemory();

// Device memory figures. Writes both outputs (0 where the platform gives no
// figure; null outputs are skipped) and returns 0.
int GetFreeMemory(int32_t* freeBytes, int32_t* totalBytes);

}  // namespace mem
}  // namespace krt
}  // namespace vdl
