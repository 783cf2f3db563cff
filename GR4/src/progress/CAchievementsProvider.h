// The game's 52 achievements (34 single-player, then 18 multiplayer): the
// fixed table, which ones the player has unlocked (kept in the settings file
// under the provider id "achievement"), listeners told of each unlock, and
// the two GUI lists "achievements_sp" and "achievements_mp". A game
// singleton; main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VdlExt/gui/IStatsProvider.h"
#include "dtl/delegate.h"
#include "gui/IGameDataProvider.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {
class CSettings;
class CStateManager;
class CTranslate;
}  // namespace gui
namespace GR4 {

enum EAchievement : int32_t {
    SP_GoodMemory,
    SP_MasterOfDestruction,
    SP_DeathFromAbove,
    SP_Red,
    SP_Orange,
    SP_Yellow,
    SP_Pink,
    SP_Green,
    SP_Blue,
    SP_Rainbow,
    SP_JungleCampaign,
    SP_SnowyCampaign,
    SP_DesertCampaign,
    SP_OneManArmy,
    SP_TripleDynamite,
    SP_RocketBoy,
    SP_Stampide,
    SP_HackAndSlash,
    SP_Bullseye,
    SP_IronMan,
    SP_TakeNoPrisoners,
    SP_Extintion,
    SP_Marksman,
    SP_ShootEmUp,
    SP_LuckyStrike,
    SP_Hangman,
    SP_RocketHunter,
    SP_Untouchable,
    SP_DieHard,
    SP_Cowboy,
    SP_Rush,
    SP_ItsYours,
    SP_GiveMeAHand,
    SP_Lost,
    MP_Rookie,
    MP_Legendary,
    MP_Teamwork,
    MP_TheBest,
    MP_RisingCareer,
    MP_WinningTheWar,
    MP_Desperado,
    MP_Ninja,
    MP_Pirate,
    MP_15MinOfFame,
    MP_RockNRoll,
    MP_TriggerHappy,
    MP_EliteAssault,
    MP_Scavenger,
    MP_HardTarget,
    MP_Boom,
    MP_NoMercy,
    MP_Cuthead,
    eAchievementCount,
    eAchievementNone = -1,
};

enum EAchievementCat : int32_t {
    eCatCampaign,
    eCatTechnical,
    eCatWeapons,
    eCatBeret,
    eCatKills,
    eCatRogue,
    eCatResist,
    eCatCowboy,
};

enum EAchievementLevel : int32_t {
    eLevelBronze,
    eLevelSilver,
    eLevelGold,
};

struct TAchievement {
    TAchievement(EAchievement number, EAchievementCat category, EAchievementLevel level, const char* title,
                 const char* description)
        : mNumber(number), mCategory(category), mLevel(level), mTitle(title), mDescription(description) {}

    EAchievement mNumber;
    EAchievementCat mCategory;
    EAchievementLevel mLevel;
    // Translation keys; the title is also the achievement's name for lookups.
    const char* mTitle;
    const char* mDescription;
};

// Row i describes achievement i.
extern const TAchievement gAchievementDescription[eAchievementCount];
extern const char* const sAchievementCategories[8];
extern const char* const sAchievementLevels[3];

class CAchievementsProvider;
class CLanguagesList;

// One of the two GUI lists; row i is achievement i, or i plus the number of
// single-player achievements for the multiplayer list.
class CAchievementsStatsProvider : public gui::IStatsProvider {
public:
    CAchievementsStatsProvider(CAchievementsProvider& owner, bool multiplayer)
        : mOwner(owner), mMultiplayer(multiplayer) {}
    uint32_t GetStatCount() override;
    const char* GetStatText(uint32_t row) override;
    int32_t GetTimeStamp() override;
    resFileId GetStatIcon(uint32_t row) override;
    gal::TColor GetStatColor(uint32_t row) override;
    gal::TColor GetIconColor(uint32_t row) override;

private:
    uint32_t Achievement(uint32_t row) const;

