#include "TavvySDK/crypt/crypt.h"

#include <cstring>

namespace {

// Numbers are arrays of 16-bit words, most significant word first.
constexpr int32_t kRsaMaxWords = CRYPTRSA_MAXBYTES / 2;

uint32_t _Addition(uint16_t* result, int32_t count, const uint16_t* a, const uint16_t* b) {
    uint32_t carry = 0;
    for (int32_t index = count - 1; index >= 0; --index) {
        uint32_t sum = static_cast<uint32_t>(a[index]) + b[index] + carry;
        result[index] = static_cast<uint16_t>(sum);
        carry = sum >> 16;
    }
    return carry;
}

uint32_t _Subtract(uint16_t* result, int32_t count, const uint16_t* a, const uint16_t* b) {
    uint32_t borrow = 0;
    for (int32_t index = count - 1; index >= 0; --index) {
        uint32_t difference = static_cast<uint32_t>(a[index]) - b[index] - borrow;
        result[index] = static_cast<uint16_t>(difference);
        borrow = (difference >> 16) & 1u;
    }
    return borrow;
}

uint32_t _BitTest(const uint16_t* number, int32_t count, int32_t bit) {
    return (number[count - 1 - bit / 16] >> (bit % 16)) & 1u;
}

// result = a * b mod modulus for a, b below the modulus; result may alias a or b.
void _Multiply(uint16_t* result, int32_t count, const uint16_t* a, const uint16_t* b, const uint16_t* modulus) {
    uint16_t bufferA[kRsaMaxWords];
    uint16_t bufferB[kRsaMaxWords];
    uint16_t copyA[kRsaMaxWords];
    uint16_t copyB[kRsaMaxWords];
    std::memcpy(copyA, a, static_cast<size_t>(count) * 2);
    std::memcpy(copyB, b, static_cast<size_t>(count) * 2);
    uint16_t* r = bufferA;
    uint16_t* t = bufferB;
    std::memset(r, 0, static_cast<size_t>(count) * 2);
    for (int32_t bit = 16 * count - 1; bit >= 0; --bit) {
        uint32_t carry = _Addition(r, count, r, r);
        uint32_t borrow = _Subtract(t, count, r, modulus);
        if (!borrow || carry) {
            uint16_t* swap = r;
            r = t;
            t = swap;
        }
        if (_BitTest(copyA, count, bit)) {
            carry = _Addition(r, count, r, copyB);
            borrow = _Subtract(t, count, r, modulus);
            if (!borrow || carry) {
                uint16_t* swap = r;
                r = t;
                t = swap;
            }
        }
    }
    std::memcpy(result, r, static_cast<size_t>(count) * 2);
}

void _ToWords(uint16_t* words, int32_t count, const uint8_t* bytes, int32_t length) {
    std::memset(words, 0, static_cast<size_t>(count) * 2);
    int32_t word = count - 1;
    for (int32_t index = length - 1; index >= 0 && word >= 0; index -= 2, --word) {
        uint16_t value = bytes[index];
        if (index > 0)
            value = static_cast<uint16_t>(value | (bytes[index - 1] << 8));
        words[word] = value;
    }
}

void _FromWords(uint8_t* bytes, int32_t length, const uint16_t* words, int32_t count) {
    int32_t word = count - 1;
    for (int32_t index = length - 1; index >= 0; index -= 2, --word) {
        bytes[index] = static_cast<uint8_t>(words[word]);
        if (index > 0)
            bytes[index - 1] = static_cast<uint8_t>(words[word] >> 8);
    }
}

void _Exponentiate(uint8_t* output, const uint8_t* input, const uint8_t* modulusBytes, int32_t modulusSize,
                   const uint8_t* exponentBytes, int32_t exponentSize) {
    int32_t count = (modulusSize + 1) / 2;
    uint16_t modulus[kRsaMaxWords];
    uint16_t base[kRsaMaxWords];
    uint16_t result[kRsaMaxWords];
    _ToWords(modulus, count, modulusBytes, modulusSize);
    _ToWords(base, count, input, modulusSize);
    uint32_t exponent = 0;
    for (int32_t index = 0; index < exponentSize; ++index)
        exponent = (exponent << 8) | exponentBytes[index];

    if (exponent == 3 || exponent == 17 || exponent == 65537) {
        int32_t squarings = exponent == 3 ? 1 : (exponent == 17 ? 4 : 16);
        std::memcpy(result, base, static_cast<size_t>(count) * 2);
        for (int32_t step = 0; step < squarings; ++step)
            _Multiply(result, count, result, result, modulus);
        _Multiply(result, count, result, base, modulus);
    } else {
        std::memset(result, 0, static_cast<size_t>(count) * 2);
        result[count - 1] = 1;
        while (exponent != 0) {
            if (exponent & 1u)
                _Multiply(result, count, result, base, modulus);
            _Multiply(base, count, base, base, modulus);
            exponent >>= 1;
        }
    }
    _FromWords(output, modulusSize, result, count);
}

}  // namespace

void CryptRSAInit(CryptRSAT* state, const uint8_t* modulus, int32_t modulusSize, const uint8_t* exponent,
                  int32_t exponentSize) {
    if (modulusSize > CRYPTRSA_MAXBYTES)
        modulusSize = CRYPTRSA_MAXBYTES;
    if (exponentSize > CRYPTRSA_MAXBYTES)
        exponentSize = CRYPTRSA_MAXBYTES;
    if (modulusSize < 0)
        modulusSize = 0;
    if (exponentSize < 0)
        exponentSize = 0;
    state->iModSize = modulusSize;
    state->iExpSize = exponentSize;
    std::memcpy(state->aModulus, modulus, static_cast<size_t>(modulusSize));
    std::memcpy(state->aExponent, exponent, static_cast<size_t>(exponentSize));
}

int32_t CryptRSAInitMaster(CryptRSAT* state, const uint8_t* secret, int32_t secretSize) {
    int32_t modulusSize = state->iModSize;
    if (secretSize < 0 || secretSize > modulusSize - 11)
        return -1;
    int32_t padEnd = modulusSize - secretSize - 1;
    state->aData[0] = 0x00;
    state->aData[1] = 0x02;
    if (CryptRandGet(&state->aData[2], padEnd - 2) != 0)
        return -1;
    for (int32_t index = 2; index < padEnd; ++index) {
        while (state->aData[index] == 0) {
            if (CryptRandGet(&state->aData[index], 1) != 0)
                return -1;
        }
    }
    state->aData[padEnd] = 0x00;
    std::memcpy(state->aData + padEnd + 1, secret, static_cast<size_t>(secretSize));
    return 0;
}

void CryptRSAInitSignature(CryptRSAT* state, const uint8_t* signature, int32_t signatureSize) {
    if (signatureSize > static_cast<int32_t>(sizeof(state->aData)))
        signatureSize = static_cast<int32_t>(sizeof(state->aData));
    if (signatureSize > 0)
        std::memcpy(state->aData, signature, static_cast<size_t>(signatureSize));
}

void CryptRSAEncrypt(CryptRSAT* state) {
    if (state->iModSize <= 0)
        return;
    uint8_t output[CRYPTRSA_MAXBYTES];
    _Exponentiate(output, state->aData, state->aModulus, state->iModSize, state->aExponent, state->iExpSize);
    std::memcpy(state->aData, output, static_cast<size_t>(state->iModSize));
}
