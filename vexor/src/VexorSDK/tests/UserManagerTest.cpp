// The user cache of a started hub (no connection): counts, eviction of the
// least recently acquired unreferenced user at the pool's size, a full pool
// of referenced users, the name fallback and the user-sessions handlers.
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/usermanager.h"
#include "qosdatatypes.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"

#include "HubTestSupport.h"
#include "online/FakeUserSessions.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vexor::UserManager::User;

class UserManagerTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        Vexor::VexorHub::InitParameters params = Params();
        params.MaxCachedUserCount = 3;
        params.EnableQos = false;
        ASSERT_EQ(start(params), Vexor::ERR_OK);
    }
    void TearDown() override {
        stop();
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    Vexor::UserManager::UserManager* users() const { return mHub->getUserManager(); }
    User* acquire(uint32_t id, const char* name, User::UserType type) {
        return users()->acquireUser(id, name, 0, 0, 0x656E5553, "", type);
    }
    size_t logCount(const std::string& prefix) const {
        size_t count = 0;
        for (const std::string& line : mLog)
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(UserManagerTest, CacheCountsAndEvictionAtThePoolSize) {
    struct Step {
        uint32_t id;
        User::UserType type;
        bool made;            // a user came back
        uint32_t count;       // users afterwards
        uint32_t cached;      // of them unreferenced
        uint32_t evictedId;   // 0: none expected gone
    } steps[] = {
        {1, User::CACHE_ONLY, true, 1, 1, 0},
        {2, User::CACHE_ONLY, true, 2, 2, 0},
        {3, User::HOLD_REFERENCE, true, 3, 2, 0},
        {1, User::CACHE_ONLY, true, 3, 2, 0},   // a hit refreshes 1: now the most recent
        {4, User::CACHE_ONLY, true, 3, 2, 2},   // at the maximum: the oldest unreferenced (2) goes
        {5, User::HOLD_REFERENCE, true, 3, 1, 1},
        {6, User::HOLD_REFERENCE, true, 3, 0, 4},
        {7, User::CACHE_ONLY, true, 4, 1, 0},   // every pooled user referenced: overflow storage, a log line
        {8, User::CACHE_ONLY, true, 5, 2, 0},   // above the pool's size: no eviction, no log line
        {9, User::HOLD_REFERENCE, true, 6, 2, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("user " + std::to_string(step.id));
        User* user = acquire(step.id, ("user" + std::to_string(step.id)).c_str(), step.type);
        EXPECT_EQ(user != nullptr, step.made);
        if (user != nullptr) {
            EXPECT_EQ(users()->getUserById(step.id), user) << "findable by its id";
        }
        EXPECT_EQ(users()->getUserCount(), step.count);
        EXPECT_EQ(users()->getCachedUserCount(), step.cached);
        if (step.evictedId != 0) {
            EXPECT_EQ(users()->getUserById(step.evictedId), nullptr) << "evicted";
        }
    }
    EXPECT_EQ(logCount("[UserManager] User object pool exhausted, using overflow storage"), 1u);
    users()->releaseUser(users()->getUserById(9));
    EXPECT_EQ(users()->getUserById(9), nullptr) << "an overflow user's last reference gone: it is freed";
    users()->releaseUser(users()->getUserById(5));
    EXPECT_EQ(users()->getUserById(5), nullptr) << "the last reference gone: the user is freed";
    EXPECT_EQ(users()->getUserCount(), 4u);
    users()->clearLookupCache();
    EXPECT_EQ(users()->getUserCount(), 2u) << "the referenced users 3 and 6 stay";
}

// The default pool (32) full of held users: the 33rd and later are held
// in overflow storage like the others, none null, each findable; a list
// that holds them all keeps every member (TearDown checks that all the
// storage went back).
class UserManagerDefaultPoolTest : public UserManagerTest {
protected:
    void SetUp() override {
        Vexor::VexorHub::InitParameters params = Params();
        params.EnableQos = false;
        ASSERT_EQ(start(params), Vexor::ERR_OK);
    }
};

TEST_F(UserManagerDefaultPoolTest, ThirtyThreeHeldUsersAreAllKept) {
    const struct {
        uint32_t held;
        uint32_t count;
        size_t overflowLines;
    } rows[] = {
        {32, 32, 0},
        {33, 33, 1},
        {40, 40, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.held) + " held users");
        mLog.clear();
        std::vector<User*> held;
        for (uint32_t id = 1; id <= row.held; ++id)
            held.push_back(acquire(id, ("friend" + std::to_string(id)).c_str(), User::HOLD_REFERENCE));
        for (uint32_t id = 1; id <= row.held; ++id) {
            ASSERT_NE(held[id - 1], nullptr) << "user " << id;
            EXPECT_EQ(users()->getUserById(id), held[id - 1]) << "user " << id;
            EXPECT_EQ(held[id - 1]->getId(), id);
        }
        EXPECT_EQ(users()->getUserCount(), row.count);
        EXPECT_EQ(logCount("[UserManager] User object pool exhausted, using overflow storage"), row.overflowLines);
        for (User* user : held)
            users()->releaseUser(user);
        EXPECT_EQ(users()->getUserCount(), 0u);
    }
}

TEST_F(UserManagerTest, NameFallbackOnlyForUnnamedIdsOrTheSameId) {
    struct Row {
        const char* name;
        uint32_t firstId;
        uint32_t secondId;
        bool same;
    } rows[] = {
        {"Vandrel", 5, 7, false},  // another user's answer does not update user 5
        {"Anon", 0, 9, true},      // a user known only by name takes the id
        {"Twice", 8, 8, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        users()->clearLookupCache();
        User* first = acquire(row.firstId, row.name, User::CACHE_ONLY);
        ASSERT_NE(first, nullptr);
        std::string lower = row.name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        User* second = acquire(row.secondId, lower.c_str(), User::CACHE_ONLY);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first == second, row.same);
        EXPECT_EQ(second->getId(), row.secondId);
        if (!row.same) {
            EXPECT_EQ(users()->getUserById(row.firstId), first);
            EXPECT_EQ(first->getId(), row.firstId) << "the first user keeps its id";
        }
    }
}

TEST_F(UserManagerTest, UserAddedTwiceKeepsOneReference) {
    Vexor::UserIdentification added(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    added.setVexorId(42);
    added.setName("Friend");
    added.setAccountLocale(0x656E5553);
    users()->onUserAdded(&added);
    users()->onUserAdded(&added);
    User* user = users()->getUserById(42);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->getReferenceCount(), 1u) << "the subscription holds one reference";
    EXPECT_TRUE(user->isSubscribedByIndex(0));
    EXPECT_TRUE(logHas("Warning! UserIndex(0) is already subscribed to User(42, Friend)\n"));

    Vexor::UserSessionExtendedDataUpdate update(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    update.setUserId(42);
    update.getExtendedData().setExtendedText("hello");
    users()->onExtendedDataUpdated(&update);
    ASSERT_NE(user->getExtendedData(), nullptr);
    EXPECT_STREQ(user->getExtendedData()->getExtendedText(), "hello");

    added.setIsOnline(0);
    users()->onUserUnsubscribed(&added);
    EXPECT_EQ(users()->getUserById(42), nullptr) << "the subscription's reference was the last";
}

TEST_F(UserManagerTest, DataValueByComponentAndKey) {
    Vexor::UserIdentification added(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    added.setVexorId(43);
    added.setName("Ranked");
    added.setAccountLocale(0x656E5553);
    users()->onUserAdded(&added);
    User* user = users()->getUserById(43);
    ASSERT_NE(user, nullptr);
    int32_t value = -5;
    EXPECT_FALSE(user->getDataValue(7, 2, value)) << "no extended data yet";
    EXPECT_EQ(value, -5);

    Vexor::UserSessionExtendedDataUpdate update(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    update.setUserId(43);
    update.getExtendedData().getDataMap()[0x00070002] = 1234;
    update.getExtendedData().getDataMap()[0x00020007] = 99;
    users()->onExtendedDataUpdated(&update);
    struct Case {
        uint16_t component = 0;
        uint16_t key = 0;
        bool found = false;
        int32_t value = 0;
    };
    const Case cases[] = {{7, 2, true, 1234}, {2, 7, true, 99}, {7, 3, false, -5}, {0, 2, false, -5}};
    for (const Case& c : cases) {
        value = -5;
        EXPECT_EQ(user->getDataValue(c.component, c.key, value), c.found) << c.component << "/" << c.key;
        EXPECT_EQ(value, c.value) << c.component << "/" << c.key << ": a miss leaves the value";
    }
    Vexor::UserManager::LocalUser local(user, 0);
    value = 0;
    EXPECT_TRUE(local.getDataValue(7, 2, value));
    EXPECT_EQ(value, 1234);
    added.setIsOnline(0);
    users()->onUserUnsubscribed(&added);
}

TEST_F(UserManagerTest, ReferencesStopAtTheirMaximum) {
    User* user = acquire(11, "Popular", User::HOLD_REFERENCE);
    ASSERT_NE(user, nullptr);
    for (uint32_t i = 1; i < User::MAX_REFERENCES + 2; ++i)
        acquire(11, "Popular", User::HOLD_REFERENCE);
    EXPECT_EQ(user->getReferenceCount(), static_cast<uint32_t>(User::MAX_REFERENCES)) << "no wrap to 0";
    EXPECT_EQ(logCount("[UserManager] User(11, Popular) holds the most references"), 2u);
    users()->releaseUser(user);
    EXPECT_EQ(users()->getUserById(11), user) << "a saturated count never frees the user under a holder";
}

}  // namespace

namespace {

struct LookupAnswers {
    void onUser(Vexor::VexorError error, Vexor::JobId id, const User* user) {
        errors.push_back(error);
        ids.push_back(id);
        names.push_back(user ? user->getName() : "");
    }
    void onOnline(Vexor::VexorError error, Vexor::JobId id, bool online) {
        errors.push_back(error);
        ids.push_back(id);
        names.push_back(online ? "online" : "offline");
    }
    void onGeo(Vexor::VexorError error, Vexor::JobId id, const Vexor::GeoLocationData* geo) {
        errors.push_back(error);
        ids.push_back(id);
        names.push_back(geo ? std::string(geo->getCountry()) + "/" + geo->getCity() : "");
    }
    void onDone(Vexor::VexorError error, Vexor::JobId id) {
        errors.push_back(error);
        ids.push_back(id);
        names.push_back("done");
    }
    std::vector<Vexor::VexorError> errors;
    std::vector<Vexor::JobId> ids;
    std::vector<std::string> names;
};

class UserLookupTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        mSessions.users = {{77, "Rival", 9001, 5, 0x656E5553, true}, {78, "Away", 0, 6, 0x656E5553, false}};
        mSessions.geoRows = {{77, "SE", "Lund", 55, 13}};
        mServer.serveUtil();
        mSessions.serveOn(mServer);
        mPumped = {&mRedirector, &mServer};
        Vexor::VexorHub::InitParameters params = Params();
        params.EnableQos = false;
        ASSERT_TRUE(startConnected(params, mRedirector, mServer));
        mServer.clearRequests();
    }
    void TearDown() override {
        stop();
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    Vexor::UserManager::UserManager* users() const { return mHub->getUserManager(); }
    Vexor::UserManager::UserManager::UserCb userCb() {
        return Vexor::UserManager::UserManager::UserCb(&mAnswers, &LookupAnswers::onUser);
    }
    bool answered(size_t count) {
        return pumpUntil([&] { return mAnswers.names.size() >= count; });
    }

    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeUserSessions mSessions;
    LookupAnswers mAnswers;
};

TEST_F(UserLookupTest, LookupsAskTheServerThenAnswerFromTheCache) {
    Vexor::JobId first = users()->lookupUserByName("Rival", userCb());
    EXPECT_TRUE(mAnswers.names.empty()) << "never inside the call";
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(mAnswers.errors[0], Vexor::ERR_OK);
    EXPECT_EQ(mAnswers.names[0], "Rival");
    EXPECT_EQ(mAnswers.ids[0], first) << "the callback carries the returned job id";
    ASSERT_NE(users()->getUserById(77), nullptr) << "the reply is cached";
    EXPECT_NE(users()->getUserById(77)->getExtendedData(), nullptr);

    const size_t sent = mServer.requests().size();
    users()->lookupUserByVexorId(77, userCb());
    users()->lookupUserByExternalId(9001, userCb());
    EXPECT_EQ(mAnswers.names.size(), 1u) << "cache answers come in a later pass";
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(mServer.requests().size(), sent) << "a valid cached user is not asked for again";
    EXPECT_EQ(mAnswers.names[1], "Rival");
    EXPECT_EQ(mAnswers.names[2], "Rival");

    users()->lookupUserByName("Nobody", userCb());
    ASSERT_TRUE(answered(4));
    EXPECT_EQ(static_cast<uint32_t>(mAnswers.errors[3]), 0x00017802u) << "USER_ERR_USER_NOT_FOUND";
    EXPECT_EQ(mAnswers.names[3], "");

    users()->checkUserOnlineStatus(78, Vexor::UserManager::UserManager::OnlineCb(&mAnswers, &LookupAnswers::onOnline));
    ASSERT_TRUE(answered(5));
    EXPECT_EQ(mAnswers.names[4], "offline");
}

struct UsersAnswer {
    void onUsers(Vexor::VexorError error, Vexor::JobId, const Vexor::UserManager::UserManager::UserVector& users) {
        std::string names = std::to_string(static_cast<uint32_t>(error)) + ":";
        for (const User* user : users)
            names += std::string(" ") + user->getName();
        calls.push_back(names);
    }
    std::vector<std::string> calls;
};

TEST_F(UserLookupTest, SeveralUsersCacheAnswersFirstThenTheReply) {
    using Vexor::UserManager::UserManager;
    UsersAnswer answer;
    UserManager::UsersCb callback(&answer, &UsersAnswer::onUsers);
    Vexor::vector<uint32_t> ids(Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test");
    ids.push_back(78);
    ids.push_back(99);
    users()->lookupUsersByVexorId(ids, callback);
    ASSERT_TRUE(pumpUntil([&] { return answer.calls.size() == 1; }));
    EXPECT_EQ(answer.calls[0], "0: Away") << "an unknown key has no entry";

    Vexor::vector<const char*> names(Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test");
    names.push_back("Rival");
    names.push_back("away");
    const size_t sent = mServer.requests().size();
    users()->lookupUsersByName(names, callback);
    ASSERT_TRUE(pumpUntil([&] { return answer.calls.size() == 2; }));
    EXPECT_EQ(answer.calls[1], "0: Away Rival") << "the cached user first, then the reply's";
    EXPECT_EQ(mServer.requests().size(), sent + 1);
    vexortest::HeatValue request;
    ASSERT_TRUE(vexortest::DecodeHeat(mServer.requests().back().payload, &request));
    ASSERT_NE(request.find(0xD6CCF4), nullptr);
    EXPECT_EQ(request.find(0xD6CCF4)->elements.size(), 1u) << "only the uncached name is asked for";

    users()->lookupUsersByVexorId(Vexor::vector<uint32_t>(Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test"), callback);
    ASSERT_TRUE(pumpUntil([&] { return answer.calls.size() == 3; }));
    EXPECT_EQ(answer.calls[2], "0:") << "no keys: answered at once, nothing sent";

    Vexor::vector<uint32_t> many(Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test");
    many.push_back(78);
    for (uint32_t id = 1000; id < 1000 + users()->getMaxCachedUserCount(); ++id)
        many.push_back(id);
    const size_t before = mServer.requests().size();
    users()->lookupUsersByVexorId(many, callback);
    ASSERT_TRUE(pumpUntil([&] { return answer.calls.size() == 4; }));
    EXPECT_EQ(answer.calls[3], std::to_string(static_cast<uint32_t>(Vexor::ERR_SYSTEM)) + ": Away")
        << "more keys than the cache holds: ERR_SYSTEM with the cache answers";
    EXPECT_EQ(mServer.requests().size(), before) << "nothing sent";
}

TEST_F(UserLookupTest, CacheHitGoneBeforeDeliveryIsNotFound) {
    users()->lookupUserByVexorId(77, userCb());
    ASSERT_TRUE(answered(1));
    users()->lookupUserByVexorId(77, userCb());
    users()->clearLookupCache();  // the cached user leaves before the answer runs
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(static_cast<uint32_t>(mAnswers.errors[1]), 0x00017802u);
    EXPECT_EQ(mAnswers.names[1], "") << "no dangling user";
}

TEST_F(UserLookupTest, GeoIpLookupAndOverride) {
    using Vexor::UserManager::UserManager;
    users()->lookupUsersGeoIPData(77, UserManager::GeoCb(&mAnswers, &LookupAnswers::onGeo));
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(mAnswers.names[0], "SE/Lund");
    Vexor::GeoLocationData moved(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    moved.setVexorId(77);
    moved.setCountry("NO");
    moved.setCity("Bergen");
    users()->overrideUsersGeoIPData(&moved, UserManager::DoneCb(&mAnswers, &LookupAnswers::onDone));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(mAnswers.errors[1], Vexor::ERR_OK);
    users()->lookupUsersGeoIPData(77, UserManager::GeoCb(&mAnswers, &LookupAnswers::onGeo));
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(mAnswers.names[2], "NO/Bergen") << "the override is what the service answers next";
    users()->lookupUsersGeoIPData(99, UserManager::GeoCb(&mAnswers, &LookupAnswers::onGeo));
    ASSERT_TRUE(answered(4));
    EXPECT_NE(mAnswers.errors[3], Vexor::ERR_OK);
    EXPECT_EQ(mAnswers.names[3], "") << "no record on error";
}

}  // namespace

namespace {

TEST_F(UserManagerTest, PingSiteLatenciesPairWithTheLocalSites) {
    Vexor::UpdatePingSiteLatencyRequest local(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    local.getPingSiteLatencyByAliasMap()[Vexor::TdfString<65>("beta", Vexor::MEM_GROUP_FRAMEWORK_TEMP)] = 20;
    local.getPingSiteLatencyByAliasMap()[Vexor::TdfString<65>("Alpha", Vexor::MEM_GROUP_FRAMEWORK_TEMP)] = 10;
    mHub->getConnectionManager()->setQosPingSiteLatencyDebug(local);
    Vexor::ConnectionManager::PingSiteLatencyMap out(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP),
                                                     Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test");
    EXPECT_FALSE(users()->getQosPingSitesLatency(5, out));
    EXPECT_TRUE(logHas("[UserManager] User(5) not found\n"));

    User* user = acquire(5, "Peer", User::HOLD_REFERENCE);
    EXPECT_FALSE(users()->getQosPingSitesLatency(5, out)) << "no extended data yet";
    Vexor::UserSessionExtendedDataUpdate update(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    update.setUserId(5);
    update.getExtendedData().getLatencyList().push_back(111);
    users()->onExtendedDataUpdated(&update);
    EXPECT_FALSE(users()->getQosPingSitesLatency(5, out)) << "one latency for two sites";
    EXPECT_TRUE(out.empty());

    update.getExtendedData().getLatencyList().push_back(222);
    users()->onExtendedDataUpdated(&update);
    ASSERT_TRUE(users()->getQosPingSitesLatency(5, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(out.data()[0].first.c_str(), "Alpha") << "alias order without regard to case";
    EXPECT_EQ(out.data()[0].second, 111);
    EXPECT_EQ(out.data()[1].second, 222) << "positional: the i-th latency is the i-th local site's";
    users()->releaseUser(user);
}

}  // namespace
