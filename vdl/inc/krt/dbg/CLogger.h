// A sink of the engine's structured debug log. Loggers register with
// krt::dbg::AddLogger (krt/dbg/Debug.h); the caller keeps ownership. Every
// operation returns the logger's status (0 after construction); the base
// versions do nothing else. Main thread only.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace dbg {

class CLogger {
public:
    // Entry types.
    enum : uint32_t { kApplication = 0, kSystem = 1, kError = 2, kWarning = 3, kProgress = 4, kVerbose = 5 };
    // Bits of TEntry::mFlags.
    static constexpr uint32_t kFlagNoPrint = 1u;

    struct TEntry {
        uint32_t mLibrary = 0;
        uint32_t mTimeMs = 0;
        // When not 0 the message proper begins mPrefixLength + 2 characters into mText.
        int32_t mPrefixLength = 0;
        int32_t mType = kApplication;
        uint32_t mFlags = 0;
        const char* mText = nullptr;
        const char* mFile = nullptr;
        uint32_t mLine = 0;
    };

    virtual ~CLogger() = default;
    virtual int32_t AddEntry(const TEntry& entry) {
        (void)entry;
        return mStatus;
    }
    virtual int32_t BeginBlock() { return mStatus; }
    virtual int32_t EndBlock() { return mStatus; }
    virtual int32_t LogTree(const char* file, int line, const char* text) {
        (void)file;
        (void)line;
        (void)text;
        return mStatus;
    }

protected:
    int32_t mStatus = 0;
};

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
