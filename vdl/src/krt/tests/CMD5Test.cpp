// MD5 against the RFC 1321 test suite and digests computed by an independent
// implementation (Python's hashlib).
#include "krt/strings/CMD5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "krt/streams/Streams.h"

namespace {

using vdl::krt::CMD5;
using vdl::krt::CMemInputStream;
using vdl::krt::ComputeMD5;
using vdl::krt::THashValue;

std::string Md5TestHex(const THashValue<4>& digest) {
    std::string out;
    // Two hex digits and the terminating zero.
    char pair[3];
    for (unsigned i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest.mBytes[i]);
        out += pair;
    }
    return out;
}

struct Md5Vector {
    std::string text;
    const char* digest;
};

// The table is built on the first call and shared by the tests that use it, so callers get a
// reference that stays valid.
const std::vector<Md5Vector>& Md5Rfc1321Suite() {
    static const std::vector<Md5Vector> suite = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    return suite;
}

TEST(CMD5, Rfc1321SuiteOneShot) {
    for (const Md5Vector& v : Md5Rfc1321Suite()) {
        THashValue<4> digest;
        ComputeMD5(v.text.data(), unsigned(v.text.size()), digest);
        EXPECT_EQ(Md5TestHex(digest), v.digest) << "text \"" << v.text << "\"";
    }
}

TEST(CMD5, Rfc1321SuiteInPiecesOfEverySize) {
    for (const Md5Vector& v : Md5Rfc1321Suite()) {
        // Pieces run from one byte to one more than the 64-byte block, so the 80-character text is
        // also fed as 64 + 16 and as 65 + 15.
        for (unsigned piece = 1; piece <= 65; ++piece) {
            CMD5 md5;
            // For the empty text the loop does not run, and GetHash straight after construction
            // must give the digest of no bytes.
            for (size_t at = 0; at < v.text.size(); at += piece) {
                const size_t n = std::min<size_t>(piece, v.text.size() - at);
                md5.AddData(v.text.data() + at, unsigned(n));
                md5.AddData(v.text.data(), 0);  // a length of 0 changes nothing
            }
            THashValue<4> digest;
            md5.GetHash(digest);
            EXPECT_EQ(Md5TestHex(digest), v.digest) << "text \"" << v.text << "\" piece " << piece;
        }
    }
}

// MD5 pads with one 0x80 byte and an 8-byte length. 55 + 1 + 8 = 64 still fits one block, while 56
// needs a second; 63, 64 and 65 surround the point where the data itself fills a block.
TEST(CMD5, PaddingAroundTheBlockEdge) {
    // Digests of n letters 'a' from Python's hashlib.
    const struct {
        unsigned n;
        const char* digest;
    } cases[] = {{55, "ef1772b6dff9a122358552954ad0df65"},
                 {56, "3b0c8ac703f828b04c6c197006d17218"},
                 {63, "b06521f39153d618550606be297466d5"},
                 {64, "014842d480b571495a4a0363793f7367"},
                 {65, "c743a45e0d2e6a95cb859adae0248435"}};
    for (const auto& c : cases) {
        const std::string text(c.n, 'a');
        THashValue<4> digest;
        ComputeMD5(text.data(), c.n, digest);
        EXPECT_EQ(Md5TestHex(digest), c.digest) << c.n << " bytes";
    }
}

