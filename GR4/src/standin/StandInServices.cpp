#include "StandInServices.h"

#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

void CStandInModule::End() {
    this->~CStandInModule();
    krt::mem::Free(this);
}

}  // namespace GR4
}  // namespace vdl
