/*
 * Keeps the cached tree of views, categories, rooms and members in step with the server's data.
 * The add steps look up the parent, turn away duplicates, build the object in pool storage, file
 * it and then tell the listeners. The drop steps run the other way: an object is unfiled and
 * announced while still alive, and freed last. Joined rooms appear a second time in mJoinedRooms,
 * and mRoomCategoryMap leads from a room id to its category, so both must change along with the
 * tree. A pseudo category shows a placeholder room under id 0 until a room matching the local
 * user's pseudo value takes its place.
 */
#include "VexorSDK/rooms/roomsapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/user.h"
#include "roomscomponent.h"
#include "userextendeddatatypes.h"

#include <cstring>

namespace Vexor {
namespace Rooms {

namespace {
const char* const kOverflow = "OverflowMem";
}

void RoomsAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator, const RoomsApiParams& params) {
    if (!prepareCreate(hub, API_ID, MEM_GROUP_ROOMS, allocator, "[RoomsAPI] Warning: Ignoring attempt to recreate API\n",
                       &RoomsComponent::createComponent))
        return;
    // createInGroup is not handed the sizes, so they are applied by a separate reserve() once the
    // object exists.
    if (RoomsAPI* api = createInGroup<RoomsAPI>(hub, API_ID, MEM_GROUP_ROOMS, "RoomsAPI"))
        api->reserve(params);
}

RoomsAPI::RoomsAPI(VexorHub* hub, MemoryGroupId memGroupId, const RoomsApiParams& params)
    : API(hub),
      mParams(),
      mJoinedRooms(memGroupId),
      mViews(memGroupId),
      mActiveView(nullptr),
      mComponent(nullptr),
      mRoomCategoryMap(memGroupId, "RoomsAPI::mRoomCategoryMap"),
      mViewPool(memGroupId),
      mCategoryPool(memGroupId),
      mRoomPool(memGroupId),
      mMemberPool(memGroupId),
      mMemGroupId(memGroupId) {
    // The replica serves user 0, hence index 0. Without a manager mComponent stays null, which is
    // why Room tests it before sending.
    ComponentManager* manager = hub->getComponentManager(0);
    mComponent = manager ? static_cast<RoomsComponent*>(manager->getRoomsComponent()) : nullptr;
    reserve(params);
    setupNotificationHandlers();
    hub->addUserGroupProvider(Room::OBJECT_TYPE, this);
}

// Look-ups and notifications are cut off first, so that neither can reach or refill the tree while
// it is being freed. clearState() needs a whole API, because the destructors of rooms and members
// reach the hub through it.
RoomsAPI::~RoomsAPI() {
    getVexorHub()->removeUserGroupProvider(Room::OBJECT_TYPE, this);
    clearNotificationHandlers();
    clearState();
    getVexorHub()->getScheduler()->removeByAssociatedObject(this);
    getVexorHub()->getScheduler()->clearFunctorsFromDirectoryByObject(this);
}

void RoomsAPI::reserve(const RoomsApiParams& params) {
    mParams = params;
    if (params.mMaxCategories != 0)
        mRoomCategoryMap.reserve(params.mMaxCategories);
    mJoinedRooms.reserve(params.mMaxRooms);
    mViews.reserve(params.mMaxViews);
    mViewPool.reserve(params.mMaxViews, "RoomsAPI::ViewPool");
    mCategoryPool.reserve(params.mMaxCategories, "RoomsAPI::CategoryPool");
    mRoomPool.reserve(params.mMaxRooms, "RoomsAPI::RoomPool");
    // Sized for every room being full: 10 rooms of 50 members reserve 500 slots. A zero in either
    // factor reserves none.
    mMemberPool.reserve(params.mMaxMembersPerRoom * params.mMaxRooms, "RoomsAPI::MemberPool");
}

RoomCategory* RoomsAPI::getCategoryForRoom(uint32_t roomId) const {
    RoomCategoryMap::const_iterator it = mRoomCategoryMap.find(roomId);
    return it == mRoomCategoryMap.end() ? nullptr : it->second;
}

// Goes from id to category to room, and answers null for another object type or a room that is not
// cached.
UserGroup* RoomsAPI::getUserGroupById(VexorObjectId id) {
    if (getVexorObjectType(id) != Room::OBJECT_TYPE)
        return nullptr;
    RoomCategory* category = getCategoryForRoom(getEntityId(id));
    return category ? category->getRooms().getRoomById(getEntityId(id)) : nullptr;
}

void RoomsAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                  VexorState newState, VexorError error) {
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    // Relies on the order of the state values: just a fall from connected or higher to
    // connect-transition or lower empties the replica, while moves among the connected states keep
    // it.
    if (oldState >= VexorStateProvider::CONNECTED && newState <= VexorStateProvider::CONNECT_TRANSITION)
        clearState();
}

