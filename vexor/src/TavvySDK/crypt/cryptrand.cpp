/*
 * Fills a buffer with random bytes from getrandom or, when one is set, from an installed source,
 * and returns 0 on success or -1 on failure.
 */
#include "TavvySDK/crypt/crypt.h"

#include <atomic>
#include <cerrno>

#include <sys/random.h>

namespace {
std::atomic<CryptRandSourceT> randSource{nullptr};
std::atomic<void*> randSourceRef{nullptr};
}  // namespace

int32_t CryptRandGet(uint8_t* buffer, int32_t length) {
    if (length <= 0)
        return 0;
    CryptRandSourceT source = randSource.load();
    if (source != nullptr)
        return source(randSourceRef.load(), buffer, length) < 0 ? -1 : 0;
    int32_t filled = 0;
    while (filled < length) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from filled.
        ssize_t got = getrandom(buffer + filled, static_cast<size_t>(length - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        filled += static_cast<int32_t>(got);
    }
    return 0;
}

void CryptRandSetSource(CryptRandSourceT source, void* ref) {
    randSourceRef.store(ref);
    randSource.store(source);
}
