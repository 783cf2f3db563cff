#include "res/CUnmanagedRes.h"

#include <cstring>
#include <utility>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "res/CResContext.h"

namespace vdl {
namespace res {

namespace {
// Collect, Register and Save keep one report site each (ignore flags and the
// file and line that log filters match on).
bool ReportNotCallable(bool* ignoreAll, int line) {
    if (!*ignoreAll) {
        krt::dbg::OnNotify(ignoreAll, 0, 1, krt::dbg::LIB_UNKNOWN, "vdl/inc/res/CRes.h", line, "false",
                           "This method can't be called");
    }
    return false;
}
bool gIgnoreCollect = false;
bool gIgnoreRegister = false;
bool gIgnoreSave = false;
}  // namespace

CUnmanagedRes::CUnmanagedRes() { mTypeId = dtl::TypeId<CUnmanagedRes>(); }

CUnmanagedRes::CUnmanagedRes(const CRes& source) : CUnmanagedRes() {
    if (source.mContext != nullptr && source.mRoot != nullptr) CopyFrom(source);
}

CUnmanagedRes::CUnmanagedRes(const CUnmanagedRes& source) : CUnmanagedRes() {
    if (source.mContext != nullptr && source.mRoot != nullptr) CopyFrom(source);
}

CUnmanagedRes::~CUnmanagedRes() {
    krt::mem::Free(mBlock);
    mBlock = nullptr;
}

CUnmanagedRes& CUnmanagedRes::operator=(const CUnmanagedRes& source) {
    CopyFrom(source);
    return *this;
}

CUnmanagedRes& CUnmanagedRes::operator=(const CRes& source) {
    CopyFrom(source);
    return *this;
}

void CUnmanagedRes::CopyFrom(const CRes& source) {
    if (&source == this) return;
    krt::mem::Free(mBlock);
    mBlock = nullptr;
    mFactory = nullptr;
    if (source.mContext == nullptr) {
        if (mContext != nullptr) mContext->Clear();
        AttachBlock(nullptr, 0, 0, 0, 0, 0);
        return;
    }
    if (mContext == nullptr) {
        mContext = new CResContext();
        if (mContext != nullptr) mContext->AddRef();
    } else {
        mContext->Clear();
    }
    if (mContext != nullptr) {
        dtl::vector<uint32_t> ids, files, fns;
        mContext->AddContext(source.mContext, ids, files, fns);
    }
    void* block = nullptr;
    if (source.mBlock != nullptr) {
        block = NewBlock(source.mCellCount, source.mDataTableSize, source.mStringTableSize,
                         source.mDataBlobSize, source.mStringBlobSize);
    }
    if (block == nullptr) {
        AttachBlock(nullptr, 0, 0, 0, 0, 0);
        return;
    }
    const uint64_t size = BlockSize(source.mCellCount, source.mDataTableSize, source.mStringTableSize,
                                    source.mDataBlobSize, source.mStringBlobSize);
    std::memcpy(block, source.mBlock, size_t(size));
    AttachBlock(block, source.mCellCount, source.mDataTableSize, source.mStringTableSize,
                source.mDataBlobSize, source.mStringBlobSize);
    // Rebase the tables onto the new blobs.
    const uint8_t* sourceBase = static_cast<const uint8_t*>(source.mBlock);
    uint8_t* base = static_cast<uint8_t*>(block);
    uint8_t** dataTable = static_cast<uint8_t**>(block);
    for (uint32_t i = 0; i < mDataTableSize; ++i) dataTable[i] = base + (dataTable[i] - sourceBase);
    for (uint32_t i = 0; i < mStringTableSize; ++i) {
        mStringTable[i] = reinterpret_cast<char*>(base) + (mStringTable[i] - reinterpret_cast<const char*>(sourceBase));
    }
}

bool CUnmanagedRes::Collect() { return ReportNotCallable(&gIgnoreCollect, 189); }
bool CUnmanagedRes::Register() { return ReportNotCallable(&gIgnoreRegister, 190); }
bool CUnmanagedRes::Save() { return ReportNotCallable(&gIgnoreSave, 191); }

bool CUnmanagedRes::Parse(const CRes& source, const dtl::any_ptr&) {
    TakeOver(source);
    mTypeId = dtl::TypeId<CUnmanagedRes>();
    return true;
}

void CUnmanagedRes::Clear() {
    krt::mem::Free(mBlock);
    if (mContext != nullptr) mContext->Clear();
    mFactory = nullptr;
    mTypeId = nullptr;
    AttachBlock(nullptr, 0, 0, 0, 0, 0);
}

void CUnmanagedRes::FreeMem() {
    Clear();
    ReleaseContext();
}

void CUnmanagedRes::Swap(CUnmanagedRes& a, CUnmanagedRes& b) {
    std::swap(a.mContext, b.mContext);
    std::swap(a.mRoot, b.mRoot);
    std::swap(a.mFactory, b.mFactory);
    std::swap(a.mTypeId, b.mTypeId);
    std::swap(a.mCellCount, b.mCellCount);
    std::swap(a.mDataTableSize, b.mDataTableSize);
    std::swap(a.mStringTableSize, b.mStringTableSize);
    std::swap(a.mDataBlobSize, b.mDataBlobSize);
    std::swap(a.mStringBlobSize, b.mStringBlobSize);
    std::swap(a.mBlock, b.mBlock);
    std::swap(a.mStringTable, b.mStringTable);
}

bool CUnmanagedRes::operator==(const CUnmanagedRes& other) const {
    return CRes::operator==(other);
}

}  // namespace res
}  // namespace vdl
