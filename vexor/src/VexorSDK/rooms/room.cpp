/*
 * Implements one cached room and one member of a joined room. A member registers its user with the
 * hub's user manager for as long as it lives. A room keeps its own copy of the server's data and
 * forwards operations to the rooms API, filling in its own id. Attribute changes go to the rooms
 * component directly, and every answer to them passes through the scheduler or the component's
 * reply, so the room's address must stay valid until its destructor has dropped what is pending.
 */
#include "VexorSDK/rooms/room.h"

#include "VexorSDK/rooms/roomsapi.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "roomscomponent.h"

namespace Vexor {
namespace Rooms {

RoomMember::RoomMember(Room* room, const RoomMemberData& data, MemoryGroupId memGroupId)
    : mRoom(room), mUser(nullptr), mMemberData(memGroupId) {
    // The copy comes first because the id handed to addUser on the next line is read from
    // mMemberData.
    data.copyInto(mMemberData, true);
    mUser = addUser(userManager(), mMemberData.getVexorId(), nullptr, 0, 0, nullptr);
}

RoomMember::~RoomMember() {
    // Gives back the user taken in the constructor. The room must still be alive here, since
    // userManager() goes through it.
    if (mRoom != nullptr && mUser != nullptr)
        removeUser(userManager(), mUser);
}

UserManager::UserManager* RoomMember::userManager() const {
    if (mRoom == nullptr || mRoom->getAPI() == nullptr)
        return nullptr;
    return mRoom->getAPI()->getVexorHub()->getUserManager();
}

// The base is initialised before mRoomData, so the object id has to come from the `data` argument;
// getId() would read a member that does not exist yet.
Room::Room(RoomsAPI* api, RoomCategory* category, const RoomData& data, MemoryGroupId memGroupId)
    : UserGroup(getVexorObjectIdOf(OBJECT_TYPE, data.getRoomId())),
      mCategory(category),
      mAPI(api),
      mHost(nullptr),
      mRoomData(memGroupId),
      mPopulationAttributes(MEM_GROUP_FRAMEWORK_TEMP),
      mMembers(memGroupId),
      mRefCount(0) {
    data.copyInto(mRoomData, true);
    if (api != nullptr)
        mMembers.reserve(api->getApiParams().mMaxMembersPerRoom);
}

Room::~Room() {
    // A job left behind would run on freed memory: drop them with their callbacks.
    if (mAPI != nullptr) {
        JobScheduler* scheduler = mAPI->getVexorHub()->getScheduler();
        scheduler->removeByAssociatedObject(this);
        scheduler->clearFunctorsFromDirectoryByObject(this);
    }
}

// Passing null clears the pointer but leaves the host id and persona name in mRoomData, so after
// the members are freed the data still names the last known host.
void Room::setHost(RoomMember* member) {
    mHost = member;
    if (member != nullptr && member->getUser() != nullptr) {
        mRoomData.setHostUserId(member->getUser()->getId());
        mRoomData.setHostPersonaName(member->getUser()->getName());
    }
}

// The id lives in two places, the room data and the user group base; both change together so that
// getId() and the group's object id agree.
void Room::pseudoSwapId(uint32_t id) {
    mRoomData.setRoomId(id);
    setId(getVexorObjectIdOf(OBJECT_TYPE, id));
}

// The first `this` is the callback's Room argument, the second ties the job to the room so that
// the destructor can remove it.
JobId Room::answerNow(const SetAttributesCb& callback) {
    return mAPI->getVexorHub()->getScheduler()->scheduleFunctor(callback, ERR_OK, this, this);
}

JobId Room::send(const SetRoomAttributesRequest& request, const SetAttributesCb& callback) {
    return mAPI->getRoomsComponent()->setRoomAttributes<SetAttributesCb>(
        request, MakeFunctor(this, &Room::setAttributesDone), callback, JobId(), RoomsAPI::TIMEOUT_MS);
}

// With nothing to set, the callback still gets ERR_OK through a job. Without a component the
// result is a default JobId and the callback does not run.
JobId Room::setAttributes(const RoomAttributeMap* attributes, SetAttributesCb callback) {
    if (attributes == nullptr || attributes->empty())
        return answerNow(callback);
    if (mAPI->getRoomsComponent() == nullptr)
        return JobId();
    SetRoomAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setRoomId(getId());
    for (uint32_t i = 0; i < attributes->size(); ++i)
        request.getRoomAttributes()[attributes->data()[i].first] = attributes->data()[i].second;
    return send(request, callback);
}

JobId Room::setAttributeValue(const char* key, const char* value, SetAttributesCb callback) {
    // Keys match without case, values byte for byte.
    if (GameManager::HoldsAttributeValue(mRoomData.getAttributes(), key, value))
        return answerNow(callback);
    if (mAPI->getRoomsComponent() == nullptr)
        return JobId();
    // The request carries just this one key. The cached attributes are not touched here or in
    // setAttributesDone.
    SetRoomAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setRoomId(getId());
    GameManager::SetAttributeValue(request.getRoomAttributes(), key, value);
    return send(request, callback);
}

void Room::setAttributesDone(VexorError error, JobId, SetAttributesCb callback) { callback(error, this); }

JobId Room::join(const char* password, const Functor3<VexorError, JobId, uint32_t>& callback, int8_t isUserInvited,
                 uint32_t inviterId) {
    return mAPI->joinRoom(getId(), mRoomData.getCategoryId(), password, isUserInvited, callback, inviterId);
}

JobId Room::leave(const Functor2<VexorError, JobId>& callback) { return mAPI->leaveRoom(getId(), callback); }

JobId Room::kickUser(uint32_t userId, const Functor2<VexorError, JobId>& callback, int8_t ban) {
    return mAPI->kickUser(getId(), userId, callback, ban);
}

JobId Room::transferRoomHost(uint32_t userId, const Functor2<VexorError, JobId>& callback) {
    return mAPI->transferRoomHost(getId(), userId, callback);
}

JobId Room::checkEntryCriteria(const Functor3<VexorError, JobId, TdfString<65>>& callback) {
    return mAPI->checkRoomEntryCriteria(getId(), callback);
}

}  // namespace Rooms
}  // namespace Vexor
