#include "QXMTX_UrlConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qxmtx {

struct CUrlConnection::TImpl {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    IUrlConnectionDelegate* delegate = nullptr;
    std::string body;
    long status = 0;
    std::string contentType;
    bool inHeaders = false;
};

namespace {

struct TMulti {
    CURLM* multi = nullptr;
    std::vector<CUrlConnection::TImpl*> live;
    std::string caFile;
};

TMulti& Multi() {
    static TMulti state;
    if (state.multi == nullptr) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        state.multi = curl_multi_init();
    }
    return state;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<CUrlConnection::TImpl*>(user);
    const size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    if (line.rfind("HTTP/", 0) == 0) {
        impl->inHeaders = true;
        impl->contentType.clear();
        const size_t space = line.find(' ');
        impl->status = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    } else if (line.empty()) {
        if (impl->inHeaders && impl->delegate != nullptr) {
            impl->inHeaders = false;
            impl->delegate->OnResponse(impl->status, impl->contentType);
        }
    } else {
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "content-type") {
                size_t start = colon + 1;
                while (start < line.size() && line[start] == ' ') {
                    ++start;
                }
                // The MIME type alone, without parameters.
                const size_t end = line.find(';', start);
                impl->contentType = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
                while (!impl->contentType.empty() && impl->contentType.back() == ' ') {
                    impl->contentType.pop_back();
                }
            }
        }
    }
    return length;
}

size_t OnBodyData(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<CUrlConnection::TImpl*>(user);
    if (impl->delegate != nullptr) {
        impl->delegate->OnData(data, size * count);
    }
    return size * count;
}

void Release(CUrlConnection::TImpl* impl) {
    TMulti& state = Multi();
    state.live.erase(std::remove(state.live.begin(), state.live.end(), impl), state.live.end());
    if (impl->easy != nullptr) {
        curl_multi_remove_handle(state.multi, impl->easy);
        curl_easy_cleanup(impl->easy);
    }
    curl_slist_free_all(impl->headerList);
    delete impl;
}

}  // namespace

std::unique_ptr<CUrlConnection> CUrlConnection::Start(const TUrlRequest& request, IUrlConnectionDelegate* delegate) {
    for (const auto& header : request.headers) {
        if (HasLineBreak(header.first) || HasLineBreak(header.second) || header.first.empty() ||
            header.first.find(':') != std::string::npos) {
            return nullptr;
        }
    }
    if (HasLineBreak(request.method)) {
        return nullptr;
    }
    const bool secure = request.url.rfind("https://", 0) == 0;
    if (!secure && request.url.rfind("http://", 0) != 0) {
        return nullptr;
    }
    CURLU* parsed = curl_url();
    const bool parsable = curl_url_set(parsed, CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(parsed);
    if (!parsable) {
        return nullptr;
    }
    TMulti& state = Multi();
    auto* impl = new TImpl;
    impl->delegate = delegate;
    impl->easy = curl_easy_init();
    CURL* easy = impl->easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!state.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, state.caFile.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, impl);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, impl);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, impl);
    // No "Expect: 100-continue" round trip; every header as given.
    impl->headerList = curl_slist_append(impl->headerList, "Expect:");
    for (const auto& header : request.headers) {
        const std::string line = header.first + ": " + header.second;
        impl->headerList = curl_slist_append(impl->headerList, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, impl->headerList);
    const std::string& method = request.method;
    if (method == "POST" || request.hasBody) {
        impl->body = request.body;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, impl->body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(impl->body.size()));
        if (!method.empty() && method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (!method.empty() && method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (curl_multi_add_handle(state.multi, easy) != CURLM_OK) {
        Release(impl);
        return nullptr;
    }
    state.live.push_back(impl);
    return std::unique_ptr<CUrlConnection>(new CUrlConnection(impl));
}

CUrlConnection::~CUrlConnection() { Release(mImpl); }

namespace urlconnections {

void Perform() {
    TMulti& state = Multi();
    if (state.live.empty()) {
        return;
    }
    int running = 0;
    curl_multi_perform(state.multi, &running);
    // Collect first: a delegate may end any connection while we report.
    std::vector<std::pair<CURL*, CURLcode>> ended;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(state.multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            ended.emplace_back(message->easy_handle, message->data.result);
        }
    }
    for (const auto& done : ended) {
        CUrlConnection::TImpl* impl = nullptr;
        for (CUrlConnection::TImpl* candidate : state.live) {
            if (candidate->easy == done.first) {
                impl = candidate;
                break;
            }
        }
        if (impl == nullptr || impl->delegate == nullptr) {
            continue;
        }
        IUrlConnectionDelegate* delegate = impl->delegate;
        impl->delegate = nullptr;  // exactly one end report
        if (done.second == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(impl->easy, CURLINFO_RESPONSE_CODE, &status);
            delegate->OnFinish(status);
        } else {
            delegate->OnFail(curl_easy_strerror(done.second));
        }
    }
}

void Wait(int timeoutMs) {
    TMulti& state = Multi();
    if (state.live.empty()) {
        return;
    }
    int ready = 0;
    curl_multi_poll(state.multi, nullptr, 0, timeoutMs, &ready);
}

size_t ActiveCount() { return Multi().live.size(); }

}  // namespace urlconnections

namespace host {
void SetCaFile(const std::string& path) { Multi().caFile = path; }
}  // namespace host

}  // namespace qxmtx
