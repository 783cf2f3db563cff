/*
 * Decides which achievements are unlocked, tells listeners about each new unlock and presents the
 * result to the GUI as two lists. An unlock passes through AchievementReached, called from outside
 * or by the campaign check, which sets the flag, runs the listeners and then takes a new stamp.
 * The list objects keep no progress themselves: they turn a row into an achievement number and ask
 * the provider. That number indexes the table, the flags and the saved array alike, so their order
 * must agree. Triggers, row texts and the campaign check do nothing useful until Attach has
 * supplied the services they use.
 */
#include "progress/CAchievementsProvider.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "data/CFonts.h"
#include "data/CLanguagesList.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CStatsView.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "krt/time/Clock.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace vdl {
namespace GR4 {

// Every description key is the title key after "Desc".
#define VDL_ACH(number, cat, level, title) TAchievement(number, eCat##cat, eLevel##level, title, "Desc" title)

// Lookups go by position and do not check mNumber, so the rows must stay in enumerator order.
// Saved flags are positional too: a row inserted in the middle would shift the meaning of every
// later flag in existing files. The macro turns SP_Red, Beret, Bronze into eCatBeret and
// eLevelBronze, with "DescRedx_Bron_Bere" as its description key.
const TAchievement gAchievementDescription[eAchievementCount] = {
    VDL_ACH(SP_GoodMemory, Campaign, Bronze, "Good_Bron_Camp"),
    VDL_ACH(SP_MasterOfDestruction, Technical, Bronze, "Mast_Bron_Tech"),
    VDL_ACH(SP_DeathFromAbove, Weapons, Gold, "Death_Gold_Weap"),
    VDL_ACH(SP_Red, Beret, Bronze, "Redx_Bron_Bere"),
    VDL_ACH(SP_Orange, Beret, Bronze, "Oran_Bron_Bere"),
    VDL_ACH(SP_Yellow, Beret, Bronze, "Yell_Bron_Bere"),
    VDL_ACH(SP_Pink, Beret, Silver, "Pink_Silv_Bere"),
    VDL_ACH(SP_Green, Beret, Bronze, "Gree_Bron_Bere"),
    VDL_ACH(SP_Blue, Beret, Bronze, "Blue_Bron_Bere"),
    VDL_ACH(SP_Rainbow, Beret, Gold, "Rain_Gold_Bere"),
    VDL_ACH(SP_JungleCampaign, Campaign, Bronze, "Jung_Bron_Camp"),
    VDL_ACH(SP_SnowyCampaign, Campaign, Bronze, "Snow_Bron_Camp"),
    // Its key says gold; its medal (and so its icons) is bronze.
    VDL_ACH(SP_DesertCampaign, Campaign, Bronze, "Dese_Gold_Camp"),
    VDL_ACH(SP_OneManArmy, Kills, Silver, "Onex_Silv_Kill"),
    VDL_ACH(SP_TripleDynamite, Kills, Silver, "Trip_Silv_Kill"),
    VDL_ACH(SP_RocketBoy, Kills, Bronze, "Rock_Bron_Kill"),
    VDL_ACH(SP_Stampide, Kills, Bronze, "Stam_Bron_Kill"),
    VDL_ACH(SP_HackAndSlash, Rogue, Silver, "Hack_Silv_Rogu"),
    VDL_ACH(SP_Bullseye, Technical, Silver, "Bull_Silv_Tech"),
    VDL_ACH(SP_IronMan, Resist, Silver, "Iron_Silv_Resi"),
    VDL_ACH(SP_TakeNoPrisoners, Kills, Bronze, "Take_Bron_Kill"),
    VDL_ACH(SP_Extintion, Kills, Gold, "Exti_Gold_Kill"),
    VDL_ACH(SP_Marksman, Technical, Silver, "Mark_Silv_Tech"),
    VDL_ACH(SP_ShootEmUp, Technical, Bronze, "Shoo_Bron_Tech"),
    VDL_ACH(SP_LuckyStrike, Technical, Bronze, "Luck_Bron_Tech"),
    VDL_ACH(SP_Hangman, Rogue, Bronze, "Hang_Bron_Rogu"),
    VDL_ACH(SP_RocketHunter, Technical, Gold, "Rock_Gold_Tech"),
    VDL_ACH(SP_Untouchable, Resist, Gold, "Unto_Gold_Resi"),
    VDL_ACH(SP_DieHard, Resist, Bronze, "Diex_Bron_Resi"),
    VDL_ACH(SP_Cowboy, Cowboy, Silver, "Cowb_Silv_Cowb"),
    VDL_ACH(SP_Rush, Kills, Silver, "Rush_Silv_Kill"),
    VDL_ACH(SP_ItsYours, Weapons, Bronze, "Itsy_Bron_Weap"),
    VDL_ACH(SP_GiveMeAHand, Weapons, Bronze, "Give_Bron_Weap"),
    VDL_ACH(SP_Lost, Kills, Bronze, "Lost_Bron_Kill"),
    VDL_ACH(MP_Rookie, Resist, Bronze, "Rook_Bron_Resi"),
    VDL_ACH(MP_Legendary, Rogue, Gold, "Lege_Gold_Rogu"),
    VDL_ACH(MP_Teamwork, Campaign, Bronze, "Team_Bron_Camp"),
    VDL_ACH(MP_TheBest, Campaign, Bronze, "Thex_Bron_Camp"),
    VDL_ACH(MP_RisingCareer, Campaign, Bronze, "Risi_Bron_Camp"),
    VDL_ACH(MP_WinningTheWar, Campaign, Bronze, "Winn_Bron_Camp"),
    VDL_ACH(MP_Desperado, Cowboy, Silver, "Desp_Silv_Cowb"),
    VDL_ACH(MP_Ninja, Rogue, Silver, "Ninj_Silv_Rogu"),
    VDL_ACH(MP_Pirate, Weapons, Silver, "Pira_Silv_Weap"),
    VDL_ACH(MP_15MinOfFame, Campaign, Bronze, "15xx_Bron_Camp"),
    VDL_ACH(MP_RockNRoll, Weapons, Bronze, "Rock_Bron_Weap"),
    VDL_ACH(MP_TriggerHappy, Weapons, Bronze, "Trig_Bron_Weap"),
    VDL_ACH(MP_EliteAssault, Weapons, Bronze, "Elit_Bron_Weap"),
    VDL_ACH(MP_Scavenger, Weapons, Bronze, "Scav_Bron_Weap"),
    VDL_ACH(MP_HardTarget, Kills, Bronze, "Hard_Bron_Kill"),
    VDL_ACH(MP_Boom, Kills, Bronze, "Boom_Bron_Kill"),
    VDL_ACH(MP_NoMercy, Technical, Bronze, "Noxx_Bron_Tech"),
    VDL_ACH(MP_Cuthead, Technical, Silver, "Cuth_Silv_Tech"),
};

#undef VDL_ACH

// Indexed by EAchievementCat. The words are pasted into icon file names, so renaming one changes
// which file is looked up.
const char* const sAchievementCategories[8] = {"Campaign", "Technical", "Weapons", "Beret",
                                               "Kills",    "Rogue",     "Resist",  "Cowboy"};
// Indexed by EAchievementLevel and pasted into icon paths in the same way.
const char* const sAchievementLevels[3] = {"Bronze", "Silver", "Gold"};

namespace {

// The enumerators' names, for counting the single-player rows.
const char* const kAchievementEnumNames[eAchievementCount] = {
    "SP_GoodMemory",   "SP_MasterOfDestruction", "SP_DeathFromAbove", "SP_Red",           "SP_Orange",
    "SP_Yellow",       "SP_Pink",                "SP_Green",          "SP_Blue",          "SP_Rainbow",
    "SP_JungleCampaign", "SP_SnowyCampaign",     "SP_DesertCampaign", "SP_OneManArmy",    "SP_TripleDynamite",
    "SP_RocketBoy",    "SP_Stampide",            "SP_HackAndSlash",   "SP_Bullseye",      "SP_IronMan",
    "SP_TakeNoPrisoners", "SP_Extintion",        "SP_Marksman",       "SP_ShootEmUp",     "SP_LuckyStrike",
    "SP_Hangman",      "SP_RocketHunter",        "SP_Untouchable",    "SP_DieHard",       "SP_Cowboy",
    "SP_Rush",         "SP_ItsYours",            "SP_GiveMeAHand",    "SP_Lost",          "MP_Rookie",
    "MP_Legendary",    "MP_Teamwork",            "MP_TheBest",        "MP_RisingCareer",  "MP_WinningTheWar",
    "MP_Desperado",    "MP_Ninja",               "MP_Pirate",         "MP_15MinOfFame",   "MP_RockNRoll",
    "MP_TriggerHappy", "MP_EliteAssault",        "MP_Scavenger",      "MP_HardTarget",    "MP_Boom",
    "MP_NoMercy",      "MP_Cuthead",
};

// Index 0 is the single-player list and index 1 the multiplayer one, matching the flag the
// constructor gives each list.
const char* const kListNames[2] = {"achievements_sp", "achievements_mp"};
// Attach and Detach both use these constants, so a trigger is removed under the very name it was
// added with.
const char* const kResetTrigger = "ResetAchievements";
const char* const kCheckTrigger = "CheckLevelAchievements";

// The pattern must hold two %s when withLevel is true and one when it is false, since snprintf
// takes its arguments on trust. SP_Red with the small pattern gives
// "gui/tex/GR4_Ach_Beret_Bronze_small.tex".
resFileId IconFile(const char* pattern, uint32_t achievement, bool withLevel) {
    if (achievement >= uint32_t(eAchievementCount)) return resFileId();
    const TAchievement& row = gAchievementDescription[achievement];
    char path[256];
    if (withLevel) {
        std::snprintf(path, sizeof(path), pattern, sAchievementCategories[row.mCategory],
                      sAchievementLevels[row.mLevel]);
    } else {
        std::snprintf(path, sizeof(path), pattern, sAchievementCategories[row.mCategory]);
    }
    return resFileId(path);
}

}  // namespace

// Works because the multiplayer achievements follow all the single-player ones: multiplayer row 0
// becomes 0 + 34, which is MP_Rookie. The row is not checked here; the provider's methods reject
// numbers past the table.
uint32_t CAchievementsStatsProvider::Achievement(uint32_t row) const {
    return mMultiplayer ? row + mOwner.GetSinglePlayerCount() : row;
}

// 34 rows for single-player, 52 - 34 = 18 for multiplayer.
uint32_t CAchievementsStatsProvider::GetStatCount() {
    const uint32_t single = mOwner.GetSinglePlayerCount();
    return mMultiplayer ? uint32_t(eAchievementCount) - single : single;
}

// Both lists share the provider's one text buffer, so asking either list for a text invalidates
// the last one returned by the other.
const char* CAchievementsStatsProvider::GetStatText(uint32_t row) { return mOwner.GetStatText(Achievement(row)); }

// One stamp serves both lists, so an unlock in one half also moves the stamp of the other.
int32_t CAchievementsStatsProvider::GetTimeStamp() { return mOwner.GetStamp(); }

// The icon is the same whether locked or not; GetIconColor makes the difference visible.
resFileId CAchievementsStatsProvider::GetStatIcon(uint32_t row) {
    return CAchievementsProvider::GetAchievementIconSmall(Achievement(row));
}

// Opaque black when unlocked, mid grey when locked or out of range.
gal::TColor CAchievementsStatsProvider::GetStatColor(uint32_t row) {
    return mOwner.IsUnlocked(Achievement(row)) ? gal::TColor(0.0f, 0.0f, 0.0f, 1.0f)
                                               : gal::TColor(0.5f, 0.5f, 0.5f, 1.0f);
}

// The colour stays white and the alpha alone drops to 0.3 for a locked achievement.
gal::TColor CAchievementsStatsProvider::GetIconColor(uint32_t row) {
    return mOwner.IsUnlocked(Achievement(row)) ? gal::TColor(1.0f, 1.0f, 1.0f, 1.0f)
                                               : gal::TColor(1.0f, 1.0f, 1.0f, 0.3f);
}

// The count is finished before the lists are made and registered, because their row numbers and
// sizes depend on it.
CAchievementsProvider::CAchievementsProvider(bool registerLists) {
    for (const char* name : kAchievementEnumNames) {
        if (strncasecmp(name, "SP_", 3) == 0) ++mSinglePlayerCount;
    }
    for (int i = 0; i < 2; ++i) {
        // Each list keeps a reference to this provider, which is why the provider owns them and
        // deletes them itself.
        mLists[i] = new CAchievementsStatsProvider(*this, i == 1);
        if (registerLists) gui::CStatsView::RegisterProvider(gui::IStatsProvider::TStr(kListNames[i]), mLists[i]);
    }
}

// The triggers go first because they are bound to this object; each list then leaves the registry
// before it is deleted, so no registered name is left pointing at freed memory.
CAchievementsProvider::~CAchievementsProvider() {
    Detach();
    for (int i = 0; i < 2; ++i) {
        const gui::IStatsProvider::TStr name(kListNames[i]);
        // Another provider may have taken the name since; leave it.
        if (gui::FindStatsProvider(name) == mLists[i]) gui::CStatsView::UnregisterProvider(name);
        delete mLists[i];
        mLists[i] = nullptr;
    }
}

// May be called again to switch services: the old triggers are removed before the new pointers are
// stored. Progress is not checked here; that waits for the "CheckLevelAchievements" trigger or a
// direct call.
void CAchievementsProvider::Attach(gui::CStateManager* states, gui::CSettings* settings, gui::CTranslate* translate,
                                   const CLanguagesList* languages) {
    Detach();
    mStates = states;
    mSettings = settings;
    mTranslate = translate;
    mLanguages = languages;
    if (mStates != nullptr) {
        // The trigger holds a pointer to this object, so it must be removed before the provider
        // goes away; the destructor does that through Detach.
        mStates->AddTrigger(TStr(kResetTrigger),
                            gui::CStateManager::TTrigger(this, &CAchievementsProvider::ResetAchievements));
        mStates->AddTrigger(TStr(kCheckTrigger),
                            gui::CStateManager::TTrigger(this, &CAchievementsProvider::CheckLevelAchievements));
    }
}

// Calls into the state manager, which must therefore still exist when this runs. Harmless when
// nothing is attached or when called twice, since mStates is null by then.
void CAchievementsProvider::Detach() {
    if (mStates != nullptr) {
        mStates->RemoveTrigger(TStr(kResetTrigger));
        mStates->RemoveTrigger(TStr(kCheckTrigger));
    }
    mStates = nullptr;
    mSettings = nullptr;
    mTranslate = nullptr;
}

// Calls itself at most one level deep: Rainbow is number 9, outside the range 3 to 8 that leads to
// the nested call.
void CAchievementsProvider::AchievementReached(uint32_t achievement) {
    if (gLiteVersion) return;
    if (achievement >= uint32_t(eAchievementCount) || mUnlocked[achievement]) return;
    // Set before the listeners run, so a listener that reports the same achievement again returns
    // at the check above instead of recursing.
    mUnlocked[achievement] = true;
    // By index: a listener may add or remove listeners.
    for (size_t i = 0; i < mListeners.size(); ++i) {
        // A copy, because a listener that changes mListeners may move or destroy the stored
        // element during its own call. The size is read again on each pass, so a listener added
        // meanwhile is also called for this unlock.
        const TListener listener = mListeners[i];
        listener(EAchievement(achievement));
    }
    // Taken after the listeners, so one that reads the stamp during its call still sees the
    // previous value.
    mTimeStamp = int32_t(krt::time::GetCurrentMili());
    if (achievement >= uint32_t(SP_Red) && achievement <= uint32_t(SP_Blue)) {
        bool all = true;
        // With 3 to 7 already set, unlocking Blue (8) finds all six true and goes on to Rainbow;
        // with any one missing, nothing more happens.
        for (uint32_t beret = SP_Red; beret <= uint32_t(SP_Blue); ++beret) all = all && mUnlocked[beret];
        if (all) AchievementReached(SP_Rainbow);
    }
}

// Compares the whole key, since beginnings repeat: "rock_bron_kill" gives SP_RocketBoy (15), while
// "Rock_Bron_Weap" gives MP_RockNRoll.
EAchievement CAchievementsProvider::GetAchievementByName(const TStr& name) {
    const char* text = name.GetText();
    for (const TAchievement& row : gAchievementDescription) {
        if (strcasecmp(row.mTitle, text) == 0) return row.mNumber;
    }
    return eAchievementNone;
}

// Returns the untranslated title key, the same text GetAchievementByName accepts.
const char* CAchievementsProvider::GetAchievementName(uint32_t achievement) {
    return achievement < uint32_t(eAchievementCount) ? gAchievementDescription[achievement].mTitle : "";
}

// Achievements that share both category and medal share this icon.
resFileId CAchievementsProvider::GetAchievementIconSmall(uint32_t achievement) {
    return IconFile(gIpadVersion ? "gui/tex/GR4_Ach_%s_%s_small_IPAD.tex" : "gui/tex/GR4_Ach_%s_%s_small.tex",
                    achievement, true);
}

// The pattern has one %s, hence the false: the medal plays no part, and all achievements of a
// category share the white icon.
resFileId CAchievementsProvider::GetAchievementIconWhite(uint32_t achievement) {
    return IconFile("sprites/GR4_Ach_%s_White.tex", achievement, false);
}

resFileId CAchievementsProvider::GetAchievementIconBig(uint32_t achievement) {
    return IconFile("sprites/GR4_Ach_%s_%s_Big.tex", achievement, true);
}

// The result points into mText, which each call rewrites, except in the early return, which gives
// a constant empty string.
const char* CAchievementsProvider::GetStatText(uint32_t achievement) const {
    mText.clear();
    if (achievement >= uint32_t(eAchievementCount) || mTranslate == nullptr) return "";
    const TAchievement& row = gAchievementDescription[achievement];
    // The default when no language list was attached.
    int32_t fontClass = FONT_EUROPEAN;
    if (mLanguages != nullptr) {
        fontClass = mLanguages->GetFontClass(mTranslate->GetCurrentLanguage());
    }
    // The literal is split because a hex escape takes every hex digit after it, and F and 6 are
    // both hex digits. Other font classes get a plain line break without the font code.
    const char* separator = fontClass == FONT_EUROPEAN ? "\n\xC2\xAC" "F6" : "\n";
    const char* title = mTranslate->Translate(row.mTitle);
    const char* description = mTranslate->Translate(row.mDescription);
    // A missing translation leaves its line blank, but the separator is still added, so the text
    // keeps its two-line shape.
    if (title != nullptr && *title != 0) mText += title;
    mText += separator;
    if (description != nullptr && *description != 0) mText += description;
    return mText.c_str();
}

// Empty delegates are refused here, so the unlock loop can call each entry untested. Duplicates
// are kept and are called once per entry.
void CAchievementsProvider::AddAchievementUnlockedDelegate(const TListener& listener) {
    if (!listener.empty()) mListeners.push_back(listener);
}

// The remaining listeners keep their order, and with it the order in which they are told.
void CAchievementsProvider::RemoveAchievementUnlockedDelegate(const TListener& listener) {
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}

// Runs as a GUI trigger and also when the lite edition loads its settings. No listener is told,
// and an achievement cleared here can be reached again.
void CAchievementsProvider::ResetAchievements() { std::fill(std::begin(mUnlocked), std::end(mUnlocked), false); }

// Safe to run repeatedly, because achievements already unlocked are ignored by AchievementReached.
void CAchievementsProvider::CheckLevelAchievements() {
    if (mSettings == nullptr) return;
    const float stored = mSettings->GetTReal(TStr("max_level_completed"));
    // Converting a float outside the unsigned range is undefined, so it is clamped first: negative
    // values and NaN give 0, and 4294967040, the largest float below 2^32, or more gives the
    // maximum. Fractions are cut, so 7.9 counts as 7.
    const uint32_t completed = stored > 0.0f ? (stored >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(stored)) : 0u;
    // The tests are cumulative: 3 unlocks the jungle, 8 the snow as well, and 13 all three.
    if (completed > 2) AchievementReached(SP_JungleCampaign);
    if (completed > 7) AchievementReached(SP_SnowyCampaign);
    if (completed > 12) AchievementReached(SP_DesertCampaign);
}

CAchievementsProvider::TStr CAchievementsProvider::GetId() const { return TStr("achievement"); }

// An unsuitable description leaves the query exactly as it came in.
void CAchievementsProvider::CreateQuery(gui::CGameDataQuery* query, res::CResLock description) {
    if (query == nullptr || description.Type() != res::eArray || description.Size() < 2) return;
    const res::CResLock key = description[1u];
    if (key.Type() != res::eId) return;
    query->mKey = key.AsStrId(TStr());
    query->mKind = 0;
}

// Writes a flag for every achievement, locked ones too, since position is the only thing that
// tells them apart on reading.
void CAchievementsProvider::Serialize(res::EditResRef& dictionary) {
    res::EditResRef flags = dictionary.AddPair(TStr("achievements"), res::Array()).mVal;
    if (flags.IsNull()) return;
    for (bool unlocked : mUnlocked) flags.Add(static_cast<unsigned int>(unlocked ? 1u : 0u));
}

// Sets flags directly rather than through AchievementReached, so loading tells no listener and
// does not change the stamp.
bool CAchievementsProvider::UnSerialize(const res::CResLock& dictionary, float /*version*/) {
    if (gLiteVersion) {
        ResetAchievements();
        return true;
    }
    const res::CResLock flags = dictionary.DictFind(TStr("achievements"));
    if (flags.Type() != res::eArray) return false;
    // A shorter array leaves the remaining flags as they were; entries past the table are ignored.
    const uint32_t count = std::min<uint32_t>(flags.Size(), uint32_t(eAchievementCount));
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = flags[i];
        bool set = false;
        // Any numeric type is accepted; an element of another type counts as not set.
        switch (element.Type()) {
            case res::eUInt: set = element.AsUnsigned(0) != 0; break;
            case res::eInt: set = element.AsInt(0) != 0; break;
            case res::eFloat: set = element.AsFloat(0.0f) != 0.0f; break;
            default: break;
        }
        // Loading merges with what is already unlocked: [1, 0, 1] sets flags 0 and 2 and leaves
        // flag 1 alone.
        if (set) mUnlocked[i] = true;
    }
    return true;
}

}  // namespace GR4
}  // namespace vdl
