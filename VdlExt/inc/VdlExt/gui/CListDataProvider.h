// The game-data provider of one registered list; its id is the list's name.
// Data sources: [ name count ] answers the number of rows as a real;
// [ name [ nested source of the row ] ] the row's text, followed by
// "description" or "icon" the row's description or icon file name. A row
// that is not below the count answers "". Made and freed by the list
// registry (IListProvider).
#pragma once

#include <cstdint>

#include "gui/IGameDataProvider.h"

namespace vdl {
namespace gui {

class IListProvider;

class CListDataProvider : public IGameDataProvider {
public:
    // Query kinds.
    enum EKind : uint32_t { eCount = 0, eText = 1, eDescription = 2, eIcon = 3 };

    CListDataProvider(const TStr& id, IListProvider* list) : mId(id), mList(list) {}
    CListDataProvider(const CListDataProvider&) = delete;
    CListDataProvider& operator=(const CListDataProvider&) = delete;
    ~CListDataProvider() override = default;

    TStr GetId() const override { return mId; }
    // Without element 1 the query is left empty (no provider).
    void CreateQuery(CGameDataQuery* query, res::CResLock description) override;
    void DestroyQuery(CGameDataQuery* query) override;
    float QueryTReal(const CGameDataQuery* query) const override;
    const char* QueryString(const CGameDataQuery* query) const override;

    IListProvider* GetList() const { return mList; }
    uint32_t GetLiveQueryCount() const { return mLiveQueries; }

    // Registry side: the list goes away. Deletes this provider at once when
    // no query holds it, else when the last one is destroyed.
    void Detach();

private:
    TStr mId;
    IListProvider* mList;      // not owned; null once detached
    uint32_t mLiveQueries = 0;  // queries whose provider is this
    bool mDetached = false;
};

}  // namespace gui
}  // namespace vdl
