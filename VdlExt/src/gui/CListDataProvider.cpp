#include "VdlExt/gui/CListDataProvider.h"

#include "VdlExt/gui/GIDs.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/CGameDataManager.h"
#include "gui/GuiConvert.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

namespace {

// Deepest chain of nested row sources followed; a source that reaches back
// into itself through a reference stops here instead of recursing forever.
constexpr uint32_t kMaxNesting = 16;
uint32_t sNestingDepth = 0;

// What a counted query holds. Every query this provider made carries one, so
// a moved query takes its count along and a copy (which has no data) is not
// counted.
struct TListQueryData {
    CGameDataQuery* mNested = nullptr;
};

}  // namespace

void CListDataProvider::CreateQuery(CGameDataQuery* query, res::CResLock description) {
    if (query == nullptr) return;
    query->mProvider = nullptr;
    query->mKind = eCount;
    const res::CResLock element = description[1u];
    if (!element.IsOk() || mDetached) return;

    TListQueryData* data = new TListQueryData();
    if (element.GetCell()->IsPlainArray()) {
        CGameDataManager* manager = IListProvider::GetGameDataManager();
        data->mNested = new CGameDataQuery();
        if (manager != nullptr && sNestingDepth < kMaxNesting) {
            ++sNestingDepth;
            manager->CreateQuery(data->mNested, element);
            --sNestingDepth;
        }
        query->mKind = eText;
        const res::CResLock third = description[2u];
        if (third.Type() == res::eId) {
            const TStr word = third.AsStrId(TStr());
            if (word == Key(gid_description)) query->mKind = eDescription;
            if (word == Key(gid_icon)) query->mKind = eIcon;
        }
    }
    query->mProvider = this;
    query->mData = data;
    ++mLiveQueries;
}

void CListDataProvider::DestroyQuery(CGameDataQuery* query) {
    if (query == nullptr || query->mData == nullptr) return;
    TListQueryData* data = static_cast<TListQueryData*>(query->mData);
    query->mData = nullptr;
    // The nested query may be one of this provider's own: this query still
    // counts, so destroying it cannot free the provider.
    delete data->mNested;
    delete data;
    --mLiveQueries;
    if (mDetached && mLiveQueries == 0) delete this;
}

float CListDataProvider::QueryTReal(const CGameDataQuery*) const {
    return mList != nullptr ? float(mList->GetCount()) : 0.0f;
}

const char* CListDataProvider::QueryString(const CGameDataQuery* query) const {
    if (mList == nullptr || query == nullptr || query->mData == nullptr) return "";
    const CGameDataQuery* nested = static_cast<const TListQueryData*>(query->mData)->mNested;
    if (nested == nullptr || nested->mProvider == nullptr) return "";
    const uint32_t row = uint32_t(SaturateToInt(nested->mProvider->QueryTReal(nested)));
    if (row >= mList->GetCount()) return "";
    switch (query->mKind) {
        case eDescription: return mList->GetDescription(row);
        case eIcon: return mList->GetIcon(row).GetFullNameNoCopy();
        default: return mList->GetText(row);
    }
}

void CListDataProvider::Detach() {
    mList = nullptr;
    mDetached = true;
    if (mLiveQueries == 0) delete this;
}

}  // namespace gui
}  // namespace vdl
