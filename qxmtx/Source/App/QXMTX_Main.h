// The news and telemetry module's interface: flat MTX_ functions over the
// controller, the network request objects and the user record. No call blocks
// or fails synchronously; answers arrive later as events through the
// registered handlers, called from the controller's tick on the main thread
// (or from the call itself for answers already held). Main thread only.
//
// Event data (owned by the module, valid during the handler call only):
//   texts (result codes, ids, "1"/"0")     const char*
//   21                                     const QXMTX_Banner*
//   25                                     const QXMTX_TickerList*
//   27                                     const QXMTX_Message* (null: answer without fields)
//   46                                     const QXMTX_NewsFeedList*
//   13, 42, 43                             const QXMTX_AssetEvent*
//   33                                     whatever the store front sent
//   1, 36 (watchdog), 48, 49               null
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

typedef int32_t MTX_EventID;
typedef void (*MTX_EventHandler)(MTX_EventID event, int32_t requestId, const void* data);

enum : MTX_EventID {
    MTX_EVENT_POST_DONE = 1,
    MTX_EVENT_POST_FAILED = 2,
    MTX_EVENT_PUSH_TOKEN_CANCELLED = 5,
    MTX_EVENT_ASSET_FAILED = 13,
    MTX_EVENT_BANNER = 21,
    MTX_EVENT_BANNER_FAILED = 22,
    MTX_EVENT_TICKERS = 25,
    MTX_EVENT_TICKERS_FAILED = 26,
    MTX_EVENT_MESSAGE = 27,
    MTX_EVENT_MESSAGE_FAILED = 28,
    MTX_EVENT_STORE_FRONT = 33,
    MTX_EVENT_GENERAL_FAILURE = 36,
    MTX_EVENT_USER_ID = 38,
    MTX_EVENT_ANON_USER_ID = 40,
    MTX_EVENT_ANON_USER_ID_FAILED = 41,
    MTX_EVENT_ASSET_CONTENT = 42,
    MTX_EVENT_ASSET_CANCELLED = 43,
    MTX_EVENT_SELL_ID = 44,
    MTX_EVENT_SELL_ID_FAILED = 45,
    MTX_EVENT_NEWS_FEEDS = 46,
    MTX_EVENT_NEWS_FEEDS_FAILED = 47,
    MTX_EVENT_NEWS_FEEDS_EMPTY = 48,
    MTX_EVENT_STORY_POSTED = 49,
    MTX_EVENT_STORY_FAILED = 50,
    MTX_EVENT_APP_INSTALLED = 51,
    MTX_EVENT_APP_INSTALLED_FAILED = 52,
    MTX_EVENT_SOCIAL_ENABLED = 53,
    MTX_EVENT_SOCIAL_ENABLED_FAILED = 54,
    MTX_EVENT_OWN_LINK = 55,
    MTX_EVENT_DIRECTOR_REFUSED = 56,
    MTX_EVENT_NO_STORAGE = 57
};

class MTX_Module;

// Handlers.
int MTX_RegisterHandler(MTX_EventHandler handler);
int MTX_UnregisterHandler(MTX_EventHandler handler);
void MTX_Events_Send(MTX_EventID event, int32_t requestId, const void* data);
void MTX_KVBEventHandler(MTX_EventID event, int32_t requestId, const void* data);
void MTX_PrintLog(const char* text);

// Identifiers. The setters refuse (0) values outside 32 bits.
int32_t MTX_GetQXMobileUId();
int MTX_SetQXMobileUId(long userId);
int MTX_SetAnonQXMobileUId(long userId);
int32_t MTX_GetAnonQXMobileUId();
int32_t MTX_GetAppSellId();
int32_t MTX_RegisterDeviceToken(const uint8_t* token, size_t length, const char* language);

// News.
int32_t MTX_GetBanner(const char* language, int32_t type);
int32_t MTX_GetTickers(const char* language, int32_t type, int32_t maxCount);
int32_t MTX_GetMessage(const char* language, int32_t type, bool show);
int MTX_ShowMessage();
// date: null for none.
int32_t MTX_GetUserFeeds(const char* owners, const char* categories, bool includeGlobal, const char* locale,
                         int32_t page, int32_t pageSize, const time_t* date);
int32_t MTX_PostStory(int32_t owner, const char* category, const char* storyTemplateLabel,
                      const std::map<std::string, std::string>* overrideValues, const char* actionLink,
                      const char* metadata, const char* imageUrl);
int32_t MTX_DidInstallApp(int32_t sellId);
int32_t MTX_IsFacebookEnabled();
int32_t MTX_DownloadGameAsset(const char* identifier);

// Modules (the module-state request is declared with MTX_Module).
int MTX_AddModule(MTX_Module* module);
int MTX_RemoveModule(MTX_Module* module);

// Cancellation.
void MTX_CancelNetworkRequest(int32_t requestId);
void MTX_CancelAllRequests();

// Telemetry. date: null for none.
int MTX_LogQXServer(int32_t eventType, int32_t keyType1, const char* value1, int32_t keyType2, const char* value2,
                    const time_t* date);
int32_t MTX_PostEventsByCount(int32_t count);
int32_t MTX_PostEventsData();
bool MTX_GetLoggingDisable();
void MTX_SetLoggingDisable(bool disabled);
int MTX_SetLoggingConfig(double firstSendDelay, double sendInterval, double bufferSize);
const char* MTX_GetSessionId();
int32_t MTX_GetStepNum();

// Services and platform.
const char* MTX_GetServerAddress();
void MTX_ShowMoreGames(const char* language, const char* source);
void MTX_ClearMoreGamesCache();
void MTX_Pause();
void MTX_Resume();
void MTX_EnterForeground();
void MTX_EnterBackground();
int MTX_CleanUp();
void MTX_StopTimer();
void MTX_StartTimer();
void MTX_HandleOpenURL(const char* url);
int MTX_OpenURL(const char* url);
bool MTX_LaunchURL(const char* url);
const char* MTX_GetNetworkConnectionType();
bool MTX_ConnectedToNetwork();
bool MTX_IsStoreAvailable();

namespace qxmtx {
namespace host {
// Wall-clock seconds since 1970 for timestamps and session ids; null restores
// time(). Intervals (timer, watchdog, caches, telemetry schedule) use the
// engine clock instead.
using TWallClock = int64_t (*)();
void SetWallClock(TWallClock clock);
// The installed wall clock's reading, else time().
int64_t WallClock();
// Free bytes of the Documents volume; null restores statvfs.
using TFreeSpace = uint64_t (*)();
void SetFreeSpaceQuery(TFreeSpace query);
// Network class ("W", "G" or "N"); null restores the interface scan.
using TNetworkClass = const char* (*)();
void SetNetworkClassQuery(TNetworkClass query);
// Random 32-bit words for the installation's identifier and the digits of
// the session ids; null restores the platform's entropy (std::random_device).
using TEntropy = uint32_t (*)();
void SetEntropySource(TEntropy source);
// Ends the module and forgets every global, as at process start.
void Reset();
}  // namespace host
}  // namespace qxmtx
