#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>
#include <openssl/rsa.h>

#include "TavvySDK/crypt/crypt.h"
#include "crypt/cryptsha1priv.h"

namespace {

std::string Hex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t index = 0; index < size; ++index) {
        text += digits[data[index] >> 4];
        text += digits[data[index] & 15];
    }
    return text;
}

std::vector<uint8_t> Keystream(const std::vector<uint8_t>& key, int iterations, size_t size) {
    CryptArc4T state;
    CryptArc4Init(&state, key.data(), static_cast<int32_t>(key.size()), iterations);
    std::vector<uint8_t> stream(size, 0);
    CryptArc4Apply(&state, stream.data(), static_cast<int32_t>(size));
    return stream;
}

TEST(CryptArc4, ReproducesPublishedKeystreams) {
    std::vector<uint8_t> stream = Keystream({1, 2, 3, 4, 5}, 1, 32);
    EXPECT_EQ(Hex(stream.data(), 16), "b2396305f03dc027ccc3524a0a1118a8") << "RFC 6229, 40-bit key, offset 0";
    EXPECT_EQ(Hex(stream.data() + 16, 16), "6982944f18fc82d589c403a47a0d0919") << "offset 16";

    const char* plain = "Plaintext";
    CryptArc4T state;
    CryptArc4Init(&state, reinterpret_cast<const uint8_t*>("Key"), 3, 1);
    std::vector<uint8_t> text(plain, plain + 9);
    CryptArc4Apply(&state, text.data(), 9);
    EXPECT_EQ(Hex(text.data(), 9), "bbf316e8d940af0ad3");
}

// libcrypto's RC4 over `data`: deprecated there, but it stays the reference the
// cipher is held to.
std::vector<uint8_t> ReferenceRc4(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(data.size());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    RC4_KEY rc4;
    RC4_set_key(&rc4, static_cast<int>(key.size()), key.data());
    RC4(&rc4, data.size(), data.data(), out.data());
#pragma GCC diagnostic pop
    return out;
}

TEST(CryptArc4, MatchesLibcryptoAndAdvanceSkips) {
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> key(1 + random() % 32);
        for (uint8_t& byte : key)
            byte = static_cast<uint8_t>(random());
        size_t skip = random() % 3000;
        const std::vector<uint8_t> reference = ReferenceRc4(key, std::vector<uint8_t>(skip + 256, 0));

        CryptArc4T state;
        CryptArc4Init(&state, key.data(), static_cast<int32_t>(key.size()), 1);
        CryptArc4Advance(&state, static_cast<int32_t>(skip));
        std::vector<uint8_t> tail(256, 0);
        CryptArc4Apply(&state, tail.data(), 256);
        EXPECT_EQ(Hex(tail.data(), 256), Hex(reference.data() + skip, 256)) << "key " << key.size() << " skip " << skip;
    }
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

TEST(CryptArc4, ApplyInUnevenChunksMatchesLibcrypto) {
    std::mt19937 random(4);
    for (int round = 0; round < 10; ++round) {
        std::vector<uint8_t> key = RandomBytes(random, 1 + random() % 32);
        std::vector<uint8_t> data = RandomBytes(random, random() % 20000);
        const std::vector<uint8_t> reference = ReferenceRc4(key, data);

        CryptArc4T state;
        CryptArc4Init(&state, key.data(), static_cast<int32_t>(key.size()), 1);
        for (size_t offset = 0; offset < data.size();) {
            size_t chunk = std::min<size_t>(random() % 2 ? random() % 40 : random() % 3000, data.size() - offset);
            CryptArc4Apply(&state, data.data() + offset, static_cast<int32_t>(chunk));
            offset += chunk;
        }
        EXPECT_EQ(Hex(data.data(), data.size()), Hex(reference.data(), reference.size()))
            << data.size() << " bytes, key " << key.size();
    }
}

TEST(CryptArc4, IterationsAndEmptyKey) {
    EXPECT_NE(Keystream({9, 8, 7}, 2, 64), Keystream({9, 8, 7}, 1, 64)) << "a second pass changes the table";
    EXPECT_EQ(Keystream({9, 8, 7}, 0, 64), Keystream({9, 8, 7}, 1, 64)) << "iterations below 1 count as 1";
    CryptArc4T state;
    CryptArc4Init(&state, nullptr, 0, 1);
    for (int index = 0; index < 256; ++index)
        ASSERT_EQ(state.aTable[index], index) << "no key leaves the identity table";
}

