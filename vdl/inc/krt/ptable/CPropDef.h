// Property id: one 16-bit id for a (name, value type) pair, handed out by the
// global registry CPropDef::mHolder. Id 0 stands for no property.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {

class CPropHolder;
class CPropType;

class CPropDef {
public:
    constexpr CPropDef() : mId(0) {}
    constexpr explicit CPropDef(uint16_t id) : mId(id) {}
    // Find-or-register of (name, type) in the registry. Without a registry the
    // definition is reported as a contract violation and yields id 0.
    CPropDef(const krt::HashString<krt::CHStrMgrNS>& name, const CPropType* type);

    uint16_t GetId() const { return mId; }
    bool IsValid() const { return mId != 0; }
    bool operator==(CPropDef other) const { return mId == other.mId; }
    bool operator!=(CPropDef other) const { return mId != other.mId; }

    // The registry; exists between the kernel's start-up and its end.
    static CPropHolder* mHolder;

    uint16_t mId;
};

}  // namespace vdl
