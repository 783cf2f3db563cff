#include "sal/platform/iPhone/info.h"

#include <dirent.h>
#include <sys/utsname.h>

#include "sal/app/iPhone/HostDevice.h"
#include "sal/libc/libc.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/info.h"

namespace vdl {
namespace sal {

bool InSilentProfile() { return false; }

const char* GetMachineName() {
    static char sMachine[65];
    const char* profileMachine = app::iPhone::DeviceProfile().mMachine;
    if (profileMachine[0]) {
        return profileMachine;
    }
    struct utsname names;
    if (uname(&names) != 0 ||
        StrCopy(sMachine, sizeof sMachine, names.machine, -1) == nullptr) {
        sMachine[0] = 0;
    }
    return sMachine;
}

bool IsOldMachineName(const char* machine) {
    static const char* const kOld[] = {"iPod1,1", "iPod2,1", "iPhone1,1", "iPhone1,2"};
    for (const char* name : kOld) {
        if (StrCompare(machine, name, -1) == 0) {
            return true;
        }
    }
    return false;
}

bool IsIPhone3GOrLower() { return IsOldMachineName(GetMachineName()); }

bool GetBlueToohSupport() { return StrCompare(GetMachineName(), "iPod1,1", -1) != 0; }

static bool ContainsPak(const char* name) {
    for (; *name; ++name) {
        if (name[0] == '.' && ToLower(name[1]) == 'p' && ToLower(name[2]) == 'a' &&
            ToLower(name[3]) == 'k') {
            return true;
        }
    }
    return false;
}

bool UseDocumentsFolder() {
    bool sharing = false;
    if (!CHostSettings::Get().FindBool(CHostSettings::SECTION_BUNDLE, "UIFileSharingEnabled",
                                       sharing) ||
        !sharing) {
        return false;
    }
    DIR* folder = opendir(GetAppWritePath());
    if (folder == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent* entry = readdir(folder)) {
        if (ContainsPak(entry->d_name)) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

}  // namespace sal
}  // namespace vdl
