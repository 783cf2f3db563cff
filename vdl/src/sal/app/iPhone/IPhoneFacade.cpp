/*
 * Answers questions about the device and the running app, compares version strings and works out
 * the display language. Device answers come from the profile and application state, while the app
 * window, the views and the view controller are reached through the app delegate and are null when
 * there is none. For the language, environment variables are tried in turn and LanguageFromLocale
 * reduces the first usable one to a language tag.
 */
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

// The idiom is read on the first call only. A later change to the profile goes unnoticed until
// ResetIPadCache clears sProcessed.
bool IsIPadDevice() {
    if (!sProcessed) {
        sIsIPad = DeviceProfile().mIdiom == IDIOM_PAD;
        sProcessed = true;
    }
    return sIsIPad;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1, 0 or 1, ranking runs of digits as numbers and other characters by byte value. For
// "4.10" and "4.9" the last runs have two digits and one, so the result is 1, where a plain string
// comparison would say the opposite. The digits are never converted to an integer, so a long run
// cannot overflow.
int CompareVersions(const char* a, const char* b) {
    while (*a && *b) {
        if (IsDigit(*a) && IsDigit(*b)) {
            // Leading zeros are skipped so that the length of a run ranks it: "07" equals "7". The
            // last digit stays, which keeps "0" a run of one digit.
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
            // Without leading zeros the longer run is the larger number; runs of equal length are
            // decided by their first differing digit.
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
    // At least one string has ended here, so equal characters mean both have. Otherwise the one
    // that ended is a prefix and ranks lower: "4.3" is below "4.3.1".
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

namespace {

bool IsLetters(const char* text, int length) {
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            return false;
        }
    }
    return true;
}

// Appends `length` characters of `text` to destination[used..], each lower
// or upper case (the first one `firstUpper`), within capacity - 1.
void AppendSubtag(char* destination, int capacity, int& used, const char* text, int length, bool firstUpper,
                  bool restUpper) {
    // One byte is kept for the terminator, and text that does not fit is cut without a report.
    for (int i = 0; i < length && used < capacity - 1; ++i) {
        const bool upper = i == 0 ? firstUpper : restUpper;
        destination[used++] = static_cast<char>(upper ? ToUpper(text[i]) : ToLower(text[i]));
    }
    destination[used] = 0;
}

}  // namespace

// Turns a POSIX locale or a language tag into a display language: "zh_TW.UTF-8" gives "zh-Hant",
// "pt-br" gives "pt-BR" and "fr_FR" gives "fr". Null, an empty text, "C" and "POSIX" leave the
// destination empty, which the caller takes as no language.
void LanguageFromLocale(const char* locale, char* destination, int capacity) {
    if (capacity <= 0) {
        return;
    }
    destination[0] = 0;
    if (locale == nullptr) {
        return;
    }
    // The first entry of the list, without its codeset or modifier.
    int length = 0;
    while (locale[length] && locale[length] != ':' && locale[length] != '.' && locale[length] != '@') {
        ++length;
    }
    int languageLength = 0;
    while (languageLength < length && locale[languageLength] != '_' && locale[languageLength] != '-') {
        ++languageLength;
    }
    if (languageLength == 0 || (languageLength == 1 && locale[0] == 'C') ||
        (languageLength == 5 && StrCompare(locale, "POSIX", 5) == 0)) {
        return;
    }
    // The subtags after the language: a script of four letters, a region.
    const char* script = nullptr;
    const char* region = nullptr;
    int regionLength = 0;
    for (int at = languageLength; at < length;) {
        const int begin = at + 1;
        int end = begin;
        while (end < length && locale[end] != '_' && locale[end] != '-') {
            ++end;
        }
        // A script counts only before the region, and the first region wins: "zh-Hant-TW" yields
        // script Hant and region TW. Empty subtags from doubled separators match neither branch.
        if (end - begin == 4 && IsLetters(locale + begin, 4) && script == nullptr && region == nullptr) {
            script = locale + begin;
        } else if (end > begin && region == nullptr) {
            region = locale + begin;
            regionLength = end - begin;
        }
        // The end is either a separator or the end of the entry, so the next pass starts one past
        // it or the loop stops.
        at = end;
    }
    int used = 0;
    AppendSubtag(destination, capacity, used, locale, languageLength, false, false);
    // Chinese is named by its script, as the device's language list does:
    // Simplified for the mainland and Singapore, Traditional elsewhere.
    if (StrCaseCompare(destination, "zh", -1) == 0 && script == nullptr && region != nullptr) {
        const bool simplified = regionLength == 2 && (StrCaseCompare(region, "CN", 2) == 0 ||
                                                      StrCaseCompare(region, "SG", 2) == 0);
        script = simplified ? "Hans" : "Hant";
        region = nullptr;
    } else if (StrCaseCompare(destination, "zh", -1) == 0) {
        // An explicit script already settles the Chinese variant, so "zh-Hant-HK" becomes
        // "zh-Hant".
        region = nullptr;
    }
    if (script != nullptr) {
        AppendSubtag(destination, capacity, used, "-", 1, false, false);
        AppendSubtag(destination, capacity, used, script, 4, true, false);
    }
    // A region written the POSIX way ("fr_FR") says where the user is, not
    // which variant they chose, so the language alone stands, as in the
    // device's list; one written as a language tag ("fr-CA") names a variant.
    if (region != nullptr && region[-1] == '_') {
        region = nullptr;
    }
    if (region != nullptr) {
        AppendSubtag(destination, capacity, used, "-", 1, false, false);
        AppendSubtag(destination, capacity, used, region, regionLength, true, true);
    }
}

// The result points to a static buffer that the next call rewrites, so a caller that needs the
// text longer must copy it.
const char* GetDefaultDisplayLanguage() {
    static char sLanguage[32];
    sLanguage[0] = 0;
    // The order in which the C library itself picks the message language.
    const char* const variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value) {
            LanguageFromLocale(value, sLanguage, sizeof sLanguage);
            // A value that names no language does not end the search: with LC_ALL set to "C" and
            // LANG to "de_DE", the answer is "de".
            if (sLanguage[0]) {
                break;
            }
        }
    }
    if (sLanguage[0] == 0) {
        StrCopy(sLanguage, sizeof sLanguage, "en", -1);
    }
    std::printf("device language %s\n", sLanguage);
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