struct DigestCase {
    std::string input;
    const char* md2;
    const char* md5;
};

const DigestCase kRfcDigests[] = {
    {"", "8350e5a3e24c153df2275c9f80692773", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "da853b0d3f88d99b30283a69e6ded6bb", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "ab4f496bfb2a530b219ff33031fe06b0", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "d5976f79d83d3a0dc9806c3c66f3efd8", "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(CryptDigests, ReproduceRfcSuites) {
    for (const DigestCase& c : kRfcDigests) {
        uint8_t digest[16];
        CryptMD2T md2;
        CryptMD2Init(&md2);
        CryptMD2Update(&md2, c.input.data(), static_cast<int32_t>(c.input.size()));
        CryptMD2Final(&md2, digest, sizeof(digest));
        EXPECT_EQ(Hex(digest, 16), c.md2) << "MD2 of '" << c.input << "'";

        char hex[33];
        CryptMD5T md5;
        CryptMD5Init(&md5);
        CryptMD5Update(&md5, c.input.c_str(), -1);
        CryptMD5Final(&md5, hex, sizeof(hex));
        EXPECT_STREQ(hex, c.md5) << "MD5 of '" << c.input << "' as text (negative length reads the text)";
    }
    CryptMD2T md2;
    CryptMD2Init(&md2);
    CryptMD2Update(&md2, "abc", -1);
    uint8_t digest[16];
    CryptMD2Final(&md2, digest, sizeof(digest));
    EXPECT_EQ(Hex(digest, 16), "da853b0d3f88d99b30283a69e6ded6bb") << "MD2 negative length";
}

TEST(CryptDigests, Sha1ReproducesFips180Suite) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        CryptSha1T sha;
        CryptSha1Init(&sha);
        for (size_t offset = 0; offset < c.input.size(); offset += 1000)
            CryptSha1Update(&sha, c.input.data() + offset, static_cast<uint32_t>(std::min<size_t>(1000, c.input.size() - offset)));
        uint8_t digest[20];
        CryptSha1Final(&sha, digest, sizeof(digest));
        EXPECT_EQ(Hex(digest, 20), c.digest) << "input of " << c.input.size() << " bytes";
    }
}

TEST(CryptDigests, RandomLengthsAndSplitsMatchLibcrypto) {
    std::mt19937 random(5);
    std::vector<size_t> lengths = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 4097};
    for (int extra = 0; extra < 30; ++extra)
        lengths.push_back(random() % 5000);
    for (size_t length : lengths) {
        std::vector<uint8_t> data(length);
        for (uint8_t& byte : data)
            byte = static_cast<uint8_t>(random());
        size_t split = length == 0 ? 0 : random() % (length + 1);

        CryptMD5T md5;
        CryptMD5Init(&md5);
        CryptMD5Update(&md5, data.data(), static_cast<int32_t>(split));
        CryptMD5Update(&md5, data.data() + split, static_cast<int32_t>(length - split));
        uint8_t ours[20];
        CryptMD5Final(&md5, ours, 16);
        uint8_t reference[EVP_MAX_MD_SIZE];
        unsigned int referenceSize = 0;
        EVP_Digest(data.data(), length, reference, &referenceSize, EVP_md5(), nullptr);
        EXPECT_EQ(Hex(ours, 16), Hex(reference, referenceSize)) << "MD5 length " << length << " split " << split;

        CryptSha1T sha;
        CryptSha1Init(&sha);
        CryptSha1Update(&sha, data.data(), static_cast<uint32_t>(split));
        CryptSha1Update(&sha, data.data() + split, static_cast<uint32_t>(length - split));
        CryptSha1Final(&sha, ours, 20);
        EVP_Digest(data.data(), length, reference, &referenceSize, EVP_sha1(), nullptr);
        EXPECT_EQ(Hex(ours, 20), Hex(reference, referenceSize)) << "SHA-1 length " << length << " split " << split;
    }
}

std::string Sha1Hex(const uint8_t* data, size_t length, size_t chunk) {
    CryptSha1T sha;
    CryptSha1Init(&sha);
    for (size_t offset = 0; offset < length; offset += chunk)
        CryptSha1Update(&sha, data + offset, static_cast<uint32_t>(std::min(chunk, length - offset)));
    uint8_t digest[20];
    CryptSha1Final(&sha, digest, sizeof(digest));
    return Hex(digest, 20);
}

