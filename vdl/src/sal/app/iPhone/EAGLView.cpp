/*
 * Runs the frame loop, hands touches to the input layer and shows the text field and web page
 * overlays. InitVandrelBase starts the platform layer, InitVandrelApplication creates the
 * application on top of it, and OnExit takes both down in reverse order. The timer is only a flag
 * with a generation number: an outside driver calls drawView while the flag is set. A text query
 * goes from textinput_requeststring through typing to textFieldDidEndEditing, with queryFinished
 * telling drawView when to hide the field. Scale factor, loop counter and parameter flags are file
 * statics, shared by all views.
 */
#include "sal/app/iPhone/EAGLView.h"

#include <cstdio>

#include "krt/dbg/Debug.h"
#include "krt/input/PlatformInput.h"
#include "sal/app/iPhone/AppMain.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/init.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

// Read at launch and then at every 256th frame, so a change made while running can take that long
// to show.
bool gDisableIdleTimer = true;

static float sScaleFactor = 1.0f;
static int32_t sLoopState = 0;
static bool sDefaultLogger = false;
static bool sDefaultProfiler = false;

float EAGLView::ScaleFactor() { return sScaleFactor; }
int32_t EAGLView::LoopState() { return sLoopState; }

namespace host {
void ResetViewState() {
    gDisableIdleTimer = true;
    sScaleFactor = 1.0f;
    sLoopState = 0;
    sDefaultLogger = false;
    sDefaultProfiler = false;
}
}  // namespace host

EAGLView::EAGLView(krt::app::ApplicationFactory factory, krt::app::ApplicationParamsQuery params)
    : mFactory(factory), mParamsQuery(params) {
    mMultipleTouchEnabled = true;
    mAnimationInterval = kActiveAnimationInterval;
    mTimerValid = false;
    if (IsIOS4Device()) {
        // Any other scale on such a device leaves the static as it was, which is 1 unless an
        // earlier view changed it.
        if (DeviceProfile().mScale == 2.0f) {
            sScaleFactor = 2.0f;
        }
    } else {
        sScaleFactor = 1.0f;
    }
    // No query is open yet; requesting a string sets this to false.
    queryFinished = true;
}

EAGLView::~EAGLView() { stopAnimation(); }

TRect EAGLView::Bounds() const {
    TRect bounds;
    bounds.mWidth = DeviceProfile().mBoundsWidth;
    bounds.mHeight = DeviceProfile().mBoundsHeight;
    return bounds;
}

void EAGLView::InitVandrelBase() {
    // Without a query function both flags keep their present values, which start as false.
    if (mParamsQuery) {
        mParamsQuery(sDefaultLogger, sDefaultProfiler);
    }
    mPlatformStarted = sal::Init(sDefaultLogger, sDefaultProfiler, 1280, 2);
    krt::dbg::EndFrameProfile();
    krt::dbg::LogProfileData(nullptr);
}

void EAGLView::InitVandrelApplication() {
    // The arguments are those AppMain stored, or 0 and null if it has not run. On either failure
    // below mApp ends up null, which the rest of the class takes as "no application".
    mApp = mFactory ? mFactory(GlobalArgc(), GlobalArgv()) : nullptr;
    if (mApp == nullptr) {
        stopAnimation();
        return;
    }
    if (!mApp->Init()) {
        // A failed Init has ended and destroyed the application.
        mApp = nullptr;
        stopAnimation();
        return;
    }
    startAnimation();
}

void EAGLView::startAnimation() {
    mTimerValid = true;
    // Lets a driver tell a restarted timer from the one it already knows, even though the flag
    // reads true in both cases.
    ++mTimerGeneration;
}

void EAGLView::stopAnimation() { mTimerValid = false; }

void EAGLView::setAnimationInterval(double interval) {
    mAnimationInterval = interval;
    // A running timer is restarted and gets a new generation, while a stopped one stays stopped
    // and just keeps the interval for later.
    if (mTimerValid) {
        stopAnimation();
        startAnimation();
    }
}

