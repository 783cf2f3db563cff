/*
 * Decides how the interface reacts to a new device orientation. On an iPad it merely answers
 * whether the orientation is landscape; elsewhere it carries out the turn itself through the
 * display's flip, the application state and the GL view, then tells the OnDeviceReoriented
 * callback.
 */
#include "sal/app/iPhone/ViewController.h"

#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/display/CDisplayBase.h"

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

bool ViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    if (IsIPadDevice()) {
        return orientation == ORIENTATION_LANDSCAPE_RIGHT ||
               orientation == ORIENTATION_LANDSCAPE_LEFT;
    }
    CDisplayBase* display = IDisplay::GetMainDisplay();
    // An unfinished text query blocks the turn. Without a GL view the query counts as finished, so
    // the view can still be null below.
    if (display == nullptr || !input::IsQueryFinished()) {
        return false;
    }
    EAGLView* view = GetGlView();
    if (orientation == ORIENTATION_LANDSCAPE_LEFT) {
        display->SetVerticalFlip(false);
        // Stored before the view and the callback run, so IsLandscapeLeft already gives them the
        // new answer.
        ApplicationState().mStatusBarOrientation = ORIENTATION_LANDSCAPE_LEFT;
        if (view) {
            view->subView_updateorientation(ORIENTATION_LANDSCAPE_LEFT);
        }
        input::FinishQuery();
        if (OnDeviceReoriented) {
            OnDeviceReoriented(0);
        }
    } else {
        display->SetVerticalFlip(true);
        ApplicationState().mStatusBarOrientation = ORIENTATION_LANDSCAPE_RIGHT;
        if (view) {
            view->subView_updateorientation(orientation);
        }
        input::FinishQuery();
        if (OnDeviceReoriented) {
            OnDeviceReoriented(1);
        }
    }
    return false;
}

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
