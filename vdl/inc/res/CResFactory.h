// A factory over its descriptor class D (F derives from CResFactory<F, D>):
// a cache of one managed resource per (resource class, descriptor), so that
// each source is loaded once and shared. The cache is a sorted prefix and an
// unsorted tail: a lookup bisects the prefix and scans the tail; a
// registration re-sorts everything when more than 16 entries are cached and
// more than a quarter of them lie in the tail.
//
// Entries are moved as plain bytes (sorting, erasing): descriptors must stay
// valid when moved bytewise. Descriptors order with operator< and compare by
// handle identity, never by text. Main thread only.
#pragma once

#include <cstdint>
#include <new>

#include "dtl/any_ptr.h"
#include "dtl/pair.h"
#include "dtl/sort.h"
#include "dtl/svector.h"
#include "krt/mem/Mem.h"
#include "res/CResManager.h"
#include "res/CResRef.h"
#include "res/IResFactory.h"

namespace vdl {
namespace res {

template <class F, class D>
class CResFactory : public IResFactory {
public:
    using TDesc = D;
    using TKey = dtl::pair<dtl::TTypeId, D>;  // resource class, descriptor
    using TEntry = dtl::pair<TKey, CRes*>;

    class CRawRes : public IResFactory::RawRes {};
    template <class T>
    class CFacRes : public IResFactory::FacRes<F, T> {};

    explicit CResFactory(const char* name) : IResFactory(name) {}
    // Destroys the entries; the cached resources are left alone.
    ~CResFactory() override = default;

    // Reads the source that `desc` names into `raw`; true when filled.
    virtual bool LoadRaw(const D& desc, CRawRes& raw) = 0;

    // The cached resource of (`type`, `desc`), or null. Never loads.
    CRes* Find(const D& desc, dtl::TTypeId type) const {
        const int index = FindIndex(type, desc);
        return index >= 0 ? mCache[uint32_t(index)].second : nullptr;
    }

    // Appends an entry for a new managed resource, sorting first when the
    // unsorted tail has grown past a quarter of more than 16 entries.
    void AddEntry(const TKey& key, CRes* res) {
        const uint32_t count = mCache.size();
        if (count > 16 && count - mSortedCount > count / 4) {
            dtl::__heapsort(mCache.data(), count, TEntryLess());
            mSortedCount = count;
        }
        mCache.push_back(TEntry{key, res});
    }

    // Destroys `res` (its block, its object) and removes its entry; false,
    // nothing changed, when the cache has no entry for `key`.
    bool CollectEntry(const TKey& key, CRes* res) {
        const int found = FindIndex(key.first, key.second);
        if (found < 0) return false;
        const uint32_t index = uint32_t(found);
        krt::mem::Free(res->mBlock);
        res->mBlock = nullptr;
        res->~CRes();
        krt::mem::Free(res);
        if (index < mSortedCount) --mSortedCount;
        mCache.erase(mCache.begin() + index);
        return true;
    }

    dtl::svector<TEntry> mCache;
    uint32_t mSortedCount = 0;

protected:
    struct TEntryLess {
        bool operator()(const TEntry& a, const TEntry& b) const { return KeyLess(a.first, b.first); }
    };
    static bool KeyLess(const TKey& a, const TKey& b) {
        if (a.first != b.first) return dtl::key_less(a.first, b.first);
        return a.second < b.second;
    }
    static bool KeyEqual(const TKey& a, dtl::TTypeId type, const D& desc) {
        return a.first == type && !(a.second < desc) && !(desc < a.second);
    }

    int FindIndex(dtl::TTypeId type, const D& desc) const {
        // Lower bound in the sorted prefix, then a scan of the tail.
        uint32_t low = 0, high = mSortedCount;
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            const TKey& key = mCache[middle].first;
            const bool less = key.first != type ? dtl::key_less(key.first, type) : key.second < desc;
            if (less) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (low < mSortedCount && KeyEqual(mCache[low].first, type, desc)) return int(low);
        for (uint32_t i = mSortedCount; i < mCache.size(); ++i) {
            if (KeyEqual(mCache[i].first, type, desc)) return int(i);
        }
        return -1;
    }
};

// A managed resource of class T made by factory F: T plus the key of its cache
// entry. Created by CResId::Load in krt::mem memory, destroyed by Collect.
template <class F, class T>
class IResFactory::FacRes : public T {
public:
    using TKey = typename CResFactory<F, typename F::TDesc>::TKey;

    FacRes() = default;

    F* Factory() const { return static_cast<F*>(this->mFactory); }

    bool Collect() override { return Factory() != nullptr && Factory()->CollectEntry(mKey, this); }
    bool Register() override {
        F* factory = Factory();
        if (factory == nullptr) return false;
        if (factory->mManager != nullptr) factory->mManager->Register(this);
        factory->AddEntry(mKey, this);
        return true;
    }
    bool Save() override { return Factory() != nullptr && Factory()->Save(&mKey, this); }
    const char* GetSourceInfo() const override { return mKey.second.GetSourceInfo(); }

    TKey mKey;
};

// A descriptor with its factory: Load finds the shared resource of class T for
// the descriptor, or creates, registers and loads it.
template <class F, class T>
class CResId : public F::TDesc {
public:
    using TDesc = typename F::TDesc;

    CResId() = default;
    CResId(const TDesc& desc, F* factory) : TDesc(desc), mFactory(factory) {}

    // A reference to the root (index 0) of the resource, counting once on it;
    // null when the source cannot be read or the id has no factory. A failed
    // load leaves an empty resource cached (collected by Garbage, retried by
    // the next Load).
    CResRef Load() const {
        if (mFactory == nullptr) return CResRef();
        const TDesc& desc = *this;
        const dtl::TTypeId type = dtl::TypeId<T>();
        CRes* res = mFactory->Find(desc, type);
        if (res == nullptr) {
            using TManaged = typename CResFactory<F, TDesc>::template CFacRes<T>;
            void* memory = krt::mem::Alloc(uint32_t(sizeof(TManaged)), krt::mem::POOL_DEFAULT);
            if (memory == nullptr) return CResRef();
            TManaged* managed = new (memory) TManaged();
            managed->mTypeId = type;
            managed->mFactory = mFactory;
            managed->mKey.first = type;
            managed->mKey.second = desc;
            managed->Register();
            res = managed;
        } else if (res->IsLoaded()) {
            return CResRef(res, 0);
        }
        typename CResFactory<F, TDesc>::CRawRes raw;
        if (!mFactory->LoadRaw(desc, raw) || raw.mContext == nullptr || raw.mRoot == nullptr) {
            krt::mem::Free(raw.mBlock);
            return CResRef();
        }
        if (!res->Parse(raw, mParams)) {
            if (res->mBlock != raw.mBlock) krt::mem::Free(raw.mBlock);
            typename CResFactory<F, TDesc>::CRawRes empty;
            res->Parse(empty, mParams);
        }
        return CResRef(res, 0);
    }

    F* mFactory = nullptr;
    dtl::any_ptr mParams;
};

}  // namespace res
}  // namespace vdl
