// Internals of the UPnP client shared with its fuzz targets.
#pragma once

#include <cstdint>

struct ProtoUpnpRefT;

// Acts on an answer as if the exchange of `state` (1 search, 2 description,
// 5 to 8 the SOAP actions) had received it with HTTP status `code`. A SOAP
// outcome may start the next request, as in the running machine.
void _ProtoUpnpFeedAnswer(ProtoUpnpRefT* ref, int32_t state, int32_t code, const char* text, int32_t length);
