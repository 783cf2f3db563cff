#include "ssl/CertFactory.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace vexortest {

namespace {

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("certificate factory: ") + what);
}

void AddEntry(X509_NAME* name, const char* field, const std::string& value) {
    if (value.empty())
        return;
    // A string type given directly skips libcrypto's length limits, so
    // over-long names can be made on purpose.
    bool printable = true;
    for (char c : value)
        printable = printable && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr(" '()+,-./:=?", c) != nullptr);
    Check(X509_NAME_add_entry_by_txt(name, field, printable ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1,
          field);
}

void FillName(X509_NAME* name, const CertIdentity& identity) {
    AddEntry(name, "C", identity.country);
    AddEntry(name, "ST", identity.state);
    AddEntry(name, "L", identity.city);
    AddEntry(name, "O", identity.org);
    for (const std::string& unit : identity.units)
        AddEntry(name, "OU", unit);
    if (identity.common.empty())
        return;
    if (identity.commonAsBmp) {
        std::vector<unsigned char> bmp;
        for (char c : identity.common) {
            bmp.push_back(0);
            bmp.push_back(static_cast<unsigned char>(c));
        }
        Check(X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_BMPSTRING, bmp.data(), static_cast<int>(bmp.size()), -1,
                                         0) == 1,
              "CN");
    } else {
        AddEntry(name, "CN", identity.common);
    }
    for (const std::string& common : identity.moreCommons)
        AddEntry(name, "CN", common);
}

}  // namespace

KeyPtr MakeRsaKey(int bits, unsigned long exponent) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    Check(context != nullptr && EVP_PKEY_keygen_init(context) == 1, "keygen init");
    Check(EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits) == 1, "key bits");
    BIGNUM* publicExponent = BN_new();
    BN_set_word(publicExponent, exponent);
    Check(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context, publicExponent) == 1, "exponent");
    BN_free(publicExponent);
    EVP_PKEY* key = nullptr;
    Check(EVP_PKEY_keygen(context, &key) == 1, "keygen");
    EVP_PKEY_CTX_free(context);
    return KeyPtr(key, EVP_PKEY_free);
}

TestCert MakeCert(const CertSpec& spec) {
    TestCert result;
    result.subject = spec.subject;
    result.key = spec.key ? spec.key : MakeRsaKey(spec.keyBits, spec.exponent);
    X509* cert = X509_new();
    if (spec.withVersion)
        X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), spec.serial);
    time_t now = time(nullptr);
    time_t notBefore = spec.notBefore != 0 ? spec.notBefore : now - 86400;
    time_t notAfter = spec.notAfter != 0 ? spec.notAfter : now + 365 * 86400;
    ASN1_TIME_set(X509_getm_notBefore(cert), notBefore);
    ASN1_TIME_set(X509_getm_notAfter(cert), notAfter);
    FillName(X509_get_subject_name(cert), spec.subject);
    FillName(X509_get_issuer_name(cert), spec.issuer != nullptr ? spec.issuer->subject : spec.subject);
    Check(X509_set_pubkey(cert, result.key.get()) == 1, "public key");
    EVP_PKEY* signer = spec.issuer != nullptr ? spec.issuer->key.get() : result.key.get();
    Check(X509_sign(cert, signer, spec.digest != nullptr ? spec.digest : EVP_sha1()) > 0, "sign");
    int size = i2d_X509(cert, nullptr);
    result.der.resize(static_cast<size_t>(size));
    unsigned char* out = result.der.data();
    i2d_X509(cert, &out);
    X509_free(cert);
    return result;
}

CertIdentity BuiltinAuthorityIdentity(int index) {
    switch (index) {
    case 0:
        return {"US", "California", "Redwood City", "Tavvy Online", {"Online Technology Group"},
                "OTG3 Certificate Authority"};
    case 1:
        return {"US", "", "", "RSA Data Security, Inc.", {"Secure Server Certification Authority"}, ""};
    case 2:
        return {"US", "", "", "Equifax", {"Equifax Secure Certificate Authority"}, ""};
    default:
        return {"US", "", "", "VeriSign, Inc.",
                {"VeriSign Trust Network", "Terms of use at https://www.verisign.com/rpa (c)05"},
                "VeriSign Class 3 Secure Server CA"};
    }
}

