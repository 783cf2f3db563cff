// Memory of the network library: the host's two hooks and the group stack.
// A module queries the current group when its state record is created and
// passes that same pair with every allocation and free of its life.
#pragma once

#include <cstdint>

// Group id saying that the group data is a QX::Allocator::ICoreAllocator.
constexpr int32_t TAVVY_MEMGROUP_SDK = 0x6FFFFFFF;

// The hooks: blocks under TAVVY_MEMGROUP_SDK come from the allocator in the
// group data, every other block from the C heap. Callable from any thread.
void* TavvyMemAlloc(int32_t size, int32_t moduleTag, int32_t group, void* groupData);
void TavvyMemFree(void* block, int32_t moduleTag, int32_t group, void* groupData);

// The group stack holds 16 entries; entry 0 ('dflt', null) is fixed. Entered
// and left only on the host's thread, around the creation of modules.
void TavvyMemGroupEnter(int32_t group, void* groupData);
void TavvyMemGroupLeave();
void TavvyMemGroupQuery(int32_t* group, void** groupData);
