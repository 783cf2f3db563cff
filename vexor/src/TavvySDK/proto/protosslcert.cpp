// Certificates: the DER reader, the authority list with its built-in
// identities, signature checks, and adding and removing authorities.
#include "TavvySDK/proto/protossl.h"

#include <cstdio>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <vector>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/util/lobbyutil.h"
#include "proto/protosslpriv.h"

namespace {

constexpr int32_t kCertTag = TavvyFourCC("pssl");
constexpr int32_t kDecodeBufferSize = 4096;

enum : uint8_t {
    kAsnInteger = 0x02,
    kAsnBitString = 0x03,
    kAsnObjectId = 0x06,
    kAsnUtf8String = 0x0c,
    kAsnPrintableString = 0x13,
    kAsnT61String = 0x14,
    kAsnUtcTime = 0x17,
    kAsnGeneralizedTime = 0x18,
    kAsnSequence = 0x30,
    kAsnSet = 0x31,
};

struct SSLObjectT {
    int32_t iType;
    int32_t iSize;
    uint8_t aData[16];
};

const SSLObjectT _SSL_ObjectList[] = {
    {SSL_OBJ_COUNTRY, 3, {0x55, 0x04, 0x06}},
    {SSL_OBJ_CITY, 3, {0x55, 0x04, 0x07}},
    {SSL_OBJ_STATE, 3, {0x55, 0x04, 0x08}},
    {SSL_OBJ_ORGANIZATION, 3, {0x55, 0x04, 0x0a}},
    {SSL_OBJ_UNIT, 3, {0x55, 0x04, 0x0b}},
    {SSL_OBJ_COMMON, 3, {0x55, 0x04, 0x03}},
    {SSL_OBJ_RSA, 9, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01}},
    {SSL_OBJ_MD2_RSA, 9, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x02}},
    {SSL_OBJ_MD5_RSA, 9, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x04}},
    {SSL_OBJ_SHA1_RSA, 9, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x05}},
    {0, 0, {0}},
};

struct ProtoSSLCACertT {
    ProtoSSLIdentT Ident;
    int32_t iKeyModSize;
    const uint8_t* pKeyModData;
    int32_t iKeyExpSize;
    uint8_t KeyExpData[16];
    int32_t iMemGroup;
    void* pMemGroupData;
    ProtoSSLCACertT* pNext;
    bool bKeyKnown;  // built-in records receive their key from the trust file
};

constexpr int32_t kBuiltinCount = 4;
uint8_t builtinModuli[kBuiltinCount][CRYPTRSA_MAXBYTES];

ProtoSSLCACertT _ProtoSSL_CACerts[kBuiltinCount] = {
    {{"US", "California", "Redwood City", "Tavvy Online", "Online Technology Group", "OTG3 Certificate Authority"},
     128, builtinModuli[0], 1, {0x03}, 0, nullptr, &_ProtoSSL_CACerts[1], false},
    {{"US", "", "", "RSA Data Security, Inc.", "Secure Server Certification Authority", ""},
     125, builtinModuli[1], 3, {0x01, 0x00, 0x01}, 0, nullptr, &_ProtoSSL_CACerts[2], false},
    {{"US", "", "", "Equifax", "Equifax Secure Certificate Authority", ""},
     128, builtinModuli[2], 3, {0x01, 0x00, 0x01}, 0, nullptr, &_ProtoSSL_CACerts[3], false},
    {{"US", "", "", "VeriSign, Inc.",
      "VeriSign Trust Network, Terms of use at https://www.verisign.com/rpa (c)05", "VeriSign Class 3 Secure Server "},
     256, builtinModuli[3], 3, {0x01, 0x00, 0x01}, 0, nullptr, nullptr, false},
};

ProtoSSLCACertT* const lastBuiltin = &_ProtoSSL_CACerts[kBuiltinCount - 1];

