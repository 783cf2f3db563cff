#include "http/CScriptedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace vexortest {

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

const char* ReasonText(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// One connection's byte stream, plain or TLS.
class CStream {
public:
    CStream(int socket, SSL* ssl) : mSocket(socket), mSsl(ssl) {}
    // Waits for readable data while the server runs; <= 0 at the end.
    long Read(char* buffer, size_t size, const std::atomic<bool>& stopping) {
        for (;;) {
            if (mSsl != nullptr && SSL_pending(mSsl) > 0) {
                break;
            }
            pollfd entry{mSocket, POLLIN, 0};
            const int ready = ::poll(&entry, 1, 50);
            if (ready > 0) {
                break;
            }
            if (ready < 0 || stopping) {
                return -1;
            }
        }
        if (mSsl != nullptr) {
            return SSL_read(mSsl, buffer, static_cast<int>(size));
        }
        return ::recv(mSocket, buffer, size, 0);
    }
    bool Write(const char* data, size_t size) {
        while (size > 0) {
            long written = mSsl != nullptr ? SSL_write(mSsl, data, static_cast<int>(size))
                                           : ::send(mSocket, data, size, MSG_NOSIGNAL);
            if (written <= 0) {
                return false;
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

private:
    int mSocket;
    SSL* mSsl;
};

// Reads one request; false when the peer closed or sent no complete request.
// Bytes behind it (a pipelined request) stay in `data` for the next call.
bool ReadRequest(CStream& stream, const std::atomic<bool>& stopping, THttpRequest& request, std::string& data) {
    size_t headerEnd = std::string::npos;
    char buffer[4096];
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const long got = stream.Read(buffer, sizeof buffer, stopping);
        if (got <= 0 || data.size() > (1u << 20)) {
            return false;
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    const std::string head = data.substr(0, headerEnd);
    std::string rest = data.substr(headerEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
        return false;
    }
    request.mMethod = requestLine.substr(0, firstSpace);
    request.mTarget = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const size_t question = request.mTarget.find('?');
    request.mPath = request.mTarget.substr(0, question);
    request.mQuery = question == std::string::npos ? "" : request.mTarget.substr(question + 1);
    size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (position < head.size()) {
        size_t end = head.find("\r\n", position);
        if (end == std::string::npos) {
            end = head.size();
        }
        const std::string line = head.substr(position, end - position);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ') {
                ++valueStart;
            }
            request.mHeaders.emplace_back(line.substr(0, colon), line.substr(valueStart));
        }
        position = end + 2;
    }
    // Reads until `rest` holds at least `size` bytes.
    const auto fill = [&](size_t size) {
        while (rest.size() < size) {
            const long got = stream.Read(buffer, sizeof buffer, stopping);
            if (got <= 0 || rest.size() > (1u << 24)) {
                return false;
            }
            rest.append(buffer, static_cast<size_t>(got));
        }
        return true;
    };
    // A chunked body is read to its end chunk and kept decoded, so the answer
    // never overtakes a client still sending.
    const std::string encoding = request.Header("Transfer-Encoding");
    if (encoding.size() == 7 && strncasecmp(encoding.c_str(), "chunked", 7) == 0) {
        size_t position = 0;
        for (;;) {
            size_t lineEnd = std::string::npos;
            while ((lineEnd = rest.find("\r\n", position)) == std::string::npos) {
                if (!fill(rest.size() + 1)) {
                    return false;
                }
            }
            const size_t size = std::strtoul(rest.c_str() + position, nullptr, 16);
            position = lineEnd + 2;
            if (size == 0) {
                // Trailer lines up to the empty one.
                while (true) {
                    while ((lineEnd = rest.find("\r\n", position)) == std::string::npos) {
                        if (!fill(rest.size() + 1)) {
                            return false;
                        }
                    }
                    const bool empty = lineEnd == position;
                    position = lineEnd + 2;
                    if (empty) {
                        break;
                    }
                }
                break;
            }
            if (size > (1u << 24) || !fill(position + size + 2)) {
                return false;
            }
            request.mBody.append(rest, position, size);
            position += size + 2;
        }
        data = rest.substr(position);
        return true;
    }
    size_t length = 0;
    const std::string lengthText = request.Header("Content-Length");
    if (!lengthText.empty()) {
        length = std::strtoul(lengthText.c_str(), nullptr, 10);
    }
    if (!fill(length)) {
        return false;
    }
    request.mBody = rest.substr(0, length);
    data = rest.substr(length);
    return true;
}

// A P-256 key and a self-signed certificate naming 127.0.0.1 and localhost.
bool MakeCertificate(SSL_CTX* context, std::string& pem) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool ok = key != nullptr && certificate != nullptr;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
        X509_set_version(certificate, 2);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX extensionContext;
        X509V3_set_ctx_nodb(&extensionContext);
        X509V3_set_ctx(&extensionContext, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &extensionContext, NID_subject_alt_name,
                                                    "IP:127.0.0.1,DNS:localhost");
        X509_EXTENSION* basic = X509V3_EXT_conf_nid(nullptr, &extensionContext, NID_basic_constraints,
                                                    "critical,CA:TRUE");
        ok = names != nullptr && basic != nullptr && X509_add_ext(certificate, names, -1) == 1 &&
             X509_add_ext(certificate, basic, -1) == 1 && X509_sign(certificate, key, EVP_sha256()) > 0;
        X509_EXTENSION_free(names);
        X509_EXTENSION_free(basic);
    }
    if (ok) {
        ok = SSL_CTX_use_certificate(context, certificate) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1;
    }
    if (ok) {
        BIO* memory = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(memory, certificate);
        char* bytes = nullptr;
        const long size = BIO_get_mem_data(memory, &bytes);
        pem.assign(bytes, static_cast<size_t>(size));
        BIO_free(memory);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace

std::string THttpRequest::Header(const std::string& name) const {
    for (const auto& header : mHeaders) {
        if (EqualsNoCase(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

bool THttpRequest::HasHeader(const std::string& name) const {
    for (const auto& header : mHeaders) {
        if (EqualsNoCase(header.first, name)) {
            return true;
        }
    }
    return false;
}

THttpReply THttpReply::Make(int status, const std::string& contentType, const std::string& body,
                            const std::vector<std::pair<std::string, std::string>>& extraHeaders) {
    THttpReply reply;
    reply.mBytes = "HTTP/1.1 " + std::to_string(status) + " " + ReasonText(status) + "\r\n";
    if (!contentType.empty()) {
        reply.mBytes += "Content-Type: " + contentType + "\r\n";
    }
    for (const auto& header : extraHeaders) {
        reply.mBytes += header.first + ": " + header.second + "\r\n";
    }
    reply.mBytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    reply.mBytes += body;
    return reply;
}

THttpReply THttpReply::Redirect(int status, const std::string& location) {
    return Make(status, "text/plain", "", {{"Location", location}});
}

THttpReply THttpReply::Silent() {
    THttpReply reply;
    reply.mSilent = true;
    return reply;
}

THttpReply THttpReply::Drop() {
    THttpReply reply;
    reply.mDrop = true;
    return reply;
}

THttpReply THttpReply::Dribbled(const std::string& bytes) {
    THttpReply reply;
    reply.mBytes = bytes;
    reply.mSplits.assign(bytes.size(), 1);
    reply.mPaced = true;
    return reply;
}

CScriptedHttpServer::~CScriptedHttpServer() { Stop(); }

bool CScriptedHttpServer::Start(bool tls) {
    Stop();
    mTls = tls;
    mStopping = false;
    if (tls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr || !MakeCertificate(context, mCertificatePem)) {
            SSL_CTX_free(context);
            return false;
        }
        mSslContext = context;
    }
    mListenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListenSocket < 0) {
        return false;
    }
    const int yes = 1;
    ::setsockopt(mListenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(mListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListenSocket, 64) != 0 ||
        ::getsockname(mListenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(mWakePipe, O_CLOEXEC) != 0) {
        Stop();
        return false;
    }
    mPort = ntohs(address.sin_port);
    mAcceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CScriptedHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    // A connection waiting for its next piece stops at once.
    mChanged.notify_all();
    if (mWakePipe[1] >= 0) {
        const char byte = 0;
        (void)!::write(mWakePipe[1], &byte, 1);
    }
    if (mAcceptThread.joinable()) {
        mAcceptThread.join();
    }
    for (std::thread& thread : mConnectionThreads) {
        thread.join();
    }
    mConnectionThreads.clear();
    for (int& descriptor : {std::ref(mListenSocket), std::ref(mWakePipe[0]), std::ref(mWakePipe[1])}) {
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    if (mSslContext != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(mSslContext));
        mSslContext = nullptr;
    }
    mPort = 0;
}

std::string CScriptedHttpServer::BaseUrl() const {
    return std::string(mTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort);
}

void CScriptedHttpServer::Enqueue(const THttpReply& reply) {
    std::lock_guard<std::mutex> lock(mMutex);
    mScript.push_back(reply);
}

void CScriptedHttpServer::SetHandler(THandler handler) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHandler = std::move(handler);
}

void CScriptedHttpServer::SetRoute(const std::string& path, const THttpReply& reply) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRoutes[path] = reply;
}

std::vector<THttpRequest> CScriptedHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

size_t CScriptedHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests.size();
}

size_t CScriptedHttpServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnections;
}

bool CScriptedHttpServer::WaitForRequests(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mRequests.size() >= n; });
}

