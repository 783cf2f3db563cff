// The client copy of one room (a user group of object type 0x150001) and of
// one member of a joined room. Both are built and destroyed only by the
// rooms API, in storage of its pools.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/rooms/roomcollections.h"
#include "VexorSDK/usercontainer.h"
#include "VexorSDK/usergroup.h"
#include "rooms.h"

namespace Vexor {
namespace Rooms {

// Forward declarations suffice for the pointers below, and roomsapi.h includes this header, so
// including it here would be circular.
class RoomsAPI;
class Room;

// Keys compare without case, so writing "Mode" after "mode" replaces the value and adds no second
// entry.
typedef TdfPrimitiveMap<TdfString<33>, TdfString<257>, false, false, TdfStringCompareIgnoreCase> RoomAttributeMap;
typedef TdfPrimitiveMap<TdfString<33>, TdfString<65>, false, false, TdfStringCompareIgnoreCase> RoomCriteriaMap;

// Binds the server's record of a member to an entry in the user manager: the constructor adds the
// user and the destructor removes it.
class RoomMember : public UserManager::UserContainer {
public:
    RoomMember(Room* room, const RoomMemberData& data, MemoryGroupId memGroupId);
    ~RoomMember();
    // A copy would remove the same user a second time when destroyed.
    RoomMember(const RoomMember&) = delete;
    RoomMember& operator=(const RoomMember&) = delete;

    // RoomMemberCollection files the member under this id, so it must not change while the member
    // is held there.
    uint32_t getId() const { return mMemberData.getVexorId(); }
    Room* getRoom() const { return mRoom; }
    UserManager::User* getUser() const { return mUser; }
    const RoomMemberData& getMemberData() const { return mMemberData; }
    RoomMemberData& getMemberData() { return mMemberData; }

private:
    // Returns null when the member has no room or the room has no API.
    UserManager::UserManager* userManager() const;

    Room* mRoom;
    // May be null; setHost() and the destructor test it before use.
    UserManager::User* mUser;
    RoomMemberData mMemberData;
};

// The same object can sit in its category's collection and in the API's joined rooms at once.
// Neither owns it, so it must leave both before its storage is freed.
class Room : public UserGroup {
public:
    enum : VexorObjectType { OBJECT_TYPE = 0x150001 };
    typedef Functor2<VexorError, Room*> SetAttributesCb;

    Room(RoomsAPI* api, RoomCategory* category, const RoomData& data, MemoryGroupId memGroupId);
    // Drops the room's pending command 130 and scheduled answers uncalled.
    ~Room() override;
    // Pending jobs and collections refer to a room by its address, which a copy would not share.
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    uint32_t getId() const { return mRoomData.getRoomId(); }
    uint32_t getVexorEntityId() const { return mRoomData.getRoomId(); }
    VexorObjectId getVexorObjectId() const { return getVexorObjectIdOf(OBJECT_TYPE, getId()); }
    RoomCategory* getRoomCategory() const { return mCategory; }
    RoomsAPI* getAPI() const { return mAPI; }
    const RoomData& getRoomData() const { return mRoomData; }
    // Updates overwrite the data in place through this. The id has to stay as it is, because
    // collections file the room under it; pseudoSwapId() is the way to change it.
    RoomData& getRoomData() { return mRoomData; }
    const RoomMemberCollection& getRoomMembers() const { return mMembers; }
    RoomMemberCollection& getRoomMembers() { return mMembers; }
    const RoomsPopulationUpdate::RoomAttributes& getPopulationAttributes() const { return mPopulationAttributes; }
    RoomsPopulationUpdate::RoomAttributes& getPopulationAttributes() { return mPopulationAttributes; }
    uint32_t getHostId() const { return mRoomData.getHostUserId(); }
    // Can be null while getHostId() names a host: the pointer is set once that member is added to
    // the joined room.
    RoomMember* getHost() const { return mHost; }
    // Null when the creator is not among the held members, as in a room that is not joined.
    RoomMember* getCreator() { return mMembers.getMemberById(mRoomData.getCreatorUserId()); }
    const RoomMember* getCreator() const { return mMembers.getMemberById(mRoomData.getCreatorUserId()); }
    // Joined rooms count the members they hold; others the server's population.
    uint32_t getMemberCount() const { return mRefCount != 0 ? mMembers.getSize() : mRoomData.getPopulation(); }
    void setPopulation(uint32_t population) { mRoomData.setPopulation(population); }
    void setHost(RoomMember* member);
    int32_t getRefCount() const { return mRefCount; }
    // Raised and lowered in pairs by the API's markJoined() and unmarkJoined(). The count has no
    // floor, so an unmatched decrement would make it negative, and getMemberCount() would still
    // take the room as joined.
    void incrementRefCount() { ++mRefCount; }
    void decrementRefCount() { --mRefCount; }
    // Changes the room alone; a collection holding it must move its map key too, or look-ups under
    // the new id fail.
    void pseudoSwapId(uint32_t id);

    JobId setAttributes(const RoomAttributeMap* attributes, SetAttributesCb callback);
    JobId setAttributeValue(const char* key, const char* value, SetAttributesCb callback);
    void setAttributesDone(VexorError error, JobId jobId, SetAttributesCb callback);

    JobId join(const char* password, const Functor3<VexorError, JobId, uint32_t>& callback, int8_t isUserInvited = 0,
               uint32_t inviterId = 0);
    JobId leave(const Functor2<VexorError, JobId>& callback);
    JobId kickUser(uint32_t userId, const Functor2<VexorError, JobId>& callback, int8_t ban = 0);
    JobId transferRoomHost(uint32_t userId, const Functor2<VexorError, JobId>& callback);
    JobId checkEntryCriteria(const Functor3<VexorError, JobId, TdfString<65>>& callback);

private:
    static VexorObjectId getVexorObjectIdOf(VexorObjectType type, uint32_t id) { return ::Vexor::getVexorObjectId(type, id); }
    JobId answerNow(const SetAttributesCb& callback);
    JobId send(const SetRoomAttributesRequest& request, const SetAttributesCb& callback);

    RoomCategory* mCategory;
    RoomsAPI* mAPI;
    // Points at one of mMembers and owns nothing; the API resets it before that member is freed.
    RoomMember* mHost;
    RoomData mRoomData;
    RoomsPopulationUpdate::RoomAttributes mPopulationAttributes;
    // Holds pointers into the API's member pool, so destroying the room does not free its members;
    // the API does that beforehand.
    RoomMemberCollection mMembers;
    int32_t mRefCount;
};

}  // namespace Rooms
}  // namespace Vexor
