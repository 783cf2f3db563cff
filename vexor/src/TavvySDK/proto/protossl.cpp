// SSL 3.0 client: connection states, records, the handshake and the
// SSL 3.0 derivations. The server must follow the handshake order exactly;
// anything else ends the connection.
#include "TavvySDK/proto/protossl.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "TavvySDK/crypt/crypt.h"
#include "TavvySDK/platform/platform.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "proto/protosslpriv.h"

namespace {

constexpr int32_t kSslTag = TavvyFourCC("pssl");
constexpr int32_t kSendBufferSize = 16384;
constexpr int32_t kRecvBufferSize = 17408;
constexpr int32_t kMaxSendData = 16000;
constexpr int32_t kMinModulusSize = 59;
// Keys below this many bits are still accepted, with a warning.
constexpr int32_t kWarnModulusBits = 1024;

enum : int32_t {
    ST_IDLE = 0,
    ST_ADDR = 1,
    ST_CONN = 2,
    ST_WAIT_CONN = 3,
    ST3_SEND_HELLO = 20,
    ST3_RECV_HELLO = 21,
    ST3_SEND_KEY = 22,
    ST3_SEND_CHANGE = 23,
    ST3_SEND_FINISH = 24,
    ST3_RECV_CHANGE = 25,
    ST3_RECV_FINISH = 26,
    ST3_SECURE = 30,
    ST_UNSECURE = 31,
    ST_FAIL = 0x1000,
    ST_FAIL_DNS = 0x1001,
    ST_FAIL_CONN = 0x1002,
    ST_FAIL_CERT_INVALID = 0x1003,
    ST_FAIL_CERT_HOST = 0x1004,
    ST_FAIL_CERT_NOTRUST = 0x1005,
    ST_FAIL_SETUP = 0x1006,
    ST_FAIL_SECURE = 0x1007,
    ST_FAIL_RANDOM = 0x1008,
};

enum : uint8_t {
    SSL3_REC_CIPHER = 20,
    SSL3_REC_ALERT = 21,
    SSL3_REC_HANDSHAKE = 22,
    SSL3_REC_APPLICATION = 23,
};

enum : uint8_t {
    SSL3_MSG_CLIENT_HELLO = 1,
    SSL3_MSG_SERVER_HELLO = 2,
    SSL3_MSG_CERTIFICATE = 11,
    SSL3_MSG_SERVER_KEY = 12,
    SSL3_MSG_CERT_REQ = 13,
    SSL3_MSG_SERVER_DONE = 14,
    SSL3_MSG_CLIENT_KEY = 16,
    SSL3_MSG_FINISHED = 20,
};

// Where the server is in its flight: which message may come next.
enum : int32_t {
    FLIGHT_HELLO = 0,
    FLIGHT_CERTIFICATE = 1,
    FLIGHT_AFTER_CERT = 2,
    FLIGHT_AFTER_KEY = 3,
    FLIGHT_AFTER_REQUEST = 4,
};

struct CipherSuiteT {
    uint8_t aIdent[2];
    uint8_t uKeyExchange;
    uint8_t uCipher;
    uint8_t uMacSize;
};

const CipherSuiteT _SSL3_CipherSuite[] = {
    {{0x00, 0x05}, 1, 1, 20},
    {{0x00, 0x04}, 1, 1, 16},
};

// The SSL 3.0 MAC pads: 48 bytes each; SHA-1 uses the first 40.
struct SSL3PadT {
    uint8_t aBytes[48];
    constexpr explicit SSL3PadT(uint8_t value) : aBytes{} {
        for (uint8_t& byte : aBytes)
            byte = value;
    }
};
constexpr SSL3PadT _SSL3_Pad1(0x36);
constexpr SSL3PadT _SSL3_Pad2(0x5c);

struct SecureStateT {
    uint32_t uSendSeqn;
    int32_t iSendProg;
    int32_t iSendSize;
    uint32_t uRecvSeqn;
    int32_t iRecvProg;
    int32_t iRecvSize;
    int32_t iRecvBase;     // parse offset
    int32_t iRecvDataEnd;  // end of the fragment, MAC excluded
    bool bRecvProc;
    bool bReadCipher;  // the server's change cipher spec has been received
    bool bWriteCipher;
    int32_t iFlight;
    const CipherSuiteT* pCipher;
    uint8_t ClientRandom[32];
    uint8_t ServerRandom[32];
    uint8_t PreMasterKey[48];
    uint8_t MasterKey[48];
    uint8_t KeyBlock[128];
    uint8_t* pServerMAC;
    uint8_t* pClientMAC;
    uint8_t* pServerKey;
    uint8_t* pClientKey;
    CryptMD5T HandshakeMD5;
    CryptSha1T HandshakeSHA;
    CryptArc4T ReadArc4;
    CryptArc4T WriteArc4;
    X509CertificateT Cert;
    uint8_t SendData[kSendBufferSize];
    uint8_t RecvData[kRecvBufferSize];
};

}  // namespace

struct ProtoSSLRefT {
    SocketT* pSock;
    HostentT* pHost;
    int32_t iMemGroup;
    void* pMemGroupData;
    char strHost[256];
    TavvySockaddrT PeerAddr;
    int32_t iState;
    int32_t iClosed;
    // The server ended the secure stream with close_notify: its close is
    // orderly, any other is a truncation.
    int32_t iCloseNotify;
    SecureStateT* pSecure;
    int32_t iXdns;
};

