/*
 * Turns a parsed binary resource into a playable animation: reads its length and flags, registers
 * the properties it declares and the header it refers to, then builds the codec manager that
 * decodes its frames. Parse hands over to Update, which runs these steps in order and stops at the
 * first that fails. A header registration lives in the library's head manager, so UnRegisterHeader
 * has to give it back on failure and on destruction. GetSampleAsType reads one value straight from
 * the codecs without a player.
 */
#include "anm/CAnimRes.h"

#include "anm/CAPI.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"
#include "anm/CPropRegistry.h"
#include "anm/anmHeadChunk.h"
#include "anm/anmIds.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropType.h"

namespace vdl {
namespace anm {

using res::CResLock;

namespace {
constexpr uint32_t kFormatVersion = 7;

// Runs the destructor by hand because Update builds the object with placement new in krt::mem
// memory. Clearing the caller's pointer makes a second call do nothing.
void DestroyCodecs(CCodecMgr*& codecs) {
    if (codecs == nullptr) return;
    codecs->~CCodecMgr();
    krt::mem::Free(codecs);
    codecs = nullptr;
}

// An entry of another type, or one with a nonzero Size(), counts as missing and gives `def`.
uint32_t UnsignedOr(const CResLock& dict, const krt::HashString<krt::CHStrMgrNS>& key, uint32_t def) {
    const CResLock value = dict.DictFind(key);
    return value.Type() == res::eUInt && value.Size() == 0 ? value.AsUnsigned(def) : def;
}
}  // namespace

// Compares the exact type id, so null comes back for a null resource and for one of another type.
const CAnimRes* AsAnimRes(const res::CRes* res) {
    return res != nullptr && res->mTypeId == dtl::TypeId<CAnimRes>() ? static_cast<const CAnimRes*>(res) : nullptr;
}

CAnimRes::~CAnimRes() {
    DestroyCodecs(mCodecMgr);
    UnRegisterHeader();
}

const char* CAnimRes::ReportName() const {
    return mSourceId.IsEmpty() ? "(no file)" : mSourceId.GetFullNameNoCopy();
}

bool CAnimRes::Parse(const res::CRes& raw, const dtl::any_ptr& params) {
    res::CBinRes::Parse(raw, dtl::any_ptr());
    mValid = true;
    // No resFileId in the parameters means refusal, whatever the content holds.
    const resFileId* file = params.get<resFileId>();
    if (file != nullptr) {
        mSourceId = *file;
        mValid = Update();
        return mValid;
    }
    mValid = false;
    return false;
}

bool CAnimRes::Update() {
    const CResLock root(this);
    bool result = false;
    if (root.IsOk()) {
        bool ok = UpdateProperties(root(Key(gid_Properties)));
        if (ok) ok = RegisterProperties(root(Key(gid_AnmProperties)));
        if (ok) result = RegisterHeader(root(Key(gid_AnmHeader)));
    }
    // The old codec manager goes even when the new content is refused, so a failed Update leaves
    // mCodecMgr null and GetSampleAsType answers false.
    DestroyCodecs(mCodecMgr);
    if (result) {
        void* memory = krt::mem::Alloc(uint32_t(sizeof(CCodecMgr)), krt::mem::POOL_DEFAULT);
        result = memory != nullptr;
        if (result) mCodecMgr = new (memory) CCodecMgr(this);
    }
    return result;
}

bool CAnimRes::UpdateProperties(const CResLock& properties) {
    mDuration = UnsignedOr(properties, gid_duration, 0);
    // Without an entry the rate is 30, so 45 samples last 45 * 1000 / 30 = 1500 ms. The division
    // drops the rest: 100 samples at 24 give 4166 ms.
    const uint32_t framerate = UnsignedOr(properties, gid_framerate, 30);
    // A frame rate of 0 gives no length (the animation is refused below).
    mLengthMs = framerate != 0 ? uint32_t(uint64_t(mDuration) * 1000u / framerate) : 0u;
    mPose = UnsignedOr(properties, gid_Pose, 0) != 0;
    mCharacter = UnsignedOr(properties, gid_Character, 0) != 0;
    const uint32_t version = UnsignedOr(properties, gid_Version, 0);
    if (!properties.IsOk() || version != kFormatVersion) {
        VDL_NOTIFY(krt::dbg::LIB_ANM, "animation %s refused: %s", ReportName(),
                   properties.IsOk() ? "format version is not 7" : "no \"Properties\" description");
        return false;
    }
    if (framerate == 0) {
        VDL_NOTIFY(krt::dbg::LIB_ANM, "animation %s refused: frame rate 0", ReportName());
        return false;
    }
    if (mDuration > 0 && mLengthMs > 0x7FFFFFFFu) {
        VDL_NOTIFY(krt::dbg::LIB_ANM, "animation %s refused: longer than 2^31 ms", ReportName());
        return false;
    }
    return true;
}

bool CAnimRes::RegisterProperties(const CResLock& declared) {
    // Declaring properties is optional. On a failure part way, the ones added so far are not taken
    // back here.
    if (!declared.IsOk()) return true;
    if (CAPI::sInstance == nullptr) return false;
    for (uint32_t i = 0; i < declared.Size(); ++i) {
        const TStr name = declared.DictKey(i).AsStrId(TStr());
        const TStr typeName = declared.DictVal(i).AsStrId(TStr());
        if (name.IsEmpty() || !CAPI::sInstance->mPropRegistry->Add(name, typeName)) return false;
    }
    return true;
}

bool CAnimRes::RegisterHeader(const CResLock& header) {
    if (!header.IsOk()) return true;
    // A header stored inside the resource needs only a check of its form; one given as a file id
    // is registered with the head manager.
    if (header.Type() != res::eFile) {
        if (!THeadUtils::IsWellFormed(header)) {
            VDL_NOTIFY(krt::dbg::LIB_ANM, "animation %s refused: malformed header", ReportName());
            return false;
        }
        return true;
    }
    // Gives back the registration of an earlier Update before mHeaderId is overwritten; afterwards
    // its id would be lost.
    UnRegisterHeader();
    mHeaderId = header.AsFile(resFileId());
    if (mHeaderId.IsEmpty() || CAPI::sInstance == nullptr) return false;
    const CResLock registered = CAPI::sInstance->mHeadManager->RegisterHeader(mHeaderId);
    if (!registered.IsOk() || registered.GetRes() == nullptr) {
        UnRegisterHeader();
        return false;
    }
    if (!THeadUtils::IsWellFormed(registered)) {
        VDL_NOTIFY(krt::dbg::LIB_ANM, "animation %s refused: malformed header in %s", ReportName(),
                   mHeaderId.GetFullNameNoCopy());
        UnRegisterHeader();
        return false;
    }
    return true;
}

void CAnimRes::UnRegisterHeader() {
    if (mHeaderId.IsEmpty() || CAPI::sInstance == nullptr) return;
    CAPI::sInstance->mHeadManager->UnRegisterHeader(mHeaderId);
    mHeaderId = resFileId();
}

bool CAnimRes::CheckAnimation() const {
    const CResLock root(this);
    const anmHeadChunk chunk(root);
    if (chunk.GetSize() < 2) return false;
    const CResLock data = root(Key(gid_AnmData));
    const CResLock statics = root(Key(gid_AnmStatic));
    if (!data.IsOk() || !statics.IsOk()) return false;
    return data.Size() > 0 || statics.Size() > 0;
}

bool CAnimRes::GetSampleAsType(void* out, const dtl::TTypeInfo* type, unsigned int sample, const TStr& node,
                               const TStr& property) const {
    if (mCodecMgr == nullptr || CAPI::sInstance == nullptr || sample >= mDuration) return false;
    const CPropRegistry* registry = CAPI::sInstance->mPropRegistry;
    const uint32_t index = registry->FindByName(property);
    const CPropRegistry::TTypeData* entry = registry->TypeOfRecord(index);
    if (entry == nullptr || static_cast<const dtl::TTypeInfo*>(entry->type) != type) return false;
    const anmHeadChunk chunk = anmHeadChunk(CResLock(this)).FindChunk(node);
    uint32_t slot = 0;
    if (chunk.IsEmpty() || !chunk.FindOffset(property, slot)) return false;
    // From here to OnPlayerRelease there is no early return, which keeps the two calls paired;
    // `done` carries the result out.
    mCodecMgr->OnPlayerAdd();
    CAnimProvider* provider = mCodecMgr->Provider(index);
    bool done = false;
    if (provider != nullptr) {
        // A frame already built for this sample is reused. The value then lies slot * stride bytes
        // in: slot 3 with a stride of 16 starts at byte 48.
        if (provider->lastTime != float(sample)) provider->BuildFrame(float(sample));
        if (provider->frame.data != nullptr && slot < provider->frame.length) {
            entry->type->CreateCopy(out, static_cast<const uint8_t*>(provider->frame.data) + size_t(slot) * provider->frame.stride);
            done = true;
        }
    }
    mCodecMgr->OnPlayerRelease();
    return done;
}

}  // namespace anm
}  // namespace vdl
