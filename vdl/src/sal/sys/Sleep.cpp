#include "sal/sys/Sleep.h"

#include <cerrno>
#include <ctime>

namespace vdl {
namespace sal {
namespace sys {

void Sleep(uint32_t seconds) {
    if (seconds == 0) {
        return;
    }
    struct timespec remaining = {time_t(seconds), 0};
    // Each interruption leaves strictly less time to wait, so this ends.
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace sys
}  // namespace sal
}  // namespace vdl