void EAGLView::drawView() {
    // Ending a query does not hide the field itself; it leaves the screen here, on the next frame.
    if (queryFinished && mTextField && mTextField->mOnScreen) {
        mTextField->mOnScreen = false;
    }
    if (mUiView && mUiView->mOnScreen && !mTextField && !mWebView) {
        mUiView->mOnScreen = false;
    }
    if (mApp != nullptr) {
        mApp->Update();
    }
    krt::dbg::EndFrameProfile();
    ++sLoopState;
    // True at frames 256, 512 and so on. Switching the setting off and on again renews it rather
    // than relying on the earlier call.
    if ((sLoopState & 0xFF) == 0) {
        if (gDisableIdleTimer) {
            SetIdleTimerDisabled(false);
            SetIdleTimerDisabled(true);
        } else {
            SetIdleTimerDisabled(false);
        }
    }
    // Half a period away from the idle timer work, at frames 128, 384 and so on, so the two
    // renewals do not fall on the same frame.
    if ((sLoopState & 0xFF) == 0x80) {
        mMultipleTouchEnabled = true;
        ++mMultipleTouchRenewals;
    }
}

void EAGLView::OnExit() {
    if (mApp != nullptr) {
        krt::app::IApplication* application = mApp;
        // Cleared before End, so touches or samples that arrive during the shutdown find no
        // application. It also makes a second OnExit skip this block.
        mApp = nullptr;
        application->End();
    }
    // The platform layer ends even when the application never started, so
    // that its shared strings and report are closed before the process ends.
    if (mPlatformStarted) {
        mPlatformStarted = false;
        sal::End();
    }
}

enum : int { TOUCH_BEGAN = 1, TOUCH_ENDED = 2, TOUCH_MOVED = 3 };

// Converts a batch with the shared scale factor and sends it on by phase. onView matters only when
// touches end; the other phases pass 0.
void EAGLView::HandleTouches(const TViewTouch* touches, uint32_t count, int phase,
                             uint32_t onView) {
    if (mApp == nullptr || touches == nullptr || count == 0) {
        return;
    }
    krt::input::TTouchPoint points[32];
    // A platform batch holds at most a handful of fingers; larger ones are
    // sent in parts that keep the batch's numbering.
    uint32_t sent = 0;
    while (sent < count) {
        uint32_t part = count - sent;
        if (part > 32) {
            part = 32;
        }
        for (uint32_t i = 0; i < part; ++i) {
            const TViewTouch& touch = touches[sent + i];
            points[i] = krt::input::MakeTouchPoint(touch.mX, touch.mY, sScaleFactor, touch.mTouchId);
        }
        // With 40 touches the parts are 32 and 8, and only the second is last.
        const bool last = sent + part == count;
        switch (phase) {
            case TOUCH_BEGAN:
                krt::input::SendTouchesBegan(points, part);
                break;
            case TOUCH_MOVED:
                krt::input::SendTouchesMoved(points, part);
                break;
            default:
                // Only the final part may reset the virtual buttons.
                krt::input::SendTouchesEnded(points, part, last && count == onView ? part : part + 1);
                break;
        }
        sent += part;
    }
}

void EAGLView::touchesBegan(const TViewTouch* touches, uint32_t count) {
    HandleTouches(touches, count, TOUCH_BEGAN, 0);
}

void EAGLView::touchesMoved(const TViewTouch* touches, uint32_t count) {
    HandleTouches(touches, count, TOUCH_MOVED, 0);
}

void EAGLView::touchesEnded(const TViewTouch* touches, uint32_t count, uint32_t touchesOnView) {
    HandleTouches(touches, count, TOUCH_ENDED, touchesOnView);
}

void EAGLView::touchesCancelled(const TViewTouch* touches, uint32_t count,
                                uint32_t touchesOnView) {
    touchesEnded(touches, count, touchesOnView);
}

// --- Overlays ---------------------------------------------------------------

static constexpr float kHalfPi = 1.5707964f;
static constexpr float kThreeHalvesPi = 4.712389f;

