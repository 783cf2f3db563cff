#include "StandInServices.h"

#include "GR4/app/CSingleton.h"
#include "GR4/scene/CCharacterLibrary.h"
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

resFileId CPlayerIconList::GetIconForCharacter(int32_t character) {
    const CCharacterLibrary* library = CSingleton<CCharacterLibrary>::GetPointer();
    if (library == nullptr || character < 0 || size_t(character) >= library->GetCharacters().size()) {
        return resFileId();
    }
    return library->GetCharacters()[size_t(character)].mIcon;
}

}  // namespace GR4
}  // namespace vdl
