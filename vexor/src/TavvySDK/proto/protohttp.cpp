#include "TavvySDK/proto/protohttp.h"

#include <cctype>
#include <cstring>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protossl.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"

namespace {

constexpr int32_t kHttpTag = TavvyFourCC("phtp");
constexpr int32_t kHttpMinBuffer = 4096;
constexpr int32_t kHttpHeaderText = 1024;
constexpr int32_t kHttpHostText = 256;
constexpr int32_t kHttpFieldValue = 128;

const char* const _ProtoHttp_strRequestNames[PROTOHTTP_NUMREQUESTTYPES] = {"HEAD", "GET", "POST", "PUT", "DELETE"};

enum HttpStateE : int32_t {
    ST_IDLE = 0,
    ST_CONN,
    ST_SEND,
    ST_RESP,
    ST_HEAD,
    ST_BODY,
    ST_DONE,
    ST_FAIL
};

}  // namespace

struct ProtoHttpRefT {
    ProtoSSLRefT* ssl;
    ProtoHttpCustomHeaderCbT customHeaderCb;
    ProtoHttpCustomHeaderCbT customHeaderCb2;
    ProtoHttpReceiveHeaderCbT receiveHeaderCb;
    ProtoHttpReceiveHeaderCbT receiveHeaderCb2;
    void* callbackRef;
    int32_t memGroup;
    void* memGroupData;

    int32_t requestType;
    int32_t port;
    int32_t secure;
    int32_t state;
    int32_t statusCode;
    int32_t lastModified;
    int32_t postSize;
    int32_t headerLength;
    int32_t bodySize;
    int32_t bodyDelivered;
    int32_t recvAllCount;
    int32_t lastRecvResult;
    char* buffer;
    int32_t bufferSize;
    int32_t offset;
    int32_t fill;
    int32_t bodyReceived;
    int32_t chunkRemaining;
    int32_t requestHeaderEnd;
    int32_t redirectCount;
    int32_t redirectMax;
    int32_t timeout;
    uint32_t deadline;
    // The longest a request may take from its start to its end, redirections
    // and retries included, however steadily the server sends ('tmax', ms).
    int32_t requestLimit;
    uint32_t requestDeadline;
    int32_t keepAliveCount;
    int32_t keepAliveSetting;

    char receivedHeader[kHttpHeaderText];
    char requestHeader[kHttpHeaderText];
    char appendHeader[kHttpHeaderText];
    char host[kHttpHostText];
    // Path and query of the last request: the base of relative redirections.
    char requestTarget[kHttpHeaderText];

    uint8_t timedOut;
    uint8_t chunked;
    uint8_t headOnly;
    uint8_t closeAfterResponse;
    uint8_t connectionOpen;
    uint8_t verbosity;
    uint8_t headerCheck;
    uint8_t http10;
    uint8_t compactNeeded;
    uint8_t infoHeaderWaiting;
    uint8_t newConnection;
    uint8_t pipelining;
    uint8_t nextResponseWanted;
    uint8_t pipelinedCount;
    uint8_t pipelinedLost;
    // The request went out on a connection kept from an earlier one: a
    // GET or HEAD failing before any response byte is retried once.
    uint8_t reusedConnection;
    // A redirection left the host and port of the caller's request: the
    // appended header's credentials stay behind.
    uint8_t crossOrigin;
    // The server closed during a chunked body: what is buffered must hold its end.
    uint8_t serverClosed;
    char originHost[kHttpHostText];
    int32_t originPort;
};

