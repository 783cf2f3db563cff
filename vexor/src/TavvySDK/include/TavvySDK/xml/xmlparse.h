// In-place scanner for XML answers. Stateless, allocation-free and reentrant:
// every function takes and returns positions into one zero-terminated text
// that the caller owns. An element is designated by the position of its '<'.
// Paths are element names joined by '.'; a leading '.' searches the children
// of the element given, a trailing '.' yields the position after the last
// element's start tag. "%*c" inside a name matches any run of name characters
// up to and including c ("%*:Body" matches s:Body and SOAP-ENV:Body).
#pragma once

#include <cstdint>

const char* XmlFind(const char* position, const char* path);
// Next element of the same level with the same name; null at the level's end.
const char* XmlNext(const char* element);
// First non-white character after the element (or markup) at the position;
// null when nothing follows or the position does not hold '<'.
const char* XmlSkip(const char* element);

// Content decoded into the buffer (at most size - 1 characters, trailing
// white space removed); its length. Without content: the default copied, or
// -1 when the default is null. -1 for a null buffer or size below 1. A
// numeric reference gives the byte it names; &#0; and references above 255
// give the substitute character 0x1A, never a NUL or a wrapped byte.
int32_t XmlContentGetString(const char* element, char* buffer, int32_t size, const char* defaultText);
int32_t XmlContentGetInteger(const char* element, int32_t defaultValue);
// The value's characters shifted into 0x20202020: "abc" gives 0x20616263.
int32_t XmlContentGetToken(const char* element, int32_t defaultValue);
// Seconds since 1970 UTC of "yyyy-mm-dd hh:mm:ss" (separators optional).
int32_t XmlContentGetDate(const char* element, int32_t defaultValue);
// Dotted IPv4 address in host order.
int32_t XmlContentGetAddress(const char* element, int32_t defaultValue);
// Hexadecimal pairs: with a null buffer their count, else up to size bytes
// decoded and their count; -1 for a negative size, 0 without the element.
int32_t XmlContentGetBinary(const char* element, char* buffer, int32_t size);

// The value decoded as contents are; the default or -1 as above without the attribute.
int32_t XmlAttribGetString(const char* element, const char* name, char* buffer, int32_t size,
                           const char* defaultText);
// "true" and "false" in any case give 1 and 0.
int32_t XmlAttribGetInteger(const char* element, const char* name, int32_t defaultValue);
int32_t XmlAttribGetToken(const char* element, const char* name, int32_t defaultValue);
int32_t XmlAttribGetDate(const char* element, const char* name, int32_t defaultValue);

// Calendar fields of a UTC second: years since 1900, month 0-11. Any pointer may be null.
int32_t XmlConvEpoch2Date(uint32_t seconds, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute, int32_t* second);
