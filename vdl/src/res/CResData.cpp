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
    const krt::HashString<krt::CHStrMgrNS>* const ids = res->mContext->mIds.data();
    const uint32_t idCount = res->mContext->mIds.size();
    const krt::CHStrMgr::TItem* item = key.GetItem();
    // Key cells at even positions, each followed by its value; a key index
    // past the context's table names nothing.
    const CResData* entry = RawChild(0);
    for (const CResData* const end = entry + 2 * int64_t(Count()); entry != end; entry += 2) {
        if (entry->Type() == eId && entry->mValue < idCount && ids[entry->mValue].GetItem() == item) {
            return entry[1].Resolve();
        }
    }
    return nullptr;
}

namespace {

// The cells whose walk is under way, innermost first: a reference to one of
// them (an ancestor) is reported but not followed, or the walk would not end.
struct TResWalkFrame {
    const CResData* mCell;
    const TResWalkFrame* mOuter;

    bool Holds(const CResData* cell) const {
        for (const TResWalkFrame* f = this; f != nullptr; f = f->mOuter) {
            if (f->mCell == cell) return true;
        }
        return false;
    }
};

bool WalkCell(const CResData& cell, IResEnumerate* walker, const TResWalkFrame* outer) {
    const TResWalkFrame frame{&cell, outer};
    switch (cell.Type()) {
        case eDict: {
            if (!walker->OnDictOpen(cell)) return false;
            if (cell.Aux() == 0) {
                const uint32_t count = cell.Count();
                for (uint32_t i = 0; i < count; ++i) {
                    if (!walker->OnKey(*cell.RawChild(2 * i))) return false;
                    if (!WalkCell(*cell.RawChild(2 * i + 1), walker, &frame)) return false;
                }
            }
            return walker->OnDictClose(cell);
        }
        case eArray: {
            if (!walker->OnArrayOpen(cell)) return false;
            if (cell.Aux() == 0) {
                const uint32_t count = cell.Count();
                for (uint32_t i = 0; i < count; ++i) {
                    if (!WalkCell(*cell.RawChild(i), walker, &frame)) return false;
                }
            }
            return walker->OnArrayClose(cell);
        }
        case eFnHnd: {
            if (!walker->OnFnOpen(cell)) return false;
            const uint32_t count = cell.Count();
            for (uint32_t i = 0; i < count; ++i) {
                if (!WalkCell(*cell.RawChild(i), walker, &frame)) return false;
            }
            return walker->OnFnClose(cell);
        }
        case eRef: {
            // The target's walk result is not used; OnRefClose decides.
            const CResData* target = cell.Resolve();
            if (walker->OnRefOpen(cell) && !frame.Holds(target)) WalkCell(*target, walker, &frame);
            return walker->OnRefClose(cell);
        }
        default:
            return walker->OnVal(cell);
    }
}

}  // namespace

bool CResData::Enumerate(IResEnumerate* walker) const { return WalkCell(*this, walker, nullptr); }

}  // namespace res
}  // namespace vdl
