#include "TavvySDK/crypt/crypt.h"

#include <cstring>

void CryptArc4Init(CryptArc4T* state, const uint8_t* key, int32_t keyLength, int32_t iterations) {
    for (int32_t index = 0; index < 256; ++index)
        state->aTable[index] = static_cast<uint8_t>(index);
    state->uI = 0;
    state->uJ = 0;
    if (keyLength <= 0)
        return;
    if (iterations < 1)
        iterations = 1;
    uint8_t j = 0;
    for (int32_t pass = 0; pass < iterations; ++pass) {
        for (int32_t k = 0; k < 256; ++k) {
            j = static_cast<uint8_t>(j + state->aTable[k] + key[k % keyLength]);
            uint8_t swap = state->aTable[k];
            state->aTable[k] = state->aTable[j];
            state->aTable[j] = swap;
        }
    }
}

namespace {

// Steps the generator once and gives the keystream byte.
inline uint8_t Arc4Next(uint8_t* table, uint8_t& i, uint8_t& j) {
    i = static_cast<uint8_t>(i + 1);
    uint8_t a = table[i];
    j = static_cast<uint8_t>(j + a);
    uint8_t b = table[j];
    table[i] = b;
    table[j] = a;
    return table[static_cast<uint8_t>(a + b)];
}

// Eight keystream bytes, the first in the low byte: written out step by step
// so that every shift is a constant.
inline uint64_t Arc4Next8(uint8_t* table, uint8_t& i, uint8_t& j) {
    uint64_t stream = Arc4Next(table, i, j);
    stream |= static_cast<uint64_t>(Arc4Next(table, i, j)) << 8;
    stream |= static_cast<uint64_t>(Arc4Next(table, i, j)) << 16;
    stream |= static_cast<uint64_t>(Arc4Next(table, i, j)) << 24;
    stream |= static_cast<uint64_t>(Arc4Next(table, i, j)) << 32;
    stream |= static_cast<uint64_t>(Arc4Next(table, i, j)) << 40;
    stream |= static_cast<uint64_t>(Arc4Next(table, i, j)) << 48;
    stream |= static_cast<uint64_t>(Arc4Next(table, i, j)) << 56;
    return stream;
}

// Little-endian: the first keystream byte meets the first data byte.
inline void Arc4XorWord(uint8_t* at, uint64_t stream) {
    uint64_t data;
    std::memcpy(&data, at, 8);
    data ^= stream;
    std::memcpy(at, &data, 8);
}

}  // namespace

void CryptArc4Apply(CryptArc4T* state, uint8_t* buffer, int32_t length) {
    // The table stays byte-wide in place and the counters are byte-sized, so
    // the steps need no masks and no copy of the table; the data is read and
    // written eight bytes at a time, sixteen per pass.
    uint8_t* table = state->aTable;
    uint8_t i = state->uI;
    uint8_t j = state->uJ;
    int32_t index = 0;
    for (; length - index >= 16; index += 16) {
        Arc4XorWord(buffer + index, Arc4Next8(table, i, j));
        Arc4XorWord(buffer + index + 8, Arc4Next8(table, i, j));
    }
    for (; index < length; ++index)
        buffer[index] ^= Arc4Next(table, i, j);
    state->uI = i;
    state->uJ = j;
}

void CryptArc4Advance(CryptArc4T* state, int32_t length) {
    uint8_t i = state->uI;
    uint8_t j = state->uJ;
    for (int32_t index = 0; index < length; ++index)
        Arc4Next(state->aTable, i, j);
    state->uI = i;
    state->uJ = j;
}
