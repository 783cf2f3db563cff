/*
 * Turns a name and type into a property id, reusing an existing registration before making a new
 * one; id 0 means no property was resolved.
 */
#include "krt/ptable/CPropDef.h"

#include "krt/dbg/Notify.h"
#include "krt/ptable/CPropHolder.h"

namespace vdl {

CPropHolder* CPropDef::mHolder = nullptr;

CPropDef::CPropDef(const krt::HashString<krt::CHStrMgrNS>& name, const CPropType* type) : mId(0) {
    VDL_ASSERT_MSG(krt::dbg::LIB_UNKNOWN, mHolder != 0, "Error krt must be initialized");
    if (mHolder == nullptr) {
        return;
    }
    mId = mHolder->FindByName(name, type);
    if (mId == 0) {
        mId = mHolder->Register(name, type);
    }
}

}  // namespace vdl
