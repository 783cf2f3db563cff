// A value of any copyable type: the type record of the value and a pointer to
// a copy of it in engine memory (pool 2). Both are null when empty. Copying an
// any copies the value through its record.
#pragma once

#include <cstdint>

#include "dtl/TTypeInfo.h"

namespace vdl {
namespace dtl {

class any {
public:
    any() : mType(nullptr), mValue(nullptr) {}
    template <class T>
    explicit any(const T& value) : any() {
        Assign(&TTypedInfo<T>::Get(), &value);
    }
    any(const any& other) : any() { Assign(other.mType, other.mValue); }
    any& operator=(const any& other) {
        if (this != &other) Assign(other.mType, other.mValue);
        return *this;
    }
    ~any() { clear(); }

    // Replaces the value by a copy of `value` of the type `type` describes;
    // a null type empties. When no memory could be had the any stays empty.
    void Assign(const TTypeInfo* type, const void* value);
    // Destroys the value and frees its storage.
    void clear();

    bool empty() const { return mValue == nullptr; }
    const TTypeInfo* type() const { return mType; }
    const void* data() const { return mValue; }

    // The value when it is a T, else null.
    template <class T>
    const T* get() const {
        return mType != nullptr && mType->mTypeId == TypeId<T>() ? static_cast<const T*>(mValue) : nullptr;
    }
    template <class T>
    T* get() {
        return mType != nullptr && mType->mTypeId == TypeId<T>() ? static_cast<T*>(mValue) : nullptr;
    }

private:
    const TTypeInfo* mType;
    void* mValue;
};

}  // namespace dtl
}  // namespace vdl