namespace {

void WipeBytes(void* data, size_t size) {
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
    while (size-- > 0)
        *bytes++ = 0;
}

int32_t ConstantTimeDiffers(const uint8_t* a, const uint8_t* b, int32_t size) {
    uint8_t difference = 0;
    for (int32_t index = 0; index < size; ++index)
        difference = static_cast<uint8_t>(difference | (a[index] ^ b[index]));
    return difference != 0;
}

void _ResetState(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    if (secure == nullptr)
        return;
    WipeBytes(secure, sizeof(*secure));
    CryptMD5Init(&secure->HandshakeMD5);
    CryptSha1Init(&secure->HandshakeSHA);
}

void ClearRecv(SecureStateT* secure) {
    secure->iRecvProg = 0;
    secure->iRecvSize = 0;
    secure->iRecvBase = 0;
    secure->iRecvDataEnd = 0;
    secure->bRecvProc = false;
}

void Fail(ProtoSSLRefT* ref, int32_t state) {
    ref->iState = state;
    ref->iClosed = 1;
    if (ref->pSecure != nullptr)
        ClearRecv(ref->pSecure);
}

bool IsFailed(int32_t state) {
    return (state & ST_FAIL) != 0;
}

void SSL3Hash(bool useSha, const uint8_t* const* parts, const int32_t* sizes, int32_t count, uint8_t* out) {
    if (useSha) {
        CryptSha1T sha;
        CryptSha1Init(&sha);
        for (int32_t index = 0; index < count; ++index)
            CryptSha1Update(&sha, parts[index], static_cast<uint32_t>(sizes[index]));
        CryptSha1Final(&sha, out, 20);
    } else {
        CryptMD5T md5;
        CryptMD5Init(&md5);
        for (int32_t index = 0; index < count; ++index)
            CryptMD5Update(&md5, parts[index], sizes[index]);
        CryptMD5Final(&md5, out, 16);
    }
}

// Each 16-byte block: MD5(secret, SHA-1(salt, secret, randomA, randomB)).
void DeriveBlocks(const uint8_t* secret, const uint8_t* randomA, const uint8_t* randomB, uint8_t* out,
                  int32_t outSize) {
    for (int32_t block = 0; block * 16 < outSize; ++block) {
        uint8_t salt[16];
        std::memset(salt, 'A' + block, static_cast<size_t>(block + 1));
        uint8_t inner[20];
        const uint8_t* shaParts[4] = {salt, secret, randomA, randomB};
        const int32_t shaSizes[4] = {block + 1, 48, 32, 32};
        SSL3Hash(true, shaParts, shaSizes, 4, inner);
        uint8_t outer[16];
        const uint8_t* md5Parts[2] = {secret, inner};
        const int32_t md5Sizes[2] = {48, 20};
        SSL3Hash(false, md5Parts, md5Sizes, 2, outer);
        int32_t take = outSize - block * 16 < 16 ? outSize - block * 16 : 16;
        std::memcpy(out + block * 16, outer, static_cast<size_t>(take));
        WipeBytes(inner, sizeof(inner));
        WipeBytes(outer, sizeof(outer));
    }
}

int32_t ReadNumber24(const uint8_t* data) {
    return (data[0] << 16) | (data[1] << 8) | data[2];
}

void _SendPacket(ProtoSSLRefT* ref, uint8_t type, const uint8_t* head, int32_t headSize, const uint8_t* body,
                 int32_t bodySize) {
    SecureStateT* secure = ref->pSecure;
    uint8_t* record = secure->SendData;
    record[0] = type;
    record[1] = 3;
    record[2] = 0;
    int32_t size = 5;
    if (headSize > 0) {
        std::memcpy(record + size, head, static_cast<size_t>(headSize));
        size += headSize;
    }
    if (bodySize > 0) {
        std::memcpy(record + size, body, static_cast<size_t>(bodySize));
        size += bodySize;
    }
    if (type == SSL3_REC_HANDSHAKE) {
        CryptMD5Update(&secure->HandshakeMD5, record + 5, size - 5);
        CryptSha1Update(&secure->HandshakeSHA, record + 5, static_cast<uint32_t>(size - 5));
    }
    if (secure->bWriteCipher && secure->pCipher != nullptr) {
        int32_t macSize = secure->pCipher->uMacSize;
        _ProtoSSLComputeMac(secure->pClientMAC, macSize, secure->uSendSeqn, type, record + 5, size - 5,
                            record + size);
        size += macSize;
        CryptArc4Apply(&secure->WriteArc4, record + 5, size - 5);
    }
    record[3] = static_cast<uint8_t>((size - 5) >> 8);
    record[4] = static_cast<uint8_t>(size - 5);
    secure->iSendProg = 0;
    secure->iSendSize = size;
    ++secure->uSendSeqn;
}

void SendHandshake(ProtoSSLRefT* ref, uint8_t messageType, const uint8_t* body, int32_t bodySize) {
    uint8_t head[4] = {messageType, static_cast<uint8_t>(bodySize >> 16), static_cast<uint8_t>(bodySize >> 8),
                       static_cast<uint8_t>(bodySize)};
    _SendPacket(ref, SSL3_REC_HANDSHAKE, head, 4, body, bodySize);
}

int32_t _ProtoSSLUpdateSendClientHello(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    if (CryptRandGet(secure->ClientRandom, sizeof(secure->ClientRandom)) != 0)
        return ST_FAIL_RANDOM;
    uint8_t body[43];
    body[0] = 3;
    body[1] = 0;
    std::memcpy(body + 2, secure->ClientRandom, 32);
    body[34] = 0;
    body[35] = 0;
    body[36] = 4;
    body[37] = _SSL3_CipherSuite[0].aIdent[0];
    body[38] = _SSL3_CipherSuite[0].aIdent[1];
    body[39] = _SSL3_CipherSuite[1].aIdent[0];
    body[40] = _SSL3_CipherSuite[1].aIdent[1];
    body[41] = 1;
    body[42] = 0;
    SendHandshake(ref, SSL3_MSG_CLIENT_HELLO, body, sizeof(body));
    secure->iFlight = FLIGHT_HELLO;
    return ST3_RECV_HELLO;
}

int32_t _ProtoSSLUpdateRecvServerHello(ProtoSSLRefT* ref, const uint8_t* body, int32_t size) {
    SecureStateT* secure = ref->pSecure;
    if (size < 35 || body[0] != 3 || body[1] != 0)
        return ST_FAIL_SETUP;
    std::memcpy(secure->ServerRandom, body + 2, 32);
    int32_t sessionSize = body[34];
    if (sessionSize > 32 || 35 + sessionSize + 3 > size)
        return ST_FAIL_SETUP;
    const uint8_t* suite = body + 35 + sessionSize;
    secure->pCipher = nullptr;
    for (const CipherSuiteT& candidate : _SSL3_CipherSuite)
        if (candidate.aIdent[0] == suite[0] && candidate.aIdent[1] == suite[1])
            secure->pCipher = &candidate;
    if (secure->pCipher == nullptr)
        return ST_FAIL_SETUP;
    secure->iFlight = FLIGHT_CERTIFICATE;
    return ST3_RECV_HELLO;
}

// Bits of a big-endian modulus without leading zero bytes.
int32_t ModulusBits(const uint8_t* modulus, int32_t size) {
    if (size <= 0)
        return 0;
    int32_t bits = (size - 1) * 8;
    for (uint8_t top = modulus[0]; top != 0; top = static_cast<uint8_t>(top >> 1))
        ++bits;
    return bits;
}

int32_t _ProtoSSLUpdateRecvServerCert(ProtoSSLRefT* ref, const uint8_t* body, int32_t size) {
    SecureStateT* secure = ref->pSecure;
    if (size < 6)
        return ST_FAIL_SETUP;
    int32_t listSize = ReadNumber24(body);
    int32_t certSize = ReadNumber24(body + 3);
    if (listSize > size - 3 || certSize > listSize - 3 || certSize > size - 6)
        return ST_FAIL_SETUP;
    X509CertificateT* cert = &secure->Cert;
    if (_ParseCertificate(cert, body + 6, certSize) < 0 || _CheckValidity(cert) < 0 ||
        cert->iKeyType != SSL_OBJ_RSA || cert->iKeyModSize < kMinModulusSize)
        return ST_FAIL_CERT_INVALID;
    const int32_t modulusBits = ModulusBits(cert->KeyModData, cert->iKeyModSize);
    if (modulusBits < kWarnModulusBits)
        NetPrintf("protossl: warning: %s presents a %d-bit RSA key, below %d bits", ref->strHost, modulusBits,
                  kWarnModulusBits);
    if (!_ProtoSSLMatchHost(cert, ref->strHost))
        return ST_FAIL_CERT_HOST;
    // MD2 and MD5 signatures can be forged through collisions.
    if (cert->iSigType != SSL_OBJ_SHA1_RSA || _VerifyCertificate(cert, 0) < 0)
        return ST_FAIL_CERT_NOTRUST;
    secure->iFlight = FLIGHT_AFTER_CERT;
    return ST3_RECV_HELLO;
}

int32_t _ProtoSSLUpdateRecvServerKey(ProtoSSLRefT* ref, const uint8_t* body, int32_t size) {
    if (size < 1 || body[0] != 1)
        return ST_FAIL_SETUP;
    ref->pSecure->iFlight = FLIGHT_AFTER_KEY;
    return ST3_RECV_HELLO;
}

int32_t _ProtoSSLUpdateSendAlert(ProtoSSLRefT* ref, uint8_t level, uint8_t description) {
    uint8_t alert[2] = {level, description};
    _SendPacket(ref, SSL3_REC_ALERT, alert, 2, nullptr, 0);
    return ref->iState;
}

int32_t _ProtoSSLUpdateRecvServerDone(ProtoSSLRefT* ref) {
    return ST3_SEND_KEY;
}

int32_t _ProtoSSLUpdateSendClientKey(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    X509CertificateT* cert = &secure->Cert;
    secure->PreMasterKey[0] = 3;
    secure->PreMasterKey[1] = 0;
    if (CryptRandGet(secure->PreMasterKey + 2, 46) != 0)
        return ST_FAIL_RANDOM;
    CryptRSAT rsa;
    CryptRSAInit(&rsa, cert->KeyModData, cert->iKeyModSize, cert->KeyExpData, cert->iKeyExpSize);
    if (CryptRSAInitMaster(&rsa, secure->PreMasterKey, sizeof(secure->PreMasterKey)) != 0) {
        WipeBytes(&rsa, sizeof(rsa));
        return ST_FAIL_RANDOM;
    }
    CryptRSAEncrypt(&rsa);
    _ProtoSSLDeriveMaster(secure->PreMasterKey, secure->ClientRandom, secure->ServerRandom, secure->MasterKey);
    WipeBytes(secure->PreMasterKey, sizeof(secure->PreMasterKey));
    _ProtoSSLDeriveKeyBlock(secure->MasterKey, secure->ClientRandom, secure->ServerRandom, secure->KeyBlock,
                            sizeof(secure->KeyBlock));
    int32_t macSize = secure->pCipher->uMacSize;
    secure->pClientMAC = secure->KeyBlock;
    secure->pServerMAC = secure->KeyBlock + macSize;
    secure->pClientKey = secure->KeyBlock + 2 * macSize;
    secure->pServerKey = secure->KeyBlock + 2 * macSize + 16;
    SendHandshake(ref, SSL3_MSG_CLIENT_KEY, rsa.aData, rsa.iModSize);
    WipeBytes(&rsa, sizeof(rsa));
    return ST3_SEND_CHANGE;
}

int32_t _ProtoSSLUpdateSendChange(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    CryptArc4Init(&secure->WriteArc4, secure->pClientKey, 16, 1);
    uint8_t change = 1;
    _SendPacket(ref, SSL3_REC_CIPHER, &change, 1, nullptr, 0);
    secure->uSendSeqn = 0;
    secure->bWriteCipher = true;
    return ST3_SEND_FINISH;
}

int32_t _ProtoSSLUpdateSendClientFinish(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    uint8_t finished[36];
    _ProtoSSLComputeFinished(&secure->HandshakeMD5, &secure->HandshakeSHA, "CLNT", secure->MasterKey, finished);
    SendHandshake(ref, SSL3_MSG_FINISHED, finished, sizeof(finished));
    return ST3_RECV_CHANGE;
}

int32_t _ProtoSSLUpdateRecvChange(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    CryptArc4Init(&secure->ReadArc4, secure->pServerKey, 16, 1);
    secure->uRecvSeqn = 0;
    secure->bReadCipher = true;
    return ST3_RECV_FINISH;
}

int32_t _ProtoSSLUpdateRecvServerFinish(ProtoSSLRefT* ref, const uint8_t* body, int32_t size) {
    SecureStateT* secure = ref->pSecure;
    if (size != 36)
        return ST_FAIL_SETUP;
    uint8_t expected[36];
    _ProtoSSLComputeFinished(&secure->HandshakeMD5, &secure->HandshakeSHA, "SRVR", secure->MasterKey, expected);
    int32_t differs = ConstantTimeDiffers(expected, body, 36);
    WipeBytes(expected, sizeof(expected));
    return differs ? ST_FAIL_SETUP : ST3_SECURE;
}

// Checks and decrypts a complete record; false when it must end the connection.
bool _RecvPacket(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    uint8_t* record = secure->RecvData;
    int32_t length = (record[3] << 8) | record[4];
    if (record[0] < SSL3_REC_CIPHER || record[0] > SSL3_REC_APPLICATION || length != secure->iRecvSize - 5)
        return false;
    secure->iRecvDataEnd = secure->iRecvSize;
    if (secure->bReadCipher && secure->pCipher != nullptr) {
        int32_t macSize = secure->pCipher->uMacSize;
        CryptArc4Apply(&secure->ReadArc4, record + 5, length);
        if (length < macSize)
            return false;
        int32_t dataSize = length - macSize;
        uint8_t mac[20];
        _ProtoSSLComputeMac(secure->pServerMAC, macSize, secure->uRecvSeqn, record[0], record + 5, dataSize, mac);
        if (ConstantTimeDiffers(mac, record + 5 + dataSize, macSize))
            return false;
        secure->iRecvDataEnd = 5 + dataSize;
    }
    if (record[0] == SSL3_REC_HANDSHAKE && ref->iState <= ST3_RECV_CHANGE) {
        CryptMD5Update(&secure->HandshakeMD5, record + 5, secure->iRecvDataEnd - 5);
        CryptSha1Update(&secure->HandshakeSHA, record + 5, static_cast<uint32_t>(secure->iRecvDataEnd - 5));
    }
    ++secure->uRecvSeqn;
    secure->iRecvBase = 5;
    secure->bRecvProc = true;
    return true;
}

// The next handshake message of the current record: its type and body, or
// false when it does not end inside the record.
bool _RecvHandshake(SecureStateT* secure, uint8_t* type, const uint8_t** body, int32_t* size) {
    int32_t base = secure->iRecvBase;
    if (secure->iRecvDataEnd - base < 4)
        return false;
    const uint8_t* message = secure->RecvData + base;
    int32_t bodySize = ReadNumber24(message + 1);
    if (bodySize > secure->iRecvDataEnd - base - 4)
        return false;
    *type = message[0];
    *body = message + 4;
    *size = bodySize;
    secure->iRecvBase = base + 4 + bodySize;
    return true;
}

// Handles the next message of a complete record in the handshake states.
int32_t HandleHandshakeRecord(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    uint8_t recordType = secure->RecvData[0];
    int32_t state = ref->iState;
    if (state == ST3_RECV_CHANGE) {
        if (recordType != SSL3_REC_CIPHER)
            return ST_FAIL_SETUP;
        secure->iRecvBase = secure->iRecvDataEnd;
        return _ProtoSSLUpdateRecvChange(ref);
    }
    if (recordType != SSL3_REC_HANDSHAKE || (state != ST3_RECV_HELLO && state != ST3_RECV_FINISH))
        return ST_FAIL_SETUP;
    uint8_t type;
    const uint8_t* body;
    int32_t size;
    if (!_RecvHandshake(secure, &type, &body, &size))
        return ST_FAIL_SETUP;
    if (state == ST3_RECV_FINISH)
        return type == SSL3_MSG_FINISHED ? _ProtoSSLUpdateRecvServerFinish(ref, body, size) : ST_FAIL_SETUP;
    switch (secure->iFlight) {
    case FLIGHT_HELLO:
        return type == SSL3_MSG_SERVER_HELLO ? _ProtoSSLUpdateRecvServerHello(ref, body, size) : ST_FAIL_SETUP;
    case FLIGHT_CERTIFICATE:
        return type == SSL3_MSG_CERTIFICATE ? _ProtoSSLUpdateRecvServerCert(ref, body, size) : ST_FAIL_SETUP;
    case FLIGHT_AFTER_CERT:
        if (type == SSL3_MSG_SERVER_KEY)
            return _ProtoSSLUpdateRecvServerKey(ref, body, size);
        [[fallthrough]];
    case FLIGHT_AFTER_KEY:
        if (type == SSL3_MSG_CERT_REQ) {
            secure->iFlight = FLIGHT_AFTER_REQUEST;
            return _ProtoSSLUpdateSendAlert(ref, 1, 41);
        }
        [[fallthrough]];
    case FLIGHT_AFTER_REQUEST:
        return type == SSL3_MSG_SERVER_DONE ? _ProtoSSLUpdateRecvServerDone(ref) : ST_FAIL_SETUP;
    default:
        return ST_FAIL_SETUP;
    }
}

void UpdateSecure(ProtoSSLRefT* ref) {
    SecureStateT* secure = ref->pSecure;
    while (ref->pSock != nullptr && ref->iState >= ST3_SEND_HELLO && ref->iState <= ST3_SECURE) {
        bool progress = false;
        if (secure->iSendSize == 0) {
            int32_t next = ref->iState;
            switch (ref->iState) {
            case ST3_SEND_HELLO:
                next = _ProtoSSLUpdateSendClientHello(ref);
                break;
            case ST3_SEND_KEY:
                next = _ProtoSSLUpdateSendClientKey(ref);
                break;
            case ST3_SEND_CHANGE:
                next = _ProtoSSLUpdateSendChange(ref);
                break;
            case ST3_SEND_FINISH:
                next = _ProtoSSLUpdateSendClientFinish(ref);
                break;
            default:
                break;
            }
            if (IsFailed(next)) {
                Fail(ref, next);
                return;
            }
            ref->iState = next;
        }
        if (secure->iSendSize > 0) {
            int32_t sent = SocketSendto(ref->pSock, secure->SendData + secure->iSendProg,
                                        secure->iSendSize - secure->iSendProg, 0, nullptr, 0);
            if (sent < 0) {
                ref->iClosed = 1;
            } else if (sent > 0) {
                progress = true;
                secure->iSendProg += sent;
                if (secure->iSendProg == secure->iSendSize)
                    secure->iSendProg = secure->iSendSize = 0;
            }
        }
        // A record delivered to the application waits for ProtoSSLRecv.
        bool appRecordWaiting = secure->bRecvProc && secure->RecvData[0] == SSL3_REC_APPLICATION &&
                                secure->iRecvBase < secure->iRecvDataEnd;
        if (!appRecordWaiting && !ref->iClosed) {
            if (secure->iRecvProg < 5) {
                int32_t got = SocketRecvfrom(ref->pSock, secure->RecvData + secure->iRecvProg, 5 - secure->iRecvProg,
                                             0, nullptr, nullptr);
                if (got < 0)
                    ref->iClosed = 1;
                else if (got > 0) {
                    progress = true;
                    secure->iRecvProg += got;
                    secure->iRecvSize = secure->iRecvProg;
                    if (secure->iRecvProg == 5) {
                        const uint8_t* header = secure->RecvData;
                        secure->iRecvSize = 5 + ((header[3] << 8) | header[4]);
                        if (header[1] != 3 || header[2] != 0 || secure->iRecvSize > kRecvBufferSize) {
                            Fail(ref, ST_FAIL_SECURE);
                            return;
                        }
                    }
                }
            }
            if (secure->iRecvProg >= 5 && secure->iRecvProg < secure->iRecvSize) {
                int32_t got = SocketRecvfrom(ref->pSock, secure->RecvData + secure->iRecvProg,
                                             secure->iRecvSize - secure->iRecvProg, 0, nullptr, nullptr);
                if (got < 0)
                    ref->iClosed = 1;
                else if (got > 0) {
                    progress = true;
                    secure->iRecvProg += got;
                }
            }
            if (secure->iRecvProg >= 5 && secure->iRecvProg == secure->iRecvSize && !secure->bRecvProc) {
                if (!_RecvPacket(ref)) {
                    Fail(ref, ST_FAIL_SECURE);
                    return;
                }
            }
        }
        if (secure->bRecvProc && secure->iRecvBase < secure->iRecvDataEnd) {
            uint8_t recordType = secure->RecvData[0];
            if (recordType == SSL3_REC_ALERT) {
                const uint8_t* alert = secure->RecvData + secure->iRecvBase;
                bool closeNotify = secure->iRecvDataEnd - secure->iRecvBase >= 2 && alert[0] == 1 && alert[1] == 0;
                if (!closeNotify) {
                    Fail(ref, ST_FAIL_SETUP);
                    return;
                }
                ref->iClosed = 1;
                ref->iCloseNotify = 1;
                ClearRecv(secure);
                progress = true;
            } else if (ref->iState == ST3_SECURE) {
                if (recordType != SSL3_REC_APPLICATION) {
                    Fail(ref, ST_FAIL_SETUP);
                    return;
                }
                break;
            } else {
                int32_t next = HandleHandshakeRecord(ref);
                if (IsFailed(next)) {
                    Fail(ref, next);
                    return;
                }
                ref->iState = next;
                progress = true;
            }
        }
        if (secure->bRecvProc && secure->iRecvBase >= secure->iRecvDataEnd)
            ClearRecv(secure);
        if (ref->iClosed && ref->iState != ST3_SECURE) {
            // The peer left in the middle of the handshake.
            Fail(ref, ST_FAIL_SETUP);
            return;
        }
        if (!progress)
            break;
    }
}

void CloseConnection(ProtoSSLRefT* ref) {
    if (ref->pSock != nullptr) {
        SocketClose(ref->pSock);
        ref->pSock = nullptr;
    }
    if (ref->pHost != nullptr) {
        ref->pHost->Free(ref->pHost);
        ref->pHost = nullptr;
    }
    ref->iState = ST_IDLE;
    ref->iClosed = 1;
}

void FreeSecure(ProtoSSLRefT* ref) {
    if (ref->pSecure == nullptr)
        return;
    WipeBytes(ref->pSecure, sizeof(SecureStateT));
    TavvyMemFree(ref->pSecure, kSslTag, ref->iMemGroup, ref->pMemGroupData);
    ref->pSecure = nullptr;
}

}  // namespace

