#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace krt {

StaticHashString<CHStrMgrNS>*& StaticHashString<CHStrMgrNS>::sHead() {
    // Constant-initialised: valid before any dynamic initialisation runs.
    static StaticHashString* lHead = nullptr;
    return lHead;
}

StaticHashString<CHStrMgrNS>::StaticHashString(const char* text)
    : HashString<CHStrMgrNS>(), mConstantText(text != nullptr ? text : ""), mNext(sHead()) {
    mStaticItem = CHStrMgr::TItem{};
    sHead() = this;
    CHStrMgr& manager = CHStrMgr::Holder();
    if (manager.IsRunning()) {
        Resolve(manager);
    }
}

StaticHashString<CHStrMgrNS>::~StaticHashString() {
    mItem = nullptr;
}

void StaticHashString<CHStrMgrNS>::Resolve(CHStrMgr& manager) {
    // The reference held on the null item is not given back: null items are
    // never freed.
    CHStrMgr::TItem* item = manager.AddStaticItem(&mStaticItem, mConstantText);
    ++item->mCount;
    mItem = item;
}

void StaticHashString<CHStrMgrNS>::ResolveAll(CHStrMgr& manager) {
    for (StaticHashString* identifier = sHead(); identifier != nullptr;
         identifier = identifier->mNext) {
        identifier->Resolve(manager);
    }
}

}  // namespace krt
}  // namespace vdl
