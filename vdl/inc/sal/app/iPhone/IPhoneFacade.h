// Device and shell queries of the engine and the game. They read the host's
// device profile and the shell's objects, never the platform directly.
#pragma once

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

class EAGLView;
class ViewController;

// The pad idiom; decided at the first call and cached.
bool IsIPadDevice();
// The system version compared numerically with "4.0" is not smaller.
bool IsIOS4Device();
// The status bar orientation is landscape left.
bool IsLandscapeLeft();
// Opaque host windows: the key window and the delegate's window.
void* GetTopWindow();
void* GetAppWindow();
EAGLView* GetGlView();
EAGLView* GetAppView();
ViewController* GetAppViewController();
// The first preferred language ("en" when the environment names none); the
// text stays valid until the next call. Logged when asked.
const char* GetDefaultDisplayLanguage();
void ForceLinkHack();

// Numeric version comparison: runs of digits compare as numbers, every other
// character as itself; a text that is a prefix of the other is smaller.
// Negative, 0 or positive.
int CompareVersions(const char* a, const char* b);
// The first language of a locale list in the environment's form, as the
// device's preferred-language code: "fr_CA.UTF-8" gives "fr-CA", "de:en"
// "de"; Chinese is named by its script, "zh_CN" and "zh_SG" giving "zh-Hans",
// "zh_TW", "zh_HK" and other regions "zh-Hant" ("zh-Hant_TW" keeps its
// script, drops the region). "" for none, "C" or "POSIX". Writes at most
// capacity - 1 characters.
void LanguageFromLocale(const char* locale, char* destination, int capacity);

namespace host {
// Forgets the cached idiom answer.
void ResetIPadCache();
}  // namespace host

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
