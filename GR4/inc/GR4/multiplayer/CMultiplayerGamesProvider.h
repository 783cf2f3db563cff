// A two-column table of the games a service browser finds ("Game Name",
// "Players"), registered as "MultiplayerGames" and kept current from the
// browser's found and lost results. The found-games table (CHostsList) is
// the one the menus show; this simpler table serves tools. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/ITableProvider.h"
#include "krt/net/krtNetServiceBrowser.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CMultiplayerGamesProvider : public gui::ITableProvider {
public:
    static constexpr const char* kTableName = "MultiplayerGames";
    // Changes a row keeps its id for: its name and id are read again.
    static constexpr int32_t kServiceChanged = 2;

    struct TInfoData {
        krt::HashString<krt::CHStrMgrNS> name;
        // Second column; left empty.
        char playersText[64] = {};
        krtNetInt64 id;
    };

    // Registers the table; with a live browser, listens to it and lists the
    // services it already found.
    explicit CMultiplayerGamesProvider(const krtNetServiceBrowser& browser);
    // Stops listening and unregisters the table.
    ~CMultiplayerGamesProvider() override;
    CMultiplayerGamesProvider(const CMultiplayerGamesProvider&) = delete;
    CMultiplayerGamesProvider& operator=(const CMultiplayerGamesProvider&) = delete;

    // 0 found: a row; 1 lost: the row of that id goes; kServiceChanged: the
    // row of that id is read again. Anything else, or an unknown id,
    // changes nothing.
    void BrowserResults(krtNetServiceBrowser& browser, krtNetServiceDesc* service,
                        krtNetServiceBrowser::EResult result);
    const std::vector<TInfoData>& GetRows() const { return mRows; }

    uint32_t GetColumnCount() override { return 2; }
    uint32_t GetRowCount() override { return uint32_t(mRows.size()) + 1u; }
    int32_t GetTimeStamp() override { return mTimeStamp; }
    uint32_t GetTitleRows() override { return 1; }
    uint32_t GetColumnWidth(uint32_t column) override;
    const char* GetCellText(uint32_t row, uint32_t column) override;

private:
    static void FillInfoData(TInfoData& row, const krtNetServiceDesc& service);
    krtNetServiceBrowser::TResultListener Listener();
    void Touch();

    krtNetServiceBrowser mBrowser;
    std::vector<TInfoData> mRows;
    int32_t mTimeStamp = 0;
};

}  // namespace GR4
}  // namespace vdl
