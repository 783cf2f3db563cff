// Server bytes through the stats, leaderboard and association-list APIs of a
// started hub (no connection): each input is a run of chunks [kind, length
// (2 bytes, little-endian), payload]; kind 0 is a tree node (notification 51)
// for the tree "F" requested first, kind 1 a list description the API makes a
// list of, kind 2 and 3 the member-updated (1) and members-removed (2)
// notifications, kind 4 stat values (notification 50) for the view 1 of the
// group "G", made first and still waiting for its stream. Kinds 5 to 8 answer
// a waiting request as the connection answers a reply frame (the first
// payload byte odd: an error reply; the rest the record): 5 the tree
// request, 6 a getLists, 7 an add to the friends list, 8 the board "Core" and
// then its view of ranks 1 to 100 (the rows decode straight into the view);
// each answered request is sent again for the next chunk. Then the APIs
// release everything and the hub shuts down.
// No block may exceed 1 MiB (a list reserves members by the server's MaxSize
// only up to the pool figure) and every block must come back.
#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/rpcjob.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"
#include "VexorSDK/statsapi/lb.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/lbview.h"
#include "VexorSDK/statsapi/statsapi.h"
#include "VexorSDK/statsapi/statsgroup.h"
#include "VexorSDK/vexorhub.h"
#include "associationlists.h"
#include "associationlistscomponent.h"
#include "stats.h"
#include "statscomponent.h"

#include "FuzzHub.h"
#include "RecordFuzzSupport.h"

#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The requests kinds 5 to 8 answer, sent again once answered.
struct Waiting {
    void onBoard(Vexor::VexorError, Vexor::JobId, Vexor::Stats::Leaderboard* made) { board = made; }
    void onLists(Vexor::VexorError, Vexor::JobId, Vexor::Association::AssociationListAPI::ListByNameMap*) {}
    void onAdd(const Vexor::Association::AssociationList*, const Vexor::Association::AssociationList::MemberInfoVector*,
               Vexor::VexorError, Vexor::JobId) {}
    void onView(Vexor::VexorError, Vexor::JobId, Vexor::Stats::GlobalLeaderboardView* made) { view = made; }

