/*
 * Keeps a process-wide stack of memory groups, each a tag with a data pointer; entering pushes,
 * leaving pops, and a query reports the top, which is the default group when nothing was entered.
 */
#include "TavvySDK/tavvysock/tavvymem.h"

#include "TavvySDK/tavvysock/tavvylib.h"

namespace {

constexpr int32_t kGroupStackSize = 16;

struct MemGroupT {
    int32_t group;
    void* groupData;
};

struct MemGroupStackT {
    MemGroupT entries[kGroupStackSize] = {{TavvyFourCC("dflt"), nullptr}};
    int32_t top = 0;
};

MemGroupStackT memGroups;

}  // namespace

void TavvyMemGroupEnter(int32_t group, void* groupData) {
    // The default takes one of the 16 slots, so 15 nested groups fit.
    if (memGroups.top + 1 >= kGroupStackSize)
        return;
    ++memGroups.top;
    memGroups.entries[memGroups.top] = {group, groupData};
}

void TavvyMemGroupLeave() {
    if (memGroups.top > 0)
        --memGroups.top;
}

void TavvyMemGroupQuery(int32_t* group, void** groupData) {
    if (group != nullptr)
        *group = memGroups.entries[memGroups.top].group;
    if (groupData != nullptr)
        *groupData = memGroups.entries[memGroups.top].groupData;
}
