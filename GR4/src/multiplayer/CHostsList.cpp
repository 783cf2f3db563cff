/*
 * Keeps the found games as table rows and answers the table's questions about them by row and
 * column, with text for columns 0 to 2 and icons for 3 to 6. UpdateData is the one way rows come
 * in: it copies, sorts, works out which row stays selected and renews the time stamp.
 * GetNewGameName writes the service name and ParseGameName reads it back, so the order of the six
 * numbers must stay the same in both. Numbers parsed from a name are stored unchecked, and the
 * icon lookup does its own range check.
 */
#include "multiplayer/CHostsList.h"

#include <cmath>
#include <cstring>

#include "core/CGameEngine.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "krt/time/Clock.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

// Icon pairs (ordinary screen, iPad) by value: index value * 2 + iPad.
const char* const gTimerIcon[] = {
    "gui/tex/gr4_timer_off.tex", "gui/tex/gr4_timer_off_IPAD.tex", "gui/tex/gr4_timer_2.tex",
    "gui/tex/gr4_timer_2_IPAD.tex", "gui/tex/gr4_timer_5.tex", "gui/tex/gr4_timer_5_IPAD.tex",
    "gui/tex/gr4_timer_10.tex", "gui/tex/gr4_timer_10_IPAD.tex", "gui/tex/gr4_timer_15.tex",
    "gui/tex/gr4_timer_15_IPAD.tex", "gui/tex/gr4_timer_30.tex", "gui/tex/gr4_timer_30_IPAD.tex",
};
// Same layout as the timer icons: six pairs, so the values 0 to 5 have an icon.
const char* const gKillsIcon[] = {
    "gui/tex/gr4_killer_off.tex", "gui/tex/gr4_killer_off_IPAD.tex", "gui/tex/gr4_killer_2.tex",
    "gui/tex/gr4_killer_2_IPAD.tex", "gui/tex/gr4_killer_5.tex", "gui/tex/gr4_killer_5_IPAD.tex",
    "gui/tex/gr4_killer_10.tex", "gui/tex/gr4_killer_10_IPAD.tex", "gui/tex/gr4_killer_15.tex",
    "gui/tex/gr4_killer_15_IPAD.tex", "gui/tex/gr4_killer_30.tex", "gui/tex/gr4_killer_30_IPAD.tex",
};
// Two pairs: value 0 is off, value 1 is on.
const char* const gAutoTargetIcon[] = {
    "gui/tex/gr4_aim_off.tex", "gui/tex/gr4_aim_off_IPAD.tex", "gui/tex/gr4_aim_on.tex", "gui/tex/gr4_aim_on_IPAD.tex",
};

namespace {

// Shared by all callers of GetNewGameName, so a result that must outlast the next call has to be
// copied.
constexpr uint32_t kGameNameBufferSize = 1024;
char sGameName[kGameNameBufferSize];

// A setting truncated toward zero; 0 without settings or for values no
// 32-bit integer holds.
int32_t SettingInteger(const gui::CSettings* settings, const char* key) {
    if (settings == nullptr) {
        return 0;
    }
    const float value = std::trunc(settings->GetTReal(gui::CSettings::TStr(key)));
    // Written as a negated range test so that NaN, which fails both comparisons, also ends as 0.
    // The upper bound is exclusive because 2147483648 is one more than int32_t holds. A setting of
    // -2.7 passes and gives -2.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return 0;
    }
    return int32_t(value);
}

// The icon of `value` in a table of `count` values; none outside it.
resFileId IconOf(const char* const* table, int32_t count, int32_t value) {
    // `count` is the number of icon pairs, not of strings. Values come from names found on the
    // network, so this test keeps the index inside the table. Value 3 on an iPad gives index 7,
    // "gr4_timer_10_IPAD" in the timer table.
    if (value < 0 || value >= count) {
        return resFileId();
    }
    return resFileId(table[value * 2 + (gIpadVersion ? 1 : 0)]);
}

// Steps past the next tab; null when the text has no further field.
const char* NextField(const char* text) {
    const char* tab = std::strchr(text, '\t');
    return tab != nullptr ? tab + 1 : nullptr;
}

}  // namespace