// Taking the array by reference fixes its size at 33 bytes, so a shorter buffer does not compile.
void RoomsAPI::userPseudoValue(const RoomCategory* category, char (&buffer)[PSEUDO_VALUE_SIZE]) const {
    buffer[0] = 0;
    if (mPseudoValueFunctor.isValid())
        mPseudoValueFunctor(category, buffer, PSEUDO_VALUE_SIZE);
    // Terminates the text even if the functor has filled all 33 bytes.
    buffer[PSEUDO_VALUE_SIZE - 1] = 0;
}

// Compares byte for byte, so case counts. A null argument is replaced before it can reach strcmp.
bool RoomsAPI::doesPseudoValueMatchUser(const RoomCategory* category, const char* pseudoValue) const {
    char mine[PSEUDO_VALUE_SIZE];
    userPseudoValue(category, mine);
    return std::strcmp(mine, pseudoValue ? pseudoValue : "") == 0;
}

bool RoomsAPI::isFakePseudoRoomNeeded(const RoomCategory* category) const {
    for (const Room* room : category->getRooms().getRoomList()) {
        // The placeholder carries the user's own pseudo value and would match itself, so it is
        // skipped; what counts is whether a real room matches.
        if (room->getId() != FAKE_PSEUDO_ROOM_ID &&
            doesPseudoValueMatchUser(category, room->getRoomData().getPseudoValue()))
            return false;
    }
    return true;
}

void RoomsAPI::createFakePseudoRoom(RoomCategory* category) {
    RoomData data(MEM_GROUP_FRAMEWORK_TEMP);
    data.setCategoryId(category->getCategoryId());
    data.setRoomId(FAKE_PSEUDO_ROOM_ID);
    data.setPopulation(0);
    data.setName(category->getCategoryData().getRoomDisplayName());
    char mine[PSEUDO_VALUE_SIZE];
    userPseudoValue(category, mine);
    data.setPseudoValue(mine);
    Room* room = nullptr;
    // Goes through the normal path so that the placeholder is filed and announced like any room;
    // id 0 exempts it from the pseudo value test there. The category must already be in its view,
    // because it is looked up again by id.
    addOrUpdateRoom(data, 0, room);
}

// False covers two cases that `out` tells apart: the held view for a duplicate, null when the pool
// gives no storage.
bool RoomsAPI::addView(const RoomViewData& data, RoomView*& out) {
    if (RoomView* held = mViews.getViewById(data.getViewId())) {
        Debug::Logf("[ROOMS] addView called with duplicate view.  Ignoring new view");
        out = held;
        return false;
    }
    void* storage = mViewPool.alloc(kOverflow);
    if (storage == nullptr) {
        out = nullptr;
        return false;
    }
    RoomView* view = new (storage) RoomView(data, mMemGroupId);
    // Filed before the event, so a listener that looks the view up by id finds it.
    mViews.addView(view);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomViewAdded, view);
    out = view;
    return true;
}

bool RoomsAPI::addCategory(const RoomCategoryData& data, RoomCategory*& out) {
    RoomView* view = mViews.getViewById(data.getViewId());
    // `out` is left untouched here, so callers should set it beforehand.
    if (view == nullptr)
        return false;
    if (RoomCategory* held = view->getCategories().getCategoryById(data.getCategoryId())) {
        Debug::Logf("[ROOMS] addCategory called with duplicate category.  Ignoring new category");
        out = held;
        return false;
    }
    void* storage = mCategoryPool.alloc(kOverflow);
    if (storage == nullptr) {
        out = nullptr;
        return false;
    }
    RoomCategory* category = new (storage) RoomCategory(view, data, mMemGroupId);
    // Must precede createFakePseudoRoom(), which finds the category through the view. The
    // category's own event also goes out before that of its placeholder.
    view->getCategories().addCategory(category);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomCategoryAdded, category);
    if (category->isPseudo())
        createFakePseudoRoom(category);
    out = category;
    return true;
}

// Walks the views in the order they were added; the first one holding the id wins.
RoomCategory* RoomsAPI::findCategoryInViews(uint32_t categoryId) const {
    for (RoomView* view : mViews.getRoomViewList()) {
        if (RoomCategory* category = view->getCategories().getCategoryById(categoryId))
            return category;
    }
    return nullptr;
}

