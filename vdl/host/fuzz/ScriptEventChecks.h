// What every parsed input script must hold, whatever bytes it came from:
// events in time order, finite times, touches inside the 480 x 320 screen,
// orders with their name and exactly the arguments their form takes, and
// each event, formatted as a line, read back as the same event (what the
// transcript of a run relies on).
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "InputScript.h"

namespace hostfuzz {

inline void CheckScriptEvents(const std::vector<vdl::host::TScriptEvent>& events) {
    double last = 0.0;
    for (const vdl::host::TScriptEvent& event : events) {
        if (!std::isfinite(event.mTime) || event.mTime < last) std::abort();
        last = event.mTime;
        const bool touch = event.mKind <= vdl::host::TScriptEvent::TOUCH_UP;
        if (touch && !(event.mX >= 0.0f && event.mX <= 480.0f && event.mY >= 0.0f && event.mY <= 320.0f)) {
            std::abort();
        }
        if (event.mKind == vdl::host::TScriptEvent::ORDER) {
            if (event.mWords.size() < 2) std::abort();
            const size_t arguments = vdl::host::CInputScript::OrderArgumentCount(event.mWords[1]);
            if (arguments == std::string::npos) std::abort();
            if (event.mWords.size() != 2 + arguments) std::abort();
        }
    }
}

inline void CheckFormatReadsBack(const std::vector<vdl::host::TScriptEvent>& events) {
    std::string text;
    for (const vdl::host::TScriptEvent& event : events) text += vdl::host::CInputScript::Format(event, event.mTime) + "\n";
    vdl::host::CInputScript again;
    std::string error;
    if (!again.Parse(text, 480.0f, 320.0f, error) || again.Events().size() != events.size()) std::abort();
    for (size_t i = 0; i < events.size(); ++i) {
        const vdl::host::TScriptEvent& a = events[i];
        const vdl::host::TScriptEvent& b = again.Events()[i];
        if (a.mKind != b.mKind || a.mTime != b.mTime || a.mX != b.mX || a.mY != b.mY || a.mId != b.mId ||
            a.mKey != b.mKey || a.mFile != b.mFile || a.mFrames != b.mFrames || a.mSeed != b.mSeed ||
            a.mTimeout != b.mTimeout || a.mWords != b.mWords) {
            std::abort();
        }
    }
}

// A refusal always says why, and the script's own bytes show escaped:
// nothing a terminal would act on.
inline void CheckRefusal(const std::string& error) {
    if (error.empty()) std::abort();
    for (const char c : error) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
}

}  // namespace hostfuzz