CHostsList::CHostsList(gui::CSettings* settings, gui::CTranslate* translate)
    : mSettings(settings), mTranslate(translate) {}

// Looked up at each call and not stored, so a table built before the engine exists still finds the
// settings later.
gui::CSettings* CHostsList::Settings() const {
    if (mSettings != nullptr) {
        return mSettings;
    }
    return CGameEngine::Existing() != nullptr ? CGameEngine::Existing()->mSettings : nullptr;
}

// Without a translator the key itself is shown, so a cell is never null.
const char* CHostsList::Translate(const char* key) const {
    gui::CTranslate* translate = mTranslate;
    if (translate == nullptr && CGameEngine::Existing() != nullptr) {
        translate = CGameEngine::Existing()->mTranslate;
    }
    return translate != nullptr ? translate->Translate(key) : key;
}

const char* CHostsList::GetNewGameName(int32_t maxPlayers, const char* hostName, const gui::CSettings* settings) {
    char fields[128];
    // The numbers are formatted first because their length decides how much of the host name fits.
    // Ten players and five zero settings take 13 bytes, which leaves 50 of the 63 for the name.
    // Six numbers of at most 11 characters with their tabs need 72 bytes, within the 128 of
    // `fields`.
    const int fieldsLength =
        sal::SPrintf(fields, sizeof fields, "\t%d\t%d\t%d\t%d\t%d\t%d", maxPlayers,
                     SettingInteger(settings, "current_multiplayer_level"), SettingInteger(settings, "time_limit"),
                     SettingInteger(settings, "kills_limit"), SettingInteger(settings, "multiplayer_auto_target"),
                     SettingInteger(settings, "multiplayer_game_type"));
    // Every byte left in the host field is 7-bit, so any cut ends at a
    // character; settings too large for the label leave it empty.
    const int room = int(kMaxServiceNameBytes) - fieldsLength;
    uint32_t length = 0;
    // `room` may be negative when the numbers are long, so the comparison is signed; the loop then
    // copies nothing.
    for (const char* source = hostName != nullptr ? hostName : ""; *source != 0 && int(length) < room; ++source) {
        const unsigned char byte = static_cast<unsigned char>(*source);
        if (byte >= 0x80) {
            continue;
        }
        // A tab left in the host name would be read as a field separator by ParseGameName and
        // shift all the numbers by one.
        sGameName[length++] = (byte < 0x20 || byte == 0x7F) ? ' ' : char(byte);
    }
    sal::SPrintf(sGameName + length, int32_t(kGameNameBufferSize - length), "%s", fields);
    sGameName[kGameNameBufferSize - 1] = 0;
    return sGameName;
}

// The targets stand in the order GetNewGameName writes. "Ann\t10\t3\t2\t0\t1\t0" gives 10 players,
// level 3, time limit 2, kills limit 0, auto target 1 and game type 0.
void CHostsList::ParseGameName(const char* name, TGame& game) {
    int32_t* const targets[] = {&game.maxPlayers, &game.level,      &game.timeLimit,
                                &game.killsLimit, &game.autoTarget, &game.gameType};
    // Cleared before parsing, so a name that ends early leaves zeros and not the values of an
    // earlier parse.
    for (int32_t* target : targets) {
        *target = 0;
    }
    const char* field = name != nullptr ? name : "";
    for (int32_t* target : targets) {
        // The first step skips the host name, so the text before the first tab is never read as a
        // number.
        field = NextField(field);
        if (field == nullptr) {
            return;
        }
        *target = sal::StrToInt(field);
    }
}

