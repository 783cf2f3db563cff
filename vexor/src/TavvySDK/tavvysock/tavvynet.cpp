// Address record, byte order and address-text functions of the socket layer.
#include "TavvySDK/tavvysock/tavvynet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"

namespace {

bool IsAddrDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal digits saturating at INT32_MAX; counts the digits read.
int32_t ReadSaturated(const char*& cursor, int32_t* digits) {
    // Clamping after each digit keeps the next multiplication far inside 64 bits, however long the
    // text; "99999999999" gives 2147483647.
    int64_t value = 0;
    int32_t count = 0;
    for (; IsAddrDigit(*cursor); ++cursor, ++count) {
        value = value * 10 + (*cursor - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    if (digits != nullptr)
        *digits = count;
    return static_cast<int32_t>(value);
}

}  // namespace

// Only the low 16 bits count: 0x1234 becomes 0x3412. The swap is unconditional, which suits a
// little-endian host, and being its own inverse it serves SocketNtohs too.
uint16_t SocketHtons(int32_t value) {
    uint16_t host = static_cast<uint16_t>(value);
    return static_cast<uint16_t>((host >> 8) | (host << 8));
}

uint16_t SocketNtohs(int32_t value) {
    return SocketHtons(value);
}

uint32_t SocketHtonl(int32_t value) {
    return __builtin_bswap32(static_cast<uint32_t>(value));
}

uint32_t SocketNtohl(int32_t value) {
    return SocketHtonl(value);
}

void SockaddrInit(TavvySockaddrT* address, int32_t family) {
    std::memset(address, 0, sizeof(*address));
    address->uFamily = static_cast<uint8_t>(family);
}

void SockaddrInSetPort(TavvySockaddrT* address, int32_t port) {
    // Bytes 0 and 1 of aData hold the port and bytes 2 to 5 the address, high byte first on
    // whatever host: port 9999 is stored as 0x27, 0x0F.
    address->aData[0] = static_cast<uint8_t>(port >> 8);
    address->aData[1] = static_cast<uint8_t>(port);
}

int32_t SockaddrInGetPort(const TavvySockaddrT* address) {
    return (address->aData[0] << 8) | address->aData[1];
}

void SockaddrInSetAddr(TavvySockaddrT* address, uint32_t hostAddr) {
    address->aData[2] = static_cast<uint8_t>(hostAddr >> 24);
    address->aData[3] = static_cast<uint8_t>(hostAddr >> 16);
    address->aData[4] = static_cast<uint8_t>(hostAddr >> 8);
    address->aData[5] = static_cast<uint8_t>(hostAddr);
}

uint32_t SockaddrInGetAddr(const TavvySockaddrT* address) {
    return (static_cast<uint32_t>(address->aData[2]) << 24) | (static_cast<uint32_t>(address->aData[3]) << 16) |
           (static_cast<uint32_t>(address->aData[4]) << 8) | address->aData[5];
}

int32_t SockaddrCompare(const TavvySockaddrT* a, const TavvySockaddrT* b) {
    if (a->uFamily != b->uFamily)
        return a->uFamily - b->uFamily;
    // For IPv4 just the port and address bytes are compared, so leftovers in the rest of the
    // record cannot make equal addresses differ. The port comes first in memory and therefore
    // decides the order first.
    size_t length = a->uFamily == TAVVY_AF_INET ? 6 : 14;
    return std::memcmp(a->aData, b->aData, length);
}

int32_t SockaddrInSetAddrText(TavvySockaddrT* address, const char* text) {
    uint8_t octets[4];
    const char* cursor = text;
    for (int32_t index = 0; index < 4; ++index) {
        int32_t digits = 0;
        int32_t value = ReadSaturated(cursor, &digits);
        if (digits == 0 || (index < 3 && *cursor != '.')) {
            std::memset(address->aData + 2, 0, 4);
            return -1;
        }
        octets[index] = static_cast<uint8_t>(value);
        if (index < 3)
            ++cursor;
    }
    std::memcpy(address->aData + 2, octets, 4);
    return 0;
}

char* SockaddrInGetAddrText(const TavvySockaddrT* address, char* buffer, int32_t size) {
    if (size <= 0)
        return nullptr;
    if (size < 16) {
        buffer[0] = 0;
        return nullptr;
    }
    tv_snzprintf(buffer, size, "%u.%u.%u.%u", address->aData[2], address->aData[3], address->aData[4],
                 address->aData[5]);
    return buffer;
}

const char* SocketInAddrGetText(uint32_t hostAddr) {
    // Each thread has one buffer, which its next call overwrites; copy the text before asking for
    // a second address.
    thread_local char text[20];
    return SocketInAddrGetText2(hostAddr, text, sizeof(text));
}

char* SocketInAddrGetText2(uint32_t hostAddr, char* buffer, int32_t size) {
    tv_snzprintf(buffer, size, "%u.%u.%u.%u", (hostAddr >> 24) & 255, (hostAddr >> 16) & 255, (hostAddr >> 8) & 255,
                 hostAddr & 255);
    return buffer;
}

uint32_t SocketInTextGetAddr(const char* text) {
    TavvySockaddrT address;
    SockaddrInit(&address, TAVVY_AF_INET);
    if (text == nullptr || SockaddrInSetAddrText(&address, text) < 0)
        return 0;
    return SockaddrInGetAddr(&address);
}

int32_t SockaddrInParse(TavvySockaddrT* address, const char* text) {
    std::memset(&address->uFamily, 0, sizeof(*address) - 1);
    address->uFamily = TAVVY_AF_INET;
    uint32_t hostAddr = 0;
    int32_t port = 0;
    // With no second-port pointer, text after a second colon is left unread and flag 4 cannot be
    // set.
    int32_t flags = SockaddrInParse2(&hostAddr, &port, nullptr, text);
    SockaddrInSetAddr(address, hostAddr);
    SockaddrInSetPort(address, port);
    return flags;
}

int32_t SockaddrInParse2(uint32_t* hostAddr, int32_t* port, int32_t* port2, const char* text) {
    const char* cursor = text;
    // The lower bound stops the skip at the terminator and at negative characters.
    while (*cursor >= 1 && *cursor <= 32)
        ++cursor;
    uint32_t value = 0;
    for (; IsAddrDigit(*cursor) || *cursor == '.'; ++cursor) {
        if (*cursor == '.')
            value <<= 8;
        else
            value = (value & ~0xFFu) + (value & 0xFFu) * 10u + static_cast<uint32_t>(*cursor - '0');
    }
    *hostAddr = value;
    // Whatever is not an address is passed over up to the colon, so "peer:80" yields address 0,
    // port 80 and flags 2.
    while (*cursor != 0 && *cursor != ':')
        ++cursor;
    int32_t flags = 0;
    *port = 0;
    if (port2 != nullptr)
        *port2 = 0;
    if (*cursor == ':') {
        ++cursor;
        *port = ReadSaturated(cursor, nullptr);
        flags = value != 0 ? 3 : 2;
        if (port2 != nullptr && *cursor == ':') {
            ++cursor;
            *port2 = ReadSaturated(cursor, nullptr);
            flags |= 4;
        }
    } else {
        flags = value != 0 ? 1 : 0;
    }
    return flags;
}

int32_t TavvyAddrFromHostAddr(TavvyAddrT* text, const uint32_t* hostAddr) {
    // A null or misaligned pointer is refused before it is read, and text stays untouched.
    if (hostAddr == nullptr || (reinterpret_cast<uintptr_t>(hostAddr) & 3u) != 0)
        return 0;
    // The hex digits show the byte-swapped value: 0x7F000001 becomes "$0100007f".
    // TavvyAddrToHostAddr swaps back.
    tv_snzprintf(text->strAddr, sizeof(text->strAddr), "$%08x", SocketHtonl(static_cast<int32_t>(*hostAddr)));
    return 1;
}

int32_t TavvyAddrToHostAddr(void* hostAddr, int32_t size, const TavvyAddrT* text) {
    if (size < 4)
        return 0;
    // The first character is skipped unchecked, as the place of the '$'; text without hex digits
    // after it converts to 0.
    uint32_t value = static_cast<uint32_t>(std::strtoul(text->strAddr + 1, nullptr, 16));
    uint32_t converted = SocketNtohl(static_cast<int32_t>(value));
    // Copying bytes lets the destination have any alignment. The 9 returned equals the length of
    // the text form, '$' and eight digits.
    std::memcpy(hostAddr, &converted, 4);
    return 9;
}

int32_t TavvyAddrGetLocalAddr(TavvyAddrT* text) {
    uint32_t hostAddr = static_cast<uint32_t>(NetConnStatus(TavvyFourCC("addr"), 0, nullptr, 0));
    TavvyAddrFromHostAddr(text, &hostAddr);
    return 1;
}
