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
    TTypeInfo(uint32_t size, uint32_t align, TTypeId id) : mSize(size), mAlign(align), mTypeId(id) {}
    virtual ~TTypeInfo() = default;
    TTypeInfo(const TTypeInfo&) = delete;
    TTypeInfo& operator=(const TTypeInfo&) = delete;

    // Constructs a default value in raw storage.
    virtual void Create(void* storage) const = 0;
    // Copy-constructs into raw storage.
    virtual void CreateCopy(void* storage, const void* source) const = 0;
    virtual void Destroy(void* value) const = 0;
    // Assigns source to an existing value.
    virtual void Copy(void* destination, const void* source) const = 0;
    // Text form into buffer (capacity `size` bytes, terminator included). Returns buffer.
    virtual char* ToStr(const void* value, char* buffer, uint32_t size) const = 0;

    uint32_t Size() const { return mSize; }
    uint32_t Align() const { return mAlign; }
    TTypeId Id() const { return mTypeId; }

private:
    uint32_t mSize;
    uint32_t mAlign;
    TTypeId mTypeId;
};

// Copies text with its terminator into buffer when it fits; otherwise the
// buffer is left as it was. Returns buffer.
char* CopyTextIfFits(const char* text, char* buffer, uint32_t size);

// Text form of a value. Types without their own form print a fixed notice.
template <class T>
struct TToStr {
    static char* Do(const T&, char* buffer, uint32_t size) {
        return CopyTextIfFits("vdl::dtl::TToStr not specialized for this type.", buffer, size);
    }
};
template <>
struct TToStr<int> {
    static char* Do(const int& value, char* buffer, uint32_t size);
};
template <>
struct TToStr<unsigned int> {
    static char* Do(const unsigned int& value, char* buffer, uint32_t size);
};
template <>
struct TToStr<float> {
    static char* Do(const float& value, char* buffer, uint32_t size);
};
template <>
struct TToStr<void*> {
    static char* Do(void* const& value, char* buffer, uint32_t size);
};

// The record of T: one instance per type, made on first use. T() gives the
// default value (0 or null for scalars and pointers).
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
    char* ToStr(const void* value, char* buffer, uint32_t size) const override {
        return TToStr<T>::Do(*static_cast<const T*>(value), buffer, size);
    }

private:
    TTypedInfo() : TTypeInfo(sizeof(T), alignof(T), TypeId<T>()) {}
};

}  // namespace dtl
}  // namespace vdl
