// The statistics provider's reports to the server event log: the events of a
// mission's or a match's start and its end report. Event and key numbers are
// the telemetry back end's.
#include <cmath>
#include <cstdio>

#include "data/LevelLoadType.h"
#include "progress/CStatsProvider.h"
#include "progress/StatsTables.h"
#include "telemetry/Telemetry.h"
#include "gui/CSettings.h"

namespace vdl {
namespace GR4 {

namespace {

using TStr = CStatsProvider::TStr;

// Turns what the provider's sinks left in its fields and in the settings into log events.
// ReportMissionStart sends a mission's or match's opening events, ProcessTrackingData its end
// report, and ReportWeapons is the part of that end report that walks the weapons table. All of
// them branch first on single player or multiplayer, and most match events have a second number
// for online sessions. Values travel as text, so numbers are formatted into local buffers that
// must outlive the Log call. Nothing here changes a counter.
enum EStatsEvent : int32_t {
    eEventNewGame = 30025,
    eEventRestart = 30026,
    eEventContinue = 30028,
    eEventQuit = 30029,
    eEventResult = 30030,
    eEventDuration = 30031,
    eEventMatchCharacter = 30037,
    eEventMatchSession = 30038,
    eEventMatchEnded = 30039,
    eEventMatchConnectionError = 30040,
    eEventMatchResult = 30041,
    eEventMatchDuration = 30042,
    eEventWeaponShots = 1049,
    eEventMPWeaponShots = 1050,
    eEventClassDeaths = 1051,
    eEventClassKills = 1052,
    eEventClassSpawns = 1053,
    eEventMatchLevel = 1054,
    eEventTimeLimit = 1055,
    eEventKillsLimit = 1056,
    eEventAutoTarget = 1057,
    eEventOnlineMPWeaponShots = 1264,
    eEventOnlineClassKills = 1265,
    eEventOnlineClassDeaths = 1266,
    eEventOnlineClassSpawns = 1267,
    eEventOnlineMatchLevel = 1268,
    eEventOnlineTimeLimit = 1269,
    eEventOnlineKillsLimit = 1270,
    eEventOnlineAutoTarget = 1271,
};

// Elapsed times arrive in ticks; the end report divides by this and drops the remainder, so 95
// ticks are reported as 3 seconds.
constexpr uint32_t kTicksPerSecond = 30;

// Holds a number's decimal text in its own buffer. Keep the object in a named local while mText is
// in use, because the pointer dies with it.
struct TNumber {
    explicit TNumber(int64_t value) { std::snprintf(mText, sizeof mText, "%d", int(value)); }
    char mText[32];
};

// The defaults let an event with a single key and value leave out the second pair, which then goes
// out as eQXKeyNone with a null text.
void Log(int32_t event, int32_t key1, const char* value1, int32_t key2 = eQXKeyNone, const char* value2 = nullptr) {
    LogQXServer(event, key1, value1, key2, value2);
}

// The compare is exact, so only 0, 1 and 2 have a name; a stored 1.5 gives the empty text.
const char* DifficultyText(float difficulty) {
    if (difficulty == 0.0f) return "Easy";
    if (difficulty == 1.0f) return "Medium";
    if (difficulty == 2.0f) return "Hard";
    return "";
}

// A stored real as the integer "%d" shows; NaN and huge values stop at 0 and
// the int range.
int64_t WholeNumber(float value) {
    // NaN is the one value that differs from itself; it has to go first, since it would pass both
    // range tests below and converting it to an integer is undefined.
    if (!(value == value)) return 0;
    // As a float this limit rounds up to 2147483648, so every float below it fits an int after the
    // cast.
    if (value >= 2147483647.0f) return 2147483647;
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int
    // literal.
    if (value <= -2147483648.0f) return -2147483647 - 1;
    // The cast cuts toward zero: 3.9 becomes 3 and -3.9 becomes -3.
    return int64_t(value);
}

}  // namespace

// Reads mLevelName, mMultiplayer, mGameType and mSessionKind, so they must be set for the new
// mission before this is called. A single-player start sends one event, a match a series of them.
void CStatsProvider::ReportMissionStart(int32_t loadType, const TMatch* match) const {
    if (mSettings == nullptr) return;
    const char* level = mLevelName.GetText();
    if (!mMultiplayer) {
        int32_t event = 0;
        switch (loadType) {
            case eLoadNewGame:
            case eLoadNextLevel: event = eEventNewGame; break;
            case eLoadContinue:
            case eLoadSelectLevel: event = eEventContinue; break;
            case eRestartLevel: event = eEventRestart; break;
            // Any other load type sends no event at all.
            default: return;
        }
        // Both values go under the same key, so only their order tells the level from the
        // difficulty.
        Log(event, eQXKeyName, level, eQXKeyName, DifficultyText(Get(TStr("difficulty"))));
        return;
    }
    // Without a configuration there are no limits or character to report, so the match sends no
    // start events, not even its level.
    if (match == nullptr) return;
    const bool online = mSessionKind == TStr("GameCenter");
    // Formatted even when there is no limit; a named local keeps the text alive for the call
    // below, where -1 is sent as "No" and 300 as "300".
    const TNumber time(match->mTimeLimitSeconds);
    Log(online ? eEventOnlineTimeLimit : eEventTimeLimit, eQXKeyName,
        match->mTimeLimitSeconds == -1 ? "No" : time.mText);
    const TNumber kills(match->mKillsLimit);
    Log(online ? eEventOnlineKillsLimit : eEventKillsLimit, eQXKeyName, match->mKillsLimit == -1 ? "No" : kills.mText);
    // The setting is a real used as a switch: anything further than 0.5 from zero is "Yes", and
    // exactly 0.5 is still "No".
    Log(online ? eEventOnlineAutoTarget : eEventAutoTarget, eQXKeyName,
        std::fabs(Get(TStr("multiplayer_auto_target"))) > 0.5f ? "Yes" : "No");
    // Stays empty when the player has no character or no name source is installed; the event is
    // sent either way.
    const char* character = "";
    if (match->mMyCharacter >= 0) {
        const TStatsTables& tables = GetStatsTables();
        if (tables.characterName != nullptr) character = tables.characterName(match->mMyCharacter);
    }
    Log(eEventMatchCharacter, eQXKeyName, mGameType.GetText(), eQXKeyName, character);
    Log(online ? eEventOnlineMatchLevel : eEventMatchLevel, eQXKeyName, level);
    Log(eEventMatchSession, eQXKeyName, mGameType.GetText(), eQXKeyName, mSessionKind.GetText());
}

// Sends one event per weapon that has shots and belongs to the asked mode. The online flag matters
// only for multiplayer weapons.
void CStatsProvider::ReportWeapons(bool multiplayer, bool online) const {
    const TStatsTables& tables = GetStatsTables();
    const IStatsWeapons* library = tables.weapons != nullptr ? tables.weapons() : nullptr;
    if (library == nullptr) return;
    for (uint32_t i = 0; i < library->GetTemplateCount(); ++i) {
        // Indexes may have gaps, so one without a template is skipped and the walk goes on.
        if (!library->HasTemplate(int32_t(i))) continue;
        const TEntityName templateName = library->GetTemplateName(int32_t(i));
        const uint32_t count = GetStat(library->GetStatName(int32_t(i)));
        // The count is unsigned, so below 1 means zero; unused weapons and those of the other mode
        // are left out.
        if (count < 1 || library->IsAMultiplayerWeapon(int32_t(i)) != multiplayer) continue;
        const TNumber number(count);
        const char* name = templateName.GetText();
        if (!multiplayer) {
            Log(eEventWeaponShots, eQXKeyName, name, eQXKeyCount, number.mText);
        } else if (online) {
            // The online event carries the count before the name, the reverse of the other two;
            // the class events below follow the same pattern.
            Log(eEventOnlineMPWeaponShots, eQXKeyCount, number.mText, eQXKeyName, name);
        } else {
            Log(eEventMPWeaponShots, eQXKeyName, name, eQXKeyCount, number.mText);
        }
    }
}

void CStatsProvider::ProcessTrackingData(uint32_t elapsedTicks) {
    if (mSettings == nullptr) return;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%u", elapsedTicks / kTicksPerSecond);
    const char* level = mLevelName.GetText();
    if (!mMultiplayer) {
        // No recorded result means the mission was left before its end, so the last checkpoint is
        // reported in place of an outcome.
        if (mResult == eMPNone) {
            const TNumber checkpoint(WholeNumber(Get(TStr("checkpoint"))));
            Log(eEventQuit, eQXKeyName, level, eQXKeyName, checkpoint.mText);
        } else {
            Log(eEventResult, eQXKeyName, level, eQXKeyName, mResult == eMPWon ? "Won Game" : "Lost Game");
        }
        Log(eEventDuration, eQXKeyName, level, eQXKeySeconds, seconds);
        ReportWeapons(false, false);
        return;
    }
    const bool online = mSessionKind == TStr("GameCenter");
    // A recorded result outranks a connection error: a match that has both is reported as a
    // result, and the error shows only when there is no result.
    const int32_t first = mResult != eMPNone      ? eEventMatchResult
                          : mConnectionError      ? eEventMatchConnectionError
                                                  : eEventMatchEnded;
    Log(first, eQXKeyName, mGameType.GetText(), eQXKeyName, mSessionKind.GetText());
    Log(eEventMatchDuration, eQXKeySeconds, seconds, eQXKeyName, mSessionKind.GetText());
    // Pairs each per-class counter array with its online and its other event number, so one loop
    // serves deaths, kills and spawns, in that order.
    const struct {
        const uint32_t* mCounts;
        int32_t mOnline;
        int32_t mOther;
    } tables[] = {{mDeaths, eEventOnlineClassDeaths, eEventClassDeaths},
                  {mKills, eEventOnlineClassKills, eEventClassKills},
                  {mSpawns, eEventOnlineClassSpawns, eEventClassSpawns}};
    for (const auto& table : tables) {
        for (uint32_t weaponClass = 0; weaponClass < kWeaponClassCount; ++weaponClass) {
            // Classes with nothing counted send no event, so an absent class means zero.
            if (table.mCounts[weaponClass] < 1) continue;
            const TNumber number(table.mCounts[weaponClass]);
            const char* name = GetWeaponClassName(int32_t(weaponClass));
            if (online) {
                Log(table.mOnline, eQXKeyCount, number.mText, eQXKeyName, name);
            } else {
                Log(table.mOther, eQXKeyName, name, eQXKeyCount, number.mText);
            }
        }
    }
    ReportWeapons(true, online);
}

}  // namespace GR4
}  // namespace vdl
