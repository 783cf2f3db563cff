// A two-column table with one title row over rows of TRow, registered with
// the table views under one name for the object's lifetime: the shape of
// the found-games and lobby players tables that keep their own rows. TRow
// has an `id` (krtNetInt64); a derived table fills the rows and gives each
// row's texts. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/CTableView.h"
#include "VdlExt/gui/ITableProvider.h"
#include "krt/net/krtNetInt64.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

template <class TRow>
class CTitledRowsTable : public gui::ITableProvider {
public:
    // `name`, `firstTitle` and `secondTitle` are static texts.
    CTitledRowsTable(const char* name, const char* firstTitle, const char* secondTitle)
        : mName(name), mTitles{firstTitle, secondTitle} {
        gui::CTableView::RegisterProvider(gui::CTableView::TName(mName), this);
    }
    // Only this table's own entry leaves the registry.
    ~CTitledRowsTable() override { gui::CTableView::UnregisterProvider(gui::CTableView::TName(mName), this); }
    CTitledRowsTable(const CTitledRowsTable&) = delete;
    CTitledRowsTable& operator=(const CTitledRowsTable&) = delete;

    const std::vector<TRow>& GetRows() const { return mRows; }

    uint32_t GetColumnCount() override { return 2; }
    uint32_t GetRowCount() override { return uint32_t(mRows.size()) + 1u; }
    int32_t GetTimeStamp() override { return mTimeStamp; }
    uint32_t GetTitleRows() override { return 1; }
    uint32_t GetColumnWidth(uint32_t column) override { return column == 0 ? 158u : column == 1 ? 181u : 40u; }
    // Row 0 holds the titles; row r the record r - 1.
    const char* GetCellText(uint32_t row, uint32_t column) override {
        if (column > 1) return "";
        if (row == 0) return mTitles[column];
        return row - 1 < mRows.size() ? RowText(mRows[row - 1], column) : "";
    }

protected:
    // Column 0 or 1 of a record; valid until the row changes.
    virtual const char* RowText(const TRow& row, uint32_t column) const = 0;
    // The clock of the last change becomes the time stamp.
    void Touch() { mTimeStamp = int32_t(krt::time::GetCurrentMili()); }
    // The index of the row of that id, or -1.
    int32_t FindRow(const krtNetInt64& id) const {
        for (size_t index = 0; index < mRows.size(); ++index) {
            if (mRows[index].id == id) return int32_t(index);
        }
        return -1;
    }

    std::vector<TRow> mRows;

private:
    const char* mName;
    const char* mTitles[2];
    int32_t mTimeStamp = 0;
};

}  // namespace GR4
}  // namespace vdl
