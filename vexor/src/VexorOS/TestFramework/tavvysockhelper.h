// Network-library start-up and shutdown for test harnesses: the library's
// modules made during start-up are created under the SDK's allocator group.
#pragma once

#include <cstdint>

namespace VexorOS {

// Starts the network library with its SDK-owned blocks on the framework
// group's allocator; returns NetConnStartup's result.
int32_t TavvySockStartup();
int32_t TavvySockShutdown();

}  // namespace VexorOS
