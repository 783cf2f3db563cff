// The application delegate: every life-cycle callback of the platform,
// accelerometer samples and remote notifications arrive here and become calls
// on the GL view, focus events, input events and the game's callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

class EAGLView;
class ViewController;

// A platform dictionary of texts (launch options, notification payloads).
using TDictionary = std::vector<std::pair<std::string, std::string>>;

struct TLaunchOptions {
    TDictionary mEntries;
    // The notification the application was launched from, if any.
    bool mHasRemoteNotification = false;
    TDictionary mRemoteNotification;
    // The URL it was launched with ("" when none).
    std::string mUrl;
};

// Game callbacks, null until the game sets them.
extern void (*OnBackground)();
extern void (*OnForeground)();
// 0 for landscape left, 1 for landscape right.
extern void (*OnDeviceReoriented)(int);

bool HasLaunchOptions();

// Posts the focus event (platform event 2 with the bool "AppHasFocus"). The
// platform-event table installs it; null skips the event.
extern void (*PostFocusEvent)(bool hasFocus);

// The invitation carried by a notification's "gameId" text: a decimal number
// of 0 to 2^31 - 1, then the end or a tab and the inviter's name ("?" when
// there is no tab). False (id 0, inviter "?") for anything else: no digits,
// a sign, a number out of range or other characters before the tab.
bool ParseInvitation(const char* gameId, int& id, const char*& inviter);

class ScrollDemoAppDelegate {
public:
    ScrollDemoAppDelegate() = default;
    ~ScrollDemoAppDelegate();
    ScrollDemoAppDelegate(const ScrollDemoAppDelegate&) = delete;
    ScrollDemoAppDelegate& operator=(const ScrollDemoAppDelegate&) = delete;

    static ScrollDemoAppDelegate* GetAppDelegate();

    // Returns true. `options` may be null.
    bool didFinishLaunchingWithOptions(const TLaunchOptions* options);
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning();
    void accelerometerDidAccelerate(double x, double y, double z);
    void didRegisterForRemoteNotificationsWithDeviceToken(const void* token, size_t size);
    void didFailToRegisterForRemoteNotificationsWithError(const char* error);
    // Null is ignored.
    void didReceiveRemoteNotification(const TDictionary* notification);
    void didReceiveLocalNotification() {}

    // Connected by the host as the main interface file would.
    void* window = nullptr;
    EAGLView* glView = nullptr;
    ViewController* viewController = nullptr;

private:
    void DeliverInvitation(const TDictionary& notification);
};

namespace host {
// Forgets the delegate and the launch-options flag (tests).
void ResetDelegateState();
}  // namespace host

}  // namespace iPhone
}  // namespace app
}  // namespace sal

// Game online layer: hands the device token, with a language, to its push
// registration. Null until that layer exists.
extern void (*g_didRegisterForRemoteNotificationsWithDeviceToken)(const void* token, size_t size,
                                                                  const char* language);
// Game front end: the invitation to join a game after start-up. Null until the
// front end exists.
extern void (*g_invitationReceived)(int gameId, const char* inviterName);

}  // namespace vdl
