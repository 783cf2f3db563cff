// Memory groups: every SDK allocation names a group whose allocator serves it.
// Bits 0-6 of a group id are the group number (0 to 20), bit 7 marks
// temporary memory and only changes the allocation flag.
#pragma once

#include <QXStdC/ICoreAllocator.h>
#include <qxstl/vector.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace Vexor {

typedef uint8_t MemoryGroupId;

enum : MemoryGroupId {
    MEM_GROUP_DEFAULT = 0,
    MEM_GROUP_FRAMEWORK = 1,
    MEM_GROUP_GAMEMANAGER = 2,
    MEM_GROUP_GAMEBROWSER = 3,
    MEM_GROUP_STATS = 4,
    MEM_GROUP_LEADERBOARD = 5,
    MEM_GROUP_PLAYGROUPS = 6,
    MEM_GROUP_ROOMS = 7,
    MEM_GROUP_MESSAGING = 8,
    MEM_GROUP_MAIL = 9,
    MEM_GROUP_NETWORKADAPTER = 10,
    MEM_GROUP_CENSUSDATA = 11,
    MEM_GROUP_ASSOCIATIONLIST = 12,
    MEM_GROUP_TITLE = 13,
    MEM_GROUP_TITLE_2 = 14,
    MEM_GROUP_TITLE_3 = 15,
    MEM_GROUP_TITLE_4 = 16,
    MEM_GROUP_TITLE_5 = 17,
    MEM_GROUP_TITLE_6 = 18,
    MEM_GROUP_TITLE_7 = 19,
    MEM_GROUP_TITLE_8 = 20,
    MEM_GROUP_MAX = 20,
    MEM_GROUP_TEMP_FLAG = 0x80,
    // The framework group marked temporary: jobs, requests in flight, decoded replies.
    MEM_GROUP_FRAMEWORK_TEMP = MEM_GROUP_FRAMEWORK | MEM_GROUP_TEMP_FLAG,
};

extern const char* const _MemGroupNames[22];

// The allocation flag that goes with a group id: 1 for lasting memory, 0 for temporary.
inline uint32_t allocationFlags(MemoryGroupId memGroupId) {
    return (memGroupId & MEM_GROUP_TEMP_FLAG) ? 0u : 1u;
}

class Allocator {
public:
    static QX::Allocator::ICoreAllocator* getAllocator() { return msDefaultAllocator; }
    // Group numbers above 20 answer the default allocator.
    static QX::Allocator::ICoreAllocator* getAllocator(MemoryGroupId memGroupId) {
        const uint32_t number = memGroupId & 0x7F;
        return number <= MEM_GROUP_MAX && msAllocator[number] ? msAllocator[number] : msDefaultAllocator;
    }
    // Registers an allocator for a group (group 0 also makes it the default);
    // ids whose number is above 20 are refused with a log line.
    static void setAllocator(MemoryGroupId memGroupId, QX::Allocator::ICoreAllocator* allocator);
    // Makes the allocator the default and registers it for group 0.
    static void setAllocator(QX::Allocator::ICoreAllocator* allocator);
    // The lowest group number whose slot holds the allocator; 0 when none does.
    static MemoryGroupId getMemGroupId(QX::Allocator::ICoreAllocator* allocator);

    static QX::Allocator::ICoreAllocator* msAllocator[MEM_GROUP_MAX + 1];
    static QX::Allocator::ICoreAllocator* msDefaultAllocator;
};

}  // namespace Vexor

