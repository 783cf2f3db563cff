// The native views the GL view hosts above its picture: the overlay container,
// the text field and the web page with its close button. Each is a small model
// that keeps what was asked of it, so that the host can show it and tests can
// read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

struct TRect {
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
};

class CUiView {
public:
    TRect mFrame;
    // Rotation of the view's transform, radians.
    float mRotation = 0.0f;
    float mCentreX = 0.0f;
    float mCentreY = 0.0f;
    bool mOnScreen = false;
};

enum EKeyboardType : int {
    KEYBOARD_DEFAULT = 0,
    KEYBOARD_ASCII_CAPABLE = 1,
    KEYBOARD_EMAIL_ADDRESS = 7
};
enum EAutocapitalization : int { AUTOCAPITALIZE_NONE = 0, AUTOCAPITALIZE_SENTENCES = 2 };

class CTextField {
public:
    TRect mFrame;
    float mAlpha = 1.0f;
    std::string mPlaceholder;
    std::string mText;
    std::string mFontName;
    float mFontSize = 0.0f;
    int mKeyboardType = KEYBOARD_DEFAULT;
    int mAutocapitalization = AUTOCAPITALIZE_NONE;
    bool mSecure = false;
    int mBorderStyle = 0;              // 2: bezel
    int mClearButtonMode = 0;          // 3: always
    int mReturnKey = 0;                // 9: done
    int mTextAlignment = 0;            // 0: left
    int mVerticalAlignment = 0;        // 0: centre
    bool mOnScreen = false;
    bool mFirstResponder = false;
    // Responder calls in order: 'b' become, 'r' resign.
    std::string mResponderCalls;
};

class CWebView {
public:
    TRect mFrame;
    // What was loaded: a URL request, or an HTML text with its base URL.
    std::string mRequestUrl;
    std::string mHtml;
    std::string mBaseUrl;
    bool mHasDelegate = false;
    // False for HTML shown from data that must run no script.
    bool mScriptsEnabled = true;
    // Scripts the page was asked to evaluate, in order.
    std::vector<std::string> mEvaluatedScripts;
    bool mScalesPageToFit = false;
    bool mOnScreen = false;
    bool mFirstResponder = true;
    // The close button.
    TRect mCloseFrame;
    std::string mCloseImage;
    std::string mCloseImagePressed;
};

class CAlertView;

// Told when an alert goes away, with the index of the button that closed it.
class IAlertViewDelegate {
public:
    virtual ~IAlertViewDelegate() = default;
    virtual void AlertDidDismiss(CAlertView& alert, int buttonIndex) = 0;
};

// A modal alert: a title, a text and its buttons (index 0 is the cancel
// button). At most one is on screen; the host draws it and reports the tap
// through DismissWithButtonIndex. The delegate is not owned and must outlive
// the alert's time on screen.
class CAlertView {
public:
    std::string mTitle;
    std::string mMessage;
    std::vector<std::string> mButtonTitles;
    IAlertViewDelegate* mDelegate = nullptr;
    bool mOnScreen = false;

    ~CAlertView();
    // "" for an index without a button.
    std::string ButtonTitleAtIndex(int index) const;
    // Puts the alert on screen, taking the place of any other.
    void Show();
    // Takes it off screen, then tells the delegate (when it was on screen).
    void DismissWithButtonIndex(int index, bool animated);
    // The alert on screen, or null.
    static CAlertView* Visible();
};

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
