// The rooms replica: the collections' two orders and the placeholder swap;
// each of the sixteen notifications with its listener events in order on a
// seeded replica (joined rooms, a pseudo category); removals of views and
// categories that still hold children leave no pointer to freed memory; a
// room freed with its attribute request pending never runs it; and the
// operations against the fake rooms service on loopback, with the values
// passed on errors and no password in the log.
#include "VexorSDK/rooms/roomsapi.h"
#include "VexorSDK/user.h"
#include "roomscomponent.h"

#include "LoginTestSupport.h"
#include "online/FakeRooms.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Vexor::Rooms;
using Vexor::JobId;
using Vexor::VexorError;

const Vexor::MemoryGroupId kTemp = Vexor::MEM_GROUP_FRAMEWORK_TEMP;

std::string Id(uint32_t id) { return std::to_string(id); }

// Turns each callback into one line of text, so a test can compare a whole sequence of events at
// once. Ids are copied into the text during the callback, which keeps the list readable after a
// room, category or view has been freed.
class Events : public RoomsAPIListener {
public:
    void onRoomViewAdded(RoomView* v) override { add("viewAdded " + Id(v->getViewId())); }
    void onRoomViewUpdated(RoomView* v) override { add("viewUpdated " + Id(v->getViewId())); }
    void onRoomViewRemoved(RoomView* v) override { add("viewRemoved " + Id(v->getViewId())); }
    void onRoomCategoryAdded(RoomCategory* c) override { add("categoryAdded " + Id(c->getCategoryId())); }
    void onRoomCategoryUpdated(RoomCategory* c) override { add("categoryUpdated " + Id(c->getCategoryId())); }
    void onRoomCategoryRemoved(RoomCategory* c) override { add("categoryRemoved " + Id(c->getCategoryId())); }
    void onRoomUpdated(Room* r) override { add("roomUpdated " + Id(r->getId())); }
    void onRoomAdded(Room* r) override { add("roomAdded " + Id(r->getId())); }
    void onRoomRemoved(Room* r) override { add("roomRemoved " + Id(r->getId())); }
    void onRoomMemberJoined(Room* r, RoomMember* m) override { add("memberJoined " + Id(r->getId()) + "/" + Id(m->getId())); }
    void onRoomMemberLeft(Room* r, RoomMember* m) override { add("memberLeft " + Id(r->getId()) + "/" + Id(m->getId())); }
    void onRoomMemberUpdated(Room* r, RoomMember* m) override {
        add("memberUpdated " + Id(r->getId()) + "/" + Id(m->getId()));
    }
    void onRemovedFromRoom(Room* r) override { add("removedFromRoom " + Id(r->getId())); }
    // The number is read from the room rather than from the notification, so "population 5=7" also
    // shows that the room held the new value before its listeners were told.
    void onRoomPopulationUpdated(Room* r) override {
        add("population " + Id(r->getId()) + "=" + Id(r->getRoomData().getPopulation()));
    }
    // The new host is read back from the room as well, so the text shows that the change was made
    // before the event.
    void onRoomHostTransfered(Room* r) override { add("hostTransfered " + Id(r->getId()) + " to " + Id(r->getHostId())); }
    // Lists the map handed to the listener, not the room's own attributes. The keys therefore
    // appear in the sender's spelling, such as "MODE=ctf", even where the room already held
    // "mode".
    void onRoomAttributesSet(Room* r, const RoomAttributeMap* attributes) override {
        std::string text = "attributesSet " + Id(r->getId());
        for (const auto& entry : *attributes)
            text += std::string(" ") + entry.first.c_str() + "=" + entry.second.c_str();
        add(text);
    }
    void add(const std::string& event) { list.push_back(event); }
    std::vector<std::string> list;
};

// The local user's pseudo value in every category.
struct PseudoValue {
    // snprintf cuts a value that is too long and ends it with a zero within size bytes.
    void write(const RoomCategory*, char* buffer, uint32_t size) { std::snprintf(buffer, size, "%s", value); }
    const char* value = "blue";
};

class RoomsCollectionTest : public ::testing::Test {
protected:
    void SetUp() override { Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_FRAMEWORK, &mAllocator); }
    // The framework group must stop pointing at mAllocator before the fixture that owns it is
    // destroyed. Objects local to a test body are gone by then, so they are freed while the
    // allocator is still installed.
    void TearDown() override { Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_FRAMEWORK, nullptr); }
    VexorTest::CountingAllocator mAllocator;
};

TEST_F(RoomsCollectionTest, MapOrderListOrderAndThePlaceholderSwap) {
    RoomViewCollection views(kTemp);
    // Owns the views, as the collection is only given raw pointers. held[1] is the view with id 3.
    std::vector<std::unique_ptr<RoomView>> held;
    // The ids are added out of order on purpose: the list must give 7, 3, 5 and the map 3, 5, 7,
    // which ascending input could not tell apart.
    for (uint32_t id : {7u, 3u, 5u}) {
        RoomViewData data(kTemp);
        data.setViewId(id);
        held.emplace_back(new RoomView(data, kTemp));
        views.addView(held.back().get());
    }
    // A different object with an id already in use. It must enter neither order, so the list still
    // has three entries afterwards.
    RoomViewData duplicate(kTemp);
    duplicate.setViewId(3);
    RoomView second(duplicate, kTemp);
    views.addView(&second);
    std::vector<uint32_t> listed, mapped;
    for (RoomView* view : views.getRoomViewList())
        listed.push_back(view->getViewId());
    for (const auto& entry : views.map())
        mapped.push_back(entry.first);
    EXPECT_EQ(listed, (std::vector<uint32_t>{7, 3, 5})) << "order of addition";
    EXPECT_EQ(mapped, (std::vector<uint32_t>{3, 5, 7})) << "ascending ids";
    EXPECT_EQ(views.getViewById(3), held[1].get()) << "a duplicate id keeps the object held first";
    // Removing an id that is not held changes nothing. Removing 3 then takes the view out of both
    // the list and the map.
    views.removeView(42);
    views.removeView(3);
    listed.clear();
    for (RoomView* view : views.getRoomViewList())
        listed.push_back(view->getViewId());
    EXPECT_EQ(listed, (std::vector<uint32_t>{7, 5}));
    EXPECT_EQ(views.getViewById(3), nullptr);

    RoomCollection rooms(kTemp);
    // One data object serves both rooms. That works because a room keeps its own copy: the first
    // still answers 8 at the end, after the data was set to 0.
    RoomData data(kTemp);
    data.setRoomId(8);
    Room first(nullptr, nullptr, data, kTemp);
    data.setRoomId(0);
    Room placeholder(nullptr, nullptr, data, kTemp);
    rooms.addRoom(&first);
    rooms.addRoom(&placeholder);
    // The swap moves the room held under id 0 to the given id. Here 8 belongs to the first room,
    // so nothing may move, or that room would be lost from the map.
    rooms.pseudoSwap(8);
    EXPECT_EQ(rooms.getRoomById(0), &placeholder) << "a taken id is never swapped onto";
    // 42 is free, so the same placeholder object is now found under 42 and no longer under 0, and
    // its own id changes with the key.
    rooms.pseudoSwap(42);
    EXPECT_EQ(rooms.getRoomById(42), &placeholder);
    EXPECT_EQ(rooms.getRoomById(0), nullptr);
    EXPECT_EQ(placeholder.getId(), 42u);
    // The id is visible in three places that have to agree after a swap: the room id, the entity
    // part of the object id, and the group id.
    EXPECT_EQ(placeholder.getId(), Vexor::getEntityId(placeholder.getVexorObjectId()));
    // The cast selects the base class's getId, which gives the full object id instead of the room
    // number.
    EXPECT_EQ(static_cast<Vexor::UserGroup&>(placeholder).getId(), placeholder.getVexorObjectId());
    // The way back: the object under 42 returns to key 0 and takes id 0 again.
    rooms.pseudoSwapReverse(42);
    EXPECT_EQ(rooms.getRoomById(0), &placeholder);
    EXPECT_EQ(placeholder.getId(), 0u);
    // Swapping rekeys the map only. Both rooms are still listed in the order they were added, with
    // the placeholder second.
    ASSERT_EQ(rooms.getRoomList().size(), 2u);
    EXPECT_EQ(rooms.getRoomList()[1], &placeholder) << "the list keeps its place";
    rooms.clear();
    EXPECT_EQ(rooms.getSize(), 0u);
    EXPECT_EQ(first.getId(), 8u) << "clear leaves the objects alone";
}