namespace QX {
namespace Allocator {
namespace detail {

struct opNonArrayNew {};

// Room ahead of a counted array's first element; keeps 16-byte alignment.
constexpr uint32_t kArrayPrefix = 16;

template <typename T>
inline void* objectBlock(T* object) {
    if constexpr (std::is_polymorphic<T>::value)
        return dynamic_cast<void*>(object);
    else
        return static_cast<void*>(object);
}

// True for classes whose heap objects remember the allocator of their block
// (they declare the member type FreesToOrigin and their own operator delete).
template <typename T, typename = void>
struct FreesToOrigin : std::false_type {};
template <typename T>
struct FreesToOrigin<T, std::void_t<typename T::FreesToOrigin>> : std::true_type {};

// Runs the destructor (the virtual one when there is one), then frees the block with size 0.
// An object that remembers its allocator goes back to that one, whatever `allocator` is.
template <typename T>
void DeleteObject(ICoreAllocator* allocator, T* object) {
    if (!object)
        return;
    typedef typename std::remove_cv<T>::type Plain;
    Plain* plain = const_cast<Plain*>(object);
    if constexpr (FreesToOrigin<Plain>::value) {
        (void)allocator;
        delete plain;
        return;
    }
    void* block = objectBlock(plain);
    plain->~Plain();
    allocator->Free(block, 0);
}

// One allocation for the count prefix and all elements; null when the size
// does not fit 32 bits or the allocator has nothing. Characters are zeroed.
template <typename T>
T* CreateArray(ICoreAllocator* allocator, uint32_t count, const char* name, uint32_t flags) {
    static_assert(alignof(T) <= kArrayPrefix, "counted arrays keep 16-byte alignment");
    uint64_t bytes = uint64_t(kArrayPrefix) + uint64_t(count) * sizeof(T);
    if (bytes > UINT32_MAX)
        return nullptr;
    char* block = static_cast<char*>(allocator->Alloc(static_cast<uint32_t>(bytes), name, flags));
    if (!block)
        return nullptr;
    *reinterpret_cast<uint64_t*>(block) = count;
    T* first = reinterpret_cast<T*>(block + kArrayPrefix);
    for (uint32_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

template <typename T>
void DeleteArray(ICoreAllocator* allocator, T* first) {
    if (!first)
        return;
    char* block = reinterpret_cast<char*>(first) - kArrayPrefix;
    uint64_t count = *reinterpret_cast<uint64_t*>(block);
    for (uint64_t i = count; i > 0; --i)
        first[i - 1].~T();
    allocator->Free(block, 0);
}

// Container allocator of the publisher's containers: an allocator and the
// flags passed with every allocation (the flags argument of a call is ignored).
class CoreAllocatorAdapter {
public:
    CoreAllocatorAdapter(const char* name = nullptr, ICoreAllocator* allocator = nullptr)
        : mAllocator(allocator), mFlags(0) {}
    void set_allocator(ICoreAllocator* allocator) { mAllocator = allocator; }
    void set_flags(int32_t flags) { mFlags = flags; }
    ICoreAllocator* get_allocator() const { return mAllocator; }
    int32_t get_flags() const { return mFlags; }
    void* allocate(uint32_t size, int = 0) {
        return mAllocator ? mAllocator->Alloc(size, nullptr, static_cast<uint32_t>(mFlags)) : nullptr;
    }
    void* allocate(uint32_t size, uint32_t alignment, uint32_t alignmentOffset, int = 0) {
        return mAllocator ? mAllocator->Alloc(size, nullptr, static_cast<uint32_t>(mFlags), alignment,
                                              alignmentOffset)
                          : nullptr;
    }
    void deallocate(void* block, uint32_t size) {
        if (mAllocator)
            mAllocator->Free(block, size);
    }
    bool operator==(const CoreAllocatorAdapter& other) const {
        return mAllocator == other.mAllocator && mFlags == other.mFlags;
    }
    bool operator!=(const CoreAllocatorAdapter& other) const { return !(*this == other); }

private:
    ICoreAllocator* mAllocator;
    int32_t mFlags;
};

}  // namespace detail
using detail::CoreAllocatorAdapter;
}  // namespace Allocator
}  // namespace QX

void* operator new(size_t size, QX::Allocator::detail::opNonArrayNew, QX::Allocator::ICoreAllocator* allocator,
                   const char* name, uint32_t flags) noexcept;
void operator delete(void* block, QX::Allocator::detail::opNonArrayNew, QX::Allocator::ICoreAllocator* allocator,
                     const char* name, uint32_t flags) noexcept;

namespace Vexor {

// The SDK's container allocator: an adapter built from a group or an allocator.
class vexor_qxstl_allocator : public QX::Allocator::CoreAllocatorAdapter {
public:
    vexor_qxstl_allocator() : CoreAllocatorAdapter(nullptr, Allocator::getAllocator()) {}
    vexor_qxstl_allocator(MemoryGroupId memGroupId, const char* name, int32_t flags)
        : CoreAllocatorAdapter(name, Allocator::getAllocator(memGroupId)) {
        set_flags(flags);
    }
    vexor_qxstl_allocator(QX::Allocator::ICoreAllocator* allocator, const char* name, int32_t flags)
        : CoreAllocatorAdapter(name, allocator) {
        set_flags(flags);
    }
};

template <typename T>
class vector : public qxstl::vector<T, vexor_qxstl_allocator> {
public:
    typedef qxstl::vector<T, vexor_qxstl_allocator> base_type;
    vector(QX::Allocator::ICoreAllocator* allocator, const char* name, int32_t flags)
        : base_type(vexor_qxstl_allocator(allocator, name, flags)) {}
    vector(MemoryGroupId memGroupId, const char* name)
        : base_type(vexor_qxstl_allocator(memGroupId, name, static_cast<int32_t>(allocationFlags(memGroupId)))) {}
    vector(MemoryGroupId memGroupId, uint32_t count, const char* name) : vector(memGroupId, name) {
        this->resize(count);
    }
};

}  // namespace Vexor

namespace Vexor {

// Up to N elements inside the object; beyond N the elements move to a block of
// the group's allocator (with the group's flag), or the default allocator when
// the group has none; a block goes back with its size in bytes. Not copyable:
// it owns its room.
template <typename T, uint32_t N>
class fixed_vector {
public:
    fixed_vector(MemoryGroupId memGroupId, const char* name)
        : mAllocator(Allocator::getAllocator(memGroupId)), mFlags(allocationFlags(memGroupId)) {}
    fixed_vector(const fixed_vector&) = delete;
    fixed_vector& operator=(const fixed_vector&) = delete;
    ~fixed_vector() {
        clear();
        if (mData != inlineData() && mAllocator)
            mAllocator->Free(mData, mCapacity * uint32_t(sizeof(T)));
    }

