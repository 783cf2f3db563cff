/*
 * Performs the RSA public operation, aData raised to the exponent modulo the modulus, on
 * big-endian byte strings. CryptRSAInit stores the key first, then either CryptRSAInitMaster
 * builds a padded secret in aData or CryptRSAInitSignature copies a signature there, and
 * CryptRSAEncrypt replaces aData with the result. The arithmetic takes one of two paths by the
 * parity of the modulus: Montgomery multiplication on 64-bit limbs for odd ones, bit-by-bit
 * multiplication on 16-bit words for even ones. The two paths store numbers in opposite orders, so
 * their helpers cannot be mixed.
 */
#include "TavvySDK/crypt/crypt.h"

#include <cstring>

namespace {

// Numbers of the serial path are arrays of 16-bit words, most significant word first.
constexpr int32_t kRsaMaxWords = CRYPTRSA_MAXBYTES / 2;

// Adds from the last, least significant word upwards and returns the carry out of the top word.
// result may be a or b, since each word is read before it is written.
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
        // The subtraction wraps in 32 bits when it goes below zero, which sets bit 16: 0 - 1 gives
        // 0xFFFFFFFF, so the word is 0xFFFF and the borrow 1.
        uint32_t difference = static_cast<uint32_t>(a[index]) - b[index] - borrow;
        result[index] = static_cast<uint16_t>(difference);
        borrow = (difference >> 16) & 1u;
    }
    return borrow;
}

// Bit 0 is the lowest bit of the last word; with count 4, bit 17 is bit 1 of number[2].
uint32_t _BitTest(const uint16_t* number, int32_t count, int32_t bit) {
    return (number[count - 1 - bit / 16] >> (bit % 16)) & 1u;
}