// A replica on a connected hub: view 1 with category 2 (rooms 5 joined with
// members 4242 and 8, and 6 not joined) and pseudo category 3 with its
// placeholder; the local user's pseudo value is "blue".
class RoomsReplicaTest : public VexorTest::LoginFixture {
public:
    // A public way to the log check. The lambdas in the case table reach the fixture through a
    // RoomsReplicaTest reference, and C++ does not let a test class derived from it use protected
    // members that way. The helpers below are public for the same reason.
    bool logged(const std::string& line) const { return logHas(line); }

protected:
    void SetUp() override {
        LoginFixture::SetUp();
        connect();
        RoomsAPI::createAPI(mHub, nullptr);
        api = static_cast<RoomsAPI*>(mHub->getAPI(RoomsAPI::API_ID));
        ASSERT_NE(api, nullptr);
        // Must come before seed(): the placeholder of category 3 takes its pseudo value when the
        // category is added.
        api->setPseudoValFunctor(RoomsAPI::PseudoValueFunctor(&mPseudo, &PseudoValue::write));
        api->addListener(&events);
        seed();
        // Drops the events of seeding, so each test sees only what it causes itself.
        events.list.clear();
    }
    void TearDown() override {
        // Both pointers are checked because SetUp can stop early, at its ASSERT, with no API to
        // detach from.
        if (mHub && api)
            api->removeListener(&events);
        LoginFixture::TearDown();
    }

public:
    // The order matters. A category needs its view first, because one that names an unknown view
    // is dropped, and member 8 can be added only once room 5 is joined. Room 6 arrives by
    // notification alone and so stays unjoined.
    void seed() {
        addView(1);
        addCategory(2, 1, false);
        addCategory(3, 1, true);
        join(5, 2, 1, 4242);
        addMember(5, 8);
        addRoom(6, 2);
    }
    void addView(uint32_t id) {
        RoomViewData data(kTemp);
        data.setViewId(id);
        // The handlers are called directly, without the server, so the replica has changed and the
        // listeners have been told by the time a helper returns.
        api->onRoomViewAddedNotification(&data);
    }
    void addCategory(uint32_t id, uint32_t viewId, bool pseudo) {
        RoomCategoryData data(kTemp);
        data.setCategoryId(id);
        data.setViewId(viewId);
        // A pseudo category's placeholder room takes this as its name.
        data.setRoomDisplayName("Lobby");
        if (pseudo)
            data.getFlags().setPseudo();
        api->onRoomCategoryAddedNotification(&data);
    }
    void fillRoom(RoomData& data, uint32_t id, uint32_t categoryId, const char* pseudo = "") {
        data.setRoomId(id);
        data.setCategoryId(categoryId);
        // Differs from the two members seeded in room 5, so a test can tell whether a member count
        // came from the population or from the members.
        data.setPopulation(5);
        data.setPseudoValue(pseudo);
        // The host is the local user. getHost finds an object only while 4242 is a member of the
        // room.
        data.setHostUserId(4242);
    }
    void addRoom(uint32_t id, uint32_t categoryId, const char* pseudo = "") {
        RoomData data(kTemp);
        fillRoom(data, id, categoryId, pseudo);
        api->onRoomAddedNotification(&data);
    }
    void addMember(uint32_t roomId, uint32_t userId) {
        RoomMemberData data(kTemp);
        data.setRoomId(roomId);
        data.setVexorId(userId);
        api->onRoomMemberJoinedNotification(&data);
    }
    // Joins by handing a successful reply to the API's own completion handler, with an empty job
    // id and no callback. The reply repeats the ids of the view and category, both already held,
    // and carries the room and the user's own membership.
    void join(uint32_t roomId, uint32_t categoryId, uint32_t viewId, uint32_t self, const char* pseudo = "") {
        JoinRoomResponse reply(kTemp);
        reply.getViewData().setViewId(viewId);
        reply.getCategoryData().setCategoryId(categoryId);
        reply.getCategoryData().setViewId(viewId);
        fillRoom(reply.getRoomData(), roomId, categoryId, pseudo);
        reply.getMemberData().setRoomId(roomId);
        reply.getMemberData().setVexorId(self);
        api->joinRoomDone(&reply, Vexor::ERR_OK, JobId(), RoomsAPI::JoinRoomCb());
    }
    // Looks in view 1 only and gives null when the view or the category is gone, so room() can be
    // used after removals too.
    RoomCategory* category(uint32_t id) const {
        RoomView* view = api->getViews().getViewById(1);
        return view ? view->getCategories().getCategoryById(id) : nullptr;
    }
    Room* room(uint32_t categoryId, uint32_t id) const {
        RoomCategory* holder = category(categoryId);
        return holder ? holder->getRooms().getRoomById(id) : nullptr;
    }
    // Every map entry names a live category that holds the room under that id.
    void expectConsistent() const {
        // Pointers are compared and not followed: the entry is checked against the categories
        // reachable from the views, because a stale one would point to freed memory.
        for (const auto& entry : api->getRoomCategoryMap()) {
            bool live = false;
            for (RoomView* view : api->getViews().getRoomViewList())
                for (RoomCategory* held : view->getCategories().getRoomCategoryList())
                    live = live || held == entry.second;
            EXPECT_TRUE(live) << "map entry " << entry.first << " names a freed category";
        }
        // The opposite direction: a joined room must still be the very object its category holds
        // under that id.
        for (Room* joined : api->getJoinedRooms().getRoomList())
            EXPECT_EQ(joined->getRoomCategory()->getRooms().getRoomById(joined->getId()), joined);
    }

