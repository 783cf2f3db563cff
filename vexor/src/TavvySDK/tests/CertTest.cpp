/*
 * Runs the SDK's certificate parser, verifier, authority list and host matching on certificates
 * generated at run time, and compares the results with libcrypto or with fixed expectations. A
 * certificate starts as a spec, becomes DER through MakeCert, and is parsed into an
 * X509CertificateT that the verification, validity and host checks read. The trust tests share a
 * fixture that gives the four built-in authorities their keys once, before the first of them runs.
 * The injected clock and any added authorities outlast a call, so the fixture resets both after
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protossl.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvyTestSupport.h"
#include "proto/protosslpriv.h"
#include "ssl/CertFactory.h"

namespace {

using vexortest::CertIdentity;
using vexortest::CertSpec;
using vexortest::TestCert;

// `size` is a field's buffer size with its terminator, so 32 keeps 31 characters. It must be at
// least 1: 0 would wrap around and keep the whole text.
std::string Cut(const std::string& text, size_t size) {
    return text.substr(0, size - 1);
}

// Builds the text the parser should produce for one attribute: entries in certificate order,
// joined by ", ", so units A and B give "A, B". An absent attribute gives an empty string.
std::string NameField(X509_NAME* name, int nid) {
    std::string joined;
    // The search resumes after the index it is given, so -1 starts at the first entry and a
    // negative result ends the loop.
    for (int index = X509_NAME_get_index_by_NID(name, nid, -1); index >= 0;
         index = X509_NAME_get_index_by_NID(name, nid, index)) {
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
        int type = ASN1_STRING_type(value);
        // Other string types, BMPString among them, are skipped because the parser leaves such a
        // field empty.
        if (type != V_ASN1_PRINTABLESTRING && type != V_ASN1_UTF8STRING && type != V_ASN1_T61STRING)
            continue;
        // Testing the text rather than a counter keeps a skipped entry from leaving a stray
        // separator.
        if (!joined.empty())
            joined += ", ";
        joined.append(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                      static_cast<size_t>(ASN1_STRING_length(value)));
    }
    return joined;
}

// The numbers are buffer sizes, terminator included. Joining comes before cutting: units of 200
// and 100 characters join to 302 and are cut to 255, which leaves 200 of the first, the separator
// and 53 of the second.
void ExpectIdentity(const ProtoSSLIdentT& ours, X509_NAME* name, const char* which) {
    EXPECT_EQ(ours.strCountry, Cut(NameField(name, NID_countryName), 32)) << which;
    EXPECT_EQ(ours.strState, Cut(NameField(name, NID_stateOrProvinceName), 32)) << which;
    EXPECT_EQ(ours.strCity, Cut(NameField(name, NID_localityName), 32)) << which;
    EXPECT_EQ(ours.strOrg, Cut(NameField(name, NID_organizationName), 32)) << which;
    EXPECT_EQ(ours.strUnit, Cut(NameField(name, NID_organizationalUnitName), 256)) << which;
    EXPECT_EQ(ours.strCommon, Cut(NameField(name, NID_commonName), 32)) << which;
}

// Gives the big-endian bytes without leading zeros, the form in which the parser stores modulus
// and exponent.
std::vector<uint8_t> BigNumBytes(const BIGNUM* number) {
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    return bytes;
}

// Parses the same bytes with both parsers and compares field by field. A failed ASSERT leaves just
// this helper, so the caller goes on to its next case; `label` tells which one failed.
void ExpectParseMatchesLibcrypto(const TestCert& cert, const char* label) {
    X509CertificateT ours;
    ASSERT_EQ(_ParseCertificate(&ours, cert.der.data(), static_cast<int32_t>(cert.der.size())), 0) << label;
    // d2i_X509 advances the pointer it is given, so it gets a copy.
    const unsigned char* cursor = cert.der.data();
    X509* reference = d2i_X509(nullptr, &cursor, static_cast<long>(cert.der.size()));
    ASSERT_NE(reference, nullptr) << label;
    ExpectIdentity(ours.Issuer, X509_get_issuer_name(reference), label);
    ExpectIdentity(ours.Subject, X509_get_subject_name(reference), label);
    const ASN1_TIME* notBefore = X509_get0_notBefore(reference);
    // The times are compared as the raw text in the certificate, not as converted dates, so the
    // two-digit and four-digit year forms both have to survive unchanged.
    EXPECT_EQ(std::string(ours.strGoodFrom),
              std::string(reinterpret_cast<const char*>(notBefore->data), static_cast<size_t>(notBefore->length)))
        << label;
    const ASN1_TIME* notAfter = X509_get0_notAfter(reference);
    EXPECT_EQ(std::string(ours.strGoodTill),
              std::string(reinterpret_cast<const char*>(notAfter->data), static_cast<size_t>(notAfter->length)))
        << label;
    EXPECT_EQ(std::vector<uint8_t>(ours.SerialData, ours.SerialData + ours.iSerialSize),
              std::vector<uint8_t>(X509_get0_serialNumber(reference)->data,
                                   X509_get0_serialNumber(reference)->data + X509_get0_serialNumber(reference)->length))
        << label;

    BIGNUM* modulus = nullptr;
    BIGNUM* exponent = nullptr;
    EVP_PKEY* key = X509_get0_pubkey(reference);
    // Because the pointers start out null, libcrypto allocates both numbers and they must be freed
    // here. The key itself is borrowed from the reference certificate.
    EVP_PKEY_get_bn_param(key, "n", &modulus);
    EVP_PKEY_get_bn_param(key, "e", &exponent);
    std::vector<uint8_t> modulusBytes = BigNumBytes(modulus);
    std::vector<uint8_t> exponentBytes = BigNumBytes(exponent);
    EXPECT_EQ(std::vector<uint8_t>(ours.KeyModData, ours.KeyModData + ours.iKeyModSize), modulusBytes) << label;
    EXPECT_EQ(std::vector<uint8_t>(ours.KeyExpData, ours.KeyExpData + ours.iKeyExpSize), exponentBytes) << label;
    BN_free(modulus);
    BN_free(exponent);

    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(&signature, &algorithm, reference);
    EXPECT_EQ(std::vector<uint8_t>(ours.SigData, ours.SigData + ours.iSigSize),
              std::vector<uint8_t>(signature->data, signature->data + signature->length))
        << label;
    // The parser accepts MD5 and SHA-1 with RSA in these cases, so whatever is not MD5 must have
    // been stored as SHA-1.
    EXPECT_EQ(ours.iSigType, X509_get_signature_nid(reference) == NID_md5WithRSAEncryption ? SSL_OBJ_MD5_RSA
                                                                                            : SSL_OBJ_SHA1_RSA)
        << label;
    EXPECT_EQ(ours.iKeyType, SSL_OBJ_RSA);
    X509_free(reference);
}

TEST(ProtoSSLCert, ParseMatchesLibcrypto) {
    struct Case {
        const char* label;
        CertSpec spec;
    };
    // The cases are copies of this spec with one aspect changed, so a failing label points at the
    // cause.
    CertSpec plain;
    plain.subject = {"US", "Oregon", "Portland", "Example Games", {"Online"}, "game.example.test"};
    CertSpec twoUnits = plain;
    twoUnits.subject.units = {"A", "B"};
    CertSpec longNames = plain;
    longNames.subject.common = std::string(40, 'c');
    longNames.subject.org = std::string(45, 'o');
    // Too long singly or joined for the 256-byte unit field, so the cut falls inside the second
    // unit.
    longNames.subject.units = {std::string(200, 'u'), std::string(100, 'v')};
    CertSpec bmp = plain;
    bmp.subject.commonAsBmp = true;
    CertSpec md5 = plain;
    md5.digest = EVP_md5();
    CertSpec odd = plain;
    // 1000 bits make a 125-byte modulus, which catches code that assumes key sizes are powers of
    // two.
    odd.keyBits = 1000;
    odd.exponent = 3;
    CertSpec noVersion = plain;
    // The version is optional in X.509; without it the signed part starts directly with the serial
    // number.
    noVersion.withVersion = false;
    CertSpec wide = plain;
    wide.keyBits = 2048;
    wide.notBefore = 2524608000;  // 2050: GeneralizedTime
    wide.notAfter = 2556144000;
    const Case cases[] = {{"plain", plain},   {"two units", twoUnits},   {"long names", longNames},
                          {"BMP common", bmp}, {"MD5 signed", md5},       {"1000-bit key", odd},
                          {"no version", noVersion}, {"2048-bit, 2050", wide}};
    for (const Case& c : cases)
        ExpectParseMatchesLibcrypto(vexortest::MakeCert(c.spec), c.label);

    // The comparison above relies on NameField and Cut behaving like the parser. These literal
    // expectations do not, so a mistake made in both places still shows.
    X509CertificateT ours;
    TestCert units = vexortest::MakeCert(twoUnits);
    _ParseCertificate(&ours, units.der.data(), static_cast<int32_t>(units.der.size()));
    EXPECT_STREQ(ours.Subject.strUnit, "A, B");
    TestCert longer = vexortest::MakeCert(longNames);
    _ParseCertificate(&ours, longer.der.data(), static_cast<int32_t>(longer.der.size()));
    EXPECT_EQ(std::string(ours.Subject.strCommon), std::string(31, 'c')) << "a long name keeps 31 characters";
    EXPECT_EQ(std::string(ours.strSubjectNames[0]), std::string(40, 'c')) << "the host is matched on the full name";
    EXPECT_EQ(ours.iKeyModSize, 128) << "the modulus INTEGER's leading zero is dropped";
    TestCert bmpCert = vexortest::MakeCert(bmp);
    _ParseCertificate(&ours, bmpCert.der.data(), static_cast<int32_t>(bmpCert.der.size()));
    EXPECT_STREQ(ours.Subject.strCommon, "") << "a BMPString leaves its field empty";
}

TEST(ProtoSSLCert, ParseRefusesUnknownAlgorithmsAndCutData) {
    CertSpec spec;
    spec.subject = {"US", "", "", "Example", {}, "sha256.example.test"};
    spec.digest = EVP_sha256();
    TestCert sha256 = vexortest::MakeCert(spec);
    X509CertificateT cert;
    EXPECT_LT(_ParseCertificate(&cert, sha256.der.data(), static_cast<int32_t>(sha256.der.size())), 0)
        << "SHA-256 with RSA is outside the table";

    // A null digest falls back to one the parser accepts. With SHA-256 still set, the cut
    // certificates would fail for their algorithm and say nothing about length checks.
    spec.digest = nullptr;
    TestCert good = vexortest::MakeCert(spec);
    // Tries every proper prefix, from zero bytes to one byte short of the whole.
    for (size_t length = 0; length < good.der.size(); ++length)
        ASSERT_LT(_ParseCertificate(&cert, good.der.data(), static_cast<int32_t>(length)), 0)
            << "a certificate cut to " << length << " bytes fails";
}

class ProtoSSLTrust : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string path = vexortest::WriteBuiltinTrustFile(tavvytest::TempDir());
        ASSERT_EQ(ProtoSSLSetTrustFile(path.c_str()), 4) << "each built-in authority receives its key";
    }
    // SetTime reads through a pointer to a test's local variable, so the clock source must be gone
    // before a later test asks for the time. Clearing the authorities brings the list back to the
    // four built-in ones.
    void TearDown() override {
        tv_settimesource(nullptr, nullptr);
        ProtoSSLClrCACerts();
    }

    // `authority` counts from 0. The spec keeps just a pointer to the issuer, which must stay
    // alive until MakeCert returns.
    static TestCert ServerCert(int authority, const EVP_MD* digest = nullptr) {
        CertSpec spec;
        spec.subject = {"US", "", "", "Example Games", {}, "server.example.test"};
        spec.issuer = &vexortest::BuiltinAuthorities()[static_cast<size_t>(authority)];
        spec.digest = digest;
        spec.serial = 7;
        return vexortest::MakeCert(spec);
    }

    // Returns 0 for an accepted certificate. A parse failure becomes -100, so a test that expects
    // nonzero is satisfied by a refusal at either stage.
    static int32_t Verify(const std::vector<uint8_t>& der, int32_t allowSelf = 0) {
        X509CertificateT cert;
        if (_ParseCertificate(&cert, der.data(), static_cast<int32_t>(der.size())) < 0)
            return -100;
        return _VerifyCertificate(&cert, allowSelf);
    }
};

TEST_F(ProtoSSLTrust, AuthoritiesParseToTheirBuiltinIdentities) {
    for (int index = 0; index < 4; ++index) {
        ASSERT_EQ(Verify(ServerCert(index).der), 0) << "a certificate signed by authority " << index + 1;
    }
    EXPECT_EQ(Verify(ServerCert(1, EVP_md5()).der), 0) << "MD5 signatures verify; the handshake refuses them";
    // allowSelf is 0 here, so the certificate passes because its issuer is in the list, not
    // because it signed itself.
    EXPECT_EQ(Verify(vexortest::BuiltinAuthorities()[0].der), 0) << "an authority verifies against itself in the list";
}

TEST_F(ProtoSSLTrust, VerificationRefusesForgeries) {
    const TestCert& authority = vexortest::BuiltinAuthorities()[0];  // exponent 3
    TestCert good = ServerCert(0);

    std::vector<uint8_t> flipped = good.der;
    flipped[40] ^= 0x01;
    EXPECT_NE(Verify(flipped), 0) << "a flipped bit in the signed part";

    CertSpec wrongKey;
    wrongKey.subject = good.subject;
    // Carries authority 0's name but a newly made key, so looking up the issuer by name succeeds
    // and the signature check has to refuse.
    TestCert impostorIssuer = vexortest::MakeCert(
        CertSpec{vexortest::BuiltinAuthorityIdentity(0), nullptr, 1024, 3, nullptr, nullptr, 0, 0, 5, true});
    wrongKey.issuer = &impostorIssuer;
    EXPECT_NE(Verify(vexortest::MakeCert(wrongKey).der), 0) << "same issuer name, another key";

    // Exponent 3 invites a signature whose block carries the DigestInfo
    // followed by garbage; only the whole-block comparison refuses it.
    std::vector<uint8_t> signedPart = vexortest::SignedPart(good.der);
    uint8_t hash[20];
    // The hash is the genuine one of the signed part, which leaves the bytes after it as the sole
    // thing wrong with the block.
    EVP_Digest(signedPart.data(), signedPart.size(), hash, nullptr, EVP_sha1(), nullptr);
    const uint8_t digestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    // 128 bytes match the 1024-bit key. Bytes 2 to 9 are padding, 10 is the separator, 11 to 25
    // the DigestInfo, 26 to 45 the hash and 46 to 127 the garbage. In a proper block the padding
    // is longer and the hash ends at byte 127.
    std::vector<uint8_t> block(128, 0);
    block[1] = 0x01;
    std::fill(block.begin() + 2, block.begin() + 10, 0xFF);
    block[10] = 0x00;
    std::copy(std::begin(digestInfo), std::end(digestInfo), block.begin() + 11);
    std::copy(hash, hash + 20, block.begin() + 26);
    for (size_t index = 46; index < block.size(); ++index)
        block[index] = static_cast<uint8_t>(index * 7);
    std::vector<uint8_t> forged = good.der;
    vexortest::ReplaceSignature(&forged, vexortest::RawPrivateOp(authority.key, block));
    EXPECT_NE(Verify(forged), 0) << "garbage behind the DigestInfo";

    // A signature at or above the modulus reduces to a valid one.
    std::vector<uint8_t> modulus = vexortest::Modulus(authority.key);
    bool tried = false;
    // Adding the modulus leaves the signature's remainder unchanged, so the recovered block would
    // still be right and a range check must refuse it. The sum has to fit in 128 bytes, which
    // depends on the signature's value; up to 190 serials are tried to find one that does.
    for (long serial = 10; serial < 200 && !tried; ++serial) {
        CertSpec spec;
        spec.subject = good.subject;
        spec.issuer = &authority;
        spec.serial = serial;
        TestCert candidate = vexortest::MakeCert(spec);
        // The signature is the last element of a certificate, so with a 1024-bit key it is the
        // final 128 bytes.
        std::vector<uint8_t> signature(candidate.der.end() - 128, candidate.der.end());
        BIGNUM* s = BN_bin2bn(signature.data(), 128, nullptr);
        BIGNUM* n = BN_bin2bn(modulus.data(), 128, nullptr);
        BN_add(s, s, n);
        if (BN_num_bytes(s) == 128) {
            // Shows that the candidate is accepted before the change, so the later refusal is due
            // to the added modulus alone.
            ASSERT_EQ(Verify(candidate.der), 0);
            std::vector<uint8_t> above(128);
            BN_bn2bin(s, above.data());
            vexortest::ReplaceSignature(&candidate.der, above);
            EXPECT_NE(Verify(candidate.der), 0) << "a signature above the modulus";
            tried = true;
        }
        BN_free(s);
        BN_free(n);
    }
    EXPECT_TRUE(tried) << "some serial gives a signature that fits with the modulus added";

    // With no issuer set, MakeCert signs with the certificate's own key. The subject is not in the
    // authority list, so allowSelf decides the outcome.
    CertSpec self;
    self.subject = good.subject;
    TestCert selfSigned = vexortest::MakeCert(self);
    EXPECT_NE(Verify(selfSigned.der, 0), 0) << "the handshake never trusts a self-signed server";
    EXPECT_EQ(Verify(selfSigned.der, 1), 0) << "adding authorities allows self-signature";
}

uint32_t SetTime(void* ref) {
    return *static_cast<uint32_t*>(ref);
}

TEST_F(ProtoSSLTrust, ValidityUsesTheInjectedClock) {
    CertSpec spec;
    spec.subject = {"US", "", "", "Example", {}, "time.example.test"};
    spec.notBefore = 1700000000;
    spec.notAfter = 1800000000;
    TestCert cert = vexortest::MakeCert(spec);
    X509CertificateT parsed;
    ASSERT_EQ(_ParseCertificate(&parsed, cert.der.data(), static_cast<int32_t>(cert.der.size())), 0);
    // Both ends of the validity period are inclusive: the exact start and end seconds pass, and
    // one second outside either gives -1.
    const std::pair<uint32_t, int32_t> cases[] = {
        {1699999999u, -1}, {1700000000u, 0}, {1750000000u, 0}, {1800000000u, 0}, {1800000001u, -1}};
    for (const auto& c : cases) {
        uint32_t now = c.first;
        tv_settimesource(SetTime, &now);
        EXPECT_EQ(_CheckValidity(&parsed), c.second) << "at " << now;
    }
}

TEST_F(ProtoSSLTrust, SetCACertAcceptsPemAndDer) {
    CertSpec specA;
    specA.subject = {"US", "", "", "Extra Authority A", {}, "A"};
    CertSpec specB;
    specB.subject = {"US", "", "", "Extra Authority B", {}, "B"};
    TestCert a = vexortest::MakeCert(specA);
    TestCert b = vexortest::MakeCert(specB);
    std::string pemA = vexortest::ToPem(a.der);
    std::string pemB = vexortest::ToPem(b.der);
    auto add = [](const std::string& text) {
        return ProtoSSLSetCACert(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    };
    // Entered before the first add, so that Live counts the records and buffers these calls
    // allocate.
    tavvytest::CountingAllocator allocator;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator);
    // Text before the first marker is skipped, and one call may carry several blocks. The result
    // counts accepted certificates, while the list grows from 4 built-in records to 6.
    EXPECT_EQ(add("leading text\n" + pemA + pemB), 2);
    EXPECT_EQ(_ProtoSSLCountCACerts(), 6);
    EXPECT_EQ(add(pemA + pemA), 2) << "a present authority counts but adds no record";
    EXPECT_EQ(_ProtoSSLCountCACerts(), 6);
    ProtoSSLClrCACerts();
    EXPECT_EQ(_ProtoSSLCountCACerts(), 4);
    EXPECT_EQ(allocator.Live(), 0u) << "records and the decode buffer go back to their group";

    EXPECT_EQ(add(vexortest::ToPem(a.der, "X509 CERTIFICATE")), 1);
    EXPECT_EQ(ProtoSSLSetCACert(b.der.data(), static_cast<int32_t>(b.der.size())), 1) << "DER without markers";
    EXPECT_EQ(_ProtoSSLCountCACerts(), 6);
    std::vector<uint8_t> broken = a.der;
    // Half the bytes still make a well-formed PEM block, but the certificate inside does not
    // parse. The good block behind it does not rescue the call.
    broken.resize(broken.size() / 2);
    EXPECT_EQ(add(vexortest::ToPem(broken) + pemB), -1) << "a first block that does not parse";
    // 6000 base64 characters stand for 4500 bytes. This refusal has its own code, apart from the
    // -1 of a block that does not parse.
    std::string huge = "-----BEGIN CERTIFICATE-----\n" + std::string(6000, 'A') + "\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(add(huge), -111);
    // Two added records are still alive when the group is left. Live reaching 0 after the clear
    // shows that they return to the allocator they came from, not to the current one; the second
    // clear covers an empty list.
    TavvyMemGroupLeave();
    ProtoSSLClrCACerts();
    ProtoSSLClrCACerts();
    EXPECT_EQ(_ProtoSSLCountCACerts(), 4);
    EXPECT_EQ(allocator.Live(), 0u);
}

// Fails every allocation, to reach the out-of-memory path.
class RefusingAllocator : public tavvytest::CountingAllocator {
public:
    void* Alloc(uint32_t, const char*, uint32_t) override { return nullptr; }
};

TEST_F(ProtoSSLTrust, SetCACertReportsAMissingBuffer) {
    CertSpec spec;
    spec.subject = {"US", "", "", "Extra Authority C", {}, "C"};
    // Built before the refusing allocator is entered, so that just the call under test runs under
    // it.
    std::string pem = vexortest::ToPem(vexortest::MakeCert(spec).der);
    RefusingAllocator refusing;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &refusing);
    EXPECT_EQ(ProtoSSLSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), static_cast<int32_t>(pem.size())), -112);
    TavvyMemGroupLeave();
}

// Certificate names against hosts: a "*" only as the whole left-most label
// of a name of three or more labels.
TEST(ProtoSSLHost, WildcardMatching) {
    struct Case {
        const char* host;
        const char* pattern;
        int32_t match;
    };
    // Host first, then pattern. The star stands for exactly one non-empty label: "www" matches,
    // while "a.b" and the empty label of ".example.test" do not. Punycode labels are compared as
    // plain text without regard to case, and they count towards the three labels a wildcard needs.
    const Case cases[] = {
        {"www.example.test", "*.example.test", 1},
        {"example.test", "*.example.test", 0},
        {"a.b.example.test", "*.example.test", 0},
        {"WWW.Example.TEST", "www.example.test", 1},
        {".example.test", "*.example.test", 0},
        {"host", "host", 1},
        {"host", "hos", 0},
        {"hos", "host", 0},
        {"api-1.example.test", "api-*.example.test", 0},
        {"xgame.example.test", "*game.example.test", 0},
        {"game.example.test", "*.*.*", 0},
        {"game.example.test", "*.*.test", 0},
        {"game.example.test", "game.*.test", 0},
        {"game.example.test", "game.example.*", 0},
        {"example.test", "*.test", 0},
        {"test", "*", 0},
        {"game.example.test", "*.example..test", 0},
        {"127.0.0.1", "*.0.0.1", 0},
        {"xn--bcher-kva.example.test", "*.example.test", 1},
        {"XN--BCHER-KVA.example.test", "xn--bcher-kva.example.test", 1},
        {"xn--bcher-kva.example.test", "xn--*.example.test", 0},
        {"game.xn--p1ai", "*.xn--p1ai", 0},
        {"game.xn--80ak6aa92e.xn--p1ai", "*.xn--80ak6aa92e.xn--p1ai", 1},
        {"game.xn--80ak6aa92e.xn--p1ai", "*.XN--80AK6AA92E.xn--p1ai", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_WildcardMatchNoCase(c.host, c.pattern), c.match) << c.host << " against " << c.pattern;
}

// Every common name of the subject counts, in any position.
TEST(ProtoSSLHost, EveryCommonNameIsMatched) {
    CertSpec spec;
    spec.subject = {"US", "", "", "Example Games", {}, "first.example.test"};
    // With the first name these make four. The 300-character one is too long to store but keeps
    // its place, so the last name stays at index 3.
    spec.subject.moreCommons = {"*.games.example.test", std::string(300, 'l'), "last.example.test"};
    const TestCert cert = vexortest::MakeCert(spec);
    X509CertificateT ours;
    ASSERT_EQ(_ParseCertificate(&ours, cert.der.data(), static_cast<int32_t>(cert.der.size())), 0);
    ASSERT_EQ(ours.iSubjectNames, 4);
    EXPECT_STREQ(ours.strSubjectNames[2], "") << "a name over 255 characters is kept empty";
    // The empty host must not match the name that was stored empty, and "games.example.test" fails
    // because the star needs a label of its own.
    const struct {
        const char* host;
        int32_t match;
    } hosts[] = {
        {"first.example.test", 1}, {"arena.games.example.test", 1}, {"last.example.test", 1},
        {"other.example.test", 0}, {"games.example.test", 0},       {"", 0},
    };
    for (const auto& host : hosts)
        EXPECT_EQ(_ProtoSSLMatchHost(&ours, host.host), host.match) << host.host;
}

}  // namespace
