// The two storage variants of a property value type and the builder singleton
// that owns them. A table slot is only 4-byte aligned, so value types that need
// more are moved between the slot and aligned scratch storage bytewise (engine
// value types stay valid when moved as bytes); pointer slots are always
// accessed with memcpy.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "krt/ptable/CPropDef.h"
#include "krt/ptable/CPropType.h"
#include "krt/strings/HashString.h"

namespace vdl {

template <class T>
struct GVec3;
template <class T>
struct GVec4;
template <class T>
struct GMat4x4;
template <class T>
struct GPosQuat;
namespace numeric {
template <class T>
struct TQuaternion;
}

// Text forms of the basic value types. Each writes at most `size` bytes,
// terminated, and returns `buffer`.
char* PropToStr(char* buffer, int size, bool value);
char* PropToStr(char* buffer, int size, int value);
char* PropToStr(char* buffer, int size, unsigned int value);
char* PropToStr(char* buffer, int size, float value);
char* PropToStr(char* buffer, int size, double value);
char* PropToStr(char* buffer, int size, const void* value);
char* PropToStr(char* buffer, int size, const krt::HashString<krt::CHStrMgrNS>& value);
char* PropToStr(char* buffer, int size, const krt::HashString<krt::CHStrMgrCS>& value);
// "(x, y, z)" and "(x, y, z, w)".
char* PropToStr(char* buffer, int size, const GVec3<float>& value);
char* PropToStr(char* buffer, int size, const numeric::TQuaternion<float>& value);
char* PropToStr(char* buffer, int size, const GVec4<float>& value);
// "(x, y, z) (x, y, z, w)": position, then rotation.
char* PropToStr(char* buffer, int size, const GPosQuat<float>& value);
// A fixed notice: matrices have no text form.
char* PropToStr(char* buffer, int size, const GMat4x4<float>& value);

// Value operations on a possibly under-aligned slot.
template <class T, bool kSlotAligned = (alignof(T) <= 4)>
struct PropValueOps {
    static void Construct(void* slot) { ::new (slot) T(); }
    static void ConstructCopy(void* slot, const void* source) {
        ::new (slot) T(*static_cast<const T*>(source));
    }
    static void Destroy(void* slot) { static_cast<T*>(slot)->~T(); }
    static void Assign(void* slot, const void* source) {
        *static_cast<T*>(slot) = *static_cast<const T*>(source);
    }
    static T Load(const void* slot) { return *static_cast<const T*>(slot); }
};

template <class T>
struct PropValueOps<T, false> {
    struct Scratch {
        alignas(T) unsigned char mBytes[sizeof(T)];
        T* Get() { return std::launder(reinterpret_cast<T*>(mBytes)); }
        void From(const void* slot) { std::memcpy(mBytes, slot, sizeof(T)); }
        void To(void* slot) const { std::memcpy(slot, mBytes, sizeof(T)); }
    };
    static void Construct(void* slot) {
        Scratch value;
        ::new (value.mBytes) T();
        value.To(slot);
    }
    static void ConstructCopy(void* slot, const void* source) {
        Scratch borrowed;  // a bytewise view of the source; never destroyed
        borrowed.From(source);
        Scratch value;
        ::new (value.mBytes) T(*borrowed.Get());
        value.To(slot);
    }
    static void Destroy(void* slot) {
        Scratch value;
        value.From(slot);
        value.Get()->~T();
    }
    static void Assign(void* slot, const void* source) {
        Scratch borrowed;
        borrowed.From(source);
        Scratch value;
        value.From(slot);
        *value.Get() = *borrowed.Get();
        value.To(slot);
    }
    static T Load(const void* slot) {
        Scratch borrowed;
        borrowed.From(slot);
        return T(*borrowed.Get());
    }
};

// Reads or writes the pointer held by a pointer-kind slot.
inline void* PropLoadPointer(const void* slot) {
    void* pointer;
    std::memcpy(&pointer, slot, sizeof pointer);
    return pointer;
}
inline void PropStorePointer(void* slot, const void* pointer) {
    std::memcpy(slot, &pointer, sizeof pointer);
}

namespace impl {
constexpr uint32_t PropRoundTo4(uint32_t size) { return (size + 3u) & ~3u; }
}  // namespace impl

// The value itself is stored in the slot.
template <class T>
class CPropTypeDirect : public CPropType {
public:
    constexpr explicit CPropTypeDirect(const void* builder)
        : CPropType(static_cast<uint32_t>(sizeof(T)),
                    impl::PropRoundTo4(static_cast<uint32_t>(sizeof(T))),
                    &dtl::impl::TypeIdAnchor<T>::sByte, builder, STORAGE_DIRECT,
                    std::is_trivially_copyable<T>::value) {}

