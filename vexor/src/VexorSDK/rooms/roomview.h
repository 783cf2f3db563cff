// The cached view and category of the rooms replica: each keeps its own deep
// copy of the server's record, a collection of its children (not owned) and
// the number of joined rooms beneath it.
#pragma once

#include "VexorSDK/rooms/roomcollections.h"
#include "rooms.h"

namespace Vexor {
namespace Rooms {

// Not copyable, so the collection of categories and the count stay tied to one object.
class RoomView {
public:
    RoomView(const RoomViewData& data, MemoryGroupId memGroupId);
    ~RoomView();
    RoomView(const RoomView&) = delete;
    RoomView& operator=(const RoomView&) = delete;

    // Gives the same value as getViewId. It is read from the data each time, so a change made
    // through the mutable getViewData also changes the id.
    uint32_t getId() const { return mViewData.getViewId(); }
    uint32_t getViewId() const { return mViewData.getViewId(); }
    const RoomViewData& getViewData() const { return mViewData; }
    RoomViewData& getViewData() { return mViewData; }
    RoomCategoryCollection& getCategories() { return mCategories; }
    const RoomCategoryCollection& getCategories() const { return mCategories; }
    int32_t getRefCount() const { return mRefCount; }
    void incrementRefCount() { ++mRefCount; }
    // Neither counter method checks a bound or frees anything at zero; callers must keep the calls
    // paired.
    void decrementRefCount() { --mRefCount; }

private:
    RoomCategoryCollection mCategories;
    RoomViewData mViewData;
    int32_t mRefCount;
};

// Sits between a view and its rooms: it points up to its view and holds a collection of rooms.
class RoomCategory {
public:
    RoomCategory(RoomView* parentView, const RoomCategoryData& data, MemoryGroupId memGroupId);
    ~RoomCategory();
    RoomCategory(const RoomCategory&) = delete;
    RoomCategory& operator=(const RoomCategory&) = delete;

    uint32_t getId() const { return mCategoryData.getCategoryId(); }
    uint32_t getCategoryId() const { return mCategoryData.getCategoryId(); }
    RoomView* getParentView() const { return mParentView; }
    const RoomCategoryData& getCategoryData() const { return mCategoryData; }
    RoomCategoryData& getCategoryData() { return mCategoryData; }
    // Read from the stored flags each time, so it follows changes made through the mutable
    // getCategoryData.
    bool isPseudo() const { return mCategoryData.getFlags().getPseudo(); }
    RoomCollection& getRooms() { return mRooms; }
    const RoomCollection& getRooms() const { return mRooms; }
    int32_t getRefCount() const { return mRefCount; }
    void incrementRefCount() { ++mRefCount; }
    void decrementRefCount() { --mRefCount; }

private:
    // A plain pointer, not owned; the view must outlive each use of it through the category.
    RoomView* mParentView;
    RoomCollection mRooms;
    RoomCategoryData mCategoryData;
    int32_t mRefCount;
};

}  // namespace Rooms
}  // namespace Vexor