    Vexor::JobId tree, lists, add, board_, view_;
    Vexor::Stats::Leaderboard* board = nullptr;
    Vexor::Stats::GlobalLeaderboardView* view = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 14))
        return 0;
    static vexorfuzz::MeasuringAllocator allocator;
    allocator.mMaxBlock = 1u << 20;
    vexorfuzz::installOfflineNetwork();
    int64_t liveBefore = allocator.mLive;
    {
        Vexor::VexorHub::InitParameters params;
        for (char* field : {params.ClientName, params.ClientVersion, params.ClientSkuId, params.ServiceName})
            std::strcpy(field, "fuzz");
        params.EnableQos = false;
        Vexor::VexorHub* hub = nullptr;
        if (Vexor::VexorHub::initialize(&hub, params, &allocator, &vexorfuzz::Quiet, nullptr) != Vexor::ERR_OK)
            abort();
        Vexor::Stats::StatsAPI::createAPI(hub, nullptr);
        Vexor::Stats::LeaderboardAPI::createAPI(hub, nullptr);
        Vexor::Association::AssociationListAPI::createAPI(hub, nullptr);
        Vexor::Stats::LeaderboardAPI* leaderboards = hub->getLeaderboardAPI();
        Vexor::Association::AssociationListAPI* lists = hub->getAssociationListAPI();
        Vexor::ComponentManager* manager = hub->getComponentManager(0);
        Vexor::Component* stats = manager->getStatsComponent();
        Vexor::Component* listProxy = manager->getAssociationListsComponent();
        Waiting waiting;
        auto askTree = [&] {
            if (leaderboards->findLeaderboardTree("F") == nullptr)
                waiting.tree =
                    leaderboards->requestLeaderboardTree(Vexor::Stats::LeaderboardAPI::GetLeaderboardTreeCb(), "F");
        };
        auto askLists = [&] {
            Vexor::TdfStructVector<Vexor::Association::ListSetting> settings(
                Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
                "fuzz::settings");
            settings.pull_back()->setListName("friendList");
            waiting.lists = lists->getLists(settings, Vexor::MakeFunctor(&waiting, &Waiting::onLists));
        };
        auto askAdd = [&] {
            Vexor::Association::AssociationList* friends = lists->getListByType(0);
            if (friends == nullptr)
                return;
            Vexor::TdfStructVector<Vexor::Association::ListMemberId> ids(
                Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
                "fuzz::ids");
            ids.pull_back()->setVexorId(1002);
            waiting.add = friends->addUsersToList(ids, Vexor::MakeFunctor(&waiting, &Waiting::onAdd));
        };
        // The board first; once held, one view of it at a time.
        auto askBoard = [&] {
            if (waiting.board == nullptr) {
                waiting.board_ = leaderboards->retrieveLeaderboard(
                    Vexor::MakeFunctor(&waiting, &Waiting::onBoard), -1, "Core");
            } else if (waiting.view == nullptr) {
                waiting.view_ = waiting.board->createGlobalLeaderboardView(
                    Vexor::MakeFunctor(&waiting, &Waiting::onView), 1, 100, nullptr, 0, 0, nullptr, 0);
            } else {
                waiting.view_ = waiting.view->refresh(Vexor::Stats::LeaderboardView::ViewCb());
            }
        };
        askTree();
        askLists();
        askBoard();
        Vexor::Stats::StatsAPI* statsApi = hub->getStatsAPI();
        {
            Vexor::Stats::StatGroupResponse group(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
            group.setName("G");
            statsApi->getStatGroupCb(&group, Vexor::ERR_OK, Vexor::JobId(), Vexor::Stats::StatsAPI::GetStatsGroupCb());
        }
        if (Vexor::Stats::StatsGroup* group = statsApi->findStatsGroup("G")) {
            const uint32_t entities[] = {11, 12};
            group->createStatsView(Vexor::Stats::StatsView::ViewCb(), entities, 2, 0, 0, nullptr, 0, nullptr, nullptr,
                                   0, 1);
        }

        size_t at = 0;
        while (at + 3 <= size) {
            uint8_t kind = data[at] % 9;
            size_t length = data[at + 1] | (size_t(data[at + 2]) << 8);
            at += 3;
            length = length < size - at ? length : size - at;
            std::vector<uint8_t> payload(data + at, data + at + length);
            at += length;
            if (kind == 0) {
                stats->handleNotification(51, payload.data(), static_cast<uint32_t>(payload.size()));
            } else if (kind == 4) {
                stats->handleNotification(50, payload.data(), static_cast<uint32_t>(payload.size()));
            } else if (kind == 1) {
                Vexor::Association::AssociationListInfo info(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
                if (vexorfuzz::decode(payload, info, false))
                    lists->createAssociationList(info);
            } else if (kind == 2 || kind == 3) {
                listProxy->handleNotification(kind == 2 ? 1 : 2, payload.data(), static_cast<uint32_t>(payload.size()));
            } else if (kind == 5) {
                vexorfuzz::Reply(hub, waiting.tree, payload);
                askTree();
            } else if (kind == 6) {
                vexorfuzz::Reply(hub, waiting.lists, payload);
                askLists();
            } else if (kind == 7) {
                if (waiting.add.get() == 0)
                    askAdd();
                vexorfuzz::Reply(hub, waiting.add, payload);
                askAdd();
            } else {
                Vexor::JobId& answered = waiting.view_.get() != 0 ? waiting.view_ : waiting.board_;
                vexorfuzz::Reply(hub, answered, payload);
                if (waiting.view_.get() == 0 && waiting.board_.get() == 0)
                    askBoard();
            }
        }
        leaderboards->deactivate();
        statsApi->deactivate();
        lists->onVexorStateChange(nullptr, 0, Vexor::VexorStateProvider::AUTHENTICATED,
                                  Vexor::VexorStateProvider::CONNECTED, Vexor::ERR_OK);
        Vexor::VexorHub::shutdown(hub);
    }
    if (allocator.mLive != liveBefore)
        abort();
    return 0;
}
