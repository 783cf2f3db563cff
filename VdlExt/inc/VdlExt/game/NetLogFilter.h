// The network log's message filter: while the list is not empty only the
// messages named on it are logged. Stand-in for the network library's own
// list until that library lands; game thread only.
#pragma once

#include "krt/strings/HashString.h"

namespace vdl {

void NetLogAddMsgIdFilter(const krt::HashString<krt::CHStrMgrNS>& messageName);
// True when the list is empty or holds the name.
bool NetLogIsMsgLogged(const krt::HashString<krt::CHStrMgrNS>& messageName);
void NetLogClearMsgIdFilters();

}  // namespace vdl
