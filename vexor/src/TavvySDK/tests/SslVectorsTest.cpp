/*
 * Checks SSL 3.0 key derivation, Finished hashes and record MACs twice, once through the library's
 * functions and once through the test server's, against the same constants from NetVectors.inc.
 * Each stage takes its input from those constants and not from the stage before, so a wrong master
 * secret does not also fail the key block or the MACs. Agreement of both sides with the constants
 * rules out an error that client and test server merely share.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TavvySDK/crypt/crypt.h"
#include "proto/protosslpriv.h"
#include "ssl/SslTestServer.h"

namespace {

#include "vectors/NetVectors.inc"

// Wrapping raw arrays in vectors makes EXPECT_EQ compare contents; bare arrays would compare as
// pointers.
std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) {
    return std::vector<uint8_t>(data, data + size);
}

TEST(Ssl3Derivation, ClientMatchesReferenceVectors) {
    uint8_t master[48];
    _ProtoSSLDeriveMaster(kSsl3PreMaster, kSsl3ClientRandom, kSsl3ServerRandom, master);
    EXPECT_EQ(Bytes(master, 48), Bytes(kSsl3Master, 48)) << "master secret";
    uint8_t keyBlock[128];
    _ProtoSSLDeriveKeyBlock(kSsl3Master, kSsl3ClientRandom, kSsl3ServerRandom, keyBlock, 128);
    EXPECT_EQ(Bytes(keyBlock, 128), Bytes(kSsl3KeyBlock, 128)) << "key block";

    CryptMD5T md5;
    CryptSha1T sha;
    CryptMD5Init(&md5);
    CryptSha1Init(&sha);
    // MD5 gets the 300 bytes as 100 + 200 and SHA-1 gets them in one call; splitting the updates
    // must not change the result.
    CryptMD5Update(&md5, kSsl3Messages, 100);
    CryptMD5Update(&md5, kSsl3Messages + 100, 200);
    CryptSha1Update(&sha, kSsl3Messages, 300);
    uint8_t finished[36];
    _ProtoSSLComputeFinished(&md5, &sha, "CLNT", kSsl3Master, finished);
    EXPECT_EQ(Bytes(finished, 36), Bytes(kSsl3FinishedClient, 36)) << "client Finished";
    // This second call passes only if the first one left both running hashes as they were.
    _ProtoSSLComputeFinished(&md5, &sha, "SRVR", kSsl3Master, finished);
    EXPECT_EQ(Bytes(finished, 36), Bytes(kSsl3FinishedServer, 36)) << "server Finished from the same running hashes";

    const auto* record = reinterpret_cast<const uint8_t*>(kSsl3MacRecord);
    int32_t length = static_cast<int32_t>(std::strlen(kSsl3MacRecord));
    uint8_t mac[20];
    _ProtoSSLComputeMac(kSsl3KeyBlock, 20, 5, 23, record, length, mac);
    EXPECT_EQ(Bytes(mac, 20), Bytes(kSsl3MacSha1, 20)) << "SHA-1 record MAC";
    // The key length goes with the expected hash: 20 bytes for SHA-1, 16 for MD5.
    _ProtoSSLComputeMac(kSsl3KeyBlock, 16, 0x01020304, 22, record, length, mac);
    EXPECT_EQ(Bytes(mac, 16), Bytes(kSsl3MacMd5, 16)) << "MD5 record MAC";
}

TEST(Ssl3Derivation, TestServerMatchesReferenceVectors) {
    using vexortest::SslTestServer;
    uint8_t master[48];
    SslTestServer::DeriveMaster(kSsl3PreMaster, kSsl3ClientRandom, kSsl3ServerRandom, master);
    EXPECT_EQ(Bytes(master, 48), Bytes(kSsl3Master, 48));
    uint8_t keyBlock[128];
    SslTestServer::DeriveKeyBlock(kSsl3Master, kSsl3ClientRandom, kSsl3ServerRandom, keyBlock, 128);
    EXPECT_EQ(Bytes(keyBlock, 128), Bytes(kSsl3KeyBlock, 128));
    uint8_t finished[36];
    SslTestServer::Finished(Bytes(kSsl3Messages, 300), "SRVR", kSsl3Master, finished);
    EXPECT_EQ(Bytes(finished, 36), Bytes(kSsl3FinishedServer, 36));
    const auto* record = reinterpret_cast<const uint8_t*>(kSsl3MacRecord);
    int length = static_cast<int>(std::strlen(kSsl3MacRecord));
    uint8_t mac[20];
    SslTestServer::Mac(kSsl3KeyBlock, 20, 5, 23, record, length, mac);
    EXPECT_EQ(Bytes(mac, 20), Bytes(kSsl3MacSha1, 20));
    SslTestServer::Mac(kSsl3KeyBlock, 16, 0x01020304, 22, record, length, mac);
    EXPECT_EQ(Bytes(mac, 16), Bytes(kSsl3MacMd5, 16));
}

}  // namespace
