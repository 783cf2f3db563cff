/*
 * Keeps the registry that maps a name and type pair to a small id. An id is an index into
 * mEntries, and each bucket lists the ids whose names hash to it. PropRegistryInit must run before
 * a CPropDef is built from a name, because that constructor works through the shared
 * CPropDef::mHolder.
 */
#include "krt/ptable/CPropHolder.h"

#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropDef.h"

namespace vdl {

CPropHolder::CPropHolder() {
    mEntries.reserve(kReservedEntries);
    // The empty entry takes index 0, which leaves 0 free to mean "not found" or "not registered".
    Register(TName(), nullptr);
}

// Entries (and their name handles) go first, then the buckets: reverse member order.
CPropHolder::~CPropHolder() = default;

uint32_t CPropHolder::BucketOf(const TName& name) {
    const krt::CHStrMgr::TItem* item = name.GetItem();
    if (item == nullptr) {
        return 0;
    }
    const uint32_t crc = item->mCaseSensitive ? item->mExactCRC : item->mFoldedCRC;
    return (crc + item->mLength) & kBucketMask;
}

uint16_t CPropHolder::FindByName(const TName& name, const CPropType* type) const {
    const dtl::svector<uint16_t>& bucket = mBuckets[BucketOf(name)];
    for (uint16_t id : bucket) {
        const TPropInfo& entry = mEntries[id];
        if (entry.mName.GetItem() == name.GetItem() && entry.mType == type) {
            return id;
        }
    }
    return 0;
}

// Does not look for duplicates, so callers try FindByName first, as the CPropDef constructor does.
uint16_t CPropHolder::Register(const TName& name, const CPropType* type) {
    const uint32_t id = mEntries.size();
    if (id >= kMaxEntries) {
        VDL_NOTIFY(krt::dbg::LIB_KRT, "property registry full: '%s' not registered", name.GetText());
        return 0;
    }
    if (mEntries.push_back(TPropInfo{name, type}) == nullptr) {
        return 0;
    }
    if (mBuckets[BucketOf(name)].push_back(static_cast<uint16_t>(id)) == nullptr) {
        // Unreachable by lookup; keep the entry so ids stay dense.
        return 0;
    }
    return static_cast<uint16_t>(id);
}

namespace krt {

bool PropRegistryInit() {
    if (CPropDef::mHolder != nullptr) {
        return true;
    }
    void* memory = mem::Alloc(static_cast<uint32_t>(sizeof(CPropHolder)), mem::POOL_DEFAULT);
    if (memory == nullptr) {
        return false;
    }
    CPropDef::mHolder = ::new (memory) CPropHolder();
    return true;
}

void PropRegistryEnd() {
    CPropHolder* holder = CPropDef::mHolder;
    if (holder == nullptr) {
        return;
    }
    // Cleared before destruction, so anything that consults mHolder meanwhile finds no registry
    // instead of a half-destroyed one.
    CPropDef::mHolder = nullptr;
    holder->~CPropHolder();
    mem::Free(holder);
}

}  // namespace krt
}  // namespace vdl