// Gives the content of the element at `data` and its tag and length, or
// null when the header or the content would run past `end`.
const uint8_t* _ParseHeader(const uint8_t* data, const uint8_t* end, int32_t* tag, int32_t* size) {
    if (data == nullptr || data >= end)
        return nullptr;
    *tag = *data++;
    if (data >= end)
        return nullptr;
    uint32_t length = *data++;
    if (length & 0x80u) {
        uint32_t count = length & 0x7fu;
        if (count == 0 || count > 3 || end - data < static_cast<ptrdiff_t>(count))
            return nullptr;
        length = 0;
        while (count-- > 0)
            length = (length << 8) | *data++;
    }
    if (static_cast<ptrdiff_t>(length) > end - data)
        return nullptr;
    *size = static_cast<int32_t>(length);
    return data;
}

int32_t _ParseObject(const uint8_t* data, int32_t size) {
    for (const SSLObjectT* object = _SSL_ObjectList; object->iType != 0; ++object)
        if (size >= object->iSize && std::memcmp(data, object->aData, static_cast<size_t>(object->iSize)) == 0)
            return object->iType;
    return 0;
}

void _ParseString(const uint8_t* data, int32_t size, char* field, int32_t fieldSize) {
    tv_strsubzcpy(field, fieldSize, reinterpret_cast<const char*>(data), size);
}

// Walks a name into an identity; with a certificate, every common name also
// goes uncut to its subject names.
bool _ParseStringMulti(const uint8_t* data, const uint8_t* end, ProtoSSLIdentT* ident, X509CertificateT* names) {
    int32_t pending = 0;
    while (data < end) {
        int32_t tag;
        int32_t size;
        const uint8_t* content = _ParseHeader(data, end, &tag, &size);
        if (content == nullptr)
            return false;
        if (tag == kAsnSequence || tag == kAsnSet) {
            data = content;
            continue;
        }
        data = content + size;
        if (tag == kAsnObjectId) {
            pending = _ParseObject(content, size);
            continue;
        }
        if (tag != kAsnPrintableString && tag != kAsnUtf8String && tag != kAsnT61String)
            continue;
        const char* text = reinterpret_cast<const char*>(content);
        switch (pending) {
        case SSL_OBJ_COUNTRY:
            _ParseString(content, size, ident->strCountry, sizeof(ident->strCountry));
            break;
        case SSL_OBJ_STATE:
            _ParseString(content, size, ident->strState, sizeof(ident->strState));
            break;
        case SSL_OBJ_CITY:
            _ParseString(content, size, ident->strCity, sizeof(ident->strCity));
            break;
        case SSL_OBJ_ORGANIZATION:
            _ParseString(content, size, ident->strOrg, sizeof(ident->strOrg));
            break;
        case SSL_OBJ_UNIT:
            if (ident->strUnit[0] != 0)
                tv_strnzcat(ident->strUnit, ", ", sizeof(ident->strUnit));
            tv_strsubzcat(ident->strUnit, sizeof(ident->strUnit), text, size);
            break;
        case SSL_OBJ_COMMON:
            _ParseString(content, size, ident->strCommon, sizeof(ident->strCommon));
            if (names != nullptr && names->iSubjectNames < 8) {
                char* name = names->strSubjectNames[names->iSubjectNames++];
                bool fits = size < 256 && std::memchr(content, 0, static_cast<size_t>(size)) == nullptr;
                if (fits)
                    _ParseString(content, size, name, 256);
                else
                    name[0] = 0;
            }
            break;
        default:
            break;
        }
        pending = 0;
    }
    return true;
}

// Parses INTEGER content into big-endian bytes without a leading zero byte.
bool ParseKeyInteger(const uint8_t* content, int32_t size, int32_t minSize, int32_t maxSize, uint8_t* out,
                     int32_t* outSize) {
    if (size > 0 && content[0] == 0) {
        ++content;
        --size;
    }
    if (size < minSize || size > maxSize)
        return false;
    std::memcpy(out, content, static_cast<size_t>(size));
    *outSize = size;
    return true;
}

