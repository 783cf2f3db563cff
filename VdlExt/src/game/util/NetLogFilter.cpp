#include "VdlExt/game/NetLogFilter.h"

#include <algorithm>
#include <vector>

namespace vdl {

namespace {

using TMsgName = krt::HashString<krt::CHStrMgrNS>;

// Never destroyed: the names must not be released after the shared-string
// manager has ended at exit.
std::vector<TMsgName>& MsgIdFilters() {
    static std::vector<TMsgName>* filters = new std::vector<TMsgName>();
    return *filters;
}

}  // namespace

void NetLogAddMsgIdFilter(const TMsgName& messageName) {
    std::vector<TMsgName>& filters = MsgIdFilters();
    if (std::find(filters.begin(), filters.end(), messageName) == filters.end()) filters.push_back(messageName);
}

bool NetLogIsMsgLogged(const TMsgName& messageName) {
    const std::vector<TMsgName>& filters = MsgIdFilters();
    return filters.empty() || std::find(filters.begin(), filters.end(), messageName) != filters.end();
}

void NetLogClearMsgIdFilters() { MsgIdFilters().clear(); }

}  // namespace vdl
