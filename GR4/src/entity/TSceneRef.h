// Counted references to scene objects the entity layer holds without seeing
// their classes (the weapons an entity carries, the vehicle it rides or is
// offered). The count steps are the functions AddSceneRef and
// ReleaseSceneRef of the object's class, declared below for incomplete types
// and defined by the scene next to the class; a reference converts to and
// from the class's dtl::CRefPtr where the class is seen. Null is allowed.
//
// What the entity layer reads and asks of these objects, and of the HUD,
// is the part each implements (CEntityWeapon, IEntityVehicle, IEntityHud);
// EntityPart gives it (null for null), defined by the scene as well.
#pragma once

#include "dtl/CRefPtr.h"

namespace vdl {
namespace GR4 {

class CEntityWeapon;
class CHUD;
class CVehicle;
class CWeapon;
class IEntityHud;
class IEntityVehicle;

void AddSceneRef(const CVehicle* vehicle);
void ReleaseSceneRef(const CVehicle* vehicle);
void AddSceneRef(const CWeapon* weapon);
void ReleaseSceneRef(const CWeapon* weapon);

CEntityWeapon* EntityPart(CWeapon* weapon);
const CEntityWeapon* EntityPart(const CWeapon* weapon);
IEntityVehicle* EntityPart(CVehicle* vehicle);
IEntityHud* EntityPart(CHUD* hud);

template <class T>
class TSceneRef {
public:
    TSceneRef() = default;
    TSceneRef(T* pointer) : mPointer(pointer) {
        if (mPointer != nullptr) AddSceneRef(mPointer);
    }
    TSceneRef(const TSceneRef& other) : TSceneRef(other.mPointer) {}
    TSceneRef(const dtl::CRefPtr<T>& other) : TSceneRef(other.Get()) {}
    ~TSceneRef() { Reset(); }

    TSceneRef& operator=(const TSceneRef& other) { return Assign(other.mPointer); }
    TSceneRef& operator=(T* pointer) { return Assign(pointer); }

    // Releases the reference (the pointer is null before the object can go).
    void Reset() {
        T* old = mPointer;
        mPointer = nullptr;
        if (old != nullptr) ReleaseSceneRef(old);
    }

    T* Get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    T& operator*() const { return *mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    bool operator==(const TSceneRef& other) const { return mPointer == other.mPointer; }
    bool operator!=(const TSceneRef& other) const { return mPointer != other.mPointer; }
    operator dtl::CRefPtr<T>() const { return dtl::CRefPtr<T>(mPointer); }

private:
    TSceneRef& Assign(T* pointer) {
        // The same object again: its count would go up and back down.
        if (pointer == mPointer) return *this;
        if (pointer != nullptr) AddSceneRef(pointer);
        T* old = mPointer;
        mPointer = pointer;
        if (old != nullptr) ReleaseSceneRef(old);
        return *this;
    }

    T* mPointer = nullptr;
};

using TVehicleRef = TSceneRef<CVehicle>;
using TWeaponRef = TSceneRef<CWeapon>;

}  // namespace GR4
}  // namespace vdl