const uint8_t kDigestInfoMD2[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                  0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
const uint8_t kDigestInfoMD5[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                  0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
const uint8_t kDigestInfoSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                   0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};

int32_t _VerifySignature(const X509CertificateT* cert, const uint8_t* modulus, int32_t modulusSize,
                         const uint8_t* exponent, int32_t exponentSize) {
    if (cert->iSigSize != modulusSize || modulusSize < 11)
        return -1;
    // A signature at or above the modulus is no RSA value: refuse it rather
    // than let it reduce to a valid one.
    if (std::memcmp(cert->SigData, modulus, static_cast<size_t>(modulusSize)) >= 0)
        return -1;
    const uint8_t* prefix;
    int32_t prefixSize;
    switch (cert->iSigType) {
    case SSL_OBJ_MD2_RSA:
        prefix = kDigestInfoMD2;
        prefixSize = sizeof(kDigestInfoMD2);
        break;
    case SSL_OBJ_MD5_RSA:
        prefix = kDigestInfoMD5;
        prefixSize = sizeof(kDigestInfoMD5);
        break;
    case SSL_OBJ_SHA1_RSA:
        prefix = kDigestInfoSha1;
        prefixSize = sizeof(kDigestInfoSha1);
        break;
    default:
        return -1;
    }
    int32_t tail = prefixSize + cert->iHashSize;
    if (modulusSize < tail + 11)
        return -1;
    uint8_t expected[CRYPTRSA_MAXBYTES];
    expected[0] = 0x00;
    expected[1] = 0x01;
    std::memset(expected + 2, 0xff, static_cast<size_t>(modulusSize - tail - 3));
    expected[modulusSize - tail - 1] = 0x00;
    std::memcpy(expected + modulusSize - tail, prefix, static_cast<size_t>(prefixSize));
    std::memcpy(expected + modulusSize - cert->iHashSize, cert->HashData, static_cast<size_t>(cert->iHashSize));

    CryptRSAT rsa;
    CryptRSAInit(&rsa, modulus, modulusSize, exponent, exponentSize);
    CryptRSAInitSignature(&rsa, cert->SigData, cert->iSigSize);
    CryptRSAEncrypt(&rsa);
    return std::memcmp(rsa.aData, expected, static_cast<size_t>(modulusSize)) == 0 ? 0 : -1;
}

// Reads UTCTime or GeneralizedTime text; 0 when unreadable.
uint32_t ParseCertTime(const char* text) {
    size_t length = std::strlen(text);
    int32_t digits[14];
    size_t yearDigits = length == 13 ? 2 : (length == 15 ? 4 : 0);
    if (yearDigits == 0 || text[length - 1] != 'Z')
        return 0;
    for (size_t index = 0; index + 1 < length; ++index) {
        if (text[index] < '0' || text[index] > '9')
            return 0;
        digits[index] = text[index] - '0';
    }
    int32_t year;
    const int32_t* rest;
    if (yearDigits == 2) {
        year = digits[0] * 10 + digits[1];
        year += year < 50 ? 2000 : 1900;
        rest = digits + 2;
    } else {
        year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
        rest = digits + 4;
    }
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    fields.tm_year = year - 1900;
    fields.tm_mon = rest[0] * 10 + rest[1] - 1;
    fields.tm_mday = rest[2] * 10 + rest[3];
    fields.tm_hour = rest[4] * 10 + rest[5];
    fields.tm_min = rest[6] * 10 + rest[7];
    fields.tm_sec = rest[8] * 10 + rest[9];
    return tv_timetosecs(&fields);
}

bool _AddCertificate(const X509CertificateT* cert) {
    ProtoSSLCACertT* last = nullptr;
    for (ProtoSSLCACertT* ca = _ProtoSSL_CACerts; ca != nullptr; ca = ca->pNext) {
        if (_CompareIdent(&ca->Ident, &cert->Subject) == 0 && ca->iKeyModSize == cert->iSigSize)
            return true;
        last = ca;
    }
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    int32_t size = static_cast<int32_t>(sizeof(ProtoSSLCACertT)) + cert->iKeyModSize;
    void* block = TavvyMemAlloc(size, kCertTag, group, groupData);
    if (block == nullptr)
        return false;
    std::memset(block, 0, static_cast<size_t>(size));
    auto* ca = static_cast<ProtoSSLCACertT*>(block);
    auto* modulus = static_cast<uint8_t*>(block) + sizeof(ProtoSSLCACertT);
    std::memcpy(&ca->Ident, &cert->Subject, sizeof(ca->Ident));
    std::memcpy(modulus, cert->KeyModData, static_cast<size_t>(cert->iKeyModSize));
    ca->iKeyModSize = cert->iKeyModSize;
    ca->pKeyModData = modulus;
    ca->iKeyExpSize = cert->iKeyExpSize;
    std::memcpy(ca->KeyExpData, cert->KeyExpData, static_cast<size_t>(cert->iKeyExpSize));
    ca->iMemGroup = group;
    ca->pMemGroupData = groupData;
    ca->bKeyKnown = true;
    last->pNext = ca;
    return true;
}

// Finds `marker` within [data, end); null when absent.
const uint8_t* FindBytes(const uint8_t* data, const uint8_t* end, const char* marker) {
    size_t markerLength = std::strlen(marker);
    for (const uint8_t* cursor = data; cursor != nullptr && end - cursor >= static_cast<ptrdiff_t>(markerLength);
         ++cursor)
        if (std::memcmp(cursor, marker, markerLength) == 0)
            return cursor;
    return nullptr;
}

struct PemBlockT {
    const uint8_t* pBody;
    int32_t iBodySize;
    const uint8_t* pAfter;
};

bool _FindPEMSignature(const uint8_t* data, const uint8_t* end, const char* label, PemBlockT* block) {
    char begin[64];
    char finish[64];
    tv_snzprintf(begin, sizeof(begin), "-----BEGIN %s-----", label);
    tv_snzprintf(finish, sizeof(finish), "-----END %s-----", label);
    const uint8_t* start = FindBytes(data, end, begin);
    if (start == nullptr)
        return false;
    start += std::strlen(begin);
    const uint8_t* stop = FindBytes(start, end, finish);
    if (stop == nullptr)
        return false;
    block->pBody = start;
    block->iBodySize = static_cast<int32_t>(stop - start);
    block->pAfter = stop + std::strlen(finish);
    return true;
}

bool _FindPEMCertificateData(const uint8_t* data, const uint8_t* end, PemBlockT* block) {
    return _FindPEMSignature(data, end, "CERTIFICATE", block) ||
           _FindPEMSignature(data, end, "X509 CERTIFICATE", block);
}

// Decodes a PEM body: the DER and its size, or 0 when not Base64 (the body
// is then DER as it stands), -111 when too large, -112 without a buffer.
int32_t DecodePemBody(const PemBlockT& block, uint8_t** buffer, int32_t group, void* groupData,
                      const uint8_t** der, int32_t* derSize) {
    int32_t decoded = LobbyBase64Decode(block.iBodySize, reinterpret_cast<const char*>(block.pBody), nullptr);
    if (decoded <= 0) {
        *der = block.pBody;
        *derSize = block.iBodySize;
        return 0;
    }
    if (decoded > kDecodeBufferSize)
        return -111;
    if (*buffer == nullptr) {
        *buffer = static_cast<uint8_t*>(TavvyMemAlloc(kDecodeBufferSize, kCertTag, group, groupData));
        if (*buffer == nullptr)
            return -112;
    }
    LobbyBase64Decode(block.iBodySize, reinterpret_cast<const char*>(block.pBody), reinterpret_cast<char*>(*buffer));
    *der = *buffer;
    *derSize = decoded;
    return decoded;
}

bool AcceptAuthority(const uint8_t* der, int32_t derSize) {
    X509CertificateT cert;
    if (_ParseCertificate(&cert, der, derSize) < 0 || _VerifyCertificate(&cert, 1) < 0)
        return false;
    _AddCertificate(&cert);
    return true;
}

}  // namespace

