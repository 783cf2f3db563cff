// Counted start of the platform network base: the first Init reads the
// device's IP and hardware addresses, later calls only count.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {

class CNetiPhoneBase {
public:
    static bool Init();
    // Frees the address lists when the count reaches zero.
    static void End();
    static int GetInitCount();
    // Addresses read at start-up (IPv4 in host byte order; hardware as 6 bytes).
    static int GetIPAddressCount();
    static uint32_t GetIPAddress(int index);
    static int GetHardwareAddressCount();
    static const uint8_t* GetHardwareAddress(int index);
};

}  // namespace sal
}  // namespace vdl
