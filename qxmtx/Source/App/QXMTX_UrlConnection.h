// Asynchronous URL connections on the main thread: every connection lives in
// one multi handle that Perform() drives without blocking (once per frame and
// once per controller tick); the delegate is called from inside Perform(),
// never from Start(). HTTP and HTTPS with certificates checked, redirects
// followed (an https request never to plain http), custom headers, a body,
// any method, and a time-out in seconds. The store front uses it too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qxmtx {

class IUrlConnectionDelegate {
public:
    virtual ~IUrlConnectionDelegate() = default;
    // A response header block ended (again after each redirect): the body
    // starts over.
    virtual void OnResponse(long status, const std::string& contentType) = 0;
    virtual void OnData(const char* bytes, size_t size) = 0;
    virtual void OnFinish(long status) = 0;
    virtual void OnFail(const std::string& reason) = 0;
};

struct TUrlRequest {
    std::string url;
    std::string method;  // "" or "GET", "POST", "PUT"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hasBody = false;
    long timeoutSeconds = 40;
};

class CUrlConnection {
public:
    // Null when the request cannot start: a header name or value with CR or
    // LF, an unparsable URL or a scheme other than http and https. The
    // delegate is not owned and must outlive the connection.
    static std::unique_ptr<CUrlConnection> Start(const TUrlRequest& request, IUrlConnectionDelegate* delegate);
    ~CUrlConnection();  // cancels: the delegate hears nothing more
    CUrlConnection(const CUrlConnection&) = delete;
    CUrlConnection& operator=(const CUrlConnection&) = delete;

    struct TImpl;

private:
    explicit CUrlConnection(TImpl* impl) : mImpl(impl) {}
    TImpl* mImpl;
};

namespace urlconnections {
// Runs every connection as far as it goes without blocking and reports the
// ended ones.
void Perform();
// Waits at most timeoutMs for socket activity (tests and tools only).
void Wait(int timeoutMs);
size_t ActiveCount();
}  // namespace urlconnections

namespace host {
// A file of trusted certificates used instead of the system's; "" restores
// the system's store.
void SetCaFile(const std::string& path);
}  // namespace host

}  // namespace qxmtx