// Returns true only for a newly shown room, including a placeholder that has become a real one. A
// held room yields false even when its data was updated; `out` then points to it.
bool RoomsAPI::addOrUpdateRoom(const RoomData& data, int8_t update, Room*& out) {
    RoomCategory* category = findCategoryInViews(data.getCategoryId());
    if (category == nullptr)
        return false;
    // In a pseudo category, rooms meant for other users are turned away before anything is cached.
    if (category->isPseudo() && data.getRoomId() != FAKE_PSEUDO_ROOM_ID &&
        !doesPseudoValueMatchUser(category, data.getPseudoValue()))
        return false;
    RoomCollection& rooms = category->getRooms();
    if (Room* held = rooms.getRoomById(data.getRoomId())) {
        if (update == 1) {
            // The room was found by the id in `data`, so overwriting its data keeps the
            // collection's key valid.
            data.copyInto(held->getRoomData(), true);
            mDispatcher.dispatch(&RoomsAPIListener::onRoomUpdated, held);
        }
        out = held;
        return false;
    }
    Room* room = nullptr;
    Room* placeholder = rooms.getRoomById(FAKE_PSEUDO_ROOM_ID);
    // The new room is not listed yet, so this asks whether an earlier real room already matches.
    // Say a category holds just the placeholder and matching room 42 arrives: listeners hear that
    // room 0 is removed, the same object is moved to key 42 and filled with the new data, and it
    // is announced as added. A matching room 43 arriving later finds no placeholder and gets its
    // own storage.
    if (category->isPseudo() && placeholder != nullptr && isFakePseudoRoomNeeded(category)) {
        // Sent before the swap, while the object still has id 0 and its old data.
        mDispatcher.dispatch(&RoomsAPIListener::onRoomRemoved, placeholder);
        // The look-up above has shown that no room is held under the new id, as pseudoSwap()
        // requires.
        rooms.pseudoSwap(data.getRoomId());
        data.copyInto(placeholder->getRoomData(), true);
        room = placeholder;
    } else {
        void* storage = mRoomPool.alloc(kOverflow);
        if (storage == nullptr) {
            out = nullptr;
            return false;
        }
        room = new (storage) Room(this, category, data, mMemGroupId);
    }
    // Has no effect on a swapped placeholder, whose id is already in the collection; it files a
    // newly built room.
    rooms.addRoom(room);
    if (const UserManager::User* self = localUser(0)) {
        if (self->hasExtendedData()) {
            for (uint64_t objectId : self->getExtendedData()->getVexorObjectIdList()) {
                // The local user's extended data may already list this room's object id. The user
                // is then in the room, and it is marked as joined before onRoomAdded goes out.
                if (objectId == room->getVexorObjectId()) {
                    mJoinedRooms.addRoom(room);
                    markJoined(room);
                }
            }
        }
    }
    // Comes after the swap, so that getId() gives the final id. An entry already under that id
    // stays as it is.
    mRoomCategoryMap.insert(RoomCategoryMap::value_type(room->getId(), category));
    mDispatcher.dispatch(&RoomsAPIListener::onRoomAdded, room);
    out = room;
    return true;
}

bool RoomsAPI::addMember(const RoomMemberData& data, RoomMember*& out) {
    // Members are kept for joined rooms only; for others the call fails and leaves `out` alone.
    Room* room = mJoinedRooms.getRoomById(data.getRoomId());
    if (room == nullptr) {
        Debug::Logf("[ROOMS] addMember called, but the room is null");
        return false;
    }
    if (RoomMember* held = room->getRoomMembers().getMemberById(data.getVexorId())) {
        Debug::Logf("[ROOMS] addMember called with duplicate member.  Ignoring new member");
        out = held;
        return false;
    }
    void* storage = mMemberPool.alloc(kOverflow);
    if (storage == nullptr) {
        out = nullptr;
        return false;
    }
    RoomMember* member = new (storage) RoomMember(room, data, mMemGroupId);
    room->getRoomMembers().addMember(member);
    // The room data can name the host before that member is cached; the pointer is linked once the
    // member arrives.
    if (room->getRoomData().getHostUserId() == member->getId())
        room->setHost(member);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomMemberJoined, room, member);
    out = member;
    return true;
}

// Counts joined rooms up the tree: two joined rooms in one category give each room 1, and add 2 to
// the category and 2 to its view.
void RoomsAPI::markJoined(Room* room) {
    room->incrementRefCount();
    RoomCategory* category = room->getRoomCategory();
    category->incrementRefCount();
    category->getParentView()->incrementRefCount();
}

void RoomsAPI::unmarkJoined(Room* room) {
    room->decrementRefCount();
    RoomCategory* category = room->getRoomCategory();
    category->decrementRefCount();
    category->getParentView()->decrementRefCount();
}

