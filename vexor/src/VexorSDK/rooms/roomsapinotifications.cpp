// The sixteen rooms notifications applied to the replica.
#include "VexorSDK/debug.h"
#include "VexorSDK/rooms/roomsapi.h"
#include "roomscomponent.h"

#include <algorithm>

namespace Vexor {
namespace Rooms {

namespace {

// lower_bound of `id` in a map sorted by id, searched forward from `hint`
// (galloping) when the ids asked for rise, as a population update's do.
template <typename Map>
typename Map::const_iterator FindFrom(const Map& map, typename Map::const_iterator hint, uint32_t id) {
    typename Map::const_iterator begin = map.begin();
    typename Map::const_iterator end = map.end();
    auto less = [](const typename Map::value_type& entry, uint32_t key) { return entry.first < key; };
    if (hint < begin || hint > end || (hint != end && hint->first > id) || (hint != begin && (hint - 1)->first >= id))
        return std::lower_bound(begin, end, id, less);
    size_t step = 1;
    typename Map::const_iterator low = hint;
    while (static_cast<size_t>(end - low) > step && (low + step)->first < id) {
        low += step;
        step *= 2;
    }
    typename Map::const_iterator high = static_cast<size_t>(end - low) > step ? low + step + 1 : end;
    typename Map::const_iterator found = std::lower_bound(low, high, id, less);
    return found != end && found->first == id ? found : end;
}

}  // namespace

void RoomsAPI::setupNotificationHandlers() {
    if (mComponent == nullptr)
        return;
    RoomsComponent& proxy = *mComponent;
    proxy.setRoomViewUpdatedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomViewUpdatedNotification));
    proxy.setRoomViewAddedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomViewAddedNotification));
    proxy.setRoomViewRemovedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomViewRemovedNotification));
    proxy.setRoomCategoryUpdatedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomCategoryUpdatedNotification));
    proxy.setRoomCategoryAddedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomCategoryAddedNotification));
    proxy.setRoomCategoryRemovedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomCategoryRemovedNotification));
    proxy.setRoomUpdatedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomUpdatedNotification));
    proxy.setRoomAddedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomAddedNotification));
    proxy.setRoomRemovedNotificationHandler(MakeFunctor(this, &RoomsAPI::onRoomRemovedNotification));
    proxy.setRoomMemberJoinedHandler(MakeFunctor(this, &RoomsAPI::onRoomMemberJoinedNotification));
    proxy.setRoomMemberUpdatedHandler(MakeFunctor(this, &RoomsAPI::onRoomMemberUpdatedNotification));
    proxy.setRoomMemberLeftHandler(MakeFunctor(this, &RoomsAPI::onRoomMemberLeftNotification));
    proxy.setRoomPopulationUpdatedHandler(MakeFunctor(this, &RoomsAPI::onRoomPopulationChangedNotification));
    proxy.setRoomKickHandler(MakeFunctor(this, &RoomsAPI::onRoomKickNotification));
    proxy.setRoomHostTransferHandler(MakeFunctor(this, &RoomsAPI::onRoomHostTransferedNotification));
    proxy.setRoomAttributesSetHandler(MakeFunctor(this, &RoomsAPI::onRoomAttributesSetNotification));
}

void RoomsAPI::clearNotificationHandlers() {
    if (mComponent == nullptr)
        return;
    RoomsComponent& proxy = *mComponent;
    proxy.clearRoomViewUpdatedNotificationHandler();
    proxy.clearRoomViewAddedNotificationHandler();
    proxy.clearRoomViewRemovedNotificationHandler();
    proxy.clearRoomCategoryUpdatedNotificationHandler();
    proxy.clearRoomCategoryAddedNotificationHandler();
    proxy.clearRoomCategoryRemovedNotificationHandler();
    proxy.clearRoomUpdatedNotificationHandler();
    proxy.clearRoomAddedNotificationHandler();
    proxy.clearRoomRemovedNotificationHandler();
    proxy.clearRoomMemberJoinedHandler();
    proxy.clearRoomMemberUpdatedHandler();
    proxy.clearRoomMemberLeftHandler();
    proxy.clearRoomPopulationUpdatedHandler();
    proxy.clearRoomKickHandler();
    proxy.clearRoomHostTransferHandler();
    proxy.clearRoomAttributesSetHandler();
}

void RoomsAPI::onRoomViewUpdatedNotification(const RoomViewData* data) {
    RoomView* view = mViews.getViewById(data->getViewId());
    if (view == nullptr)
        return;
    data->copyInto(view->getViewData(), true);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomViewUpdated, view);
}

void RoomsAPI::onRoomViewAddedNotification(const RoomViewData* data) {
    RoomView* view = nullptr;
    addView(*data, view);
}