void EAGLView::init_subview() {
    // An existing overlay is only shown again, so it keeps its frame and rotation. After
    // remove_subview a new one is built.
    if (mUiView) {
        mUiView->mOnScreen = true;
        return;
    }
    mUiView.reset(new CUiView());
    if (IsIPadDevice()) {
        mUiView->mFrame = TRect{0.0f, 0.0f, 1024.0f, 768.0f};
        mUiView->mCentreX = 512.0f;
        mUiView->mCentreY = 384.0f;
    } else {
        mUiView->mFrame = TRect{0.0f, 0.0f, 480.0f, 320.0f};
        // The 480 by 320 frame is laid out in landscape and turned by a quarter, then centred on
        // the device bounds. Bounds of 320 by 480 put the centre at (160, 240).
        mUiView->mRotation += kHalfPi;
        const TRect bounds = Bounds();
        mUiView->mCentreX = bounds.mWidth * 0.5f;
        mUiView->mCentreY = bounds.mHeight * 0.5f;
    }
    mMultipleTouchEnabled = true;
    mUiView->mOnScreen = true;
}

void EAGLView::remove_subview() {
    if (!mUiView) {
        return;
    }
    // The overlay's subviews leave the screen with it.
    if (mTextField) {
        mTextField->mOnScreen = false;
    }
    if (mWebView) {
        mWebView->mOnScreen = false;
    }
    // Only the overlay object is destroyed. The text field and web view objects stay, hidden, so
    // their contents can still be read.
    mUiView.reset();
}

void EAGLView::subView_updateorientation(int orientation) {
    if (mUiView) {
        // Sets the angle outright instead of adding to it, so repeated calls do not build up.
        // Every orientation other than landscape left gets the quarter turn.
        mUiView->mRotation = orientation == ORIENTATION_LANDSCAPE_LEFT ? kThreeHalvesPi : kHalfPi;
    }
}

static void Resign(CTextField& field) {
    // Logs the call as one letter, so the order of focus changes can be read back from the field.
    field.mResponderCalls += 'r';
    field.mFirstResponder = false;
}

static void Become(CTextField& field) {
    field.mResponderCalls += 'b';
    field.mFirstResponder = true;
}

// Opens a text field over the view and ties it to the caller's buffer. That buffer is written
// until textinput_finishquery drops the pointer, so it must stay valid up to then.
void EAGLView::textinput_requeststring(const input::TQueryParams* params) {
    if (params == nullptr) {
        return;
    }
    init_subview();
    if (mTextField && mTextField->mOnScreen) {
        // This helper only changes the focus state: the old field's text is not copied out before
        // the field is replaced.
        Resign(*mTextField);
        mTextField->mOnScreen = false;
    }
    mTextField.reset(new CTextField());
    CTextField& field = *mTextField;
    field.mFrame = TRect{static_cast<float>(params->x), static_cast<float>(params->y),
                         static_cast<float>(params->width), static_cast<float>(params->height)};
    field.mVerticalAlignment = 0;
    mOutput = params->output;
    mOutputSize = params->outputSize;
    field.mBorderStyle = 2;
    field.mClearButtonMode = 3;
    field.mFontName = "Arial";
    // Dividing by the scale keeps the apparent size: double resolution sprites at scale 2 give 36
    // / 2 = 18, the same as single resolution sprites at scale 1.
    field.mFontSize = (ReferenceResolution::mDoubleResolutionSprites ? 36.0f : 18.0f) / sScaleFactor;
    field.mAlpha = params->alpha;
    field.mPlaceholder = params->placeholder ? params->placeholder : "";
    field.mText = params->text ? params->text : "";
    field.mTextAlignment = 0;
    field.mReturnKey = 9;
    field.mKeyboardType = KEYBOARD_ASCII_CAPABLE;
    switch (params->mode) {
        case 0:
            field.mKeyboardType = KEYBOARD_ASCII_CAPABLE;
            field.mAutocapitalization = AUTOCAPITALIZE_SENTENCES;
            field.mSecure = false;
            break;
        case 1:
            field.mKeyboardType = KEYBOARD_EMAIL_ADDRESS;
            field.mAutocapitalization = AUTOCAPITALIZE_NONE;
            field.mSecure = false;
            break;
        case 2:
            field.mKeyboardType = KEYBOARD_DEFAULT;
            field.mAutocapitalization = AUTOCAPITALIZE_NONE;
            field.mSecure = true;
            break;
        // An unknown mode keeps the ASCII keyboard set above and the new field's own defaults for
        // the rest.
        default:
            break;
    }
    field.mOnScreen = true;
    Become(field);
    Resign(field);
    Become(field);
    // Must be false while the user types, or the next drawView would take the field off the
    // screen.
    queryFinished = false;
}