namespace {

bool HttpIsBlank(char c) {
    return static_cast<unsigned char>(c) < 33 && c != 0;
}

// First position of `pattern` within [data, data + size), or -1.
int32_t HttpFind(const char* data, int32_t size, const char* pattern) {
    const int32_t length = static_cast<int32_t>(std::strlen(pattern));
    for (int32_t index = 0; index + length <= size; ++index)
        if (std::memcmp(data + index, pattern, static_cast<size_t>(length)) == 0)
            return index;
    return -1;
}

const char* _ProtoHttpParseUrl(const char* url, char* scheme, int32_t schemeSize, char* host, int32_t hostSize,
                               int32_t* port, int32_t* secure) {
    if (schemeSize > 0)
        scheme[0] = 0;
    if (hostSize > 0)
        host[0] = 0;
    while (*url != 0 && static_cast<unsigned char>(*url) < 33)
        ++url;
    int32_t letters = 0;
    while (url[letters] >= 'a' && url[letters] <= 'z')
        ++letters;
    if (letters > 0 && url[letters] == ':' && letters < schemeSize) {
        tv_strsubzcpy(scheme, schemeSize, url, letters);
        url += letters + 1;
    }
    *secure = schemeSize > 0 && tv_stricmp(scheme, "https") == 0 ? 1 : 0;
    while (HttpIsBlank(*url))
        ++url;
    if (url[0] == '/' && url[1] == '/')
        url += 2;
    int32_t hostLength = 0;
    while (url[hostLength] != 0 && static_cast<unsigned char>(url[hostLength]) >= 33 && url[hostLength] != '/' &&
           url[hostLength] != '?' && url[hostLength] != ':')
        ++hostLength;
    tv_strsubzcpy(host, hostSize, url, hostLength);
    url += hostLength;
    int32_t value = 0;
    if (*url == ':') {
        ++url;
        while (*url >= '0' && *url <= '9') {
            if (value <= 65535)
                value = value * 10 + (*url - '0');
            ++url;
        }
        if (value > 65535)
            value = 0;
    }
    if (value == 0)
        value = *secure ? 443 : 80;
    *port = value;
    while (HttpIsBlank(*url))
        ++url;
    return url;
}

void _ProtoHttpClose(ProtoHttpRefT* ref, const char* /*reason*/) {
    if (ProtoSSLStat(ref->ssl, TavvyFourCC("stat"), nullptr, 0) >= 0)
        ProtoSSLDisconnect(ref->ssl);
    ref->closeAfterResponse = 0;
    ref->connectionOpen = 0;
}

void _ProtoHttpReset(ProtoHttpRefT* ref) {
    ref->receivedHeader[0] = 0;
    ref->requestHeader[0] = 0;
    ref->state = ST_IDLE;
    ref->statusCode = -1;
    ref->lastModified = 0;
    ref->headerLength = 0;
    ref->bodySize = 0;
    ref->bodyDelivered = 0;
    ref->recvAllCount = 0;
    ref->offset = 0;
    ref->fill = 0;
    ref->chunkRemaining = 0;
    ref->timedOut = 0;
    ref->chunked = 0;
    ref->headOnly = 0;
    ref->nextResponseWanted = 0;
    ref->pipelinedLost = 0;
    ref->serverClosed = 0;
}

void HttpFail(ProtoHttpRefT* ref) {
    ref->state = ST_FAIL;
}

void HttpRenewDeadline(ProtoHttpRefT* ref) {
    ref->deadline = NetTick() + static_cast<uint32_t>(ref->timeout);
}

// Starts both clocks of a request the caller begins (not of a redirection).
void HttpStartDeadlines(ProtoHttpRefT* ref) {
    HttpRenewDeadline(ref);
    ref->requestDeadline = NetTick() + static_cast<uint32_t>(ref->requestLimit);
}

// True for appended-header lines that carry credentials.
bool HttpIsCredentialLine(const char* line, int32_t length) {
    return (length >= 7 && tv_strnicmp(line, "Cookie:", 7) == 0) ||
           (length >= 14 && tv_strnicmp(line, "Authorization:", 14) == 0);
}

// Appends the appended header at `out` within `space`; across origins the
// credential lines are left out. Gives the bytes written, or -1 when the
// text does not fit whole.
int32_t HttpWriteAppendHeader(ProtoHttpRefT* ref, char* out, int32_t space) {
    int32_t written = 0;
    const char* line = ref->appendHeader;
    while (*line != 0) {
        const char* end = std::strchr(line, '\n');
        int32_t length = end != nullptr ? static_cast<int32_t>(end - line) + 1 : static_cast<int32_t>(std::strlen(line));
        if (!(ref->crossOrigin && HttpIsCredentialLine(line, length))) {
            if (written + length >= space)
                return -1;
            std::memcpy(out + written, line, static_cast<size_t>(length));
            written += length;
        }
        line += length;
    }
    out[written] = 0;
    return written;
}

int32_t _ProtoHttpFormatRequestHeader(ProtoHttpRefT* ref, const char* path, const char* data, int32_t dataLength) {
    char* header = ref->buffer + ref->fill;
    const int32_t space = ref->bufferSize - ref->fill;
    if (space <= 0)
        return -1;
    header[0] = 0;
    if (ref->fill > 0)
        ++ref->pipelinedCount;
    int32_t length = 0;
    char line[kHttpHeaderText + 64];
    auto add = [&](const char* text) {
        const int32_t textLength = static_cast<int32_t>(std::strlen(text));
        if (length + textLength < space) {
            std::memcpy(header + length, text, static_cast<size_t>(textLength) + 1);
            length += textLength;
        }
    };
    if (tv_snzprintf(line, sizeof(line), "%s %s HTTP/1.1\r\n", _ProtoHttp_strRequestNames[ref->requestType],
                     *path != 0 ? path : "/") > 0)
        add(line);
    tv_strnzcpy(ref->requestTarget, *path != 0 ? path : "/", sizeof(ref->requestTarget));
    if (tv_snzprintf(line, sizeof(line), "Host: %s:%d\r\n", ref->host, ref->port) > 0)
        add(line);
    if (ref->postSize == -1)
        add("Transfer-Encoding: chunked\r\n");
    else if (tv_snzprintf(line, sizeof(line), "Content-Length: %d\r\n", ref->postSize) > 0)
        add(line);
    if (ref->keepAliveCount == 0)
        add("Connection: Close\r\n");
    if (tv_stristr(ref->appendHeader, "User-Agent:") == nullptr &&
        tv_snzprintf(line, sizeof(line), "User-Agent: ProtoHttp %d.%d/TV %d.%d.%d.%d\r\n", 1, 3, 7, 7, 0, 0) > 0)
        add(line);
    if (ref->appendHeader[0] != 0) {
        int32_t appended = HttpWriteAppendHeader(ref, header + length, space - length);
        if (appended > 0)
            length += appended;
    } else {
        add("Accept: */*\r\n");
    }
    const uint32_t left = static_cast<uint32_t>(space - length);
    if (ref->customHeaderCb2 != nullptr) {
        int32_t result = ref->customHeaderCb2(ref, header + length, left, data, static_cast<uint32_t>(dataLength),
                                              ref->callbackRef);
        if (result < 0)
            return result;
        header[space - 1] = 0;
        length += static_cast<int32_t>(std::strlen(header + length));
    } else if (ref->customHeaderCb != nullptr) {
        ref->customHeaderCb(ref, header + length, left, data, static_cast<uint32_t>(dataLength), ref->callbackRef);
        header[space - 1] = 0;
        length += static_cast<int32_t>(std::strlen(header + length));
    }
    add("\r\n");
    tv_strsubzcpy(ref->requestHeader, sizeof(ref->requestHeader), header, length);
    ref->fill += length;
    ref->requestHeaderEnd = ref->fill;
    return 0;
}

// Gives the body bytes placed behind the header, or a negative callback result.
int32_t _ProtoHttpFormatRequest(ProtoHttpRefT* ref, const char* url, const char* data, int32_t dataLength,
                                int32_t type) {
    const int32_t startState = ref->state;
    ref->requestType = type;
    if (ref->state != ST_IDLE)
        _ProtoHttpReset(ref);
    if (ref->fill == 0)
        ref->newConnection = 0;
    char scheme[8];
    char host[kHttpHostText];
    int32_t port;
    int32_t secure;
    const char* path = _ProtoHttpParseUrl(url, scheme, sizeof(scheme), host, sizeof(host), &port, &secure);
    if (secure != ref->secure || tv_stricmp(host, ref->host) != 0 || port != ref->port) {
        ref->keepAliveCount = ref->keepAliveSetting;
        tv_strnzcpy(ref->host, host, sizeof(ref->host));
        ref->port = port;
        ref->secure = secure;
        ref->newConnection = 1;
    } else if (ProtoSSLStat(ref->ssl, TavvyFourCC("stat"), nullptr, 0) < 0 ||
               (startState != ST_IDLE && startState != ST_DONE)) {
        ref->newConnection = 1;
    }
    int32_t result = _ProtoHttpFormatRequestHeader(ref, path, data, dataLength);
    if (result < 0)
        return result;
    int32_t placed = 0;
    if (data != nullptr && dataLength > 0) {
        const int32_t space = ref->bufferSize - ref->fill;
        placed = dataLength < space ? dataLength : space;
        std::memcpy(ref->buffer + ref->fill, data, static_cast<size_t>(placed));
        ref->fill += placed;
    }
    ref->headOnly = type == PROTOHTTP_REQUESTTYPE_HEAD ? 1 : 0;
    return placed;
}

void _ProtoHttpSendRequest(ProtoHttpRefT* ref) {
    if (!ref->newConnection) {
        char probe;
        if (ProtoSSLRecv(ref->ssl, &probe, 1) != 0)
            ref->newConnection = 1;
    }
    HttpRenewDeadline(ref);
    ref->reusedConnection = ref->newConnection ? 0 : 1;
    if (ref->newConnection) {
        _ProtoHttpClose(ref, "new connection");
        if (ProtoSSLConnect(ref->ssl, ref->secure, ref->host, 0, ref->port) < 0) {
            HttpFail(ref);
            return;
        }
        ref->state = ST_CONN;
    } else {
        ref->state = ST_SEND;
    }
    if (ref->keepAliveCount == 0)
        ref->closeAfterResponse = 1;
    ++ref->keepAliveCount;
    ProtoHttpUpdate(ref);
}

bool _ProtoHttpRetrySendRequest(ProtoHttpRefT* ref) {
    if (!ref->reusedConnection ||
        (ref->requestType != PROTOHTTP_REQUESTTYPE_GET && ref->requestType != PROTOHTTP_REQUESTTYPE_HEAD))
        return false;
    _ProtoHttpClose(ref, "retry");
    ref->offset = 0;
    ref->fill = ref->requestHeaderEnd;
    ref->keepAliveCount = 1;
    ref->reusedConnection = 0;
    ref->newConnection = 1;
    if (ProtoSSLConnect(ref->ssl, ref->secure, ref->host, 0, ref->port) < 0)
        return false;
    HttpRenewDeadline(ref);
    ref->state = ST_CONN;
    return true;
}

// Start of the value of field `name` in a header text (the line feed before
// the name keeps the status line from matching), or null.
const char* _ProtoHttpFindHeaderFieldValue(const char* header, const char* name) {
    const int32_t nameLength = static_cast<int32_t>(std::strlen(name));
    for (const char* line = std::strchr(header, '\n'); line != nullptr; line = std::strchr(line + 1, '\n')) {
        if (tv_strnicmp(line + 1, name, static_cast<uint32_t>(nameLength)) == 0 && line[1 + nameLength] == ':') {
            const char* value = line + 2 + nameLength;
            while (*value == ' ' || *value == '\t')
                ++value;
            return value;
        }
    }
    return nullptr;
}

// Copies a field value with its folded continuation lines unfolded. 0 when
// copied, -1 when it does not fit (buffer emptied); without a buffer the
// size it needs. `end` receives where the value stops.
int32_t _ProtoHttpGetHeaderFieldValue(const char* value, char* buffer, int32_t size, const char** end) {
    int32_t length = 0;
    const char* position = value;
    for (;;) {
        if (*position == 0)
            break;
        if (position[0] == '\r' && position[1] == '\n') {
            if (position[2] == ' ' || position[2] == '\t') {
                position += 2;
                while (*position == ' ' || *position == '\t')
                    ++position;
                continue;
            }
            break;
        }
        if (buffer != nullptr && length < size - 1)
            buffer[length] = *position;
        ++length;
        ++position;
    }
    if (end != nullptr)
        *end = position;
    if (buffer == nullptr)
        return length + 1;
    if (length + 1 > size) {
        if (size > 0)
            buffer[0] = 0;
        return -1;
    }
    buffer[length] = 0;
    return 0;
}

int32_t _ProtoHttpGetHeaderFieldName(const char* line, char* name, int32_t size) {
    int32_t length = 0;
    while (line[length] != 0 && line[length] != ':' && line[length] != '\r' && line[length] != '\n')
        ++length;
    if (line[length] != ':' || length == 0 || length >= size)
        return -1;
    tv_strsubzcpy(name, size, line, length);
    return length;
}

// True when the text holds a control character, a blank or DEL: copied into
// a request line or the Host field, any of them could change the request.
bool HttpHasUnsafeUrlByte(const char* text) {
    for (; *text != 0; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c <= 32 || c == 127)
            return true;
    }
    return false;
}

