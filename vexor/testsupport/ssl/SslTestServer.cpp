#include "ssl/SslTestServer.h"

#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

namespace vexortest {

namespace {

const uint8_t kPad1[48] = {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
                           0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36};
const uint8_t kPad2[48] = {0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                           0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                           0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c,
                           0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c, 0x5c};

struct ServerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<uint8_t>;

void Append(Bytes* out, const uint8_t* data, size_t size) {
    out->insert(out->end(), data, data + size);
}

void Append24(Bytes* out, size_t value) {
    out->push_back(static_cast<uint8_t>(value >> 16));
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

Bytes Message(uint8_t type, const Bytes& body) {
    Bytes message{type};
    Append24(&message, body.size());
    Append(&message, body.data(), body.size());
    return message;
}

// One side's record state: cipher, MAC secret and sequence number.
struct RecordCipher {
    bool active = false;
    RC4_KEY rc4;
    uint8_t macSecret[20];
    int macSize = 0;
    uint64_t sequence = 0;
};

class Connection {
public:
    explicit Connection(int fd) : fd_(fd) {}

    void WriteRaw(const Bytes& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t got = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (got <= 0)
                throw ServerError("send failed");
            sent += static_cast<size_t>(got);
        }
    }

    void WriteRecord(uint8_t type, const Bytes& fragment, bool flipMac = false, uint8_t minor = 0) {
        WriteRaw(SealRecord(type, fragment, flipMac, minor));
    }

    // The record's bytes as they go on the wire; counts it as sent.
    Bytes SealRecord(uint8_t type, const Bytes& fragment, bool flipMac = false, uint8_t minor = 0) {
        Bytes body = fragment;
        if (write.active) {
            uint8_t mac[20];
            SslTestServer::Mac(write.macSecret, write.macSize, write.sequence, type, fragment.data(),
                               static_cast<int>(fragment.size()), mac);
            if (flipMac)
                mac[0] ^= 0x01;
            Append(&body, mac, static_cast<size_t>(write.macSize));
            RC4(&write.rc4, body.size(), body.data(), body.data());
        }
        ++write.sequence;
        Bytes record{type, 3, minor, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
        Append(&record, body.data(), body.size());
        return record;
    }

    void ReadExact(uint8_t* out, size_t size) {
        size_t got = 0;
        while (got < size) {
            ssize_t read = recv(fd_, out + got, size - got, 0);
            if (read <= 0)
                throw ServerError("connection ended");
            got += static_cast<size_t>(read);
        }
    }

    // Gives false at a clean end of the stream before a header.
    bool ReadRecord(uint8_t* type, Bytes* fragment) {
        uint8_t header[5];
        ssize_t first = recv(fd_, header, 1, 0);
        if (first <= 0)
            return false;
        ReadExact(header + 1, 4);
        if (header[1] != 3 || header[2] != 0)
            throw ServerError("client record version");
        size_t length = (static_cast<size_t>(header[3]) << 8) | header[4];
        fragment->assign(length, 0);
        ReadExact(fragment->data(), length);
        *type = header[0];
        if (read.active) {
            RC4(&read.rc4, fragment->size(), fragment->data(), fragment->data());
            if (fragment->size() < static_cast<size_t>(read.macSize))
                throw ServerError("client record shorter than its MAC");
            size_t dataSize = fragment->size() - static_cast<size_t>(read.macSize);
            uint8_t mac[20];
            SslTestServer::Mac(read.macSecret, read.macSize, read.sequence, *type, fragment->data(),
                               static_cast<int>(dataSize), mac);
            if (std::memcmp(mac, fragment->data() + dataSize, static_cast<size_t>(read.macSize)) != 0)
                throw ServerError("client MAC mismatch");
            fragment->resize(dataSize);
        }
        ++read.sequence;
        return true;
    }

    RecordCipher read;
    RecordCipher write;

private:
    int fd_;
};

}  // namespace

SslTestServer::SslTestServer(SslServerOptions options) : options_(std::move(options)) {}

SslTestServer::~SslTestServer() {
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        close(listenFd_);
}

uint16_t SslTestServer::Start() {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listenFd_, 4) != 0 || getsockname(listenFd_, reinterpret_cast<struct sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("SSL test server: cannot listen");
    thread_ = std::thread([this] { Serve(); });
    return ntohs(address.sin_port);
}

const SslServerResult& SslTestServer::Finish() {
    if (thread_.joinable())
        thread_.join();
    return result_;
}

void SslTestServer::DeriveMaster(const uint8_t* preMaster, const uint8_t* clientRandom,
                                 const uint8_t* serverRandom, uint8_t* master) {
    for (int block = 0; block < 3; ++block) {
        uint8_t salt[3];
        std::memset(salt, 'A' + block, sizeof(salt));
        SHA_CTX sha;
        SHA1_Init(&sha);
        SHA1_Update(&sha, salt, static_cast<size_t>(block + 1));
        SHA1_Update(&sha, preMaster, 48);
        SHA1_Update(&sha, clientRandom, 32);
        SHA1_Update(&sha, serverRandom, 32);
        uint8_t inner[20];
        SHA1_Final(inner, &sha);
        MD5_CTX md5;
        MD5_Init(&md5);
        MD5_Update(&md5, preMaster, 48);
        MD5_Update(&md5, inner, 20);
        MD5_Final(master + 16 * block, &md5);
    }
}

void SslTestServer::DeriveKeyBlock(const uint8_t* master, const uint8_t* clientRandom, const uint8_t* serverRandom,
                                   uint8_t* keyBlock, int size) {
    for (int block = 0; block * 16 < size; ++block) {
        uint8_t salt[16];
        std::memset(salt, 'A' + block, sizeof(salt));
        SHA_CTX sha;
        SHA1_Init(&sha);
        SHA1_Update(&sha, salt, static_cast<size_t>(block + 1));
        SHA1_Update(&sha, master, 48);
        SHA1_Update(&sha, serverRandom, 32);
        SHA1_Update(&sha, clientRandom, 32);
        uint8_t inner[20];
        SHA1_Final(inner, &sha);
        MD5_CTX md5;
        MD5_Init(&md5);
        MD5_Update(&md5, master, 48);
        MD5_Update(&md5, inner, 20);
        uint8_t out[16];
        MD5_Final(out, &md5);
        int take = size - block * 16 < 16 ? size - block * 16 : 16;
        std::memcpy(keyBlock + block * 16, out, static_cast<size_t>(take));
    }
}

void SslTestServer::Mac(const uint8_t* secret, int macSize, uint64_t sequence, uint8_t type, const uint8_t* data,
                        int length, uint8_t* mac) {
    uint8_t header[11];
    for (int index = 0; index < 8; ++index)
        header[index] = static_cast<uint8_t>(sequence >> (56 - 8 * index));
    header[8] = type;
    header[9] = static_cast<uint8_t>(length >> 8);
    header[10] = static_cast<uint8_t>(length);
    if (macSize == 20) {
        uint8_t inner[20];
        SHA_CTX sha;
        SHA1_Init(&sha);
        SHA1_Update(&sha, secret, 20);
        SHA1_Update(&sha, kPad1, 40);
        SHA1_Update(&sha, header, 11);
        SHA1_Update(&sha, data, static_cast<size_t>(length));
        SHA1_Final(inner, &sha);
        SHA1_Init(&sha);
        SHA1_Update(&sha, secret, 20);
        SHA1_Update(&sha, kPad2, 40);
        SHA1_Update(&sha, inner, 20);
        SHA1_Final(mac, &sha);
    } else {
        uint8_t inner[16];
        MD5_CTX md5;
        MD5_Init(&md5);
        MD5_Update(&md5, secret, 16);
        MD5_Update(&md5, kPad1, 48);
        MD5_Update(&md5, header, 11);
        MD5_Update(&md5, data, static_cast<size_t>(length));
        MD5_Final(inner, &md5);
        MD5_Init(&md5);
        MD5_Update(&md5, secret, 16);
        MD5_Update(&md5, kPad2, 48);
        MD5_Update(&md5, inner, 16);
        MD5_Final(mac, &md5);
    }
}

void SslTestServer::Finished(const std::vector<uint8_t>& handshake, const char* sender, const uint8_t* master,
                             uint8_t* out36) {
    uint8_t inner[20];
    MD5_CTX md5;
    MD5_Init(&md5);
    MD5_Update(&md5, handshake.data(), handshake.size());
    MD5_Update(&md5, sender, 4);
    MD5_Update(&md5, master, 48);
    MD5_Update(&md5, kPad1, 48);
    MD5_Final(inner, &md5);
    MD5_Init(&md5);
    MD5_Update(&md5, master, 48);
    MD5_Update(&md5, kPad2, 48);
    MD5_Update(&md5, inner, 16);
    MD5_Final(out36, &md5);
    SHA_CTX sha;
    SHA1_Init(&sha);
    SHA1_Update(&sha, handshake.data(), handshake.size());
    SHA1_Update(&sha, sender, 4);
    SHA1_Update(&sha, master, 48);
    SHA1_Update(&sha, kPad1, 40);
    SHA1_Final(inner, &sha);
    SHA1_Init(&sha);
    SHA1_Update(&sha, master, 48);
    SHA1_Update(&sha, kPad2, 40);
    SHA1_Update(&sha, inner, 20);
    SHA1_Final(out36 + 16, &sha);
}

void SslTestServer::Serve() {
    struct pollfd waiting = {listenFd_, POLLIN, 0};
    if (poll(&waiting, 1, options_.waitSeconds * 1000) <= 0) {
        result_.error = "no client";
        return;
    }
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) {
        result_.error = "accept failed";
        return;
    }
    struct timeval timeout = {options_.waitSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    const SslMisbehaviour misbehaviour = options_.misbehaviour;
    const int macSize = options_.suite == 0x0004 ? 16 : 20;
    Connection connection(fd);
    Bytes transcript;
    try {
        uint8_t type;
        Bytes fragment;
        if (!connection.ReadRecord(&type, &fragment) || type != 22 || fragment.size() < 38 || fragment[0] != 1)
            throw ServerError("expected ClientHello");
        Append(&transcript, fragment.data(), fragment.size());
        uint8_t clientRandom[32];
        std::memcpy(clientRandom, fragment.data() + 6, 32);

        uint8_t serverRandom[32];
        RAND_bytes(serverRandom, sizeof(serverRandom));
        Bytes hello{3, static_cast<uint8_t>(misbehaviour == SslMisbehaviour::HelloVersion31 ? 1 : 0)};
        Append(&hello, serverRandom, 32);
        if (misbehaviour == SslMisbehaviour::LongSessionId) {
            hello.push_back(200);
            hello.insert(hello.end(), 8, 0x11);
        } else {
            hello.push_back(32);
            hello.insert(hello.end(), 32, 0x5a);
        }
        uint16_t suite = misbehaviour == SslMisbehaviour::Suite000a ? 0x000a : options_.suite;
        hello.push_back(static_cast<uint8_t>(suite >> 8));
        hello.push_back(static_cast<uint8_t>(suite));
        hello.push_back(0);

        Bytes certificates;
        for (const Bytes& der : options_.chain) {
            Append24(&certificates, der.size());
            Append(&certificates, der.data(), der.size());
        }
        Bytes certBody;
        if (misbehaviour == SslMisbehaviour::OversizedInnerLength) {
            Append24(&certBody, 0xFFFFFF);
            Append24(&certBody, 0xFFFF00);
            Append(&certBody, certificates.data() + 3, certificates.size() - 3);
        } else {
            Append24(&certBody, certificates.size());
            Append(&certBody, certificates.data(), certificates.size());
        }

        Bytes flight;
        auto add = [&](uint8_t messageType, const Bytes& body) {
            Bytes message = Message(messageType, body);
            Append(&flight, message.data(), message.size());
        };
        if (misbehaviour == SslMisbehaviour::Alert) {
            connection.WriteRecord(21, Bytes{2, 40});
            throw ServerError("sent alert");
        }
        if (misbehaviour == SslMisbehaviour::OversizedRecord) {
            connection.WriteRaw(Bytes{22, 3, 0, 0x43, 0xFC});
            throw ServerError("sent oversized header");
        }
        if (misbehaviour == SslMisbehaviour::DoneFirst)
            add(14, Bytes{});
        add(2, hello);
        if (misbehaviour != SslMisbehaviour::SkipCertificate)
            add(11, certBody);
        if (options_.sendServerKeyExchange)
            add(12, Bytes{1, 0, 1, 0x7f});
        if (options_.sendCertificateRequest)
            add(13, Bytes{1, 1, 0, 0});
        add(14, Bytes{});
        if (misbehaviour == SslMisbehaviour::LargestRecord) {
            // Grow the ServerHello with trailing bytes until the record is 17408 bytes in all.
            size_t grow = 17403 - flight.size();
            Bytes padded = hello;
            padded.insert(padded.end(), grow, 0);
            flight.clear();
            add(2, padded);
            if (misbehaviour != SslMisbehaviour::SkipCertificate)
                add(11, certBody);
            add(14, Bytes{});
        }
        Append(&transcript, flight.data(), flight.size());
        connection.WriteRecord(22, flight, false, misbehaviour == SslMisbehaviour::RecordVersion31 ? 1 : 0);

        // The client's flight: an optional no_certificate alert, then ClientKeyExchange.
        for (;;) {
            if (!connection.ReadRecord(&type, &fragment))
                throw ServerError("client left during the handshake");
            if (type == 21 && fragment.size() == 2 && fragment[0] == 1 && fragment[1] == 41) {
                result_.sawNoCertificateAlert = true;
                continue;
            }
            break;
        }
        if (type != 22 || fragment.size() < 4 || fragment[0] != 16)
            throw ServerError("expected ClientKeyExchange");
        Append(&transcript, fragment.data(), fragment.size());
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(options_.key.get(), nullptr);
        EVP_PKEY_decrypt_init(context);
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        uint8_t preMaster[512];
        size_t preMasterSize = sizeof(preMaster);
        int decrypted = EVP_PKEY_decrypt(context, preMaster, &preMasterSize, fragment.data() + 4, fragment.size() - 4);
        EVP_PKEY_CTX_free(context);
        if (decrypted != 1 || preMasterSize != 48 || preMaster[0] != 3 || preMaster[1] != 0)
            throw ServerError("bad pre-master secret");

        uint8_t keyBlock[128];
        DeriveMaster(preMaster, clientRandom, serverRandom, result_.masterSecret);
        DeriveKeyBlock(result_.masterSecret, clientRandom, serverRandom, keyBlock, sizeof(keyBlock));
        const uint8_t* clientMac = keyBlock;
        const uint8_t* serverMac = keyBlock + macSize;
        const uint8_t* clientKey = keyBlock + 2 * macSize;
        const uint8_t* serverKey = keyBlock + 2 * macSize + 16;

        if (!connection.ReadRecord(&type, &fragment) || type != 20)
            throw ServerError("expected ChangeCipherSpec");
        connection.read.active = true;
        RC4_set_key(&connection.read.rc4, 16, clientKey);
        std::memcpy(connection.read.macSecret, clientMac, static_cast<size_t>(macSize));
        connection.read.macSize = macSize;
        connection.read.sequence = 0;

        if (!connection.ReadRecord(&type, &fragment) || type != 22 || fragment.size() != 40 || fragment[0] != 20)
            throw ServerError("expected Finished");
        uint8_t expected[36];
        Finished(transcript, "CLNT", result_.masterSecret, expected);
        if (std::memcmp(expected, fragment.data() + 4, 36) != 0)
            throw ServerError("client Finished mismatch");
        Append(&transcript, fragment.data(), fragment.size());

        if (misbehaviour == SslMisbehaviour::AppDataEarly)
            connection.WriteRecord(23, Bytes{'e', 'a', 'r', 'l', 'y'});
        connection.WriteRecord(20, Bytes{1});
        connection.write.active = true;
        RC4_set_key(&connection.write.rc4, 16, serverKey);
        std::memcpy(connection.write.macSecret, serverMac, static_cast<size_t>(macSize));
        connection.write.macSize = macSize;
        connection.write.sequence = 0;

        uint8_t finished[36];
        Finished(transcript, "SRVR", result_.masterSecret, finished);
        if (misbehaviour == SslMisbehaviour::BadFinished)
            finished[7] ^= 0x40;
        Bytes finishedBody(finished, finished + (misbehaviour == SslMisbehaviour::ShortFinished ? 35 : 36));
        connection.WriteRecord(22, Message(20, finishedBody), misbehaviour == SslMisbehaviour::BadMac);
        result_.handshakeDone = true;

        for (const Bytes& record : options_.greeting)
            connection.WriteRecord(23, record);
        if (options_.closeNotifyAfterGreeting)
            connection.WriteRecord(21, Bytes{1, 0});
        for (int echo = 0; echo < options_.echoCount; ++echo) {
            if (!connection.ReadRecord(&type, &fragment))
                throw ServerError("client left before all echoes");
            if (type != 23)
                throw ServerError("expected application data");
            result_.received.push_back(fragment);
            if (options_.answer) {
                Bytes reply = options_.answer(fragment);
                if (!reply.empty())
                    connection.WriteRecord(23, reply);
            } else {
                connection.WriteRecord(23, fragment);
            }
        }
        switch (options_.ending) {
        case SslEnding::WaitForClient:
            while (connection.ReadRecord(&type, &fragment)) {
            }
            break;
        case SslEnding::CloseNotify:
            connection.WriteRecord(21, Bytes{1, 0});
            break;
        case SslEnding::Close:
            break;
        case SslEnding::CutRecord: {
            Bytes record = connection.SealRecord(23, Bytes(64, 'c'));
            record.resize(record.size() / 2);
            connection.WriteRaw(record);
            break;
        }
        }
    } catch (const ServerError& error) {
        result_.error = error.what();
    }
    close(fd);
}

}  // namespace vexortest
