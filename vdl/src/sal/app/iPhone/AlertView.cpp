/*
 * Tracks the one alert on screen through sVisibleAlert, which Show sets and dismissal or
 * destruction clears.
 */
#include "sal/app/iPhone/Overlays.h"

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

static CAlertView* sVisibleAlert = nullptr;

CAlertView::~CAlertView() {
    if (sVisibleAlert == this) {
        sVisibleAlert = nullptr;
    }
}

std::string CAlertView::ButtonTitleAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(mButtonTitles.size())) {
        return std::string();
    }
    return mButtonTitles[static_cast<size_t>(index)];
}

void CAlertView::Show() {
    // The alert pushed aside gets no delegate call, and a later dismissal of it returns early.
    if (sVisibleAlert != nullptr && sVisibleAlert != this) {
        sVisibleAlert->mOnScreen = false;
    }
    sVisibleAlert = this;
    mOnScreen = true;
}

void CAlertView::DismissWithButtonIndex(int index, bool animated) {
    if (!mOnScreen) {
        return;
    }
    // The state is cleared before the delegate runs, so its callback can show another alert.
    mOnScreen = false;
    if (sVisibleAlert == this) {
        sVisibleAlert = nullptr;
    }
    if (mDelegate != nullptr) {
        mDelegate->AlertDidDismiss(*this, index);
    }
}

CAlertView* CAlertView::Visible() { return sVisibleAlert; }

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
