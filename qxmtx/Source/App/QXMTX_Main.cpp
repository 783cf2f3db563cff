/*
 * Implements the MTX_ calls a game makes, on top of the shared state in gMtx. A typical call makes
 * sure the controller exists, takes a request id, puts its arguments into gMtx and queues a state;
 * the id it returns ties the later event to the call. Calls whose answer is already held send the
 * event at once, before they return. MTX_Events_Send passes events to the registered handlers. The
 * code also loads and saves the user record, follows the app into background and foreground, and
 * tears everything down through host::Reset.
 */
#include "QXMTX_Main.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Module.h"
#include "QXMTX_StoreFront.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"
#include "sal/app/iPhone/textinput.h"

using nlohmann::json;

namespace qxmtx {

// host::Reset replaces the contents but not the object: references to gMtx stay good, while
// pointers into what it held do not.
TMtxGlobals gMtx;

namespace {

// SaveProductsData and LoadProductsData share this name; changing it would leave records already
// saved unread.
const char kArchiveName[] = "ovratracking";
const char kSdkVersion[] = "3.6.0";

// Dereferences without a test, so CheckMTXController must have run first.
QXMTX_Controller& Controller() { return *gMtx.controller; }

// The id of a call that queues its own request.
int32_t TakeRequestId() { return Controller().getNextRequestId(); }

// Queues the state, or the user-id request with the state to follow when the
// user id is not known yet and no user-id request is queued.
void QueueWithUserId(int32_t state, int32_t requestId) {
    QXMTX_Controller& controller = Controller();
    // An id of 0 or below counts as unknown. If a user-id request is already queued, the state is
    // queued itself instead of asking for the id twice.
    if (CheckMTXUserInfo().m_iQXUID <= 0 && !controller.isUIDReqInQ()) {
        // Holds the follow-up state just for the addState below, then goes back to 0 so that it
        // does not attach to a later user-id request.
        controller.iReturnState = state;
        controller.addState(MTX_STATE_USER_ID, requestId, true);
        controller.iReturnState = 0;
    } else {
        controller.addState(state, requestId, true);
    }
}

// long can be 64 bits wide, and a plain cast would turn 4294967297 into 1; callers refuse such a
// value instead.
bool FitsIn32Bits(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Writes the bytes as lower-case hex in groups of four: 01 02 03 04 05 becomes "<01020304 05>",
// and a length of 0 gives "<>".
std::string TokenDescription(const uint8_t* token, size_t length) {
    std::string text = "<";
    // Two digits and the terminating zero for one byte.
    char hex[3];
    for (size_t i = 0; i < length; ++i) {
        if (i > 0 && i % 4 == 0) {
            text += ' ';
        }
        std::snprintf(hex, sizeof hex, "%02x", token[i]);
        text += hex;
    }
    return text + ">";
}

// Only http and https links leave the game.
}  // namespace

// The reference lasts until LoadProductsData or host::Reset replaces the record, so don't keep it
// across those.
QXMTX_UserInfo& CheckMTXUserInfo() {
    if (!gMtx.userInfo) {
        gMtx.userInfo = std::make_unique<QXMTX_UserInfo>();
        DebugLog("CheckMTXUserInfo: QXMobileUId is: %d", gMtx.userInfo->m_iQXUID);
    }
    return *gMtx.userInfo;
}

// Without a record nothing is written, which leaves an earlier saved file as it was.
bool SaveProductsData() {
    if (!gMtx.userInfo) {
        return false;
    }
    DebugLog("Saving Products Data... Start");
    const bool ok = WriteFileAtomically(DocumentsPath(kArchiveName), gMtx.userInfo->ArchiveText());
    DebugLog(ok ? "Data Saved -- Key: %s" : "Data Saving Error -- Key: %s", kArchiveName);
    DebugLog("Saving Products Data... Done");
    return ok;
}

void LoadProductsData() {
    DebugLog("Loading products data...");
    std::string text;
    if (!ReadWholeFile(DocumentsPath(kArchiveName), text)) {
        return;
    }
    DebugLog("Data Loaded -- Key: %s", kArchiveName);
    // Text that yields no record leaves the current one in place. A good one replaces the object,
    // so references taken before are no longer valid.
    if (auto record = QXMTX_UserInfo::FromArchiveText(text)) {
        gMtx.userInfo = std::move(record);
    }
}

// Nearly every MTX_ call passes through here. The set-up below runs when there is no controller,
// that is on first use and again after a Reset.
void CheckMTXController() {
    if (gMtx.controller) {
        // Restarts an idle timer, except after MTX_StopTimer, whose flag holds until
        // MTX_StartTimer.
        if (!gMtx.controller->bProcessStarted && !gMtx.timerForceStopped && !gMtx.controller->TimerRunning()) {
            DebugLog("Attempting to start server");
            gMtx.controller->StartMTXTimer();
        }
        return;
    }
    // Stored in gMtx before Start runs, so a nested CheckMTXController takes the branch above
    // instead of creating a second controller.
    gMtx.controller = std::make_unique<QXMTX_Controller>();
    gMtx.controller->Start();
    const char* director = BundleText("MTXDirectorHost");
    // A missing key and an empty one both mean that no service is configured.
    gMtx.serviceConfigured = director != nullptr && *director != 0;
    const char* environment = BundleText("ServerEnvironment");
    if (!gMtx.serviceConfigured) {
        // Said once: every request the module would send fails quietly.
        WarningLog("no news service configured (bundle key MTXDirectorHost): news, banners and telemetry stay on "
                   "this device");
        gMtx.serverEnvironment = environment != nullptr ? environment : "live";
    } else if (environment == nullptr) {
        WarningLog("WARNING: ServerEnvironment is not specified in the info.plist file. SDK is connecting to live "
                   "server.");
        gMtx.serverEnvironment = "live";
    } else {
        gMtx.serverEnvironment = environment;
    }
    SetDefaultServerAddresses();
    if (BundleBool("DebugEnabled")) {
        gMtx.debugEnabled = true;
        WarningLog("WARNING: Debug is enabled.");
    }
    const char* cacheTime = BundleText("CacheTime");
    // Seconds for which a banner or ticker list may be served again without a new request.
    gMtx.cacheTime = cacheTime != nullptr ? LeadingInt(cacheTime) : 3600;
    WarningLog("OVRA SDK Version: %s", kSdkVersion);
    DebugLog("Phone Model: %s", HardwareModel().c_str());
    DebugLog("Phone System Name: %s", SystemName().c_str());
    // Creates a record only when none was loaded; a loaded one is kept.
    CheckMTXUserInfo();
    MTXKVB_StartUp();
    gMtx.requestParams = TMtxGlobals::TRequestParams();
    // The director request is not tied to any MTX_ call, so it goes out with id 0 instead of one
    // from TakeRequestId.
    if (!gMtx.controller->isHWIDReqInQ()) {
        gMtx.controller->addState(MTX_STATE_DIRECTOR, 0, false);
    }
}

// Session handling of the telemetry (QXMTX_Telemetry.cpp).
void LogSessionEnd();
void StartNewSession();

namespace host {
// The hooks set by these functions are the host's and outlive Reset, which carries them over to
// the new state.
void SetWallClock(TWallClock clock) { gMtx.wallClock = clock; }
int64_t WallClock() { return WallClockNow(); }
void SetFreeSpaceQuery(TFreeSpace query) { gMtx.freeSpace = query; }
void SetNetworkClassQuery(TNetworkClass query) { gMtx.networkClass = query; }
void SetEntropySource(TEntropy source) { gMtx.entropy = source; }
// Ends the session state but keeps the host's hooks. Registered handlers and modules are forgotten
// too, so the game has to register them again.
void Reset() {
    TMtxGlobals fresh;
    fresh.wallClock = gMtx.wallClock;
    fresh.entropy = gMtx.entropy;
    fresh.freeSpace = gMtx.freeSpace;
    fresh.networkClass = gMtx.networkClass;
    // The controller ends its connections before the record it reports to.
    gMtx.controller.reset();
    if (gMtx.iamView) {
        // Gives null when there is no delegate or it is not a message; the test below covers both.
        auto* message = dynamic_cast<QXMTX_Message*>(gMtx.iamView->mDelegate);
        // Detached before the view is destroyed, so the view no longer points at a message that
        // goes in the same move.
        gMtx.iamView->mDelegate = nullptr;
        if (message != nullptr) {
            message->ReleaseAlert();
        }
    }
    // The move destroys the old view, user record, banner and tickers, which is why the links
    // between them are undone above.
    gMtx = std::move(fresh);
}
}  // namespace host

}  // namespace qxmtx

using qxmtx::CheckMTXController;
using qxmtx::CheckMTXUserInfo;
using qxmtx::gMtx;

// Returns 1 when added. A null handler is refused in the same way as a duplicate, with 0, so no
// handler gets an event twice.
int MTX_RegisterHandler(MTX_EventHandler handler) {
    auto& list = gMtx.callbacks;
    if (handler == nullptr || std::find(list.begin(), list.end(), handler) != list.end()) {
        qxmtx::WarningLog("Warning!!!!!! Call back event handler is already registered.");
        return 0;
    }
    gMtx.callbacksCreated = true;
    list.push_back(handler);
    return 1;
}

// callbacksCreated stays set: after the last handler is gone, events are sent to nobody without
// the warning in MTX_Events_Send.
int MTX_UnregisterHandler(MTX_EventHandler handler) {
    auto& list = gMtx.callbacks;
    const auto it = std::find(list.begin(), list.end(), handler);
    if (handler == nullptr || it == list.end()) {
        qxmtx::WarningLog("Warning!!!!!! Call back event handler not registered.");
        return 0;
    }
    list.erase(it);
    return 1;
}

// Runs the handlers in order of registration on the calling thread. The data is only lent: several
// callers pass the text of a local string, so a handler that needs it later must copy it.
void MTX_Events_Send(MTX_EventID event, int32_t requestId, const void* data) {
    if (!gMtx.callbacksCreated) {
        qxmtx::WarningLog("Warning!!!!!! Please register call back event handler.");
        return;
    }
    // Handlers registered or removed meanwhile take effect from the next event.
    const std::vector<MTX_EventHandler> handlers = gMtx.callbacks;
    for (MTX_EventHandler handler : handlers) {
        handler(event, requestId, data);
    }
}

// Passes on store-front events and drops the rest.
void MTX_KVBEventHandler(MTX_EventID event, int32_t requestId, const void* data) {
    if (event == MTX_EVENT_STORE_FRONT) {
        MTX_Events_Send(event, requestId, data);
    }
}

// The fixed "%s" keeps percent signs in the text from being read as formats.
void MTX_PrintLog(const char* text) { qxmtx::DebugLog("%s", text != nullptr ? text : ""); }

// With a known id the handlers run before this function returns, so a caller can see the event
// before it has the request id.
int32_t MTX_GetQXMobileUId() {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    const int32_t userId = CheckMTXUserInfo().m_iQXUID;
    if (userId > 0) {
        const std::string text = qxmtx::DecimalText(userId);
        MTX_Events_Send(MTX_EVENT_USER_ID, requestId, text.c_str());
    } else {
        // No state is to follow: the user id is itself what was asked for.
        gMtx.controller->iReturnState = 0;
        gMtx.controller->addState(MTX_STATE_USER_ID, requestId, true);
    }
    return requestId;
}

// Returns 0 and changes nothing if the value does not fit. Zero and negative values are accepted,
// and the other calls then treat the user id as unknown.
int MTX_SetQXMobileUId(long userId) {
    CheckMTXController();
    if (!qxmtx::FitsIn32Bits(userId)) {
        return 0;
    }
    CheckMTXUserInfo().m_iQXUID = static_cast<int32_t>(userId);
    return 1;
}

int MTX_SetAnonQXMobileUId(long userId) {
    CheckMTXController();
    if (!qxmtx::FitsIn32Bits(userId)) {
        return 0;
    }
    CheckMTXUserInfo().m_iAnonQXUID = static_cast<int32_t>(userId);
    return 1;
}

// Queues a request each time, even when an anonymous id has been set.
int32_t MTX_GetAnonQXMobileUId() {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    gMtx.controller->iReturnState = 0;
    gMtx.controller->addState(MTX_STATE_ANON_USER_ID, requestId, true);
    return requestId;
}

// Answers like MTX_GetQXMobileUId: at once when the sell id is above 0, otherwise through the
// queue.
int32_t MTX_GetAppSellId() {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    const int32_t sellId = CheckMTXUserInfo().m_iAppSellId;
    if (sellId > 0) {
        const std::string text = qxmtx::DecimalText(sellId);
        MTX_Events_Send(MTX_EVENT_SELL_ID, requestId, text.c_str());
    } else {
        gMtx.controller->iReturnState = 0;
        gMtx.controller->addState(MTX_STATE_SELL_ID, requestId, true);
    }
    return requestId;
}

int32_t MTX_RegisterDeviceToken(const uint8_t* token, size_t length, const char* language) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    user.m_LangCode = language != nullptr ? language : "";
    // A null token is stored as empty text, which differs from a token of length 0, stored as
    // "<>".
    gMtx.tempDevToken = token != nullptr ? qxmtx::TokenDescription(token, length) : std::string();
    user.m_DeviceToken = gMtx.tempDevToken;
    qxmtx::QueueWithUserId(MTX_STATE_PUSH_TOKEN, requestId);
    return requestId;
}