// result = a * b mod modulus for a, b below the modulus; result may alias a or b.
void _Multiply(uint16_t* result, int32_t count, const uint16_t* a, const uint16_t* b, const uint16_t* modulus) {
    uint16_t bufferA[kRsaMaxWords];
    uint16_t bufferB[kRsaMaxWords];
    // The inputs are copied because result is allowed to share their memory.
    uint16_t copyA[kRsaMaxWords];
    uint16_t copyB[kRsaMaxWords];
    std::memcpy(copyA, a, static_cast<size_t>(count) * 2);
    std::memcpy(copyB, b, static_cast<size_t>(count) * 2);
    uint16_t* r = bufferA;
    uint16_t* t = bufferB;
    std::memset(r, 0, static_cast<size_t>(count) * 2);
    // Double-and-add from the top bit of a, with r kept below the modulus after each step so that
    // one subtraction is always enough. For 5 * 7 mod 13 the bits 1, 0, 1 take r to 7, then 14 -
    // 13 = 1, then 2 + 7 = 9.
    for (int32_t bit = 16 * count - 1; bit >= 0; --bit) {
        uint32_t carry = _Addition(r, count, r, r);
        uint32_t borrow = _Subtract(t, count, r, modulus);
        // The trial difference in t is taken when r was not below the modulus. A carry means the
        // true sum has one bit more than the array holds; the borrow then only cancels that bit,
        // and t is still right. Swapping the pointers avoids a copy.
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

// Aligns the number to the right and fills the front with zeros. An odd length leaves the first
// byte alone in its word: 01 02 03 with count 2 becomes 0x0001, 0x0203.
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

// Bit-serial exponentiation on 16-bit words; kept for even moduli, which
// Montgomery arithmetic cannot take (no RSA key has one).
void _ExponentiateSerial(uint8_t* output, const uint8_t* input, const uint8_t* modulusBytes, int32_t modulusSize,
                         uint32_t exponent) {
    int32_t count = (modulusSize + 1) / 2;
    uint16_t modulus[kRsaMaxWords];
    uint16_t base[kRsaMaxWords];
    uint16_t result[kRsaMaxWords];
    _ToWords(modulus, count, modulusBytes, modulusSize);
    _ToWords(base, count, input, modulusSize);

    // These exponents are 2^k + 1, so k squarings and one multiplication by the base do: 17 takes
    // 4 squarings, 65537 takes 16.
    if (exponent == 3 || exponent == 17 || exponent == 65537) {
        int32_t squarings = exponent == 3 ? 1 : (exponent == 17 ? 4 : 16);
        std::memcpy(result, base, static_cast<size_t>(count) * 2);
        for (int32_t step = 0; step < squarings; ++step)
            _Multiply(result, count, result, result, modulus);
        _Multiply(result, count, result, base, modulus);
    } else {
        // Other exponents are read from the low bit up, with base squared at each step. An
        // exponent of 0 skips the loop and leaves 1.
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

// Montgomery arithmetic on 64-bit limbs, least significant limb first, with
// R = 2^(64 * count) for an odd modulus.
constexpr int32_t kRsaMaxLimbs = CRYPTRSA_MAXBYTES / 8;

using Uint128 = unsigned __int128;

// Holds what each Montgomery multiplication needs. Only the first count limbs of modulus are set,
// and inverse exists only because the modulus is odd.
struct MontgomeryT {
    int32_t count;
    uint64_t modulus[kRsaMaxLimbs];
    uint64_t inverse;  // -modulus^-1 mod 2^64
};

void _ToLimbs(uint64_t* limbs, int32_t count, const uint8_t* bytes, int32_t length) {
    std::memset(limbs, 0, static_cast<size_t>(count) * 8);
    for (int32_t index = 0; index < length; ++index) {
        // shift is the distance of the byte from the end of the number; in a 9-byte number the
        // first byte has shift 8 and lands in the low byte of limb 1.
        int32_t shift = length - 1 - index;
        limbs[shift / 8] |= static_cast<uint64_t>(bytes[index]) << (8 * (shift % 8));
    }
}

void _FromLimbs(uint8_t* bytes, int32_t length, const uint64_t* limbs) {
    for (int32_t index = 0; index < length; ++index) {
        int32_t shift = length - 1 - index;
        bytes[index] = static_cast<uint8_t>(limbs[shift / 8] >> (8 * (shift % 8)));
    }
}

// True when number (with an extra top limb) is at least the modulus.
bool _NotBelow(const uint64_t* number, uint64_t top, const MontgomeryT& mont) {
    // A set top limb means the number is at least R, which is above any modulus of count limbs.
    if (top != 0)
        return true;
    for (int32_t index = mont.count - 1; index >= 0; --index) {
        if (number[index] != mont.modulus[index])
            return number[index] > mont.modulus[index];
    }
    // Equal numbers count as not below, so the caller subtracts and gets 0 instead of the modulus
    // itself.
    return true;
}

// The last borrow is dropped: when the number had an extra top limb of 1, the borrow cancels it.
void _SubtractModulus(uint64_t* number, const MontgomeryT& mont) {
    uint64_t borrow = 0;
    for (int32_t index = 0; index < mont.count; ++index) {
        Uint128 difference = static_cast<Uint128>(number[index]) - mont.modulus[index] - borrow;
        number[index] = static_cast<uint64_t>(difference);
        borrow = static_cast<uint64_t>(difference >> 64) & 1u;
    }
}

// result = a * b / R mod modulus for a * b < R * modulus; result may alias a or b.
void _MontMultiply(uint64_t* result, const uint64_t* a, const uint64_t* b, const MontgomeryT& mont) {
    const int32_t count = mont.count;
    const uint64_t* modulus = mont.modulus;
    // One pass per limb of a adds a[outer] * b and factor * modulus, then
    // shifts down a limb; t stays below 2 * modulus, so t[count] is 0 or 1.
    uint64_t t[kRsaMaxLimbs + 1];
    std::memset(t, 0, static_cast<size_t>(count + 1) * 8);
    for (int32_t outer = 0; outer < count; ++outer) {
        const uint64_t word = a[outer];
        Uint128 product = static_cast<Uint128>(word) * b[0] + t[0];
        uint64_t low = static_cast<uint64_t>(product);
        uint64_t carryProduct = static_cast<uint64_t>(product >> 64);
        // factor is chosen so that low + factor * modulus[0] ends in 64 zero bits. In decimal
        // digits with R = 10 and modulus 7, inverse is 7: for 4 * 6 = 24 the low digit 4 gives
        // factor 8, 24 + 56 = 80, and dropping the zero leaves 8, which the last subtraction makes
        // 1.
        const uint64_t factor = low * mont.inverse;
        Uint128 reduced = static_cast<Uint128>(factor) * modulus[0] + low;
        uint64_t carryReduced = static_cast<uint64_t>(reduced >> 64);
        for (int32_t index = 1; index < count; ++index) {
            // A full product plus two 64-bit values is at most 2^128 - 1, so neither sum in this
            // loop can overflow.
            product = static_cast<Uint128>(word) * b[index] + t[index] + carryProduct;
            carryProduct = static_cast<uint64_t>(product >> 64);
            reduced = static_cast<Uint128>(factor) * modulus[index] + static_cast<uint64_t>(product) + carryReduced;
            carryReduced = static_cast<uint64_t>(reduced >> 64);
            // Writing to index - 1 is the shift down by one limb; the limb dropped is the zero
            // that factor produced.
            t[index - 1] = static_cast<uint64_t>(reduced);
        }
        Uint128 sum = static_cast<Uint128>(t[count]) + carryProduct + carryReduced;
        t[count - 1] = static_cast<uint64_t>(sum);
        t[count] = static_cast<uint64_t>(sum >> 64);
    }
    if (_NotBelow(t, t[count], mont))
        _SubtractModulus(t, mont);
    // The result is written only here, after the last read of a and b, which is what makes
    // aliasing possible.
    std::memcpy(result, t, static_cast<size_t>(count) * 8);
}

// square = R^2 mod modulus by long division of 2^(128 * count) (schoolbook
// division with the divisor normalised so its top bit is set).
void _MontSquareOfR(uint64_t* square, const MontgomeryT& mont) {
    const int32_t count = mont.count;
    const uint64_t* modulus = mont.modulus;
    int32_t size = count;
    // Skips zero limbs at the top, as from a modulus with leading zero bytes. The loop ends
    // because an odd modulus is not zero.
    while (modulus[size - 1] == 0)
        --size;
    std::memset(square, 0, static_cast<size_t>(count) * 8);
    if (size == 1) {
        uint64_t remainder = 1 % modulus[0];
        // Each step multiplies by 2^64, so 2 * count steps reach 2^(128 * count). The division
        // below needs two divisor limbs and cannot serve this case.
        for (int32_t step = 0; step < 2 * count; ++step)
            remainder = static_cast<uint64_t>((static_cast<Uint128>(remainder) << 64) % modulus[0]);
        square[0] = remainder;
        return;
    }
    const int32_t shift = __builtin_clzll(modulus[size - 1]);
    uint64_t divisor[kRsaMaxLimbs];
    // The test on shift avoids a shift by 64, which is undefined, when the top bit is already set.
    for (int32_t index = size - 1; index > 0; --index)
        divisor[index] = (modulus[index] << shift) | (shift ? modulus[index - 1] >> (64 - shift) : 0);
    divisor[0] = modulus[0] << shift;
    // 2^(128 * count) << shift: 2 * count + 1 limbs plus one for the shift.
    const int32_t length = 2 * count + 1;
    uint64_t number[2 * kRsaMaxLimbs + 2];
    std::memset(number, 0, static_cast<size_t>(length + 1) * 8);
    number[2 * count] = uint64_t{1} << shift;

    const uint64_t top = divisor[size - 1];
    const uint64_t next = divisor[size - 2];
    // Only the remainder is wanted, so the quotient limbs are used and then dropped.
    for (int32_t place = length - size; place >= 0; --place) {
        Uint128 head = (static_cast<Uint128>(number[place + size]) << 64) | number[place + size - 1];
        Uint128 quotient = head / top;
        Uint128 rest = head - quotient * top;
        // The estimate from the top limb alone can be too large; comparing with the next divisor
        // limb lowers it. Once rest passes 64 bits the comparison can no longer hold, and rest <<
        // 64 would lose bits, hence the break.
        while ((quotient >> 64) != 0 ||
               quotient * next > ((rest << 64) | number[place + size - 2])) {
            --quotient;
            rest += top;
            if ((rest >> 64) != 0)
                break;
        }
        // number[place ..] -= quotient * divisor, adding back once if that went negative.
        __int128 borrow = 0;
        __int128 difference;
        for (int32_t index = 0; index < size; ++index) {
            Uint128 product = quotient * divisor[index];
            difference = static_cast<__int128>(number[place + index]) - borrow -
                         static_cast<__int128>(static_cast<uint64_t>(product));
            number[place + index] = static_cast<uint64_t>(difference);
            // difference >> 64 is -1 when the limb went below zero, so subtracting it adds one to
            // the borrow for the next limb.
            borrow = static_cast<__int128>(product >> 64) - (difference >> 64);
        }
        difference = static_cast<__int128>(number[place + size]) - borrow;
        number[place + size] = static_cast<uint64_t>(difference);
        // The quotient was still one too large. Adding the divisor back makes the number positive
        // again, and its carry brings the wrapped top limb back into range.
        if (difference < 0) {
            uint64_t carry = 0;
            for (int32_t index = 0; index < size; ++index) {
                Uint128 sum = static_cast<Uint128>(number[place + index]) + divisor[index] + carry;
                number[place + index] = static_cast<uint64_t>(sum);
                carry = static_cast<uint64_t>(sum >> 64);
            }
            number[place + size] += carry;
        }
    }
    // The remainder is still scaled by 2^shift from the normalisation, so it is shifted back down.
    for (int32_t index = 0; index < size; ++index)
        square[index] = (number[index] >> shift) | (shift ? number[index + 1] << (64 - shift) : 0);
}

void _ExponentiateMontgomery(uint8_t* output, const uint8_t* input, const uint8_t* modulusBytes,
                             int32_t modulusSize, uint32_t exponent) {
    MontgomeryT mont;
    mont.count = (modulusSize + 7) / 8;
    _ToLimbs(mont.modulus, mont.count, modulusBytes, modulusSize);
    uint64_t inverse = mont.modulus[0];  // right to 3 bits for an odd number; each step doubles them
    // Five steps take the correct bits from 3 to 6, 12, 24, 48 and 96, past the 64 needed; four
    // would stop at 48.
    for (int32_t step = 0; step < 5; ++step)
        inverse *= 2 - mont.modulus[0] * inverse;
    mont.inverse = ~inverse + 1;

    uint64_t square[kRsaMaxLimbs];
    uint64_t base[kRsaMaxLimbs];
    uint64_t result[kRsaMaxLimbs];
    _MontSquareOfR(square, mont);
    _ToLimbs(base, mont.count, input, modulusSize);
    // base < R and square < modulus, so this also reduces a base above the modulus.
    _MontMultiply(base, base, square, mont);

    // Handled apart because __builtin_clz is undefined for 0.
    if (exponent == 0) {
        // R mod modulus, which the final step turns into 1 mod modulus.
        std::memset(result, 0, static_cast<size_t>(mont.count) * 8);
        result[0] = 1;
        _MontMultiply(result, result, square, mont);
    } else {
        std::memcpy(result, base, static_cast<size_t>(mont.count) * 8);
        // result already stands for the top set bit, so the loop starts one bit lower. For 65537
        // it runs from bit 15 to 0: sixteen squarings, with a multiplication only at bit 0. For 1
        // it does not run.
        for (int32_t bit = 30 - __builtin_clz(exponent); bit >= 0; --bit) {
            _MontMultiply(result, result, result, mont);
            if ((exponent >> bit) & 1u)
                _MontMultiply(result, result, base, mont);
        }
    }
    // Multiplying by a plain 1 divides by R, which takes the result out of Montgomery form.
    uint64_t one[kRsaMaxLimbs];
    std::memset(one, 0, static_cast<size_t>(mont.count) * 8);
    one[0] = 1;
    _MontMultiply(result, result, one, mont);
    _FromLimbs(output, modulusSize, result);
}

void _Exponentiate(uint8_t* output, const uint8_t* input, const uint8_t* modulusBytes, int32_t modulusSize,
                   const uint8_t* exponentBytes, int32_t exponentSize) {
    uint32_t exponent = 0;
    // The exponent bytes are big-endian: 01 00 01 gives 65537.
    for (int32_t index = 0; index < exponentSize; ++index)
        exponent = (exponent << 8) | exponentBytes[index];
    // The last byte is the lowest one, so its low bit tells whether the modulus is odd.
    // CryptRSAEncrypt has already turned away an empty modulus.
    if ((modulusBytes[modulusSize - 1] & 1u) != 0)
        _ExponentiateMontgomery(output, input, modulusBytes, modulusSize, exponent);
    else
        _ExponentiateSerial(output, input, modulusBytes, modulusSize, exponent);
}

}  // namespace

void CryptRSAInit(CryptRSAT* state, const uint8_t* modulus, int32_t modulusSize, const uint8_t* exponent,
                  int32_t exponentSize) {
    // Sizes are held between 0 and CRYPTRSA_MAXBYTES, from which the work arrays above take their
    // length.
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

// Builds a PKCS #1 v1.5 encryption block: 00 02, nonzero random bytes, 00, then the secret. It
// needs iModSize from CryptRSAInit. On -1 for a failed random read, aData is already partly
// overwritten.
int32_t CryptRSAInitMaster(CryptRSAT* state, const uint8_t* secret, int32_t secretSize) {
    int32_t modulusSize = state->iModSize;
    // The 11 bytes are the three fixed ones and at least eight of padding.
    if (secretSize < 0 || secretSize > modulusSize - 11)
        return -1;
    // With a 128-byte modulus and a 48-byte secret, padEnd is 79: padding fills 2 to 78, the zero
    // is at 79 and the secret takes 80 to 127.
    int32_t padEnd = modulusSize - secretSize - 1;
    state->aData[0] = 0x00;
    state->aData[1] = 0x02;
    if (CryptRandGet(&state->aData[2], padEnd - 2) != 0)
        return -1;
    // The first zero after the padding marks where the secret starts, so a zero inside the padding
    // would make the receiver cut at the wrong place. Each one is drawn again until it is nonzero.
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

// Works in place on iModSize bytes of aData, so a second call would raise the result to the
// exponent again; load aData anew before each call.
void CryptRSAEncrypt(CryptRSAT* state) {
    if (state->iModSize <= 0)
        return;
    uint8_t output[CRYPTRSA_MAXBYTES];
    _Exponentiate(output, state->aData, state->aModulus, state->iModSize, state->aExponent, state->iExpSize);
    std::memcpy(state->aData, output, static_cast<size_t>(state->iModSize));
}
