// Module-wide state of the news module: one instance per process, main thread
// only. The interface (QXMTX_Main.cpp) owns it; the controller, the request
// builder, the answer handlers and the telemetry code read and write it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QXMTX_Main.h"
#include "QXMTX_Records.h"

class QXMTX_Controller;
class QXMTX_UserInfo;
class MTX_Module;

namespace qxmtx {

struct TMtxGlobals {
    std::vector<MTX_EventHandler> callbacks;
    bool callbacksCreated = false;
    std::vector<MTX_Module*> modules;

    std::unique_ptr<QXMTX_Controller> controller;
    std::unique_ptr<QXMTX_UserInfo> userInfo;

    std::string serverEnvironment;
    // A news service is configured (the "MTXDirectorHost" bundle key): without
    // one no request is sent; each fails at once, without a warning.
    bool serviceConfigured = true;
    std::string m2uServer, userServer, productServer, trackingServer, directorServer, akamaiAddr,
        briskoServerAddr;
    std::string connectionType = "N";

    // Parameters an MTX_ call hands to the request builder; cleared after each build.
    struct TRequestParams {
        std::string params;
        std::string fileURL;
        std::string itemIdentifier;
        bool hasItemIdentifier = false;
        int32_t moduleId = 0;
        int32_t moduleState = 0;
        std::string paramDictJson;
    } requestParams;

    bool debugEnabled = false;
    int32_t cacheTime = 3600;  // seconds
    bool forcePosting = false;
    bool downloadingAsset = false;
    bool timerForceStopped = false;
    bool iamToShow = false;
    bool requiredToShowAlert = false;
    std::unique_ptr<vdl::sal::app::iPhone::CAlertView> iamView;
    bool appMinimized = false;
    bool showingMoreGames = false;
    bool storeAvailable = false;
    bool storeChecked = false;

    int32_t bannerType = 0, tickerType = 0, maxTickers = 0, messageType = 0;
    std::string bannerLangCode, tickersLangCode;
    // Each kind's language as its latest call gave it, sent with its request
    // however late the request is built (requests wait for the user id).
    std::string bannerRequestLang, tickersRequestLang, messageRequestLang;
    bool hasBannerLang = false, hasTickersLang = false;
    double bannersUpdatedTime = -1.0, tickersUpdatedTime = -1.0;  // engine seconds; -1 none
    std::unique_ptr<QXMTX_Banner> mainBanner;
    std::unique_ptr<QXMTX_TickerList> tickersList;
    std::string tempDevToken;

    // Telemetry.
    std::string sessionId;
    int32_t stepNum = 0;
    int32_t eventsToPost = 100;
    int32_t lastEventTypeId = 0;
    std::vector<int32_t> eventsOrder;
    double lastEventsSentTime = -1.0;  // engine seconds; -1 none
    double appStartTime = 0.0;         // engine seconds
    bool firstEventLogged = false;

    host::TWallClock wallClock = nullptr;
    host::TFreeSpace freeSpace = nullptr;
    host::TNetworkClass networkClass = nullptr;
    host::TEntropy entropy = nullptr;

    std::string serverAddressText;  // MTX_GetServerAddress's answer
};

extern TMtxGlobals gMtx;

// Lazy start: creates and starts the controller, or starts its timer.
void CheckMTXController();
// The user record, created fresh when none was loaded.
QXMTX_UserInfo& CheckMTXUserInfo();

// Persistence of the user record ("ovratracking" in the Documents folder).
bool SaveProductsData();
void LoadProductsData();
std::string DocumentsPath(const std::string& name);

// Device stand-ins.
std::string HardwareModel();
std::string SystemName();
std::string SystemVersion();
// The installation's identifier, from "mtxdeviceid" in Documents (made and
// written there when it holds none).
std::string UniqueDeviceIdentifier();
// The identifier a device-id file holds: 36 characters of hexadecimal digits
// with dashes at 8, 13, 18 and 23, the whole file; "" for anything else.
std::string ReadDeviceIdFile(const std::string& path);
uint64_t MeasureFreeSpace();
std::string CarrierName();
std::string TimeZoneAbbreviation();

// Bundle keys of the host settings.
const char* BundleText(const char* key);
bool BundleBool(const char* key);

}  // namespace qxmtx
