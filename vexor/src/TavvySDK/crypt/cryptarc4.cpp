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

}  // namespace

void CryptArc4Apply(CryptArc4T* state, uint8_t* buffer, int32_t length) {
    uint8_t i = state->uI;
    uint8_t j = state->uJ;
    int32_t index = 0;
    if (length >= 512) {
        // A word-wide copy of the table for long runs: no byte-sized table
        // stores, and eight keystream bytes are gathered per 8-byte store.
        uint32_t table[256];
        for (int32_t entry = 0; entry < 256; ++entry)
            table[entry] = state->aTable[entry];
        uint32_t x = i;
        uint32_t y = j;
        auto next = [&table, &x, &y]() -> uint64_t {
            x = (x + 1) & 0xFF;
            uint32_t a = table[x];
            y = (y + a) & 0xFF;
            uint32_t b = table[y];
            table[x] = b;
            table[y] = a;
            return table[(a + b) & 0xFF];
        };
        for (; index + 8 <= length; index += 8) {
            // Written out byte by byte: constant shifts, no inner loop.
            uint64_t stream = next();
            stream |= next() << 8;
            stream |= next() << 16;
            stream |= next() << 24;
            stream |= next() << 32;
            stream |= next() << 40;
            stream |= next() << 48;
            stream |= next() << 56;
            uint64_t data;
            std::memcpy(&data, buffer + index, 8);
            data ^= stream;
            std::memcpy(buffer + index, &data, 8);
        }
        for (int32_t entry = 0; entry < 256; ++entry)
            state->aTable[entry] = static_cast<uint8_t>(table[entry]);
        i = static_cast<uint8_t>(x);
        j = static_cast<uint8_t>(y);
    }
    for (; index < length; ++index)
        buffer[index] ^= Arc4Next(state->aTable, i, j);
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