// Each member leaves the collection and the host pointer before its event, and is freed after it,
// so listeners get a live object that the room no longer lists.
void RoomsAPI::freeMembers(Room* room, bool announce) {
    RoomMemberCollection& members = room->getRoomMembers();
    while (!members.getRoomMemberList().empty()) {
        // Reads the list afresh on each pass, because removal shifts the entries.
        RoomMember* member = members.getRoomMemberList()[0];
        members.removeMember(member->getId());
        if (room->getHost() == member)
            room->setHost(nullptr);
        if (announce)
            mDispatcher.dispatch(&RoomsAPIListener::onRoomMemberLeft, room, member);
        mMemberPool.free(member);
    }
    members.clear();
    room->setHost(nullptr);
}

// Empties a joined room with an event for each member and lowers the counts. The room itself stays
// cached, and its entry in mJoinedRooms is not removed here.
void RoomsAPI::handleRoomMemberLeave(uint32_t roomId) {
    Room* room = mJoinedRooms.getRoomById(roomId);
    if (room == nullptr)
        return;
    freeMembers(room, true);
    unmarkJoined(room);
}

void RoomsAPI::eraseRoomCategoryEntry(uint32_t roomId, const RoomCategory* category) {
    RoomCategoryMap::iterator it = mRoomCategoryMap.find(roomId);
    // Placeholders of several pseudo categories share id 0, and the map keeps the first one
    // inserted. Dropping the placeholder of another category must not erase that entry.
    if (it != mRoomCategoryMap.end() && it->second == category)
        mRoomCategoryMap.erase(it);
}

void RoomsAPI::freeRoom(Room* room) {
    freeMembers(room, false);
    // Compares the pointer as well as the id, so that a different room held under the same id
    // keeps its place.
    if (mJoinedRooms.getRoomById(room->getId()) == room)
        mJoinedRooms.removeRoom(room->getId());
    mRoomPool.free(room);
}

// A joined room gives two events: onRemovedFromRoom while its category still lists it, then
// onRoomRemoved once it is in no collection. Its members go without events of their own. Freeing
// comes last because both events pass the room.
void RoomsAPI::dropRoom(RoomCategory* category, Room* room) {
    uint32_t roomId = room->getId();
    if (mJoinedRooms.getRoomById(roomId) == room) {
        unmarkJoined(room);
        mJoinedRooms.removeRoom(roomId);
        mDispatcher.dispatch(&RoomsAPIListener::onRemovedFromRoom, room);
    }
    category->getRooms().removeRoom(roomId);
    eraseRoomCategoryEntry(roomId, category);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomRemoved, room);
    freeRoom(room);
}

void RoomsAPI::dropCategoryChildren(RoomCategory* category) {
    RoomCollection& rooms = category->getRooms();
    // Ends because dropRoom() takes the first room out of this list on each pass.
    while (!rooms.getRoomList().empty())
        dropRoom(category, rooms.getRoomList()[0]);
    rooms.clear();
}

void RoomsAPI::freeCategory(RoomCategory* category) {
    // No map entry may name a freed category, whatever room id it is under.
    for (RoomCategoryMap::iterator it = mRoomCategoryMap.begin(); it != mRoomCategoryMap.end();) {
        // erase() returns the next entry, so the iterator advances by itself only when nothing was
        // erased.
        if (it->second == category)
            it = mRoomCategoryMap.erase(it);
        else
            ++it;
    }
    mCategoryPool.free(category);
}

void RoomsAPI::freeView(RoomView* view) {
    // Keeps getActiveView() from returning a freed view.
    if (mActiveView == view)
        mActiveView = nullptr;
    mViewPool.free(view);
}

// Frees from the bottom up, since members and rooms refer to what is above them. Freeing leaves
// the lists unchanged, so they can be walked meanwhile and are cleared afterwards.
void RoomsAPI::clearState() {
    for (RoomView* view : mViews.getRoomViewList()) {
        for (RoomCategory* category : view->getCategories().getRoomCategoryList()) {
            for (Room* room : category->getRooms().getRoomList()) {
                freeMembers(room, false);
                mRoomPool.free(room);
            }
            category->getRooms().clear();
            mCategoryPool.free(category);
        }
        view->getCategories().clear();
        mViewPool.free(view);
    }
    mViews.clear();
    // By now its rooms are freed; clearing drops the pointers without following them.
    mJoinedRooms.clear();
    mRoomCategoryMap.clear();
    mActiveView = nullptr;
}

}  // namespace Rooms
}  // namespace Vexor
