// Records notify reports for the lifetime of the object; restores the previous
// callback on destruction. Reports never stop the test process.
#pragma once

#include <string>
#include <vector>

namespace vdltest {

struct NotifyReport {
    unsigned libraryCode;
    std::string file;
    int line;
    std::string expression;
    std::string message;
};

class NotifyCapture {
public:
    NotifyCapture();
    ~NotifyCapture();
    NotifyCapture(const NotifyCapture&) = delete;
    NotifyCapture& operator=(const NotifyCapture&) = delete;

    const std::vector<NotifyReport>& Reports() const { return mReports; }
    size_t Count() const { return mReports.size(); }
    // True when some report's message contains `text`.
    bool Contains(const std::string& text) const;
    void Clear() { mReports.clear(); }

private:
    static void Callback(bool*, int, int, unsigned, const char*, int, const char*, const char*);
    using Previous = void (*)(bool*, int, int, unsigned, const char*, int, const char*, const char*);
    Previous mPrevious;
    NotifyCapture* mOuter;
    std::vector<NotifyReport> mReports;
};

}  // namespace vdltest
