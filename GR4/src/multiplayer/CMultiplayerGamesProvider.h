// A two-column table of the games a service browser finds ("Game Name",
// "Players"), registered as "MultiplayerGames" and kept current from the
// browser's found and lost results. The found-games table (CHostsList) is
// the one the menus show; this simpler table serves tools. Main thread only.
#pragma once

#include <cstdint>

#include "multiplayer/CTitledRowsTable.h"
#include "krt/net/krtNetServiceBrowser.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

struct TMultiplayerGameRow {
    krt::HashString<krt::CHStrMgrCS> name;  // as found
    // Second column; left empty.
    char playersText[64] = {};
    krtNetInt64 id;
};

class CMultiplayerGamesProvider : public CTitledRowsTable<TMultiplayerGameRow> {
public:
    static constexpr const char* kTableName = "MultiplayerGames";
    // Changes a row keeps its id for: its name and id are read again.
    static constexpr int32_t kServiceChanged = 2;

    using TInfoData = TMultiplayerGameRow;

    // Registers the table; with a live browser, listens to it and lists the
    // services it already found.
    explicit CMultiplayerGamesProvider(const krtNetServiceBrowser& browser);
    // Stops listening; the table leaves the registry.
    ~CMultiplayerGamesProvider() override;

    // 0 found: a row; 1 lost: the row of that id goes; kServiceChanged: the
    // row of that id is read again. Anything else, or an unknown id,
    // changes nothing.
    void BrowserResults(krtNetServiceBrowser& browser, krtNetServiceDesc* service,
                        krtNetServiceBrowser::EResult result);

protected:
    const char* RowText(const TInfoData& row, uint32_t column) const override;

private:
    static void FillInfoData(TInfoData& row, const krtNetServiceDesc& service);
    krtNetServiceBrowser::TResultListener Listener();

    krtNetServiceBrowser mBrowser;
};

}  // namespace GR4
}  // namespace vdl
