#include "VexorSDK/vexorerrors.h"

namespace Vexor {
namespace ErrorTable {
struct Row {
    uint32_t code;
    const char* name;
    const char* description;
};
extern const Row kRows[];
extern const uint32_t kRowCount;
}  // namespace ErrorTable

namespace {

const char kUnknownError[] = "UKNOWN";

const ErrorTable::Row* findErrorRow(VexorError error) {
    uint32_t code = static_cast<uint32_t>(error);
    uint32_t low = 0;
    uint32_t high = ErrorTable::kRowCount;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (ErrorTable::kRows[middle].code < code)
            low = middle + 1;
        else
            high = middle;
    }
    return (low < ErrorTable::kRowCount && ErrorTable::kRows[low].code == code) ? &ErrorTable::kRows[low] : nullptr;
}

}  // namespace

const char* ErrorHelp::getErrorName(VexorError error) {
    const ErrorTable::Row* row = findErrorRow(error);
    return row ? row->name : kUnknownError;
}

const char* ErrorHelp::getErrorDescription(VexorError error) {
    const ErrorTable::Row* row = findErrorRow(error);
    return (row && row->description) ? row->description : kUnknownError;
}

}  // namespace Vexor
