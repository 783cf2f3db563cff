// UPnP port mapping: finds the local network's Internet gateway (SSDP search,
// device description) and talks SOAP to its WAN connection service: the
// external address, one UDP port mapping, state variables. One shared
// instance with a reference count, driven from the host idle list
// (NetConnIdle) and steered by commands, singly or as a macro. Never blocks;
// outcomes show in the status selectors ('stat', 'disc', 'extn', 'idle', ...).
// Runs on the host's thread only.
#pragma once

#include <cstdint>

struct ProtoUpnpRefT;

// One command of a macro; a record with selector 0 ends the table.
struct ProtoUpnpMacroT {
    int32_t selector;
    int32_t value;
    int32_t value2;
    const void* pointer;
};

// 'stat' bits.
constexpr int32_t PROTOUPNP_STATUS_DISCOVERED = 1;
constexpr int32_t PROTOUPNP_STATUS_DESCRIBED = 2;
constexpr int32_t PROTOUPNP_STATUS_GOTEXTADDR = 4;
constexpr int32_t PROTOUPNP_STATUS_ADDPORTMAP = 8;
constexpr int32_t PROTOUPNP_STATUS_DELPORTMAP = 16;

// The first call makes the instance, later ones count a reference to it.
// Null when the instance cannot be made.
ProtoUpnpRefT* ProtoUpnpCreate();
// The instance or null; the count is not touched.
ProtoUpnpRefT* ProtoUpnpGetRef();
// Drops a reference; the last one frees the instance.
void ProtoUpnpDestroy(ProtoUpnpRefT* ref);
// 0 when the command was taken, -1 when refused ('macr' with an unknown name
// and no table is refused).
int32_t ProtoUpnpControl(ProtoUpnpRefT* ref, int32_t selector, int32_t value, int32_t value2, const void* pointer);
int32_t ProtoUpnpStatus(ProtoUpnpRefT* ref, int32_t selector, void* buffer, int32_t size);
void ProtoUpnpUpdate(ProtoUpnpRefT* ref);

// Where SSDP searches go (host order; default 239.255.255.250 port 1900).
// A setting for tests and closed networks; applies to the instance at once.
void ProtoUpnpSetSearchAddress(uint32_t hostAddr, int32_t port);