const std::vector<TestCert>& BuiltinAuthorities() {
    static const std::vector<TestCert> authorities = [] {
        const int bits[4] = {1024, 1000, 1024, 2048};
        const unsigned long exponents[4] = {3, 65537, 65537, 65537};
        std::vector<TestCert> made;
        for (int index = 0; index < 4; ++index) {
            CertSpec spec;
            spec.subject = BuiltinAuthorityIdentity(index);
            spec.keyBits = bits[index];
            spec.exponent = exponents[index];
            spec.serial = 100 + index;
            made.push_back(MakeCert(spec));
        }
        return made;
    }();
    return authorities;
}

std::string WriteBuiltinTrustFile(const std::string& directory) {
    std::string path = directory + "/builtin-authorities.pem";
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "trust file");
    for (const TestCert& authority : BuiltinAuthorities()) {
        std::string pem = ToPem(authority.der);
        std::fwrite(pem.data(), 1, pem.size(), file);
    }
    std::fclose(file);
    return path;
}

std::string ToPem(const std::vector<uint8_t>& der, const char* label) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body;
    for (size_t index = 0; index < der.size(); index += 3) {
        uint32_t group = static_cast<uint32_t>(der[index]) << 16;
        if (index + 1 < der.size())
            group |= static_cast<uint32_t>(der[index + 1]) << 8;
        if (index + 2 < der.size())
            group |= der[index + 2];
        body += alphabet[(group >> 18) & 63];
        body += alphabet[(group >> 12) & 63];
        body += index + 1 < der.size() ? alphabet[(group >> 6) & 63] : '=';
        body += index + 2 < der.size() ? alphabet[group & 63] : '=';
    }
    std::string pem = std::string("-----BEGIN ") + label + "-----\n";
    for (size_t index = 0; index < body.size(); index += 64)
        pem += body.substr(index, 64) + "\n";
    pem += std::string("-----END ") + label + "-----\n";
    return pem;
}

std::vector<uint8_t> SignedPart(const std::vector<uint8_t>& der) {
    auto headerSize = [&](size_t at, size_t* contentSize) {
        size_t length = der.at(at + 1);
        size_t header = 2;
        if (length & 0x80) {
            size_t count = length & 0x7f;
            length = 0;
            for (size_t index = 0; index < count; ++index)
                length = (length << 8) | der.at(at + 2 + index);
            header += count;
        }
        *contentSize = length;
        return header;
    };
    size_t outerContent;
    size_t start = headerSize(0, &outerContent);
    size_t innerContent;
    size_t innerHeader = headerSize(start, &innerContent);
    return std::vector<uint8_t>(der.begin() + static_cast<long>(start),
                                der.begin() + static_cast<long>(start + innerHeader + innerContent));
}

void ReplaceSignature(std::vector<uint8_t>* der, const std::vector<uint8_t>& signature) {
    std::copy(signature.begin(), signature.end(), der->end() - static_cast<long>(signature.size()));
}

std::vector<uint8_t> RawPrivateOp(const KeyPtr& key, const std::vector<uint8_t>& block) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key.get(), nullptr);
    Check(context != nullptr && EVP_PKEY_decrypt_init(context) == 1, "raw init");
    Check(EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) == 1, "raw padding");
    size_t size = 0;
    Check(EVP_PKEY_decrypt(context, nullptr, &size, block.data(), block.size()) == 1, "raw size");
    std::vector<uint8_t> out(size);
    Check(EVP_PKEY_decrypt(context, out.data(), &size, block.data(), block.size()) == 1, "raw op");
    out.resize(size);
    EVP_PKEY_CTX_free(context);
    return out;
}

std::vector<uint8_t> Modulus(const KeyPtr& key) {
    BIGNUM* modulus = nullptr;
    Check(EVP_PKEY_get_bn_param(key.get(), "n", &modulus) == 1, "modulus");
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(modulus)));
    BN_bn2bin(modulus, bytes.data());
    BN_free(modulus);
    return bytes;
}

}  // namespace vexortest
