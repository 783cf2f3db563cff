/*
 * Serves constant row arrays through the GUI's provider interfaces and enters the provider objects
 * in the GUI's registries by name. Getters that take an index check it before reading an array and
 * answer one past the end with a neutral value, such as an empty text or a zero width. Row counts
 * come from the array sizes, so adding a row needs no other edit here. The registries are handed
 * addresses of CDemoProviders' own members, so that object has to unregister before it dies.
 */
#include "CDemoProviders.h"

#include "VdlExt/gui/CTableView.h"

namespace vdl {
namespace driver {

krt::StaticHashString<krt::CHStrMgrNS> gDemoScoresName("scores");
krt::StaticHashString<krt::CHStrMgrNS> gDemoStatsName("demostats");
krt::StaticHashString<krt::CHStrMgrNS> gDemoLevelsName("levels");
krt::StaticHashString<krt::CHStrMgrNS> gDemoTracksName("tracks");

namespace {

// The title row, then one row per score: player, points, the button.
const char* const kScoreCells[][CDemoScoresTable::kColumns] = {
    {"scores.player", "scores.points", ""},
    {"Ana", "12400", "replay"},
    {"Bruno", "9850", "replay"},
    {"Chloé", "7300", "replay"},
    {"Dmitri", "5120", "replay"},
    {"Emma", "3900", "replay"},
    {"Farid", "2210", "replay"},
    {"Greta", "980", "replay"},
};
// Comes to 8: the title row and seven scores.
constexpr uint32_t kScoreRows = uint32_t(sizeof kScoreCells / sizeof kScoreCells[0]);
// The points column is fixed; the others are measured.
constexpr uint32_t kScoreWidths[CDemoScoresTable::kColumns] = {0, 96, 0};

// A null icon is allowed and reaches the caller as an empty resFileId.
struct TStatRow {
    const char* text;
    const char* value;  // null: a title row
    const char* icon;
};
const TStatRow kStatRows[] = {
    {"stats.combat", nullptr, nullptr},
    {"stats.kills", "42", "gui/tex/logo.bin"},
    {"stats.accuracy", "68 %", "gui/tex/button.bin"},
    {"stats.headshots", "7", "gui/tex/logo.bin"},
    {"stats.progress", nullptr, nullptr},
    {"stats.levels", "3 / 6", "gui/tex/button.bin"},
    {"stats.time", "1:23:45", "gui/tex/logo.bin"},
    {"stats.secrets", "2", "gui/tex/button.bin"},
};
constexpr uint32_t kStatCount = uint32_t(sizeof kStatRows / sizeof kStatRows[0]);

const CDemoList::TRow kLevelRows[] = {
    {"level.docks", "gui/tex/logo.bin", false},   {"level.warehouse", "gui/tex/button.bin", false},
    {"level.station", "gui/tex/logo.bin", false}, {"level.tower", "gui/tex/button.bin", false},
    {"level.tunnels", "gui/tex/logo.bin", false}, {"level.roof", "gui/tex/button.bin", false},
};
// The chooser's music tracks; the middle one is locked until earned, so that
// the chooser steps over it either way.
const CDemoList::TRow kTrackRows[] = {
    {"track.calm", nullptr, false}, {"track.retro", nullptr, true}, {"track.action", nullptr, false}};

}  // namespace

uint32_t CDemoScoresTable::GetRowCount() { return kScoreRows; }

// Column 1 gives 96. Columns 0 and 2 give 0, which stands for measured, and so does a column past
// the end.
uint32_t CDemoScoresTable::GetColumnWidth(uint32_t column) {
    return column < kColumns ? kScoreWidths[column] : 0;
}

gui::EColumnType CDemoScoresTable::GetColumnType(uint32_t column) {
    return column == kButtonColumn ? gui::COLUMN_BUTTON : gui::COLUMN_TEXT;
}

gui::ETextAlignment CDemoScoresTable::GetColumnAlignment(uint32_t column) {
    return column == 1 ? gui::eTextAlignRight : column == kButtonColumn ? gui::eTextAlignCenter : gui::eTextAlignLeft;
}

// Row 0 is the title, so scores start at row 1: (1, 1) gives "12400", while (8, 0) is past the end
// and gives "".
const char* CDemoScoresTable::GetCellText(uint32_t row, uint32_t column) {
    return row < kScoreRows && column < kColumns ? kScoreCells[row][column] : "";
}

uint32_t CDemoStats::GetStatCount() { return kStatCount; }

const char* CDemoStats::GetStatText(uint32_t row) { return row < kStatCount ? kStatRows[row].text : ""; }

resFileId CDemoStats::GetStatIcon(uint32_t row) {
    return row < kStatCount && kStatRows[row].icon != nullptr ? resFileId(kStatRows[row].icon) : resFileId();
}

// True for rows 0 and 4. A row past the end is no title, although GetStatValue returns null for it
// too.
bool CDemoStats::GetStatTitle(uint32_t row) { return row < kStatCount && kStatRows[row].value == nullptr; }

const char* CDemoStats::GetStatValue(uint32_t row) { return row < kStatCount ? kStatRows[row].value : nullptr; }

resFileId CDemoList::GetIcon(uint32_t row) {
    return row < mCount && mRows[row].icon != nullptr ? resFileId(mRows[row].icon) : resFileId();
}

// The counts, 6 and 3, are taken here because CDemoList keeps only a pointer, from which sizeof
// could not tell the length.
CDemoProviders::CDemoProviders()
    : mLevels(kLevelRows, uint32_t(sizeof kLevelRows / sizeof kLevelRows[0])),
      mTracks(kTrackRows, uint32_t(sizeof kTrackRows / sizeof kTrackRows[0])) {}

// The flag makes a repeated call harmless; after Unregister the names can be registered again.
void CDemoProviders::Register() {
    if (mRegistered) return;
    gui::CTableView::RegisterProvider(gDemoScoresName, &mScores);
    gui::RegisterStatsProvider(gDemoStatsName, &mStats);
    gui::IListProvider::Register(gDemoLevelsName, &mLevels);
    gui::IListProvider::Register(gDemoTracksName, &mTracks);
    mRegistered = true;
}

// CDemoScene::End calls this before the destructor does, so the second call has to find the flag
// cleared.
void CDemoProviders::Unregister() {
    if (!mRegistered) return;
    mRegistered = false;
    gui::IListProvider::Unregister(gDemoTracksName);
    gui::IListProvider::Unregister(gDemoLevelsName);
    gui::UnregisterStatsProvider(gDemoStatsName);
    gui::CTableView::UnregisterProvider(gDemoScoresName);
}

}  // namespace driver
}  // namespace vdl