// Takes one of three ways: ask for the user id first, answer from the held banner, or queue a new
// request. Each returns the request id.
int32_t MTX_GetBanner(const char* language, int32_t type) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    const std::string lang = language != nullptr ? language : "";
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    user.m_LangCode = lang;
    gMtx.bannerRequestLang = lang;
    QXMTX_Controller& controller = *gMtx.controller;
    // Returns before bannerLangCode is touched, so this path does not mark a language as the held
    // banner's.
    if (user.m_iQXUID <= 0 && !controller.isUIDReqInQ()) {
        gMtx.bannerType = type;
        controller.iReturnState = MTX_STATE_BANNER;
        controller.addState(MTX_STATE_USER_ID, requestId, true);
        controller.iReturnState = 0;
        return requestId;
    }
    // Serves the held banner only for the same type and language while it is younger than
    // cacheTime. With 3600 and an update at second 100, second 3699 is served from it and second
    // 3700 asks again.
    if (gMtx.mainBanner && type == gMtx.bannerType && gMtx.hasBannerLang && gMtx.bannerLangCode == lang &&
        gMtx.bannersUpdatedTime >= 0 && qxmtx::MonotonicNow() - gMtx.bannersUpdatedTime < gMtx.cacheTime) {
        MTX_Events_Send(MTX_EVENT_BANNER, requestId, gMtx.mainBanner.get());
        return requestId;
    }
    // Recorded after the test above; set earlier, the language would match itself and a banner in
    // another language could be served.
    gMtx.bannerLangCode = lang;
    gMtx.hasBannerLang = true;
    gMtx.bannerType = type;
    controller.addState(MTX_STATE_BANNER, requestId, true);
    return requestId;
}

