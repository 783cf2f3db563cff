// Key codes: small integers. Key states cover codes 0 to KEY_COUNT - 1.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace input {

enum EKeyCode : int32_t {
    KEY_NONE = -1,
    KEY_UP = 12,     // up in vertical menus
    KEY_DOWN = 13,   // down in vertical menus
    KEY_LEFT = 14,   // GUI action "LEFT"
    KEY_RIGHT = 15,  // GUI action "RIGHT"
    KEY_OK = 16,     // confirm; GUI action "OK"
    KEY_LSK = 19,    // left soft key; GUI action "LSK"
    KEY_RSK = 20,    // right soft key; GUI action "RSK"
    KEY_ESC = 23,    // GUI action "ESC"
    KEY_COUNT = 68,
};

// True for the codes that have a key state.
inline bool IsKeyCodeInRange(int32_t code) { return code >= 0 && code < KEY_COUNT; }

}  // namespace input
}  // namespace krt
}  // namespace vdl
