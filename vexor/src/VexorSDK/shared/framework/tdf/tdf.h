// Record base and the visitor protocol. A record presents its members, one
// call per member in ascending tag order, to a TdfVisitor; tags travel as the
// 24-bit tag shifted left by 8. Records know no wire or text format.
#pragma once

#include "VexorSDK/allocator.h"

#include <cstdint>

namespace Vexor {

class Tdf;
class TdfUnion;
class TdfVectorBase;
class TdfMapBase;
class TdfBitfield;
class TdfStringBase;
class TdfBlob;
class VariableTdfBase;
class RawBuffer;
struct TdfRecordLayout;

class TdfVisitor {
public:
    virtual ~TdfVisitor() {}
    // Whole record and whole union; true on success.
    virtual bool visit(Tdf& tdf, const Tdf& referenceValue) = 0;
    virtual bool visit(TdfUnion& tdf, const TdfUnion& referenceValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value,
                       const TdfVectorBase& referenceValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value,
                       const TdfMapBase& referenceValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, bool& value, bool referenceValue,
                       bool defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, int8_t& value, int8_t referenceValue,
                       int8_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, uint8_t& value, uint8_t referenceValue,
                       uint8_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, int16_t& value, int16_t referenceValue,
                       int16_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, uint16_t& value, uint16_t referenceValue,
                       uint16_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, int32_t& value, int32_t referenceValue,
                       int32_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, uint32_t& value, uint32_t referenceValue,
                       uint32_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, int64_t& value, int64_t referenceValue,
                       int64_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, uint64_t& value, uint64_t referenceValue,
                       uint64_t defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfBitfield& value,
                       const TdfBitfield& referenceValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfStringBase& value,
                       const TdfStringBase& referenceValue, const char* defaultValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfBlob& value,
                       const TdfBlob& referenceValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, Tdf& value, const Tdf& referenceValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfUnion& value,
                       const TdfUnion& referenceValue) = 0;
    virtual bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value,
                       const VariableTdfBase& referenceValue) = 0;
};

class TdfTagInfo {
public:
    uint32_t getTag() const { return mTag; }
    const char* getMember() const { return mMember; }
    uint32_t mTag;
    const char* mMember;
    const char* mDescription;
};

class TdfTagInfoMap {
public:
    TdfTagInfoMap(const TdfTagInfo* entries, uint32_t count) : mEntries(entries), mCount(count) {}
    const TdfTagInfo* get(uint32_t tag) const;
    // Case-insensitive over the ASCII letters.
    const TdfTagInfo* find(const char* member) const;

private:
    const TdfTagInfo* mEntries;
    uint32_t mCount;
};

// One block: this header, then `size` bytes of text area holding the texts of
// all strings of the owning record tree.
class TdfBufferTable {
public:
    void initialize(uint32_t size, MemoryGroupId memGroupId) {
        mSize = size;
        mMemGroupId = memGroupId;
    }
    char* getBuffer() const { return reinterpret_cast<char*>(const_cast<TdfBufferTable*>(this) + 1); }
    uint32_t getSize() const { return mSize; }
    MemoryGroupId getMemoryGroupId() const { return mMemGroupId; }
    void destroy();

private:
    alignas(16) uint32_t mSize;
    MemoryGroupId mMemGroupId;
};

