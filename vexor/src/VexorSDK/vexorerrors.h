// Result codes of the online SDK: (error number << 16) | component id.
// Framework errors carry bit 0x4000 in the number, SDK errors bit 0x8000.
#pragma once

#include <cstdint>

namespace Vexor {

typedef int32_t VexorError;

enum : int32_t {
    ERR_OK = 0,
    ERR_SYSTEM = 0x40010000,
    ERR_COMPONENT_NOT_FOUND = 0x40020000,
    ERR_COMMAND_NOT_FOUND = 0x40030000,
    ERR_AUTHENTICATION_REQUIRED = 0x40040000,
    ERR_TIMEOUT = 0x40050000,
    ERR_DISCONNECTED = 0x40060000,
    ERR_DUPLICATE_LOGIN = 0x40070000,
    ERR_AUTHORIZATION_REQUIRED = 0x40080000,
};

#define VEXOR_SDK_ERROR(number) static_cast<int32_t>(0x80000000u | (uint32_t(number) << 16))
enum : int32_t {
    SDK_ERR_INVALID_STATE = VEXOR_SDK_ERROR(0x01),
    SDK_ERR_RPC_SEND_FAILED = VEXOR_SDK_ERROR(0x02),
    SDK_ERR_IN_PROGRESS = VEXOR_SDK_ERROR(0x03),
    SDK_ERR_RPC_TIMEOUT = VEXOR_SDK_ERROR(0x04),
    SDK_ERR_RPC_CANCELED = VEXOR_SDK_ERROR(0x05),
    SDK_ERR_NOT_CONNECTED = VEXOR_SDK_ERROR(0x06),
    SDK_ERR_INVALID_LOGIN_ACTION = VEXOR_SDK_ERROR(0x07),
    SDK_ERR_INVALID_USER_INDEX = VEXOR_SDK_ERROR(0x08),
    SDK_ERR_NO_CONSOLE_ID = VEXOR_SDK_ERROR(0x09),
    SDK_ERR_NO_CONSOLE_USERNAME = VEXOR_SDK_ERROR(0x0a),
    SDK_ERR_TOS_UNAVAILABLE = VEXOR_SDK_ERROR(0x0b),
    SDK_ERR_NO_MEM = VEXOR_SDK_ERROR(0x0c),
    SDK_ERR_CONN_FAILED = VEXOR_SDK_ERROR(0x0d),
    SDK_ERR_SERVER_DISCONNECT = VEXOR_SDK_ERROR(0x0e),
    SDK_ERR_DISCONNECT_OVERFLOW = VEXOR_SDK_ERROR(0x0f),
    SDK_ERR_TAVVYSOCK_UNINITIALIZED = VEXOR_SDK_ERROR(0x10),
    SDK_ERR_NO_MULTIPLAYER_PRIVILEGE = VEXOR_SDK_ERROR(0x11),
    SDK_ERR_MINIMUM_AGE_CHECK_FAILED = VEXOR_SDK_ERROR(0x12),
    SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE = VEXOR_SDK_ERROR(0x13),
    SDK_ERR_NO_CLIENT_NAME_PROVIDED = VEXOR_SDK_ERROR(0x14),
    SDK_ERR_NO_CLIENT_VERSION_PROVIDED = VEXOR_SDK_ERROR(0x15),
    SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED = VEXOR_SDK_ERROR(0x16),
    SDK_ERR_NO_SERVICE_NAME_PROVIDED = VEXOR_SDK_ERROR(0x17),
    SDK_ERR_VEXOR_HUB_ALREADY_INITIALIZED = VEXOR_SDK_ERROR(0x18),
    SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED = VEXOR_SDK_ERROR(0x19),
    SDK_ERR_TV_VERSION_MISMATCH = VEXOR_SDK_ERROR(0x1a),
};
#undef VEXOR_SDK_ERROR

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
