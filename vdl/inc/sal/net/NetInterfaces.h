// The device's IPv4 interfaces that are up: a table of 32 entries, each an
// interface name and the dotted text of its address (copies made with the C
// allocator, owned by the table; an empty entry is null). Entries are filled
// from the first, in the order the system lists the interfaces, one entry per
// interface; the platform network base fills the table at its first start and
// frees it at its last end. Main thread only.
#pragma once

#include <cstdint>

struct ifreq;

namespace vdl {
namespace sal {

enum : int { kMaxInterfaceAddresses = 32 };

extern char* if_names[kMaxInterfaceAddresses];
extern char* ip_names[kMaxInterfaceAddresses];
// Index of the next entry to fill.
extern int nextAddr;

// Empties every entry (without freeing: see FreeAddresses).
void InitAddresses();
// Empties (frees) the table, then lists every interface that has an IPv4 address and
// is up, once (its first address), through the SIOCGIFCONF walk. Interfaces
// past the 32nd are left out. Failures are printed and leave what was filled.
void GetIPAddresses();
// Frees every text and empties every entry.
void FreeAddresses();

// One step of the interface walk: the interface's name (cut at its first
// ":") and its request record with the IPv4 address and the flags read.
using TInterfaceVisitor = void (*)(const char* name, const ifreq& request, uint32_t flags, void* context);
// Walks the IPv4 interfaces that are up, each name once, in the system's
// order. False when the query socket or the interface list could not be had.
bool WalkUpInterfaces(TInterfaceVisitor visitor, void* context);

}  // namespace sal
}  // namespace vdl