class Tdf {
public:
    // A record made on the heap keeps, ahead of the object, the allocator that
    // gave its block (null for the global heap); the deleting destructor and
    // DeleteObject return the block there, whichever allocator the caller names.
    typedef void FreesToOrigin;
    static void* operator new(size_t size);
    static void* operator new(size_t size, QX::Allocator::detail::opNonArrayNew, QX::Allocator::ICoreAllocator* allocator,
                              const char* name, uint32_t flags) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* object) noexcept;
    static void operator delete(void* object, QX::Allocator::detail::opNonArrayNew,
                                QX::Allocator::ICoreAllocator* allocator, const char* name, uint32_t flags) noexcept;
    static void operator delete(void*, void*) noexcept {}

    virtual ~Tdf();
    virtual void visit(TdfVisitor& visitor, Tdf& rootTdf) = 0;
    virtual void visit(TdfVisitor& visitor, Tdf& rootTdf, const Tdf& referenceValue) = 0;
    virtual Tdf* clone(QX::Allocator::ICoreAllocator* allocator, bool onlyNeeded) const = 0;
    virtual Tdf* clone(MemoryGroupId memGroupId, bool onlyNeeded) const = 0;
    virtual const TdfTagInfoMap* getTagInfoMap() const { return nullptr; }
    virtual const char* getClassName() const { return ""; }
    virtual uint32_t getRequiredStringBufferSize(bool onlyNeeded) const = 0;
    // The generated member table (tdflayout.h), or null: coders then walk the
    // record through visit.
    virtual const TdfRecordLayout* getMemberLayout() const { return nullptr; }
    // Tag values (tag << 8, ascending) of members whose text must never be
    // printed or logged; none by default.
    virtual const uint32_t* getSecretTags(uint32_t& count) const {
        count = 0;
        return nullptr;
    }

    virtual bool isUnion() const { return false; }

    MemoryGroupId getMemoryGroupId() const;
    TdfBufferTable* getBufferTable() const;
    // A fresh text area of `size` bytes replacing any earlier table, or null
    // for size 0 or a failed allocation. Strings in the old table must be
    // placed anew before they are read.
    char* allocateAndSetBufferTable(uint32_t size);

    char* print(RawBuffer* buffer, int32_t indent) const;
    char* print(char* buffer, uint32_t size, int32_t indent) const;

    bool isSecretTag(uint32_t tag) const;

protected:
    explicit Tdf(MemoryGroupId memGroupId) : mState(groupState(memGroupId)) {}
    Tdf(const Tdf&) = delete;
    Tdf& operator=(const Tdf&) = delete;

private:
    static uintptr_t groupState(MemoryGroupId memGroupId) { return (uintptr_t(memGroupId) << 8) | 1u; }
    // Either a TdfBufferTable pointer (low bit clear) or the memory group in
    // bits 8-15 with 1 in the low byte.
    uintptr_t mState;
};

class TdfUnion : public Tdf {
public:
    enum : uint32_t { INVALID_MEMBER_INDEX = 127 };
    virtual void switchActiveMember(uint32_t memberIndex) {}
    virtual uint32_t getActiveMemberIndex() const = 0;
    bool isUnion() const override { return true; }
    MemoryGroupId getUnionMemGroupId() const { return mUnionMemGroupId; }

protected:
    explicit TdfUnion(MemoryGroupId memGroupId) : Tdf(MEM_GROUP_FRAMEWORK_TEMP), mUnionMemGroupId(memGroupId) {}
    MemoryGroupId mUnionMemGroupId;
};

// Allocates a T from the group's allocator and constructs it with the group;
// null when the allocator has nothing.
template <typename T>
T* createInGroup(MemoryGroupId memGroupId) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(memGroupId);
    if (!allocator)
        return nullptr;
    if constexpr (QX::Allocator::detail::FreesToOrigin<T>::value)
        return new (QX::Allocator::detail::opNonArrayNew(), allocator, nullptr, allocationFlags(memGroupId)) T(memGroupId);
    void* block = allocator->Alloc(sizeof(T), nullptr, allocationFlags(memGroupId));
    if (!block)
        return nullptr;
    return new (block) T(memGroupId);
}

template <typename T>
void destroyInGroup(MemoryGroupId memGroupId, T* object) {
    if (object)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(memGroupId), object);
}

// One generated record class of a schema's registry: its name and a maker in a
// memory group (release the result with destroyInGroup).
struct TdfRecordInfo {
    const char* name;
    Tdf* (*create)(MemoryGroupId memGroupId);
};

}  // namespace Vexor