bool CScriptedHttpServer::WaitForIdle(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mOpenConnections == 0; });
}

void CScriptedHttpServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.clear();
}

THttpReply CScriptedHttpServer::NextReply(const THttpRequest& request) {
    THandler handler;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(request);
        mChanged.notify_all();
        if (!mScript.empty()) {
            THttpReply reply = mScript.front();
            mScript.pop_front();
            return reply;
        }
        const auto route = mRoutes.find(request.mPath);
        if (route != mRoutes.end()) {
            return route->second;
        }
        handler = mHandler;
    }
    if (handler) {
        return handler(request);
    }
    return THttpReply::Make(404, "text/plain", "not scripted");
}

void CScriptedHttpServer::AllowPieces(size_t total) {
    std::lock_guard<std::mutex> lock(mMutex);
    mPiecesAllowed = total;
    mChanged.notify_all();
}

bool CScriptedHttpServer::WaitPiecesWritten(size_t total, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mPiecesWritten >= total; });
}

bool CScriptedHttpServer::WaitPieceAllowed() {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::seconds(10),
                             [&] { return mStopping || mPiecesAllowed > mPiecesWritten; }) &&
           !mStopping;
}

void CScriptedHttpServer::PieceWritten(int socket) {
    // The piece has reached the client once nothing waits in the send queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int queued = 0;
    while (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0 && std::chrono::steady_clock::now() < deadline &&
           !mStopping) {
        pollfd entry{socket, 0, 0};
        ::poll(&entry, 1, 1);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    ++mPiecesWritten;
    mChanged.notify_all();
}

void CScriptedHttpServer::AcceptLoop() {
    for (;;) {
        pollfd entries[2] = {{mListenSocket, POLLIN, 0}, {mWakePipe[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0 || (entries[1].revents & POLLIN) != 0) {
            return;
        }
        const int client = ::accept4(mListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopping) {
            ::close(client);
            return;
        }
        ++mConnections;
        ++mOpenConnections;
        mConnectionThreads.emplace_back([this, client] { Serve(client); });
    }
}

void CScriptedHttpServer::Serve(int socket) {
    SSL* ssl = nullptr;
    bool ok = true;
    if (mTls) {
        ssl = SSL_new(static_cast<SSL_CTX*>(mSslContext));
        SSL_set_fd(ssl, socket);
        ok = SSL_accept(ssl) == 1;
    }
    CStream stream(socket, ssl);
    bool keepOpen = ok;
    std::string pending;
    while (keepOpen) {
        keepOpen = false;
        THttpRequest request;
        request.mTls = mTls;
        if (!ReadRequest(stream, mStopping, request, pending)) {
            break;
        }
        const THttpReply reply = NextReply(request);
        if (reply.mSilent) {
            char buffer[256];
            while (stream.Read(buffer, sizeof buffer, mStopping) > 0) {
            }
            break;
        }
        if (reply.mDrop) {
            break;
        }
        std::vector<size_t> pieces;
        size_t total = 0;
        for (size_t split : reply.mSplits) {
            split = std::min(split, reply.mBytes.size() - total);
            pieces.push_back(split);
            total += split;
        }
        if (total < reply.mBytes.size()) {
            pieces.push_back(reply.mBytes.size() - total);
        }
        size_t offset = 0;
        bool written = true;
        for (size_t piece : pieces) {
            if (reply.mPaced && !WaitPieceAllowed()) {
                written = false;
                break;
            }
            if (!stream.Write(reply.mBytes.data() + offset, piece)) {
                written = false;
                break;
            }
            offset += piece;
            if (reply.mPaced) {
                PieceWritten(socket);
            }
        }
        keepOpen = written && reply.mKeepOpen;
    }
    if (ssl != nullptr) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    std::lock_guard<std::mutex> lock(mMutex);
    --mOpenConnections;
    mChanged.notify_all();
}

}  // namespace vexortest