    RoomsAPI* api = nullptr;
    Events events;
    PseudoValue mPseudo;
};

TEST_F(RoomsReplicaTest, SeedJoinsRoomFiveAndHoldsThePseudoPlaceholder) {
    Room* joined = room(2, 5);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(api->getJoinedRooms().getRoomById(5), joined);
    // One joined room holds one reference on itself, on its category and on its view. The removal
    // cases below expect these counts to fall back to 0.
    EXPECT_EQ(joined->getRefCount(), 1);
    EXPECT_EQ(category(2)->getRefCount(), 1);
    EXPECT_EQ(api->getViews().getViewById(1)->getRefCount(), 1);
    // Room 5 has population 5 but members 4242 and 8, so it reports 2. Room 6 is not joined and
    // reports the population.
    EXPECT_EQ(joined->getMemberCount(), 2u) << "a joined room counts its members, not the population";
    EXPECT_EQ(room(2, 6)->getMemberCount(), 5u);
    ASSERT_NE(joined->getHost(), nullptr);
    EXPECT_EQ(joined->getHost()->getId(), 4242u);
    Room* placeholder = room(3, 0);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->getRoomData().getName(), "Lobby");
    EXPECT_STREQ(placeholder->getRoomData().getPseudoValue(), "blue");
    EXPECT_EQ(api->getUserGroupById(Vexor::getVexorObjectId(Room::OBJECT_TYPE, 5)), joined);
    // The entity number 5 matches but the type does not, so the lookup has to compare both parts
    // of the object id.
    EXPECT_EQ(api->getUserGroupById(Vexor::getVexorObjectId(0x60001, 5)), nullptr) << "another object type";
    // The hub finds rooms through the API, and the room need not be joined.
    EXPECT_EQ(mHub->getUserGroupById(Vexor::getVexorObjectId(Room::OBJECT_TYPE, 6)), room(2, 6));
}

