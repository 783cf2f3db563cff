// Text entry through the GL view's text field (namespace vdl::sal::input) and
// web pages through its web view (namespace vdl::sal::app). Each entry point
// finds the GL view through the application delegate; without one they do
// nothing and answer as when no query runs.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {
namespace input {

struct TQueryParams {
    const char* placeholder;
    const char* text;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    float alpha;
    char* output;
    int32_t outputSize;
    // 0 plain text, 1 e-mail address, 2 password.
    int32_t mode;
};

bool RequestString(TQueryParams* params);
bool UpdateQuery(TQueryParams* params);
bool IsQueryFinished();
// The output buffer with the text typed so far, or "" when none is bound.
const char* QueryUserString();
void FinishQuery();
void RemoveTextInputView();

}  // namespace input

namespace app {

// Shows the page in the overlay. Only the URL's host goes to the log.
void OpenURL(const char* url);
void OpenHTML(const char* html);
// Leaves the game for the system's handler of the URL (the host's launcher;
// refused when the host installed none). True when the launcher took it.
bool LaunchURL(const char* url);
// Whether the host installed a way to open URLs outside the game.
bool CanLaunchURL();

// The part of a URL that names its host ("" when it has none): what the log
// may show of it.
void UrlHostForLog(const char* url, char* destination, int capacity);

namespace host {
// The host's way of opening a URL outside the game; null (the default) refuses.
using UrlLauncher = bool (*)(const char* url);
void SetUrlLauncher(UrlLauncher launcher);
}  // namespace host

}  // namespace app
}  // namespace sal
}  // namespace vdl
