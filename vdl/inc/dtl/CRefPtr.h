// Counted pointers to CRefCount objects: each non-null pointer holds one
// reference. Null is allowed.
#pragma once

#include "dtl/CRefCount.h"

namespace vdl {
namespace dtl {

template <class T>
class CRefPtr {
public:
    CRefPtr() : mPointer(nullptr) {}
    CRefPtr(T* pointer) : mPointer(pointer) {
        if (mPointer) mPointer->AddRef();
    }
    CRefPtr(const CRefPtr& other) : CRefPtr(other.mPointer) {}
    template <class U>
    CRefPtr(const CRefPtr<U>& other) : CRefPtr(other.Get()) {}
    ~CRefPtr() { Reset(); }

    CRefPtr& operator=(const CRefPtr& other) { return Assign(other.mPointer); }
    CRefPtr& operator=(T* pointer) { return Assign(pointer); }

    // Releases the reference (the pointer is null before DeleteMe can run).
    void Reset() {
        T* old = mPointer;
        mPointer = nullptr;
        if (old) old->Release();
    }

    // Gives the pointer up without releasing its reference, which the caller
    // takes over; the pointer is null afterwards.
    T* Detach() {
        T* pointer = mPointer;
        mPointer = nullptr;
        return pointer;
    }

    T* Get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    T& operator*() const { return *mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    bool operator==(const CRefPtr& other) const { return mPointer == other.mPointer; }
    bool operator!=(const CRefPtr& other) const { return mPointer != other.mPointer; }

private:
    CRefPtr& Assign(T* pointer) {
        // The same object again: its count would go up and back down.
        if (pointer == mPointer) return *this;
        if (pointer) pointer->AddRef();
        T* old = mPointer;
        mPointer = pointer;
        if (old) old->Release();
        return *this;
    }

    T* mPointer;
};

template <class T>
class CRefPtrConst {
public:
    CRefPtrConst() : mPointer(nullptr) {}
    CRefPtrConst(const T* pointer) : mPointer(pointer) {
        if (mPointer) mPointer->AddRef();
    }
    CRefPtrConst(const CRefPtrConst& other) : CRefPtrConst(other.mPointer) {}
    CRefPtrConst(const CRefPtr<T>& other) : CRefPtrConst(other.Get()) {}
    ~CRefPtrConst() { Reset(); }

    CRefPtrConst& operator=(const CRefPtrConst& other) { return Assign(other.mPointer); }
    CRefPtrConst& operator=(const T* pointer) { return Assign(pointer); }

    void Reset() {
        const T* old = mPointer;
        mPointer = nullptr;
        if (old) old->Release();
    }

    const T* Get() const { return mPointer; }
    const T* operator->() const { return mPointer; }
    const T& operator*() const { return *mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    bool operator==(const CRefPtrConst& other) const { return mPointer == other.mPointer; }
    bool operator!=(const CRefPtrConst& other) const { return mPointer != other.mPointer; }

private:
    CRefPtrConst& Assign(const T* pointer) {
        // The same object again: its count would go up and back down.
        if (pointer == mPointer) return *this;
        if (pointer) pointer->AddRef();
        const T* old = mPointer;
        mPointer = pointer;
        if (old) old->Release();
        return *this;
    }

    const T* mPointer;
};

}  // namespace dtl
}  // namespace vdl