    uint32_t size() const { return mSize; }
    uint32_t capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }
    T* begin() { return mData; }
    T* end() { return mData + mSize; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mSize; }
    T& operator[](uint32_t i) { return mData[i]; }
    const T& operator[](uint32_t i) const { return mData[i]; }
    bool usesInlineStorage() const { return mData == inlineData(); }

    bool push_back(const T& value) {
        if (mSize == mCapacity && !grow())
            return false;
        new (mData + mSize) T(value);
        ++mSize;
        return true;
    }
    void pop_back() { mData[--mSize].~T(); }
    void clear() {
        while (mSize)
            pop_back();
    }

private:
    T* inlineData() const { return reinterpret_cast<T*>(const_cast<unsigned char*>(mInline)); }
    bool grow() {
        uint64_t capacity = uint64_t(mCapacity) * 2;
        uint64_t bytes = capacity * sizeof(T);
        if (!mAllocator || bytes > UINT32_MAX)
            return false;
        T* block = static_cast<T*>(mAllocator->Alloc(static_cast<uint32_t>(bytes), nullptr, mFlags));
        if (!block)
            return false;
        for (uint32_t i = 0; i < mSize; ++i) {
            new (block + i) T(mData[i]);
            mData[i].~T();
        }
        if (mData != inlineData())
            mAllocator->Free(mData, mCapacity * uint32_t(sizeof(T)));
        mData = block;
        mCapacity = static_cast<uint32_t>(capacity);
        return true;
    }

    alignas(T) unsigned char mInline[sizeof(T) * N];
    T* mData = inlineData();
    uint32_t mSize = 0;
    uint32_t mCapacity = N;
    QX::Allocator::ICoreAllocator* mAllocator;
    uint32_t mFlags;
};

}  // namespace Vexor
