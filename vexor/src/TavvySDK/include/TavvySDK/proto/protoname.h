// Host-name resolution over the socket layer's lookup.
#pragma once

#include <cstdint>

struct HostentT;

// Starts a lookup: poll its Done until non-zero, read uAddr (host order, 0
// on failure), then call its Free once. Null for a negative time-out.
HostentT* ProtoNameAsync(const char* name, int32_t timeoutMs);
// Waits for the lookup, polling every 10 ms on the calling thread; the
// address in host order, 0 on failure or for a negative time-out.
uint32_t ProtoNameSync(const char* name, int32_t timeoutMs);
