// Makes RSA keys and X.509 certificates at test time with libcrypto: the
// four authorities under the network library's built-in identities, server
// certificates they sign, and deliberately broken signatures.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_st EVP_MD;

namespace vexortest {

using KeyPtr = std::shared_ptr<EVP_PKEY>;

struct CertIdentity {
    std::string country;
    std::string state;
    std::string city;
    std::string org;
    std::vector<std::string> units;
    std::string common;
    // When set, the common name is written as a BMPString instead.
    bool commonAsBmp = false;
    // Further common names, written after `common` in this order.
    std::vector<std::string> moreCommons{};
};

struct TestCert {
    std::vector<uint8_t> der;
    KeyPtr key;  // the subject's key pair
    CertIdentity subject;
};

struct CertSpec {
    CertIdentity subject;
    KeyPtr key;                         // subject key; made when null
    int keyBits = 1024;
    unsigned long exponent = 65537;
    const TestCert* issuer = nullptr;   // null: self-signed
    const EVP_MD* digest = nullptr;     // null: SHA-1
    time_t notBefore = 0;               // 0: one day ago
    time_t notAfter = 0;                // 0: in a year
    long serial = 1;
    bool withVersion = true;            // explicit v3 version field
};

KeyPtr MakeRsaKey(int bits, unsigned long exponent);
TestCert MakeCert(const CertSpec& spec);

// Identity and key sizes of the four built-in authorities, in list order.
CertIdentity BuiltinAuthorityIdentity(int index);
// The four authorities, made once per process (self-signed, SHA-1).
const std::vector<TestCert>& BuiltinAuthorities();
// Writes their certificates as one PEM trust file; gives its path.
std::string WriteBuiltinTrustFile(const std::string& directory);

std::string ToPem(const std::vector<uint8_t>& der, const char* label = "CERTIFICATE");

// The signed part of a DER certificate (its first inner element, header included).
std::vector<uint8_t> SignedPart(const std::vector<uint8_t>& der);
// Overwrites the signature, which is the last bytes of the DER.
void ReplaceSignature(std::vector<uint8_t>* der, const std::vector<uint8_t>& signature);
// The RSA private operation on a block of the modulus's size, without padding.
std::vector<uint8_t> RawPrivateOp(const KeyPtr& key, const std::vector<uint8_t>& block);
// The RSA public modulus and exponent, big-endian.
std::vector<uint8_t> Modulus(const KeyPtr& key);

}  // namespace vexortest
