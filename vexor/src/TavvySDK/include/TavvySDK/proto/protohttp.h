// Non-blocking HTTP/1.1 client over the SSL client (plain TCP or SSL 3.0):
// one request at a time (several when pipelining is on), keep-alive,
// redirections, chunked bodies both ways, header and URL helpers. Start a
// request, call ProtoHttpUpdate regularly and read the body with
// ProtoHttpRecv or ProtoHttpRecvAll while polling ProtoHttpStatus. A client
// belongs to its owner's thread.
//
// States ('done', 'data'): 0 idle, 1 connecting, 2 sending, 3 waiting for the
// response, 4 receiving the header, 5 receiving the body, 6 done, 7 failed.
// Responses whose Content-Length or chunk sizes are not plain non-negative
// 31-bit numbers fail, as do Content-Length fields that disagree, header or
// chunk lines with a lone CR, LF or a zero byte, and chunks not closed by
// CR LF. A body of known length ends at that length; bytes behind it are the
// next pipelined response or, with none due, close the connection.
//
// Redirections: Location is resolved against the request as RFC 3986 says;
// one with a control character or blank, userinfo, another scheme than http
// or https, or one from https to http fails the request and nothing is sent.
// A redirection to another host or port drops the Cookie and Authorization
// lines of the appended header.
//
// Time-outs: 'time' (ms, default 30000) ends a request when no byte moved
// for that long; 'tmax' (ms, default 60000) ends it that long after the
// caller started it, redirections included. Either fails it with 'time' 1.
#pragma once

#include <cstdint>

struct ProtoHttpRefT;

enum ProtoHttpRequestTypeE : int32_t {
    PROTOHTTP_REQUESTTYPE_HEAD = 0,
    PROTOHTTP_REQUESTTYPE_GET,
    PROTOHTTP_REQUESTTYPE_POST,
    PROTOHTTP_REQUESTTYPE_PUT,
    PROTOHTTP_REQUESTTYPE_DELETE,
    PROTOHTTP_NUMREQUESTTYPES
};

// ProtoHttpRecv results besides a count.
constexpr int32_t PROTOHTTP_RECVDONE = -1;
constexpr int32_t PROTOHTTP_RECVFAIL = -2;
constexpr int32_t PROTOHTTP_RECVWAIT = -3;
constexpr int32_t PROTOHTTP_RECVHEAD = -4;
constexpr int32_t PROTOHTTP_RECVBUFF = -5;

// Writes extra header lines at `header` (at most `space` bytes, terminated);
// the newer form stops the request with a negative result.
using ProtoHttpCustomHeaderCbT = int32_t (*)(ProtoHttpRefT* ref, char* header, uint32_t space, const char* data,
                                             uint32_t length, void* userRef);
using ProtoHttpReceiveHeaderCbT = int32_t (*)(ProtoHttpRefT* ref, const char* header, uint32_t length,
                                              void* userRef);

// Sizes below 4096 become 4096. Null when an allocation fails.
ProtoHttpRefT* ProtoHttpCreate(int32_t bufferSize);
void ProtoHttpDestroy(ProtoHttpRefT* ref);
void ProtoHttpCallback(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCbT customHeader, void* userRef);
void ProtoHttpCallback2(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCbT customHeader,
                        ProtoHttpReceiveHeaderCbT receiveHeader, void* userRef);
void ProtoHttpCallback3(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCbT customHeader,
                        ProtoHttpReceiveHeaderCbT receiveHeader, void* userRef);

// 0, or the negative result of the custom-header callback (nothing sent).
// With pipelining on, a GET with a URL is only queued; a null URL sends the queue.
int32_t ProtoHttpGet(ProtoHttpRefT* ref, const char* url, uint32_t headOnly);
// Body bytes placed behind the header (the rest goes with ProtoHttpSend);
// data with length <= 0 is a text; null data announces a chunked body.
int32_t ProtoHttpPost(ProtoHttpRefT* ref, const char* url, const char* data, int32_t length, uint32_t put);
int32_t ProtoHttpDelete(ProtoHttpRefT* ref, const char* url);
int32_t ProtoHttpRequest(ProtoHttpRefT* ref, const char* url, const char* data, int32_t length,
                         ProtoHttpRequestTypeE type);
// Bytes taken, 0 when not yet time, -1 past sending. Chunked: length <= 0 ends the body.
int32_t ProtoHttpSend(ProtoHttpRefT* ref, const char* data, int32_t length);
// A count; 0 fewer than `minimum` ready; PROTOHTTP_RECV* otherwise.
int32_t ProtoHttpRecv(ProtoHttpRefT* ref, char* buffer, int32_t minimum, int32_t maximum);
// The body length when complete (zero-terminated), 0 while incomplete,
// PROTOHTTP_RECVBUFF when the buffer is too small, or a ProtoHttpRecv failure.
int32_t ProtoHttpRecvAll(ProtoHttpRefT* ref, char* buffer, int32_t size);
void ProtoHttpAbort(ProtoHttpRefT* ref);
void ProtoHttpUpdate(ProtoHttpRefT* ref);
int32_t ProtoHttpControl(ProtoHttpRefT* ref, int32_t selector, int32_t value, int32_t value2, void* pointer);
int32_t ProtoHttpStatus(ProtoHttpRefT* ref, int32_t selector, void* buffer, int32_t size);
int32_t ProtoHttpCheckKeepAlive(ProtoHttpRefT* ref, const char* url);

// Header text helpers. The value of field `name`: 0 when copied, -1 when
// absent or too long; with a null buffer the size it needs.
int32_t ProtoHttpGetHeaderValue(ProtoHttpRefT* ref, const char* header, const char* name, char* buffer,
                                int32_t size, const char** next);
int32_t ProtoHttpGetNextHeader(ProtoHttpRefT* ref, const char* header, char* name, int32_t nameSize, char* value,
                               int32_t valueSize, const char** next);
// Splits a URL; gives the rest (path and query).
const char* ProtoHttpUrlParse(const char* url, char* scheme, int32_t schemeSize, char* host, int32_t hostSize,
                              int32_t* port, int32_t* secure);
int32_t ProtoHttpUrlEncodeIntParm(char* buffer, int32_t size, const char* prefix, int32_t value);
int32_t ProtoHttpUrlEncodeStrParm(char* buffer, int32_t size, const char* prefix, const char* value);

int32_t ProtoHttpSetCACert(const uint8_t* data, int32_t length);
void ProtoHttpClrCACerts();
