#include "res/CResData.h"

#include "krt/strings/HashString.h"
#include "res/CRes.h"
#include "res/CResContext.h"

namespace vdl {
namespace res {

template <>
const CResData* CResData::DictFind<krt::HashString<krt::CHStrMgrNS>>(
    const CRes* res, const krt::HashString<krt::CHStrMgrNS>& key) const {
    if (Type() != eDict || res == nullptr || res->mContext == nullptr) return nullptr;
    const CResContext& context = *res->mContext;
    const krt::CHStrMgr::TItem* item = key.GetItem();
    const uint32_t count = Count();
    for (uint32_t i = 0; i < count; ++i) {
        const CResData* keyCell = RawChild(2 * i);
        if (keyCell->Type() != eId) continue;
        const krt::HashString<krt::CHStrMgrNS>* id = context.GetID(keyCell->mValue);
        if (id != nullptr && id->GetItem() == item) return RawChild(2 * i + 1)->Resolve();
    }
    return nullptr;
}

bool CResData::Enumerate(IResEnumerate* walker) const {
    switch (Type()) {
        case eDict: {
            if (!walker->OnDictOpen(*this)) return false;
            if (Aux() == 0) {
                const uint32_t count = Count();
                for (uint32_t i = 0; i < count; ++i) {
                    if (!walker->OnKey(*RawChild(2 * i))) return false;
                    if (!RawChild(2 * i + 1)->Enumerate(walker)) return false;
                }
            }
            return walker->OnDictClose(*this);
        }
        case eArray: {
            if (!walker->OnArrayOpen(*this)) return false;
            if (Aux() == 0) {
                const uint32_t count = Count();
                for (uint32_t i = 0; i < count; ++i) {
                    if (!RawChild(i)->Enumerate(walker)) return false;
                }
            }
            return walker->OnArrayClose(*this);
        }
        case eFnHnd: {
            if (!walker->OnFnOpen(*this)) return false;
            const uint32_t count = Count();
            for (uint32_t i = 0; i < count; ++i) {
                if (!RawChild(i)->Enumerate(walker)) return false;
            }
            return walker->OnFnClose(*this);
        }
        case eRef:
            // The target's walk result is not used; OnRefClose decides.
            if (walker->OnRefOpen(*this)) Resolve()->Enumerate(walker);
            return walker->OnRefClose(*this);
        default:
            return walker->OnVal(*this);
    }
}

}  // namespace res
}  // namespace vdl
