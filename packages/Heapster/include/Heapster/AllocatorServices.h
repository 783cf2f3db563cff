// Small shared services of the Heapster allocators: version, page size, call
// stacks, data previews, default trace output, debug break, debug clock and a
// fill check. All functions are free of shared state apart from the
// replaceable debug-break handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace Allocator {

struct Version {
    int32_t mMajor;
    int32_t mMinor;
    int32_t mPatch;
};

// Library version 1.16.1.
extern const Version gVersion;

const Version* GetVersion();
bool CheckVersion(int major, int minor, int patch);

// The system page size in bytes.
size_t GetPageSize();

void InitCallstack();
void ShutdownCallstack();

// Stores up to `capacity` return addresses of the calling thread; returns the count stored.
size_t GetCallStack(void** addresses, size_t capacity);

// Writes the symbol texts of `count` addresses, separated by single blanks, into
// `buffer` (not terminated). Returns the characters written (0 when symbols cannot be had).
size_t DescribeCallStack(const void* const* addresses, size_t count, char* buffer, size_t capacity);

// Writes a hexadecimal and character preview of up to (capacity - 2) / 4 bytes of
// `data` into either output (each may be null); both are terminated at capacity - 1
// and padded with blanks. Capacity 1..4 gives empty texts. Returns 0.
int GetDataPreview(const void* data, size_t size, char* text, char16_t* wideText, size_t capacity);

// Writes a non-null text as one line to standard output; the context is unused.
void TraceFunctionDefault(const char* text, void* context);

// Debug break. Calls the installed handler; the library's default handler writes
// "Heapster: debug break" to standard output and returns, so the process survives.
// Install HPS_DebugBreakRaise to get SIGINT sent to the own process instead.
using DebugBreakFunction = void (*)();
void HPS_DebugBreak();
// What the allocators' default assertion handlers do: prints the description
// (when given) and a blank line on standard output, flushes, then HPS_DebugBreak.
void HPS_ReportAssertion(const char* description);
// Installs `fn` (null restores the default) and returns the previous handler.
DebugBreakFunction SetDebugBreakFunction(DebugBreakFunction fn);
void HPS_DebugBreakDefault();
// Raises SIGINT on the own process.
void HPS_DebugBreakRaise();

// Processor time in whole seconds.
uint32_t GetHeapsterDebugTime();
// Processor time in microseconds.
uint64_t GetHeapsterDebugTimeUs();

// True when every byte of [data, data + size) equals `value`; an empty range is true.
bool MemoryFillCheck(const unsigned char* data, size_t size, unsigned char value);

}  // namespace Allocator
}  // namespace QX
