// Content of a table view: counts, texts, icons, colours and widths, asked
// for by row and column (title rows included). A table view never owns its
// provider; providers are found by name through CTableView's registry.
#pragma once

#include <cstdint>

#include "gal/TColor.h"
#include "gui/CText.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

enum EColumnType : uint32_t {
    COLUMN_TEXT = 0,
    // Cells drawn over the on/off button sprites; a press raises the text.
    COLUMN_BUTTON = 1,
};

class ITableProvider {
public:
    virtual ~ITableProvider() = default;
    virtual uint32_t GetColumnCount() = 0;
    virtual uint32_t GetRowCount() = 0;
    // Grows whenever the content changes.
    virtual int32_t GetTimeStamp() = 0;
    virtual uint32_t GetTitleRows() { return 0; }
    // 0: from the content.
    virtual uint32_t GetRowHeight(uint32_t /*row*/) { return 0; }
    virtual resFileId GetRowBackground(uint32_t /*row*/) { return resFileId(); }
    // 0: from the content.
    virtual uint32_t GetColumnWidth(uint32_t /*column*/) { return 0; }
    virtual int32_t GetColumnYOffset(uint32_t /*column*/) { return 0; }
    virtual EColumnType GetColumnType(uint32_t /*column*/) { return COLUMN_TEXT; }
    virtual ETextAlignment GetColumnAlignment(uint32_t /*column*/) { return ETextAlignment(0); }
    virtual const char* GetCellText(uint32_t /*row*/, uint32_t /*column*/) { return ""; }
    virtual resFileId GetCellIcon(uint32_t /*row*/, uint32_t /*column*/) { return resFileId(); }
    // (0, 0, 0, 0): the view's own colour.
    virtual gal::TColor GetCellColor(uint32_t /*row*/, uint32_t /*column*/) { return gal::TColor(0, 0, 0, 0); }
    virtual bool IsForcedSelectedOption() const { return false; }
    virtual int32_t GetForcedSelectedOption() const { return -1; }
    virtual void ResetForcedSelectedOption() {}
};

}  // namespace gui
}  // namespace vdl
