/*
 * Small platform services: version and page size, call stacks, memory previews, assertion output,
 * processor time and a fill check. Most functions stand alone. On the failure path
 * HPS_ReportAssertion prints its text and calls HPS_DebugBreak, which runs the handler held in the
 * atomic gServicesDebugBreak; SetDebugBreakFunction swaps that handler.
 */
#include "Heapster/AllocatorServices.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <sys/types.h>
#include <unistd.h>

namespace QX {
namespace Allocator {

const Version gVersion = {1, 16, 1};

namespace {
const char kServicesHexDigits[] = "0123456789abcdef";
std::atomic<DebugBreakFunction> gServicesDebugBreak{&HPS_DebugBreakDefault};
}  // namespace

const Version* GetVersion() { return &gVersion; }

bool CheckVersion(int major, int minor, int patch) {
    return major == gVersion.mMajor && minor == gVersion.mMinor && patch == gVersion.mPatch;
}

size_t GetPageSize() { return static_cast<size_t>(getpagesize()); }

void InitCallstack() {}
void ShutdownCallstack() {}

size_t GetCallStack(void** addresses, size_t capacity) {
    if (!addresses || capacity == 0) return 0;
    const int cap = capacity > 1024 ? 1024 : static_cast<int>(capacity);
    const int n = backtrace(addresses, cap);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Joins the symbol names with spaces and cuts the text at capacity. No terminator is written, so
// callers must go by the returned length.
size_t DescribeCallStack(const void* const* addresses, size_t count, char* buffer, size_t capacity) {
    if (!addresses || count == 0 || !buffer || capacity == 0) return 0;
    const int n = count > 1024 ? 1024 : static_cast<int>(count);
    char** symbols = backtrace_symbols(const_cast<void* const*>(addresses), n);
    if (!symbols) return 0;
    size_t written = 0;
    for (int i = 0; i < n && written < capacity; ++i) {
        if (i > 0) buffer[written++] = ' ';
        const char* s = symbols[i] ? symbols[i] : "";
        size_t len = strlen(s);
        if (len > capacity - written) len = capacity - written;
        memcpy(buffer + written, s, len);
        written += len;
    }
    free(symbols);
    return written;
}

int GetDataPreview(const void* data, size_t size, char* text, char16_t* wideText, size_t capacity) {
    if (capacity == 0) return 0;
    if (capacity <= 4) {
        if (text) text[0] = 0;
        if (wideText) wideText[0] = 0;
        return 0;
    }
    if (text) {
        memset(text, ' ', capacity);
        text[capacity - 1] = 0;
    }
    if (wideText) {
        for (size_t i = 0; i < capacity; ++i) wideText[i] = u' ';
        wideText[capacity - 1] = 0;
    }
    // A byte takes four characters: two hex digits, a gap and its text form. Capacity 18 gives n =
    // 4: hex pairs from 0, a tab at 11, text at 12 to 15, a space at 16 and the terminator at 17.
    size_t n = (capacity - 2) / 4;
    if (!data) n = 0;
    if (size < n) n = size;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        const bool quote = b == '"' || b == '\'';
        if (text) {
            text[3 * i] = kServicesHexDigits[b >> 4];
            text[3 * i + 1] = kServicesHexDigits[b & 15];
            text[3 * n + i] = (b >= 0x20 && b <= 0x7E && !quote) ? static_cast<char>(b) : '.';
        }
        if (wideText) {
            wideText[3 * i] = static_cast<char16_t>(kServicesHexDigits[b >> 4]);
            wideText[3 * i + 1] = static_cast<char16_t>(kServicesHexDigits[b & 15]);
            // Bytes at or above 0x80 are negative as signed characters, so they show as '.'.
            const signed char sc = static_cast<signed char>(b);
            wideText[3 * n + i] = (sc >= 0x20 && !quote) ? static_cast<char16_t>(sc) : u'.';
        }
    }
    if (n >= 1) {
        if (text) text[3 * n - 1] = '\t';
        if (wideText) wideText[3 * n - 1] = u'\t';
    }
    return 0;
}

void TraceFunctionDefault(const char* text, void* /*context*/) {
    if (text) puts(text);
}

void HPS_DebugBreakDefault() {
    puts("Heapster: debug break");
    fflush(stdout);
}

void HPS_DebugBreakRaise() { kill(getpid(), SIGINT); }

DebugBreakFunction SetDebugBreakFunction(DebugBreakFunction fn) {
    // A null fn selects the default, so the stored handler is never null and HPS_DebugBreak can
    // call it unchecked. The previous handler is returned.
    return gServicesDebugBreak.exchange(fn ? fn : &HPS_DebugBreakDefault);
}

void HPS_DebugBreak() { gServicesDebugBreak.load()(); }

void HPS_ReportAssertion(const char* description) {
    if (description) puts(description);
    puts("\n");
    // The flush below comes before the break because the handler may stop the process, and
    // buffered text would then not appear.
    fflush(stdout);
    HPS_DebugBreak();
}

uint32_t GetHeapsterDebugTime() {
    // clock measures processor time used by the process, not elapsed time, so the value hardly
    // moves while the process sleeps.
    const clock_t c = clock();
    if (c == static_cast<clock_t>(-1)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(c) / CLOCKS_PER_SEC);
}

uint64_t GetHeapsterDebugTimeUs() {
    const clock_t c = clock();
    if (c == static_cast<clock_t>(-1)) return 0;
    return static_cast<uint64_t>(c) * 1000000u / CLOCKS_PER_SEC;
}

bool MemoryFillCheck(const unsigned char* data, size_t size, unsigned char value) {
    size_t i = 0;
    if (size >= 4 && (reinterpret_cast<uintptr_t>(data) & 3) == 0) {
        // Repeats the byte in all four positions, 0xEE becoming 0xEEEEEEEE, so byte order does not
        // matter. For aligned data of size 10, two words are compared here and two bytes below.
        // Size 0 passes.
        const uint32_t word = 0x01010101u * value;
        for (; i + 4 <= size; i += 4) {
            uint32_t w;
            memcpy(&w, data + i, 4);
            if (w != word) return false;
        }
    }
    for (; i < size; ++i)
        if (data[i] != value) return false;
    return true;
}

}  // namespace Allocator
}  // namespace QX
