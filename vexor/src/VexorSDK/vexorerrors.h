// Result codes of the online SDK: (error number << 16) | component id.
// Framework errors carry bit 0x4000 in the number, SDK errors bit 0x8000;
// component errors carry the component id and a number below 0x4000.
#pragma once

#include <cstdint>

namespace Vexor {

typedef int32_t VexorError;

// Every code as a constant, named as its row in vexorerrorrows.inc.
enum : int32_t {
#define VEXOR_ERROR_ROW(name, code, description) name = static_cast<int32_t>(uint32_t(code)),
#include "VexorSDK/vexorerrorrows.inc"
#undef VEXOR_ERROR_ROW
};

// The error of a server frame's 16-bit code: framework codes keep component 0.
inline VexorError errorFromFrameCode(uint16_t code, uint16_t component) {
    if (code == 0)
        return ERR_OK;
    uint32_t high = uint32_t(code) << 16;
    return static_cast<VexorError>((code & 0x4000) ? high : (high | component));
}

class ErrorHelp {
public:
    // Both give "UKNOWN" for a code outside the table; never null.
    static const char* getErrorName(VexorError error);
    static const char* getErrorDescription(VexorError error);
};

}  // namespace Vexor