void CHostsList::UpdateData(const TGame* games, uint32_t count) {
    const gui::CSettings* settings = Settings();
    // The setting is a row number and means something only against the old rows, so it is turned
    // into a service id before they are replaced.
    const int32_t selected = SettingInteger(settings, "host");
    const bool remembered = settings != nullptr && selected >= 0 && selected < int32_t(mGames.size());
    const int32_t rememberedId = remembered ? mGames[size_t(selected)].serviceId : 0;

    // `games` must not point into this table's own rows, since they are destroyed here before the
    // copy.
    mGames.clear();
    if (games != nullptr) {
        mGames.assign(games, games + count);
    }
    // A plain exchange sort, quadratic but short. Ids 7, 3, 5 become 3, 5, 7; if row 0 with id 7
    // was selected, the forced selection below becomes row 2.
    for (size_t first = 0; first < mGames.size(); ++first) {
        for (size_t later = first + 1; later < mGames.size(); ++later) {
            if (mGames[later].serviceId < mGames[first].serviceId) {
                std::swap(mGames[first], mGames[later]);
            }
        }
    }
    mForcedSelectedOption = -1;
    if (remembered) {
        for (size_t row = 0; row < mGames.size(); ++row) {
            if (mGames[row].serviceId == rememberedId) {
                mForcedSelectedOption = int32_t(row);
                break;
            }
        }
    }
    // Set even when the row is -1, so a vanished game also clears the table's selection; it holds
    // until ResetForcedSelectedOption.
    mForcedSelection = true;
    mTimeStamp = int32_t(krt::time::GetCurrentMili());
}

uint32_t CHostsList::GetRowHeight(uint32_t) { return gIpadVersion ? 43u : 31u; }

uint32_t CHostsList::GetColumnWidth(uint32_t column) {
    static const uint32_t kWidths[kColumnCount] = {100, 32, 117, 65, 31, 31, 31};
    return column < kColumnCount ? kWidths[column] : 40u;
}

int32_t CHostsList::GetColumnYOffset(uint32_t column) {
    // Text columns sit one unit down, column 3 is not moved, and the three small icon columns have
    // their own shift for each screen type.
    if (column <= 2) {
        return 1;
    }
    if (column >= 4 && column <= 6) {
        return gIpadVersion ? -10 : 3;
    }
    return 0;
}

gui::ETextAlignment CHostsList::GetColumnAlignment(uint32_t column) {
    return column == 0 ? gui::eTextAlignLeft : gui::eTextAlignCenter;
}

const char* CHostsList::GetCellText(uint32_t row, uint32_t column) {
    // One buffer serves every cell, and emptying it first gives "" for a bad row and for the icon
    // columns.
    mText[0] = 0;
    if (row >= mGames.size()) {
        return mText;
    }
    const TGame& game = mGames[row];
    switch (column) {
        case 0: {
            // Only the host name is shown; a name without a tab is shown whole. After three spaces
            // of indent and the terminator, the buffer has room for 28 bytes of it.
            const size_t tab = game.name.find('\t');
            const int shown = int(tab == std::string::npos ? game.name.size() : tab);
            sal::SPrintf(mText, sizeof mText, "   %.*s", shown, game.name.c_str());
            break;
        }
        case 1:
            sal::SPrintf(mText, sizeof mText, "%d/%d", game.players, game.maxPlayers);
            break;
        case 2:
            sal::SPrintf(mText, sizeof mText, "%s", Translate(game.gameType != 0 ? "TEAM DEATHMATCH" : "DEATHMATCH"));
            break;
        default:
            break;
    }
    return mText;
}

resFileId CHostsList::GetCellIcon(uint32_t row, uint32_t column) {
    if (row >= mGames.size()) {
        return resFileId();
    }
    const TGame& game = mGames[row];
    switch (column) {
        case 3: {
            char path[256];
            // Levels count from 0 and the files from 1, so level 0 shows scenario01. The sum is
            // made in 64 bits because the level may be the largest int32_t, where adding one would
            // overflow.
            sal::SPrintf(path, sizeof path,
                         gIpadVersion ? "gui/tex/gr4_multiplayer_scenario%02d_IPAD.tex"
                                      : "gui/tex/gr4_multiplayer_scenario%02d.tex",
                         int32_t(int64_t(game.level) + 1));
            return resFileId(path);
        }
        case 4:
            return IconOf(gKillsIcon, 6, game.killsLimit);
        case 5:
            return IconOf(gAutoTargetIcon, 2, game.autoTarget);
        case 6:
            return IconOf(gTimerIcon, 6, game.timeLimit);
        default:
            return resFileId();
    }
}

gal::TColor CHostsList::GetCellColor(uint32_t, uint32_t) { return gal::TColor(1.0f, 1.0f, 1.0f, 1.0f); }

}  // namespace GR4
}  // namespace vdl
