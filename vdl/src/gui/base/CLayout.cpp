#include "gui/CLayout.h"

#include "gui/CGuiSystem.h"

namespace vdl {
namespace gui {

CLayout::CLayout(CGuiSystem* system, const res::CResLock& screen)
    : mCurrentSize(480, 320), mDesignSize(480, 320), mGuiSystem(system), mScreen(screen) {}

CTranslate* CLayout::GetTranslations() const {
    return mGuiSystem != nullptr ? mGuiSystem->GetTranslations() : nullptr;
}

void CLayout::RaiseAction(const TStr& action) {
    if (mGuiSystem != nullptr) {
        mGuiSystem->RaiseAction(action);
    }
}

}  // namespace gui
}  // namespace vdl
