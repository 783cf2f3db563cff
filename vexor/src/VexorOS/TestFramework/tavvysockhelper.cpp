#include "VexorOS/TestFramework/tavvysockhelper.h"

#include "VexorSDK/allocator.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <TavvySDK/tavvysock/tavvymem.h>

namespace VexorOS {

int32_t TavvySockStartup() {
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK));
    int32_t result = NetConnStartup("");
    TavvyMemGroupLeave();
    return result;
}

int32_t TavvySockShutdown() { return NetConnShutdown(0); }

}  // namespace VexorOS
