/*
 * Builds the rows, values and colours of two stats lists and one table from the settings store and
 * the campaign's level list. Values are worked out again at each call through ReadCount, or
 * through ReadLevelRecords, which joins the level order with the stored per-level counters. Row n
 * of the progress list is level n, while the results table is shifted by one for its title row.
 * Formatted values live in a member buffer of their object, so use or copy one before asking the
 * same object for the next.
 */
#include "progress/CProgressScreens.h"

#include <cmath>
#include <cstdio>

#include "progress/CLevelLibrary.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"

namespace vdl {
namespace GR4 {

namespace {

using TKey = gui::CSettings::TStr;

// A missing store, NaN, infinity, zero and negative values all read as 0; the rest round to the
// nearest integer, so 2.6 gives 3.
uint32_t ReadCount(const gui::CSettings* settings, const char* key) {
    if (settings == nullptr) return 0;
    const float value = settings->GetTReal(TKey(key));
    return std::isfinite(value) && value > 0.0f ? uint32_t(std::lround(value)) : 0u;
}

int32_t StampOf(const gui::CSettings* settings) { return settings != nullptr ? settings->GetTimeStampValue() : 0; }

// Rows of the player's statistics: a title row has no key.
struct TStatRow {
    const char* mText;
    const char* mKey;  // null: a title row
    bool mPercent;
};
// The order here is the order on screen. An empty key is not a null one: null makes a title row,
// while "" marks the row whose value GetStatValue computes from the level records.
const TStatRow kStatRows[] = {
    {"stats.campaign", nullptr, false},
    {"stats.levels_done", "", false},
    {"stats.kills", "stat_sp_kills", false},
    {"stats.shots", "stat_sp_shoots", false},
    {"stats.accuracy", "stat_sp_accuracy", true},
    {"stats.headshots", "stat_sp_headshots", false},
    {"stats.deaths", "stat_sp_deaths", false},
    {"stats.multiplayer", nullptr, false},
    {"stats.mp_wins", "stat_mp_wins", false},
    {"stats.mp_losses", "stat_mp_loses", false},
    {"stats.mp_kills", "stat_mp_kills", false},
    {"stats.mp_deaths", "stat_mp_deaths", false},
};
constexpr uint32_t kStatRowCount = uint32_t(sizeof kStatRows / sizeof kStatRows[0]);

// "LEVEL_%02u" of a campaign index, as the levels list names it.
std::string LevelKey(uint32_t index) {
    char key[32];
    // The printed number is one-based: index 0 gives "LEVEL_01", index 11 gives "LEVEL_12".
    std::snprintf(key, sizeof key, "LEVEL_%02u", index + 1);
    return key;
}

}  // namespace

std::vector<TLevelRecord> ReadLevelRecords(const gui::CSettings* settings, const CLevelLibrary& library) {
    std::vector<TLevelRecord> records;
    if (settings == nullptr) return records;
    const CLevelLibrary::TLevels& levels = library.GetSingleLevels();
    for (uint32_t i = 0; i < levels.size(); ++i) {
        TLevelRecord record;
        // The statistics key a level by its first part's name.
        if (!levels[i].empty()) record.mName = levels[i].front().mName.GetText();
        // Both prefixes must stay equal to those CStatsProvider joins in GetStatNameLevelPlayCount
        // and GetStatNameLevelPlayTime, or the counts read as 0.
        record.mPlays = ReadCount(settings, ("stat_level_" + record.mName).c_str());
        record.mWinTicks = ReadCount(settings, ("stat_level_time_" + record.mName).c_str());
        // The library's bound lags a frame behind the settings; the store holds the truth.
        const uint32_t played = ReadCount(settings, "max_level_played");
        // The level at the bound is itself open: with 2 stored, indexes 0 to 2 are open and 3 is
        // locked. Index 0 can't be locked, since the bound is unsigned.
        record.mLocked = i > played;
        records.push_back(record);
    }
    return records;
}

// Part seconds are dropped and minutes don't roll over into hours. At a rate of 30, 3750 ticks are
// 125 seconds and give "2:05". A rate of zero or less is replaced by 1, so the division can't
// fail.
std::string FormatTicks(uint32_t ticks) {
    const uint32_t rate = TICKS_PER_SECOND > 0 ? uint32_t(TICKS_PER_SECOND) : 1u;
    const uint32_t seconds = ticks / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60u, seconds % 60u);
    return text;
}

uint32_t CPlayerStatsList::GetStatCount() { return kStatRowCount; }

const char* CPlayerStatsList::GetStatText(uint32_t row) { return row < kStatRowCount ? kStatRows[row].mText : ""; }

int32_t CPlayerStatsList::GetTimeStamp() { return StampOf(mSettings); }

bool CPlayerStatsList::GetStatTitle(uint32_t row) { return row < kStatRowCount && kStatRows[row].mKey == nullptr; }

// Null tells the caller that the row has no value: a title row or one past the end.
const char* CPlayerStatsList::GetStatValue(uint32_t row) {
    if (row >= kStatRowCount || kStatRows[row].mKey == nullptr) return nullptr;
    const TStatRow& stat = kStatRows[row];
    if (*stat.mKey == 0) {
        // Levels won of the campaign's levels.
        uint32_t won = 0, total = 0;
        // Without a library or settings there are no records and the row reads "0 / 0".
        if (mLibrary != nullptr) {
            for (const TLevelRecord& record : ReadLevelRecords(mSettings, *mLibrary)) {
                ++total;
                won += record.mWinTicks != 0 ? 1u : 0u;
            }
        }
        std::snprintf(mValue, sizeof mValue, "%u / %u", won, total);
    } else {
        std::snprintf(mValue, sizeof mValue, stat.mPercent ? "%u %%" : "%u", ReadCount(mSettings, stat.mKey));
    }
    return mValue;
}

uint32_t CCampaignProgressList::GetStatCount() {
    return mLibrary != nullptr ? uint32_t(mLibrary->GetSingleLevels().size()) : 0u;
}

const char* CCampaignProgressList::GetStatText(uint32_t row) {
    std::snprintf(mText, sizeof mText, "%s", LevelKey(row).c_str());
    return mText;
}

int32_t CCampaignProgressList::GetTimeStamp() { return StampOf(mSettings); }

const char* CCampaignProgressList::GetStatValue(uint32_t row) {
    if (mLibrary == nullptr) return nullptr;
    const std::vector<TLevelRecord> records = ReadLevelRecords(mSettings, *mLibrary);
    // GetStatCount asks the library alone, so without settings there are rows but no records; this
    // check catches them.
    if (row >= records.size()) return nullptr;
    const TLevelRecord& record = records[row];
    // A win time goes before the lock, so a level that was won shows its time even if it lies past
    // the bound.
    if (record.mWinTicks != 0) {
        mValue = FormatTicks(record.mWinTicks);
    } else {
        const char* key = record.mLocked ? "progress.locked" : "progress.open";
        mValue = mTranslate != nullptr ? mTranslate->Translate(key) : key;
    }
    return mValue.c_str();
}

// Tests in the same order as GetStatValue, so colour and text agree: won, then locked, then white
// for the rest.
gal::TColor CCampaignProgressList::GetStatColor(uint32_t row) {
    if (mLibrary != nullptr) {
        const std::vector<TLevelRecord> records = ReadLevelRecords(mSettings, *mLibrary);
        if (row < records.size() && records[row].mWinTicks != 0) return gal::TColor(1.0f, 0.8f, 0.0f, 1.0f);
        if (row < records.size() && records[row].mLocked) return gal::TColor(0.6f, 0.6f, 0.6f, 1.0f);
    }
    return gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

uint32_t CBestResultsTable::GetRowCount() {
    return 1u + (mLibrary != nullptr ? uint32_t(mLibrary->GetSingleLevels().size()) : 0u);
}

int32_t CBestResultsTable::GetTimeStamp() { return StampOf(mSettings); }

uint32_t CBestResultsTable::GetColumnWidth(uint32_t column) { return column == 0 ? 0u : 110u; }

gui::ETextAlignment CBestResultsTable::GetColumnAlignment(uint32_t column) {
    return column == 0 ? gui::eTextAlignLeft : gui::eTextAlignRight;
}

const char* CBestResultsTable::GetCellText(uint32_t row, uint32_t column) {
    static const char* const kTitles[kColumns] = {"scores.level", "scores.plays", "scores.win_time"};
    if (column >= kColumns) return "";
    // The title row must be handled before row - 1 is used below, as the unsigned subtraction
    // would wrap for row 0. Row 1 is record 0.
    if (row == 0) return kTitles[column];
    if (mLibrary == nullptr) return "";
    const std::vector<TLevelRecord> records = ReadLevelRecords(mSettings, *mLibrary);
    if (row - 1 >= records.size()) return "";
    const TLevelRecord& record = records[row - 1];
    if (column == 0) {
        mCell = LevelKey(row - 1);
    } else if (column == 1) {
        mCell = std::to_string(record.mPlays);
    } else {
        mCell = record.mWinTicks != 0 ? FormatTicks(record.mWinTicks) : "-";
    }
    return mCell.c_str();
}

}  // namespace GR4
}  // namespace vdl
