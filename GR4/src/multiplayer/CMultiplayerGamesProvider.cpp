/*
 * Mirrors the services of a network browser as table rows. The constructor lists what the browser
 * has already found, then BrowserResults adds, refills or removes one row per result. The service
 * id ties a result to its row, so a game can change its name and keep its place.
 */
#include "multiplayer/CMultiplayerGamesProvider.h"

namespace vdl {
namespace GR4 {

CMultiplayerGamesProvider::CMultiplayerGamesProvider(const krtNetServiceBrowser& browser)
    : CTitledRowsTable(kTableName, "Game Name", "Players"), mBrowser(browser) {
    if (mBrowser.IsOk()) {
        mBrowser.AddResultDelegate(Listener());
        for (const krtNetServiceDesc& service : mBrowser.ServicesFound()) {
            mRows.emplace_back();
            FillInfoData(mRows.back(), service);
        }
    }
    Touch();
}

CMultiplayerGamesProvider::~CMultiplayerGamesProvider() {
    if (mBrowser.IsOk()) {
        // The delegate holds a pointer to this object and must not outlive it.
        mBrowser.RemoveResultDelegate(Listener());
    }
}

krtNetServiceBrowser::TResultListener CMultiplayerGamesProvider::Listener() {
    return krtNetServiceBrowser::TResultListener(this, &CMultiplayerGamesProvider::BrowserResults);
}

// Leaves playersText alone, so a refill does not disturb the second column.
void CMultiplayerGamesProvider::FillInfoData(TInfoData& row, const krtNetServiceDesc& service) {
    row.name = service.mName;
    row.id = service.mServiceId;
}

void CMultiplayerGamesProvider::BrowserResults(krtNetServiceBrowser&, krtNetServiceDesc* service,
                                               krtNetServiceBrowser::EResult result) {
    if (service == nullptr) {
        return;
    }
    if (result == krtNetServiceBrowser::eServiceFound) {
        mRows.emplace_back();
        FillInfoData(mRows.back(), *service);
        Touch();
        return;
    }
    // kServiceChanged is compared as a number. Filtering here means that the final else below can
    // only be a change, not some other result.
    if (result != krtNetServiceBrowser::eServiceLost && int32_t(result) != kServiceChanged) {
        return;
    }
    const int32_t index = FindRow(service->mServiceId);
    if (index < 0) {
        return;
    }
    if (result == krtNetServiceBrowser::eServiceLost) {
        mRows.erase(mRows.begin() + index);
    } else {
        FillInfoData(mRows[size_t(index)], *service);
    }
    // Reached only when a row was removed or refilled; the early returns skip it.
    Touch();
}

const char* CMultiplayerGamesProvider::RowText(const TInfoData& row, uint32_t column) const {
    return column == 0 ? row.name.GetText() : row.playersText;
}

}  // namespace GR4
}  // namespace vdl
