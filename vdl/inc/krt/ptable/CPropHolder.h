// Registry of property ids: entry[id] holds the name and type of property id.
// Names hash into 512 buckets of ids; lookups compare name items by identity
// and types by address. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/ptable/CPropDef.h"
#include "krt/strings/HashString.h"

namespace vdl {

class CPropType;

class CPropHolder {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    static constexpr uint32_t kBucketCount = 512;
    static constexpr uint32_t kBucketMask = kBucketCount - 1;
    static constexpr uint32_t kReservedEntries = 1024;
    static constexpr uint32_t kMaxEntries = 65536;  // ids are 16 bits, id 0 included

    struct TPropInfo {
        TName mName;
        const CPropType* mType;
    };

    // Registers the empty name with no type as id 0.
    CPropHolder();
    ~CPropHolder();
    CPropHolder(const CPropHolder&) = delete;
    CPropHolder& operator=(const CPropHolder&) = delete;

    // Id whose entry holds exactly this name item and this type object, else 0.
    uint16_t FindByName(const TName& name, const CPropType* type) const;
    // Appends an entry without looking for an existing one and returns its id.
    // Once all 65,536 ids are taken the call is reported and returns 0.
    uint16_t Register(const TName& name, const CPropType* type);

    uint32_t GetCount() const { return mEntries.size(); }
    // Type of an id; null for id 0 and ids not registered.
    const CPropType* GetType(uint32_t id) const {
        return id < mEntries.size() ? mEntries[id].mType : nullptr;
    }
    // Name of an id; the empty name for ids not registered.
    const TName& GetName(uint32_t id) const {
        return mEntries[id < mEntries.size() ? id : 0u].mName;
    }

private:
    static uint32_t BucketOf(const TName& name);

    dtl::svector<uint16_t> mBuckets[kBucketCount];
    dtl::svector<TPropInfo> mEntries;
};

// Type of property `id` in the registry CPropDef::mHolder; null without a
// registry, for id 0 and for ids not registered.
inline const CPropType* PropTypeOf(uint32_t id) {
    const CPropHolder* holder = CPropDef::mHolder;
    return holder != nullptr ? holder->GetType(id) : nullptr;
}

namespace krt {

// Kernel start-up and end of the registry CPropDef::mHolder (pool 2). Init is
// false when no memory could be had; a second Init keeps the running registry.
bool PropRegistryInit();
void PropRegistryEnd();

}  // namespace krt
}  // namespace vdl
