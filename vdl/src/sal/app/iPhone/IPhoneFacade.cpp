#include "sal/app/iPhone/IPhoneFacade.h"

#include <cstdio>
#include <cstdlib>

#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

static bool sIsIPad = false;
static bool sProcessed = false;

bool IsIPadDevice() {
    if (!sProcessed) {
        sIsIPad = DeviceProfile().mIdiom == IDIOM_PAD;
        sProcessed = true;
    }
    return sIsIPad;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int CompareVersions(const char* a, const char* b) {
    while (*a && *b) {
        if (IsDigit(*a) && IsDigit(*b)) {
            while (*a == '0' && IsDigit(a[1])) {
                ++a;
            }
            while (*b == '0' && IsDigit(b[1])) {
                ++b;
            }
            const char* endA = a;
            const char* endB = b;
            while (IsDigit(*endA)) {
                ++endA;
            }
            while (IsDigit(*endB)) {
                ++endB;
            }
            if (endA - a != endB - b) {
                return (endA - a) < (endB - b) ? -1 : 1;
            }
            for (; a < endA; ++a, ++b) {
                if (*a != *b) {
                    return *a < *b ? -1 : 1;
                }
            }
            continue;
        }
        if (*a != *b) {
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        }
        ++a;
        ++b;
    }
    if (*a == *b) {
        return 0;
    }
    return *a == 0 ? -1 : 1;
}

bool IsIOS4Device() { return CompareVersions(DeviceProfile().mSystemVersion, "4.0") >= 0; }

bool IsLandscapeLeft() {
    return ApplicationState().mStatusBarOrientation == ORIENTATION_LANDSCAPE_LEFT;
}

void* GetTopWindow() { return ApplicationState().mKeyWindow; }

void* GetAppWindow() {
    ScrollDemoAppDelegate* delegate = ScrollDemoAppDelegate::GetAppDelegate();
    return delegate ? delegate->window : nullptr;
}

EAGLView* GetGlView() {
    ScrollDemoAppDelegate* delegate = ScrollDemoAppDelegate::GetAppDelegate();
    return delegate ? delegate->glView : nullptr;
}

EAGLView* GetAppView() { return GetGlView(); }

ViewController* GetAppViewController() {
    ScrollDemoAppDelegate* delegate = ScrollDemoAppDelegate::GetAppDelegate();
    return delegate ? delegate->viewController : nullptr;
}

void LanguageFromLocale(const char* locale, char* destination, int capacity) {
    if (capacity <= 0) {
        return;
    }
    destination[0] = 0;
    if (locale == nullptr) {
        return;
    }
    int length = 0;
    while (locale[length] && locale[length] != ':' && locale[length] != '_' &&
           locale[length] != '.' && locale[length] != '@' && locale[length] != '-') {
        ++length;
    }
    if (length == 0 || (length == 1 && locale[0] == 'C') ||
        (length == 5 && StrCompare(locale, "POSIX", 5) == 0)) {
        return;
    }
    if (length > capacity - 1) {
        length = capacity - 1;
    }
    for (int i = 0; i < length; ++i) {
        destination[i] = static_cast<char>(ToLower(locale[i]));
    }
    destination[length] = 0;
}

const char* GetDefaultDisplayLanguage() {
    static char sLanguage[16];
    sLanguage[0] = 0;
    // The order in which the C library itself picks the message language.
    const char* const variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value) {
            LanguageFromLocale(value, sLanguage, sizeof sLanguage);
            if (sLanguage[0]) {
                break;
            }
        }
    }
    if (sLanguage[0] == 0) {
        StrCopy(sLanguage, sizeof sLanguage, "en", -1);
    }
    std::printf("%s\n", sLanguage);
    return sLanguage;
}

void ForceLinkHack() {}

namespace host {
void ResetIPadCache() {
    sIsIPad = false;
    sProcessed = false;
}
}  // namespace host

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
