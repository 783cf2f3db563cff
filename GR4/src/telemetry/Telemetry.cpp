/*
 * Passes the game's telemetry calls through one table of function pointers, which starts out with
 * the module's own functions and can be swapped as a whole. Values are cut and copied before they
 * go to the table's log entry, and the event number is kept afterwards. Start-up registers the
 * handler, sets the timing, asks for the user identifier and then installs the platform hooks,
 * which lead back into the same table. The identifier, the last event and the device record are
 * process-wide state without locking.
 */
#include "telemetry/Telemetry.h"

#include <cstring>

#include "QXMTX_Main.h"
#include "VdlExt/gui/CTableView.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr int32_t kEventAppEnd = 20000;
constexpr int32_t kEventReoriented = 50017;
constexpr int32_t kFlushCount = 256;
constexpr int32_t kVibrationSound = 4095;
constexpr int32_t kMusicPlaying = 1;
constexpr size_t kProgressionBytes = 79;

// The module's calendar, so that an event's date and its session agree.
time_t WallClockNow() { return time_t(qxmtx::host::WallClock()); }

// Built on the first call, so a caller running during static initialisation still finds a filled
// table.
TTelemetryBackend& Backend() {
    static TTelemetryBackend sBackend = DefaultTelemetryBackend();
    return sBackend;
}

int32_t sLastEvent = 0;

constexpr size_t kMobileUIdBytes = 63;
char sMobileUId[kMobileUIdBytes + 1] = {};

// Copies at most `limit` bytes of `text`, ending on a UTF-8 character
// boundary, into `out` (limit + 1 bytes) and terminates it.
void CopyWhole(const char* text, size_t limit, char* out) {
    const size_t length = gui::Utf8PrefixLength(text, std::strlen(text), limit);
    std::memcpy(out, text, length);
    out[length] = 0;
}

struct TPrefix {
    const char* prefix;
    const char* replacement;
};

// The first match wins, so the longer pause prefixes must stand before "game_sp_" and "game_mp_".
// Otherwise "game_sp_pause_options" would become "sp_pause_options" instead of "options".
const TPrefix kProgressionPrefixes[] = {
    {"mainmenu_", ""},        {"singleplayer_", "sp_"}, {"multiplayer_", "mp_"},
    {"game_sp_pause_", ""},   {"game_mp_pause_", ""},   {"game_sp_", "sp_"},
    {"game_mp_", "mp_"},      {"selectdifficulty_newgame", "select_difficulty"},
};

}  // namespace

// The table's members have no default values, so a member added to the struct must be set here too
// or its pointer stays indeterminate.
TTelemetryBackend DefaultTelemetryBackend() {
    TTelemetryBackend backend;
    backend.log = &MTX_LogQXServer;
    backend.postEventsByCount = &MTX_PostEventsByCount;
    backend.getLoggingDisable = &MTX_GetLoggingDisable;
    backend.setLoggingDisable = &MTX_SetLoggingDisable;
    backend.setLoggingConfig = &MTX_SetLoggingConfig;
    backend.enterBackground = &MTX_EnterBackground;
    backend.enterForeground = &MTX_EnterForeground;
    backend.cleanUp = &MTX_CleanUp;
    backend.now = &WallClockNow;
    backend.registerHandler = &MTX_RegisterHandler;
    backend.getQXMobileUId = &MTX_GetQXMobileUId;
    return backend;
}

// The kept user identifier and the installed platform hooks are not reset by this.
void SetTelemetryBackend(const TTelemetryBackend& backend) {
    Backend() = backend;
    sLastEvent = 0;
}

// The cut copies and the date live on this stack frame, so the log entry may use the pointers only
// during the call. An empty value is passed as an empty text, not as null.
int LogQXServer(int32_t event, int32_t key1, const char* value1, int32_t key2, const char* value2) {
    char first[kQXValueBytes + 1];
    char second[kQXValueBytes + 1];
    if (value1 != nullptr) {
        CopyWhole(value1, kQXValueBytes, first);
    }
    if (value2 != nullptr) {
        CopyWhole(value2, kQXValueBytes, second);
    }
    const time_t now = Backend().now();
    const int result = Backend().log(event, key1, value1 != nullptr ? first : nullptr, key2,
                                     value2 != nullptr ? second : nullptr, &now);
    // Set whatever result came back, so it names the last event handed over, not the last one
    // accepted.
    sLastEvent = event;
    return result;
}