int32_t _CompareIdent(const ProtoSSLIdentT* a, const ProtoSSLIdentT* b) {
    if (std::strcmp(a->strCountry, b->strCountry) != 0 || std::strcmp(a->strState, b->strState) != 0 ||
        std::strcmp(a->strCity, b->strCity) != 0 || std::strcmp(a->strOrg, b->strOrg) != 0 ||
        std::strcmp(a->strUnit, b->strUnit) != 0 || std::strcmp(a->strCommon, b->strCommon) != 0)
        return -1;
    return 0;
}

int32_t _ParseCertificate(X509CertificateT* cert, const uint8_t* data, int32_t length) {
    std::memset(cert, 0, sizeof(*cert));
    if (data == nullptr || length <= 0)
        return -1;
    const uint8_t* end = data + length;
    int32_t tag;
    int32_t size;
    const uint8_t* certContent = _ParseHeader(data, end, &tag, &size);
    if (certContent == nullptr || tag != kAsnSequence)
        return -1;
    const uint8_t* certEnd = certContent + size;

    const uint8_t* signedStart = certContent;
    const uint8_t* cursor = _ParseHeader(signedStart, certEnd, &tag, &size);
    if (cursor == nullptr || tag != kAsnSequence)
        return -2;
    const uint8_t* signedEnd = cursor + size;

    if (cursor < signedEnd && *cursor != kAsnInteger) {
        const uint8_t* skipped = _ParseHeader(cursor, signedEnd, &tag, &size);
        if (skipped == nullptr)
            return -3;
        cursor = skipped + size;
    }
    const uint8_t* content = _ParseHeader(cursor, signedEnd, &tag, &size);
    if (content == nullptr || size > 32)
        return -4;
    cert->iSerialSize = size;
    std::memcpy(cert->SerialData, content, static_cast<size_t>(size));
    cursor = content + size;

    content = _ParseHeader(cursor, signedEnd, &tag, &size);
    if (content == nullptr || tag != kAsnSequence)
        return -5;
    cursor = content + size;
    int32_t oidTag;
    int32_t oidSize;
    const uint8_t* oid = _ParseHeader(content, cursor, &oidTag, &oidSize);
    if (oid == nullptr || oidTag != kAsnObjectId)
        return -5;
    int32_t innerSigType = _ParseObject(oid, oidSize);
    if (innerSigType == 0)
        return -5;

    content = _ParseHeader(cursor, signedEnd, &tag, &size);
    if (content == nullptr || tag != kAsnSequence || !_ParseStringMulti(content, content + size, &cert->Issuer, nullptr))
        return -6;
    cursor = content + size;

    content = _ParseHeader(cursor, signedEnd, &tag, &size);
    if (content == nullptr || tag != kAsnSequence)
        return -7;
    cursor = content + size;
    {
        const uint8_t* validityEnd = cursor;
        const uint8_t* time = content;
        char* targets[2] = {cert->strGoodFrom, cert->strGoodTill};
        for (char* target : targets) {
            const uint8_t* text = _ParseHeader(time, validityEnd, &tag, &size);
            if (text == nullptr || (tag != kAsnUtcTime && tag != kAsnGeneralizedTime))
                return -7;
            _ParseString(text, size, target, 32);
            time = text + size;
        }
    }

    content = _ParseHeader(cursor, signedEnd, &tag, &size);
    if (content == nullptr || tag != kAsnSequence ||
        !_ParseStringMulti(content, content + size, &cert->Subject, cert))
        return -8;
    cursor = content + size;

    content = _ParseHeader(cursor, signedEnd, &tag, &size);
    if (content == nullptr || tag != kAsnSequence)
        return -9;
    const uint8_t* keyInfoEnd = content + size;
    const uint8_t* algorithm = _ParseHeader(content, keyInfoEnd, &tag, &size);
    if (algorithm == nullptr || tag != kAsnSequence)
        return -9;
    const uint8_t* keyBits = algorithm + size;
    oid = _ParseHeader(algorithm, keyBits, &oidTag, &oidSize);
    if (oid == nullptr || oidTag != kAsnObjectId)
        return -9;
    cert->iKeyType = _ParseObject(oid, oidSize);
    const uint8_t* key = _ParseHeader(keyBits, keyInfoEnd, &tag, &size);
    if (key == nullptr || tag != kAsnBitString || size < 1)
        return -9;
    const uint8_t* keyContent = key + 1;
    int32_t keySize = size - 1;

    cursor = signedEnd;
    content = _ParseHeader(cursor, certEnd, &tag, &size);
    if (content == nullptr || tag != kAsnSequence)
        return -10;
    cursor = content + size;
    oid = _ParseHeader(content, cursor, &oidTag, &oidSize);
    if (oid == nullptr || oidTag != kAsnObjectId)
        return -10;
    cert->iSigType = _ParseObject(oid, oidSize);
    content = _ParseHeader(cursor, certEnd, &tag, &size);
    if (content == nullptr || tag != kAsnBitString || size < 1 || size > 513)
        return -11;
    cert->iSigSize = size - 1;
    std::memcpy(cert->SigData, content + 1, static_cast<size_t>(cert->iSigSize));

    if (cert->iKeyType == SSL_OBJ_RSA) {
        const uint8_t* keyEnd = keyContent + keySize;
        const uint8_t* sequence = _ParseHeader(keyContent, keyEnd, &tag, &size);
        if (sequence == nullptr || tag != kAsnSequence)
            return -12;
        const uint8_t* sequenceEnd = sequence + size;
        const uint8_t* modulus = _ParseHeader(sequence, sequenceEnd, &tag, &size);
        if (modulus == nullptr || tag != kAsnInteger ||
            !ParseKeyInteger(modulus, size, 4, 512, cert->KeyModData, &cert->iKeyModSize))
            return -12;
        const uint8_t* exponent = _ParseHeader(modulus + size, sequenceEnd, &tag, &size);
        if (exponent == nullptr || tag != kAsnInteger ||
            !ParseKeyInteger(exponent, size, 1, 16, cert->KeyExpData, &cert->iKeyExpSize))
            return -12;
    }

    bool hashKnown = [](int32_t kind) {
        return kind == SSL_OBJ_MD2_RSA || kind == SSL_OBJ_MD5_RSA || kind == SSL_OBJ_SHA1_RSA;
    }(cert->iSigType);
    if (!hashKnown || (innerSigType != SSL_OBJ_MD2_RSA && innerSigType != SSL_OBJ_MD5_RSA &&
                       innerSigType != SSL_OBJ_SHA1_RSA))
        return -13;
    int32_t signedSize = static_cast<int32_t>(signedEnd - signedStart);
    if (cert->iSigType == SSL_OBJ_MD2_RSA) {
        CryptMD2T md2;
        CryptMD2Init(&md2);
        CryptMD2Update(&md2, signedStart, signedSize);
        CryptMD2Final(&md2, cert->HashData, 16);
        cert->iHashSize = 16;
    } else if (cert->iSigType == SSL_OBJ_MD5_RSA) {
        CryptMD5T md5;
        CryptMD5Init(&md5);
        CryptMD5Update(&md5, signedStart, signedSize);
        CryptMD5Final(&md5, cert->HashData, 16);
        cert->iHashSize = 16;
    } else {
        CryptSha1T sha1;
        CryptSha1Init(&sha1);
        CryptSha1Update(&sha1, signedStart, static_cast<uint32_t>(signedSize));
        CryptSha1Final(&sha1, cert->HashData, 20);
        cert->iHashSize = 20;
    }
    return 0;
}