int32_t _WildcardMatchNoCase(const char* host, const char* pattern) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; };
    auto equalNoCase = [&](const char* a, const char* b) {
        for (; *a != 0 && *b != 0; ++a, ++b)
            if (fold(*a) != fold(*b))
                return false;
        return *a == 0 && *b == 0;
    };
    if (std::strchr(pattern, '*') == nullptr)
        return equalNoCase(host, pattern) ? 1 : 0;
    // "*." and then at least two non-empty labels without another "*".
    const char* rest = pattern + 1;
    if (pattern[0] != '*' || rest[0] != '.' || std::strchr(rest, '*') != nullptr)
        return 0;
    const char* domain = rest + 1;
    int32_t labels = 1;
    for (const char* c = domain; *c != 0; ++c) {
        if (*c == '.') {
            if (c == domain || c[1] == 0 || c[-1] == '.')
                return 0;
            ++labels;
        }
    }
    if (*domain == 0 || labels < 2)
        return 0;
    uint32_t quad[4];
    char tail;
    if (std::sscanf(host, "%u.%u.%u.%u%c", &quad[0], &quad[1], &quad[2], &quad[3], &tail) == 4)
        return 0;
    const char* hostRest = std::strchr(host, '.');
    if (hostRest == nullptr || hostRest == host)
        return 0;
    return equalNoCase(hostRest, rest) ? 1 : 0;
}