// Follows the same three ways as MTX_GetBanner, with the tickers' own type, language and update
// time.
int32_t MTX_GetTickers(const char* language, int32_t type, int32_t maxCount) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    const std::string lang = language != nullptr ? language : "";
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    user.m_LangCode = lang;
    gMtx.tickersRequestLang = lang;
    gMtx.maxTickers = maxCount;
    QXMTX_Controller& controller = *gMtx.controller;
    if (user.m_iQXUID <= 0 && !controller.isUIDReqInQ()) {
        gMtx.tickerType = type;
        controller.iReturnState = MTX_STATE_TICKERS;
        controller.addState(MTX_STATE_USER_ID, requestId, true);
        controller.iReturnState = 0;
        return requestId;
    }
    if (gMtx.tickersList && type == gMtx.tickerType && gMtx.hasTickersLang && gMtx.tickersLangCode == lang &&
        gMtx.tickersUpdatedTime >= 0 && qxmtx::MonotonicNow() - gMtx.tickersUpdatedTime < gMtx.cacheTime) {
        MTX_Events_Send(MTX_EVENT_TICKERS, requestId, gMtx.tickersList.get());
        qxmtx::DebugLog("Done Tickers");
        return requestId;
    }
    // As with banners, type and language are recorded only once the held list has been ruled out.
    gMtx.tickersLangCode = lang;
    gMtx.hasTickersLang = true;
    gMtx.tickerType = type;
    controller.addState(MTX_STATE_TICKERS, requestId, true);
    return requestId;
}