void RoomsAPI::onRoomViewRemovedNotification(const RoomViewRemoved* data) {
    RoomView* view = mViews.getViewById(data->getViewId());
    if (view == nullptr)
        return;
    if (mActiveView == view)
        mActiveView = nullptr;
    // Categories the server did not remove first leave with the view, each
    // announced, so that nothing is left pointing at it.
    RoomCategoryCollection& categories = view->getCategories();
    while (!categories.getRoomCategoryList().empty()) {
        RoomCategory* category = categories.getRoomCategoryList()[0];
        dropCategoryChildren(category);
        categories.removeCategory(category->getCategoryId());
        mDispatcher.dispatch(&RoomsAPIListener::onRoomCategoryRemoved, category);
        freeCategory(category);
    }
    mViews.removeView(view->getViewId());
    mDispatcher.dispatch(&RoomsAPIListener::onRoomViewRemoved, view);
    freeView(view);
}

void RoomsAPI::onRoomCategoryUpdatedNotification(const RoomCategoryData* data) {
    RoomView* view = mViews.getViewById(data->getViewId());
    RoomCategory* category = view ? view->getCategories().getCategoryById(data->getCategoryId()) : nullptr;
    if (category == nullptr)
        return;
    data->copyInto(category->getCategoryData(), true);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomCategoryUpdated, category);
}

void RoomsAPI::onRoomCategoryAddedNotification(const RoomCategoryData* data) {
    RoomCategory* category = nullptr;
    addCategory(*data, category);
}

void RoomsAPI::onRoomCategoryRemovedNotification(const RoomCategoryRemoved* data) {
    uint32_t categoryId = data->getCategoryId();
    // Every view's object under the id is taken out and freed, none left behind.
    for (RoomView* view : mViews.getRoomViewList()) {
        RoomCategory* category = view->getCategories().getCategoryById(categoryId);
        if (category == nullptr)
            continue;
        view->getCategories().removeCategory(categoryId);
        RoomCollection& rooms = category->getRooms();
        if (category->isPseudo()) {
            if (Room* placeholder = rooms.getRoomById(FAKE_PSEUDO_ROOM_ID)) {
                eraseRoomCategoryEntry(FAKE_PSEUDO_ROOM_ID, category);
                rooms.removeRoom(FAKE_PSEUDO_ROOM_ID);
                freeRoom(placeholder);
            }
        }
        dropCategoryChildren(category);
        mDispatcher.dispatch(&RoomsAPIListener::onRoomCategoryRemoved, category);
        freeCategory(category);
    }
}

void RoomsAPI::onRoomUpdatedNotification(const RoomData* data) {
    RoomCategory* category = getCategoryForRoom(data->getRoomId());
    if (category == nullptr)
        return;
    if (category->isPseudo() && !doesPseudoValueMatchUser(category, data->getPseudoValue()))
        return;
    RoomCollection& rooms = category->getRooms();
    Room* room = rooms.getRoomById(data->getRoomId());
    if (room == nullptr)
        return;
    data->copyInto(room->getRoomData(), true);
    if (category->isPseudo() && !isFakePseudoRoomNeeded(category)) {
        if (Room* placeholder = rooms.getRoomById(FAKE_PSEUDO_ROOM_ID)) {
            if (placeholder != room) {
                rooms.removeRoom(FAKE_PSEUDO_ROOM_ID);
                eraseRoomCategoryEntry(FAKE_PSEUDO_ROOM_ID, category);
                freeRoom(placeholder);
            }
        }
    }
    mDispatcher.dispatch(&RoomsAPIListener::onRoomUpdated, room);
}

void RoomsAPI::onRoomAddedNotification(const RoomData* data) {
    Room* room = nullptr;
    addOrUpdateRoom(*data, 0, room);
}

void RoomsAPI::onRoomRemovedNotification(const RoomRemoved* data) {
    uint32_t roomId = data->getRoomId();
    RoomCategory* category = getCategoryForRoom(roomId);
    if (category == nullptr)
        return;
    RoomCollection& rooms = category->getRooms();
    if (Room* joined = mJoinedRooms.getRoomById(roomId)) {
        unmarkJoined(joined);
        mJoinedRooms.removeRoom(roomId);
        mDispatcher.dispatch(&RoomsAPIListener::onRemovedFromRoom, joined);
    }
    Room* room = rooms.getRoomById(roomId);
    if (room == nullptr)
        return;
    rooms.removeRoom(roomId);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomRemoved, room);
    freeMembers(room, false);
    if (roomId != FAKE_PSEUDO_ROOM_ID && category->isPseudo() && isFakePseudoRoomNeeded(category) &&
        rooms.getRoomById(FAKE_PSEUDO_ROOM_ID) == nullptr) {
        rooms.addRoom(room);
        rooms.pseudoSwapReverse(roomId);
        eraseRoomCategoryEntry(roomId, category);
        mRoomCategoryMap.insert(RoomCategoryMap::value_type(FAKE_PSEUDO_ROOM_ID, category));
        room->setPopulation(0);
        mDispatcher.dispatch(&RoomsAPIListener::onRoomAdded, room);
        return;
    }
    eraseRoomCategoryEntry(roomId, category);
    freeRoom(room);
}

