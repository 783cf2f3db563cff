// The account-creation and About tables: the About screen's buttons, the
// birthday's day, month and year lists, and the countries of
// "data/countries.bin". One column each, time stamp 0 (the content never
// changes after creation) but for the About buttons. The front end owns them and registers them with
// the table view by name.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "VdlExt/gui/ITableProvider.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace res {
class CResManager;
class CResLock;
}  // namespace res
namespace gui {
class CTranslate;
}
namespace GR4 {

// Row height of the date and country tables: 28 in the iPad edition, else 12.
uint32_t AccountTableRowHeight();

class CAboutButtons : public gui::ITableProvider {
public:
    static constexpr uint32_t kRowCount = 7;
    // The legal pages: 0 privacy, 1 terms of service, 2 licence agreement.
    using TPageAvailable = std::function<bool(uint32_t page)>;
    // A legal page's row is listed only where `available` says the page can
    // be opened (the current language has it and the host can open it);
    // without a test every row is listed.
    explicit CAboutButtons(TPageAvailable available = nullptr) : mAvailable(std::move(available)) {}
    uint32_t GetColumnCount() override { return 1; }
    uint32_t GetRowCount() override;
    // The listed rows as a mask of the seven, so that a view follows a
    // change of what can be opened.
    int32_t GetTimeStamp() override;
    uint32_t GetRowHeight(uint32_t) override { return 28; }
    gui::EColumnType GetColumnType(uint32_t) override { return gui::COLUMN_BUTTON; }
    // The row's action name (the view translates it for display); "" past
    // the last row.
    const char* GetCellText(uint32_t row, uint32_t column) override;

private:
    // The listed rows' indexes into the seven, in order.
    uint32_t Listed(uint32_t (&rows)[kRowCount]);

    TPageAvailable mAvailable;
};

// Base of the three date lists: one right-aligned column of translated texts
// formatted into a 32-character buffer of the list's own, valid until its
// next call.
class CCalendarList : public gui::ITableProvider {
public:
    explicit CCalendarList(gui::CTranslate* translate) : mTranslate(translate) {}
    uint32_t GetColumnCount() override { return 1; }
    int32_t GetTimeStamp() override { return 0; }
    uint32_t GetRowHeight(uint32_t) override { return AccountTableRowHeight(); }
    gui::ETextAlignment GetColumnAlignment(uint32_t) override { return gui::eTextAlignRight; }

protected:
    // The translation of `key`, or the key itself without translations.
    const char* Translate(const char* key) const;

    gui::CTranslate* mTranslate;
    char mBuffer[32] = {};
};

// "DAY_n" translated, n = row + 1.
class CDayList : public CCalendarList {
public:
    using CCalendarList::CCalendarList;
    uint32_t GetRowCount() override { return 31; }
    const char* GetCellText(uint32_t row, uint32_t column) override;
};

// "MONTH_n" translated, n = row + 1.
class CMonthList : public CCalendarList {
public:
    using CCalendarList::CCalendarList;
    uint32_t GetRowCount() override { return 12; }
    const char* GetCellText(uint32_t row, uint32_t column) override;
};

// The translation of "YEAR_%d" with its one "%d" replaced by row + 1900 (row
// 0 is 1900, row 199 is 2099). The translation is never used as a printf
// format: tables may come from the user's folder, and any other "%" in it is
// printed as written.
class CYearsList : public CCalendarList {
public:
    static constexpr uint32_t kFirstYear = 1900;
    using CCalendarList::CCalendarList;
    uint32_t GetRowCount() override { return 200; }
    const char* GetCellText(uint32_t row, uint32_t column) override;
};

// The countries of "data/countries.bin" in file order: the root's array
// "countries" of [name, code, minimum age] entries. A missing file or key
// gives an empty table; an entry with fewer than three cells, or whose name
// or code is not a text, is skipped.
class CCountries : public gui::ITableProvider {
public:
    using TText = krt::HashString<krt::CHStrMgrCS>;
    struct TCountry {
        TText name;
        TText code;
        // Youngest age allowed to create an online account there.
        int32_t minimumAge = 0;
    };

    explicit CCountries(res::CResManager* resources);
    // Reads the countries from an already loaded root (tests, fuzzing).
    explicit CCountries(const res::CResLock& root);
    ~CCountries() override;
    CCountries(const CCountries&) = delete;
    CCountries& operator=(const CCountries&) = delete;

    uint32_t GetColumnCount() override { return 1; }
    uint32_t GetRowCount() override { return uint32_t(mCountries.size()); }
    int32_t GetTimeStamp() override { return 0; }
    uint32_t GetRowHeight(uint32_t) override { return AccountTableRowHeight(); }
    gui::ETextAlignment GetColumnAlignment(uint32_t) override { return gui::eTextAlignRight; }
    // The country's name; "" past the last row.
    const char* GetCellText(uint32_t row, uint32_t column) override;

    const std::vector<TCountry>& GetCountries() const { return mCountries; }
    // The row of the first country whose code equals `code` ignoring case;
    // -1 when none does.
    int32_t FindCode(const char* code) const;

    // The live instance (the last constructed), null when none.
    static CCountries* gSingleton;

private:
    void Read(const res::CResLock& root);

    std::vector<TCountry> mCountries;
};

}  // namespace GR4
}  // namespace vdl
