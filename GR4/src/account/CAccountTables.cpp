/*
 * Supplies the rows and cell texts of the account screens' tables: the about buttons, the days,
 * months and years of a date, and the countries. The button list is worked out afresh on each
 * query from an availability callback, so its row numbers shift as pages come and go. Calendar
 * cells are translated and written into mBuffer, so a later call overwrites the text returned
 * earlier. Countries are read once at construction, and the latest instance registers itself as
 * the singleton.
 */
#include "account/CAccountTables.h"

#include <cstring>

#include "ids/GIDs.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CTranslate.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

CCountries* CCountries::gSingleton = nullptr;

namespace {

TGID gid_countries("countries");

// Indexed by the unfiltered row, as is kPages in Listed, so both must keep the same order.
const char* const kAboutButtons[CAboutButtons::kRowCount] = {
    "ABOUT...",         "CREDITS",        "LICENSE_AGREEMENT", "HELP_TOPICS",
    "TERMS_OF_SERVICE", "PRIVACY_POLICY", "DISABLE_SHARING",
};

// Text of a string or identifier cell; null for anything else.
const char* CountryText(const res::CResLock& cell) {
    if (cell.Type() != res::eString && cell.Type() != res::eId) {
        return nullptr;
    }
    return cell.AsChar(nullptr);
}

}  // namespace

uint32_t AccountTableRowHeight() { return gIpadVersion ? 28u : 12u; }

// Packs the unfiltered indices of the visible buttons at the front of `rows` and returns how many
// there are; entries past that count are not written. With page 2 unavailable the result is 0, 1,
// 3, 4, 5, 6, so table row 2 shows HELP_TOPICS.
uint32_t CAboutButtons::Listed(uint32_t (&rows)[kRowCount]) {
    // The legal page each row opens, -1 for the others.
    static const int32_t kPages[kRowCount] = {-1, -1, 2, -1, 1, 0, -1};
    uint32_t count = 0;
    for (uint32_t row = 0; row < kRowCount; ++row) {
        // The order of the tests matters: the callback is never given -1 and is not called when
        // unset, in which case every row is listed.
        if (kPages[row] < 0 || !mAvailable || mAvailable(uint32_t(kPages[row]))) rows[count++] = row;
    }
    return count;
}

uint32_t CAboutButtons::GetRowCount() {
    uint32_t rows[kRowCount];
    return Listed(rows);
}

// One bit per listed button, so the value differs whenever the visible set does: 127 with all
// seven, 123 without row 2.
int32_t CAboutButtons::GetTimeStamp() {
    uint32_t rows[kRowCount];
    const uint32_t count = Listed(rows);
    int32_t mask = 0;
    for (uint32_t i = 0; i < count; ++i) mask |= int32_t(1u << rows[i]);
    return mask;
}

const char* CAboutButtons::GetCellText(uint32_t row, uint32_t) {
    uint32_t rows[kRowCount];
    // Listed runs before the index is used, and a row at or past its count gives the empty text.
    return row < Listed(rows) ? kAboutButtons[rows[row]] : "";
}

// Without a translator the key itself is shown, such as "DAY_1" for row 0.
const char* CCalendarList::Translate(const char* key) const {
    return mTranslate != nullptr ? mTranslate->Translate(key) : key;
}

const char* CDayList::GetCellText(uint32_t row, uint32_t) {
    char key[32];
    sal::SPrintf(key, sizeof key, "DAY_%u", row + 1u);
    // The translation goes through "%s" so that a percent sign in it is not taken as a format.
    sal::SPrintf(mBuffer, sizeof mBuffer, "%s", Translate(key));
    return mBuffer;
}

const char* CMonthList::GetCellText(uint32_t row, uint32_t) {
    char key[32];
    sal::SPrintf(key, sizeof key, "MONTH_%u", row + 1u);
    sal::SPrintf(mBuffer, sizeof mBuffer, "%s", Translate(key));
    return mBuffer;
}

const char* CYearsList::GetCellText(uint32_t row, uint32_t) {
    // The pattern is expanded by hand because it is translated text: for 2010, an untranslated
    // "YEAR_%d" becomes "YEAR_2010".
    const char* pattern = Translate("YEAR_%d");
    char year[16];
    sal::SPrintf(year, sizeof year, "%u", row + kFirstYear);
    // Copy the pattern with its first "%d" replaced by the year; everything
    // else, other "%" included, is copied as written.
    const size_t capacity = sizeof mBuffer - 1;
    size_t length = 0;
    bool substituted = false;
    for (const char* c = pattern; *c != 0 && length < capacity;) {
        // Reading c[1] stays within the string, since c[0] is not the terminator.
        if (!substituted && c[0] == '%' && c[1] == 'd') {
            for (const char* digit = year; *digit != 0 && length < capacity; ++digit) {
                mBuffer[length++] = *digit;
            }
            substituted = true;
            c += 2;
        } else {
            mBuffer[length++] = *c++;
        }
    }
    mBuffer[length] = 0;
    return mBuffer;
}

// A null manager still registers the instance, with an empty list.
CCountries::CCountries(res::CResManager* resources) {
    gSingleton = this;
    if (resources != nullptr) {
        const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId("data/countries.bin"), resources).Load();
        Read(res::CResLock(ref));
    }
}

CCountries::CCountries(const res::CResLock& root) {
    gSingleton = this;
    Read(root);
}

CCountries::~CCountries() {
    // An older instance destroyed after a newer one was made must leave the newer one registered.
    if (gSingleton == this) {
        gSingleton = nullptr;
    }
}

void CCountries::Read(const res::CResLock& root) {
    const res::CResLock list = root(Key(gid_countries));
    if (list.Type() != res::eArray) {
        return;
    }
    const uint32_t count = list.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock entry = list[i];
        // Malformed entries are skipped without leaving a gap, so a row is a position among the
        // accepted countries, not in the file. Cells past the third are ignored.
        if (entry.Type() != res::eArray || entry.Size() < 3) {
            continue;
        }
        const char* name = CountryText(entry[0]);
        const char* code = CountryText(entry[1]);
        if (name == nullptr || code == nullptr) {
            continue;
        }
        TCountry country;
        country.name = TText(name);
        country.code = TText(code);
        country.minimumAge = entry[2].AsInt(0);
        mCountries.push_back(country);
    }
}

const char* CCountries::GetCellText(uint32_t row, uint32_t) {
    return row < mCountries.size() ? mCountries[row].name.GetText() : "";
}

// Gives the row that GetCellText takes. Case is ignored, and the first of several equal codes
// wins.
int32_t CCountries::FindCode(const char* code) const {
    if (code == nullptr) {
        return -1;
    }
    for (size_t row = 0; row < mCountries.size(); ++row) {
        if (sal::StrCaseCompare(mCountries[row].code.GetText(), code, -1) == 0) {
            return int32_t(row);
        }
    }
    return -1;
}

}  // namespace GR4
}  // namespace vdl