TEST_F(RoomsReplicaTest, EachNotificationAnnouncesItsEventsInOrder) {
    // One row of the table: apply sends the notifications, events is the exact list expected, and
    // check looks at the state afterwards. Where the events say enough, check is null.
    struct Case {
        const char* name;
        std::function<void(RoomsReplicaTest&)> apply;
        std::vector<std::string> events;
        std::function<void(RoomsReplicaTest&)> check;
    };
    const Case cases[] = {
        {"10 view updated", [](RoomsReplicaTest& t) {
             RoomViewData d(kTemp); d.setViewId(1); d.setName("renamed");
             t.api->onRoomViewUpdatedNotification(&d);
             // A view that is not held: the update adds nothing and announces nothing, which
             // leaves one event for two notifications.
             d.setViewId(99);
             t.api->onRoomViewUpdatedNotification(&d);
         }, {"viewUpdated 1"},
         [](RoomsReplicaTest& t) { EXPECT_STREQ(t.api->getViews().getViewById(1)->getViewData().getName(), "renamed"); }},
        {"11 view added, then again", [](RoomsReplicaTest& t) { t.addView(4); t.addView(4); }, {"viewAdded 4"},
         [](RoomsReplicaTest& t) { EXPECT_TRUE(t.logged("[ROOMS] addView called with duplicate view.  Ignoring new view")); }},
        {"12 view removed with its children", [](RoomsReplicaTest& t) {
             // Children go before their parents: the rooms of a category, the category, and the
             // view last. Only the joined room 5 also raises removedFromRoom, ahead of its
             // roomRemoved.
             RoomViewRemoved d(kTemp); d.setViewId(1);
             t.api->onRoomViewRemovedNotification(&d);
         }, {"removedFromRoom 5", "roomRemoved 5", "roomRemoved 6", "categoryRemoved 2", "roomRemoved 0",
             "categoryRemoved 3", "viewRemoved 1"},
         [](RoomsReplicaTest& t) {
             EXPECT_TRUE(t.api->getRoomCategoryMap().empty());
             EXPECT_EQ(t.api->getJoinedRooms().getSize(), 0u);
             // The group lookup must forget the room as well, or it would hand out a freed object.
             EXPECT_EQ(t.api->getUserGroupById(Vexor::getVexorObjectId(Room::OBJECT_TYPE, 5)), nullptr);
         }},
        {"20 category updated", [](RoomsReplicaTest& t) {
             RoomCategoryData d(kTemp); d.setCategoryId(2); d.setViewId(1); d.setName("renamed");
             t.api->onRoomCategoryUpdatedNotification(&d);
             // Same category, but under a view that is not held: the second update is ignored.
             d.setViewId(9);
             t.api->onRoomCategoryUpdatedNotification(&d);
         }, {"categoryUpdated 2"}, nullptr},
        {"21 pseudo category added", [](RoomsReplicaTest& t) { t.addCategory(7, 1, true); t.addCategory(8, 9, false); },
         {"categoryAdded 7", "roomAdded 0"}, nullptr},
        {"22 pseudo category removed", [](RoomsReplicaTest& t) {
             // Category 3 holds nothing but the placeholder. Removed in this way, it raises no
             // roomRemoved 0, unlike when its whole view is removed.
             RoomCategoryRemoved d(kTemp); d.setCategoryId(3);
             t.api->onRoomCategoryRemovedNotification(&d);
         }, {"categoryRemoved 3"},
         [](RoomsReplicaTest& t) { EXPECT_EQ(t.api->getCategoryForRoom(0), nullptr); }},
        {"22 category removed while it holds a joined room", [](RoomsReplicaTest& t) {
             // The category may not simply be dropped: the joined room 5 has to leave the joined
             // list and give back its references first. The view's count then falls from 1 to 0.
             RoomCategoryRemoved d(kTemp); d.setCategoryId(2);
             t.api->onRoomCategoryRemovedNotification(&d);
         }, {"removedFromRoom 5", "roomRemoved 5", "roomRemoved 6", "categoryRemoved 2"},
         [](RoomsReplicaTest& t) {
             EXPECT_EQ(t.api->getCategoryForRoom(5), nullptr);
             EXPECT_EQ(t.api->getViews().getViewById(1)->getRefCount(), 0);
         }},
        {"30 room updated; another user's pseudo room is ignored", [](RoomsReplicaTest& t) {
             RoomData d(kTemp); t.fillRoom(d, 6, 2); d.setName("renamed");
             t.api->onRoomUpdatedNotification(&d);
             // Category 3 is a pseudo category and "red" is not the user's "blue", so this room is
             // not the user's and the placeholder under id 0 stays as it is.
             t.fillRoom(d, 0, 3, "red");
             t.api->onRoomUpdatedNotification(&d);
         }, {"roomUpdated 6"}, nullptr},
        {"31 pseudo room of this user replaces the placeholder", [](RoomsReplicaTest& t) {
             // Both calls name room 9, and only the one whose pseudo value matches counts. A
             // single pair of events shows that the "red" one was passed over.
             t.addRoom(9, 3, "red");
             t.addRoom(9, 3, "blue");
         }, {"roomRemoved 0", "roomAdded 9"},
         [](RoomsReplicaTest& t) {
             EXPECT_EQ(t.room(3, 0), nullptr);
             EXPECT_EQ(t.api->getCategoryForRoom(9), t.category(3));
         }},
        {"32 joined room removed", [](RoomsReplicaTest& t) {
             // The room is left before it is removed, so the references on its category and view
             // are given back while both still exist.
             RoomRemoved d(kTemp); d.setRoomId(5);
             t.api->onRoomRemovedNotification(&d);
         }, {"removedFromRoom 5", "roomRemoved 5"},
         [](RoomsReplicaTest& t) {
             EXPECT_EQ(t.category(2)->getRefCount(), 0);
             EXPECT_EQ(t.api->getViews().getViewById(1)->getRefCount(), 0);
             EXPECT_EQ(t.api->getCategoryForRoom(5), nullptr);
         }},
        {"32 the user's pseudo room removed turns back into the placeholder", [](RoomsReplicaTest& t) {
             t.addRoom(9, 3, "blue");
             // Replacing the placeholder raised events of its own; they are dropped so that only
             // the removal is compared.
             t.events.list.clear();
             RoomRemoved d(kTemp); d.setRoomId(9);
             t.api->onRoomRemovedNotification(&d);
         }, {"roomRemoved 9", "roomAdded 0"},
         [](RoomsReplicaTest& t) {
             ASSERT_NE(t.room(3, 0), nullptr);
             // fillRoom gave room 9 a population of 5, so 0 here shows that the count was reset
             // when it became the placeholder again.
             EXPECT_EQ(t.room(3, 0)->getRoomData().getPopulation(), 0u);
             EXPECT_EQ(t.api->getCategoryForRoom(9), nullptr);
         }},
        {"40 population across two categories", [](RoomsReplicaTest& t) {
             // Set beforehand under "mode", because the update brings "MODE". Keys are compared
             // without case, so the two are one key.
             t.room(2, 6)->getPopulationAttributes().getAttributeMap()[Vexor::TdfString<33>("mode", kTemp)] = "old";
             RoomsPopulationUpdate d(kTemp);
             // Ids 0 and 5 lie in different categories, and 77 is in none. The events follow
             // ascending room ids, and 77 is skipped without one.
             d.getPopulation()[0] = 4;
             d.getPopulation()[5] = 7;
             d.getPopulation()[6] = 11;
             d.getPopulation()[77] = 3;
             auto* attributes = d.getPopulationAttributes().allocate_element();
             // Population attributes are merged by adding only: "MODE" meets an existing key and
             // "old" stays, while "map" is new. Two entries result.
             attributes->getAttributeMap()[Vexor::TdfString<33>("MODE", kTemp)] = "new";
             attributes->getAttributeMap()[Vexor::TdfString<33>("map", kTemp)] = "docks";
             d.getPopulationAttributes().insert({6u, attributes});
             t.api->onRoomPopulationChangedNotification(&d);
         }, {"population 0=4", "population 5=7", "population 6=11"},
         [](RoomsReplicaTest& t) {
             const auto& held = t.room(2, 6)->getPopulationAttributes().getAttributeMap();
             ASSERT_EQ(held.size(), 2u);
             EXPECT_STREQ(held.find(Vexor::TdfString<33>("mode", kTemp))->second.c_str(), "old") << "present keys stay";
             EXPECT_STREQ(held.find(Vexor::TdfString<33>("map", kTemp))->second.c_str(), "docks");
         }},
        {"50 member joined; not in an unjoined room", [](RoomsReplicaTest& t) { t.addMember(5, 9); t.addMember(6, 9); },
         {"memberJoined 5/9"},
         [](RoomsReplicaTest& t) { EXPECT_TRUE(t.logged("[ROOMS] addMember called, but the room is null")); }},
        {"51 member left; an unknown member announces nothing", [](RoomsReplicaTest& t) {
             RoomMemberRemoved d(kTemp); d.setRoomId(5); d.setUserId(8);
             t.api->onRoomMemberLeftNotification(&d);
             // The same notification again: member 8 has already gone, so nothing more is
             // announced.
             t.api->onRoomMemberLeftNotification(&d);
         }, {"memberLeft 5/8"}, nullptr},
        {"52 member updated; a missing member is logged", [](RoomsReplicaTest& t) {
             RoomMemberData d(kTemp); d.setRoomId(5); d.setVexorId(8);
             t.api->onRoomMemberUpdatedNotification(&d);
             // No member 99 exists in room 5. The update must not create one; it is only logged.
             d.setVexorId(99);
             t.api->onRoomMemberUpdatedNotification(&d);
         }, {"memberUpdated 5/8"},
         [](RoomsReplicaTest& t) { EXPECT_TRUE(t.logged("[ROOMS] received member update for member that doesn't exist")); }},
        {"60 kicked", [](RoomsReplicaTest& t) {
             // The user kicked is the local one, so this counts as leaving: the room drops out of
             // the joined rooms but is not removed.
             RoomMemberKicked d(kTemp); d.setRoomId(5); d.setUserId(4242);
             t.api->onRoomKickNotification(&d);
         }, {"removedFromRoom 5"},
         [](RoomsReplicaTest& t) {
             EXPECT_EQ(t.api->getJoinedRooms().getRoomById(5), nullptr);
             ASSERT_NE(t.room(2, 5), nullptr) << "the room stays in its category";
             // Two members less 4242 leaves member 8. As 4242 was also the host, getHost has no
             // member to return.
             EXPECT_EQ(t.room(2, 5)->getRoomMembers().getSize(), 1u) << "the other member stays";
             EXPECT_EQ(t.room(2, 5)->getHost(), nullptr);
         }},
        {"70 host transferred", [](RoomsReplicaTest& t) {
             RoomHostTransfered d(kTemp); d.setRoomId(5); d.setUserId(8);
             t.api->onRoomHostTransferedNotification(&d);
             // Room 6 is not joined, so a change of its host raises no event.
             d.setRoomId(6);
             t.api->onRoomHostTransferedNotification(&d);
         }, {"hostTransfered 5 to 8"}, nullptr},
        {"80 attributes set", [](RoomsReplicaTest& t) {
             // The same clash of "mode" and "MODE" as in the population case, with the opposite
             // rule: here the incoming value replaces the old one, and there is still one entry.
             t.room(2, 6)->getRoomData().getAttributes()[Vexor::TdfString<33>("mode", kTemp)] = "old";
             RoomAttributesSet d(kTemp); d.setRoomId(6);
             d.getRoomAttributes()[Vexor::TdfString<33>("MODE", kTemp)] = "ctf";
             t.api->onRoomAttributesSetNotification(&d);
         }, {"attributesSet 6 MODE=ctf"},
         [](RoomsReplicaTest& t) {
             const auto& held = t.room(2, 6)->getRoomData().getAttributes();
             ASSERT_EQ(held.size(), 1u);
             EXPECT_STREQ(held.data()[0].second.c_str(), "ctf") << "existing keys get the new value";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same replica. The events are cleared after seeding because
        // both clearing and seeding can raise some.
        api->clearState();
        seed();
        events.list.clear();
        c.apply(*this);
        EXPECT_EQ(events.list, c.events);
        if (c.check)
            c.check(*this);
        // Run after each case whatever its own check does, to catch map entries left pointing at a
        // freed category.
        expectConsistent();
    }
}

TEST_F(RoomsReplicaTest, LostConnectionEmptiesTheReplicaSilently) {
    // The server drops the connection, and the loop below runs until the user's state shows it.
    // The replica is then emptied without a single event, so a listener cannot count on removals
    // after a disconnect.
    mServer.closeClient();
    ASSERT_TRUE(pumpUntil([&] { return userState() <= Vexor::VexorStateProvider::CONNECT_TRANSITION; }));
    EXPECT_EQ(api->getViews().getRoomViewList().size(), 0u);
    EXPECT_EQ(api->getJoinedRooms().getSize(), 0u);
    EXPECT_TRUE(api->getRoomCategoryMap().empty());
    EXPECT_TRUE(events.list.empty());
}

TEST_F(RoomsReplicaTest, ARoomFreedWithItsAnswersPendingNeverRunsThem) {
    std::vector<VexorError> answers;
    // The local sink carries a pointer to the answers, because a local class cannot use the test's
    // own variables.
    struct Sink {
        void done(VexorError error, Room*) { answers->push_back(error); }
        std::vector<VexorError>* answers;
    } sink{&answers};
    Room* target = room(2, 6);
    RoomAttributeMap attributes(Vexor::Allocator::getAllocator(kTemp), "test");
    attributes[Vexor::TdfString<33>("mode", kTemp)] = "ctf";
    // Both calls return a job id other than 0, so each has an answer outstanding when the room is
    // freed. The second passes no map at all.
    EXPECT_NE(target->setAttributes(&attributes, Room::SetAttributesCb(&sink, &Sink::done)).get(), 0u);
    EXPECT_NE(target->setAttributes(nullptr, Room::SetAttributesCb(&sink, &Sink::done)).get(), 0u);
    // Taken while the answers are pending, so that a smaller size after the removal shows that the
    // room took its scheduled work with it.
    const uint32_t directory = mHub->getScheduler()->getFunctorDirectorySize();
    RoomRemoved removed(kTemp);
    removed.setRoomId(6);
    api->onRoomRemovedNotification(&removed);
    EXPECT_LT(mHub->getScheduler()->getFunctorDirectorySize(), directory) << "the scheduled answer left the directory";
    // Gives a late answer time to turn up. One that still ran would be handed a room that no
    // longer exists.
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_TRUE(answers.empty());
}

TEST_F(RoomsReplicaTest, SettingAnUnchangedValueAnswersWithoutSending) {
    std::vector<VexorError> answers;
    struct Sink {
        void done(VexorError error, Room*) { answers->push_back(error); }
        std::vector<VexorError>* answers;
    } sink{&answers};
    Room* target = room(2, 6);
    target->getRoomData().getAttributes()[Vexor::TdfString<33>("mode", kTemp)] = "ctf";
    // Forgets the requests made so far, so the request found at the end was sent by this test.
    mServer.clearRequests();
    // The key is matched without case, so "MODE" finds "mode", and the value is the same "ctf".
    // The answer comes from a later pass of the loop.
    target->setAttributeValue("MODE", "ctf", Room::SetAttributesCb(&sink, &Sink::done));
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], Vexor::ERR_OK);
    // Values, unlike keys, are compared with case: "CTF" is a change from "ctf" and goes out as
    // command 130.
    target->setAttributeValue("mode", "CTF", Room::SetAttributesCb(&sink, &Sink::done));
    ASSERT_TRUE(pumpUntil([&] { return lastRequest(21, 130) != nullptr; })) << "a value differing in case is sent";
}