int32_t _ProtoSSLMatchHost(const X509CertificateT* cert, const char* host) {
    for (int32_t index = 0; index < cert->iSubjectNames; ++index)
        if (cert->strSubjectNames[index][0] != 0 && _WildcardMatchNoCase(host, cert->strSubjectNames[index]))
            return 1;
    return 0;
}

void _ProtoSSLDeriveMaster(const uint8_t* preMaster, const uint8_t* clientRandom, const uint8_t* serverRandom,
                           uint8_t* master) {
    DeriveBlocks(preMaster, clientRandom, serverRandom, master, 48);
}

void _ProtoSSLDeriveKeyBlock(const uint8_t* master, const uint8_t* clientRandom, const uint8_t* serverRandom,
                             uint8_t* keyBlock, int32_t keyBlockSize) {
    DeriveBlocks(master, serverRandom, clientRandom, keyBlock, keyBlockSize);
}

void _ProtoSSLComputeMac(const uint8_t* secret, int32_t macSize, uint32_t sequence, uint8_t type,
                         const uint8_t* data, int32_t length, uint8_t* mac) {
    bool useSha = macSize == 20;
    int32_t padSize = useSha ? 40 : 48;
    uint8_t header[11] = {0, 0, 0, 0, static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(sequence >> 16),
                          static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence), type,
                          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    uint8_t inner[20];
    const uint8_t* innerParts[5] = {secret, _SSL3_Pad1.aBytes, header, data};
    const int32_t innerSizes[5] = {macSize, padSize, 11, length};
    SSL3Hash(useSha, innerParts, innerSizes, 4, inner);
    const uint8_t* outerParts[3] = {secret, _SSL3_Pad2.aBytes, inner};
    const int32_t outerSizes[3] = {macSize, padSize, macSize};
    SSL3Hash(useSha, outerParts, outerSizes, 3, mac);
}

