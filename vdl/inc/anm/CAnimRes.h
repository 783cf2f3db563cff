// One loaded animation: a binary resource whose root holds "Properties" (the
// description), "AnmProperties" (declared property types), "AnmHeader" (the
// node tree, inline or a file naming a shared header) and the channel
// sections "AnmData" and "AnmStatic". Files may come from a user-writable
// folder: the description, the header and every channel are validated when
// the resource is parsed; a bad description or header refuses the animation,
// a bad channel is dropped, each with a report naming the file.
#pragma once

#include <cstdint>

#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace dtl {
class TTypeInfo;
}
namespace anm {

class CCodecMgr;

class CAnimRes : public res::CBinRes {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    CAnimRes() = default;
    ~CAnimRes() override;

    // Takes over the raw resource; reads it when `params` holds the file id.
    bool Parse(const res::CRes& raw, const dtl::any_ptr& params) override;
    // Re-reads description, property types and header; rebuilds the codecs.
    bool Update() override;

    bool UpdateProperties(const res::CResLock& properties);
    bool RegisterProperties(const res::CResLock& declared);
    bool RegisterHeader(const res::CResLock& header);
    void UnRegisterHeader();
    bool CheckAnimation() const;
    bool GetSampleAsType(void* out, const dtl::TTypeInfo* type, unsigned int sample, const TStr& node,
                         const TStr& property) const;

    // Name for reports: the source file, or "(no file)".
    const char* ReportName() const;

    bool mValid = false;
    uint32_t mDuration = 0;  // samples
    uint32_t mLengthMs = 0;
    resFileId mSourceId;
    resFileId mHeaderId;
    CCodecMgr* mCodecMgr = nullptr;
    bool mPose = false;
    bool mCharacter = false;
};

// The animation resource `res` is, or null.
const CAnimRes* AsAnimRes(const res::CRes* res);

}  // namespace anm
}  // namespace vdl