// RFC 3986 section 5.2.4: `path` without its "." and ".." segments, into
// `out`. False when it does not fit.
bool HttpRemoveDotSegments(const char* path, char* out, int32_t outSize) {
    char input[2 * kHttpHeaderText];
    const int32_t length = static_cast<int32_t>(std::strlen(path));
    if (length >= static_cast<int32_t>(sizeof(input)) || outSize <= 0)
        return false;
    std::memcpy(input, path, static_cast<size_t>(length) + 1);
    int32_t position = 0;
    int32_t written = 0;
    auto dropLastSegment = [&] {
        while (written > 0 && out[written - 1] != '/')
            --written;
        if (written > 0)
            --written;
    };
    while (position < length) {
        const char* rest = input + position;
        if (std::strncmp(rest, "../", 3) == 0) {
            position += 3;
        } else if (std::strncmp(rest, "./", 2) == 0 || std::strncmp(rest, "/./", 3) == 0) {
            position += 2;
        } else if (std::strcmp(rest, "/.") == 0) {
            input[position + 1] = '/';
            position += 1;
        } else if (std::strncmp(rest, "/../", 4) == 0) {
            position += 3;
            dropLastSegment();
        } else if (std::strcmp(rest, "/..") == 0) {
            input[position + 2] = '/';
            position += 2;
            dropLastSegment();
        } else if (std::strcmp(rest, ".") == 0 || std::strcmp(rest, "..") == 0) {
            position = length;
        } else {
            int32_t end = position + 1;
            while (end < length && input[end] != '/')
                ++end;
            if (written + end - position >= outSize)
                return false;
            std::memcpy(out + written, input + position, static_cast<size_t>(end - position));
            written += end - position;
            position = end;
        }
    }
    out[written] = 0;
    return true;
}

// Resolves a Location reference against the current request as RFC 3986
// section 5.2 says (the scheme without regard to case, the fragment left
// out) into "scheme://host:port/path?query". False for a reference with a
// control character or a blank, another scheme than http or https, a scheme
// without an authority, userinfo or an IP literal in the authority, a bad
// port, or a result that does not fit.
bool HttpResolveReference(const ProtoHttpRefT* ref, const char* reference, char* out, int32_t outSize) {
    if (HttpHasUnsafeUrlByte(reference))
        return false;
    const int32_t length = static_cast<int32_t>(std::strcspn(reference, "#"));
    int32_t at = 0;
    int32_t secure = ref->secure;
    const int32_t schemeEnd = static_cast<int32_t>(std::strcspn(reference, ":/?#"));
    const bool hasScheme = schemeEnd < length && reference[schemeEnd] == ':';
    if (hasScheme) {
        if (schemeEnd == 4 && tv_strnicmp(reference, "http", 4) == 0)
            secure = 0;
        else if (schemeEnd == 5 && tv_strnicmp(reference, "https", 5) == 0)
            secure = 1;
        else
            return false;
        at = schemeEnd + 1;
    }
    char host[kHttpHostText];
    int32_t port = ref->port;
    tv_strnzcpy(host, ref->host, sizeof(host));
    const bool hasAuthority = at + 1 < length && reference[at] == '/' && reference[at + 1] == '/';
    if (hasScheme && !hasAuthority)
        return false;
    if (hasAuthority) {
        at += 2;
        int32_t authorityEnd = at;
        while (authorityEnd < length && reference[authorityEnd] != '/' && reference[authorityEnd] != '?')
            ++authorityEnd;
        int32_t hostEnd = at;
        for (; hostEnd < authorityEnd && reference[hostEnd] != ':'; ++hostEnd)
            if (reference[hostEnd] == '@' || reference[hostEnd] == '[' || reference[hostEnd] == ']')
                return false;
        if (hostEnd == at || hostEnd - at >= kHttpHostText)
            return false;
        tv_strsubzcpy(host, sizeof(host), reference + at, hostEnd - at);
        port = secure ? 443 : 80;
        if (hostEnd < authorityEnd && hostEnd + 1 < authorityEnd) {
            int32_t value = 0;
            for (int32_t index = hostEnd + 1; index < authorityEnd; ++index) {
                const char c = reference[index];
                if (c < '0' || c > '9' || value > 65535)
                    return false;
                value = value * 10 + (c - '0');
            }
            if (value == 0 || value > 65535)
                return false;
            port = value;
        }
        at = authorityEnd;
    }
    if (host[0] == 0)
        return false;  // relative to a client that has made no request
    // The reference's path and query, then the base's.
    int32_t pathEnd = at;
    while (pathEnd < length && reference[pathEnd] != '?')
        ++pathEnd;
    char path[2 * kHttpHeaderText];
    tv_strsubzcpy(path, sizeof(path), reference + at, pathEnd - at);
    const bool hasQuery = pathEnd < length;
    char query[kHttpHeaderText];
    tv_strsubzcpy(query, sizeof(query), reference + pathEnd + (hasQuery ? 1 : 0),
                  hasQuery ? length - pathEnd - 1 : 0);
    const char* baseTarget = ref->requestTarget;
    const int32_t basePathLength = static_cast<int32_t>(std::strcspn(baseTarget, "?"));
    bool useQuery = hasQuery;
    if (!hasAuthority && path[0] == 0) {
        tv_strsubzcpy(path, sizeof(path), baseTarget, basePathLength);
        if (!hasQuery && baseTarget[basePathLength] == '?') {
            tv_strnzcpy(query, baseTarget + basePathLength + 1, sizeof(query));
            useQuery = true;
        }
    } else if (!hasAuthority && path[0] != '/') {
        // Merge: the base path up to its last "/", then the reference.
        int32_t keep = basePathLength;
        while (keep > 0 && baseTarget[keep - 1] != '/')
            --keep;
        char merged[2 * kHttpHeaderText];
        if (tv_snzprintf(merged, sizeof(merged), "%s%.*s%s", keep == 0 ? "/" : "", static_cast<int>(keep),
                         baseTarget, path) <= 0)
            return false;
        tv_strnzcpy(path, merged, sizeof(path));
    }
    char clean[kHttpHeaderText];
    if (!HttpRemoveDotSegments(path, clean, sizeof(clean)))
        return false;
    return tv_snzprintf(out, outSize, "%s://%s:%d%s%s%s", secure ? "https" : "http", host, port,
                        clean[0] != 0 ? clean : "/", useQuery ? "?" : "", useQuery ? query : "") > 0;
}

