// The connectivity test fetch: one blocking HTTP or HTTPS GET through libcurl.
#include "tavvysock/tavvynetpriv.h"

#include <mutex>

#include <curl/curl.h>

namespace {

// libcurl treats any count other than the full size as a write error and aborts the transfer.
size_t DiscardBody(char* /*data*/, size_t size, size_t count, void* /*ref*/) {
    return size * count;
}

}  // namespace

void _SocketFetchInit() {
    // Guards the global setup across repeated SocketCreate calls in one process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int32_t _SocketFetchTestPage(const char* url, int32_t timeoutMs) {
    CURL* handle = curl_easy_init();
    if (handle == nullptr)
        return -1;
    curl_easy_setopt(handle, CURLOPT_URL, url);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a threaded process.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 4096L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    // An HTTP error such as 404 still gives 0, as only transfer failures count.
    return result == CURLE_OK ? 0 : -1;
}
