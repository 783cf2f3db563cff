// A scripted HTTP/1.1 server on 127.0.0.1 for tests: it records every request
// and answers each with the next scripted reply, written as raw bytes in the
// pieces the script names. With TLS it speaks HTTPS through libssl under a
// self-signed certificate for 127.0.0.1 and localhost made at start.
//
// One thread accepts; each connection gets its own thread, which reads one
// request, answers it and closes (or keeps the connection silent when the
// reply says so, until the client goes away or the server stops). All waits
// are bounded; nothing here sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vexortest {

struct THttpRequest {
    std::string mMethod;
    // The request target as sent: path and query.
    std::string mTarget;
    std::string mPath;
    std::string mQuery;
    // Names as sent, in order.
    std::vector<std::pair<std::string, std::string>> mHeaders;
    std::string mBody;
    bool mTls = false;

    // The first header of that name (case-insensitive), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct THttpReply {
    // The bytes written back, exactly as given.
    std::string mBytes;
    // Sizes of the writes, in order; the rest goes in one last write. Empty:
    // one write.
    std::vector<size_t> mSplits;
    // Write nothing and keep the connection open (a server that never answers).
    bool mSilent = false;
    // Close without writing anything.
    bool mDrop = false;
    // After writing, read the next request on the same connection.
    bool mKeepOpen = false;
    // Each piece waits for AllowPieces and is written only once the client's
    // kernel has taken the one before, so the client sees the pieces apart.
    bool mPaced = false;

    // A complete response with Content-Length and "Connection: close".
    static THttpReply Make(int status, const std::string& contentType, const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});
    static THttpReply Json(const std::string& body) { return Make(200, "application/json", body); }
    static THttpReply Redirect(int status, const std::string& location);
    static THttpReply Silent();
    static THttpReply Drop();
    // The bytes one at a time, paced: a server dribbling its answer.
    static THttpReply Dribbled(const std::string& bytes);
};

class CScriptedHttpServer {
public:
    using THandler = std::function<THttpReply(const THttpRequest&)>;

    CScriptedHttpServer() = default;
    ~CScriptedHttpServer();
    CScriptedHttpServer(const CScriptedHttpServer&) = delete;
    CScriptedHttpServer& operator=(const CScriptedHttpServer&) = delete;

    // Binds an ephemeral port on 127.0.0.1 and starts serving. False when the
    // socket, the key or the certificate cannot be made.
    bool Start(bool tls = false);
    void Stop();

    uint16_t Port() const { return mPort; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string BaseUrl() const;
    // The server certificate in PEM (empty without TLS): what a client trusts.
    const std::string& CertificatePem() const { return mCertificatePem; }

    // Replies served in order; once the script is empty the handler answers,
    // and without a handler a 404.
    void Enqueue(const THttpReply& reply);
    void SetHandler(THandler handler);
    // A fixed reply to every request for `path` (the target without its
    // query), taken when the script is empty, before the handler. Replaces
    // the path's earlier reply.
    void SetRoute(const std::string& path, const THttpReply& reply);

    std::vector<THttpRequest> Requests() const;
    size_t RequestCount() const;
    // Connections accepted so far (including those that sent no request).
    size_t ConnectionCount() const;
    // Waits at most timeoutMs for the count of requests to reach n.
    bool WaitForRequests(size_t n, int timeoutMs) const;
    // Waits at most timeoutMs until no connection is open.
    bool WaitForIdle(int timeoutMs) const;
    void ClearRequests();
    // Paced replies: pieces that may be written so far, counted over the
    // server's life, and a bounded wait for the pieces actually written.
    void AllowPieces(size_t total);
    bool WaitPiecesWritten(size_t total, int timeoutMs) const;

private:
    void AcceptLoop();
    void Serve(int socket);
    THttpReply NextReply(const THttpRequest& request);
    bool WaitPieceAllowed();
    void PieceWritten(int socket);

    int mListenSocket = -1;
    uint16_t mPort = 0;
    bool mTls = false;
    void* mSslContext = nullptr;  // SSL_CTX
    std::string mCertificatePem;
    int mWakePipe[2] = {-1, -1};

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::deque<THttpReply> mScript;
    THandler mHandler;
    std::map<std::string, THttpReply> mRoutes;
    std::vector<THttpRequest> mRequests;
    size_t mConnections = 0;
    size_t mOpenConnections = 0;
    size_t mPiecesAllowed = 0;
    size_t mPiecesWritten = 0;
    std::atomic<bool> mStopping{false};
    std::thread mAcceptThread;
    std::vector<std::thread> mConnectionThreads;
};

}  // namespace vexortest