// With messages at hand, show decides between putting up the alert and sending the first message
// as an event; the alert path sends no event from here. Without messages a request is queued.
int32_t MTX_GetMessage(const char* language, int32_t type, bool show) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    user.m_LangCode = language != nullptr ? language : "";
    gMtx.messageRequestLang = user.m_LangCode;
    gMtx.messageType = type;
    gMtx.iamToShow = show;
    if (!user.m_Messages.empty()) {
        if (show) {
            const auto* alert = qxmtx::MessageAlert();
            // An alert already on screen is left alone, so repeated calls do not stack alerts.
            if (alert == nullptr || !alert->mOnScreen) {
                user.showMessages();
            }
        } else {
            // The shared pointer keeps the message alive while handlers run, even if one of them
            // empties the list.
            std::shared_ptr<QXMTX_Message> first = user.m_Messages.front();
            MTX_Events_Send(MTX_EVENT_MESSAGE, requestId, first.get());
        }
        return requestId;
    }
    qxmtx::QueueWithUserId(MTX_STATE_MESSAGE, requestId);
    return requestId;
}

// Returns 0 only when there is no message; 1 also covers an alert that is already showing.
int MTX_ShowMessage() {
    CheckMTXController();
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    if (user.m_Messages.empty()) {
        return 0;
    }
    const auto* alert = qxmtx::MessageAlert();
    if (alert == nullptr || !alert->mOnScreen) {
        user.showMessages();
    }
    return 1;
}

