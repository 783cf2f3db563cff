// A member holding a record of any type by pointer.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdf.h"

namespace Vexor {

class VariableTdfBase {
public:
    explicit VariableTdfBase(MemoryGroupId memGroupId) : mOwnMemGroupId(memGroupId) {}
    virtual ~VariableTdfBase() { clear(); }
    VariableTdfBase(const VariableTdfBase&) = delete;
    VariableTdfBase& operator=(const VariableTdfBase&) = delete;
    // Gives the member an empty record of its expected type; false when none can be made.
    virtual bool createTdf(Tdf& enclosingTdf) = 0;

    Tdf* get() const { return mTdf; }
    bool isValid() const { return mTdf != nullptr; }
    void set(Tdf* tdf, bool owned, MemoryGroupId memGroupId);
    void clear();
    bool copyInto(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& target) const;
    MemoryGroupId getOwnMemGroupId() const { return mOwnMemGroupId; }

private:
    Tdf* mTdf = nullptr;
    MemoryGroupId mTdfMemGroupId = MEM_GROUP_FRAMEWORK_TEMP;
    MemoryGroupId mOwnMemGroupId;
    bool mOwned = false;
};

template <typename T>
class VariableTdf : public VariableTdfBase {
public:
    explicit VariableTdf(MemoryGroupId memGroupId) : VariableTdfBase(memGroupId) {}
    bool createTdf(Tdf&) override {
        T* tdf = createInGroup<T>(getOwnMemGroupId());
        set(tdf, true, getOwnMemGroupId());
        return tdf != nullptr;
    }
};

}  // namespace Vexor
