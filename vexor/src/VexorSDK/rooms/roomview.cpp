/*
 * Builds cached views and categories from copies of server data, and moves a room between its real
 * id and the placeholder id, changing the room and its key in the collection together.
 */
#include "VexorSDK/rooms/roomview.h"

#include "VexorSDK/rooms/room.h"

namespace Vexor {
namespace Rooms {

// Does nothing if no room sits under the placeholder or newId is already taken, so rekey does not
// land on an occupied key.
void RoomCollection::pseudoSwap(uint32_t newId) {
    Room* room = getRoomById(PLACEHOLDER_ID);
    if (room == nullptr || (newId != PLACEHOLDER_ID && getRoomById(newId) != nullptr))
        return;
    room->pseudoSwapId(newId);
    rekey(PLACEHOLDER_ID, newId);
}

// The opposite move, refused when another room already holds the placeholder id.
void RoomCollection::pseudoSwapReverse(uint32_t id) {
    Room* room = getRoomById(id);
    if (room == nullptr || (id != PLACEHOLDER_ID && getRoomById(PLACEHOLDER_ID) != nullptr))
        return;
    room->pseudoSwapId(PLACEHOLDER_ID);
    rekey(id, PLACEHOLDER_ID);
}

RoomView::RoomView(const RoomViewData& data, MemoryGroupId memGroupId)
    : mCategories(memGroupId), mViewData(memGroupId), mRefCount(0) {
    data.copyInto(mViewData, true);
}

RoomView::~RoomView() = default;

RoomCategory::RoomCategory(RoomView* parentView, const RoomCategoryData& data, MemoryGroupId memGroupId)
    : mParentView(parentView), mRooms(memGroupId), mCategoryData(memGroupId), mRefCount(0) {
    data.copyInto(mCategoryData, true);
}

RoomCategory::~RoomCategory() = default;

}  // namespace Rooms
}  // namespace Vexor
