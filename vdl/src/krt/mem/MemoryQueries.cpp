#include "krt/mem/MemoryQueries.h"

namespace vdl {
namespace krt {
namespace mem {

void ReportFreeMemory() {}

int GetFreeMemory(int32_t* freeBytes, int32_t* totalBytes) {
    if (freeBytes != nullptr) {
        *freeBytes = 0;
    }
    if (totalBytes != nullptr) {
        *totalBytes = 0;
    }
    return 0;
}

}  // namespace mem
}  // namespace krt
}  // namespace vdl
