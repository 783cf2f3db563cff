// Bind lists: per property name, the (slot, entry) pairs that copy decoded
// frame values into a target table. A list is a counted shared record so that
// the links of a fade chain over one skeleton share one binding. `layout`
// records the target table's layout revision at bind time.
#pragma once

#include <cstdint>
#include <new>

#include "anm/anmTypes.h"
#include "dtl/svector.h"
#include "krt/mem/Mem.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace anm {

template <class B>
struct CBindGrp {
    struct TInfo {
        krt::HashString<krt::CHStrMgrNS> name;
        int32_t property = 0;  // registry index; the record count when unregistered
        dtl::svector<B> binds;
        bool modified = false;
    };
};

template <class B>
class CBindList {
public:
    using TInfo = typename CBindGrp<B>::TInfo;
    struct TRecord {
        uint32_t refs;
        uint32_t layout;
        dtl::svector<TInfo> entries;
    };

    CBindList() = default;
    CBindList(const CBindList& other) : mPtr(other.mPtr) {
        if (mPtr != nullptr) ++mPtr->refs;
    }
    CBindList& operator=(const CBindList& other) {
        if (other.mPtr != nullptr) ++other.mPtr->refs;
        Drop();
        mPtr = other.mPtr;
        return *this;
    }
    ~CBindList() { Drop(); }

    // A new empty list of its own.
    static CBindList Create() {
        CBindList list;
        void* memory = krt::mem::Alloc(uint32_t(sizeof(TRecord)), krt::mem::POOL_DEFAULT);
        if (memory != nullptr) list.mPtr = new (memory) TRecord{1u, 0u, dtl::svector<TInfo>()};
        return list;
    }

    bool HasTable() const { return mPtr != nullptr; }
    uint32_t GetSize() const { return mPtr != nullptr ? mPtr->entries.size() : 0u; }
    bool operator==(const CBindList& other) const { return mPtr == other.mPtr; }
    bool operator!=(const CBindList& other) const { return mPtr != other.mPtr; }
    TInfo& operator[](uint32_t i) const { return mPtr->entries[i]; }

    // The entry named `name`, appended when absent.
    TInfo& Entry(const krt::HashString<krt::CHStrMgrNS>& name, int32_t property, bool& added) {
        for (TInfo& info : mPtr->entries) {
            if (info.name == name) {
                added = false;
                return info;
            }
        }
        TInfo info;
        info.name = name;
        info.property = property;
        added = true;
        return *mPtr->entries.push_back(info);
    }

    TRecord* mPtr = nullptr;

private:
    void Drop() {
        if (mPtr != nullptr && --mPtr->refs == 0) {
            mPtr->~TRecord();
            krt::mem::Free(mPtr);
        }
        mPtr = nullptr;
    }
};

}  // namespace anm
}  // namespace vdl