int32_t MTX_GetUserFeeds(const char* owners, const char* categories, bool includeGlobal, const char* locale,
                         int32_t page, int32_t pageSize, const time_t* date) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    // The parameters are in place before the state is queued, so that the request built for it
    // finds them.
    gMtx.requestParams.params =
        qxmtx::BuildUserFeedsParams(owners, categories, includeGlobal, locale, page, pageSize, date);
    gMtx.controller->addState(MTX_STATE_NEWS_FEEDS, requestId, true);
    return requestId;
}

int32_t MTX_PostStory(int32_t owner, const char* category, const char* storyTemplateLabel,
                      const std::map<std::string, std::string>* overrideValues, const char* actionLink,
                      const char* metadata, const char* imageUrl) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    // Reported through the event, not the return value: handlers get "-2000" before the call
    // returns, and nothing is queued.
    if (owner <= 0) {
        MTX_Events_Send(MTX_EVENT_STORY_FAILED, requestId, "-2000");
        return requestId;
    }
    const QXMTX_UserInfo& user = CheckMTXUserInfo();
    // Ids go in as decimal text, and a null argument becomes an empty string, so each key is
    // present with a string value.
    json story = json::object();
    story["clientApiVersion"] = "1.0.2";
    story["hwId"] = qxmtx::DecimalText(user.m_iHWID);
    story["productId"] = qxmtx::DecimalText(user.m_iAppProdId);
    story["sellId"] = qxmtx::DecimalText(user.m_iAppSellId);
    story["actor"] = qxmtx::DecimalText(user.m_iQXUID);
    story["owner"] = qxmtx::DecimalText(owner);
    story["category"] = category != nullptr ? category : "";
    story["storyTemplateLabel"] = storyTemplateLabel != nullptr ? storyTemplateLabel : "";
    story["actionLink"] = actionLink != nullptr ? actionLink : "";
    story["metadata"] = metadata != nullptr ? metadata : "";
    story["imageUrl"] = imageUrl != nullptr ? imageUrl : "";
    json overrides = json::array();
    // Each entry becomes one object, such as {"name": "score", "value": "10"}, in the map's key
    // order. A null map gives an empty array.
    if (overrideValues != nullptr) {
        for (const auto& entry : *overrideValues) {
            overrides.push_back({{"name", entry.first}, {"value", entry.second}});
        }
    }
    story["overrideValues"] = std::move(overrides);
    gMtx.requestParams.params = qxmtx::DumpJson(story);
    gMtx.controller->addState(MTX_STATE_POST_STORY, requestId, true);
    return requestId;
}

