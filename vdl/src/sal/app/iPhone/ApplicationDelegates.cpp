/*
 * Turns system life cycle events into work on the view, the audio output and optional hooks.
 * Launch starts the platform layer, and the first activation creates the application; later
 * activations only report focus. Resigning and entering the background undo this in steps: first
 * slower frames and no sound, then no frames. Invitations arrive through launch options or a
 * remote notification, and both take the same path through ParseInvitation to
 * g_invitationReceived. The function pointers are tested before each call, so an unset hook is
 * skipped.
 */
#include "sal/app/iPhone/ApplicationDelegates.h"


#include <cstdio>

#include "krt/input/PlatformInput.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/app/iPhone/ViewController.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/event/events.h"
#include "sal/libc/libc.h"
#include "sal/platform/CAudioOut.h"

namespace vdl {

void (*g_didRegisterForRemoteNotificationsWithDeviceToken)(const void*, size_t,
                                                           const char*) = nullptr;
void (*g_invitationReceived)(int, const char*) = nullptr;

namespace sal {
namespace app {
namespace iPhone {

void (*OnBackground)() = nullptr;
void (*OnForeground)() = nullptr;
void (*OnDeviceReoriented)(int) = nullptr;
void (*PostFocusEvent)(bool) = &SendAppFocusSignal;

// Not owned: set at launch and cleared by the destructor, so GetAppDelegate returns null outside
// that span.
static ScrollDemoAppDelegate* sDelegate = nullptr;
static bool sHasLaunchOptions = false;

bool HasLaunchOptions() { return sHasLaunchOptions; }

namespace host {
void ResetDelegateState() {
    sDelegate = nullptr;
    sHasLaunchOptions = false;
}
}  // namespace host

ScrollDemoAppDelegate* ScrollDemoAppDelegate::GetAppDelegate() { return sDelegate; }

ScrollDemoAppDelegate::~ScrollDemoAppDelegate() {
    if (sDelegate == this) {
        sDelegate = nullptr;
    }
}

// Splits "<digits>" or "<digits>\t<inviter>". For example, "42\tann" gives 42 and "ann", "42"
// gives 42 and "?", and "42x" is refused. On failure id stays 0 and inviter stays "?". The inviter
// is a pointer into gameId, so it lives only as long as that text.
bool ParseInvitation(const char* gameId, int& id, const char*& inviter) {
    id = 0;
    inviter = "?";
    if (gameId == nullptr || *gameId < '0' || *gameId > '9') {
        return false;
    }
    int64_t value = 0;
    const char* c = gameId;
    for (; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        // Checked after each digit, so value is at most INT32_MAX before the next multiplication
        // and a long digit string cannot overflow 64 bits. "2147483647" passes and "2147483648" is
        // refused.
        if (value > INT32_MAX) {
            return false;
        }
    }
    if (*c != 0 && *c != '\t') {
        return false;
    }
    id = int(value);
    if (*c == '\t') {
        inviter = c + 1;
    }
    return true;
}

void ScrollDemoAppDelegate::DeliverInvitation(const TDictionary& notification) {
    // The first "gameId" entry decides: whether it is delivered or dropped, the search ends there.
    for (const auto& entry : notification) {
        if (entry.first == "gameId") {
            int id = 0;
            const char* inviter = "?";
            if (!ParseInvitation(entry.second.c_str(), id, inviter)) {
                std::printf("invitation dropped: the game id is not a number in range\n");
                return;
            }
            if (g_invitationReceived) {
                // The inviter points into the notification's own string, so a receiver that needs
                // it after the call must copy it.
                g_invitationReceived(id, inviter);
            }
            return;
        }
    }
    // A notification without a game id carries no invitation.
}

// Returns true whether or not the platform layer came up; that result is kept in the view's
// mPlatformStarted, which CAppShell::Launch reads.
bool ScrollDemoAppDelegate::didFinishLaunchingWithOptions(const TLaunchOptions* options) {
    TApplicationState& state = ApplicationState();
    state.mKeyWindow = window;
    state.mAccelerometerInterval = 0.05;
    state.mAccelerometerDelegateSet = true;
    if (gDisableIdleTimer) {
        SetIdleTimerDisabled(true);
    }
    state.mStatusBarHidden = true;
    state.mStatusBarOrientation = ORIENTATION_LANDSCAPE_RIGHT;
    if (glView) {
        // No timer runs yet at a first launch, so this just stores the interval for the first
        // startAnimation.
        glView->setAnimationInterval(kActiveAnimationInterval);
        glView->InitVandrelBase();
    }
    // Set after the platform start, so GetAppDelegate does not return this object while
    // InitVandrelBase runs.
    sDelegate = this;
    if (options != nullptr) {
        sHasLaunchOptions = true;
        // Launch options may carry notification payloads and URLs with
        // personal data: the log shows that they came, not what they hold.
        std::printf(
            "*********************Launch: Received Notification Message: "
            "Start0000**********************\n");
        std::printf("%u launch option(s)\n", static_cast<unsigned>(options->mEntries.size()));
        std::printf(
            "*********************Launch: Received Notification Message: "
            "End**********************\n");
        // A notification takes precedence over a URL. The URL is used for nothing but its host
        // name in the log.
        if (options->mHasRemoteNotification) {
            DeliverInvitation(options->mRemoteNotification);
        } else if (!options->mUrl.empty()) {
            char hostName[256];
            UrlHostForLog(options->mUrl.c_str(), hostName, sizeof hostName);
            std::printf("URL Val: %s\n", hostName[0] ? hostName : "(no host)");
        }
    }
    state.mIconBadgeNumber = 0;
    state.mRemoteNotificationTypes = REMOTE_NOTIFICATION_ALERT;
    return true;
}

void ScrollDemoAppDelegate::applicationDidBecomeActive() {
    if (glView == nullptr) {
        return;
    }
    // An existing application only hears that focus is back. Otherwise it is created here, and
    // after a failed creation the next activation tries again.
    if (glView->mApp != nullptr) {
        if (PostFocusEvent) {
            PostFocusEvent(true);
        }
    } else {
        glView->InitVandrelApplication();
    }
    // Ends the slow rate set on resigning. With a running timer this restarts it, which also
    // raises the timer generation.
    glView->setAnimationInterval(kActiveAnimationInterval);
    if (CAudioOut* output = gAudioOut.load(std::memory_order_relaxed)) {
        output->Enable();
    }
}

void ScrollDemoAppDelegate::applicationWillResignActive() {
    // Sound goes off before the view is checked, so it stops even when there is no view.
    if (CAudioOut* output = gAudioOut.load(std::memory_order_relaxed)) {
        output->Disable();
    }
    if (glView == nullptr) {
        return;
    }
    glView->setAnimationInterval(kInactiveAnimationInterval);
    // Without a running application the kernel (and its property holder) does
    // not exist, and nobody would read the event.
    if (glView->mApp != nullptr && PostFocusEvent) {
        PostFocusEvent(false);
    }
}

void ScrollDemoAppDelegate::applicationDidEnterBackground() {
    // Frames stop before the hook runs; on the way back they are enabled before OnForeground.
    if (glView) {
        glView->stopAnimation();
    }
    if (OnBackground) {
        OnBackground();
    }
}

void ScrollDemoAppDelegate::applicationWillEnterForeground() {
    if (glView) {
        glView->startAnimation();
    }
    if (OnForeground) {
        OnForeground();
    }
}

void ScrollDemoAppDelegate::applicationWillTerminate() {
    ApplicationState().mGeneratingOrientationNotifications = false;
    if (glView) {
        // Ends the application first and the platform layer after it, but leaves the timer flag
        // alone; CAppShell::Terminate clears that next.
        glView->OnExit();
    }
}

void ScrollDemoAppDelegate::applicationDidReceiveMemoryWarning() {
    std::printf("* Low Memory Warning! *\n");
}

void ScrollDemoAppDelegate::accelerometerDidAccelerate(double x, double y, double z) {
    if (glView == nullptr || glView->mApp == nullptr) {
        return;
    }
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    const float fz = static_cast<float>(z);
    // The picture is turned by 180 degrees in this orientation, which flips the two axes in the
    // screen plane and leaves z as it is. A sample of (0.5, -1, 0.2) is sent as (-0.5, 1, 0.2).
    if (IsIPadDevice() && viewController != nullptr &&
        viewController->interfaceOrientation == ORIENTATION_LANDSCAPE_LEFT) {
        fx = -fx;
        fy = -fy;
    }
    krt::input::SendAccelerometerSample(fx, fy, fz);
}

void ScrollDemoAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const void* token,
                                                                            size_t size) {
    // The token identifies the device to the push service: never logged.
    std::printf("Register Remote Notifications successful\n");
    if (g_didRegisterForRemoteNotificationsWithDeviceToken) {
        g_didRegisterForRemoteNotificationsWithDeviceToken(token, size, "en");
    }
    std::printf("Finished\n");
}

void ScrollDemoAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const char* error) {
    std::printf("Register Remote Notifications Fail (maybe the code sign): %s\n",
                error ? error : "");
}

void ScrollDemoAppDelegate::didReceiveRemoteNotification(const TDictionary* notification) {
    if (notification == nullptr) {
        return;
    }
    std::printf(
        "*********************Received Notification Message: Start111**********************\n");
    std::printf("%u notification entr%s\n", static_cast<unsigned>(notification->size()),
                notification->size() == 1 ? "y" : "ies");
    std::printf(
        "*********************Received Notification Message: End**********************\n");
    DeliverInvitation(*notification);
}

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
