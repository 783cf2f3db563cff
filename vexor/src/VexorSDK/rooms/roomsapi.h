// The rooms API (id 5, memory group 7): a replica of the server's rooms
// hierarchy for user 0 (views hold categories, categories hold rooms, joined
// rooms hold their members), fed by the sixteen rooms notifications and by
// the replies of its own requests, with every change told to its listeners.
// It owns every cached object; a lost connection empties the replica
// silently. Answers always come on a later idle, never inside a call.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/rooms/room.h"
#include "VexorSDK/rooms/roomcollections.h"
#include "VexorSDK/rooms/roomview.h"
#include "VexorSDK/vexorhub.h"

namespace Vexor {
namespace UserManager {
class User;
}
namespace Rooms {

class RoomsComponent;

class RoomsAPIListener {
public:
    virtual ~RoomsAPIListener() = default;
    virtual void onRoomViewAdded(RoomView* view) = 0;
    virtual void onRoomViewUpdated(RoomView* view) = 0;
    virtual void onRoomViewRemoved(RoomView* view) = 0;
    virtual void onRoomCategoryAdded(RoomCategory* category) = 0;
    virtual void onRoomCategoryUpdated(RoomCategory* category) = 0;
    virtual void onRoomCategoryRemoved(RoomCategory* category) = 0;
    virtual void onRoomUpdated(Room* room) = 0;
    virtual void onRoomAdded(Room* room) = 0;
    virtual void onRoomRemoved(Room* room) = 0;
    virtual void onRoomMemberJoined(Room* room, RoomMember* member) = 0;
    virtual void onRoomMemberLeft(Room* room, RoomMember* member) = 0;
    virtual void onRoomMemberUpdated(Room* room, RoomMember* member) = 0;
    virtual void onRemovedFromRoom(Room* room) = 0;
    virtual void onRoomPopulationUpdated(Room* room) = 0;
    virtual void onRoomHostTransfered(Room* room) = 0;
    virtual void onRoomAttributesSet(Room* room, const RoomAttributeMap* attributes) = 0;
};

// Pool and collection sizes; 0 reserves nothing and is no limit.
struct RoomsApiParameters {
    uint32_t mMaxViews = 0;
    uint32_t mMaxCategories = 0;
    uint32_t mMaxRooms = 0;
    uint32_t mMaxMembersPerRoom = 0;
};

class RoomsAPI : public API, public UserGroupProvider {
public:
    enum : uint16_t { API_ID = 5 };
    enum : uint32_t { FAKE_PSEUDO_ROOM_ID = 0, PSEUDO_VALUE_SIZE = 33, TIMEOUT_MS = 10000 };
    typedef RoomsApiParameters RoomsApiParams;
    typedef Functor2<VexorError, JobId> ResultCb;
    typedef Functor3<VexorError, JobId, uint32_t> JoinRoomCb;
    typedef Functor4<VexorError, JobId, uint32_t, uint32_t> CreateRoomCb;
    typedef Functor3<VexorError, JobId, TdfString<65>> CheckCriteriaCb;
    typedef Functor3<VexorError, JobId, const LookupRoomDataList*> LookupRoomDataCb;
    // Writes the local user's pseudo value for the category (NUL-terminated).
    typedef Functor3<const RoomCategory*, char*, uint32_t> PseudoValueFunctor;
    typedef vector_map<uint32_t, RoomCategory*, qxstl::less<uint32_t>> RoomCategoryMap;

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator,
                          const RoomsApiParams& params = RoomsApiParams());

    RoomsAPI(VexorHub* hub, MemoryGroupId memGroupId, const RoomsApiParams& params = RoomsApiParams());
    ~RoomsAPI() override;

    void addListener(RoomsAPIListener* listener) { mDispatcher.addDispatchee(listener); }
    void removeListener(RoomsAPIListener* listener) { mDispatcher.removeDispatchee(listener); }
    void setPseudoValFunctor(const PseudoValueFunctor& functor) { mPseudoValueFunctor = functor; }

    RoomCategory* getCategoryForRoom(uint32_t roomId) const;
    UserGroup* getUserGroupById(VexorObjectId id) override;
    const RoomsApiParams& getApiParams() const { return mParams; }
    RoomsComponent* getRoomsComponent() const { return mComponent; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }
    const RoomViewCollection& getViews() const { return mViews; }
    const RoomCollection& getJoinedRooms() const { return mJoinedRooms; }
    RoomView* getActiveView() const { return mActiveView; }
    const RoomCategoryMap& getRoomCategoryMap() const { return mRoomCategoryMap; }

    void logStartupParameters() const override {}
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;
    void deactivate() override;
    void reactivate() override;

    // Operations: each returns its job id at once and answers on a later idle.
    JobId selectViewUpdates(const ResultCb& callback);
    JobId cancelViewUpdates(const ResultCb& callback);
    JobId selectActiveView(uint32_t viewId, const ResultCb& callback);
    JobId clearActiveView(const ResultCb& callback);
    JobId enableMyRoomNotifications(const ResultCb& callback);
    JobId disableMyRoomNotifications(const ResultCb& callback);
    JobId joinRoom(uint32_t roomId, uint32_t categoryId, const char* password, int8_t isUserInvited,
                   const JoinRoomCb& callback, uint32_t inviterId = 0);
    JobId leaveRoom(uint32_t roomId, const ResultCb& callback);
    JobId createRoom(uint32_t categoryId, const char* name, const char* password, const RoomCriteriaMap* criteria,
                     const RoomAttributeMap* attributes, const CreateRoomCb& callback);
    JobId createRoomCategory(const CreateCategoryRequest& request, const CreateRoomCb& callback);
    JobId deleteRoom(uint32_t roomId, uint32_t categoryId, const ResultCb& callback);
    JobId deleteRoomCategory(uint32_t categoryId, const ResultCb& callback);
    JobId kickUser(uint32_t roomId, uint32_t userId, const ResultCb& callback, int8_t ban = 0);
    JobId transferRoomHost(uint32_t roomId, uint32_t userId, const ResultCb& callback);
    JobId checkRoomEntryCriteria(uint32_t roomId, const CheckCriteriaCb& callback);
    JobId lookupRoomDataByUser(const UserManager::User& user, const LookupRoomDataCb& callback);

