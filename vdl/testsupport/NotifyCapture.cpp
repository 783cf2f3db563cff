/*
 * Collects notify reports while a capture object lives. Captures nest through a global pointer to
 * the innermost one, which alone receives reports, so they must be destroyed in reverse order of
 * creation.
 */
#include "vdltest/NotifyCapture.h"

#include "krt/dbg/Notify.h"

namespace vdltest {

static NotifyCapture* sActiveCapture = nullptr;

NotifyCapture::NotifyCapture() : mOuter(sActiveCapture) {
    sActiveCapture = this;
    mPrevious = vdl::krt::dbg::SetNotifyCallback(&NotifyCapture::Callback);
}

NotifyCapture::~NotifyCapture() {
    vdl::krt::dbg::SetNotifyCallback(mPrevious);
    sActiveCapture = mOuter;
}

bool NotifyCapture::Contains(const std::string& text) const {
    for (const NotifyReport& report : mReports) {
        if (report.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A static callback has no object of its own, so it finds the capture through the global pointer.
// Null texts become empty because std::string cannot be built from null.
void NotifyCapture::Callback(bool*, int, int, unsigned libraryCode, const char* file, int line,
                             const char* expression, const char* message) {
    if (sActiveCapture == nullptr) {
        return;
    }
    sActiveCapture->mReports.push_back(NotifyReport{libraryCode, file ? file : "", line,
                                                    expression ? expression : "",
                                                    message ? message : ""});
}

}  // namespace vdltest
