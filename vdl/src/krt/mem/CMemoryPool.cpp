#include "krt/mem/CMemoryPool.h"

namespace vdl {
namespace krt {
namespace mem {

CMemoryPool::~CMemoryPool() = default;

}  // namespace mem
}  // namespace krt
}  // namespace vdl
