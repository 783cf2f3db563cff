/*
 * Keeps the table that maps each memory group to its allocator, and the placement new and delete
 * that draw objects from a given allocator. Group 0 and the default allocator are set together,
 * while the other groups fall back to the default as long as their slot is null. The table is
 * plain static data without a lock.
 */
#include "VexorSDK/allocator.h"

#include "VexorSDK/debug.h"

namespace Vexor {

// Indexed by group number; the last name, at 21, lies above the highest group number.
const char* const _MemGroupNames[22] = {
    "MEM_GROUP_DEFAULT",     "MEM_GROUP_FRAMEWORK",   "MEM_GROUP_GAMEMANAGER", "MEM_GROUP_GAMEBROWSER",
    "MEM_GROUP_STATS",       "MEM_GROUP_LEADERBOARD", "MEM_GROUP_PLAYGROUPS",  "MEM_GROUP_ROOMS",
    "MEM_GROUP_MESSAGING",   "MEM_GROUP_MAIL",        "MEM_GROUP_NETWORKADAPTER", "MEM_GROUP_CENSUSDATA",
    "MEM_GROUP_ASSOCIATIONLIST", "MEM_GROUP_TITLE",   "MEM_GROUP_TITLE_2",     "MEM_GROUP_TITLE_3",
    "MEM_GROUP_TITLE_4",     "MEM_GROUP_TITLE_5",     "MEM_GROUP_TITLE_6",     "MEM_GROUP_TITLE_7",
    "MEM_GROUP_TITLE_8",     "MEM_GROUP_TEMPORARY",
};

QX::Allocator::ICoreAllocator* Allocator::msAllocator[MEM_GROUP_MAX + 1] = {};
QX::Allocator::ICoreAllocator* Allocator::msDefaultAllocator = nullptr;

void Allocator::setAllocator(MemoryGroupId memGroupId, QX::Allocator::ICoreAllocator* allocator) {
    // Drops the temporary bit, so 0x81 registers the allocator for group 1.
    uint32_t number = memGroupId & 0x7F;
    if (number > MEM_GROUP_MAX) {
        Debug::Logf("Vexor::setAllocator() refused for mem group %u: groups run from 0 to %u\n", number,
                    static_cast<unsigned>(MEM_GROUP_MAX));
        return;
    }
    if (memGroupId & MEM_GROUP_TEMP_FLAG)
        Debug::Logf("Vexor::setAllocator() used with mem group %s ORed with MEM_GROUP_TEMP_FLAG - ignoring flag...\n",
                    _MemGroupNames[number]);
    if (number == MEM_GROUP_DEFAULT)
        msDefaultAllocator = allocator;
    msAllocator[number] = allocator;
}

void Allocator::setAllocator(QX::Allocator::ICoreAllocator* allocator) {
    msDefaultAllocator = allocator;
    msAllocator[MEM_GROUP_DEFAULT] = allocator;
}

MemoryGroupId Allocator::getMemGroupId(QX::Allocator::ICoreAllocator* allocator) {
    for (uint32_t number = 0; number <= MEM_GROUP_MAX; ++number) {
        // A null argument matches the first empty slot.
        if (msAllocator[number] == allocator)
            return static_cast<MemoryGroupId>(number);
    }
    return MEM_GROUP_DEFAULT;
}

}  // namespace Vexor

void* operator new(size_t size, QX::Allocator::detail::opNonArrayNew, QX::Allocator::ICoreAllocator* allocator,
                   const char* name, uint32_t flags) noexcept {
    // Alloc takes a 32-bit size, and a cast would silently shorten a larger one. As the operator
    // is noexcept, a null result makes the new expression skip the constructor.
    if (size > UINT32_MAX)
        return nullptr;
    return allocator->Alloc(static_cast<uint32_t>(size), name, flags);
}

// Called by the language when a constructor throws inside the matching placement new.
void operator delete(void* block, QX::Allocator::detail::opNonArrayNew, QX::Allocator::ICoreAllocator* allocator,
                     const char*, uint32_t) noexcept {
    allocator->Free(block, 0);
}
