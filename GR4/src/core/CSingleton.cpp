#include "core/CSingleton.h"

#include "krt/dbg/Notify.h"

namespace vdl {
namespace GR4 {

CSingletonRepository& CSingletonRepository::GetInstance() {
    static CSingletonRepository sRepository;
    return sRepository;
}

bool CSingletonRepository::Add(void* object, TDestroy destroy, const char* name) {
    if (mCount >= kSlotCount) {
        VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST, "singleton repository full (%d slots): %s is not registered",
                   int(kSlotCount), name != nullptr ? name : "?");
        return false;
    }
    mSlots[mCount] = TSlot{object, destroy, name};
    ++mCount;
    return true;
}

void CSingletonRepository::DestroyAll() {
    // A destroy function may create and register another singleton: the count
    // is read again after each call.
    while (mCount > 0) {
        --mCount;
        const TSlot slot = mSlots[mCount];
        if (slot.mDestroy != nullptr) {
            slot.mDestroy(slot.mObject);
        }
        mSlots[mCount] = TSlot();
    }
}

const char* CSingletonRepository::GetName(int32_t index) const {
    return index >= 0 && index < mCount ? mSlots[index].mName : nullptr;
}

CSingletonRepository::~CSingletonRepository() { DestroyAll(); }

}  // namespace GR4
}  // namespace vdl