int32_t _VerifyCertificate(const X509CertificateT* cert, int32_t allowSelfSigned) {
    if (allowSelfSigned && _CompareIdent(&cert->Subject, &cert->Issuer) == 0)
        return _VerifySignature(cert, cert->KeyModData, cert->iKeyModSize, cert->KeyExpData, cert->iKeyExpSize);
    for (const ProtoSSLCACertT* ca = _ProtoSSL_CACerts; ca != nullptr; ca = ca->pNext) {
        if (!ca->bKeyKnown || ca->iKeyModSize != cert->iSigSize || _CompareIdent(&ca->Ident, &cert->Issuer) != 0)
            continue;
        if (_VerifySignature(cert, ca->pKeyModData, ca->iKeyModSize, ca->KeyExpData, ca->iKeyExpSize) == 0)
            return 0;
    }
    return -1;
}

int32_t _CheckValidity(const X509CertificateT* cert) {
    uint32_t from = ParseCertTime(cert->strGoodFrom);
    uint32_t till = ParseCertTime(cert->strGoodTill);
    uint32_t now = tv_timeinsecs();
    if (from == 0 || till == 0 || now < from || now > till)
        return -1;
    return 0;
}

int32_t _ProtoSSLCountCACerts() {
    int32_t count = 0;
    for (const ProtoSSLCACertT* ca = _ProtoSSL_CACerts; ca != nullptr; ca = ca->pNext)
        ++count;
    return count;
}

