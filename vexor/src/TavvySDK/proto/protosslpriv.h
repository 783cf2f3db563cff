// Internals of the SSL client shared between its two source files, its
// tests and its fuzz targets: the certificate record and its reader, the
// authority list, and the SSL 3.0 derivations.
#pragma once

#include <cstdint>

#include "TavvySDK/crypt/crypt.h"

// Identity texts, each cut to its field size less one.
struct ProtoSSLIdentT {
    char strCountry[32];
    char strState[32];
    char strCity[32];
    char strOrg[32];
    char strUnit[256];
    char strCommon[32];
};

enum : int32_t {
    SSL_OBJ_COUNTRY = 1,
    SSL_OBJ_STATE = 2,
    SSL_OBJ_CITY = 3,
    SSL_OBJ_ORGANIZATION = 4,
    SSL_OBJ_UNIT = 5,
    SSL_OBJ_COMMON = 6,
    SSL_OBJ_RSA = 7,
    SSL_OBJ_MD2_RSA = 8,
    SSL_OBJ_MD5_RSA = 9,
    SSL_OBJ_SHA1_RSA = 10,
};

struct X509CertificateT {
    ProtoSSLIdentT Issuer;
    ProtoSSLIdentT Subject;
    char strGoodFrom[32];
    char strGoodTill[32];
    int32_t iSerialSize;
    uint8_t SerialData[32];
    int32_t iSigType;
    int32_t iSigSize;
    uint8_t SigData[512];
    int32_t iKeyType;
    int32_t iKeyModSize;
    uint8_t KeyModData[512];
    int32_t iKeyExpSize;
    uint8_t KeyExpData[16];
    int32_t iHashSize;
    uint8_t HashData[20];
    // The subject's common names uncut and in order, for matching the host:
    // one longer than 255 characters or holding a zero byte is kept empty
    // (it matches nothing); names past the eighth are left out.
    char strSubjectNames[8][256];
    int32_t iSubjectNames;
};

int32_t _ParseCertificate(X509CertificateT* cert, const uint8_t* data, int32_t length);
int32_t _VerifyCertificate(const X509CertificateT* cert, int32_t allowSelfSigned);
// 0 when the current time (tv_timeinsecs) lies within the validity period.
int32_t _CheckValidity(const X509CertificateT* cert);
int32_t _CompareIdent(const ProtoSSLIdentT* a, const ProtoSSLIdentT* b);
// Number of authorities in the list, built-in ones included.
int32_t _ProtoSSLCountCACerts();
// Whole-text match of a host against one certificate name, A-Z folded. A
// "*" is allowed only as the whole left-most label of a name of at least
// three labels, and stands for one non-empty label; it never matches a
// dotted-quad host. Any other "*" makes the name match nothing.
int32_t _WildcardMatchNoCase(const char* host, const char* pattern);
// 1 when the host matches any of the certificate's subject names.
int32_t _ProtoSSLMatchHost(const X509CertificateT* cert, const char* host);

// SSL 3.0 derivations.
void _ProtoSSLDeriveMaster(const uint8_t* preMaster, const uint8_t* clientRandom, const uint8_t* serverRandom,
                           uint8_t* master);
void _ProtoSSLDeriveKeyBlock(const uint8_t* master, const uint8_t* clientRandom, const uint8_t* serverRandom,
                             uint8_t* keyBlock, int32_t keyBlockSize);
// macSize 16 (MD5) or 20 (SHA-1); writes macSize bytes.
void _ProtoSSLComputeMac(const uint8_t* secret, int32_t macSize, uint32_t sequence, uint8_t type,
                         const uint8_t* data, int32_t length, uint8_t* mac);
// 36 bytes: MD5 part then SHA-1 part; the running hashes are copied, not changed.
void _ProtoSSLComputeFinished(const CryptMD5T* md5, const CryptSha1T* sha1, const char* sender,
                              const uint8_t* master, uint8_t* finished);

struct ProtoSSLRefT;
struct SocketT;
// Puts a client on an already connected socket at the start of the secure
// handshake, for feeding it a server's bytes without a connect (fuzzing).
void _ProtoSSLAttachSocket(ProtoSSLRefT* ref, SocketT* socket, const char* host);
// The client's state number.
int32_t _ProtoSSLState(const ProtoSSLRefT* ref);
