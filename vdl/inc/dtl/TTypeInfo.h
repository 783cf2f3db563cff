// Runtime type records: size, alignment, identity and the value operations of
// one type, so untyped storage (typed_buffer) can create, copy, destroy and
// print values it knows only by record.
#pragma once

#include <cstdint>
#include <new>

#include "dtl/any_ptr.h"

namespace vdl {
namespace dtl {

class TTypeInfo {
public:
    constexpr TTypeInfo(uint32_t size, uint32_t storedSize, TTypeId typeId, uint32_t align = 4)
        : mSize(size), mStoredSize(storedSize), mTypeId(typeId), mAlign(align) {}
    virtual ~TTypeInfo() = default;
    TTypeInfo(const TTypeInfo&) = delete;
    TTypeInfo& operator=(const TTypeInfo&) = delete;

    // Slots are untyped. Containers that align them (typed_buffer) align to
    // mAlign; property tables give only 4-byte alignment, which their own
    // records (CPropType) handle.
    // Constructs a default value in `slot`.
    virtual void Create(void* slot) const = 0;
    // Constructs a copy of `source` in `slot`.
    virtual void CreateCopy(void* slot, const void* source) const = 0;
    // Destroys the value in `slot`.
    virtual void Destroy(void* slot) const = 0;
    // Assigns `source` to the existing value in `slot`.
    virtual void Copy(void* slot, const void* source) const = 0;
    // Writes the value as text into `buffer` (at most `size` bytes, terminator
    // included) and returns `buffer`.
    virtual char* ToStr(char* buffer, int size, const void* value) const = 0;

    uint32_t mSize;        // bytes of one value
    uint32_t mStoredSize;  // bytes the value takes inside a property table: mSize rounded up to 4
    TTypeId mTypeId;       // dtl::TypeId of the value type
    uint32_t mAlign;       // alignment the value needs in aligned containers
};

// Copies text with its terminator into buffer when it fits; otherwise the
// buffer is left as it was. Returns buffer.
char* CopyTextIfFits(const char* text, char* buffer, int size);

// Text form of a value. Types without their own form print a fixed notice.
template <class T>
struct TToStr {
    static char* Do(char* buffer, int size, const T&) {
        return CopyTextIfFits("vdl::dtl::TToStr not specialized for this type.", buffer, size);
    }
};
template <>
struct TToStr<int> {
    static char* Do(char* buffer, int size, const int& value);
};
template <>
struct TToStr<unsigned int> {
    static char* Do(char* buffer, int size, const unsigned int& value);
};
template <>
struct TToStr<float> {
    static char* Do(char* buffer, int size, const float& value);
};
template <>
struct TToStr<void*> {
    static char* Do(char* buffer, int size, void* const& value);
};

// The record of T for aligned slots: one instance per type, made on first
// use. T() gives the default value (0 or null for scalars and pointers).
template <class T>
class TTypedInfo final : public TTypeInfo {
public:
    static const TTypedInfo& Get() {
        static const TTypedInfo sInfo;
        return sInfo;
    }
    void Create(void* storage) const override { new (storage) T(); }
    void CreateCopy(void* storage, const void* source) const override {
        new (storage) T(*static_cast<const T*>(source));
    }
    void Destroy(void* value) const override { static_cast<T*>(value)->~T(); }
    void Copy(void* destination, const void* source) const override {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
    char* ToStr(char* buffer, int size, const void* value) const override {
        return TToStr<T>::Do(buffer, size, *static_cast<const T*>(value));
    }

private:
    TTypedInfo() : TTypeInfo(sizeof(T), (sizeof(T) + 3u) & ~3u, TypeId<T>(), alignof(T)) {}
};

}  // namespace dtl
}  // namespace vdl