void EAGLView::textinput_updatequery(const input::TQueryParams* params) {
    if (params == nullptr || !mTextField) {
        return;
    }
    GVec2<int> position(params->x, params->y);
    GVec2<int> size(params->width, params->height);
    // Positions are converted to display units only at scale 1; at other scales the caller's
    // numbers are used as they are.
    if (sScaleFactor == 1.0f) {
        position = ReferenceResolution::ConvertToDisplay(position);
        size = ReferenceResolution::ConvertToDisplay(size);
    }
    mTextField->mFrame = TRect{static_cast<float>(position.x), static_cast<float>(position.y),
                               static_cast<float>(size.x), static_cast<float>(size.y)};
    mTextField->mAlpha = params->alpha;
    mTextField->mKeyboardType = KEYBOARD_ASCII_CAPABLE;
}

// Characters (UTF-8 sequences) in the text.
static uint32_t CharacterCount(const std::string& text) {
    uint32_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", stored as C3
        // A9, counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Byte offset of character `index` (the end when past it).
static size_t ByteOffset(const std::string& text, uint32_t index) {
    uint32_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // For "aé" index 1 gives offset 1, and index 2 runs past the last character and gives
            // the size, 3.
            if (seen == index) {
                return i;
            }
            ++seen;
        }
    }
    return text.size();
}

bool EAGLView::textFieldShouldChangeCharacters(uint32_t location, uint32_t length,
                                               const char* replacement) {
    if (!mTextField) {
        return false;
    }
    if (replacement == nullptr) {
        replacement = "";
    }
    const int64_t current = CharacterCount(mTextField->mText);
    // The size limit applies to insertions only, so a full field can still be shortened.
    if (current > static_cast<int64_t>(mOutputSize) - 1 && length == 0) {
        return false;
    }
    (void)location;
    for (const char* c = replacement; *c; ++c) {
        const unsigned char code = static_cast<unsigned char>(*c);
        // One byte outside the range refuses the whole replacement. Bytes above 0x7F cover every
        // multi-byte UTF-8 character, so such characters can enter only through the query's
        // initial text.
        if (code < 0x20 || code > 0x7F) {
            return false;
        }
    }
    return true;
}

bool EAGLView::TypeText(const char* text) {
    if (!mTextField || !mTextField->mFirstResponder) {
        return false;
    }
    // Typing always goes to the end of the text; there is no cursor position.
    const uint32_t length = CharacterCount(mTextField->mText);
    if (!textFieldShouldChangeCharacters(length, 0, text)) {
        return false;
    }
    mTextField->mText += text;
    return true;
}

bool EAGLView::DeleteBackward() {
    if (!mTextField || !mTextField->mFirstResponder || mTextField->mText.empty()) {
        return false;
    }
    const uint32_t length = CharacterCount(mTextField->mText);
    if (!textFieldShouldChangeCharacters(length - 1, 1, "")) {
        return false;
    }
    // Removes the whole last character, however many bytes it has: "aé" has 2 characters, so the
    // cut is at byte 1 and both bytes of "é" go.
    mTextField->mText.erase(ByteOffset(mTextField->mText, length - 1));
    return true;
}

void EAGLView::PressReturn() {
    if (mTextField && mTextField->mFirstResponder) {
        textFieldShouldReturn();
    }
}

