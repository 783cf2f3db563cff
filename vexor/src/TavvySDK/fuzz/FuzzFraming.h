// Splits a fuzz input into framed datagrams: a tag byte, a two-byte
// big-endian length (cut to what is left and to the socket layer's largest
// datagram), then the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TavvySDK/tavvysock/tavvynet.h"

template <typename Visit>
void FuzzForEachDatagram(const uint8_t* data, size_t size, size_t at, Visit visit) {
    while (at + 3 <= size) {
        const uint8_t tag = data[at];
        size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        if (length > TAVVY_SOCKET_MAXPACKET)
            length = TAVVY_SOCKET_MAXPACKET;
        visit(tag, data + at, static_cast<int32_t>(length));
        at += length;
    }
}

// A loopback source address with the given port.
inline TavvySockaddrT FuzzSource(uint32_t hostAddr, int32_t port) {
    TavvySockaddrT from;
    SockaddrInit(&from, TAVVY_AF_INET);
    SockaddrInSetAddr(&from, hostAddr);
    SockaddrInSetPort(&from, port);
    return from;
}
