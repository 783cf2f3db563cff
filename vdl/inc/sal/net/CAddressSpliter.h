// The candidate addresses of one host text: the runs between ";" separators,
// in order (an empty run gives an empty candidate; a final "." of the text is
// dropped; a run of more than 255 characters is cut and goes on as the next
// candidate). An empty text gives one empty candidate.
#pragma once

#include "dtl/svector.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace sal {

class CAddressSpliter {
public:
    // Appends the candidates of `text`.
    void Init(const char* text);
    uint32_t Count() const { return mAddresses.size(); }
    const krt::HashString<krt::CHStrMgrNS>& operator[](uint32_t index) const { return mAddresses[index]; }
    void Clear() { mAddresses = dtl::svector<krt::HashString<krt::CHStrMgrNS>>(); }

private:
    dtl::svector<krt::HashString<krt::CHStrMgrNS>> mAddresses;
};

}  // namespace sal
}  // namespace vdl
