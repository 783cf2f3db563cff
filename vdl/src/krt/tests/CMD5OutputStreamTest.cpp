/*
 * Checks the two stream wrappers that compute an MD5 digest of the bytes passing through them. The
 * output side must also forward the bytes unchanged, and the input side must leave out what was
 * not read.
 */
#include "krt/streams/CMD5OutputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/CMD5InputStream.h"

namespace {

// Writes the high half of a byte first, so 0xf9 becomes "f9".
std::string HexOf(const vdl::krt::THashValue<4>& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest.mBytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// RFC 1321 test suite value for "message digest".
const char kMessage[] = "message digest";
const char kMessageMD5[] = "f96b697d7cb7938d525a2f31aaf161d0";

}  // namespace

TEST(CMD5OutputStream, HashesWhatPassesAndForwardsIt) {
    vdl::krt::CDynamicMemOutputStream target(16);
    vdl::krt::CMD5OutputStream out(&target);
    ASSERT_EQ(out.Write(kMessage, 7), 7u);
    // The 14 characters go in as 7 and 7, so the hash state has to carry over between calls.
    ASSERT_EQ(out.Write(kMessage + 7, unsigned(std::strlen(kMessage)) - 7), std::strlen(kMessage) - 7);
    vdl::krt::THashValue<4> digest;
    out.GetHash(digest);
    EXPECT_EQ(HexOf(digest), kMessageMD5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.GetData()), target.GetSize()), kMessage);
}

TEST(CMD5InputStream, HashesOnlyTheBytesRead) {
    const std::string text = std::string(kMessage) + "TRAILING BYTES NOT READ";
    vdl::krt::CMemInputStream source(text.data(), unsigned(text.size()));
    vdl::krt::CMD5InputStream in(&source);
    char buffer[64];
    ASSERT_EQ(in.Read(buffer, 9), 9u);
    // 9 + 5 = 14 bytes are read; the rest of the source stays outside the digest.
    ASSERT_EQ(in.Read(buffer, unsigned(std::strlen(kMessage)) - 9), std::strlen(kMessage) - 9);
    vdl::krt::THashValue<4> digest;
    in.GetHash(digest);
    EXPECT_EQ(HexOf(digest), kMessageMD5);
}
