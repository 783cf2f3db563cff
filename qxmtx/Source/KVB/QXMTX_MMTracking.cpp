/*
 * Sends the conversion ping and remembers in the host settings that it was answered. Each ping and
 * its connection live in one static list; the connection's final callback removes the ping and so
 * ends both. Since the flag is written only when an answer completes, a failed or cancelled ping
 * can be sent again later.
 */
#include "QXMTX_MMTracking.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QXMTX_Globals.h"
#include "QXMTX_UrlConnection.h"
#include "QXMTX_Util.h"
#include "sal/platform/CHostSettings.h"

namespace qxmtx {

namespace {

using vdl::sal::CHostSettings;

std::vector<std::unique_ptr<QXMTX_MMTracking::TPing>>& Pings() {
    static std::vector<std::unique_ptr<QXMTX_MMTracking::TPing>> pings;
    return pings;
}

// Declared ahead because TPing's callbacks call it, while its body destroys pings and so needs the
// complete type.
void EndPing(QXMTX_MMTracking::TPing* ping);

}  // namespace

struct QXMTX_MMTracking::TPing : IUrlConnectionDelegate {
    // Owned by the ping it reports to, so the two are destroyed together.
    std::unique_ptr<CUrlConnection> trackingConn;

    void OnResponse(long, const std::string&) override {}
    void OnData(const char*, size_t) override {}
    void OnFinish(long) override {
        DebugLog("Millennial Tracking: Done");
        CHostSettings& settings = CHostSettings::Get();
        settings.Set(CHostSettings::SECTION_DEFAULTS, DoneKey().c_str(), "true");
        if (!settings.Save(DocumentsPath("vdl_settings.txt").c_str())) {
            WarningLog("Millennial Tracking: the settings cannot be saved");
        }
        // Destroys this object, so it has to stay the last statement; the same holds in OnFail.
        EndPing(this);
    }
    void OnFail(const std::string& reason) override {
        DebugLog("Millennial Tracking: Failed: Error: %s", reason.c_str());
        EndPing(this);
    }
};

namespace {

void EndPing(QXMTX_MMTracking::TPing* ping) {
    auto& pings = Pings();
    pings.erase(std::remove_if(pings.begin(), pings.end(),
                               [ping](const std::unique_ptr<QXMTX_MMTracking::TPing>& p) { return p.get() == ping; }),
                pings.end());
}

}  // namespace

// Without a display name the key is just "_MMIRegister".
std::string QXMTX_MMTracking::DoneKey() {
    const char* name = CHostSettings::Get().Find(CHostSettings::SECTION_BUNDLE, "CFBundleDisplayName");
    return std::string(name != nullptr ? name : "") + "_MMIRegister";
}

bool QXMTX_MMTracking::IsDone() {
    const char* value = CHostSettings::Get().Find(CHostSettings::SECTION_DEFAULTS, DoneKey().c_str());
    return value != nullptr && (std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0);
}

bool QXMTX_MMTracking::startConversionTrackerWithGoalId(const std::string& goalId) {
    if (goalId.empty() || IsDone()) {
        return false;
    }
    const char* host = CHostSettings::Get().Find(CHostSettings::SECTION_BUNDLE, "MMConversionAddr");
    if (host == nullptr || *host == '\0') {
        return false;
    }
    TUrlRequest request;
    request.url = std::string(host) + "/handleConversion?goalid=" + EscapeQueryValue(goalId) +
                  "&auid=" + EscapeQueryValue(UniqueDeviceIdentifier());
    DebugLog("Millennial Tracking: URL: %s", UrlForLog(request.url).c_str());
    // Allocated on the heap so that the delegate pointer given to the connection stays valid when
    // the list takes the ping over or grows.
    auto ping = std::make_unique<TPing>();
    ping->trackingConn = CUrlConnection::Start(request, ping.get());
    if (!ping->trackingConn) {
        return false;
    }
    Pings().push_back(std::move(ping));
    return true;
}

size_t QXMTX_MMTracking::InFlight() { return Pings().size(); }

void QXMTX_MMTracking::CancelAll() { Pings().clear(); }

}  // namespace qxmtx