int32_t MTX_DidInstallApp(int32_t sellId) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    // For sell id 5 and user id 7 the text is "sellId=5&uid=7".
    gMtx.requestParams.params =
        "sellId=" + qxmtx::DecimalText(sellId) + "&uid=" + qxmtx::DecimalText(CheckMTXUserInfo().m_iQXUID);
    gMtx.controller->addState(MTX_STATE_PRODUCT_OWNED, requestId, true);
    return requestId;
}

int32_t MTX_IsFacebookEnabled() {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    gMtx.controller->addState(MTX_STATE_SOCIAL, requestId, true);
    return requestId;
}

int32_t MTX_DownloadGameAsset(const char* identifier) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    gMtx.downloadingAsset = true;
    gMtx.requestParams.fileURL = qxmtx::AssetUrl(identifier);
    // Tells a null identifier from an empty one, since both are stored as empty text.
    gMtx.requestParams.hasItemIdentifier = identifier != nullptr;
    gMtx.requestParams.itemIdentifier = identifier != nullptr ? identifier : "";
    gMtx.controller->addState(MTX_STATE_ASSET, requestId, true);
    return requestId;
}

int32_t MTX_AddModuleState(int32_t moduleId, int32_t moduleState, const json& params) {
    CheckMTXController();
    const int32_t requestId = qxmtx::TakeRequestId();
    gMtx.requestParams.moduleId = moduleId;
    gMtx.requestParams.moduleState = moduleState;
    // Turned into text now, so the caller's object need not live until the request is built.
    gMtx.requestParams.paramDictJson = qxmtx::DumpJson(params);
    gMtx.controller->addState(MTX_STATE_MODULE, requestId, true);
    return requestId;
}

// The list holds bare pointers and owns nothing: a module must be removed before it is destroyed.
int MTX_AddModule(MTX_Module* module) {
    auto& modules = gMtx.modules;
    if (module == nullptr || std::find(modules.begin(), modules.end(), module) != modules.end()) {
        return 0;
    }
    modules.push_back(module);
    // The position in the list with bit 16 set: the first module gets 0x10000, the third 0x10002.
    // An id given here is therefore never 0, the value a removed module carries.
    module->moduleId = static_cast<int32_t>(modules.size() - 1) | 0x10000;
    return 1;
}

// Sets the id back to 0 and leaves the module itself to the caller. A null or unknown module gives
// 0.
int MTX_RemoveModule(MTX_Module* module) {
    auto& modules = gMtx.modules;
    const auto it = std::find(modules.begin(), modules.end(), module);
    if (module == nullptr || it == modules.end()) {
        return 0;
    }
    modules.erase(it);
    module->moduleId = 0;
    return 1;
}

std::string MTX_DictionaryToPostData(const json& dictionary) { return qxmtx::DumpJson(dictionary); }

// Does not start a controller: without one there is no request to cancel.
void MTX_CancelNetworkRequest(int32_t requestId) {
    if (gMtx.controller) {
        gMtx.controller->CancelRequest(requestId);
    }
}

void MTX_CancelAllRequests() {
    CheckMTXController();
    gMtx.controller->CancelAll();
}

// Points into gMtx, so the text is good only until directorServer changes or the state is reset.
const char* MTX_GetServerAddress() { return gMtx.directorServer.c_str(); }

void MTX_ShowMoreGames(const char* language, const char* source) {
    CheckMTXController();
    // Set before the screen is entered, so events it sends reach MTX_KVBEventHandler from the
    // start.
    MTXKVB_RegisterHandler(MTX_KVBEventHandler);
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    MTXKVB_EnterMoreGames(user.m_iHWID, user.m_iAppProdId, user.m_iAppSellId, language, user.m_AppVersion.c_str(),
                          user.m_iKVBId, source);
}

void MTX_ClearMoreGamesCache() { MTXKVB_ClearMoreGamesCache(); }

void MTX_Pause() {
    auto* alert = qxmtx::MessageAlert();
    if (alert != nullptr && alert->mOnScreen) {
        // Remembers that the alert was taken down by the pause and not by the player; MTX_Resume
        // reads this to bring it back.
        gMtx.requiredToShowAlert = true;
        alert->DismissWithButtonIndex(0, false);
    }
    if (gMtx.showingMoreGames) {
        MTXKVB_PauseMoreGames();
    }
}