// The Location field resolved against the current request; 0, -1 when it is
// absent, unsafe or too long; with a null buffer and size 0 the size needed.
int32_t _ProtoHttpGetLocationHeader(ProtoHttpRefT* ref, const char* header, char* buffer, int32_t size) {
    if (buffer != nullptr && size > 0)
        buffer[0] = 0;
    const char* value = _ProtoHttpFindHeaderFieldValue(header, "location");
    if (value == nullptr)
        return -1;
    char reference[kHttpHeaderText];
    if (_ProtoHttpGetHeaderFieldValue(value, reference, sizeof(reference), nullptr) != 0)
        return -1;
    int32_t length = static_cast<int32_t>(std::strlen(reference));
    while (length > 0 && (reference[length - 1] == ' ' || reference[length - 1] == '\t'))
        reference[--length] = 0;
    char resolved[kHttpHeaderText];
    if (!HttpResolveReference(ref, reference, resolved, sizeof(resolved)))
        return -1;
    const int32_t needed = static_cast<int32_t>(std::strlen(resolved)) + 1;
    if (buffer == nullptr)
        return size == 0 ? needed : -1;
    if (needed > size)
        return -1;
    std::memcpy(buffer, resolved, static_cast<size_t>(needed));
    return 0;
}

void _ProtoHttpCompactBuffer(ProtoHttpRefT* ref) {
    const int32_t waiting = ref->fill - ref->offset;
    if (ref->offset > 0 && waiting > 0)
        std::memmove(ref->buffer, ref->buffer + ref->offset, static_cast<size_t>(waiting));
    ref->fill = waiting > 0 ? waiting : 0;
    ref->offset = 0;
    ref->compactNeeded = 0;
}

// True when every line of the text ends with CR LF and no zero byte comes
// before its end: a lone CR or LF could make one field two here and one in
// another reader.
bool HttpLinesWellFormed(const char* data, int32_t size) {
    for (int32_t index = 0; index < size; ++index) {
        const char c = data[index];
        if (c == 0 || (c == '\r' && (index + 1 >= size || data[index + 1] != '\n')) ||
            (c == '\n' && (index == 0 || data[index - 1] != '\r')))
            return false;
    }
    return true;
}

// A whole decimal number within 31 bits, optionally surrounded by blanks.
bool HttpParseLength(const char* text, int32_t* value) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    int64_t number = 0;
    while (*text >= '0' && *text <= '9') {
        number = number * 10 + (*text - '0');
        if (number > 0x7FFFFFFF)
            return false;
        ++text;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text != 0)
        return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// 1 parsed, 0 incomplete, -1 the response fails.
int32_t _ProtoHttpParseHeader(ProtoHttpRefT* ref) {
    const int32_t end = HttpFind(ref->buffer, ref->fill, "\r\n\r\n");
    if (end < 0)
        return 0;
    if (!HttpLinesWellFormed(ref->buffer, end + 2))
        return -1;
    ref->headerLength = end + 4;
    ref->buffer[end + 2] = 0;
    ref->buffer[end + 3] = 0;
    const char* header = ref->buffer;
    if (ref->headerCheck && std::strncmp(header, "HTTP", 4) != 0)
        return -1;
    ref->http10 = std::strncmp(header, "HTTP/1.0", 8) == 0 ? 1 : 0;
    const char* status = header;
    while (*status != 0 && !HttpIsBlank(*status))
        ++status;
    while (*status == ' ' || *status == '\t')
        ++status;
    int32_t code = 0;
    for (int32_t digits = 0; *status >= '0' && *status <= '9' && digits < 4; ++digits, ++status)
        code = code * 10 + (*status - '0');
    ref->statusCode = code;

    char value[kHttpFieldValue];
    auto field = [&](const char* name) {
        const char* start = _ProtoHttpFindHeaderFieldValue(header, name);
        return start != nullptr && _ProtoHttpGetHeaderFieldValue(start, value, sizeof(value), nullptr) == 0;
    };
    ref->chunked = 0;
    ref->bodySize = -1;
    // Every Content-Length field names the same number; one too long to read
    // fails rather than passing for absent.
    for (const char* start = _ProtoHttpFindHeaderFieldValue(header, "content-length"); start != nullptr;
         start = _ProtoHttpFindHeaderFieldValue(start, "content-length")) {
        int32_t length;
        if (_ProtoHttpGetHeaderFieldValue(start, value, sizeof(value), nullptr) != 0 ||
            !HttpParseLength(value, &length) || (ref->bodySize >= 0 && length != ref->bodySize))
            return -1;
        ref->bodySize = length;
    }
    ref->lastModified = field("last-modified") ? static_cast<int32_t>(tv_strtotime(value)) : 0;
    if (field("transfer-encoding") && tv_stricmp(value, "chunked") == 0) {
        ref->chunked = 1;
        ref->bodySize = -1;
    }
    if (!ref->closeAfterResponse && field("connection") && tv_stricmp(value, "close") == 0) {
        ref->closeAfterResponse = 1;
        if (ref->pipelinedCount > 0) {
            ref->pipelinedCount = 0;
            ref->pipelinedLost = 1;
        }
    }
    ref->infoHeaderWaiting = code / 100 == 1 ? 1 : 0;
    tv_strnzcpy(ref->receivedHeader, header, sizeof(ref->receivedHeader));
    const uint32_t textLength = static_cast<uint32_t>(std::strlen(header));
    if (ref->receiveHeaderCb2 != nullptr)
        ref->receiveHeaderCb2(ref, header, textLength, ref->callbackRef);
    else if (ref->receiveHeaderCb != nullptr)
        ref->receiveHeaderCb(ref, header, textLength, ref->callbackRef);
    ref->offset = ref->headerLength;
    ref->bodyReceived = ref->fill - ref->headerLength;
    return 1;
}

// Drops the informational header; what followed it stays for the real one.
void _ProtoHttpProcessInfoHeader(ProtoHttpRefT* ref) {
    ref->offset = ref->headerLength;
    _ProtoHttpCompactBuffer(ref);
    ref->headerLength = 0;
    ref->bodyReceived = 0;
    ref->state = ST_HEAD;
}

