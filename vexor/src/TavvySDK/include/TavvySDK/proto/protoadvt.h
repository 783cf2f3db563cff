// Service advertising: fixed-size announcements broadcast on the local
// network, a table of the services heard, lookups and listings from it.
// One advertiser serves the process; constructing it again counts a reference.
// Lookups, listings and snoops read the table under the advertiser's section;
// the socket handler only tries it and gives way.
#pragma once

#include <cstdint>

struct ProtoAdvtRef;

constexpr int32_t PROTOADVT_PACKET = 384;
// ProtoAdvtSnoop copies entries in this unit: the datagram image, the expiry
// tick, the announcer address text, its address, the local address toward
// it and the local flag (32-bit words in host order).
constexpr int32_t PROTOADVT_ENTRY = 416;

// Where announcements go and the port the advertiser binds (host order);
// default 255.255.255.255:9999. Read when the advertiser is constructed.
void ProtoAdvtSetTarget(uint32_t broadcastAddr, uint16_t port);

ProtoAdvtRef* ProtoAdvtConstruct(int32_t tableSize);
void ProtoAdvtDestroy(ProtoAdvtRef* ref);
// 0; -1 empty kind; -2 empty name; -3 no note; -4 no address template.
int32_t ProtoAdvtAnnounce(ProtoAdvtRef* ref, const char* kind, const char* name, const char* note,
                          const char* addressTemplate, int32_t interval);
int32_t ProtoAdvtCancel(ProtoAdvtRef* ref, const char* kind, const char* name);
// The announcer's host-order address, or `defaultAddr`; `localAddr` gets
// this device's address toward it.
uint32_t ProtoAdvtLocate(ProtoAdvtRef* ref, const char* kind, const char* name, uint32_t* localAddr,
                         uint32_t defaultAddr);
int32_t ProtoAdvtQuery(ProtoAdvtRef* ref, const char* kind, const char* protocols, char* buffer, int32_t size,
                       int32_t includeOwn);
int32_t ProtoAdvtSnoop(ProtoAdvtRef* ref, int32_t* changeCount, void* buffer, int32_t size);
