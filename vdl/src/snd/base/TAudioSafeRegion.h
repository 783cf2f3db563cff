// Holds the platform output's lock for a scope; a null output locks nothing.
// The lock is not recursive: nothing called inside may take it again.
#pragma once

#include "sal/platform/CAudioOut.h"

namespace vdl {
namespace snd {

class TAudioSafeRegion {
public:
    explicit TAudioSafeRegion(sal::CAudioOut* output) : mOutput(output) {
        if (mOutput != nullptr) mOutput->Lock();
    }
    ~TAudioSafeRegion() {
        if (mOutput != nullptr) mOutput->Unlock();
    }
    TAudioSafeRegion(const TAudioSafeRegion&) = delete;
    TAudioSafeRegion& operator=(const TAudioSafeRegion&) = delete;

private:
    sal::CAudioOut* mOutput;
};

}  // namespace snd
}  // namespace vdl