// True when the response is delivered as it is.
bool _ProtoHttpProcessRedirect(ProtoHttpRefT* ref) {
    const int32_t code = ref->statusCode;
    if (code == 300 || code == 304)
        return true;
    int32_t type = ref->requestType;
    if (type == PROTOHTTP_REQUESTTYPE_POST) {
        if (code == 307)
            return true;
        type = PROTOHTTP_REQUESTTYPE_GET;
    }
    if (++ref->redirectCount > ref->redirectMax) {
        HttpFail(ref);
        return false;
    }
    char location[kHttpHeaderText];
    if (_ProtoHttpGetLocationHeader(ref, ref->buffer, location, sizeof(location)) != 0) {
        HttpFail(ref);
        return false;
    }
    char scheme[8];
    char host[kHttpHostText];
    int32_t port;
    int32_t secure;
    _ProtoHttpParseUrl(location, scheme, sizeof(scheme), host, sizeof(host), &port, &secure);
    if (ref->secure && !secure) {
        HttpFail(ref);
        return false;
    }
    if (tv_stricmp(host, ref->originHost) != 0 || port != ref->originPort)
        ref->crossOrigin = 1;
    if (ref->closeAfterResponse)
        _ProtoHttpClose(ref, "server request");
    ref->pipelinedCount = 0;
    ref->pipelinedLost = 0;
    ref->postSize = 0;
    ref->state = ST_DONE;
    ref->offset = 0;
    ref->fill = 0;
    if (_ProtoHttpFormatRequest(ref, location, nullptr, 0, type) < 0) {
        HttpFail(ref);
        return false;
    }
    _ProtoHttpSendRequest(ref);
    return false;
}

// Next state after a complete header.
void HttpAfterHeader(ProtoHttpRefT* ref) {
    if (ref->http10 && ref->bodySize == 0 && ref->bodyReceived > 0)
        ref->bodySize = -1;
    if (ref->infoHeaderWaiting) {
        _ProtoHttpProcessInfoHeader(ref);
        return;
    }
    ref->state = ref->headOnly || (ref->bodySize >= 0 && ref->bodyReceived >= ref->bodySize) ? ST_DONE : ST_BODY;
    if (ref->statusCode / 100 == 3)
        _ProtoHttpProcessRedirect(ref);
}

// A read of the SSL client; its orderly end (-1) counts as a failure once
// the connection has failed, so that a body read until the close is never
// taken whole when it was cut.
int32_t HttpRecv(ProtoHttpRefT* ref, char* buffer, int32_t size) {
    const int32_t got = ProtoSSLRecv(ref->ssl, buffer, size);
    if (got == -1 && ProtoSSLStat(ref->ssl, TavvyFourCC("fail"), nullptr, 0) != 0)
        return -2;
    return got;
}

void HttpUpdateHeader(ProtoHttpRefT* ref) {
    for (;;) {
        if (ref->fill < ref->bufferSize) {
            int32_t got = HttpRecv(ref, ref->buffer + ref->fill, ref->bufferSize - ref->fill);
            ref->lastRecvResult = got;
            if (got > 0) {
                ref->fill += got;
                HttpRenewDeadline(ref);
            } else if (got < -1 || (got == -1 && ref->fill <= 4)) {
                HttpFail(ref);
                return;
            }
        }
        if (ref->fill <= 4)
            return;
        int32_t parsed = _ProtoHttpParseHeader(ref);
        if (parsed < 0) {
            HttpFail(ref);
            return;
        }
        if (parsed == 0) {
            if (ref->lastRecvResult < 0 || ref->fill >= ref->bufferSize)
                HttpFail(ref);
            return;
        }
        HttpAfterHeader(ref);
        // Another informational header may already be waiting in the buffer.
        if (ref->state != ST_HEAD || ref->fill <= 4)
            return;
    }
}

void HttpUpdateBody(ProtoHttpRefT* ref) {
    for (;;) {
        if (ref->offset == ref->fill) {
            ref->offset = 0;
            ref->fill = 0;
        }
        if (ref->fill >= ref->bufferSize || ref->serverClosed)
            return;
        int32_t got = HttpRecv(ref, ref->buffer + ref->fill, ref->bufferSize - ref->fill);
        ref->lastRecvResult = got;
        if (got == 0)
            return;
        if (got == -1 && ref->chunked) {
            // A chunked body ends only with its last chunk, which may still be buffered.
            ref->serverClosed = 1;
            ref->closeAfterResponse = 1;
            return;
        }
        if (got == -1) {
            if (ref->bodySize < 0 || ref->bodyReceived >= ref->bodySize) {
                ref->bodySize = ref->bodyReceived;
                ref->closeAfterResponse = 1;
                ref->state = ST_DONE;
            } else {
                HttpFail(ref);
            }
            return;
        }
        if (got < 0) {
            HttpFail(ref);
            return;
        }
        ref->fill += got;
        ref->bodyReceived += got;
        HttpRenewDeadline(ref);
        if (ref->bodySize >= 0 && ref->bodyReceived >= ref->bodySize) {
            ref->state = ST_DONE;
            return;
        }
    }
}

// Bytes of chunk data available at the offset (at most `maximum`).
int32_t _ProtoHttpChunkProcess(ProtoHttpRefT* ref, int32_t maximum) {
    if (ref->offset >= ref->fill)
        return 0;
    if (ref->chunkRemaining == 0) {
        const char* line = ref->buffer + ref->offset;
        const int32_t waiting = ref->fill - ref->offset;
        const int32_t lineEnd = HttpFind(line, waiting, "\r\n");
        if (lineEnd < 0) {
            if (ref->fill >= ref->bufferSize)
                ref->compactNeeded = 1;
            if (waiting > 1024)
                HttpFail(ref);  // no size line is that long
            return 0;
        }
        if (!HttpLinesWellFormed(line, lineEnd + 2)) {
            HttpFail(ref);
            return 0;
        }
        int32_t size = 0;
        int32_t digits = 0;
        int32_t index = 0;
        while (index < lineEnd && std::isxdigit(static_cast<unsigned char>(line[index]))) {
            const char c = line[index];
            const int32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            if (size != 0 || digit != 0)
                ++digits;
            if (digits > 7) {
                HttpFail(ref);
                return 0;
            }
            size = size * 16 + digit;
            ++index;
        }
        if (index == 0 || (index < lineEnd && line[index] != ';' && line[index] != ' ' && line[index] != '\t')) {
            HttpFail(ref);
            return 0;
        }
        if (size == 0) {
            // The last chunk: its line, any trailer lines and the blank line.
            const int32_t trailerEnd = HttpFind(line + lineEnd, waiting - lineEnd, "\r\n\r\n");
            if (trailerEnd < 0) {
                if (ref->fill >= ref->bufferSize)
                    ref->compactNeeded = 1;
                return 0;
            }
            if (!HttpLinesWellFormed(line, lineEnd + trailerEnd + 4)) {
                HttpFail(ref);
                return 0;
            }
            ref->offset += lineEnd + trailerEnd + 4;
            ref->bodySize = ref->bodyDelivered;
            ref->state = ST_DONE;
            return 0;
        }
        ref->offset += lineEnd + 2;
        ref->chunkRemaining = size;
    }
    const int32_t waiting = ref->fill - ref->offset;
    const int32_t available = maximum < waiting ? maximum : waiting;
    if (available < ref->chunkRemaining) {
        ref->chunkRemaining -= available;
        return available;
    }
    if (waiting < ref->chunkRemaining + 2) {
        // Never the chunk's last byte: it goes once the line break is in.
        int32_t half = available / 2;
        if (half > ref->chunkRemaining - 1)
            half = ref->chunkRemaining - 1;
        ref->chunkRemaining -= half;
        ref->compactNeeded = 1;
        return half;
    }
    const char* after = ref->buffer + ref->offset + ref->chunkRemaining;
    if (after[0] != '\r' || after[1] != '\n') {
        HttpFail(ref);  // the chunk is longer than its size line said
        return 0;
    }
    const int32_t whole = ref->chunkRemaining;
    ref->chunkRemaining = 0;
    return whole;
}

