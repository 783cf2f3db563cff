#include "QXStdC/OSGlobal.h"

#include <atomic>

namespace QX {
namespace StdC {

namespace {
namespace OSGlobalImpl {

// The list head lives in static storage and is constant-initialised as an
// empty list, so it is valid before and after every dynamic initialiser.
OSGlobalNode gOSGlobalHead = {&gOSGlobalHead, &gOSGlobalHead, 0, 0};
OSGlobalNode* gpOSGlobalManager = &gOSGlobalHead;
// References held through the registry; informational, the head is never torn down.
std::atomic<int32_t> gOSGlobalRefs{0};

int32_t AddRef(OSGlobalNode* node, int32_t delta) {
    return __atomic_add_fetch(&node->mnRefCount, delta, __ATOMIC_SEQ_CST);
}

OSGlobalNode* Find(uint32_t id) {
    for (OSGlobalNode* n = gpOSGlobalManager->mpNext; n != gpOSGlobalManager; n = n->mpNext)
        if (n->mOSGlobalID == id)
            return n;
    return nullptr;
}

void LinkAfterHead(OSGlobalNode* node, uint32_t id) {
    node->mOSGlobalID = id;
    node->mnRefCount = 0;
    node->mpPrev = gpOSGlobalManager;
    node->mpNext = gpOSGlobalManager->mpNext;
    gpOSGlobalManager->mpNext->mpPrev = node;
    gpOSGlobalManager->mpNext = node;
}

}  // namespace OSGlobalImpl
}  // namespace

using namespace OSGlobalImpl;

OSGlobalNode* GetOSGlobal(uint32_t id, OSGlobalFactory factory) {
    OSGlobalNode* node = Find(id);
    if (node == nullptr) {
        if (factory == nullptr || (node = factory()) == nullptr)
            return nullptr;
        LinkAfterHead(node, id);
    }
    AddRef(node, 1);
    gOSGlobalRefs.fetch_add(1);
    return node;
}

bool SetOSGlobal(uint32_t id, OSGlobalNode* node) {
    if (node == nullptr || Find(id) != nullptr)
        return false;
    LinkAfterHead(node, id);
    AddRef(node, 1);
    gOSGlobalRefs.fetch_add(1);
    return true;
}

bool ReleaseOSGlobal(OSGlobalNode* node) {
    if (node == nullptr)
        return false;
    gOSGlobalRefs.fetch_sub(1);
    if (AddRef(node, -1) != 0)
        return false;
    for (OSGlobalNode* n = gpOSGlobalManager->mpNext; n != gpOSGlobalManager; n = n->mpNext) {
        if (n == node) {
            node->mpPrev->mpNext = node->mpNext;
            node->mpNext->mpPrev = node->mpPrev;
            node->mpNext = node->mpPrev = nullptr;
            break;
        }
    }
    return true;
}

}  // namespace StdC
}  // namespace QX
