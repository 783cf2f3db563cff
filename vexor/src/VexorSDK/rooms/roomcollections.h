// The four collections of the rooms replica. Each holds the same objects
// twice: a map sorted by the object's 32-bit id for look-up and a list in
// the order of addition for iteration. A collection never owns its objects;
// adding, removing and clearing change only the collection.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"

#include <qxstl/functional.h>

#include <cstdint>

namespace Vexor {
namespace Rooms {

class Room;
class RoomCategory;
class RoomMember;
class RoomView;

template <typename T>
class IdCollection {
public:
    typedef vector_map<uint32_t, T*, qxstl::less<uint32_t>> Map;
    typedef Vexor::vector<T*> List;

    IdCollection(MemoryGroupId memGroupId, const char* mapName, const char* listName)
        : mMap(memGroupId, mapName), mList(memGroupId, listName) {}
    IdCollection(const IdCollection&) = delete;
    IdCollection& operator=(const IdCollection&) = delete;
    ~IdCollection() { clear(); }

    T* find(uint32_t id) const {
        typename Map::const_iterator it = mMap.find(id);
        return it == mMap.end() ? nullptr : it->second;
    }
    // An id already held keeps its object; the new one goes into neither part.
    void add(T* object) {
        if (object == nullptr)
            return;
        uint32_t id = object->getId();
        if (mMap.find(id) != mMap.end())
            return;
        mMap.insert(typename Map::value_type(id, object));
        mList.push_back(object);
    }
    void remove(uint32_t id) {
        typename Map::iterator it = mMap.find(id);
        if (it == mMap.end())
            return;
        T* object = it->second;
        mMap.erase(it);
        if (object == nullptr)
            return;
        for (typename List::iterator entry = mList.begin(); entry != mList.end(); ++entry) {
            if (*entry == object) {
                mList.erase(entry);
                return;
            }
        }
    }
    void reserve(uint32_t count) {
        if (count == 0)
            return;
        mList.reserve(count);
        mMap.reserve(count);
    }
    void clear() {
        mList.clear();
        mMap.clear();
    }
    uint32_t size() const { return static_cast<uint32_t>(mList.size()); }
    const List& list() const { return mList; }
    const Map& map() const { return mMap; }

protected:
    // Moves the object under `from` to `to` in the map; the list keeps its place.
    T* rekey(uint32_t from, uint32_t to) {
        typename Map::iterator it = mMap.find(from);
        if (it == mMap.end() || (from != to && mMap.find(to) != mMap.end()))
            return nullptr;
        T* object = it->second;
        mMap.erase(it);
        mMap.insert(typename Map::value_type(to, object));
        return object;
    }

private:
    Map mMap;
    List mList;
};

class RoomViewCollection : public IdCollection<RoomView> {
public:
    explicit RoomViewCollection(MemoryGroupId memGroupId)
        : IdCollection(memGroupId, "RoomViewCollection::mRoomViewMap", "RoomViewCollection::mRoomViewList") {}
    RoomView* getViewById(uint32_t id) const { return find(id); }
    void addView(RoomView* view) { add(view); }
    void removeView(uint32_t id) { remove(id); }
    const List& getRoomViewList() const { return list(); }
};

class RoomCategoryCollection : public IdCollection<RoomCategory> {
public:
    explicit RoomCategoryCollection(MemoryGroupId memGroupId)
        : IdCollection(memGroupId, "RoomCategoryCollection::mRoomCategoryMap",
                       "RoomCategoryCollection::mRoomCategoryList") {}
    RoomCategory* getCategoryById(uint32_t id) const { return find(id); }
    void addCategory(RoomCategory* category) { add(category); }
    void removeCategory(uint32_t id) { remove(id); }
    const List& getRoomCategoryList() const { return list(); }
};

class RoomCollection : public IdCollection<Room> {
public:
    enum : uint32_t { PLACEHOLDER_ID = 0 };
    explicit RoomCollection(MemoryGroupId memGroupId)
        : IdCollection(memGroupId, "RoomCollection::mRoomMap", "RoomCollection::mRoomList") {}
    Room* getRoomById(uint32_t id) const { return find(id); }
    void addRoom(Room* room) { add(room); }
    void removeRoom(uint32_t id) { remove(id); }
    const List& getRoomList() const { return list(); }
    uint32_t getSize() const { return size(); }
    // The placeholder held under 0 becomes the room `newId`; the caller has
    // made sure that `newId` is free.
    void pseudoSwap(uint32_t newId);
    // The room held under `id` becomes the placeholder under 0.
    void pseudoSwapReverse(uint32_t id);
};

class RoomMemberCollection : public IdCollection<RoomMember> {
public:
    explicit RoomMemberCollection(MemoryGroupId memGroupId)
        : IdCollection(memGroupId, "RoomMemberCollection::mRoomMemberMap", "RoomMemberCollection::mRoomMemberList") {}
    RoomMember* getMemberById(uint32_t id) const { return find(id); }
    void addMember(RoomMember* member) { add(member); }
    void removeMember(uint32_t id) { remove(id); }
    const List& getRoomMemberList() const { return list(); }
    uint32_t getSize() const { return size(); }
};

}  // namespace Rooms
}  // namespace Vexor