void MTX_Resume() {
    if (gMtx.iamView && gMtx.requiredToShowAlert) {
        // Cleared first, so one pause brings the alert back once.
        gMtx.requiredToShowAlert = false;
        CheckMTXUserInfo().showMessages();
    }
    if (gMtx.showingMoreGames) {
        MTXKVB_ResumeMoreGames();
    }
}

// Cancels open requests, logs the session's end and only then saves the record. The save belongs
// here because a suspended app can be ended without further notice.
void MTX_EnterBackground() {
    CheckMTXController();
    MTX_CancelAllRequests();
    qxmtx::LogSessionEnd();
    qxmtx::DebugLog("Saving Products Data");
    qxmtx::SaveProductsData();
    MTXKVB_EnterBackground();
    gMtx.appMinimized = true;
}

// Starts neither a controller nor a user record; a new session begins only when a record already
// exists.
void MTX_EnterForeground() {
    if (gMtx.userInfo) {
        qxmtx::StartNewSession();
    }
    if (gMtx.showingMoreGames) {
        MTXKVB_EnterForeground();
    }
    if (gMtx.controller) {
        gMtx.controller->MeasureFreeSpace();
    }
    gMtx.appMinimized = false;
}

// The record is saved first because Reset destroys it. Afterwards the module is back at its start,
// and the next call that needs a controller creates a new one.
int MTX_CleanUp() {
    qxmtx::SaveProductsData();
    if (gMtx.controller) {
        gMtx.controller->iCurrState = MTX_STATE_STOPPING;
    }
    qxmtx::DismissMessageAlert();
    MTXKVB_CleanUp();
    qxmtx::host::Reset();
    return 1;
}

void MTX_StopTimer() {
    CheckMTXController();
    // Without this flag the next MTX_ call would start the timer again through CheckMTXController.
    gMtx.timerForceStopped = true;
    gMtx.controller->StopMTXTimer();
}

void MTX_StartTimer() {
    CheckMTXController();
    gMtx.timerForceStopped = false;
    gMtx.controller->StartMTXTimer();
}

void MTX_HandleOpenURL(const char* url) { CheckMTXController(); }

// Sorts a link into three kinds: the app's own scheme and text without a scheme go to the handlers
// as MTX_EVENT_OWN_LINK, and web links go to the browser. Other schemes are refused with 0; an
// empty link counts as handled.
int MTX_OpenURL(const char* url) {
    CheckMTXController();
    if (url == nullptr || url[0] == 0) {
        return 1;
    }
    const std::string text = url;
    const std::string prefix = "qx" + qxmtx::DecimalText(CheckMTXUserInfo().m_iAppSellId) + "://";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (text.rfind(prefix, 0) == 0) {
        const std::string rest = text.substr(prefix.size() - 1);
        MTX_Events_Send(MTX_EVENT_OWN_LINK, 0, rest.c_str());
        return 1;
    }
    if (text.find("://") != std::string::npos) {
        if (!qxmtx::IsWebLink(text)) {
            qxmtx::WarningLog("Refused to open a link that is not http or https");
            return 0;
        }
        qxmtx::DebugLog("Launching External Browser: %s", qxmtx::UrlForLog(text).c_str());
        return MTX_LaunchURL(url) ? 1 : 0;
    }
    // Text without "://", such as "shop/1", is passed on unchanged, with no slash put in front.
    MTX_Events_Send(MTX_EVENT_OWN_LINK, 0, url);
    return 1;
}

// Tests the link again because it can be called directly, without MTX_OpenURL's check.
bool MTX_LaunchURL(const char* url) {
    if (url == nullptr || !qxmtx::IsWebLink(url)) {
        return false;
    }
    return vdl::sal::app::LaunchURL(url);
}

// Measures anew on each call and leaves the result in gMtx.connectionType; anything but "N" counts
// as connected.
bool MTX_ConnectedToNetwork() {
    gMtx.connectionType = MTX_GetNetworkConnectionType();
    return gMtx.connectionType != "N";
}

bool MTX_IsStoreAvailable() {
    // Decided once and then remembered until a Reset clears storeChecked.
    if (!gMtx.storeChecked) {
        gMtx.storeChecked = true;
        // No store on this platform.
        gMtx.storeAvailable = false;
    }
    return gMtx.storeAvailable;
}
