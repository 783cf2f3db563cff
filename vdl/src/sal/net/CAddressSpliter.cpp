#include "sal/net/CAddressSpliter.h"

#include <cstring>

namespace vdl {
namespace sal {

namespace {
constexpr uint32_t kMaxCandidateLength = 255;
}

void CAddressSpliter::Init(const char* text) {
    if (text == nullptr || *text == 0) {
        mAddresses.push_back(krt::HashString<krt::CHStrMgrNS>(""));
        return;
    }
    const char* end = text + std::strlen(text);
    if (end[-1] == '.') {
        --end;  // a name ending in a dot loses that dot
    }
    const char* run = text;
    for (;;) {
        const char* stop = run;
        while (stop < end && *stop != ';' && uint32_t(stop - run) < kMaxCandidateLength) ++stop;
        mAddresses.push_back(krt::HashString<krt::CHStrMgrNS>(run, stop));
        if (stop >= end) break;
        run = *stop == ';' ? stop + 1 : stop;
        if (run >= end && *stop == ';' && stop + 1 == end) break;  // nothing follows a final ";"
    }
}

}  // namespace sal
}  // namespace vdl