void _ProtoSSLComputeFinished(const CryptMD5T* md5, const CryptSha1T* sha1, const char* sender,
                              const uint8_t* master, uint8_t* finished) {
    CryptMD5T md5Copy = *md5;
    uint8_t inner[20];
    CryptMD5Update(&md5Copy, sender, 4);
    CryptMD5Update(&md5Copy, master, 48);
    CryptMD5Update(&md5Copy, _SSL3_Pad1.aBytes, 48);
    CryptMD5Final(&md5Copy, inner, 16);
    CryptMD5Init(&md5Copy);
    CryptMD5Update(&md5Copy, master, 48);
    CryptMD5Update(&md5Copy, _SSL3_Pad2.aBytes, 48);
    CryptMD5Update(&md5Copy, inner, 16);
    CryptMD5Final(&md5Copy, finished, 16);

    CryptSha1T shaCopy = *sha1;
    CryptSha1Update(&shaCopy, sender, 4);
    CryptSha1Update(&shaCopy, master, 48);
    CryptSha1Update(&shaCopy, _SSL3_Pad1.aBytes, 40);
    CryptSha1Final(&shaCopy, inner, 20);
    CryptSha1Init(&shaCopy);
    CryptSha1Update(&shaCopy, master, 48);
    CryptSha1Update(&shaCopy, _SSL3_Pad2.aBytes, 40);
    CryptSha1Update(&shaCopy, inner, 20);
    CryptSha1Final(&shaCopy, finished + 16, 20);
    WipeBytes(&md5Copy, sizeof(md5Copy));
    WipeBytes(&shaCopy, sizeof(shaCopy));
}

