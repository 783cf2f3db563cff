// Internals of the QoS prober shared with its tests and fuzz target.
#pragma once

#include <cstdint>

struct QosApiRefT;
struct TavvySockaddrT;

// One pass over the requests, as the host idle list runs it.
void _QosApiUpdate(void* ref, uint32_t tick);
// What the receive callback does with one datagram from `from` at `now`.
void _QosApiHandleDatagram(QosApiRefT* ref, const uint8_t* data, int32_t length, const TavvySockaddrT* from,
                           uint32_t now);
