// The game's binding to the news and telemetry module and to the device's
// services: the server event log, usage sharing, the platform's focus and
// orientation hooks, vibration and the device's music player. Main thread
// only.
#pragma once

#include <cstdint>
#include <ctime>

#include "krt/strings/HashString.h"

typedef int32_t MTX_EventID;

namespace vdl {
namespace GR4 {

// Key numbers of logged values.
enum EQXKey : int32_t {
    eQXKeyNone = 0,
    eQXKeySeconds = 7,  // a duration in whole seconds
    eQXKeyCount = 8,    // a count
    eQXKeyName = 15,    // a menu, state, option or language name
    eQXKeyTicker = 16,  // a ticker's identifier
    eQXKeyBanner = 17,  // a banner's identifier
};

// Longest logged value in bytes; longer values are cut at the last UTF-8
// character boundary that fits.
constexpr size_t kQXValueBytes = 19;

// Hands one event to the module with the current date: each value cut to at
// most 19 bytes, null values passed as absent. Records the event as the last
// one; returns the module's result.
int LogQXServer(int32_t event, int32_t key1, const char* value1, int32_t key2, const char* value2);
// The number of the last logged event (0 before any).
int32_t LastQXEventID();
// Asks the module to post up to 256 stored events now.
void FlushQXServerEvents();

// What the module calls with its store and news events.
using TModuleEventHandler = void (*)(int32_t event, int32_t requestId, const void* data);
// Application creation: the module's handler (the news module's, which the
// application hands in), its telemetry timing (first send after 10 s, then
// every 301 s, at most 100 cached events) and the platform's background,
// foreground and orientation hooks.
void Init3rdPartyLibs(TModuleEventHandler handler);
// Application end: logs event 20000, then ends the module.
void End3rdPartyLibs();
void OnBackground();
void OnForeground();
// 0 landscape left, 1 landscape right: event 50017 with "Left" or "Right";
// other values log nothing.
void OnDeviceReoriented(int orientation);
bool IsUsageSharingDisabled();
void UpdateUsageSharing(bool disabled);

// The state name with its first matching prefix (ignoring case) rewritten
// for the progression events, at most 79 bytes.
krt::HashString<krt::CHStrMgrCS> TranslateProgressionString(const char* stateName);

// Device services. Vibration plays system sound 4095; the platform has no
// sound of its own, so the calls are recorded.
void Vibrate();
// The music player's playback state: 1 playing. The host has no music
// player; the state is what the platform (or a test) last set.
bool IsIPodPlayingMusic();
void StopIPodMusic();

// What the device services recorded, and the music player's state.
struct TDeviceRecord {
    uint32_t vibrations = 0;
    int32_t lastSystemSound = 0;
    int32_t musicPlaybackState = 0;
    uint32_t musicStops = 0;
};
TDeviceRecord& DeviceRecord();

// The publisher's mobile user identifier, as the online layer keeps it (at
// most 63 bytes; a longer one is ignored and the kept one stays): set by news
// events 38 (the identifier) and 39 (none, an empty text). RequestQXMobileUId
// clears it and asks the module again.
void OnNewQXMobileUId(const char* id);
void RequestQXMobileUId();
const char* GetQXMobileUId();

// The module's entry points the layer calls; the defaults are the module's
// MTX_ functions and the wall clock. Tests replace them.
struct TTelemetryBackend {
    int (*log)(int32_t event, int32_t key1, const char* value1, int32_t key2, const char* value2,
               const time_t* date);
    int32_t (*postEventsByCount)(int32_t count);
    bool (*getLoggingDisable)();
    void (*setLoggingDisable)(bool disabled);
    int (*setLoggingConfig)(double firstSendDelay, double sendInterval, double bufferSize);
    void (*enterBackground)();
    void (*enterForeground)();
    int (*cleanUp)();
    time_t (*now)();
    int (*registerHandler)(TModuleEventHandler handler);
    int32_t (*getQXMobileUId)();
};
// The module's own functions.
TTelemetryBackend DefaultTelemetryBackend();
// Replaces the backend; also forgets the last event.
void SetTelemetryBackend(const TTelemetryBackend& backend);

}  // namespace GR4
}  // namespace vdl
