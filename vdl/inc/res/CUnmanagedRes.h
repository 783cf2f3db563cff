// A binary resource owned by its user rather than a factory: it owns its block
// and its context count. Collect, Register and Save are contract violations
// (reported, false).
#pragma once

#include "res/CRes.h"

namespace vdl {
namespace res {

class CResLock;

class CUnmanagedRes : public CRes {
public:
    CUnmanagedRes();
    // A standalone copy of the locked subtree (defined with the editable forms).
    explicit CUnmanagedRes(const CResLock& lock);
    // Deep copies when the source has a context and a root, else empty.
    CUnmanagedRes(const CRes& source);
    CUnmanagedRes(const CUnmanagedRes& source);
    ~CUnmanagedRes() override;

    // Deep copy: own block (tables rebased) and a context holding a copy of the
    // source's tables. mTypeId, mRefCount and mLockCount stay.
    CUnmanagedRes& operator=(const CUnmanagedRes& source);
    CUnmanagedRes& operator=(const CRes& source);

    bool Collect() override;
    bool Register() override;
    // As CBinRes::Parse, and mTypeId becomes that of CUnmanagedRes.
    bool Parse(const CRes& source, const dtl::any_ptr& params) override;
    bool Update() override { return true; }
    bool Save() override;

    // Frees the block and empties the context's tables (the context stays).
    void Clear();
    // Clear, then releases the context.
    void FreeMem();
    // Exchanges every field from mContext to mStringTable; counts stay.
    static void Swap(CUnmanagedRes& a, CUnmanagedRes& b);

    // Equal contexts, counts and sizes; byte-equal cells and blobs.
    bool operator==(const CUnmanagedRes& other) const;
    bool operator!=(const CUnmanagedRes& other) const { return !(*this == other); }

private:
    void CopyFrom(const CRes& source);
};

}  // namespace res
}  // namespace vdl
