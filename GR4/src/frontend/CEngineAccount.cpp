// The front end's birthday and country operations and the nine table
// providers it registers: the match's players, the About buttons, the
// birthday lists and the countries.
#include <new>

#include "account/AccountSettings.h"
#include "account/CAccountTables.h"
#include "frontend/CEngine.h"
#include "com/comGameSession.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "krt/mem/Mem.h"
#include "multiplayer/CPlayersList.h"
#include "scene/multiplayer/CMatchConfig.h"

namespace vdl {
namespace GR4 {

namespace {

// In the order of registration, which End keeps.
const char* const kTableNames[] = {"players_list",  "players_full_list", "players_teamA_list",
                                   "players_teamB_list", "about_buttons", "calendar_day",
                                   "calendar_month", "calendar_year",     "countries"};

// Takes the object's memory from the krt default pool and constructs it in place, so a table must
// be released by an explicit destructor call and krt::mem::Free, never by delete. A failed
// allocation gives null instead of an exception, and the callers have to allow for that.
template <class T, class... Args>
gui::ITableProvider* NewTable(Args&&... args) {
    void* memory = krt::mem::Alloc(sizeof(T), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

}  // namespace

void CEngine::RegisterTables() {
    // The position in this array picks the name: entry 0 is registered as "players_list", entry 8
    // as "countries". A new table needs its name at the same index of kTableNames.
    gui::ITableProvider* const tables[] = {
        NewTable<CPlayersList>(mGameSession.get(), mLobby.get(), false, false, -1),
        NewTable<CPlayersList>(mGameSession.get(), mLobby.get(), true, true, -1),
        NewTable<CPlayersList>(mGameSession.get(), mLobby.get(), true, true, 0),
        NewTable<CPlayersList>(mGameSession.get(), mLobby.get(), true, true, 1),
        NewTable<CAboutButtons>([this](uint32_t page) { return mNews.CanOpenLegalPage(page); }),
        NewTable<CDayList>(mTranslate),
        NewTable<CMonthList>(mTranslate),         NewTable<CYearsList>(mTranslate),
        NewTable<CCountries>(&mResManager),
    };
    // Checks the two counts only; a swapped pair of entries still compiles and registers tables
    // under each other's names.
    static_assert(sizeof tables / sizeof tables[0] == sizeof kTableNames / sizeof kTableNames[0],
                  "one name per table");
    for (size_t i = 0; i < sizeof tables / sizeof tables[0]; ++i) {
        if (tables[i] != nullptr) {
            gui::CTableView::RegisterProvider(gui::CTableView::TName(kTableNames[i]), tables[i]);
        }
        // A null table is stored as well. Skipping it would shift the later entries, and
        // ReleaseTables would then pair them with the wrong names.
        mTables.push_back(tables[i]);
    }
}

// Undoes RegisterTables by index. Each table leaves the registry before it is destroyed, so no
// view can look up a freed provider. The list ends up empty, which makes a second call do nothing.
void CEngine::ReleaseTables() {
    for (size_t i = 0; i < mTables.size(); ++i) {
        gui::ITableProvider* table = mTables[i];
        if (table == nullptr) {
            continue;
        }
        // Only our own entry leaves the registry.
        gui::CTableView::UnregisterProvider(gui::CTableView::TName(kTableNames[i]), table);
        // The interface pointer itself goes to Free, so it has to equal the address Alloc
        // returned: ITableProvider must sit at the start of every table type listed above.
        table->~ITableProvider();
        krt::mem::Free(table);
    }
    mTables.clear();
}

// Splits the stored birthday text into the three row settings. The done action is raised even when
// there are no settings.
void CEngine::SetBirthdaySettings() {
    if (mSettings != nullptr) {
        const TBirthdayRows rows = BirthdayRowsFromText(mSettings->GetString(TName("loginbirthday")));
        mSettings->SetTReal(TName("loginbirthday_day"), float(rows.day));
        mSettings->SetTReal(TName("loginbirthday_month"), float(rows.month));
        mSettings->SetTReal(TName("loginbirthday_year"), float(rows.year));
    }
    mScreens.RaiseAction(TName("SetBirthdaySettings_done"));
}

// The reverse of SetBirthdaySettings: joins the three rows into one text. Note the argument order
// of year, month, day.
void CEngine::GetBirthdaySettings() {
    if (mSettings != nullptr) {
        char text[40];
        BirthdayTextFromRows(mSettings->GetTReal(TName("loginbirthday_year")),
                             mSettings->GetTReal(TName("loginbirthday_month")),
                             mSettings->GetTReal(TName("loginbirthday_day")), text, sizeof text);
        mSettings->SetString(TName("loginbirthday"), text);
    }
    mScreens.RaiseAction(TName("GetBirthdaySettings_done"));
}

void CEngine::SetCountrySettings() {
    if (mSettings != nullptr) {
        // Without a countries table the result is -1, the same as for a code that is not found;
        // both select row 0 below.
        const int32_t row =
            CCountries::gSingleton != nullptr
                ? CCountries::gSingleton->FindCode(mSettings->GetString(TName("logincountry")))
                : -1;
        mSettings->SetTReal(TName("logincountry_code"), row >= 0 ? float(row) : 0.0f);
    }
    mScreens.RaiseAction(TName("SetCountrySettings_done"));
}

void CEngine::GetCountrySettings() {
    if (mSettings != nullptr) {
        // The cast to unsigned lets one comparison reject both ends: a stored -1 becomes
        // 4294967295, fails the size check and gives an empty country code.
        const uint32_t row = uint32_t(SettingToInt(mSettings->GetTReal(TName("logincountry_code"))));
        const CCountries* countries = CCountries::gSingleton;
        const bool known = countries != nullptr && row < countries->GetCountries().size();
        mSettings->SetString(TName("logincountry"), known ? countries->GetCountries()[row].code.GetText() : "");
    }
    mScreens.RaiseAction(TName("GetCountrySettings_done"));
}

}  // namespace GR4
}  // namespace vdl
