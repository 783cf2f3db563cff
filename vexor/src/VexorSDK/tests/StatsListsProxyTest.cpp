// The proxies of the stats (7), game-reporting (12), association-list (25)
// and census-data (10) components: each notification reaches its handler,
// unknown types and payloads the decoder refuses are logged and dropped,
// handlers are replaced and cleared, and a second creation keeps the proxy.
#include "associationlistscomponent.h"
#include "censusdatacomponent.h"
#include "gamereportingcomponent.h"
#include "statscomponent.h"

#include "ConnectionTestSupport.h"
#include "HeatTestSupport.h"
#include "online/FakeStatsLists.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Vexor::Association::AssociationListsComponent;
using Vexor::CensusData::CensusDataComponent;
using Vexor::GameReporting::GameReportingComponent;
using Vexor::Stats::StatsComponent;
using VexorTest::textHex;
typedef Vexor::TdfString<33> TdfString33;

// What the handlers saw, one line per call.
struct Heard {
    std::vector<std::string> calls;
    void result(const Vexor::GameReporting::ResultNotification* notice) {
        calls.push_back("result " + std::to_string(notice->getErrorCode()) + " id " +
                        std::to_string(notice->getGameReportingId()));
    }
    void values(const Vexor::Stats::KeyScopedStatValues* values) {
        calls.push_back(std::string("values ") + values->getGroupName() + " key " + values->getKeyString() + " last " +
                        std::to_string(values->getLast()) + " rows " +
                        std::to_string(values->getStatValues().getEntityStatsList().size()));
    }
    void node(const Vexor::Stats::LeaderboardTreeNode* node) {
        calls.push_back(std::string("node ") + node->getNodeName() + " of " + node->getRootName() + " last " +
                        std::to_string(node->getLastNode()));
    }
    void member(const Vexor::Association::MemberInfo* member) {
        calls.push_back("member " + std::to_string(member->getVexorId()) + " online " +
                        std::to_string(member->getIsOnline()));
    }
    void removed(const Vexor::Association::AssociationListInfo* list) {
        calls.push_back(std::string("removed from ") + list->getName() + " " +
                        std::to_string(list->getListMemberInfoVector().size()));
    }
    void census(const Vexor::CensusData::NotifyServerCensusData* census) {
        std::string text = "census";
        for (const auto& entry : census->getCensusDataByIndexMap()) {
            text += " " + std::to_string(entry.first) + "=";
            text += entry.second->getStringValue() ? entry.second->getStringValue()->c_str()
                                                   : std::to_string(entry.second->getNumValue());
        }
        calls.push_back(text);
    }
};

struct NotificationCase {
    const char* name;
    uint16_t id;
    std::vector<uint8_t> payload;
    std::string logLine;  // the one line the notification leaves
    const char* call;     // what the handler heard, or null
};

class StatsListsProxyTest : public VexorTest::ConnectionTest {
public:
    Vexor::ComponentManager* manager(uint32_t user) { return mConnection->getComponentManager(user); }

