// Shared header files (registered with counts while animations name them)
// and the binding of headers to property tables. Main thread only.
#pragma once

#include <cstdint>

#include "anm/CBindList.h"
#include "dtl/svector.h"
#include "krt/ptable/CPropTable.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace anm {

class CHeadManager {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    using TBinds = CBindList<TBindAnim>;

    struct THeadInfo {
        resFileId file;
        res::CResLock header;  // keeps the header resource loaded
        int32_t count;
    };

    CHeadManager() = default;
    CHeadManager(const CHeadManager&) = delete;
    CHeadManager& operator=(const CHeadManager&) = delete;

    // The header lock and start node of the animation `lock` is on; empty
    // when it has none (node then untouched).
    res::CResLock GetHeader(uint32_t& node, const res::CResLock& lock) const;
    res::CResLock RegisterHeader(const resFileId& file);
    void UnRegisterHeader(const resFileId& file);
    uint32_t FindFromFile(const resFileId& file) const;

    uint32_t ComputeTableSize(const res::CResLock& header, uint32_t node) const;
    CPropTable CreateDefaultTable(const res::CResLock& header, uint32_t node);
    CPropTable CreateDefaultTable(const res::CResLock& animation);
    TBinds CreateBind(const res::CResLock& header, uint32_t node, const CPropTableConst& target);
    TBinds CreateBind(const res::CResLock& animation, const CPropTableConst& target);

    bool DoBinding(TBinds& list, const res::CResLock& header, uint32_t node, const ptable& target);
    void BindGroup(TBinds& list, const res::CResLock& offsets, const ptable& target, uint32_t first,
                   uint32_t count, int reserve);
    uint32_t BindNestedGroup(TBinds& list, const res::CResLock& offsets, const ptable& target, uint32_t first,
                             uint32_t count, int reserve);
    void BindProperty(TBinds& list, const res::CResLock& offsets, uint32_t entry, const TStr& name, int reserve);

    dtl::svector<THeadInfo> mRecords;
};

namespace BindImpl {
int32_t GetPropIdByName(const krt::HashString<krt::CHStrMgrNS>& name);
}

// The group count, parent and weight of a group entry of a bindable table;
// false when the entry is no group entry (unsigned int, anmPropHeader or
// anmBoneHeader, in either storage form).
struct TGroupEntry {
    uint32_t count = 0;
    krt::HashString<krt::CHStrMgrNS> parent;
    float weight = 1.0f;
    bool bone = false;
};
bool ReadGroupEntry(const ptable& table, uint32_t index, TGroupEntry& out);

}  // namespace anm
}  // namespace vdl