int32_t _ProtoHttpSendChunk(ProtoHttpRefT* ref, const char* data, int32_t length) {
    if (length <= 0) {
        if (ref->bufferSize - ref->fill < 6) {
            _ProtoHttpCompactBuffer(ref);
            if (ref->bufferSize - ref->fill < 6)
                return 0;
        }
        std::memcpy(ref->buffer + ref->fill, "0\r\n\r\n", 5);
        ref->fill += 5;
        ref->postSize = 0;
        return 0;
    }
    int32_t count = ref->bufferSize - ref->fill - 15;
    if (count <= 0) {
        _ProtoHttpCompactBuffer(ref);
        count = ref->bufferSize - ref->fill - 15;
        if (count <= 0)
            return 0;
    }
    if (count > length)
        count = length;
    int32_t prefix = tv_snzprintf(ref->buffer + ref->fill, 12, "%x\r\n", count);
    ref->fill += prefix;
    std::memcpy(ref->buffer + ref->fill, data, static_cast<size_t>(count));
    ref->fill += count;
    ref->buffer[ref->fill++] = '\r';
    ref->buffer[ref->fill++] = '\n';
    return count;
}

void HttpUpdateSend(ProtoHttpRefT* ref) {
    if (ref->offset < ref->fill) {
        int32_t sent = ProtoSSLSend(ref->ssl, ref->buffer + ref->offset, ref->fill - ref->offset);
        if (sent < 0) {
            ref->offset = 0;
            ref->fill = 0;
            HttpFail(ref);
            return;
        }
        if (sent > 0)
            HttpRenewDeadline(ref);
        ref->offset += sent;
        if (ref->offset >= ref->fill) {
            ref->offset = 0;
            ref->fill = 0;
        }
    }
    if (ref->fill == 0 && ref->postSize != -1)
        ref->state = ST_RESP;
}

void HttpUpdateFirstByte(ProtoHttpRefT* ref) {
    int32_t got = ProtoSSLRecv(ref->ssl, ref->buffer, 1);
    ref->lastRecvResult = got;
    if (got > 0) {
        ref->offset = 0;
        ref->fill = 1;
        ref->state = ST_HEAD;
        HttpRenewDeadline(ref);
    } else if (got < 0) {
        if (!_ProtoHttpRetrySendRequest(ref)) {
            ref->offset = 0;
            ref->fill = 0;
            HttpFail(ref);
        }
    }
}

void HttpUpdateDone(ProtoHttpRefT* ref) {
    if (ref->pipelining && ref->pipelinedCount > 0) {
        if (ref->bodySize >= 0 && ref->bodyDelivered >= ref->bodySize && ref->nextResponseWanted) {
            _ProtoHttpCompactBuffer(ref);
            ref->state = ST_HEAD;
            ref->headerLength = 0;
            ref->bodySize = 0;
            ref->bodyDelivered = 0;
            --ref->pipelinedCount;
            ref->nextResponseWanted = 0;
            HttpStartDeadlines(ref);
        }
        return;
    }
    // Bytes behind a body of known length while no response is due: the
    // server is out of step, so the connection is not used again.
    const bool surplus = !ref->chunked && ref->bodySize >= 0 && ref->bodyReceived > ref->bodySize;
    if (ref->closeAfterResponse || (surplus && ref->connectionOpen))
        _ProtoHttpClose(ref, "server request");
}

int32_t HttpStartRequest(ProtoHttpRefT* ref, const char* url, const char* data, int32_t length, int32_t type,
                         bool send) {
    if (url == nullptr)
        url = "";
    ref->crossOrigin = 0;
    int32_t placed = _ProtoHttpFormatRequest(ref, url, data, length, type);
    if (placed < 0)
        return placed;
    tv_strnzcpy(ref->originHost, ref->host, sizeof(ref->originHost));
    ref->originPort = ref->port;
    if (send) {
        HttpStartDeadlines(ref);
        _ProtoHttpSendRequest(ref);
    }
    return placed;
}

}  // namespace

ProtoHttpRefT* ProtoHttpCreate(int32_t bufferSize) {
    if (bufferSize < kHttpMinBuffer)
        bufferSize = kHttpMinBuffer;
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(ProtoHttpRefT)), kHttpTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(ProtoHttpRefT));
    auto* ref = static_cast<ProtoHttpRefT*>(block);
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->ssl = ProtoSSLCreate();
    ref->buffer = static_cast<char*>(TavvyMemAlloc(bufferSize, kHttpTag, group, groupData));
    if (ref->ssl == nullptr || ref->buffer == nullptr) {
        ProtoHttpDestroy(ref);
        return nullptr;
    }
    ref->bufferSize = bufferSize;
    ref->state = ST_IDLE;
    ref->statusCode = -1;
    ref->timeout = 30000;
    ref->requestLimit = 60000;
    ref->headerCheck = 1;
    ref->verbosity = 1;
    ref->redirectMax = 3;
    return ref;
}

void ProtoHttpDestroy(ProtoHttpRefT* ref) {
    if (ref->ssl != nullptr)
        ProtoSSLDestroy(ref->ssl);
    if (ref->buffer != nullptr)
        TavvyMemFree(ref->buffer, kHttpTag, ref->memGroup, ref->memGroupData);
    TavvyMemFree(ref, kHttpTag, ref->memGroup, ref->memGroupData);
}

void ProtoHttpCallback(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCbT customHeader, void* userRef) {
    ref->customHeaderCb = customHeader;
    ref->callbackRef = userRef;
}

void ProtoHttpCallback2(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCbT customHeader,
                        ProtoHttpReceiveHeaderCbT receiveHeader, void* userRef) {
    ref->customHeaderCb = customHeader;
    ref->receiveHeaderCb = receiveHeader;
    ref->callbackRef = userRef;
}

void ProtoHttpCallback3(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCbT customHeader,
                        ProtoHttpReceiveHeaderCbT receiveHeader, void* userRef) {
    ref->customHeaderCb2 = customHeader;
    ref->receiveHeaderCb2 = receiveHeader;
    ref->callbackRef = userRef;
}

int32_t ProtoHttpGet(ProtoHttpRefT* ref, const char* url, uint32_t headOnly) {
    ref->redirectCount = 0;
    if (ref->pipelining && url == nullptr) {
        if (ref->fill > 0) {
            HttpStartDeadlines(ref);
            _ProtoHttpSendRequest(ref);
        }
        return 0;
    }
    ref->postSize = 0;
    const int32_t type = headOnly ? PROTOHTTP_REQUESTTYPE_HEAD : PROTOHTTP_REQUESTTYPE_GET;
    int32_t result = HttpStartRequest(ref, url, nullptr, 0, type, !ref->pipelining);
    return result < 0 ? result : 0;
}

int32_t ProtoHttpPost(ProtoHttpRefT* ref, const char* url, const char* data, int32_t length, uint32_t put) {
    if (data != nullptr && length <= 0)
        length = static_cast<int32_t>(std::strlen(data));
    ref->postSize = data != nullptr ? length : -1;
    const int32_t type = put ? PROTOHTTP_REQUESTTYPE_PUT : PROTOHTTP_REQUESTTYPE_POST;
    int32_t result = HttpStartRequest(ref, url, data, length, type, true);
    if (result < 0)
        return result;
    return data != nullptr ? result : length;
}