int32_t ProtoSSLSetCACert(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0)
        return -1;
    const uint8_t* end = data + length;
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    uint8_t* buffer = nullptr;
    PemBlockT block;
    bool pem = _FindPEMCertificateData(data, end, &block);
    if (!pem) {
        block.pBody = data;
        block.iBodySize = length;
        block.pAfter = end;
    }
    const uint8_t* der = nullptr;
    int32_t derSize = 0;
    int32_t result = DecodePemBody(block, &buffer, group, groupData, &der, &derSize);
    if (result < 0) {
        if (buffer != nullptr)
            TavvyMemFree(buffer, kCertTag, group, groupData);
        return result;
    }
    int32_t count = 0;
    if (!AcceptAuthority(der, derSize)) {
        count = -1;
    } else {
        count = 1;
        const uint8_t* next = block.pAfter;
        while (pem && _FindPEMCertificateData(next, end, &block)) {
            next = block.pAfter;
            if (DecodePemBody(block, &buffer, group, groupData, &der, &derSize) <= 0)
                break;
            if (!AcceptAuthority(der, derSize))
                break;
            ++count;
        }
    }
    if (buffer != nullptr)
        TavvyMemFree(buffer, kCertTag, group, groupData);
    return count;
}

void ProtoSSLClrCACerts() {
    ProtoSSLCACertT* ca = lastBuiltin->pNext;
    lastBuiltin->pNext = nullptr;
    while (ca != nullptr) {
        ProtoSSLCACertT* next = ca->pNext;
        TavvyMemFree(ca, kCertTag, ca->iMemGroup, ca->pMemGroupData);
        ca = next;
    }
}

