// Public counted handles of textures and meshes. Each holds one reference;
// one made from a const pointer is read-only. Releasing the last reference
// hands the resource back to its pool (DeleteMe).
#pragma once

#include "gal/CGeometry.h"
#include "gal/CTextureBase.h"

namespace vdl {

template <class T>
class galHandle {
public:
    galHandle() = default;
    explicit galHandle(T* object) : mObject(object), mReadOnly(false) { Acquire(); }
    explicit galHandle(const T* object) : mObject(const_cast<T*>(object)), mReadOnly(true) { Acquire(); }
    galHandle(const galHandle& other) : mObject(other.mObject), mReadOnly(other.mReadOnly) { Acquire(); }
    // The new object is referenced before the old one is released, so a
    // handle assigned to itself keeps its object.
    galHandle& operator=(const galHandle& other) {
        T* previous = mObject;
        if (other.mObject != nullptr) other.mObject->AddRef();
        if (previous != nullptr) previous->Release();
        mObject = other.mObject;
        mReadOnly = other.mReadOnly;
        return *this;
    }
    ~galHandle() {
        if (mObject != nullptr) mObject->Release();
    }

    T* Get() const { return mReadOnly ? nullptr : mObject; }
    const T* GetConst() const { return mObject; }
    bool IsReadOnly() const { return mReadOnly; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    void Acquire() {
        if (mObject != nullptr) mObject->AddRef();
    }
    T* mObject = nullptr;
    bool mReadOnly = false;
};

using galTexture = galHandle<gal::CTextureBase>;
using galMesh = galHandle<gal::CGeometry>;

}  // namespace vdl
