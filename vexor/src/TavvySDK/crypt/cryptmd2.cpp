/*
 * Computes the 16-byte MD2 digest of data fed in pieces. CryptMD2Init clears the state,
 * CryptMD2Update gathers bytes in aBuffer and mixes each full 16-byte block into aState and
 * aChecksum, and CryptMD2Final pads the last block, mixes in the checksum and writes the digest.
 * Final leaves aState and aChecksum as they stand, so the state needs Init again before the next
 * message.
 */
#include "TavvySDK/crypt/crypt.h"

#include <cstring>

namespace {

// Permutation of 0..255 built from the digits of pi (RFC 1319).
const uint8_t kMD2Substitution[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
    115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
    138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
    121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
    53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
    170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
    100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
    97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
    171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
    80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

void _CryptMD2Transform(CryptMD2T* state, const uint8_t* block, bool updateChecksum) {
    uint8_t x[48];
    for (int32_t index = 0; index < 16; ++index) {
        x[index] = state->aState[index];
        x[index + 16] = block[index];
        x[index + 32] = static_cast<uint8_t>(state->aState[index] ^ block[index]);
    }
    uint8_t t = 0;
    for (int32_t round = 0; round < 18; ++round) {
        // t carries each new byte into the next table lookup, so a change in one byte spreads to
        // those after it.
        for (int32_t k = 0; k < 48; ++k)
            t = x[k] ^= kMD2Substitution[t];
        t = static_cast<uint8_t>(t + round);
    }
    std::memcpy(state->aState, x, 16);
    if (updateChecksum) {
        // Starting from the last checksum byte left by the previous block chains the checksum
        // across blocks.
        uint8_t last = state->aChecksum[15];
        for (int32_t index = 0; index < 16; ++index)
            last = state->aChecksum[index] ^= kMD2Substitution[block[index] ^ last];
    }
}

}  // namespace

void CryptMD2Init(CryptMD2T* state) {
    std::memset(state, 0, sizeof(*state));
}

void CryptMD2Update(CryptMD2T* state, const void* data, int32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A negative length means data is a zero-terminated string.
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
    while (length > 0) {
        int32_t take = 16 - state->iCount;
        if (take > length)
            take = length;
        std::memcpy(state->aBuffer + state->iCount, bytes, static_cast<size_t>(take));
        state->iCount += take;
        bytes += take;
        length -= take;
        if (state->iCount == 16) {
            _CryptMD2Transform(state, state->aBuffer, true);
            state->iCount = 0;
        }
    }
}

void CryptMD2Final(CryptMD2T* state, void* output, int32_t outputSize) {
    if (outputSize < 16)
        return;
    uint8_t pad[16];
    // The pad length is 1 to 16 and doubles as the pad byte: with iCount 5 the pad is eleven bytes
    // of 11, with iCount 0 a whole block of 16s. It therefore completes a block, and Update leaves
    // iCount at 0.
    int32_t padLength = 16 - state->iCount;
    std::memset(pad, padLength, sizeof(pad));
    CryptMD2Update(state, pad, padLength);
    uint8_t checksum[16];
    std::memcpy(checksum, state->aChecksum, 16);
    // Passing false keeps the checksum from being fed into itself.
    _CryptMD2Transform(state, checksum, false);
    std::memcpy(output, state->aState, 16);
    state->iCount = 0;
}
