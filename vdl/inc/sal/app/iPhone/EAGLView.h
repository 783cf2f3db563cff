// The one view of the application: owns the application object, starts the
// platform layer and the application when the delegate says so, runs one
// frame per tick of its animation timer, turns touches into engine input and
// hosts the text-entry and web-page overlays. The host backend fires the
// timer and delivers touches; nothing here knows a window system.
#pragma once

#include <cstdint>
#include <memory>

#include "krt/app/IApplication.h"
#include "sal/app/iPhone/Overlays.h"

namespace vdl {
namespace sal {
namespace input {
struct TQueryParams;
}
namespace app {
namespace iPhone {

// A touch as the platform reports it: location in view points and the
// identity of the platform's touch object.
struct TViewTouch {
    float mX;
    float mY;
    uintptr_t mTouchId;
};

// The single-precision 1/60 widened to double.
constexpr double kActiveAnimationInterval = static_cast<double>(1.0f / 60.0f);
constexpr double kInactiveAnimationInterval = 0.2;

extern bool gDisableIdleTimer;

class EAGLView {
public:
    // Construction from the main interface file.
    EAGLView(krt::app::ApplicationFactory factory, krt::app::ApplicationParamsQuery params);
    // stopAnimation.
    ~EAGLView();
    EAGLView(const EAGLView&) = delete;
    EAGLView& operator=(const EAGLView&) = delete;

    // Platform layer start (once, when launching finishes).
    void InitVandrelBase();
    // Creates and starts the application (first activation).
    void InitVandrelApplication();
    void startAnimation();
    void stopAnimation();
    // Takes effect at once when a timer runs; stored only otherwise.
    void setAnimationInterval(double interval);
    double animationInterval() const { return mAnimationInterval; }
    // Whether a timer is scheduled, and how often it was (re)scheduled.
    bool HasAnimationTimer() const { return mTimerValid; }
    uint32_t TimerGeneration() const { return mTimerGeneration; }
    // One frame.
    void drawView();
    // Ends the application and the platform layer.
    void OnExit();

    // `touchesOnView` is the number of touches the event holds for this view.
    void touchesBegan(const TViewTouch* touches, uint32_t count);
    void touchesMoved(const TViewTouch* touches, uint32_t count);
    void touchesEnded(const TViewTouch* touches, uint32_t count, uint32_t touchesOnView);
    void touchesCancelled(const TViewTouch* touches, uint32_t count, uint32_t touchesOnView);

    krt::app::IApplication* mApp = nullptr;
    bool mMultipleTouchEnabled = false;
    uint32_t mMultipleTouchRenewals = 0;
    bool mPlatformStarted = false;

    // Overlays.
    void init_subview();
    void remove_subview();
    void subView_updateorientation(int orientation);
    void textinput_requeststring(const input::TQueryParams* params);
    void textinput_updatequery(const input::TQueryParams* params);
    bool textinput_isqueryfinished() const { return queryFinished; }
    const char* textinput_querystring();
    void textinput_finishquery();
    void url_openurl(const char* url);
    void url_openHTML(const char* html);
    void url_closeurl();
    void url_closewebview();
    // Text-field delegate.
    bool textFieldShouldChangeCharacters(uint32_t location, uint32_t length,
                                         const char* replacement);
    bool textFieldShouldReturn();
    void textFieldDidEndEditing();
    // Web-view delegate: whether the page may load the request.
    bool webViewShouldStartLoad(const char* url);

    // What a keyboard does: offers the edit to the delegate and applies it when
    // accepted. Returns whether it was applied.
    bool TypeText(const char* text);
    bool DeleteBackward();
    // The "done" key.
    void PressReturn();

    std::unique_ptr<CUiView> mUiView;
    std::unique_ptr<CTextField> mTextField;
    char* mOutput = nullptr;
    int32_t mOutputSize = 0;
    bool queryFinished = true;
    std::unique_ptr<CWebView> mWebView;

    // Points-to-pixels factor of the screen and the frame counter.
    static float ScaleFactor();
    static int32_t LoopState();
    // View bounds in points.
    TRect Bounds() const;

private:
    void HandleTouches(const TViewTouch* touches, uint32_t count, int phase, uint32_t onView);
    void CopyTextToOutput();
    void OpenWebView();

    krt::app::ApplicationFactory mFactory;
    krt::app::ApplicationParamsQuery mParamsQuery;
    double mAnimationInterval = kActiveAnimationInterval;
    bool mTimerValid = false;
    uint32_t mTimerGeneration = 0;
};

namespace host {
// Returns the view's file-scope state to its start values (tests).
void ResetViewState();
}  // namespace host

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
