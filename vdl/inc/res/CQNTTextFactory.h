// Factory of text resource files. Main thread only.
#pragma once

#include "dtl/svector.h"
#include "res/CResFactory.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {

// Descriptor: the file. Ordered by the file's path, name and extension items
// (identity, stable within one run).
class CQNTTextDesc {
public:
    CQNTTextDesc() = default;
    explicit CQNTTextDesc(const resFileId& file) : mResFileId(file) {}
    virtual ~CQNTTextDesc() = default;

    // Path, name and, with an extension, "." and the extension (kept).
    virtual const char* GetSourceInfo() const;
    bool operator<(const CQNTTextDesc& other) const;

    resFileId mResFileId;
    mutable dtl::svector<char> mSourceInfo;
};

class CQNTTextFactory : public CResFactory<CQNTTextFactory, CQNTTextDesc> {
public:
    CQNTTextFactory() : CResFactory("CQNTTextFactory") {}
    // Parses and binarizes the descriptor's file; false when it does not open or parse.
    bool LoadRaw(const CQNTTextDesc& desc, CRawRes& raw) override;
    // Writes the resource as text to the descriptor's file, created anew;
    // false when the file does not open, the resource holds no data or a write fails.
    bool Save(const TKey* key, CRes* res);
};

}  // namespace res
}  // namespace vdl
