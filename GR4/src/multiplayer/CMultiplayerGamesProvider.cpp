#include "GR4/multiplayer/CMultiplayerGamesProvider.h"

#include "VdlExt/gui/CTableView.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

CMultiplayerGamesProvider::CMultiplayerGamesProvider(const krtNetServiceBrowser& browser) : mBrowser(browser) {
    gui::CTableView::RegisterProvider(gui::CTableView::TName(kTableName), this);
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
        mBrowser.RemoveResultDelegate(Listener());
    }
    gui::CTableView::UnregisterProvider(gui::CTableView::TName(kTableName), this);
}

krtNetServiceBrowser::TResultListener CMultiplayerGamesProvider::Listener() {
    return krtNetServiceBrowser::TResultListener(this, &CMultiplayerGamesProvider::BrowserResults);
}

void CMultiplayerGamesProvider::Touch() { mTimeStamp = int32_t(krt::time::GetCurrentMili()); }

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
    if (result != krtNetServiceBrowser::eServiceLost && int32_t(result) != kServiceChanged) {
        return;
    }
    for (size_t index = 0; index < mRows.size(); ++index) {
        if (mRows[index].id != service->mServiceId) {
            continue;
        }
        if (result == krtNetServiceBrowser::eServiceLost) {
            mRows.erase(mRows.begin() + std::ptrdiff_t(index));
        } else {
            FillInfoData(mRows[index], *service);
        }
        Touch();
        return;
    }
}

uint32_t CMultiplayerGamesProvider::GetColumnWidth(uint32_t column) {
    return column == 0 ? 158u : column == 1 ? 181u : 40u;
}

const char* CMultiplayerGamesProvider::GetCellText(uint32_t row, uint32_t column) {
    if (row == 0) {
        return column == 0 ? "Game Name" : column == 1 ? "Players" : "";
    }
    if (row - 1 >= mRows.size()) {
        return "";
    }
    const TInfoData& info = mRows[row - 1];
    return column == 0 ? info.name.GetText() : column == 1 ? info.playersText : "";
}

}  // namespace GR4
}  // namespace vdl