// The API against the fake rooms service on loopback, signed in as 4242.
class RoomsOperationsTest : public VexorTest::LoginFixture {
public:
    // One shape for the four kinds of callback. Fields that a callback does not supply stay 0 or
    // empty, so a test can also check that a failed call passed zero ids.
    struct Answer {
        VexorError error;
        uint32_t jobId;
        uint32_t first;
        uint32_t second;
        std::string text;
    };
    void done(VexorError error, JobId id) { answers.push_back({error, id.get(), 0, 0, ""}); }
    void joined(VexorError error, JobId id, uint32_t roomId) { answers.push_back({error, id.get(), roomId, 0, ""}); }
    void created(VexorError error, JobId id, uint32_t roomId, uint32_t categoryId) {
        answers.push_back({error, id.get(), roomId, categoryId, ""});
    }
    void checked(VexorError error, JobId id, Vexor::TdfString<65> failed) {
        answers.push_back({error, id.get(), 0, 0, failed.c_str()});
    }
    RoomsAPI::ResultCb doneCb() { return RoomsAPI::ResultCb(this, &RoomsOperationsTest::done); }
    RoomsAPI::JoinRoomCb joinCb() { return RoomsAPI::JoinRoomCb(this, &RoomsOperationsTest::joined); }
    RoomsAPI::CreateRoomCb createCb() { return RoomsAPI::CreateRoomCb(this, &RoomsOperationsTest::created); }
    RoomsAPI::CheckCriteriaCb checkCb() { return RoomsAPI::CheckCriteriaCb(this, &RoomsOperationsTest::checked); }
    // Waits for one answer more than there were on entry. It has to be called straight after the
    // request, before anything else pumps, or the answer is already counted and the wait runs out.
    // On a timeout it returns error -1 rather than reading past the end.
    Answer next() {
        size_t wanted = answers.size() + 1;
        EXPECT_TRUE(pumpUntil([&] { return answers.size() >= wanted; }));
        return answers.size() >= wanted ? answers[wanted - 1] : Answer{-1, 0, 0, 0, ""};
    }
    // The view ids of the category-update requests sent, in order.
    std::vector<uint32_t> categorySelections() const {
        std::vector<uint32_t> ids;
        for (const vexortest::WireFrame& request : mServer.requests()) {
            vexortest::HeatValue record;
            // Requests of other kinds, and payloads that do not decode, are passed over.
            if (request.component == 21 && request.command == 11 && vexortest::DecodeHeat(request.payload, &record))
                ids.push_back(static_cast<uint32_t>(record.numberOf(0xDB7A64)));
        }
        return ids;
    }

protected:
    void SetUp() override {
        LoginFixture::SetUp();
        // The service's content is set up before it is served and before the client connects, so
        // the first request already meets all of it.
        mRooms.views = {{1, "Main"}};
        mRooms.categories = {{2, 1, "Arena", false}, {3, 1, "Duel", true}};
        vexortest::FakeRoom pit;
        pit.id = 5;
        pit.categoryId = 2;
        pit.name = "Pit";
        // The right password for room 5, used by the join tests and later looked for in the log.
        pit.password = "sesame";
        pit.hostUserId = 8;
        pit.members = {8};
        vexortest::FakeRoom duel;
        duel.id = 9;
        duel.categoryId = 3;
        duel.name = "Duel blue";
        // Equal to the value the pseudo functor writes, so the service can pick room 9 for this
        // user.
        duel.pseudoValue = "blue";
        mRooms.rooms = {pit, duel};
        mRooms.userIdByIndex[0] = 4242;
        mRooms.serve(mServer);
        connect();
        signIn();
        // Switched on before any rooms request goes out, so it is in force for the join test,
        // which ends by looking for both passwords in the log.
        Vexor::VexorConnection::setRecordDumps(true);
        RoomsAPI::createAPI(mHub, nullptr);
        api = static_cast<RoomsAPI*>(mHub->getAPI(RoomsAPI::API_ID));
        ASSERT_NE(api, nullptr);
        api->setPseudoValFunctor(RoomsAPI::PseudoValueFunctor(&mPseudo, &PseudoValue::write));
        api->addListener(&events);
    }
    void TearDown() override {
        if (mHub && api)
            api->removeListener(&events);
        LoginFixture::TearDown();
    }
    // Brings the client to an active view in two steps: ask for views, then select view 1. An
    // ASSERT that fails here leaves only this helper, and the calling test goes on.
    void selectView() {
        api->selectViewUpdates(doneCb());
        ASSERT_EQ(next().error, Vexor::ERR_OK);
        const JobId id = api->selectActiveView(1, doneCb());
        const Answer selected = next();
        EXPECT_EQ(selected.error, Vexor::ERR_OK);
        EXPECT_EQ(selected.jobId, id.get()) << "the subscribe reuses the unsubscribe's job id";
        // Pushes can arrive after the reply, so this waits for at least four events: the view,
        // categories 2 and 3, and the placeholder of category 3.
        ASSERT_TRUE(pumpUntil([&] { return events.list.size() >= 4; }));
    }

