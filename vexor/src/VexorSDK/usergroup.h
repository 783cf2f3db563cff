// User groups (games, playgroups, rooms, association lists) as the hub's
// providers return them, and the least of the client's game that the
// message dispatch needs.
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

private:
    VexorObjectId mId;
};

namespace GameManager {

// The client's copy of an online game; its id carries the game object type.
class Game : public UserGroup {
public:
    enum : VexorObjectType { OBJECT_TYPE = 0x40001 };
    explicit Game(uint32_t gameId) : UserGroup(getVexorObjectId(OBJECT_TYPE, gameId)) {}
};

}  // namespace GameManager
}  // namespace Vexor
