// Shared tables of a binary resource: identifiers, file ids and function
// handles, which cells name by index. Counted (CRefCount); created with new
// (pool 2) and deleted when its last count is released. Lookups are linear and
// compare shared-string identities.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/svector.h"
#include "krt/strings/HashString.h"
#include "res/FnHnd.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {

class CResContext : public dtl::CRefCount {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    CResContext() = default;
    CResContext(const CResContext& other) : dtl::CRefCount() { *this = other; }
    ~CResContext() override;

    // Index of the first entry that is the same item, or -1.
    int FindID(const TStr& id) const;
    int FindFn(const FnHnd& fn) const;
    // Index of the first file id with the same path, name and extension items, or -1.
    int FindFile(const resFileId& file) const;

    // The existing index, else the entry is appended and its index returned;
    // -1 only when no memory could be had.
    int AddID(const TStr& id);
    int AddFile(const resFileId& file);
    int AddFn(const FnHnd& fn);

    // Empties the three maps (which stay empty) and appends every entry of
    // `other`, table by table, without looking for entries already present.
    // False only when memory runs out.
    bool AddContext(const CResContext* other, dtl::vector<uint32_t>& idMap,
                    dtl::vector<uint32_t>& fileMap, dtl::vector<uint32_t>& fnMap);

    // Drops every entry of the three tables.
    void Clear();

    CResContext& operator=(const CResContext& other);
    // Equal counts and, position by position, the same items.
    bool operator==(const CResContext& other) const;
    bool operator!=(const CResContext& other) const { return !(*this == other); }

    // Checked table reads: null for an index past the table.
    const TStr* GetID(uint32_t index) const { return index < mIds.size() ? &mIds[index] : nullptr; }
    const resFileId* GetFile(uint32_t index) const {
        return index < mFiles.size() ? &mFiles[index] : nullptr;
    }
    const FnHnd* GetFn(uint32_t index) const { return index < mFns.size() ? &mFns[index] : nullptr; }

    dtl::svector<TStr> mIds;
    dtl::svector<resFileId> mFiles;
    dtl::svector<FnHnd> mFns;
};

}  // namespace res
}  // namespace vdl
