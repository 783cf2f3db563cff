/*
 * Holds what records have in common: tag lookup, heap placement, ownership of the text area and
 * printing. The two allocating forms of operator new put a small header ahead of the object, and
 * delete reads it to learn where the block goes back. The single word mState carries either the
 * memory group or the text area's table, so the group moves into the table when one is attached.
 * Printing runs a PrintEncoder over the record and returns the start of the buffer.
 */
#include "VexorSDK/shared/framework/tdf/tdf.h"

#include "VexorSDK/shared/framework/protocol/printencoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"

namespace Vexor {

const TdfTagInfo* TdfTagInfoMap::get(uint32_t tag) const {
    for (uint32_t i = 0; i < mCount; ++i) {
        if (mEntries[i].mTag == tag)
            return &mEntries[i];
    }
    return nullptr;
}

const TdfTagInfo* TdfTagInfoMap::find(const char* member) const {
    // A null member fails the loop condition at once, so it is never compared and yields null.
    for (uint32_t i = 0; member && i < mCount; ++i) {
        if (vexor_stricmp(mEntries[i].mMember, member) == 0)
            return &mEntries[i];
    }
    return nullptr;
}

namespace {

// Ahead of every heap record: the allocator of its block, padded so that the
// record keeps the block's 16-byte alignment.
struct alignas(16) TdfOrigin {
    QX::Allocator::ICoreAllocator* allocator;
};

TdfOrigin* originOf(void* object) {
    // Valid only for pointers returned by the two allocating forms of operator new; an object
    // built in place has no header ahead of it.
    return static_cast<TdfOrigin*>(object) - 1;
}

}  // namespace

void* Tdf::operator new(size_t size) {
    void* block = ::operator new(sizeof(TdfOrigin) + size);
    TdfOrigin* origin = static_cast<TdfOrigin*>(block);
    origin->allocator = nullptr;
    return origin + 1;
}

void* Tdf::operator new(size_t size, QX::Allocator::detail::opNonArrayNew, QX::Allocator::ICoreAllocator* allocator,
                        const char* name, uint32_t flags) noexcept {
    // Alloc takes a 32-bit size, so the 16-byte header must still fit: sizes above 4294967279 are
    // refused. As this form is noexcept, null makes the new expression skip the constructor.
    if (!allocator || size > UINT32_MAX - sizeof(TdfOrigin))
        return nullptr;
    void* block = allocator->Alloc(static_cast<uint32_t>(sizeof(TdfOrigin) + size), name, flags);
    if (!block)
        return nullptr;
    TdfOrigin* origin = static_cast<TdfOrigin*>(block);
    origin->allocator = allocator;
    return origin + 1;
}

void Tdf::operator delete(void* object) noexcept {
    if (!object)
        return;
    TdfOrigin* origin = originOf(object);
    if (origin->allocator)
        origin->allocator->Free(origin, 0);
    else
        ::operator delete(origin);
}

void Tdf::operator delete(void* object, QX::Allocator::detail::opNonArrayNew, QX::Allocator::ICoreAllocator*,
                          const char*, uint32_t) noexcept {
    // Reached when a constructor throws after the matching new. The header already names the
    // allocator, so the arguments are not needed.
    operator delete(object);
}

void TdfBufferTable::destroy() {
    Allocator::getAllocator(mMemGroupId)->Free(this, 0);
}

Tdf::~Tdf() {
    if (TdfBufferTable* table = getBufferTable())
        table->destroy();
}

TdfBufferTable* Tdf::getBufferTable() const {
    // A set low bit marks a stored group: group 5 is kept as 0x501, and getMemoryGroupId shifts
    // and masks it back to 5.
    return (mState & 1u) ? nullptr : reinterpret_cast<TdfBufferTable*>(mState);
}

MemoryGroupId Tdf::getMemoryGroupId() const {
    if (TdfBufferTable* table = getBufferTable())
        return table->getMemoryGroupId();
    return static_cast<MemoryGroupId>((mState >> 8) & 0xFF);
}

char* Tdf::allocateAndSetBufferTable(uint32_t size) {
    // Read before the old table is destroyed, because the table is then the only place that holds
    // the group.
    MemoryGroupId memGroupId = getMemoryGroupId();
    if (TdfBufferTable* table = getBufferTable()) {
        table->destroy();
        // Back to the group form at once, so that the early returns below leave no pointer to the
        // freed table.
        mState = groupState(memGroupId);
    }
    // Summed in 64 bits, since a size near UINT32_MAX would wrap to a tiny block in 32.
    uint64_t bytes = uint64_t(sizeof(TdfBufferTable)) + size;
    if (size == 0 || bytes > UINT32_MAX)
        return nullptr;
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(memGroupId);
    if (!allocator)
        return nullptr;
    void* block = allocator->Alloc(static_cast<uint32_t>(bytes), nullptr, allocationFlags(memGroupId));
    if (!block)
        return nullptr;
    TdfBufferTable* table = static_cast<TdfBufferTable*>(block);
    table->initialize(size, memGroupId);
    mState = reinterpret_cast<uintptr_t>(table);
    return table->getBuffer();
}

bool Tdf::isSecretTag(uint32_t tag) const {
    uint32_t count = 0;
    const uint32_t* tags = getSecretTags(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (tags[i] == tag)
            return true;
    }
    return false;
}

char* Tdf::print(RawBuffer* buffer, int32_t indent) const {
    PrintEncoder encoder(buffer, indent);
    encoder.encode(buffer, this);
    return reinterpret_cast<char*>(buffer->data());
}

char* Tdf::print(char* buffer, uint32_t size, int32_t indent) const {
    if (size >= 1)
        buffer[0] = 0;
    RawBuffer wrapped(reinterpret_cast<uint8_t*>(buffer), size);
    print(&wrapped, indent);
    return buffer;
}

}  // namespace Vexor
