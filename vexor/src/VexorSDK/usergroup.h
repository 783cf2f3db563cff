// User groups (games, playgroups, rooms, association lists) as the hub's
// providers return them.
#pragma once

#include "VexorSDK/dispatcher.h"

#include <cstdint>

namespace Vexor {

class UserGroup {
public:
    explicit UserGroup(VexorObjectId id) : mId(id) {}
    virtual ~UserGroup() = default;
    VexorObjectId getId() const { return mId; }
    VexorObjectType getObjectType() const { return getVexorObjectType(mId); }

protected:
    // A room that turns into its category's placeholder, or back, changes id.
    void setId(VexorObjectId id) { mId = id; }

private:
    VexorObjectId mId;
};

}  // namespace Vexor