int32_t ProtoHttpDelete(ProtoHttpRefT* ref, const char* url) {
    ref->redirectCount = 0;
    ref->postSize = 0;
    int32_t result = HttpStartRequest(ref, url, nullptr, 0, PROTOHTTP_REQUESTTYPE_DELETE, true);
    return result < 0 ? result : 0;
}

int32_t ProtoHttpRequest(ProtoHttpRefT* ref, const char* url, const char* data, int32_t length,
                         ProtoHttpRequestTypeE type) {
    switch (type) {
    case PROTOHTTP_REQUESTTYPE_HEAD:
    case PROTOHTTP_REQUESTTYPE_GET:
        return ProtoHttpGet(ref, url, type == PROTOHTTP_REQUESTTYPE_HEAD);
    case PROTOHTTP_REQUESTTYPE_POST:
    case PROTOHTTP_REQUESTTYPE_PUT:
        return ProtoHttpPost(ref, url, data, length, type == PROTOHTTP_REQUESTTYPE_PUT);
    case PROTOHTTP_REQUESTTYPE_DELETE:
        return ProtoHttpDelete(ref, url);
    default:
        return -1;
    }
}

int32_t ProtoHttpSend(ProtoHttpRefT* ref, const char* data, int32_t length) {
    if (ref->postSize >= 0) {
        if (ref->state <= ST_SEND)
            return 0;
        if (ref->state != ST_RESP)
            return -1;
        if (length > ref->bufferSize)
            length = ref->bufferSize;
        int32_t sent = ProtoSSLSend(ref->ssl, data, length);
        if (sent > 0)
            HttpRenewDeadline(ref);
        else if (sent < 0)
            HttpFail(ref);
        return sent;
    }
    if (ref->state <= ST_CONN)
        return 0;
    if (ref->state > ST_RESP)
        return -1;
    return _ProtoHttpSendChunk(ref, data, length);
}

int32_t ProtoHttpRecv(ProtoHttpRefT* ref, char* buffer, int32_t minimum, int32_t maximum) {
    if (ref->state == ST_FAIL)
        return PROTOHTTP_RECVFAIL;
    if (ref->state != ST_BODY && ref->state != ST_DONE)
        return PROTOHTTP_RECVWAIT;
    if (ref->headOnly)
        return PROTOHTTP_RECVHEAD;
    if (maximum <= 0)
        return 0;
    if (minimum <= 0)
        minimum = 1;
    if (maximum < minimum)
        maximum = minimum;
    if (minimum > ref->bufferSize)
        minimum = ref->bufferSize;
    if (maximum > ref->bufferSize)
        maximum = ref->bufferSize;
    if (ref->bufferSize - ref->offset < minimum || ref->compactNeeded) {
        _ProtoHttpCompactBuffer(ref);
        ProtoHttpUpdate(ref);
        if (ref->state == ST_FAIL)
            return PROTOHTTP_RECVFAIL;
    }
    int32_t available;
    if (ref->chunked) {
        available = _ProtoHttpChunkProcess(ref, maximum);
        if (available <= 0 && ref->state == ST_BODY && ref->serverClosed &&
            ref->fill - ref->offset <= ref->chunkRemaining + 1) {
            HttpFail(ref);
            _ProtoHttpClose(ref, "error");
        }
        if (ref->state == ST_FAIL)
            return PROTOHTTP_RECVFAIL;
    } else {
        const int32_t waiting = ref->fill - ref->offset;
        available = maximum < waiting ? maximum : waiting;
    }
    if (available <= 0 && ref->state == ST_DONE)
        return PROTOHTTP_RECVDONE;
    // Never past the announced length: what follows is the next response.
    if (!ref->chunked && ref->bodySize >= 0) {
        const int32_t rest = ref->bodySize - ref->bodyDelivered;
        if (rest <= 0)
            return PROTOHTTP_RECVDONE;
        if (available > rest)
            available = rest;
    }
    // The end of the body, or of a chunk, goes out below the minimum.
    const bool complete = ref->chunked ? available > 0 && ref->chunkRemaining == 0
                                       : ref->state == ST_DONE &&
                                             (ref->bodySize < 0 || ref->bodyDelivered + available >= ref->bodySize);
    if (available < minimum && !complete) {
        if (ref->chunked) {
            // Keep the bytes counted out of the chunk for the next call.
            ref->chunkRemaining += available;
        }
        return 0;
    }
    if (buffer != nullptr)
        std::memcpy(buffer, ref->buffer + ref->offset, static_cast<size_t>(available));
    ref->offset += available;
    ref->bodyDelivered += available;
    if (ref->chunked && available > 0 && ref->chunkRemaining == 0)
        ref->offset += 2;  // the chunk's closing line break, known to be in
    return available;
}

int32_t ProtoHttpRecvAll(ProtoHttpRefT* ref, char* buffer, int32_t size) {
    for (;;) {
        if (ref->recvAllCount >= size - 1)
            return PROTOHTTP_RECVBUFF;
        int32_t got = ProtoHttpRecv(ref, buffer + ref->recvAllCount, 1, size - ref->recvAllCount - 1);
        if (got > 0) {
            ref->recvAllCount += got;
            if (ref->recvAllCount >= size - 1)
                return PROTOHTTP_RECVBUFF;
            continue;
        }
        if (got == PROTOHTTP_RECVDONE) {
            buffer[ref->recvAllCount] = 0;
            return ref->recvAllCount;
        }
        if (got == 0 || got == PROTOHTTP_RECVWAIT)
            return 0;
        return got;
    }
}

void ProtoHttpAbort(ProtoHttpRefT* ref) {
    _ProtoHttpClose(ref, "abort");
    _ProtoHttpReset(ref);
}

void ProtoHttpUpdate(ProtoHttpRefT* ref) {
    ProtoSSLUpdate(ref->ssl);
    if (ref->state >= ST_CONN && ref->state <= ST_BODY) {
        const uint32_t now = NetTick();
        if (static_cast<int32_t>(now - ref->deadline) >= 0 || static_cast<int32_t>(now - ref->requestDeadline) >= 0) {
            ref->state = ST_FAIL;
            ref->timedOut = 1;
        }
    }
    if (ref->state == ST_CONN) {
        int32_t status = ProtoSSLStat(ref->ssl, TavvyFourCC("stat"), nullptr, 0);
        if (status > 0) {
            HttpRenewDeadline(ref);
            ref->connectionOpen = 1;
            ref->state = ST_SEND;
        } else if (status < 0) {
            HttpFail(ref);
        }
    }
    if (ref->state == ST_SEND)
        HttpUpdateSend(ref);
    if (ref->state == ST_RESP)
        HttpUpdateFirstByte(ref);
    if (ref->state == ST_HEAD)
        HttpUpdateHeader(ref);
    if (ref->state == ST_BODY)
        HttpUpdateBody(ref);
    if (ref->state == ST_FAIL) {
        _ProtoHttpClose(ref, "error");
    } else if (ref->state == ST_DONE) {
        HttpUpdateDone(ref);
    }
}