void EAGLView::CopyTextToOutput() {
    if (mOutput == nullptr || mOutputSize <= 0 || !mTextField) {
        return;
    }
    const std::string& text = mTextField->mText;
    size_t length = text.size();
    // One byte is kept for the terminator. With a buffer of 5 and "abcé", 5 bytes long, length
    // drops to 4, which lies inside "é", and then to 3, so the buffer receives "abc".
    if (length > static_cast<size_t>(mOutputSize - 1)) {
        length = static_cast<size_t>(mOutputSize - 1);
        // Never cut inside a character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    MemoryCopy(mOutput, text.data(), static_cast<uint32_t>(length));
    mOutput[length] = 0;
}

bool EAGLView::textFieldShouldReturn() {
    if (mTextField) {
        // Read before Resign clears it. Only a field that was being edited ends its query, so a
        // second return does not copy again.
        const bool wasEditing = mTextField->mFirstResponder;
        Resign(*mTextField);
        if (wasEditing) {
            textFieldDidEndEditing();
        }
    }
    return true;
}

void EAGLView::textFieldDidEndEditing() {
    if (mOutput != nullptr) {
        // The text is copied before queryFinished is set, so whoever sees the query finished finds
        // the final text in the buffer.
        CopyTextToOutput();
    }
    queryFinished = true;
}

const char* EAGLView::textinput_querystring() {
    if (mOutput == nullptr) {
        return "";
    }
    // While the field is visible this refreshes the buffer with the text typed so far. Once it is
    // hidden, the last copy is returned unchanged.
    if (mTextField && mTextField->mOnScreen) {
        CopyTextToOutput();
    }
    return mOutput;
}

void EAGLView::textinput_finishquery() {
    queryFinished = true;
    // From here on the caller's buffer is not written again and textinput_querystring returns an
    // empty string, so the result has to be read first.
    mOutput = nullptr;
}

// Puts a new web view on the overlay each time, hiding the previous one first. The callers below
// then fill in the content.
void EAGLView::OpenWebView() {
    init_subview();
    if (mWebView) {
        mWebView->mOnScreen = false;
    }
    mWebView.reset(new CWebView());
    const TRect bounds = Bounds();
    mWebView->mFrame = TRect{0.0f, 0.0f, bounds.mWidth, bounds.mHeight};
    // A square of 48 in the top right corner; with a width of 320 its left edge is at 272.
    mWebView->mCloseFrame = TRect{bounds.mWidth - 48.0f, 0.0f, 48.0f, 48.0f};
    mWebView->mCloseImage = "webview_close.png";
    mWebView->mCloseImagePressed = "webview_close_pressed.png";
    mWebView->mOnScreen = true;
    mWebView->mScalesPageToFit = true;
    mWebView->mHasDelegate = true;
}

void EAGLView::url_openurl(const char* url) {
    OpenWebView();
    const char* request = url ? url : "";
    // The view has to be open before this check, because "vdl:close" closes it again. Any other
    // refused address leaves the view open without a request.
    if (webViewShouldStartLoad(request)) {
        mWebView->mRequestUrl = request;
    }
}

void EAGLView::url_openHTML(const char* html) {
    OpenWebView();
    // An empty origin: the page reaches no local file through relative links.
    mWebView->mBaseUrl = "about:blank";
    mWebView->mHtml = html ? html : "";
}

static bool HasScheme(const char* url, const char* scheme) {
    const int32_t length = StrLength(scheme);
    // The scheme's length is the limit, so the rest of the address does not matter, and letter
    // case is ignored.
    return StrCaseCompare(url, scheme, length) == 0;
}

// Decides whether an address may load, but also acts on it: a page can close the overlay by moving
// to "vdl:close".
bool EAGLView::webViewShouldStartLoad(const char* url) {
    if (url == nullptr) {
        return false;
    }
    if (StrCompare(url, "vdl:close", -1) == 0) {
        url_closeurl();
        return false;
    }
    // Pages may move to web pages only: no local files, no other schemes.
    return HasScheme(url, "http://") || HasScheme(url, "https://") ||
           StrCompare(url, "about:blank", -1) == 0;
}

void EAGLView::url_closewebview() { url_closeurl(); }

void EAGLView::url_closeurl() {
    if (!mWebView) {
        return;
    }
    mWebView->mHasDelegate = false;
    mWebView->mFirstResponder = false;
    mWebView->mOnScreen = false;
    // Takes the whole overlay down, so a text field shown on it is hidden as well. The web view
    // object stays until the next one replaces it.
    remove_subview();
}

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
