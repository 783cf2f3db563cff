// Ours against libcrypto: SSL 3.0 records (RC4 with a SHA-1 or MD5 MAC) of
// 16000 bytes (goal: at most 2x), MD5 from 64 B to 1 MiB (goal: at most
// 1.5x), SHA-1 and RSA public operations (ratios only).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include "TavvySDK/crypt/crypt.h"
#include "proto/protosslpriv.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// A fixed pattern, so both libraries work on the same bytes: it starts 7, 138, 13 (269 cut to 8
// bits). As 131 is odd, it runs through all 256 byte values before it repeats.
std::vector<uint8_t> Filled(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t index = 0; index < size; ++index)
        data[index] = static_cast<uint8_t>(index * 131 + 7);
    return data;
}

// Both sides use the same key and MAC input. The MD5 variant takes only the first 16 of the 20
// bytes of kSecret.
const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kSecret[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

void TavvyRecord(benchmark::State& state, int macSize) {
    // Room for the payload and the longer of the two MACs; with MD5 the last 4 bytes stay unused.
    std::vector<uint8_t> record = Filled(16000 + 20);
    CryptArc4T rc4;
    // Set up once outside the loop: the cipher's state runs on from record to record, as it does
    // in an SSL connection, so key setup is not timed.
    CryptArc4Init(&rc4, kKey, 16, 1);
    uint32_t sequence = 0;
    for (auto _ : state) {
        // The MAC is written right behind the payload and then encrypted with it, so it must be
        // computed first. Encryption is in place, so the next round works on this round's output;
        // the amount of work stays the same.
        _ProtoSSLComputeMac(kSecret, macSize, sequence++, 23, record.data(), 16000, record.data() + 16000);
        CryptArc4Apply(&rc4, record.data(), 16000 + macSize);
        benchmark::DoNotOptimize(record.data());
    }
    // Counts the payload only, not the MAC, on both sides alike.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16000);
}

// Builds by hand the record that TavvyRecord gets from one call. The SSL 3.0 MAC is a hash of the
// secret, pad2 and an inner hash, and the inner hash covers the secret, pad1, the header and the
// payload.
void LibcryptoRecord(benchmark::State& state, int macSize) {
    static const uint8_t pad1[48] = {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                                     0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                                     0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                                     0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36};
    static const uint8_t pad2[48] = {0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                                     0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                                     0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                                     0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c};
    std::vector<uint8_t> record = Filled(16000 + 20);
    RC4_KEY rc4;
    RC4_set_key(&rc4, 16, kKey);
    uint64_t sequence = 0;
    for (auto _ : state) {
        // The 11 bytes hashed before the payload: 8 of sequence number, 1 of record type and 2 of
        // length, high byte first. 16000 is 0x3E80, so the length bytes are 0x3E and 0x80.
        uint8_t header[11] = {0};
        for (int index = 0; index < 8; ++index)
            header[index] = static_cast<uint8_t>(sequence >> (56 - 8 * index));
        header[8] = 23;
        header[9] = 16000 >> 8;
        header[10] = 16000 & 255;
        ++sequence;
        // Sized for SHA-1; MD5 fills and reads back only 16 bytes of it.
        uint8_t inner[20];
        if (macSize == 20) {
            SHA_CTX sha;
            SHA1_Init(&sha);
            SHA1_Update(&sha, kSecret, 20);
            // SSL 3.0 uses 40 pad bytes with SHA-1 and 48 with MD5, so this branch takes only part
            // of the 48-byte arrays.
            SHA1_Update(&sha, pad1, 40);
            SHA1_Update(&sha, header, 11);
            SHA1_Update(&sha, record.data(), 16000);
            SHA1_Final(inner, &sha);
            SHA1_Init(&sha);
            SHA1_Update(&sha, kSecret, 20);
            SHA1_Update(&sha, pad2, 40);
            SHA1_Update(&sha, inner, 20);
            SHA1_Final(record.data() + 16000, &sha);
        } else {
            MD5_CTX md5;
            MD5_Init(&md5);
            MD5_Update(&md5, kSecret, 16);
            MD5_Update(&md5, pad1, 48);
            MD5_Update(&md5, header, 11);
            MD5_Update(&md5, record.data(), 16000);
            MD5_Final(inner, &md5);
            MD5_Init(&md5);
            MD5_Update(&md5, kSecret, 16);
            MD5_Update(&md5, pad2, 48);
            MD5_Update(&md5, inner, 16);
            MD5_Final(record.data() + 16000, &md5);
        }
        RC4(&rc4, static_cast<size_t>(16000 + macSize), record.data(), record.data());
        benchmark::DoNotOptimize(record.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16000);
}

// The MAC size alone picks the hash in LibcryptoRecord: 20 means SHA-1, anything else takes the
// MD5 branch.
void BM_TavvyRecordRc4Sha1(benchmark::State& state) { TavvyRecord(state, 20); }
void BM_LibcryptoRecordRc4Sha1(benchmark::State& state) { LibcryptoRecord(state, 20); }
void BM_TavvyRecordRc4Md5(benchmark::State& state) { TavvyRecord(state, 16); }
void BM_LibcryptoRecordRc4Md5(benchmark::State& state) { LibcryptoRecord(state, 16); }
BENCHMARK(BM_TavvyRecordRc4Sha1);
BENCHMARK(BM_LibcryptoRecordRc4Sha1);
BENCHMARK(BM_TavvyRecordRc4Md5);
BENCHMARK(BM_LibcryptoRecordRc4Md5);

void BM_TavvyMD5(benchmark::State& state) {
    std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)));
    uint8_t digest[16];
    for (auto _ : state) {
        // The context is set up anew for every digest, so the timing covers init, update and
        // final, as the one-shot MD5 call does on the other side.
        CryptMD5T md5;
        CryptMD5Init(&md5);
        CryptMD5Update(&md5, data.data(), static_cast<int32_t>(data.size()));
        CryptMD5Final(&md5, digest, 16);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_OpenSSLMD5(benchmark::State& state) {
    std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)));
    uint8_t digest[16];
    for (auto _ : state) {
        MD5(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Gives the sizes 64, 256, 4096, 65536 and 1048576: the lower bound, then the powers of 16 up to
// the upper one.
BENCHMARK(BM_TavvyMD5)->RangeMultiplier(16)->Range(64, 1 << 20);
BENCHMARK(BM_OpenSSLMD5)->RangeMultiplier(16)->Range(64, 1 << 20);

void BM_TavvySHA1(benchmark::State& state) {
    std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)));
    uint8_t digest[20];
    for (auto _ : state) {
        CryptSha1T sha;
        CryptSha1Init(&sha);
        CryptSha1Update(&sha, data.data(), static_cast<uint32_t>(data.size()));
        CryptSha1Final(&sha, digest, 20);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_OpenSSLSHA1(benchmark::State& state) {
    std::vector<uint8_t> data = Filled(static_cast<size_t>(state.range(0)));
    uint8_t digest[20];
    for (auto _ : state) {
        SHA1(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 16000 is the payload size of the record benchmarks, so its cost can be set against theirs.
BENCHMARK(BM_TavvySHA1)->Arg(64)->Arg(16000)->Arg(1 << 20);
BENCHMARK(BM_OpenSSLSHA1)->Arg(64)->Arg(16000)->Arg(1 << 20);

// The top bit gives the number its full length, and the low bit makes it odd, as Montgomery
// reduction needs. It is no product of chosen primes, which is enough for timing a public
// operation but not for a working key.
std::vector<uint8_t> OddModulus(size_t bytes) {
    std::vector<uint8_t> modulus = Filled(bytes);
    modulus[0] |= 0x80;
    modulus.back() |= 1;
    return modulus;
}

void BM_TavvyRSAPublic(benchmark::State& state) {
    std::vector<uint8_t> modulus = OddModulus(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> value = Filled(modulus.size());
    // The modulus starts with at least 0x80 and has the same length, so a leading 0x01 keeps the
    // value below it.
    value[0] = 0x01;
    // 65537 as bytes, high byte first: 1 * 65536 + 0 * 256 + 1. The libcrypto side sets the same
    // exponent as a word.
    const uint8_t exponent[3] = {1, 0, 1};
    for (auto _ : state) {
        // Loading the key and the value is part of each timed round here, while the libcrypto side
        // converts its numbers once before the loop.
        CryptRSAT rsa;
        CryptRSAInit(&rsa, modulus.data(), static_cast<int32_t>(modulus.size()), exponent, 3);
        CryptRSAInitSignature(&rsa, value.data(), static_cast<int32_t>(value.size()));
        CryptRSAEncrypt(&rsa);
        benchmark::DoNotOptimize(rsa.aData);
    }
}
void BM_OpenSSLRSAPublic(benchmark::State& state) {
    std::vector<uint8_t> modulusBytes = OddModulus(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> valueBytes = Filled(modulusBytes.size());
    valueBytes[0] = 0x01;
    BN_CTX* context = BN_CTX_new();
    BIGNUM* modulus = BN_bin2bn(modulusBytes.data(), static_cast<int>(modulusBytes.size()), nullptr);
    BIGNUM* value = BN_bin2bn(valueBytes.data(), static_cast<int>(valueBytes.size()), nullptr);
    BIGNUM* exponent = BN_new();
    BN_set_word(exponent, 65537);
    BIGNUM* result = BN_new();
    for (auto _ : state) {
        BN_mod_exp(result, value, exponent, modulus, context);
        benchmark::DoNotOptimize(result);
    }
    // BN_mod_exp writes into the same `result` each round, so one release after the loop is enough
    // for each number.
    BN_free(result);
    BN_free(exponent);
    BN_free(value);
    BN_free(modulus);
    BN_CTX_free(context);
}
// The arguments are modulus sizes in bytes: 1024 and 2048 bits.
BENCHMARK(BM_TavvyRSAPublic)->Arg(128)->Arg(256);
BENCHMARK(BM_OpenSSLRSAPublic)->Arg(128)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