int32_t ProtoSSLSetTrustFile(const char* path) {
    if (path == nullptr)
        return -1;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return -1;
    std::vector<uint8_t> text;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && text.size() < (1u << 22))
        text.insert(text.end(), chunk, chunk + got);
    std::fclose(file);

    for (ProtoSSLCACertT& ca : _ProtoSSL_CACerts)
        ca.bKeyKnown = false;
    int32_t keyed = 0;
    const uint8_t* cursor = text.data();
    const uint8_t* end = text.data() + text.size();
    std::vector<uint8_t> der(kDecodeBufferSize);
    PemBlockT block;
    while (_FindPEMCertificateData(cursor, end, &block)) {
        cursor = block.pAfter;
        int32_t decoded = LobbyBase64Decode(block.iBodySize, reinterpret_cast<const char*>(block.pBody), nullptr);
        if (decoded <= 0 || decoded > kDecodeBufferSize)
            continue;
        LobbyBase64Decode(block.iBodySize, reinterpret_cast<const char*>(block.pBody),
                          reinterpret_cast<char*>(der.data()));
        X509CertificateT cert;
        if (_ParseCertificate(&cert, der.data(), decoded) < 0 || cert.iKeyType != SSL_OBJ_RSA)
            continue;
        for (int32_t index = 0; index < kBuiltinCount; ++index) {
            ProtoSSLCACertT& ca = _ProtoSSL_CACerts[index];
            if (ca.bKeyKnown || _CompareIdent(&ca.Ident, &cert.Subject) != 0 ||
                ca.iKeyModSize != cert.iKeyModSize || ca.iKeyExpSize != cert.iKeyExpSize ||
                std::memcmp(ca.KeyExpData, cert.KeyExpData, static_cast<size_t>(ca.iKeyExpSize)) != 0)
                continue;
            std::memcpy(builtinModuli[index], cert.KeyModData, static_cast<size_t>(cert.iKeyModSize));
            ca.bKeyKnown = true;
            ++keyed;
            break;
        }
    }
    return keyed;
}
