// What the Stats, Scores and Levels screens show of the player's progress,
// read from the front end's settings (the statistics of CStatsProvider and
// the campaign keys) and the level library's campaign at every call, so a
// win shows on the next frame. Registered by the front end while it runs:
// the stats list "player_stats" (career and multiplayer counters), the stats
// list "campaign_progress" (one row per campaign level: completed with its
// time, open, or locked) and the table "best_results" (a title row, then one
// row per campaign level: its name, times played, the time of its latest
// win). Texts the views translate are keys; values are formatted into
// buffers the next call of the same row overwrites. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VdlExt/gui/IStatsProvider.h"
#include "VdlExt/gui/ITableProvider.h"

namespace vdl {
namespace gui {
class CSettings;
class CTranslate;
}
namespace GR4 {

class CLevelLibrary;

// A campaign level's record in the settings: the level's name (its file's
// name, as the statistics key it), the times it was started and the ticks
// of its latest win (0: never won).
struct TLevelRecord {
    std::string mName;
    uint32_t mPlays = 0;
    uint32_t mWinTicks = 0;
    bool mLocked = false;
};

// The records of every campaign level in order; empty without settings.
std::vector<TLevelRecord> ReadLevelRecords(const gui::CSettings* settings, const CLevelLibrary& library);
// "m:ss" of logic ticks: the whole seconds of TICKS_PER_SECOND ticks each.
std::string FormatTicks(uint32_t ticks);

class CPlayerStatsList : public gui::IStatsProvider {
public:
    explicit CPlayerStatsList(const gui::CSettings* settings, const CLevelLibrary* library)
        : mSettings(settings), mLibrary(library) {}
    uint32_t GetStatCount() override;
    const char* GetStatText(uint32_t row) override;
    int32_t GetTimeStamp() override;
    bool GetStatTitle(uint32_t row) override;
    const char* GetStatValue(uint32_t row) override;

private:
    const gui::CSettings* mSettings;
    const CLevelLibrary* mLibrary;
    char mValue[32] = "";
};

// The values "Not yet won" and "Locked" come translated (the stats view
// translates the texts only); a null `translate` leaves their keys.
class CCampaignProgressList : public gui::IStatsProvider {
public:
    CCampaignProgressList(const gui::CSettings* settings, const CLevelLibrary* library, gui::CTranslate* translate)
        : mSettings(settings), mLibrary(library), mTranslate(translate) {}
    uint32_t GetStatCount() override;
    const char* GetStatText(uint32_t row) override;
    int32_t GetTimeStamp() override;
    const char* GetStatValue(uint32_t row) override;
    gal::TColor GetStatColor(uint32_t row) override;

private:
    const gui::CSettings* mSettings;
    const CLevelLibrary* mLibrary;
    gui::CTranslate* mTranslate;
    char mText[32] = "";
    std::string mValue;
};

class CBestResultsTable : public gui::ITableProvider {
public:
    static constexpr uint32_t kColumns = 3;
    explicit CBestResultsTable(const gui::CSettings* settings, const CLevelLibrary* library)
        : mSettings(settings), mLibrary(library) {}
    uint32_t GetColumnCount() override { return kColumns; }
    uint32_t GetRowCount() override;
    int32_t GetTimeStamp() override;
    uint32_t GetTitleRows() override { return 1; }
    uint32_t GetColumnWidth(uint32_t column) override;
    gui::ETextAlignment GetColumnAlignment(uint32_t column) override;
    const char* GetCellText(uint32_t row, uint32_t column) override;

private:
    const gui::CSettings* mSettings;
    const CLevelLibrary* mLibrary;
    std::string mCell;
};

}  // namespace GR4
}  // namespace vdl