    vexortest::FakeRooms mRooms;
    RoomsAPI* api = nullptr;
    Events events;
    PseudoValue mPseudo;
    std::vector<Answer> answers;
};

TEST_F(RoomsOperationsTest, SelectingAViewUnsubscribesThenSubscribesUnderOneJobId) {
    selectView();
    // The 0 is the unsubscribe and the 1 subscribes to view 1. Both are sent even when no view was
    // active before.
    EXPECT_EQ(categorySelections(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(answers.size(), 2u) << "the caller hears once, after the subscribe";
    ASSERT_NE(api->getActiveView(), nullptr);
    EXPECT_EQ(api->getActiveView()->getViewId(), 1u);
    // Rooms 5 and 9 exist at the service but raise no event yet. The only room so far is the local
    // placeholder.
    EXPECT_EQ(events.list,
              (std::vector<std::string>{"viewAdded 1", "categoryAdded 2", "categoryAdded 3", "roomAdded 0"}));

    // The removals are complete by the time the answer arrives, so the list can be compared
    // without pumping further.
    events.list.clear();
    api->clearActiveView(doneCb());
    EXPECT_EQ(next().error, Vexor::ERR_OK);
    EXPECT_EQ(api->getActiveView(), nullptr);
    EXPECT_EQ(events.list, (std::vector<std::string>{"categoryRemoved 2", "roomRemoved 0", "categoryRemoved 3"}))
        << "nothing joined: every category and room goes, the view stays";
    EXPECT_NE(api->getViews().getViewById(1), nullptr);
}

TEST_F(RoomsOperationsTest, JoinLeaveCreateKickAndTheValuesPassedWithErrors) {
    selectView();
    events.list.clear();

    // Two failing joins, one with a wrong password and one for an unknown room. Neither may touch
    // the replica, which the empty event list confirms.
    api->joinRoom(5, 2, "wrong", 0, joinCb());
    Answer answer = next();
    EXPECT_EQ(answer.error, VexorError(0x130015)) << "ROOMS_ERR_JOIN_WRONG_PASSWORD";
    EXPECT_EQ(answer.first, 0u);
    api->joinRoom(99, 2, "", 0, joinCb());
    EXPECT_EQ(next().error, VexorError(0xB0015)) << "ROOMS_ERR_NOT_FOUND";
    EXPECT_TRUE(events.list.empty());

    // The count taken before the call proves that the callback waits for the loop, even when the
    // join succeeds.
    const size_t before = answers.size();
    const JobId join = api->joinRoom(5, 2, "sesame", 0, joinCb());
    EXPECT_EQ(answers.size(), before) << "never inside the call";
    answer = next();
    EXPECT_EQ(answer.error, Vexor::ERR_OK);
    EXPECT_EQ(answer.jobId, join.get());
    EXPECT_EQ(answer.first, 5u);
    // The room was unknown to the client until now, so the join reply itself adds it to its
    // category and then adds the user as a member.
    EXPECT_EQ(events.list, (std::vector<std::string>{"roomAdded 5", "memberJoined 5/4242"}));
    ASSERT_NE(api->getJoinedRooms().getRoomById(5), nullptr);
    EXPECT_EQ(api->getJoinedRooms().getRoomById(5)->getRefCount(), 1);

    events.list.clear();
    // Room id 0 leaves the choice to the service, which matches the "blue" sent along against room
    // 9.
    api->joinRoom(0, 3, "", 0, joinCb());
    answer = next();
    EXPECT_EQ(answer.error, Vexor::ERR_OK);
    EXPECT_EQ(answer.first, 9u) << "the service chose the room by the pseudo value sent";
    EXPECT_EQ(events.list,
              (std::vector<std::string>{"roomRemoved 0", "roomAdded 9", "roomUpdated 9", "memberJoined 9/4242"}))
        << "the placeholder object becomes the joined room";

    events.list.clear();
    // A condition that is never true makes the pump run its full time, so pushes that follow the
    // joins are handled now. The list was cleared first, so the check below also shows that they
    // announce nothing.
    pumpUntil([] { return false; }, 30);
    // Room 404 is unknown to the client, so only room 5 gives an event.
    mRooms.pushPopulation(mServer, 0, {{5, 7}, {404, 1}});
    ASSERT_TRUE(pumpUntil([&] { return !events.list.empty(); }));
    EXPECT_EQ(events.list, (std::vector<std::string>{"population 5=7"}));

    events.list.clear();
    // Leaving of one's own accord announces memberLeft, where being kicked announces
    // removedFromRoom. The room stays known, which the later deletion of room 5 relies on.
    api->leaveRoom(5, doneCb());
    EXPECT_EQ(next().error, Vexor::ERR_OK);
    EXPECT_EQ(events.list, (std::vector<std::string>{"memberLeft 5/4242"}));
    EXPECT_EQ(api->getJoinedRooms().getRoomById(5), nullptr);
    EXPECT_NE(api->getCategoryForRoom(5), nullptr) << "the room stays in its category";

    events.list.clear();
    Vexor::TdfPrimitiveMap<Vexor::TdfString<33>, Vexor::TdfString<257>, false, false,
                           Vexor::TdfStringCompareIgnoreCase>
        attributes(Vexor::Allocator::getAllocator(kTemp), "test");
    attributes[Vexor::TdfString<33>("mode", kTemp)] = "ctf";
    api->createRoom(2, "New", "hunter22", nullptr, &attributes, createCb());
    answer = next();
    EXPECT_EQ(answer.error, Vexor::ERR_OK);
    // The service picks the id, so the expected events are built from the answer.
    const uint32_t made = answer.first;
    EXPECT_NE(made, 0u);
    EXPECT_EQ(answer.second, 2u);
    EXPECT_EQ(events.list, (std::vector<std::string>{"roomAdded " + Id(made), "memberJoined " + Id(made) + "/4242"}));
    ASSERT_NE(api->getJoinedRooms().getRoomById(made), nullptr);
    EXPECT_EQ(api->getJoinedRooms().getRoomById(made)->getHostId(), 4242u) << "the creator hosts";

    // No category 77 exists. With an error both ids must be 0, so a caller cannot mistake them for
    // a new room.
    api->createRoom(77, "Nowhere", "", nullptr, nullptr, createCb());
    answer = next();
    EXPECT_EQ(answer.error, VexorError(0xB0015));
    EXPECT_EQ(answer.first, 0u);
    EXPECT_EQ(answer.second, 0u);

    // Only the answer matters here, not what happens to the members.
    api->kickUser(made, 8, doneCb());
    EXPECT_EQ(next().error, Vexor::ERR_OK);
    api->checkRoomEntryCriteria(made, checkCb());
    answer = next();
    EXPECT_EQ(answer.error, Vexor::ERR_OK);
    // The text names the criterion that failed, so it is empty when entry is allowed.
    EXPECT_EQ(answer.text, "");

    events.list.clear();
    api->deleteRoom(5, 2, doneCb());
    EXPECT_EQ(next().error, Vexor::ERR_OK);
    // The removal is pushed separately and may come after the reply, so it is waited for.
    ASSERT_TRUE(pumpUntil([&] { return !events.list.empty(); }));
    EXPECT_EQ(events.list, (std::vector<std::string>{"roomRemoved 5"})) << "room 5 was left, so it is not joined";

    events.list.clear();
    mRooms.removeView(mServer, 0, 1);
    // viewRemoved comes after all the events of the view's children, so once it is last in the
    // list the earlier ones are there as well.
    ASSERT_TRUE(pumpUntil([&] { return !events.list.empty() && events.list.back() == "viewRemoved 1"; }));
    EXPECT_EQ(api->getJoinedRooms().getSize(), 0u) << "joined rooms leave with their view";
    EXPECT_TRUE(api->getRoomCategoryMap().empty());
    size_t removedFrom = 0;
    // rfind from position 0 tests whether the event begins with the word.
    for (const std::string& event : events.list)
        removedFrom += event.rfind("removedFromRoom", 0) == 0 ? 1 : 0;
    EXPECT_EQ(removedFrom, 2u) << "the pseudo room and the created room";

    VexorTest::ExpectNoSecretInLog(mLog, {"sesame", "hunter22"});
}

TEST_F(RoomsOperationsTest, DeactivateLeavesOnlyAutoRemoveRoomsThenUnsubscribesAndClearsSilently) {
    // The fifth value marks the category as auto-remove. It is added before selectView, which
    // makes the service send its categories.
    mRooms.categories.push_back({4, 1, "Quick", false, true});
    vexortest::FakeRoom quick;
    quick.id = 12;
    quick.categoryId = 4;
    mRooms.rooms.push_back(quick);
    selectView();
    // Room 5 lies in an ordinary category and room 12 in the auto-remove one, so the two joined
    // rooms should be treated differently.
    api->joinRoom(5, 2, "sesame", 0, joinCb());
    ASSERT_EQ(next().error, Vexor::ERR_OK);
    api->joinRoom(12, 4, "", 0, joinCb());
    ASSERT_EQ(next().error, Vexor::ERR_OK);
    ASSERT_EQ(api->getJoinedRooms().getSize(), 2u);
    pumpUntil([] { return false; }, 30);  // the member pushes that follow the joins
    events.list.clear();
    // From here on only the requests made by deactivate are counted.
    mServer.clearRequests();

    api->deactivate();
    // Checked with no pumping in between: the replica is emptied inside the call, before any reply
    // can arrive.
    EXPECT_FALSE(api->isActive());
    EXPECT_TRUE(api->getViews().getRoomViewList().empty());
    EXPECT_EQ(api->getJoinedRooms().getSize(), 0u);
    EXPECT_TRUE(api->getRoomCategoryMap().empty());
    ASSERT_TRUE(pumpUntil([&] { return commandsSent().size() >= 4; }));
    // Waiting for four commands alone would miss a fifth, so the loop runs a little longer before
    // the exact comparison.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(commandsSent(), (std::vector<std::pair<uint16_t, uint16_t>>{{21, 21}, {21, 11}, {21, 10}, {21, 150}}))
        << "one leave (the auto-remove room), then unsubscribe, cancel and disable";
    ASSERT_NE(lastRequest(21, 21), nullptr);
    vexortest::HeatValue leave;
    ASSERT_TRUE(vexortest::DecodeHeat(lastRequest(21, 21)->payload, &leave));
    // The single leave names room 12. Room 5 is dropped locally without a request.
    EXPECT_EQ(leave.numberOf(0xCADA64), 12u);
    // Looked at after the extra pumping, so it covers the replies as well as the call itself.
    EXPECT_TRUE(events.list.empty()) << "no listener event, the replies change nothing";
}

// With VEXOR_ROOMS_CORPUS set to a folder, writes the rooms fuzz target's
// seed inputs there from the fake rooms service's own replies and pushes.
TEST(RoomsFuzzCorpus, WrittenFromTheFakeServiceWhenAsked) {
    const char* folder = std::getenv("VEXOR_ROOMS_CORPUS");
    if (folder == nullptr)
        GTEST_SKIP() << "VEXOR_ROOMS_CORPUS not set";
    // Asked directly, with no server or client, so the files hold exactly the bytes the fake
    // service encodes.
    vexortest::FakeRooms rooms;
    rooms.views = {{1, "Main"}};
    rooms.categories = {{2, 1, "Arena", false}, {3, 1, "Duel", true}};
    vexortest::FakeRoom pit;
    pit.id = 5;
    pit.categoryId = 2;
    pit.members = {8};
    pit.attributes = {{"mode", "ctf"}};
    vexortest::FakeRoom duel;
    duel.id = 9;
    duel.categoryId = 3;
    duel.pseudoValue = "blue";
    rooms.rooms = {pit, duel};
    rooms.userIdByIndex[0] = 4242;
    // A notification's place in this table is its kind byte in the input: 10 is kind 0, 31 is kind
    // 7 and 80 is kind 15. Kinds 16 and 17 are used for the join and create replies, so changing
    // the order changes the meaning of existing inputs.
    const uint16_t notifications[16] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 50, 51, 52, 60, 70, 80};
    // Appends one chunk: the kind, the length in two bytes with the low one first, then the bytes.
    // A length of 300 is written as 2C 01. Two bytes limit a chunk to 65535 bytes.
    auto chunk = [&](std::vector<uint8_t>& input, uint8_t kind, const std::vector<uint8_t>& bytes) {
        input.push_back(kind);
        input.push_back(static_cast<uint8_t>(bytes.size()));
        input.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        input.insert(input.end(), bytes.begin(), bytes.end());
    };
    // Sends one request to the fake service and writes what comes back as one file: the reply
    // first, if replyKind is not negative, then the pushes in their order. With -1 the reply is
    // left out.
    auto run = [&](const char* name, uint16_t command, const vexortest::HeatValue& request, int replyKind) {
        vexortest::WireFrame frame;
        frame.component = 21;
        frame.command = command;
        frame.payload = vexortest::EncodeHeat(request);
        vexortest::FakeScript script = rooms.answer(frame);
        std::vector<uint8_t> input;
        if (replyKind >= 0) {
            // A reply chunk has one zero byte ahead of the payload, so its length is the payload's
            // plus one.
            std::vector<uint8_t> reply{0};
            reply.insert(reply.end(), script.payload.begin(), script.payload.end());
            chunk(input, static_cast<uint8_t>(replyKind), reply);
        }
        // The search turns the notification id into its kind. A push whose id is not in the table
        // adds no chunk.
        for (const auto& pushed : script.pushes)
            for (uint8_t kind = 0; kind < 16; ++kind)
                if (notifications[kind] == pushed.notificationId)
                    chunk(input, kind, pushed.payload);
        // The stream is a temporary, so the file is closed at the end of the statement. The folder
        // must already exist, as ofstream creates only the file.
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    };
    // All the runs below go to the same rooms object, so a later request meets whatever state the
    // earlier ones left behind. Keep that in mind when moving or adding one.
    vexortest::HeatValue updates;
    updates.u32(0xD70934, 1);
    run("views-pushed", 10, updates, -1);
    vexortest::HeatValue view;
    view.u32(0xDB7A64, 1);
    run("categories-pushed", 11, view, -1);
    vexortest::HeatValue join;
    join.u32(0xCADA64, 5);
    run("join-reply-and-member", 20, join, 16);
    vexortest::HeatValue pseudo;
    // The same kind of join as joinRoom(0, 3) above: no room id, and the pseudo value "blue" to
    // choose by.
    pseudo.u32(0x8F4A64, 3).str(0xC3686C, "blue").u32(0xCADA64, 0);
    run("pseudo-join-reply", 20, pseudo, 16);
    vexortest::HeatValue create;
    create.u32(0x8F4A64, 2);
    run("create-reply-and-room-added", 102, create, 17);
    vexortest::HeatValue leave;
    leave.u32(0xCADA64, 5);
    run("member-left", 21, leave, -1);
    vexortest::HeatValue kick;
    kick.u32(0xB62A64, 8).u32(0xCADA64, 5);
    run("kick", 31, kick, -1);
    // Reuses the kick record, since a host transfer is asked for with the same two fields, a user
    // and a room.
    run("host-transfer", 40, kick, -1);
    vexortest::HeatValue removeCategory;
    removeCategory.u32(0x8F4A64, 2);
    run("category-removed-with-rooms", 101, removeCategory, -1);
    // The leave record serves again, as it names room 5 and nothing else.
    run("room-removed", 103, leave, -1);
    vexortest::HeatValue attributes;
    // The key is in capitals while room 5 holds "mode", so the input exercises matching without
    // case on an existing attribute.
    attributes.add(0x874D32, vexortest::HeatValue::TextMap({{"MODE", "koth"}})).u32(0xCADA64, 5);
    run("attributes-set", 130, attributes, -1);
}

}  // namespace