ProtoSSLRefT* ProtoSSLCreate() {
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(ProtoSSLRefT)), kSslTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(ProtoSSLRefT));
    auto* ref = static_cast<ProtoSSLRefT*>(block);
    ref->iMemGroup = group;
    ref->pMemGroupData = groupData;
    return ref;
}

void ProtoSSLDestroy(ProtoSSLRefT* ref) {
    ProtoSSLReset(ref);
    TavvyMemFree(ref, kSslTag, ref->iMemGroup, ref->pMemGroupData);
}

int32_t ProtoSSLDisconnect(ProtoSSLRefT* ref) {
    CloseConnection(ref);
    _ResetState(ref);
    return 0;
}

int32_t ProtoSSLReset(ProtoSSLRefT* ref) {
    CloseConnection(ref);
    FreeSecure(ref);
    return 0;
}

int32_t ProtoSSLConnect(ProtoSSLRefT* ref, int32_t secure, const char* host, uint32_t hostAddr, int32_t port) {
    ProtoSSLDisconnect(ref);
    if (secure) {
        if (ref->pSecure == nullptr) {
            void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(SecureStateT)), kSslTag, ref->iMemGroup,
                                        ref->pMemGroupData);
            if (block == nullptr)
                return -8;
            std::memset(block, 0, sizeof(SecureStateT));
            ref->pSecure = static_cast<SecureStateT*>(block);
        }
        _ResetState(ref);
    } else {
        FreeSecure(ref);
    }
    ref->pSock = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_STREAM, 0);
    if (ref->pSock == nullptr)
        return -9;
    if (ref->iXdns != 0)
        SocketControl(ref->pSock, TavvyFourCC("xins"), 1, nullptr, nullptr);

    SockaddrInit(&ref->PeerAddr, TAVVY_AF_INET);
    if (host == nullptr)
        host = "";
    int32_t nameLength = 0;
    while (host[nameLength] != 0 && host[nameLength] != ':' && nameLength < 255)
        ++nameLength;
    tv_strsubzcpy(ref->strHost, sizeof(ref->strHost), host, nameLength);
    if (SockaddrInSetAddrText(&ref->PeerAddr, ref->strHost) < 0 && hostAddr != 0)
        SockaddrInSetAddr(&ref->PeerAddr, hostAddr);

    const char* colon = std::strchr(host, ':');
    if (colon != nullptr) {
        int64_t value = 0;
        for (const char* digit = colon + 1; *digit >= '0' && *digit <= '9' && value <= 65535; ++digit)
            value = value * 10 + (*digit - '0');
        port = value <= 65535 ? static_cast<int32_t>(value) : 0;
    }
    SockaddrInSetPort(&ref->PeerAddr, port);

    ref->iClosed = 0;
    ref->iCloseNotify = 0;
    if (SockaddrInGetAddr(&ref->PeerAddr) != 0) {
        ref->iState = ST_CONN;
    } else {
        ref->pHost = SocketLookup(ref->strHost, 30000);
        ref->iState = ref->pHost != nullptr ? ST_ADDR : ST_FAIL_DNS;
    }
    return 0;
}