TEST(CryptDigests, Sha1PortableAndInstructionPathsMatchVectorsAndLibcrypto) {
    const std::string million(1000000, 'a');
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (bool instructions : {false, true}) {
        if (CryptSha1UseInstructions(instructions) != instructions) {
            std::printf("no SHA instructions on this CPU; the portable path alone is tested\n");
            continue;
        }
        SCOPED_TRACE(instructions ? "SHA instructions" : "portable");
        const auto* bytes = reinterpret_cast<const uint8_t*>(million.data());
        EXPECT_EQ(Sha1Hex(reinterpret_cast<const uint8_t*>("abc"), 3, 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_EQ(Sha1Hex(reinterpret_cast<const uint8_t*>(twoBlocks.data()), twoBlocks.size(), 7),
                  "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
        EXPECT_EQ(Sha1Hex(bytes, million.size(), 16000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");

        std::mt19937 random(instructions ? 11 : 12);
        for (int draw = 0; draw < 60; ++draw) {
            std::vector<uint8_t> data(random() % 20000);
            for (uint8_t& byte : data)
                byte = static_cast<uint8_t>(random());
            size_t chunk = 1 + random() % 300;
            uint8_t reference[EVP_MAX_MD_SIZE];
            unsigned int referenceSize = 0;
            EVP_Digest(data.data(), data.size(), reference, &referenceSize, EVP_sha1(), nullptr);
            EXPECT_EQ(Sha1Hex(data.data(), data.size(), chunk), Hex(reference, referenceSize))
                << data.size() << " bytes in chunks of " << chunk;
        }
    }
    CryptSha1UseInstructions(true);
}

TEST(CryptDigests, OutputSizeRules) {
    auto md5Of = [](int32_t outputSize, uint8_t* out) {
        CryptMD5T md5;
        CryptMD5Init(&md5);
        CryptMD5Update(&md5, "abc", 3);
        CryptMD5Final(&md5, out, outputSize);
    };
    uint8_t out[40];
    std::memset(out, 0xAA, sizeof(out));
    md5Of(33, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "900150983cd24fb0d6963f7d28e17f72");
    std::memset(out, 0xAA, sizeof(out));
    md5Of(32, out);
    EXPECT_EQ(Hex(out, 16), "900150983cd24fb0d6963f7d28e17f72") << "32 bytes or fewer give raw bytes";
    EXPECT_EQ(out[16], 0xAA);
    std::memset(out, 0xAA, sizeof(out));
    md5Of(8, out);
    EXPECT_EQ(Hex(out, 9), "900150983cd24fb0aa") << "only 8 bytes written";

    CryptSha1T sha;
    CryptSha1Init(&sha);
    CryptSha1Update(&sha, "abc", 3);
    std::memset(out, 0xAA, sizeof(out));
    CryptSha1Final(&sha, out, 4);
    EXPECT_EQ(Hex(out, 5), "a9993e36aa");

    CryptMD2T md2;
    CryptMD2Init(&md2);
    CryptMD2Update(&md2, "abc", 3);
    std::memset(out, 0xAA, sizeof(out));
    CryptMD2Final(&md2, out, 15);
    EXPECT_EQ(out[0], 0xAA) << "MD2 with 15 bytes of room writes nothing";
    CryptMD2Final(&md2, out, 16);
    EXPECT_EQ(Hex(out, 16), "da853b0d3f88d99b30283a69e6ded6bb") << "and leaves the state usable";
}

std::vector<uint8_t> ModExpReference(const std::vector<uint8_t>& base, const std::vector<uint8_t>& exponent,
                                     const std::vector<uint8_t>& modulus) {
    BN_CTX* context = BN_CTX_new();
    BIGNUM* b = BN_bin2bn(base.data(), static_cast<int>(base.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
    BIGNUM* m = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* r = BN_new();
    BN_mod_exp(r, b, e, m, context);
    std::vector<uint8_t> out(modulus.size());
    BN_bn2binpad(r, out.data(), static_cast<int>(out.size()));
    BN_free(b);
    BN_free(e);
    BN_free(m);
    BN_free(r);
    BN_CTX_free(context);
    return out;
}

TEST(CryptRSA, EncryptEqualsModularExponentiation) {
    std::mt19937 random(9);
    const std::vector<std::vector<uint8_t>> exponents = {{3}, {17}, {1, 0, 1}, {5}, {0, 0, 1, 0, 1}};
    for (int modulusSize : {125, 128, 129, 256, 300, 512}) {
        for (const std::vector<uint8_t>& exponent : exponents) {
            std::vector<uint8_t> modulus(static_cast<size_t>(modulusSize));
            for (uint8_t& byte : modulus)
                byte = static_cast<uint8_t>(random());
            modulus[0] |= 0x80;
            modulus.back() |= 1;
            std::vector<uint8_t> base(modulus.size());
            for (uint8_t& byte : base)
                byte = static_cast<uint8_t>(random());
            base[0] = static_cast<uint8_t>(modulus[0] - 1);
            CryptRSAT rsa;
            CryptRSAInit(&rsa, modulus.data(), modulusSize, exponent.data(), static_cast<int32_t>(exponent.size()));
            CryptRSAInitSignature(&rsa, base.data(), modulusSize);
            CryptRSAEncrypt(&rsa);
            std::vector<uint8_t> expected = ModExpReference(base, exponent, modulus);
            EXPECT_EQ(Hex(rsa.aData, static_cast<size_t>(modulusSize)), Hex(expected.data(), expected.size()))
                << modulusSize << "-byte modulus, exponent of " << exponent.size() << " bytes ending "
                << int(exponent.back());
        }
    }
    CryptRSAT clamped;
    std::vector<uint8_t> big(600, 0xFF);
    CryptRSAInit(&clamped, big.data(), 600, big.data(), 600);
    EXPECT_EQ(clamped.iModSize, 512);
    EXPECT_EQ(clamped.iExpSize, 512);
}

// Modulus of a fresh libcrypto RSA key, big-endian, bits / 8 bytes.
std::vector<uint8_t> GeneratedModulus(int bits, unsigned long exponent) {
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  EVP_PKEY_CTX_free);
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> publicExponent(BN_new(), BN_free);
    BN_set_word(publicExponent.get(), exponent);
    if (EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), publicExponent.get()) != 1)
        return {};
    EVP_PKEY* rawKey = nullptr;
    if (EVP_PKEY_keygen(context.get(), &rawKey) != 1)
        return {};
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(rawKey, EVP_PKEY_free);
    BIGNUM* rawModulus = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &rawModulus) != 1)
        return {};
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> modulus(rawModulus, BN_free);
    std::vector<uint8_t> bytes(static_cast<size_t>(bits / 8));
    BN_bn2binpad(modulus.get(), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

TEST(CryptRSA, PublicOperationMatchesLibcryptoOverGeneratedKeys) {
    std::mt19937 random(52);
    for (int bits : {512, 1024, 2048, 4096}) {
        for (unsigned long exponentValue : {3ul, 65537ul}) {
            std::vector<uint8_t> modulus = GeneratedModulus(bits, exponentValue);
            ASSERT_EQ(modulus.size(), static_cast<size_t>(bits / 8)) << "libcrypto made a " << bits << "-bit key";
            std::vector<uint8_t> exponent = exponentValue == 3 ? std::vector<uint8_t>{3} : std::vector<uint8_t>{1, 0, 1};

            std::vector<std::vector<uint8_t>> messages;
            messages.emplace_back(modulus.size(), 0);
            messages.emplace_back(modulus.size(), 0);
            messages.back().back() = 1;
            messages.push_back(modulus);
            messages.back().back() ^= 1;  // modulus - 1 (the modulus is odd)
            messages.push_back(modulus);  // reduces to 0
            messages.emplace_back(modulus.size(), 0xFF);  // above the modulus
            for (int draw = 0; draw < 6; ++draw) {
                std::vector<uint8_t> message(modulus.size());
                for (uint8_t& byte : message)
                    byte = static_cast<uint8_t>(random());
                if (draw < 4)
                    message[0] = static_cast<uint8_t>(random() % modulus[0]);  // below the modulus
                messages.push_back(message);
            }
            for (size_t index = 0; index < messages.size(); ++index) {
                CryptRSAT rsa;
                CryptRSAInit(&rsa, modulus.data(), static_cast<int32_t>(modulus.size()), exponent.data(),
                             static_cast<int32_t>(exponent.size()));
                CryptRSAInitSignature(&rsa, messages[index].data(), static_cast<int32_t>(messages[index].size()));
                CryptRSAEncrypt(&rsa);
                std::vector<uint8_t> expected = ModExpReference(messages[index], exponent, modulus);
                EXPECT_EQ(Hex(rsa.aData, modulus.size()), Hex(expected.data(), expected.size()))
                    << bits << "-bit key, exponent " << exponentValue << ", message " << index;
            }
        }
    }
}

TEST(CryptRSA, OddSizesAndExponentsMatchLibcrypto) {
    std::mt19937 random(1);
    struct Case {
        std::vector<uint8_t> modulus;
        std::vector<uint8_t> exponent;
    };
    std::vector<Case> cases = {
        {{0x01}, {3}},                     // everything is 0 mod 1
        {{0x00, 0x00, 0x00, 0x07}, {5}},   // leading zero bytes
        {{0x00, 0x03, 0x01}, {0}},         // exponent 0
        {{0x10, 0x00, 0x01}, {1}},         // exponent 1
    };
    for (int size : {9, 63, 65, 200, 511}) {
        std::vector<uint8_t> modulus(static_cast<size_t>(size));
        for (uint8_t& byte : modulus)
            byte = static_cast<uint8_t>(random());
        modulus[static_cast<size_t>(size) - 1] |= 1;
        cases.push_back({modulus, {0x12, 0x34, 0x56, 0x79}});
        modulus[0] = 0;
        modulus[1] = 0x01;  // top limb nearly empty
        cases.push_back({modulus, {0x01, 0x00, 0x01}});
    }
    for (const Case& test : cases) {
        std::vector<uint8_t> message(test.modulus.size());
        for (uint8_t& byte : message)
            byte = static_cast<uint8_t>(random());
        CryptRSAT rsa;
        CryptRSAInit(&rsa, test.modulus.data(), static_cast<int32_t>(test.modulus.size()), test.exponent.data(),
                     static_cast<int32_t>(test.exponent.size()));
        CryptRSAInitSignature(&rsa, message.data(), static_cast<int32_t>(message.size()));
        CryptRSAEncrypt(&rsa);
        std::vector<uint8_t> expected = ModExpReference(message, test.exponent, test.modulus);
        EXPECT_EQ(Hex(rsa.aData, test.modulus.size()), Hex(expected.data(), expected.size()))
            << test.modulus.size() << "-byte modulus";
    }
}

int32_t ZerosThenOnes(void* ref, uint8_t* buffer, int32_t length) {
    int* calls = static_cast<int*>(ref);
    std::memset(buffer, (*calls)++ == 0 ? 0 : 1, static_cast<size_t>(length));
    return 0;
}

int32_t FailingSource(void*, uint8_t*, int32_t) {
    return -1;
}

TEST(CryptRSA, MasterBlockLayoutAndRandomFailures) {
    std::vector<uint8_t> modulus(128, 0xC5);
    uint8_t exponent = 3;
    uint8_t secret[48];
    for (int index = 0; index < 48; ++index)
        secret[index] = static_cast<uint8_t>(index + 1);
    CryptRSAT rsa;
    CryptRSAInit(&rsa, modulus.data(), 128, &exponent, 1);
    ASSERT_EQ(CryptRSAInitMaster(&rsa, secret, 48), 0);
    EXPECT_EQ(rsa.aData[0], 0x00);
    EXPECT_EQ(rsa.aData[1], 0x02);
    for (int index = 2; index < 79; ++index)
        EXPECT_NE(rsa.aData[index], 0) << "padding byte " << index << " is non-zero";
    EXPECT_EQ(rsa.aData[79], 0x00);
    EXPECT_EQ(std::memcmp(rsa.aData + 80, secret, 48), 0);

    int calls = 0;
    CryptRandSetSource(ZerosThenOnes, &calls);
    ASSERT_EQ(CryptRSAInitMaster(&rsa, secret, 48), 0);
    EXPECT_EQ(rsa.aData[2], 1) << "a zero byte is drawn again";
    CryptRandSetSource(FailingSource, nullptr);
    EXPECT_EQ(CryptRSAInitMaster(&rsa, secret, 48), -1) << "a failing source fails the block";
    CryptRandSetSource(nullptr, nullptr);
    EXPECT_EQ(CryptRSAInitMaster(&rsa, secret, 118), -1) << "the secret must leave 11 bytes";
}

}  // namespace
