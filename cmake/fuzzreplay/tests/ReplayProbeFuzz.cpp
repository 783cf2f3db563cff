// A fuzz entry that fails on purpose, by the first word of its input, so the
// replay main's handling of each failure can be checked (CheckReplay.cmake).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* word) {
    const size_t length = std::strlen(word);
    return size >= length && std::memcmp(data, word, length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (StartsWith(data, size, "segv")) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (StartsWith(data, size, "abort")) std::abort();
    if (StartsWith(data, size, "exit")) std::exit(3);
    if (StartsWith(data, size, "hang")) {
        // Ended by the replay's per-input alarm; bounded should that fail.
        for (int second = 0; second < 30; ++second) sleep(1);
    }
    if (StartsWith(data, size, "overread")) {
        // One past the exact-size copy: only a sanitizer sees it.
        volatile uint8_t past = data[size];
        (void)past;
    }
    return 0;
}