void RoomsAPI::onRoomPopulationChangedNotification(const RoomsPopulationUpdate* data) {
    const auto& attributes = data->getPopulationAttributes();
    RoomCategoryMap::const_iterator categoryAt = mRoomCategoryMap.begin();
    const RoomCategory* lastCategory = nullptr;
    RoomCollection::Map::const_iterator roomAt = nullptr;
    for (const auto& entry : data->getPopulation()) {
        RoomCategoryMap::const_iterator at = FindFrom(mRoomCategoryMap, categoryAt, entry.first);
        if (at == mRoomCategoryMap.end() || at->first != entry.first)
            continue;
        categoryAt = at;
        RoomCategory* category = at->second;
        const RoomCollection::Map& rooms = category->getRooms().map();
        if (category != lastCategory) {
            lastCategory = category;
            roomAt = rooms.begin();
        }
        RoomCollection::Map::const_iterator held = FindFrom(rooms, roomAt, entry.first);
        if (held == rooms.end() || held->first != entry.first || held->second == nullptr)
            continue;
        roomAt = held;
        Room* room = held->second;
        room->setPopulation(entry.second);
        auto found = attributes.find(entry.first);
        if (found != attributes.end() && found->second != nullptr) {
            RoomAttributeMap& held = room->getPopulationAttributes().getAttributeMap();
            for (const auto& pair : found->second->getAttributeMap())
                held.insert(pair);
        }
        mDispatcher.dispatch(&RoomsAPIListener::onRoomPopulationUpdated, room);
    }
}

void RoomsAPI::onRoomMemberJoinedNotification(const RoomMemberData* data) {
    RoomMember* member = nullptr;
    addMember(*data, member);
}

void RoomsAPI::onRoomMemberLeftNotification(const RoomMemberRemoved* data) {
    Room* room = mJoinedRooms.getRoomById(data->getRoomId());
    if (room == nullptr)
        return;
    RoomMember* member = room->getRoomMembers().getMemberById(data->getUserId());
    room->getRoomMembers().removeMember(data->getUserId());
    if (member == nullptr)
        return;
    if (room->getHost() == member)
        room->setHost(nullptr);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomMemberLeft, room, member);
    mMemberPool.free(member);
}

void RoomsAPI::onRoomMemberUpdatedNotification(const RoomMemberData* data) {
    Room* room = mJoinedRooms.getRoomById(data->getRoomId());
    if (room == nullptr)
        return;
    RoomMember* member = room->getRoomMembers().getMemberById(data->getVexorId());
    if (member == nullptr) {
        Debug::Logf("[ROOMS] received member update for member that doesn't exist");
        return;
    }
    data->copyInto(member->getMemberData(), true);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomMemberUpdated, room, member);
}

void RoomsAPI::onRoomKickNotification(const RoomMemberKicked* data) {
    Room* room = mJoinedRooms.getRoomById(data->getRoomId());
    if (room == nullptr)
        return;
    RoomMember* member = room->getRoomMembers().getMemberById(data->getUserId());
    if (member == nullptr)
        return;
    unmarkJoined(room);
    mDispatcher.dispatch(&RoomsAPIListener::onRemovedFromRoom, room);
    mJoinedRooms.removeRoom(data->getRoomId());
    room->getRoomMembers().removeMember(data->getUserId());
    if (room->getHost() == member)
        room->setHost(nullptr);
    mMemberPool.free(member);
}

void RoomsAPI::onRoomHostTransferedNotification(const RoomHostTransfered* data) {
    Room* room = mJoinedRooms.getRoomById(data->getRoomId());
    RoomMember* member = room ? room->getRoomMembers().getMemberById(data->getUserId()) : nullptr;
    if (member == nullptr)
        return;
    room->setHost(member);
    mDispatcher.dispatch(&RoomsAPIListener::onRoomHostTransfered, room);
}

void RoomsAPI::onRoomAttributesSetNotification(const RoomAttributesSet* data) {
    RoomCategory* category = getCategoryForRoom(data->getRoomId());
    Room* room = category ? category->getRooms().getRoomById(data->getRoomId()) : nullptr;
    if (room == nullptr)
        return;
    Collections::upsertAttributeMap(room->getRoomData().getAttributes(), data->getRoomAttributes());
    mDispatcher.dispatch(&RoomsAPIListener::onRoomAttributesSet, room, &data->getRoomAttributes());
}

}  // namespace Rooms
}  // namespace Vexor
