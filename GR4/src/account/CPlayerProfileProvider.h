// The multiplayer side of the player's profile: dog tags taken from other
// players (three kinds, counted per player), the most recent 32 players met,
// and the players moved from that history to a friends history. A game-data
// provider ("PlayerProfile") whose state is kept in "settings.dat"; a game
// singleton that owns the three GUI providers of the profile screens. Main
// thread only.
//
// Player names arrive from other devices and become keys of the settings
// file: every name taken in is cut to 64 bytes at a UTF-8 character boundary,
// and a name that is not valid UTF-8 (or is empty) is refused.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/dlList.h"
#include "dtl/objectPool.h"
#include "gui/IGameDataProvider.h"

namespace vdl {
namespace gui {
class ITableProvider;
class IListProvider;
}  // namespace gui
namespace GR4 {

class CPlayerIconList;

enum EDogTagType : int32_t { eDogTagBronze = 0, eDogTagSilver = 1, eDogTagGold = 2, eDogTagTypeCount = 3 };

class CPlayerProfileProvider : public gui::IGameDataProvider {
public:
    static constexpr const char* kSingletonName = "CPlayerProfileProvider";
    static constexpr uint32_t kMaxHistory = 32;
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr uint32_t kNoUserId = 0xFFFFFFFFu;

    // GUI query types.
    enum EQuery : uint32_t {
        eQueryTotalDogTags = 0,
        eQueryUniqueDogTags = 1,
        eQueryDogTagPlayerSelected = 2,
        eQueryDogTagSelected = 3,
        eQueryUnknown = 0xFFFFFFFFu,
    };

    struct TPlayerDogTag {
        TStr mName;
        uint32_t mCounts[eDogTagTypeCount] = {0, 0, 0};

        // Stops at 0xFFFFFFFF.
        uint32_t GetTotalDogTags() const;
        // The type of tag `index` counted over all of this player's tags
        // (bronze first); -1 past the last.
        int32_t GetDogTagType(uint32_t index) const;
    };

    struct TPlayerHistory : dtl::dlNode {
        TStr mName;
        int32_t mIcon = -1;
        uint32_t mUserId = kNoUserId;
    };

    // Registers the table provider "dogtags" and the lists "dogtags" and
    // "players_history".
    CPlayerProfileProvider();
    // Unregisters and deletes the three providers; releases the history.
    ~CPlayerProfileProvider() override;
    CPlayerProfileProvider(const CPlayerProfileProvider&) = delete;
    CPlayerProfileProvider& operator=(const CPlayerProfileProvider&) = delete;

    // Forgets every dog tag, history and friends record and the selections.
    void Clear();

    // The name as it may be kept: at most 64 bytes, cut at a character
    // boundary. False for an empty or invalid UTF-8 name.
    static bool MakePlayerName(const char* text, TStr& name);

    TStr GetId() const override;
    void CreateQuery(gui::CGameDataQuery* query, res::CResLock description) override;
    float QueryTReal(const gui::CGameDataQuery* query) const override;
    void UpdateTReal(gui::CGameDataQuery* query, float value) override;
    // "dogtags", "players_history" and "friends_history", each only when not
    // empty.
    void Serialize(res::EditResRef& dictionary) override;
    // Merges the stored form into what the provider holds. Every value is read
    // by type; an entry of the wrong shape or with a refused name is skipped
    // and the rest is read, so one bad entry loses nothing else. True always:
    // a false would stop the game-data manager from loading later providers.
    bool UnSerialize(const res::CResLock& dictionary, float version) override;

    // Adds one tag of the type to the player's record; a refused name or a
    // type outside 0..2 changes nothing.
    void DogTagRetrieved(const char* name, EDogTagType type);
    // The record of the name, appended with zero counts when absent; null for
    // a refused name.
    TPlayerDogTag* FindOrCreatePlayerDogTag(const char* name);

    // The icons the history's icon indexes name: the front end's list (not
    // owned; null while none, then the records show no icon).
    void SetIconList(CPlayerIconList* icons) { mIcons = icons; }
    CPlayerIconList* GetIconList() const { return mIcons; }

    // The player moves to the front of the history with the icon and id.
    void AddPlayerToHistory(const char* name, uint32_t userId, uint32_t icon);
    void RemovePlayerFromHistory(const char* name);
    // True moves the player from the history to the end of the friends
    // history; false moves a friend back to the front of the history.
    void SetPlayerHistoryFriendFlag(const char* name, bool isFriend);
    // The linked record of the name, or a new unlinked one (the oldest records
    // dropped first so that at most 31 stay); null for a refused name.
    TPlayerHistory* FindOrCreatePlayerHistory(const TStr& name);
    const TPlayerHistory* FindFriendHistory(const char* name) const;

    uint32_t GetPlayerHistorySize() const { return mHistorySize; }
    // Counted from the front; null, an empty name, -1 (as u32) out of range.
    const TPlayerHistory* GetPlayerHistory(uint32_t index) const;
    TStr GetPlayerHistoryName(uint32_t index) const;
    uint32_t GetPlayerHistoryUserId(uint32_t index) const;
    int32_t GetPlayerHistoryIcon(const char* name) const;

    const std::vector<TPlayerDogTag>& GetDogTags() const { return mDogTags; }
    int32_t GetSelectedDogTagPlayer() const { return mSelectedDogTagPlayer; }
    std::vector<uint32_t>& GetSelectedUserIds() { return mSelectedUserIds; }

private:
    friend struct CPlayerProfileProviderProbe;
    CPlayerIconList* mIcons = nullptr;
    const TPlayerHistory* FindHistory(const TStr& name) const;
    TPlayerHistory* NewHistoryRecord(const TStr& name);
    void ReleaseHistoryRecord(TPlayerHistory* record);
    // Moves the record to the front or the back of the history.
    void Link(TPlayerHistory* record, bool front);
    void Touch();

    std::vector<TPlayerDogTag> mDogTags;
    int32_t mSelectedDogTagPlayer = -1;
    float mDogTagSelection = 0.5f;
    dtl::objectPool<TPlayerHistory> mHistoryPool;
    dtl::dlList<TPlayerHistory> mHistory;
    uint32_t mHistorySize = 0;
    std::vector<TPlayerHistory> mFriends;
    std::vector<uint32_t> mSelectedUserIds;
    gui::ITableProvider* mDogTagsTable = nullptr;
    gui::IListProvider* mDogTagsList = nullptr;
    gui::IListProvider* mHistoryList = nullptr;
};

}  // namespace GR4
}  // namespace vdl