int32_t LastQXEventID() { return sLastEvent; }

void FlushQXServerEvents() { Backend().postEventsByCount(kFlushCount); }

void OnNewQXMobileUId(const char* id) {
    const char* text = id != nullptr ? id : "";
    const size_t length = std::strlen(text);
    // A cut id would name another installation: a longer one is not taken.
    if (length > kMobileUIdBytes)
        return;
    // The extra byte is the terminator; at 63 bytes of text the buffer is exactly full.
    std::memcpy(sMobileUId, text, length + 1);
}

void RequestQXMobileUId() {
    // Cleared before the request, so an answer delivered during the call is not wiped afterwards.
    sMobileUId[0] = 0;
    Backend().getQXMobileUId();
}

const char* GetQXMobileUId() { return sMobileUId; }

void Init3rdPartyLibs(TModuleEventHandler handler) {
    // The identifier asked for below comes back as an event, so the handler has to be registered
    // first.
    Backend().registerHandler(handler);
    Backend().setLoggingConfig(10.0, 301.0, 100.0);
    RequestQXMobileUId();
    sal::app::iPhone::OnBackground = &GR4::OnBackground;
    sal::app::iPhone::OnForeground = &GR4::OnForeground;
    sal::app::iPhone::OnDeviceReoriented = &GR4::OnDeviceReoriented;
}

void End3rdPartyLibs() {
    LogQXServer(kEventAppEnd, eQXKeyNone, nullptr, eQXKeyNone, nullptr);
    Backend().cleanUp();
}

void OnBackground() { Backend().enterBackground(); }

void OnForeground() { Backend().enterForeground(); }

void OnDeviceReoriented(int orientation) {
    if (orientation == 0) {
        LogQXServer(kEventReoriented, eQXKeyName, "Left", eQXKeyNone, nullptr);
    } else if (orientation == 1) {
        LogQXServer(kEventReoriented, eQXKeyName, "Right", eQXKeyNone, nullptr);
    }
}

bool IsUsageSharingDisabled() { return Backend().getLoggingDisable(); }

void UpdateUsageSharing(bool disabled) { Backend().setLoggingDisable(disabled); }

krt::HashString<krt::CHStrMgrCS> TranslateProgressionString(const char* stateName) {
    const char* name = stateName != nullptr ? stateName : "";
    char joined[256];
    sal::SPrintf(joined, sizeof joined, "%s", name);
    for (const TPrefix& entry : kProgressionPrefixes) {
        const size_t length = std::strlen(entry.prefix);
        // The name must hold the whole prefix before its rest is taken.
        if (std::strlen(name) >= length && sal::StrCaseCompare(name, entry.prefix, int32_t(length)) == 0) {
            sal::SPrintf(joined, sizeof joined, "%s%s", entry.replacement, name + length);
            break;
        }
    }
    char result[kProgressionBytes + 1];
    // The limit applies after the rewrite, so a dropped prefix takes up none of the 79 bytes.
    CopyWhole(joined, kProgressionBytes, result);
    return krt::HashString<krt::CHStrMgrCS>(result);
}

void Vibrate() {
    DeviceRecord().vibrations += 1;
    DeviceRecord().lastSystemSound = kVibrationSound;
}

bool IsIPodPlayingMusic() { return DeviceRecord().musicPlaybackState == kMusicPlaying; }

void StopIPodMusic() {
    // Without this check a stop with nothing playing would be counted.
    if (IsIPodPlayingMusic()) {
        DeviceRecord().musicPlaybackState = 0;
        DeviceRecord().musicStops += 1;
    }
}

TDeviceRecord& DeviceRecord() {
    static TDeviceRecord sRecord;
    return sRecord;
}

}  // namespace GR4
}  // namespace vdl