void ProtoSSLUpdate(ProtoSSLRefT* ref) {
    if (ref->iState == ST_ADDR) {
        if (ref->pHost->Done(ref->pHost) == 0)
            return;
        uint32_t address = ref->pHost->uAddr.load();
        ref->pHost->Free(ref->pHost);
        ref->pHost = nullptr;
        if (address == 0) {
            ref->iState = ST_FAIL_DNS;
            return;
        }
        SockaddrInSetAddr(&ref->PeerAddr, address);
        ref->iState = ST_CONN;
    }
    if (ref->iState == ST_CONN) {
        if (SocketConnect(ref->pSock, &ref->PeerAddr, sizeof(ref->PeerAddr)) < 0) {
            ref->iState = ST_FAIL_CONN;
            ref->iClosed = 1;
            return;
        }
        ref->iState = ST_WAIT_CONN;
    }
    if (ref->iState == ST_WAIT_CONN) {
        int32_t status = SocketInfo(ref->pSock, TavvyFourCC("stat"), 0, nullptr, 0);
        if (status > 0) {
            ref->iState = ref->pSecure != nullptr ? ST3_SEND_HELLO : ST_UNSECURE;
            ref->iClosed = 0;
        } else if (status < 0) {
            ref->iState = ST_FAIL_CONN;
            ref->iClosed = 1;
            return;
        }
    }
    if (ref->pSecure != nullptr && ref->iState >= ST3_SEND_HELLO && ref->iState <= ST3_SECURE)
        UpdateSecure(ref);
}

