/*
 * Passes text input queries and page requests on to the GL view, and keeps a replaceable launcher
 * for opening URLs outside it. The view is looked up again on each call, so it may come and go
 * between calls; without one, requests are dropped.
 */
#include "sal/app/iPhone/textinput.h"

#include <cstdio>

#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace sal {
namespace input {

using app::iPhone::EAGLView;
using app::iPhone::GetGlView;

// The result is true even without a view, so it does not show that a query was started. In that
// case IsQueryFinished is true at once and QueryUserString returns an empty text.
bool RequestString(TQueryParams* params) {
    if (EAGLView* view = GetGlView()) {
        view->textinput_requeststring(params);
    }
    return true;
}

bool UpdateQuery(TQueryParams* params) {
    if (EAGLView* view = GetGlView()) {
        view->textinput_updatequery(params);
    }
    return true;
}

bool IsQueryFinished() {
    EAGLView* view = GetGlView();
    return view ? view->textinput_isqueryfinished() : true;
}

const char* QueryUserString() {
    EAGLView* view = GetGlView();
    return view ? view->textinput_querystring() : "";
}

void FinishQuery() {
    if (EAGLView* view = GetGlView()) {
        view->textinput_finishquery();
    }
}

void RemoveTextInputView() {
    if (EAGLView* view = GetGlView()) {
        view->remove_subview();
    }
}

}  // namespace input

namespace app {

static host::UrlLauncher sUrlLauncher = nullptr;

namespace host {
void SetUrlLauncher(UrlLauncher launcher) { sUrlLauncher = launcher; }
}  // namespace host

void UrlHostForLog(const char* url, char* destination, int capacity) {
    if (capacity <= 0) {
        return;
    }
    destination[0] = 0;
    if (url == nullptr) {
        return;
    }
    const char* start = StrStr(url, "://");
    if (start == nullptr) {
        return;
    }
    start += 3;
    const char* end = start;
    while (*end && *end != '/' && *end != '?' && *end != '#') {
        ++end;
    }
    // Drop user information ("user:password@") and the port.
    for (const char* at = start; at < end; ++at) {
        if (*at == '@') {
            start = at + 1;
        }
    }
    const char* port = start;
    while (port < end && *port != ':') {
        ++port;
    }
    int length = static_cast<int>(port - start);
    // A longer host is cut to leave room for the terminator.
    if (length > capacity - 1) {
        length = capacity - 1;
    }
    MemoryCopy(destination, start, static_cast<uint32_t>(length));
    destination[length] = 0;
}

void OpenURL(const char* url) {
    char hostName[256];
    UrlHostForLog(url, hostName, sizeof hostName);
    std::printf("OpenURL: %s\n", hostName[0] ? hostName : "(no host)");
    if (iPhone::EAGLView* view = iPhone::GetGlView()) {
        view->url_openurl(url);
    }
}

void OpenHTML(const char* html) {
    if (iPhone::EAGLView* view = iPhone::GetGlView()) {
        view->url_openHTML(html);
    }
}

bool CanLaunchURL() { return sUrlLauncher != nullptr; }

// Goes to the registered launcher and not to the view, and returns the launcher's own result.
bool LaunchURL(const char* url) {
    if (url == nullptr || sUrlLauncher == nullptr) {
        return false;
    }
    return sUrlLauncher(url);
}

}  // namespace app
}  // namespace sal
}  // namespace vdl
