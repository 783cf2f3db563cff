// Platform helpers of the socket layer, private to the library.
#pragma once

#include <cstdint>

// Blocking name resolution with getaddrinfo (IPv4, stream, TCP); 0 on success.
int32_t _SocketResolvePlatform(const char* name, uint32_t* hostAddr);
// First IPv4 interface that is up and not a loopback, host order; 0 when none.
uint32_t _SocketFindLocalAddr();
// One-time set-up of the HTTP client behind the connectivity test fetch.
void _SocketFetchInit();
// Blocking GET of the test page; the body is discarded. 0 when fetched.
int32_t _SocketFetchTestPage(const char* url, int32_t timeoutMs);