    // Hands each case to the proxy and checks its log line and handler call.
    void runCases(Vexor::Component* proxy, Heard& heard, const std::vector<NotificationCase>& cases) {
        for (const NotificationCase& c : cases) {
            SCOPED_TRACE(c.name);
            mLog.clear();
            heard.calls.clear();
            proxy->handleNotification(c.id, c.payload.data(), static_cast<uint32_t>(c.payload.size()));
            EXPECT_EQ(mLog, std::vector<std::string>{c.logLine}) << "exactly one line for the notification";
            EXPECT_EQ(heard.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        }
    }

    // A second creation keeps each user's first proxy.
    template <typename Proxy>
    void expectCreationKeepsTheFirst(uint16_t componentId) {
        for (uint32_t user = 0; user < 2; ++user)
            Proxy::createComponent(manager(user));
        Vexor::Component* first[2] = {manager(0)->getComponent(componentId), manager(1)->getComponent(componentId)};
        ASSERT_NE(first[0], nullptr);
        EXPECT_NE(first[0], first[1]) << "one proxy per user";
        for (uint32_t user = 0; user < 2; ++user) {
            Proxy::createComponent(manager(user));
            EXPECT_EQ(manager(user)->getComponent(componentId), first[user]) << "the first proxy stays";
        }
    }

    static std::string dropped(const char* proxy, uint16_t id) {
        return std::string(proxy) + " dropped notification " + std::to_string(id) + ": its payload does not decode.\n";
    }
    static std::string unknown(const char* proxy, uint16_t id) {
        return std::string(proxy) + " could not handle unknown notification type " + std::to_string(id) + ".\n";
    }
    static std::string async(const char* names, uint16_t component, uint16_t id) {
        char ids[32];
        snprintf(ids, sizeof(ids), " [0x%04X::0x%04X]\n", component, id);
        return std::string("<- async: ID[0], ") + names + ids;
    }
};

std::vector<uint8_t> bytes(const std::string& hex) { return VexorTest::hexBytes(hex); }

// Notification payloads as the service writes them: every member present.
std::vector<uint8_t> valuesPayload() {
    Vexor::Stats::KeyScopedStatValues values(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    values.setGroupName("G");
    values.setKeyString("season;1|mode;2");
    values.setLast(1);
    values.getStatValues().getEntityStatsList().pull_back()->setEntityId(5);
    values.setViewId(3);
    return VexorTest::heat(values);
}

std::vector<uint8_t> removedPayload(const char* listName) {
    Vexor::Association::AssociationListInfo list(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    list.setName(listName);
    list.getListMemberInfoVector().pull_back()->setTimeAdded(1);
    return VexorTest::heat(list);
}

}  // namespace

TEST_F(StatsListsProxyTest, GameReportingNotifications) {
    expectCreationKeepsTheFirst<GameReportingComponent>(12);
    auto* proxy = static_cast<GameReportingComponent*>(manager(1)->getComponent(12));
    Heard heard;
    proxy->setResultNotificationHandler(GameReportingComponent::ResultNotificationCb(&heard, &Heard::result));
    const std::string line = async("GameReportingComponent::ResultNotification", 12, 114);
    runCases(proxy, heard,
             {
                 {"a stored report", 114, bytes("97 2B F2 64 00 00 00 00 9A EB 00 21 01 9F 2A 64 74 00 00 12 34"), line,
                  "result 0 id 4660"},
                 {"a refused report", 114, bytes("97 2B F2 64 00 01 00 0C 9F 2A 64 74 00 00 00 07"), line,
                  "result 65548 id 7"},
                 {"an empty payload", 114, {}, line, "result 0 id 0"},
                 // ErrorCode claims four bytes where two follow: never read as 0, "stored".
                 {"a payload cut short", 114, bytes("97 2B F2 64 00 01"), dropped("GameReportingComponent", 114),
                  nullptr},
                 {"type 113", 113, bytes("97 2B F2 64 00 00 00 00"), unknown("GameReportingComponent", 113), nullptr},
             });

    Heard replaced;
    proxy->setResultNotificationHandler(GameReportingComponent::ResultNotificationCb(&replaced, &Heard::result));
    runCases(proxy, replaced, {{"after replacing", 114, {}, line, "result 0 id 0"}});
    EXPECT_TRUE(heard.calls.empty()) << "the replaced handler hears nothing";
    proxy->clearResultNotificationHandler();
    runCases(proxy, replaced, {{"after clearing", 114, {}, line, nullptr}});
}

TEST_F(StatsListsProxyTest, StatsNotifications) {
    expectCreationKeepsTheFirst<StatsComponent>(7);
    auto* proxy = static_cast<StatsComponent*>(manager(0)->getComponent(7));
    Heard heard;
    proxy->setGetStatsAsyncNotificationHandler(StatsComponent::GetStatsAsyncNotificationCb(&heard, &Heard::values));
    proxy->setGetLeaderboardTreeNotificationHandler(
        StatsComponent::GetLeaderboardTreeNotificationCb(&heard, &Heard::node));
    const std::string values = async("StatsComponent::GetStatsAsyncNotification", 7, 50);
    const std::string node = async("StatsComponent::GetLeaderboardTreeNotification", 7, 51);
    runCases(proxy, heard,
             {
                 {"values of group G, one entity row", 50, valuesPayload(), values,
                  "values G key season;1|mode;2 last 1 rows 1"},
                 {"values without their StatValues record", 50, bytes("9F 2B AD 12 " + textHex("G")),
                  dropped("StatsComponent", 50), nullptr},
                 {"the last node of Top", 51,
                  bytes("B2 1C F4 21 01 BA 1B 65 12 " + textHex("A") + "CB 4B AD 14 " + textHex("Top")), node,
                  "node A of Top last 1"},
                 // EntityStatsList promising five rows where none follows.
                 {"values with a forged row count", 50, bytes("CF 4C C0 00 CF 48 74 A1 05 00 00"),
                  dropped("StatsComponent", 50), nullptr},
                 {"a node name longer than its payload", 51, bytes("BA 1B 65 1F 87 FF FF FF 7F 41 00"),
                  dropped("StatsComponent", 51), nullptr},
                 {"type 52", 52, {}, unknown("StatsComponent", 52), nullptr},
             });

    proxy->clearGetStatsAsyncNotificationHandler();
    runCases(proxy, heard,
             {{"values after clearing", 50, valuesPayload(), values, nullptr},
              {"nodes keep their handler", 51, {}, node, "node  of  last 0"}});
    proxy->clearGetLeaderboardTreeNotificationHandler();
    runCases(proxy, heard, {{"nodes after clearing", 51, {}, node, nullptr}});
}

TEST_F(StatsListsProxyTest, AssociationListNotifications) {
    expectCreationKeepsTheFirst<AssociationListsComponent>(25);
    auto* proxy = static_cast<AssociationListsComponent*>(manager(0)->getComponent(25));
    Heard heard;
    proxy->setNotifyListMemberUpdatedHandler(
        AssociationListsComponent::NotifyListMemberUpdatedCb(&heard, &Heard::member));
    proxy->setNotifyListMemberRemovedHandler(
        AssociationListsComponent::NotifyListMemberRemovedCb(&heard, &Heard::removed));
    const std::string updated = async("AssociationListsComponent::NotifyListMemberUpdated", 25, 1);
    const std::string removed = async("AssociationListsComponent::NotifyListMemberRemoved", 25, 2);
    runCases(proxy, heard,
             {
                 {"user 1234 online", 1, bytes("8A CA 64 74 00 00 04 D2 BE EB 2E 21 01"), updated,
                  "member 1234 online 1"},
                 {"only a VexorId", 1, bytes("8A CA 64 74 00 00 04 D2"), updated, "member 1234 online 0"},
                 {"one member removed from friendList", 2, removedPayload("friendList"), removed,
                  "removed from friendList 1"},
                 {"a VexorId cut short", 1, bytes("8A CA 64 74 00 00"), dropped("AssociationListsComponent", 1),
                  nullptr},
                 {"a forged member count", 2, bytes("86 CB 6C A1 05 00 00"), dropped("AssociationListsComponent", 2),
                  nullptr},
                 {"type 3", 3, {}, unknown("AssociationListsComponent", 3), nullptr},
             });

    Heard replaced;
    proxy->setNotifyListMemberUpdatedHandler(
        AssociationListsComponent::NotifyListMemberUpdatedCb(&replaced, &Heard::member));
    proxy->clearNotifyListMemberRemovedHandler();
    runCases(proxy, replaced,
             {{"updates reach the second handler", 1, {}, updated, "member 0 online 0"},
              {"removals after clearing", 2, removedPayload("friendList"), removed, nullptr}});
    EXPECT_TRUE(heard.calls.empty()) << "the replaced and cleared handlers hear nothing";
}

TEST_F(StatsListsProxyTest, CensusNotifications) {
    expectCreationKeepsTheFirst<CensusDataComponent>(10);
    auto* proxy = static_cast<CensusDataComponent*>(manager(0)->getComponent(10));
    Heard heard;
    proxy->setNotifyServerCensusDataHandler(CensusDataComponent::NotifyServerCensusDataCb(&heard, &Heard::census));
    const std::string line = async("CensusDataComponent::NotifyServerCensusData", 10, 1);
    runCases(proxy, heard,
             {
                 {"two figures of component 4", 1,
                  bytes("8E 48 A9 C2 74 00 04 00 00 D0 00 DA 1B 35 74 00 00 00 0C 00 04 03 E8 01 DA 1B 35 1E " +
                        textHex("mode,ctf,3,17")),
                  line, "census 262144=12 263144=mode,ctf,3,17"},
                 {"an empty payload", 1, {}, line, "census"},
                 {"a forged entry count", 1, bytes("8E 48 A9 C5 74 00 04 00 00 D0 00 DA 1B 35 74 00 00 00 0C"),
                  dropped("CensusDataComponent", 1), nullptr},
                 {"type 2", 2, {}, unknown("CensusDataComponent", 2), nullptr},
             });
    proxy->clearNotifyServerCensusDataHandler();
    runCases(proxy, heard, {{"after clearing", 1, {}, line, nullptr}});
}

TEST_F(StatsListsProxyTest, NotificationDumpsAreAnOptInAndServerTextIsNoFormat) {
    AssociationListsComponent::createComponent(manager(0));
    Vexor::Component* proxy = manager(0)->getComponent(25);
    // A list whose name is a format.
    std::vector<uint8_t> payload = removedPayload("%s%n%x");
    auto logged = [&] {
        mLog.clear();
        proxy->handleNotification(2, payload.data(), static_cast<uint32_t>(payload.size()));
        std::string all;
        for (const std::string& line : mLog)
            all += line;
        return all;
    };
    EXPECT_EQ(logged().find("%s%n%x"), std::string::npos) << "no record is dumped by default";
    Vexor::VexorConnection::setRecordDumps(true);
    EXPECT_NE(logged().find("\"%s%n%x\""), std::string::npos) << "the opt-in dump shows the text as it came";
}

namespace {

using Vexor::JobId;
using Vexor::VexorError;

struct SendOutcome {
    bool hasReply;
    VexorError error;
    uint64_t first;
    const char* second;
};

class StatsListsSendersTest : public StatsListsProxyTest {
public:
    void makeProxies() {
        StatsComponent::createComponent(manager(0));
        GameReportingComponent::createComponent(manager(0));
        AssociationListsComponent::createComponent(manager(0));
        CensusDataComponent::createComponent(manager(0));
        stats()->setGetStatsAsyncNotificationHandler(StatsComponent::GetStatsAsyncNotificationCb(&mHeard, &Heard::values));
        stats()->setGetLeaderboardTreeNotificationHandler(
            StatsComponent::GetLeaderboardTreeNotificationCb(&mHeard, &Heard::node));
        reporting()->setResultNotificationHandler(GameReportingComponent::ResultNotificationCb(&mHeard, &Heard::result));
        lists()->setNotifyListMemberUpdatedHandler(
            AssociationListsComponent::NotifyListMemberUpdatedCb(&mHeard, &Heard::member));
        lists()->setNotifyListMemberRemovedHandler(
            AssociationListsComponent::NotifyListMemberRemovedCb(&mHeard, &Heard::removed));
        census()->setNotifyServerCensusDataHandler(CensusDataComponent::NotifyServerCensusDataCb(&mHeard, &Heard::census));
    }
    StatsComponent* stats() { return static_cast<StatsComponent*>(manager(0)->getComponent(7)); }
    GameReportingComponent* reporting() { return static_cast<GameReportingComponent*>(manager(0)->getComponent(12)); }
    AssociationListsComponent* lists() { return static_cast<AssociationListsComponent*>(manager(0)->getComponent(25)); }
    CensusDataComponent* census() { return static_cast<CensusDataComponent*>(manager(0)->getComponent(10)); }

    template <typename Reply>
    void onReply1(const Reply* reply, VexorError error, JobId, uint64_t carried) {
        mSent.push_back({reply != nullptr, error, carried, nullptr});
    }
    void onDone(VexorError error, JobId) { mSent.push_back({false, error, 0, nullptr}); }
    void onDone1(VexorError error, JobId, uint64_t carried) { mSent.push_back({false, error, carried, nullptr}); }
    void onDone2(VexorError error, JobId, uint64_t first, const char* second) {
        mSent.push_back({false, error, first, second});
    }

    template <typename Reply>
    static typename Vexor::RpcJob1<Reply, void, uint64_t>::FunctorType replyCallback(StatsListsSendersTest& t) {
        return typename Vexor::RpcJob1<Reply, void, uint64_t>::FunctorType(&t, &StatsListsSendersTest::onReply1<Reply>);
    }
    static Vexor::RpcJob1<void, void, uint64_t>::FunctorType doneCallback(StatsListsSendersTest& t) {
        return Vexor::RpcJob1<void, void, uint64_t>::FunctorType(&t, &StatsListsSendersTest::onDone1);
    }

    vexortest::FakeStatsLists mFake;
    Heard mHeard;
    std::vector<SendOutcome> mSent;
};

const uint64_t kCarried = 0x8000000000000005ull;
const char kCarriedText[] = "tree";

}  // namespace

TEST_F(StatsListsSendersTest, EverySenderOnEveryOutcomeThroughTheFakeService) {
    namespace S = Vexor::Stats;
    namespace A = Vexor::Association;
    using T = StatsListsSendersTest;
    struct Sender {
        const char* name;
        uint16_t component;
        uint16_t command;
        bool hasReply;
        int carried;
        size_t heard;  // notifications the service pushes with a reply
        std::function<void(T&)> send;
    };
    auto updateList = [](uint32_t first, uint32_t second) {
        auto* request = new A::UpdateList(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        request->setListName("friendList");
        request->getUserListMemberIdList().pull_back()->setVexorId(first);
        request->getUserListMemberIdList().pull_back()->setVexorId(second);
        return std::unique_ptr<A::UpdateList>(request);
    };
    const Sender senders[] = {
        {"getStatGroupList", 7, 3, true, 1, 0,
         [](T& t) { t.stats()->getStatGroupList<uint64_t>(T::replyCallback<S::StatGroupList>(t), kCarried); }},
        {"getStatGroup", 7, 4, true, 1, 0,
         [](T& t) {
             S::GetStatGroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setName("G");
             t.stats()->getStatGroup<uint64_t>(request, T::replyCallback<S::StatGroupResponse>(t), kCarried);
         }},
        {"getLeaderboardGroup", 7, 10, true, 1, 0,
         [](T& t) {
             S::LeaderboardGroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setBoardId(-1);
             request.setBoardName("Core");
             t.stats()->getLeaderboardGroup<uint64_t>(request, T::replyCallback<S::LeaderboardGroupResponse>(t),
                                                      kCarried);
         }},
        {"getLeaderboardFolderGroup", 7, 11, true, 1, 0,
         [](T& t) {
             S::LeaderboardFolderGroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setFolderId(1);
             t.stats()->getLeaderboardFolderGroup<uint64_t>(request, T::replyCallback<S::LeaderboardFolderGroup>(t),
                                                            kCarried);
         }},
        {"getLeaderboard", 7, 12, true, 1, 0,
         [](T& t) {
             S::LeaderboardStatsRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setBoardName("Core");
             request.setRankStart(1);
             request.setCount(100);
             t.stats()->getLeaderboard<uint64_t>(request, T::replyCallback<S::LeaderboardStatValues>(t), kCarried);
         }},
        {"getCenteredLeaderboard", 7, 13, true, 1, 0,
         [](T& t) {
             S::CenteredLeaderboardStatsRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setBoardName("Core");
             request.setCenter(12);
             request.setCount(3);
             t.stats()->getCenteredLeaderboard<uint64_t>(request, T::replyCallback<S::LeaderboardStatValues>(t),
                                                         kCarried);
         }},
        {"getFilteredLeaderboard", 7, 14, true, 1, 0,
         [](T& t) {
             S::FilteredLeaderboardStatsRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setBoardName("Core");
             request.setListName("friends");
             request.getListOfIds().push_back(13);
             request.getListOfIds().push_back(11);
             t.stats()->getFilteredLeaderboard<uint64_t>(request, T::replyCallback<S::LeaderboardStatValues>(t),
                                                         kCarried);
         }},
        {"getKeyScopesMap", 7, 15, true, 1, 0,
         [](T& t) { t.stats()->getKeyScopesMap<uint64_t>(T::replyCallback<S::KeyScopes>(t), kCarried); }},
        {"getStatsByGroupAsync", 7, 16, false, 1, 1,
         [](T& t) {
             S::GetStatsByGroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setGroupName("G");
             request.setViewId(4);
             request.getEntityIds().push_back(11);
             TdfString33 scope;
             scope.set("season");
             request.getKeyScopeUnitMap()[scope].set("10");
             request.getAggrFlags().setBits(1);
             t.stats()->getStatsByGroupAsync<uint64_t>(request, T::doneCallback(t), kCarried);
         }},
        {"getLeaderboardTreeAsync", 7, 17, false, 2, 3,
         [](T& t) {
             S::GetLeaderboardTreeRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setFolderName("F");
             t.stats()->getLeaderboardTreeAsync<uint64_t, const char*>(
                 request, Vexor::RpcJob2<void, void, uint64_t, const char*>::FunctorType(&t, &T::onDone2), kCarried,
                 kCarriedText);
         }},
        {"getLeaderboardEntityCount", 7, 18, true, 1, 0,
         [](T& t) {
             S::LeaderboardEntityCountRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setBoardName("Core");
             request.setBoardId(0);
             t.stats()->getLeaderboardEntityCount<uint64_t>(request, T::replyCallback<S::EntityCount>(t), kCarried);
         }},
        {"submitGameReport", 12, 1, false, 0, 1,
         [](T& t) {
             Vexor::GameReporting::GameReport report(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             report.setGameReportingId(77);
             report.setReportCode(101);
             report.setFlagA(1);
             for (uint32_t player : {9u, 4u}) {
                 auto* one = report.getPlayerReportMap().allocate_element();
                 TdfString33 attribute;
                 attribute.set("scoreIncrementValue");
                 one->getAttributeMap()[attribute].set(std::to_string(player * 10).c_str());
                 report.getPlayerReportMap().insert(std::make_pair(player, one));
             }
             t.reporting()->submitGameReport(report, GameReportingComponent::SubmitGameReportCb(&t, &T::onDone));
         }},
        {"addUsersToList", 25, 1, true, 1, 2,
         [=](T& t) {
             t.lists()->addUsersToList<uint64_t>(*updateList(1002, 1003), T::replyCallback<A::UpdateListResponse>(t),
                                                 kCarried);
         }},
        {"removeUsersFromList", 25, 2, true, 1, 1,
         [=](T& t) {
             t.lists()->removeUsersFromList<uint64_t>(*updateList(1001, 1002),
                                                      T::replyCallback<A::UpdateListResponse>(t), kCarried);
         }},
        {"clearList", 25, 3, false, 1, 1,
         [](T& t) {
             A::ClearList request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setListName("friendList");
             t.lists()->clearList<uint64_t>(request, T::doneCallback(t), kCarried);
         }},
        {"setUsersToList", 25, 4, true, 1, 2,
         [=](T& t) {
             t.lists()->setUsersToList<uint64_t>(*updateList(1004, 1005), T::replyCallback<A::UpdateListResponse>(t),
                                                 kCarried);
         }},
        {"getListForUser", 25, 5, true, 1, 0,
         [](T& t) {
             A::GetListForUser request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setListName("friendList");
             request.setVexorId(1234);
             t.lists()->getListForUser<uint64_t>(request, T::replyCallback<A::AssociationListInfo>(t), kCarried);
         }},
        {"getLists", 25, 6, true, 1, 0,
         [](T& t) {
             A::GetUserLists request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.getListSettingVector().pull_back()->setListName("friendList");
             t.lists()->getLists<uint64_t>(request, T::replyCallback<A::AssociationListCollectionInfo>(t), kCarried);
         }},
        {"subscribeToLists", 25, 7, false, 1, 0,
         [](T& t) {
             A::SubscriptionInfo request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.getListNameVector().initVector(1);
             request.getListNameVector()[0].set("friendList");
             t.lists()->subscribeToLists<uint64_t>(request, T::doneCallback(t), kCarried);
         }},
        {"unsubscribeFromLists", 25, 8, false, 1, 0,
         [](T& t) {
             A::SubscriptionInfo request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.lists()->unsubscribeFromLists<uint64_t>(request, T::doneCallback(t), kCarried);
         }},
        {"subscribeToCensusData", 10, 1, false, 1, 1,
         [](T& t) { t.census()->subscribeToCensusData<uint64_t>(T::doneCallback(t), kCarried); }},
        {"unsubscribeFromCensusData", 10, 2, false, 1, 0,
         [](T& t) { t.census()->unsubscribeFromCensusData<uint64_t>(T::doneCallback(t), kCarried); }},
    };
    enum Outcome { REPLY, STREAM_FIRST, ERROR, TIMEOUT, OFFLINE };
    for (const Sender& sender : senders) {
        for (Outcome outcome : {REPLY, STREAM_FIRST, ERROR, TIMEOUT, OFFLINE}) {
            if (outcome == STREAM_FIRST && sender.component == 7 && sender.command < 16) {
                continue;  // only the streaming commands have an order to vary
            }
            SCOPED_TRACE(std::string(sender.name) + " outcome " + std::to_string(outcome));
            makeConnection(0, 0);
            makeProxies();
            mServer.clearRequests();
            mSent.clear();
            mHeard.calls.clear();
            mFake = vexortest::FakeStatsLists();
            mFake.streamBeforeReply = outcome == STREAM_FIRST;
            if (outcome != OFFLINE) {
                connect();
                if (outcome == REPLY || outcome == STREAM_FIRST) {
                    mFake.serve(mServer);
                } else {
                    vexortest::FakeScript script;
                    script.action = outcome == TIMEOUT ? vexortest::FakeAction::Silence : vexortest::FakeAction::ErrorReply;
                    script.errorCode = 0x0007;
                    mServer.script(sender.component, sender.command, script);
                }
            }
            sender.send(*this);
            EXPECT_TRUE(mSent.empty()) << "never within the sending call";
            if (outcome == TIMEOUT) {
                ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
                mClock.advance(10001);
            }
            bool answered = outcome == REPLY || outcome == STREAM_FIRST;
            size_t heard = answered ? sender.heard : 0;
            ASSERT_TRUE(passUntil([&] { return !mSent.empty() && mHeard.calls.size() >= heard; }));
            for (int i = 0; i < 20; ++i)
                pass();
            ASSERT_EQ(mSent.size(), 1u) << "one completion";
            EXPECT_EQ(mHeard.calls.size(), heard) << "every streamed or pushed record reaches its handler";
            const VexorError expected[] = {Vexor::ERR_OK, Vexor::ERR_OK, static_cast<VexorError>((0x0007u << 16) | sender.component),
                                           Vexor::SDK_ERR_RPC_TIMEOUT, Vexor::SDK_ERR_NOT_CONNECTED};
            EXPECT_EQ(mSent[0].error, expected[outcome]);
            EXPECT_EQ(mSent[0].hasReply, sender.hasReply && answered);
            if (sender.carried >= 1) {
                EXPECT_EQ(mSent[0].first, kCarried) << "the carried value comes back unchanged";
            }
            if (sender.carried == 2) {
                EXPECT_EQ(mSent[0].second, kCarriedText) << "the second carried value too";
            }
            if (outcome == OFFLINE)
                continue;
            ASSERT_FALSE(mServer.requests().empty());
            const vexortest::WireFrame& request = mServer.requests()[0];
            EXPECT_EQ(request.component, sender.component);
            EXPECT_EQ(request.command, sender.command);
            vexortest::HeatValue read;
            ASSERT_TRUE(vexortest::DecodeHeat(request.payload, &read)) << "the service reads the request";
            EXPECT_EQ(VexorTest::hexText(vexortest::EncodeHeat(read).data(), vexortest::EncodeHeat(read).size()),
                      VexorTest::hexText(request.payload.data(), request.payload.size()))
                << "what the service read writes the client's bytes again";
        }
    }
}
