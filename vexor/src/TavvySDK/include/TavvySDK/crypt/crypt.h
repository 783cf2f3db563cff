// Cryptographic primitives on caller-owned state records: ARC4, MD2, MD5,
// SHA-1 and RSA public-key operations, plus the strong random source. No
// function allocates, keeps global state (the random hook aside) or locks.
#pragma once

#include <cstdint>

struct CryptArc4T {
    uint8_t aTable[256];
    uint8_t uI;
    uint8_t uJ;
};

void CryptArc4Init(CryptArc4T* state, const uint8_t* key, int32_t keyLength, int32_t iterations);
void CryptArc4Apply(CryptArc4T* state, uint8_t* buffer, int32_t length);
void CryptArc4Advance(CryptArc4T* state, int32_t length);

struct CryptMD2T {
    int32_t iCount;
    uint8_t aState[16];
    uint8_t aChecksum[16];
    uint8_t aBuffer[16];
};

void CryptMD2Init(CryptMD2T* state);
// A negative length hashes the zero-terminated text at data.
void CryptMD2Update(CryptMD2T* state, const void* data, int32_t length);
// Writes the 16-byte digest when outputSize >= 16; otherwise nothing.
void CryptMD2Final(CryptMD2T* state, void* output, int32_t outputSize);

struct CryptMD5T {
    uint8_t aBuffer[64];
    uint32_t uCount;
    uint32_t aWords[4];
};

void CryptMD5Init(CryptMD5T* state);
void CryptMD5Update(CryptMD5T* state, const void* data, int32_t length);
// Above 32 bytes of output: 32 lower-case hex digits and a zero byte;
// otherwise the first min(outputSize, 16) raw digest bytes.
void CryptMD5Final(CryptMD5T* state, void* output, int32_t outputSize);

struct CryptSha1T {
    uint32_t uCount;
    uint32_t uBuffered;
    uint32_t aWords[5];
    uint8_t aBuffer[64];
};

void CryptSha1Init(CryptSha1T* state);
void CryptSha1Update(CryptSha1T* state, const void* data, uint32_t length);
// Writes the first min(outputSize, 20) digest bytes.
void CryptSha1Final(CryptSha1T* state, void* output, uint32_t outputSize);

constexpr int32_t CRYPTRSA_MAXBYTES = 512;

struct CryptRSAT {
    int32_t iModSize;
    int32_t iExpSize;
    uint8_t aData[1024];
    uint8_t aModulus[CRYPTRSA_MAXBYTES];
    uint8_t aExponent[CRYPTRSA_MAXBYTES];
};

void CryptRSAInit(CryptRSAT* state, const uint8_t* modulus, int32_t modulusSize, const uint8_t* exponent,
                  int32_t exponentSize);
// PKCS #1 v1.5 block type 2 around the secret (at most modulus size - 11 bytes);
// -1 when the size is out of range or the random source fails, else 0.
int32_t CryptRSAInitMaster(CryptRSAT* state, const uint8_t* secret, int32_t secretSize);
void CryptRSAInitSignature(CryptRSAT* state, const uint8_t* signature, int32_t signatureSize);
// data = data ^ exponent mod modulus, as modulus-size big-endian bytes.
void CryptRSAEncrypt(CryptRSAT* state);

// Fills the buffer from the strong random source; 0, or -1 when it fails.
int32_t CryptRandGet(uint8_t* buffer, int32_t length);
using CryptRandSourceT = int32_t (*)(void* ref, uint8_t* buffer, int32_t length);
// Replaces the random source (null restores the system's); for tests.
void CryptRandSetSource(CryptRandSourceT source, void* ref);