    CAchievementsProvider& mOwner;
    bool mMultiplayer;
};

class CAchievementsProvider : public gui::IGameDataProvider {
public:
    static constexpr const char* kSingletonName = "CAchievementsProvider";
    using TListener = dtl::delegate<void(EAchievement)>;

    // Counts the single-player achievements and makes both GUI lists; the
    // game's singleton registers them, a second provider (reading a settings
    // file apart) passes false and leaves the registry to it.
    explicit CAchievementsProvider(bool registerLists = true);
    // Detaches from the front end, unregisters and deletes both lists.
    ~CAchievementsProvider() override;
    CAchievementsProvider(const CAchievementsProvider&) = delete;
    CAchievementsProvider& operator=(const CAchievementsProvider&) = delete;

    // The running front end's services, none owned: the triggers
    // "ResetAchievements" and "CheckLevelAchievements" go to `states` (the
    // previous state manager's are removed first), "max_level_completed" is
    // read from `settings`, the row texts come through `translate` in the
    // font family `languages` gives the current language. Any may be null;
    // what needs it then does nothing or reads as empty (European fonts).
    void Attach(gui::CStateManager* states, gui::CSettings* settings, gui::CTranslate* translate,
                const CLanguagesList* languages = nullptr);

    // Unlocks it: listeners in the order added, then the stamp; the sixth
    // beret of 3..8 unlocks 9 after it. Nothing in the lite edition, for a
    // number out of range or one already unlocked.
    void AchievementReached(uint32_t achievement);
    bool IsUnlocked(uint32_t achievement) const {
        return achievement < eAchievementCount && mUnlocked[achievement];
    }

    // The first row whose title key matches, ignoring case; -1 when none.
    static EAchievement GetAchievementByName(const TStr& name);
    // "" (or an empty file id) past 51.
    static const char* GetAchievementName(uint32_t achievement);
    static resFileId GetAchievementIconSmall(uint32_t achievement);
    static resFileId GetAchievementIconWhite(uint32_t achievement);
    static resFileId GetAchievementIconBig(uint32_t achievement);

    // Translated title and description on two lines (the European font kind
    // switches the second line to font 6); valid until the next call.
    const char* GetStatText(uint32_t achievement) const;

    void AddAchievementUnlockedDelegate(const TListener& listener);
    // Removes every listener equal to it.
    void RemoveAchievementUnlockedDelegate(const TListener& listener);

    // Clears every flag; the stamp stays.
    void ResetAchievements();
    // Unlocks 10, 11 and 12 by "max_level_completed" above 2, 7 and 12.
    void CheckLevelAchievements();

    uint32_t GetSinglePlayerCount() const { return mSinglePlayerCount; }
    int32_t GetStamp() const { return mTimeStamp; }

    TStr GetId() const override;
    // Keeps element 1 of the argument as the key when it is an identifier.
    void CreateQuery(gui::CGameDataQuery* query, res::CResLock description) override;
    const char* QueryString(const gui::CGameDataQuery*) const override { return ""; }
    // {"achievements": [52 unsigned flags]}.
    void Serialize(res::EditResRef& dictionary) override;
    // Sets the flags the array holds non-zero numbers for (never clears one);
    // false, with nothing changed, when "achievements" is missing or no
    // array. In the lite edition clears every flag.
    bool UnSerialize(const res::CResLock& dictionary, float version) override;

private:
    void Detach();

    bool mUnlocked[eAchievementCount] = {};
    mutable std::string mText;
    uint32_t mSinglePlayerCount = 0;
    std::vector<TListener> mListeners;
    CAchievementsStatsProvider* mLists[2] = {nullptr, nullptr};
    gui::CStateManager* mStates = nullptr;
    gui::CSettings* mSettings = nullptr;
    gui::CTranslate* mTranslate = nullptr;
    const CLanguagesList* mLanguages = nullptr;
};

}  // namespace GR4
}  // namespace vdl
