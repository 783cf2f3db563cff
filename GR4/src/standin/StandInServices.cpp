#include "StandInServices.h"

#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

void CStandInModule::End() {
    this->~CStandInModule();
    krt::mem::Free(this);
}

CSystemErrorsDisplay* CSystemErrorsDisplay::gInstance = nullptr;

CSystemErrorsDisplay::CSystemErrorsDisplay() : CStandInModule("SystemErrorsDisplay") { gInstance = this; }

CSystemErrorsDisplay::~CSystemErrorsDisplay() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

}  // namespace GR4
}  // namespace vdl