int32_t ProtoSSLSend(ProtoSSLRefT* ref, const char* data, int32_t length) {
    if (ref->iState == ST_UNSECURE) {
        if (length < 0)
            length = static_cast<int32_t>(std::strlen(data));
        return SocketSendto(ref->pSock, data, length, 0, nullptr, 0);
    }
    if (ref->iState != ST3_SECURE)
        return -1;
    SecureStateT* secure = ref->pSecure;
    if (secure->iSendSize > 0)
        return 0;
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(data));
    if (length > kMaxSendData)
        length = kMaxSendData;
    _SendPacket(ref, SSL3_REC_APPLICATION, reinterpret_cast<const uint8_t*>(data), length, nullptr, 0);
    ProtoSSLUpdate(ref);
    return length;
}

int32_t ProtoSSLRecv(ProtoSSLRefT* ref, char* buffer, int32_t size) {
    int32_t result;
    if (ref->iState == ST_UNSECURE) {
        result = SocketRecvfrom(ref->pSock, buffer, size, 0, nullptr, nullptr);
    } else if (ref->iState != ST3_SECURE) {
        return -1;
    } else {
        SecureStateT* secure = ref->pSecure;
        bool complete = secure->iRecvProg >= 5 && secure->iRecvProg == secure->iRecvSize && secure->bRecvProc;
        if (!complete)
            ProtoSSLUpdate(ref);
        if (ref->iState != ST3_SECURE)
            return -1;
        complete = secure->iRecvProg >= 5 && secure->iRecvProg == secure->iRecvSize && secure->bRecvProc;
        if (!complete)
            return ref->iClosed ? (ref->iCloseNotify ? -1 : PROTOSSL_RECV_TRUNCATED) : 0;
        result = 0;
        if (secure->RecvData[0] == SSL3_REC_APPLICATION && secure->iRecvBase < secure->iRecvDataEnd && size > 0) {
            int32_t unread = secure->iRecvDataEnd - secure->iRecvBase;
            result = size < unread ? size : unread;
            std::memcpy(buffer, secure->RecvData + secure->iRecvBase, static_cast<size_t>(result));
            secure->iRecvBase += result;
            if (secure->iRecvBase >= secure->iRecvDataEnd)
                ClearRecv(secure);
        }
    }
    if (result > 0 && result < size)
        buffer[result] = 0;
    return result;
}

int32_t ProtoSSLStat(ProtoSSLRefT* ref, int32_t selector, void* buffer, int32_t size) {
    if (selector == TavvyFourCC("sock")) {
        if (buffer == nullptr || size < static_cast<int32_t>(sizeof(SocketT*)))
            return -1;
        std::memcpy(buffer, &ref->pSock, sizeof(ref->pSock));
        return 0;
    }
    if (selector == TavvyFourCC("fail")) {
        if (!IsFailed(ref->iState))
            return 0;
        switch (ref->iState) {
        case ST_FAIL_DNS:
            return -1;
        case ST_FAIL_CONN:
            return -2;
        case ST_FAIL_CERT_INVALID:
            return -3;
        case ST_FAIL_CERT_HOST:
            return -4;
        case ST_FAIL_CERT_NOTRUST:
            return -5;
        case ST_FAIL_SETUP:
            return -6;
        case ST_FAIL_SECURE:
            return -7;
        default:
            return -8;
        }
    }
    if (ref->pSock == nullptr)
        return -1;
    if (selector == TavvyFourCC("stat")) {
        if (ref->iState == ST_ADDR)
            return 0;
        if (IsFailed(ref->iState))
            return -1;
        int32_t status = SocketInfo(ref->pSock, TavvyFourCC("stat"), 0, nullptr, 0);
        if (status > 0 && ref->iState != ST3_SECURE && ref->iState != ST_UNSECURE)
            status = 0;
        return status;
    }
    return SocketInfo(ref->pSock, selector, 0, buffer, size);
}

int32_t ProtoSSLControl(ProtoSSLRefT* ref, int32_t selector, int32_t value) {
    if (selector == TavvyFourCC("xdns")) {
        ref->iXdns = value;
        return 0;
    }
    return -1;
}

int32_t ProtoSSLBind(ProtoSSLRefT* ref, const TavvySockaddrT* address, int32_t length) {
    if (ref->pSock != nullptr)
        SocketClose(ref->pSock);
    ref->pSock = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_STREAM, 0);
    if (ref->pSock == nullptr)
        return -7;
    return SocketBind(ref->pSock, address, length);
}

int32_t ProtoSSLListen(ProtoSSLRefT* ref, int32_t backlog) {
    if (ref->pSock == nullptr)
        return -1;
    return SocketListen(ref->pSock, backlog);
}

ProtoSSLRefT* ProtoSSLAccept(ProtoSSLRefT* ref, int32_t secure, TavvySockaddrT* address, int32_t* length) {
    if (secure || ref->pSock == nullptr)
        return nullptr;
    SocketT* accepted = SocketAccept(ref->pSock, address, length);
    if (accepted == nullptr)
        return nullptr;
    ProtoSSLRefT* client = ProtoSSLCreate();
    if (client == nullptr) {
        SocketClose(accepted);
        return nullptr;
    }
    client->pSock = accepted;
    if (address != nullptr)
        std::memcpy(&client->PeerAddr, address, sizeof(client->PeerAddr));
    client->iState = ST_UNSECURE;
    return client;
}

void _ProtoSSLAttachSocket(ProtoSSLRefT* ref, SocketT* socket, const char* host) {
    ProtoSSLConnect(ref, 1, host, 0x7F000001u, 1);
    if (ref->pSecure == nullptr)
        return;
    SocketClose(ref->pSock);
    ref->pSock = socket;
    ref->iState = ST3_SEND_HELLO;
    ref->iClosed = 0;
}

int32_t _ProtoSSLState(const ProtoSSLRefT* ref) {
    return ref->iState;
}
