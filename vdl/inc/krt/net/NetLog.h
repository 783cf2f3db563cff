// The network log's message filter: while the list is not empty, only
// messages whose names are on it are written.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {

// Adds `name` to the filter list unless it is there already.
void NetLogAddMsgIdFilter(const HashString<CHStrMgrNS>& name);
// Whether a message of this name is written: always while the list is empty.
bool NetLogIsMsgIdWritten(const HashString<CHStrMgrNS>& name);
uint32_t NetLogGetMsgIdFilterCount();
void NetLogClearMsgIdFilters();

}  // namespace krt
}  // namespace vdl
