#include "res/EditResIO.h"

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {

// A standalone copy of the locked subtree, made through an editable copy.
CUnmanagedRes::CUnmanagedRes(const CResLock& lock) : CUnmanagedRes() {
    EditRes copy(lock);
    if (copy.GetCellCount() != 0) copy.Binarize(*this);
}

bool LoadRes(krt::IInputStream* stream, EditRes& res) {
    CUnmanagedRes loaded;
    if (!LoadRes(stream, static_cast<CRes&>(loaded))) return false;
    res = EditRes(loaded);
    return true;
}

bool LoadRes(const resFileId& file, EditRes& res) {
    CUnmanagedRes loaded;
    if (!LoadRes(file, static_cast<CRes&>(loaded))) return false;
    res = EditRes(loaded);
    return true;
}

bool SaveRes(krt::IOutputStream* stream, const EditRes& res, ECompressionType compression, bool fast) {
    CUnmanagedRes binary;
    if (!res.Binarize(binary)) return false;
    return SaveRes(stream, static_cast<const CRes&>(binary), compression, fast);
}

bool SaveRes(const resFileId& file, const EditRes& res, ECompressionType compression, bool fast) {
    CUnmanagedRes binary;
    if (!res.Binarize(binary)) return false;
    return SaveRes(file, static_cast<const CRes&>(binary), compression, fast);
}

}  // namespace res
}  // namespace vdl