TEST(CMD5, InitStartsOverAfterGetHash) {
    CMD5 md5;
    md5.AddData("junk", 4);
    THashValue<4> first;
    md5.GetHash(first);
    // GetHash has finished the first digest, so Init must drop both the four buffered bytes and
    // their count; either one left over would change the digest of "abc".
    md5.Init();
    md5.AddData("abc", 3);
    THashValue<4> digest;
    md5.GetHash(digest);
    EXPECT_EQ(Md5TestHex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CMD5, AddStrLowerCasesOnlyAsciiLetters) {
    CMD5 lower;
    lower.AddStr("ABC", 3, true);
    THashValue<4> digest;
    lower.GetHash(digest);
    EXPECT_EQ(Md5TestHex(digest), "900150983cd24fb0d6963f7d28e17f72") << "digest of \"abc\"";

    CMD5 exact;
    exact.AddStr("ABCdef", 3, false);
    exact.GetHash(digest);
    THashValue<4> expected;
    ComputeMD5("ABC", 3, expected);
    EXPECT_EQ(digest, expected) << "only the first length characters, case kept";

    // Longer than the scratch buffer, with bytes outside 'A'..'Z' kept.
    std::string text;
    // The ten characters include the neighbours of the letter ranges, '@' and '[' around 'A'..'Z'
    // and '`' and '{' around 'a'..'z', plus two bytes above 127 that a locale-dependent conversion
    // might change.
    for (int i = 0; i < 3000; ++i) text += char("AZaz@[`{\x80\xC9"[i % 10]);
    std::string folded = text;
    for (char& c : folded) {
        // 'A' is 65 and 'a' is 97, hence the 32.
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    CMD5 big;
    big.AddStr(text.data(), unsigned(text.size()), true);
    big.GetHash(digest);
    ComputeMD5(folded.data(), unsigned(folded.size()), expected);
    EXPECT_EQ(digest, expected);
}

TEST(CMD5, AddFromStreamHashesTheShortLastPiece) {
    // 1500 bytes in a stream asked for 4000: a full piece of 1024, then a short
    // piece of 476 that must be hashed too.
    const std::string text(1500, 'a');
    CMemInputStream stream(text.data(), unsigned(text.size()));
    CMD5 md5;
    EXPECT_EQ(md5.Add(&stream, 4000), 1500u);
    THashValue<4> digest;
    md5.GetHash(digest);
    EXPECT_EQ(Md5TestHex(digest), "1f48b79d54a4df476c771e928bb5e0c7") << "hashlib digest of 1500 'a'";
}

TEST(CMD5, AddFromStreamStopsAtTheAskedLength) {
    const std::string text = "abcdefgh";
    CMemInputStream stream(text.data(), unsigned(text.size()));
    CMD5 md5;
    EXPECT_EQ(md5.Add(&stream, 3), 3u);
    THashValue<4> digest;
    md5.GetHash(digest);
    EXPECT_EQ(Md5TestHex(digest), "900150983cd24fb0d6963f7d28e17f72");
    // The caller can go on reading the stream at "d", right after the hashed bytes.
    EXPECT_EQ(stream.GetPosition(), 3u) << "reads no more than asked";
}

// OpenSSL's digest of the same bytes, through its EVP interface.
THashValue<4> Md5TestOpenSsl(const uint8_t* data, size_t length) {
    THashValue<4> digest;
    unsigned size = 0;
    // Writes the 16 digest bytes straight into mBytes; the null engine selects the default
    // implementation.
    EVP_Digest(data, length, digest.mBytes, &size, EVP_md5(), nullptr);
    return digest;
}

// Every length 0..300 from every offset 0..15, in one call and in two pieces
// split at every third position: the block loop, the buffered head and the
// padding in one or two blocks, against OpenSSL.
TEST(CMD5, EveryLengthAndOffsetMatchesOpenSsl) {
    std::mt19937 rng(5);
    // The last start, offset 15, plus the longest length, 300, reaches 315 and stays inside the
    // 316 bytes.
    std::vector<uint8_t> storage(300 + 16);
    for (uint8_t& b : storage) b = uint8_t(rng());
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n = 0; n <= 300; ++n) {
            const uint8_t* p = storage.data() + offset;
            const THashValue<4> want = Md5TestOpenSsl(p, n);
            THashValue<4> digest;
            ComputeMD5(p, unsigned(n), digest);
            EXPECT_EQ(digest, want) << "offset " << offset << " length " << n;
            // The step grows with the length, which keeps the number of cuts at four or fewer: 300
            // bytes are cut at 0, 78, 156 and 234. Cut 0 makes the first piece empty.
            for (size_t cut = 0; cut <= n; cut += 3 + n / 4) {
                CMD5 md5;
                md5.AddData(p, unsigned(cut));
                md5.AddData(p + cut, unsigned(n - cut));
                md5.GetHash(digest);
                EXPECT_EQ(digest, want) << "offset " << offset << " length " << n << " cut " << cut;
            }
        }
    }
}

}  // namespace