int32_t ProtoHttpControl(ProtoHttpRefT* ref, int32_t selector, int32_t value, int32_t /*value2*/, void* pointer) {
    if (selector == TavvyFourCC("apnd")) {
        const char* text = static_cast<const char*>(pointer);
        tv_strnzcpy(ref->appendHeader, text != nullptr ? text : "", sizeof(ref->appendHeader));
        return 0;
    }
    if (selector == TavvyFourCC("disc")) {
        _ProtoHttpClose(ref, "user request");
        return 0;
    }
    if (selector == TavvyFourCC("hver")) {
        ref->headerCheck = value != 0 ? 1 : 0;
        return 0;
    }
    if (selector == TavvyFourCC("keep")) {
        ref->keepAliveSetting = value;
        ref->keepAliveCount = value;
        return 0;
    }
    if (selector == TavvyFourCC("pipe")) {
        ref->pipelining = value != 0 ? 1 : 0;
        return 0;
    }
    if (selector == TavvyFourCC("pnxt")) {
        ref->nextResponseWanted = 1;
        return 0;
    }
    if (selector == TavvyFourCC("rmax")) {
        ref->redirectMax = value;
        return 0;
    }
    if (selector == TavvyFourCC("spam")) {
        ref->verbosity = static_cast<uint8_t>(value);
        return 0;
    }
    if (selector == TavvyFourCC("time")) {
        ref->timeout = value;
        return 0;
    }
    if (selector == TavvyFourCC("tmax")) {
        ref->requestLimit = value;
        return 0;
    }
    return ProtoSSLControl(ref->ssl, selector, value);
}

int32_t ProtoHttpStatus(ProtoHttpRefT* ref, int32_t selector, void* buffer, int32_t size) {
    char* text = static_cast<char*>(buffer);
    if (selector == TavvyFourCC("code"))
        return ref->statusCode;
    if (selector == TavvyFourCC("data")) {
        if (ref->state == ST_FAIL)
            return -1;
        return ref->state == ST_BODY || ref->state == ST_DONE ? ref->fill : 0;
    }
    if (selector == TavvyFourCC("done")) {
        if (ref->state == ST_FAIL)
            return -1;
        return ref->state == ST_DONE ? 1 : 0;
    }
    if (selector == TavvyFourCC("essl"))
        return ProtoSSLStat(ref->ssl, TavvyFourCC("fail"), nullptr, 0);
    if (selector == TavvyFourCC("host")) {
        if (text != nullptr && size > 0)
            tv_strnzcpy(text, ref->host, size);
        return 0;
    }
    if (selector == TavvyFourCC("info")) {
        if (!ref->infoHeaderWaiting)
            return 0;
        if (text != nullptr && size > 0)
            tv_strnzcpy(text, ref->receivedHeader, size);
        ref->infoHeaderWaiting = 0;
        return ref->statusCode;
    }
    if (selector == TavvyFourCC("locn")) {
        if (ref->headerLength == 0)
            return -1;
        return _ProtoHttpGetLocationHeader(ref, ref->receivedHeader, text, size);
    }
    if (selector == TavvyFourCC("plst"))
        return ref->pipelinedLost ? 1 : 0;
    if (selector == TavvyFourCC("rtxt")) {
        if (text != nullptr && size > 0)
            tv_strnzcpy(text, ref->requestHeader, size);
        return 0;
    }
    if (selector == TavvyFourCC("sque"))
        return ProtoSSLStat(ref->ssl, selector, buffer, size);
    if (selector == TavvyFourCC("time"))
        return ref->timedOut ? 1 : 0;
    if (ref->state == ST_FAIL)
        return -1;
    if (ref->state != ST_BODY && ref->state != ST_DONE)
        return -2;
    if (selector == TavvyFourCC("body"))
        return ref->bodySize;
    if (selector == TavvyFourCC("date"))
        return ref->lastModified;
    if (selector == TavvyFourCC("head"))
        return ref->headerLength;
    if (selector == TavvyFourCC("htxt")) {
        if (text != nullptr && size > 0)
            tv_strnzcpy(text, ref->receivedHeader, size);
        return 0;
    }
    return -1;
}

int32_t ProtoHttpCheckKeepAlive(ProtoHttpRefT* ref, const char* url) {
    char scheme[6];
    char host[kHttpHostText];
    int32_t port;
    int32_t secure;
    _ProtoHttpParseUrl(url, scheme, sizeof(scheme), host, sizeof(host), &port, &secure);
    if (ref->connectionOpen && ProtoSSLStat(ref->ssl, TavvyFourCC("stat"), nullptr, 0) <= 0)
        ref->connectionOpen = 0;
    return ref->connectionOpen && ref->keepAliveCount > 0 && port == ref->port && secure == ref->secure &&
                   tv_stricmp(host, ref->host) == 0
               ? 1
               : 0;
}

int32_t ProtoHttpGetHeaderValue(ProtoHttpRefT* ref, const char* header, const char* name, char* buffer,
                                int32_t size, const char** next) {
    if (header == nullptr || name == nullptr)
        return -1;
    if (ref != nullptr && tv_stricmp(name, "location") == 0)
        return _ProtoHttpGetLocationHeader(ref, header, buffer, size);
    const char* value = _ProtoHttpFindHeaderFieldValue(header, name);
    if (value == nullptr) {
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        return -1;
    }
    return _ProtoHttpGetHeaderFieldValue(value, buffer, size, next);
}

int32_t ProtoHttpGetNextHeader(ProtoHttpRefT* /*ref*/, const char* header, char* name, int32_t nameSize, char* value,
                               int32_t valueSize, const char** next) {
    if (header == nullptr)
        return -1;
    if (std::strncmp(header, "HTTP", 4) == 0) {
        header = std::strstr(header, "\r\n");
        if (header == nullptr)
            return -1;
    }
    if (header[0] == '\r' && header[1] == '\n')
        header += 2;
    if (*header == 0)
        return -1;
    int32_t nameLength = _ProtoHttpGetHeaderFieldName(header, name, nameSize);
    if (nameLength < 0)
        return -1;
    const char* start = header + nameLength + 1;
    while (*start == ' ' || *start == '\t')
        ++start;
    const char* end = nullptr;
    int32_t result = _ProtoHttpGetHeaderFieldValue(start, value, valueSize, &end);
    if (next != nullptr)
        *next = end;
    return result < 0 ? -1 : 0;
}

const char* ProtoHttpUrlParse(const char* url, char* scheme, int32_t schemeSize, char* host, int32_t hostSize,
                              int32_t* port, int32_t* secure) {
    return _ProtoHttpParseUrl(url, scheme, schemeSize, host, hostSize, port, secure);
}

int32_t ProtoHttpUrlEncodeIntParm(char* buffer, int32_t size, const char* prefix, int32_t value) {
    char text[16];
    tv_snzprintf(text, sizeof(text), "%d", value);
    tv_strnzcat(buffer, prefix, size);
    tv_strnzcat(buffer, text, size);
    return 0;
}

int32_t ProtoHttpUrlEncodeStrParm(char* buffer, int32_t size, const char* prefix, const char* value) {
    static const char strHex[] = "0123456789ABCDEF";
    tv_strnzcat(buffer, prefix, size);
    int32_t length = static_cast<int32_t>(std::strlen(buffer));
    for (; *value != 0; ++value) {
        const unsigned char c = static_cast<unsigned char>(*value);
        const bool safe = std::isalnum(c) != 0;
        const int32_t needed = safe ? 1 : 3;
        if (length + needed >= size)
            break;
        if (safe) {
            buffer[length++] = static_cast<char>(c);
        } else {
            buffer[length++] = '%';
            buffer[length++] = strHex[c >> 4];
            buffer[length++] = strHex[c & 15];
        }
    }
    if (length < size)
        buffer[length] = 0;
    return 0;
}

int32_t ProtoHttpSetCACert(const uint8_t* data, int32_t length) {
    return ProtoSSLSetCACert(data, length);
}

void ProtoHttpClrCACerts() {
    ProtoSSLClrCACerts();
}
