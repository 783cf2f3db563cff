/*
 * Keeps the one device profile and application state that the rest of the platform layer reads,
 * looks up profiles by name and records idle timer requests. Both objects are handed out by
 * mutable reference, so a change made by one caller is seen by the next reader.
 */
#include "sal/app/iPhone/HostDevice.h"

#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

static TDeviceProfile sDeviceProfile;
static TApplicationState sApplicationState;

TDeviceProfile& DeviceProfile() { return sDeviceProfile; }
TApplicationState& ApplicationState() { return sApplicationState; }

bool GetDeviceProfile(const char* name, TDeviceProfile& profile) {
    if (name == nullptr) {
        return false;
    }
    TDeviceProfile result;
    if (StrCompare(name, "phone", -1) == 0) {
        // The defaults.
    } else if (StrCompare(name, "phone-hd", -1) == 0) {
        result.mScale = 2.0f;
    } else if (StrCompare(name, "tablet", -1) == 0) {
        result.mIdiom = IDIOM_PAD;
        result.mBoundsWidth = 768.0f;
        result.mBoundsHeight = 1024.0f;
    } else {
        return false;
    }
    StrCopy(result.mName, sizeof result.mName, name, -1);
    // The caller's profile is assigned last, so a null or unknown name returns false and leaves it
    // untouched.
    profile = result;
    return true;
}

void SetIdleTimerDisabled(bool disabled) {
    TApplicationState& state = sApplicationState;
    state.mIdleTimerDisabled = disabled;
    // The newest request enters at bit 0: from a zero log, the calls true, false, true leave
    // binary 101.
    state.mIdleTimerLog = (state.mIdleTimerLog << 1) | (disabled ? 1u : 0u);
    ++state.mIdleTimerCalls;
}

namespace host {
void ResetDevice(const TDeviceProfile& profile) {
    sDeviceProfile = profile;
    sApplicationState = TApplicationState();
    // IsIPadDevice caches its answer, which would otherwise still describe the previous profile.
    ResetIPadCache();
}
}  // namespace host

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