    // Notification handlers, public for the fuzz target and tests.
    void onRoomViewUpdatedNotification(const RoomViewData* data);
    void onRoomViewAddedNotification(const RoomViewData* data);
    void onRoomViewRemovedNotification(const RoomViewRemoved* data);
    void onRoomCategoryUpdatedNotification(const RoomCategoryData* data);
    void onRoomCategoryAddedNotification(const RoomCategoryData* data);
    void onRoomCategoryRemovedNotification(const RoomCategoryRemoved* data);
    void onRoomUpdatedNotification(const RoomData* data);
    void onRoomAddedNotification(const RoomData* data);
    void onRoomRemovedNotification(const RoomRemoved* data);
    void onRoomPopulationChangedNotification(const RoomsPopulationUpdate* data);
    void onRoomMemberJoinedNotification(const RoomMemberData* data);
    void onRoomMemberLeftNotification(const RoomMemberRemoved* data);
    void onRoomMemberUpdatedNotification(const RoomMemberData* data);
    void onRoomKickNotification(const RoomMemberKicked* data);
    void onRoomHostTransferedNotification(const RoomHostTransfered* data);
    void onRoomAttributesSetNotification(const RoomAttributesSet* data);

    // Completions, public for the fuzz target and tests.
    void deselectCategoryUpdatesDone(const SelectCategoryUpdatesResponse* reply, VexorError error, JobId jobId,
                                     ResultCb callback, uint32_t viewId);
    void selectCategoryUpdatesDone(const SelectCategoryUpdatesResponse* reply, VexorError error, JobId jobId,
                                   ResultCb callback);
    void joinRoomDone(const JoinRoomResponse* reply, VexorError error, JobId jobId, JoinRoomCb callback);
    void leaveRoomDone(const LeaveRoomResponse* reply, VexorError error, JobId jobId, ResultCb callback);
    void createRoomDone(const CreateRoomResponse* reply, VexorError error, JobId jobId, CreateRoomCb callback);
    void createCategoryDone(const CreateCategoryResponse* reply, VexorError error, JobId jobId, uint32_t viewId,
                            CreateRoomCb callback);
    void checkCriteriaDone(const CheckEntryCriteriaResponse* reply, VexorError error, JobId jobId,
                           CheckCriteriaCb callback);
    void internalLookupRoomDataByIdListDone(const LookupRoomDataList* reply, VexorError error, JobId jobId,
                                            LookupRoomDataCb callback);

    // Cache steps: true when something new was cached; `out` is the object concerned.
    bool addView(const RoomViewData& data, RoomView*& out);
    bool addCategory(const RoomCategoryData& data, RoomCategory*& out);
    bool addOrUpdateRoom(const RoomData& data, int8_t update, Room*& out);
    bool addMember(const RoomMemberData& data, RoomMember*& out);
    void handleRoomMemberLeave(uint32_t roomId);
    bool isFakePseudoRoomNeeded(const RoomCategory* category) const;
    void createFakePseudoRoom(RoomCategory* category);
    bool doesPseudoValueMatchUser(const RoomCategory* category, const char* pseudoValue) const;
    // Empties the replica without listener events.
    void clearState();

private:
    void reserve(const RoomsApiParams& params);
    void setupNotificationHandlers();
    void clearNotificationHandlers();
    void userPseudoValue(const RoomCategory* category, char (&buffer)[PSEUDO_VALUE_SIZE]) const;
    void markJoined(Room* room);
    void unmarkJoined(Room* room);
    // Takes the room out of every collection and map of the replica and frees
    // it with its members; a joined room announces onRemovedFromRoom first.
    void dropRoom(RoomCategory* category, Room* room);
    // Frees a category leaving the cache with every room still under it.
    void dropCategoryChildren(RoomCategory* category);
    void freeMembers(Room* room, bool announce);
    void freeRoom(Room* room);
    void freeCategory(RoomCategory* category);
    void freeView(RoomView* view);
    void eraseRoomCategoryEntry(uint32_t roomId, const RoomCategory* category);
    RoomCategory* findCategoryInViews(uint32_t categoryId) const;
    JobId scheduleLookupAnswer(const LookupRoomDataCb& callback, VexorError error);

    RoomsApiParams mParams;
    RoomCollection mJoinedRooms;
    RoomViewCollection mViews;
    RoomView* mActiveView;
    RoomsComponent* mComponent;
    Dispatcher<RoomsAPIListener, 8> mDispatcher;
    RoomCategoryMap mRoomCategoryMap;
    PseudoValueFunctor mPseudoValueFunctor;
    MemPool<RoomView> mViewPool;
    MemPool<RoomCategory> mCategoryPool;
    MemPool<Room> mRoomPool;
    MemPool<RoomMember> mMemberPool;
    MemoryGroupId mMemGroupId;
};

}  // namespace Rooms
}  // namespace Vexor
