// The rooms API's requests and the completions that bring the replica up to
// date before the caller hears of the outcome.
#include "VexorSDK/debug.h"
#include "VexorSDK/rooms/roomsapi.h"
#include "VexorSDK/user.h"
#include "roomscomponent.h"
#include "userextendeddatatypes.h"

namespace Vexor {
namespace Rooms {

JobId RoomsAPI::selectViewUpdates(const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    SelectViewUpdatesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setUpdates(1);
    return mComponent->selectViewUpdates(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::cancelViewUpdates(const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    SelectViewUpdatesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setUpdates(0);
    return mComponent->selectViewUpdates(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::selectActiveView(uint32_t viewId, const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    SelectCategoryUpdatesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setViewId(0);
    return mComponent->selectCategoryUpdates<ResultCb, uint32_t>(
        request, MakeFunctor(this, &RoomsAPI::deselectCategoryUpdatesDone), callback, viewId, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::clearActiveView(const ResultCb& callback) { return selectActiveView(0, callback); }

void RoomsAPI::deselectCategoryUpdatesDone(const SelectCategoryUpdatesResponse*, VexorError error, JobId jobId,
                                           ResultCb callback, uint32_t viewId) {
    // Whatever the outcome, only what holds a joined room stays subscribed.
    for (RoomView* view : mViews.getRoomViewList()) {
        RoomCategoryCollection& categories = view->getCategories();
        for (uint32_t c = 0; c < categories.getRoomCategoryList().size();) {
            RoomCategory* category = categories.getRoomCategoryList()[c];
            RoomCollection& rooms = category->getRooms();
            for (uint32_t r = 0; r < rooms.getRoomList().size();) {
                Room* room = rooms.getRoomList()[r];
                if (room->getRefCount() != 0) {
                    ++r;
                    continue;
                }
                freeMembers(room, true);
                rooms.removeRoom(room->getId());
                eraseRoomCategoryEntry(room->getId(), category);
                mDispatcher.dispatch(&RoomsAPIListener::onRoomRemoved, room);
                freeRoom(room);
            }
            if (category->getRefCount() != 0) {
                ++c;
                continue;
            }
            // A category without joins may still hold a kicked room: it leaves too.
            dropCategoryChildren(category);
            categories.removeCategory(category->getCategoryId());
            mDispatcher.dispatch(&RoomsAPIListener::onRoomCategoryRemoved, category);
            freeCategory(category);
        }
    }
    mActiveView = nullptr;
    if (viewId == 0 || mComponent == nullptr) {
        callback(error, jobId);
        return;
    }
    SelectCategoryUpdatesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setViewId(viewId);
    mComponent->selectCategoryUpdates<ResultCb>(request, MakeFunctor(this, &RoomsAPI::selectCategoryUpdatesDone),
                                                callback, jobId, TIMEOUT_MS);
}

void RoomsAPI::selectCategoryUpdatesDone(const SelectCategoryUpdatesResponse* reply, VexorError error, JobId jobId,
                                         ResultCb callback) {
    if (error == ERR_OK && reply != nullptr)
        mActiveView = mViews.getViewById(reply->getViewId());
    callback(error, jobId);
}

JobId RoomsAPI::enableMyRoomNotifications(const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    ToggleRoomNotificationsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setReceiveNotifications(1);
    return mComponent->toggleJoinedRoomNotifications(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::disableMyRoomNotifications(const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    ToggleRoomNotificationsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setReceiveNotifications(0);
    return mComponent->toggleJoinedRoomNotifications(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::joinRoom(uint32_t roomId, uint32_t categoryId, const char* password, int8_t isUserInvited,
                         const JoinRoomCb& callback, uint32_t inviterId) {
    if (mComponent == nullptr)
        return JobId();
    JoinRoomRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setRoomId(roomId);
    request.setCategoryId(categoryId);
    request.setPassword(password);
    request.setIsUserInvited(isUserInvited);
    request.setInviterId(inviterId);
    if (roomId == FAKE_PSEUDO_ROOM_ID) {
        if (mActiveView == nullptr) {
            Debug::Logf("[RoomsAPI::joinRoom] - Active view is null");
            return JobId();
        }
        if (RoomCategory* category = mActiveView->getCategories().getCategoryById(categoryId)) {
            char mine[PSEUDO_VALUE_SIZE];
            userPseudoValue(category, mine);
            request.setPseudoValue(mine);
        }
    }
    return mComponent->joinRoom<JoinRoomCb>(request, MakeFunctor(this, &RoomsAPI::joinRoomDone), callback, JobId(),
                                            TIMEOUT_MS);
}

void RoomsAPI::joinRoomDone(const JoinRoomResponse* reply, VexorError error, JobId jobId, JoinRoomCb callback) {
    if (error != ERR_OK || reply == nullptr) {
        callback(error, jobId, 0);
        return;
    }
    uint32_t roomId = reply->getRoomData().getRoomId();
    RoomView* view = nullptr;
    addView(reply->getViewData(), view);
    RoomCategory* category = nullptr;
    addCategory(reply->getCategoryData(), category);
    if (category != nullptr && category->isPseudo()) {
        RoomCollection& rooms = category->getRooms();
        Room* placeholder = rooms.getRoomById(FAKE_PSEUDO_ROOM_ID);
        if (placeholder != nullptr && roomId != FAKE_PSEUDO_ROOM_ID && rooms.getRoomById(roomId) == nullptr) {
            mDispatcher.dispatch(&RoomsAPIListener::onRoomRemoved, placeholder);
            rooms.pseudoSwap(roomId);
            reply->getRoomData().copyInto(placeholder->getRoomData(), true);
            mRoomCategoryMap.insert(RoomCategoryMap::value_type(roomId, category));
            mDispatcher.dispatch(&RoomsAPIListener::onRoomAdded, placeholder);
        }
    }
    Room* room = nullptr;
    addOrUpdateRoom(reply->getRoomData(), 1, room);
    if (room != nullptr && category != nullptr) {
        mJoinedRooms.addRoom(room);
        RoomMember* member = nullptr;
        addMember(reply->getMemberData(), member);
        markJoined(room);
    }
    callback(error, jobId, roomId);
}

JobId RoomsAPI::leaveRoom(uint32_t roomId, const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    LeaveRoomRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setRoomId(roomId);
    return mComponent->leaveRoom<ResultCb>(request, MakeFunctor(this, &RoomsAPI::leaveRoomDone), callback, JobId(),
                                           TIMEOUT_MS);
}

void RoomsAPI::leaveRoomDone(const LeaveRoomResponse* reply, VexorError error, JobId jobId, ResultCb callback) {
    if (error == ERR_OK && reply != nullptr) {
        handleRoomMemberLeave(reply->getRoomId());
        mJoinedRooms.removeRoom(reply->getRoomId());
    }
    callback(error, jobId);
}

JobId RoomsAPI::createRoom(uint32_t categoryId, const char* name, const char* password,
                           const RoomCriteriaMap* criteria, const RoomAttributeMap* attributes,
                           const CreateRoomCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    CreateRoomRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setCategoryId(categoryId);
    request.setName(name);
    request.setPassword(password);
    if (criteria != nullptr)
        for (const auto& entry : *criteria)
            request.getEntryCriteria()[entry.first] = entry.second;
    if (attributes != nullptr)
        for (const auto& entry : *attributes)
            request.getRoomAttributes()[entry.first] = entry.second;
    return mComponent->createRoom<CreateRoomCb>(request, MakeFunctor(this, &RoomsAPI::createRoomDone), callback,
                                                JobId(), TIMEOUT_MS);
}

void RoomsAPI::createRoomDone(const CreateRoomResponse* reply, VexorError error, JobId jobId, CreateRoomCb callback) {
    if (error != ERR_OK || reply == nullptr) {
        callback(error, jobId, 0, 0);
        return;
    }
    RoomView* view = nullptr;
    addView(reply->getViewData(), view);
    RoomCategory* category = nullptr;
    if (view != nullptr)
        addCategory(reply->getCategoryData(), category);
    Room* room = nullptr;
    if (category != nullptr)
        addOrUpdateRoom(reply->getRoomData(), 0, room);
    if (room == nullptr) {
        callback(error, jobId, reply->getRoomData().getRoomId(), reply->getCategoryData().getCategoryId());
        return;
    }
    mJoinedRooms.addRoom(room);
    RoomMember* member = nullptr;
    if (addMember(reply->getMemberData(), member)) {
        room->setHost(member);
        markJoined(room);
    }
    callback(error, jobId, room->getId(), room->getRoomCategory()->getCategoryId());
}

JobId RoomsAPI::createRoomCategory(const CreateCategoryRequest& request, const CreateRoomCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    return mComponent->createRoomCategory<uint32_t, CreateRoomCb>(
        request, MakeFunctor(this, &RoomsAPI::createCategoryDone), request.getViewId(), callback, JobId(), TIMEOUT_MS);
}

void RoomsAPI::createCategoryDone(const CreateCategoryResponse* reply, VexorError error, JobId jobId, uint32_t viewId,
                                  CreateRoomCb callback) {
    if (error != ERR_OK || reply == nullptr) {
        callback(error, jobId, 0, 0);
        return;
    }
    uint32_t replyRoomId = reply->getRoomData().getRoomId();
    uint32_t replyCategoryId = reply->getCategoryData().getCategoryId();
    RoomView* view = viewId != 0 ? mViews.getViewById(viewId) : nullptr;
    RoomCategory* category = nullptr;
    if (view != nullptr)
        addCategory(reply->getCategoryData(), category);
    Room* room = nullptr;
    if (category != nullptr)
        addOrUpdateRoom(reply->getRoomData(), 0, room);
    if (room == nullptr) {
        callback(error, jobId, replyRoomId, replyCategoryId);
        return;
    }
    mJoinedRooms.addRoom(room);
    RoomMember* member = nullptr;
    if (addMember(reply->getMemberData(), member)) {
        room->setHost(member);
        markJoined(room);
    }
    callback(error, jobId, room->getId(), room->getRoomCategory()->getCategoryId());
}

JobId RoomsAPI::deleteRoom(uint32_t roomId, uint32_t categoryId, const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    RemoveRoomRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setCategoryId(categoryId);
    request.setRoomId(roomId);
    return mComponent->removeRoom(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::deleteRoomCategory(uint32_t categoryId, const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    RemoveCategoryRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setCategoryId(categoryId);
    return mComponent->removeRoomCategory(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::kickUser(uint32_t roomId, uint32_t userId, const ResultCb& callback, int8_t ban) {
    if (mComponent == nullptr)
        return JobId();
    KickUserRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setUserId(userId);
    request.setRoomId(roomId);
    request.setBanUser(ban);
    return mComponent->kickUser(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::transferRoomHost(uint32_t roomId, uint32_t userId, const ResultCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    TransferRoomHostRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setUserId(userId);
    request.setRoomId(roomId);
    return mComponent->transferRoomHost(request, callback, JobId(), TIMEOUT_MS);
}

JobId RoomsAPI::checkRoomEntryCriteria(uint32_t roomId, const CheckCriteriaCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    CheckEntryCriteriaRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setRoomId(roomId);
    return mComponent->checkEntryCriteria<CheckCriteriaCb>(request, MakeFunctor(this, &RoomsAPI::checkCriteriaDone),
                                                           callback, JobId(), TIMEOUT_MS);
}

void RoomsAPI::checkCriteriaDone(const CheckEntryCriteriaResponse* reply, VexorError error, JobId jobId,
                                 CheckCriteriaCb callback) {
    TdfString<65> failed(MEM_GROUP_FRAMEWORK_TEMP);
    if (error == ERR_OK && reply != nullptr)
        failed.set(reply->getFailedCriteria());
    callback(error, jobId, failed);
}

JobId RoomsAPI::scheduleLookupAnswer(const LookupRoomDataCb& callback, VexorError error) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    JobId id = scheduler->reserveJobId();
    return scheduler->scheduleFunctor(callback, error, id, static_cast<const LookupRoomDataList*>(nullptr), this, 0,
                                      id);
}

JobId RoomsAPI::lookupRoomDataByUser(const UserManager::User& user, const LookupRoomDataCb& callback) {
    if (!user.hasExtendedData()) {
        Debug::Logf("[RoomsAPI::lookupRoomDataByUser] - No extended data for specified user %s.\n", user.getName());
        return scheduleLookupAnswer(callback, SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE);
    }
    LookupRoomDataRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    for (uint64_t objectId : user.getExtendedData()->getVexorObjectIdList()) {
        if (getVexorObjectType(objectId) == Room::OBJECT_TYPE)
            request.getRoomIdList().push_back(getEntityId(objectId));
    }
    if (request.getRoomIdList().empty() || mComponent == nullptr)
        return scheduleLookupAnswer(callback, ERR_OK);
    return mComponent->lookupRoomData<LookupRoomDataCb>(
        request, MakeFunctor(this, &RoomsAPI::internalLookupRoomDataByIdListDone), callback, JobId(), TIMEOUT_MS);
}

void RoomsAPI::internalLookupRoomDataByIdListDone(const LookupRoomDataList* reply, VexorError error, JobId jobId,
                                                  LookupRoomDataCb callback) {
    callback(error, jobId, error == ERR_OK ? reply : nullptr);
}

void RoomsAPI::deactivate() {
    if (mComponent != nullptr) {
        // Leaves are collected first: the list must not change under the walk.
        Vexor::vector<uint32_t> leaving(MEM_GROUP_FRAMEWORK_TEMP, "RoomsAPI::leaving");
        for (Room* room : mJoinedRooms.getRoomList()) {
            if (room->getRoomCategory()->getCategoryData().getFlags().getAutoRemoveMember())
                leaving.push_back(room->getId());
        }
        for (uint32_t roomId : leaving)
            leaveRoom(roomId, ResultCb());
        SelectCategoryUpdatesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        request.setViewId(0);
        mComponent->selectCategoryUpdates(request, RoomsComponent::SelectCategoryUpdatesCb(), JobId(), TIMEOUT_MS);
        cancelViewUpdates(ResultCb());
        disableMyRoomNotifications(ResultCb());
    }
    clearState();
    API::deactivate();
}

void RoomsAPI::reactivate() {
    API::reactivate();
    enableMyRoomNotifications(ResultCb());
}

}  // namespace Rooms
}  // namespace Vexor
