// What the device's system frameworks would answer about the screen, the
// device and the running application. The host layer fills the device profile
// before launch; the shell's platform-free logic reads and changes the state
// exactly where the device's application object would.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

enum EInterfaceOrientation : int {
    ORIENTATION_UNKNOWN = 0,
    ORIENTATION_PORTRAIT = 1,
    ORIENTATION_PORTRAIT_UPSIDE_DOWN = 2,
    ORIENTATION_LANDSCAPE_RIGHT = 3,
    ORIENTATION_LANDSCAPE_LEFT = 4
};

enum EInterfaceIdiom : int { IDIOM_PHONE = 0, IDIOM_PAD = 1 };

// Remote-notification types a registration asks for (bit mask).
enum : uint32_t { REMOTE_NOTIFICATION_ALERT = 4 };

struct TDeviceProfile {
    char mName[32] = "phone";
    // -1: the device does not answer the idiom question (an old system).
    int mIdiom = IDIOM_PHONE;
    char mSystemVersion[32] = "4.3";
    // Hardware machine name; empty means the host's uname machine field.
    char mMachine[64] = "";
    // Main screen bounds in points, portrait, and its scale (0: the screen
    // does not answer the scale question).
    float mBoundsWidth = 320.0f;
    float mBoundsHeight = 480.0f;
    float mScale = 1.0f;
};

// The running application's platform state.
struct TApplicationState {
    int mStatusBarOrientation = ORIENTATION_PORTRAIT;
    bool mStatusBarHidden = false;
    bool mIdleTimerDisabled = false;
    // Every idle-timer setting made, in order, for the host and tests: bit i of
    // mIdleTimerLog holds the i-th value (the last 64 calls).
    uint64_t mIdleTimerLog = 0;
    uint32_t mIdleTimerCalls = 0;
    int mIconBadgeNumber = 0;
    uint32_t mRemoteNotificationTypes = 0;
    double mAccelerometerInterval = 0.0;
    bool mAccelerometerDelegateSet = false;
    bool mGeneratingOrientationNotifications = true;
    // Opaque key window of the host, or null.
    void* mKeyWindow = nullptr;
};

// The named profiles the host offers: "phone" (320 x 480, scale 1),
// "phone-hd" (320 x 480 points at scale 2: 640 x 960 pixels) and "tablet"
// (768 x 1024 points, the pad idiom). False for any other name.
bool GetDeviceProfile(const char* name, TDeviceProfile& profile);

TDeviceProfile& DeviceProfile();
TApplicationState& ApplicationState();

// The shared application's setters that keep a record for the host.
void SetIdleTimerDisabled(bool disabled);

namespace host {
// Installs a profile and returns the application state to its launch values;
// forgets the cached device answers.
void ResetDevice(const TDeviceProfile& profile);
}  // namespace host

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
