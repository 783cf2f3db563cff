// Network library core: four-character codes, named recursive critical
// sections, the background idle list and thread, the millisecond tick and the
// string hash shared by both ends of a link.
#pragma once

#include <cstdint>

// A four-character code: first character in the most significant byte.
constexpr int32_t TavvyFourCC(const char (&code)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}

// Owned by whoever declares it. Every function taking a section accepts null
// for the library-global section "lib-global".
struct NetCritT {
    const char* pName;  // borrowed constant text, never read by the library
    // The platform's recursive lock, built in place by NetCritInit.
    alignas(16) unsigned char aLock[64];
};

void NetCritInit(NetCritT* crit, const char* name);
void NetCritKill(NetCritT* crit);
void NetCritEnter(NetCritT* crit);
// Non-zero when taken without waiting (also when this thread holds it already).
int32_t NetCritTry(NetCritT* crit);
void NetCritLeave(NetCritT* crit);

// Milliseconds of a monotonic clock, truncated to 32 bits: compare ticks by
// unsigned difference only.
uint32_t NetTick();
// Replaces the tick's clock (null restores the monotonic clock); for tests.
using NetTickSourceT = uint32_t (*)(void* ref);
void NetTickSetSource(NetTickSourceT source, void* ref);

using NetIdleCallbackT = void (*)(void* ref);
void NetIdleReset();
void NetIdleAdd(NetIdleCallbackT callback, void* ref);
void NetIdleDel(NetIdleCallbackT callback, void* ref);
// Returns once no idle pass is running. Never call while holding "lib-global".
void NetIdleDone();
void NetIdleCall();

// Starts the idle thread and the two library sections; the priority is unused.
int32_t NetLibCreate(int32_t threadPriority);
void NetLibDestroy();

// Diagnostic lines of the library, formatted like printf (cut to 511
// characters) and given to the hook without a line feed. A null hook
// restores the default, which writes them to stderr. The hook is a process
// static and may be called from any thread that runs the library.
using NetPrintfHookT = void (*)(const char* text, void* ref);
void NetPrintfSetHook(NetPrintfHookT hook, void* ref);
void NetPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 32-bit hash of a text; both ends of a link compute it, so its form is fixed.
int32_t NetHash(const char* text);
