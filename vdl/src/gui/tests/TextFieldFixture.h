// The host shell's text field, scripted: a GL view and application delegate
// installed as the platform's (without starting the platform layer), so the
// text-entry calls reach the view's field, and the test types into it,
// presses Done or reads what the field shows.
#pragma once

#include <string>

#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/Overlays.h"

namespace guitest {

class ScriptedTextField {
public:
    ScriptedTextField() : mView(nullptr, nullptr) {
        vdl::sal::app::iPhone::host::ResetDelegateState();
        // No view yet while launching: the platform layer is not started again.
        mDelegate.didFinishLaunchingWithOptions(nullptr);
        mDelegate.glView = &mView;
    }
    ~ScriptedTextField() {
        mDelegate.glView = nullptr;
        vdl::sal::app::iPhone::host::ResetDelegateState();
    }
    ScriptedTextField(const ScriptedTextField&) = delete;
    ScriptedTextField& operator=(const ScriptedTextField&) = delete;

    // What the keyboard does; false when the field refused the edit.
    bool Type(const char* text) { return mView.TypeText(text); }
    bool Backspace() { return mView.DeleteBackward(); }
    void Done() { mView.PressReturn(); }
    // The next frame of the view (takes a finished field off the screen).
    void Frame() { mView.drawView(); }

    bool Open() const { return mView.mTextField && mView.mTextField->mOnScreen; }
    bool Editing() const { return mView.mTextField && mView.mTextField->mFirstResponder; }
    const vdl::sal::app::iPhone::CTextField* Field() const { return mView.mTextField.get(); }
    std::string Text() const { return mView.mTextField ? mView.mTextField->mText : std::string(); }
    vdl::sal::app::iPhone::EAGLView& View() { return mView; }

private:
    vdl::sal::app::iPhone::EAGLView mView;
    vdl::sal::app::iPhone::ScrollDemoAppDelegate mDelegate;
};

}  // namespace guitest
