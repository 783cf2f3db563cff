// Process-wide registry of reference-counted objects found by a 32-bit id.
// Callers derive their objects from OSGlobalNode and own their memory. Only the
// reference counts are atomic: registering, finding and releasing must not run
// on two threads at once.
#pragma once

#include <cstdint>

namespace QX {
namespace StdC {

struct OSGlobalNode {
    OSGlobalNode* mpNext;  // the registry is a circular doubly linked list
    OSGlobalNode* mpPrev;
    uint32_t mOSGlobalID;
    int32_t mnRefCount;  // changed only atomically
};

using OSGlobalFactory = OSGlobalNode* (*)();

// The node registered under id with one more reference. Without one, the
// factory's node (when a factory is given and returns one) is registered with
// one reference and returned; otherwise null.
OSGlobalNode* GetOSGlobal(uint32_t id, OSGlobalFactory factory);
// Registers the caller's node with one reference; false (and no change) when
// the id is taken.
bool SetOSGlobal(uint32_t id, OSGlobalNode* node);
// Drops one reference; true when it was the last, the node then being out of
// the registry for the caller to destroy.
bool ReleaseOSGlobal(OSGlobalNode* node);

}  // namespace StdC
}  // namespace QX
