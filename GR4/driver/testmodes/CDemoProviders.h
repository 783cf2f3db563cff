// The demo screens' content from game code: the scores table ("scores", a
// title row, text columns and a button column whose cells raise "replay"),
// the statistics ("demostats", a title row and valued rows over two pages of
// the Stats screen), the levels ("levels", names and the package's pictures
// as icons) and the music tracks of the options' chooser ("tracks", the
// middle one locked). Texts are translation keys; the views translate them.
#pragma once

#include <cstdint>

#include "VdlExt/gui/IListProvider.h"
#include "VdlExt/gui/IStatsProvider.h"
#include "VdlExt/gui/ITableProvider.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace driver {

class CDemoScoresTable : public gui::ITableProvider {
public:
    static constexpr uint32_t kColumns = 3;
    static constexpr uint32_t kButtonColumn = 2;

    uint32_t GetColumnCount() override { return kColumns; }
    uint32_t GetRowCount() override;
    int32_t GetTimeStamp() override { return 1; }
    uint32_t GetTitleRows() override { return 1; }
    uint32_t GetColumnWidth(uint32_t column) override;
    gui::EColumnType GetColumnType(uint32_t column) override;
    gui::ETextAlignment GetColumnAlignment(uint32_t column) override;
    const char* GetCellText(uint32_t row, uint32_t column) override;
};

class CDemoStats : public gui::IStatsProvider {
public:
    uint32_t GetStatCount() override;
    const char* GetStatText(uint32_t row) override;
    int32_t GetTimeStamp() override { return 1; }
    resFileId GetStatIcon(uint32_t row) override;
    bool GetStatTitle(uint32_t row) override;
    const char* GetStatValue(uint32_t row) override;
};

// A fixed list of (text, icon, locked) rows; registered lists are the
// demo's, so OnUnregister leaves them alone.
class CDemoList : public gui::IListProvider {
public:
    struct TRow {
        const char* text;
        const char* icon;
        bool locked;
    };
    CDemoList(const TRow* rows, uint32_t count) : mRows(rows), mCount(count) {}
    uint32_t GetCount() override { return mCount; }
    int32_t GetTimeStamp() override { return 1; }
    const char* GetText(uint32_t row) override { return row < mCount ? mRows[row].text : ""; }
    resFileId GetIcon(uint32_t row) override;
    bool GetLocked(uint32_t row) override { return row < mCount && mRows[row].locked; }
    void OnUnregister() override {}

private:
    const TRow* mRows;
    uint32_t mCount;
};

// The names the demo's screens find them by.
extern krt::StaticHashString<krt::CHStrMgrNS> gDemoScoresName;
extern krt::StaticHashString<krt::CHStrMgrNS> gDemoStatsName;
extern krt::StaticHashString<krt::CHStrMgrNS> gDemoLevelsName;
extern krt::StaticHashString<krt::CHStrMgrNS> gDemoTracksName;

// The demo's providers under their names: registered at start and taken back
// at the end. The objects must outlive the screens that found them.
class CDemoProviders {
public:
    CDemoProviders();
    CDemoProviders(const CDemoProviders&) = delete;
    CDemoProviders& operator=(const CDemoProviders&) = delete;
    ~CDemoProviders() { Unregister(); }

    void Register();
    // Takes every provider back from its registry; a second call does nothing.
    void Unregister();

private:
    CDemoScoresTable mScores;
    CDemoStats mStats;
    CDemoList mLevels;
    CDemoList mTracks;
    bool mRegistered = false;
};

}  // namespace driver
}  // namespace vdl
