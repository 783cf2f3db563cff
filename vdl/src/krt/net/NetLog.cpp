#include "krt/net/NetLog.h"

#include <algorithm>
#include <vector>

#include "krt/net/krtNet.h"

namespace vdl {
namespace krt {

namespace {

// Heap-held so that no handle outlives the shared-string manager at exit;
// the kernel's network end empties it.
std::vector<HashString<CHStrMgrNS>>& MsgIdFilters() {
    static auto* sFilters = new std::vector<HashString<CHStrMgrNS>>();
    return *sFilters;
}

}  // namespace

void NetLogAddMsgIdFilter(const HashString<CHStrMgrNS>& name) {
    std::vector<HashString<CHStrMgrNS>>& filters = MsgIdFilters();
    if (std::find(filters.begin(), filters.end(), name) == filters.end()) filters.push_back(name);
}

bool NetLogIsMsgIdWritten(const HashString<CHStrMgrNS>& name) {
    const std::vector<HashString<CHStrMgrNS>>& filters = MsgIdFilters();
    return filters.empty() || std::find(filters.begin(), filters.end(), name) != filters.end();
}

uint32_t NetLogGetMsgIdFilterCount() { return uint32_t(MsgIdFilters().size()); }

void NetLogClearMsgIdFilters() {
    std::vector<HashString<CHStrMgrNS>>().swap(MsgIdFilters());
}

}  // namespace krt
}  // namespace vdl
