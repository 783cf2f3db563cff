// The game's answers to the platform layer: its start-up flags and its
// application object.
#include <new>

#include "GR4/app/CApplication.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace krt {
namespace app {

IApplication* IApplication::Create(int, char**) {
    void* memory = krt::mem::Alloc(sizeof(CApplication), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) CApplication() : nullptr;
}

void IApplication::GetParams(bool& defaultLogger, bool& defaultProfiler) {
    defaultLogger = false;
    defaultProfiler = false;
}

}  // namespace app
}  // namespace krt
}  // namespace vdl
