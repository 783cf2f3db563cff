/*
 * Lists the keys the platform offers and turns platform key numbers into engine key codes.
 */
#include "sal/input/KeyCodes.h"

namespace vdl {
namespace sal {
namespace input {

namespace {

const krt::input::EKeyCode sAvailable[] = {
    krt::input::KEY_UP,  krt::input::KEY_DOWN, krt::input::KEY_LEFT, krt::input::KEY_RIGHT,
    krt::input::KEY_LSK, krt::input::KEY_RSK,  krt::input::KEY_OK,
};

}  // namespace

int EnumValidKeys(const krt::input::EKeyCode** keys) {
    // A null `keys` asks for the count alone.
    if (keys != nullptr) *keys = sAvailable;
    return static_cast<int>(sizeof sAvailable / sizeof sAvailable[0]);
}

// The number passes through unchanged and is not checked against the list above.
krt::input::EKeyCode TranslateKeyCode(uint32_t platformKey) {
    return static_cast<krt::input::EKeyCode>(static_cast<int32_t>(platformKey));
}

}  // namespace input
}  // namespace sal
}  // namespace vdl