    void Create(void* slot) const override { PropValueOps<T>::Construct(slot); }
    void CreateCopy(void* slot, const void* source) const override {
        PropValueOps<T>::ConstructCopy(slot, source);
    }
    void Destroy(void* slot) const override { PropValueOps<T>::Destroy(slot); }
    void Copy(void* slot, const void* source) const override {
        PropValueOps<T>::Assign(slot, source);
    }
    char* ToStr(char* buffer, int size, const void* value) const override {
        return PropToStr(buffer, size, PropValueOps<T>::Load(value));
    }
};

// The slot holds a T* to a value kept elsewhere; the table never owns it.
template <class T>
class CPropTypePointer : public CPropType {
public:
    constexpr explicit CPropTypePointer(const void* builder)
        : CPropType(static_cast<uint32_t>(sizeof(void*)), static_cast<uint32_t>(sizeof(void*)),
                    &dtl::impl::TypeIdAnchor<T>::sByte, builder, STORAGE_POINTER, true) {}

    void Create(void* slot) const override { PropStorePointer(slot, nullptr); }
    // `source` is the address of a pointer.
    void CreateCopy(void* slot, const void* source) const override {
        std::memcpy(slot, source, sizeof(void*));
    }
    void Destroy(void*) const override {}
    void Copy(void* slot, const void* source) const override {
        std::memcpy(slot, source, sizeof(void*));
    }
    // `value` is the pointed-to value (already resolved through the slot).
    char* ToStr(char* buffer, int size, const void* value) const override {
        if (value == nullptr) {
            return PropToStr(buffer, size, static_cast<const void*>(nullptr));
        }
        return PropToStr(buffer, size, *static_cast<const T*>(value));
    }
};

// One per value type, built during static initialisation.
template <class T>
class CPropTypeBuilder {
public:
    constexpr CPropTypeBuilder()
        : mType(&mDirectObject), mPointer(&mPointerObject), mPointerObject(this),
          mDirectObject(this) {}
    CPropTypeBuilder(const CPropTypeBuilder&) = delete;
    CPropTypeBuilder& operator=(const CPropTypeBuilder&) = delete;

    // The direct variant: the type to use for T.
    static const CPropType* Type() { return sInstance.mType; }
    static const CPropType* PointerType() { return sInstance.mPointer; }

    static CPropTypeBuilder sInstance;

    const CPropType* mType;
    const CPropType* mPointer;
    CPropTypePointer<T> mPointerObject;
    CPropTypeDirect<T> mDirectObject;
};

template <class T>
CPropTypeBuilder<T> CPropTypeBuilder<T>::sInstance;

// Property definitions of T's direct and pointer variants.
template <class T>
CPropDef PropDefOf(const krt::HashString<krt::CHStrMgrNS>& name) {
    return CPropDef(name, CPropTypeBuilder<T>::Type());
}
template <class T>
CPropDef PropPointerDefOf(const krt::HashString<krt::CHStrMgrNS>& name) {
    return CPropDef(name, CPropTypeBuilder<T>::PointerType());
}

}  // namespace vdl
