// The profile screens' providers over the player profile's singleton: the
// table of players with their dog-tag totals ("dogtags"), the grid of the
// selected player's tags (list "dogtags") and the grid of players met with
// their character icons (list "players_history"), whose selection the
// community screens read. The profile provider makes, registers and deletes
// them. Main thread only.
#pragma once

#include <cstdint>

#include "VdlExt/gui/IListProvider.h"
#include "VdlExt/gui/ITableProvider.h"

namespace vdl {
namespace GR4 {

class CDogTagsTableProvider : public gui::ITableProvider {
public:
    uint32_t GetColumnCount() override { return 2; }
    // One title row and one row per dog-tag record.
    uint32_t GetRowCount() override;
    int32_t GetTimeStamp() override { return 0; }
    uint32_t GetTitleRows() override { return 1; }
    uint32_t GetRowHeight(uint32_t row) override { return row == 0 ? 30u : 22u; }
    uint32_t GetColumnWidth(uint32_t column) override { return column == 0 ? 2u : 1u; }
    gui::ETextAlignment GetColumnAlignment(uint32_t column) override;
    // The number text lives in one buffer shared by every call: valid until
    // the next call.
    const char* GetCellText(uint32_t row, uint32_t column) override;
};

class CDogTagsListProvider : public gui::IListProvider {
public:
    CDogTagsListProvider();
    // Takes the profile's selection as the shown player when it changed and
    // then renews the stamp; Count and Icon answer for the shown player.
    int32_t GetTimeStamp() override;
    uint32_t GetCount() override;
    resFileId GetIcon(uint32_t row) override;

private:
    int32_t mShownPlayer = -1;
    int32_t mTimeStamp = 0;
};

class CPlayerHistoryList : public gui::IListProvider {
public:
    uint32_t GetCount() override;
    int32_t GetTimeStamp() override { return 0; }
    const char* GetText(uint32_t row) override;
    // The player's character icon from the player icon list; none without one.
    resFileId GetIcon(uint32_t row) override;
    // The selected players' user ids become the profile's selection.
    void OnIconGridViewSelectionChange(const dtl::svector<bool>& selection) override;
};

}  // namespace GR4
}  // namespace vdl
