/*
 * Turns error codes into names and descriptions by binary search over a table built at compile
 * time. Both lookups share findErrorRow and fall back to the same text for a code without a row.
 */
#include "VexorSDK/vexorerrors.h"

namespace Vexor {
namespace {

struct ErrorRow {
    uint32_t code;
    const char* name;
    const char* description;
};

// Stands for a missing description in the rows, which getErrorDescription answers with the
// fallback text.
#define VEXOR_ERROR_NO_TEXT nullptr
constexpr ErrorRow kErrorRows[] = {
#define VEXOR_ERROR_ROW(name, code, description) {code, #name, description},
#include "VexorSDK/vexorerrorrows.inc"
#undef VEXOR_ERROR_ROW
};
#undef VEXOR_ERROR_NO_TEXT
constexpr uint32_t kErrorRowCount = sizeof(kErrorRows) / sizeof(kErrorRows[0]);

constexpr bool rowsAscendByCode() {
    for (uint32_t index = 1; index < kErrorRowCount; ++index)
        if (kErrorRows[index - 1].code >= kErrorRows[index].code)
            return false;
    return true;
}
static_assert(rowsAscendByCode(), "the lookup halves the rows: keep vexorerrorrows.inc sorted by code, each code once");

const char kUnknownError[] = "UKNOWN";

const ErrorRow* findErrorRow(VexorError error) {
    uint32_t code = static_cast<uint32_t>(error);
    uint32_t low = 0;
    uint32_t high = kErrorRowCount;
    // Rows before low have smaller codes, rows from high on have equal or larger ones. With codes
    // 10, 20, 30 and a search for 25, low ends at 2; that row holds 30, so the result is null.
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (kErrorRows[middle].code < code)
            low = middle + 1;
        else
            high = middle;
    }
    return (low < kErrorRowCount && kErrorRows[low].code == code) ? &kErrorRows[low] : nullptr;
}

}  // namespace

const char* ErrorHelp::getErrorName(VexorError error) {
    const ErrorRow* row = findErrorRow(error);
    return row ? row->name : kUnknownError;
}

const char* ErrorHelp::getErrorDescription(VexorError error) {
    const ErrorRow* row = findErrorRow(error);
    return (row && row->description) ? row->description : kUnknownError;
}

}  // namespace Vexor
