#include "online/FakeStatsLists.h"

#include "online/FakeUserSessions.h"
#include "online/HeatWire.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>

namespace vexortest {

namespace {

struct BoardRow {
    const char* name;
    uint32_t entityId;
    const char* stat;
};
const BoardRow kCoreRows[] = {{"ace", 11, "300"}, {"bo", 12, "200"}, {"cy", 13, "100"}};

const uint16_t kStatsCommands[] = {3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18};
const uint16_t kListCommands[] = {1, 2, 3, 4, 5, 6, 7, 8};

HeatValue stringList(const std::vector<std::string>& texts) {
    HeatValue list = HeatValue::List(HEAT_STRING);
    for (const std::string& text : texts)
        list.elements.push_back(HeatValue::String(text));
    return list;
}

HeatValue stringMap(const std::vector<std::pair<std::string, std::string>>& entries) {
    HeatValue map = HeatValue::Map(HEAT_STRING, HEAT_STRING);
    for (const auto& entry : entries)
        map.entries.emplace_back(HeatValue::String(entry.first), HeatValue::String(entry.second));
    return map;
}

HeatValue seasonUnits() { return stringMap({{"season", "?"}}); }

// A StatDescSummary, which is also a LeaderboardStatKeyColumn.
HeatValue statDescription(const std::string& name) {
    HeatValue desc;
    desc.str(0x9B2B74, "").str(0xAE9BA4, "").str(0xB24CE3, "").str(0xB65D21, "").str(0xBA1B65, name)
        .str(0xCE4CE3, "").i32(0xD39C25, 0);
    return desc;
}

HeatValue row(const std::string& name, uint32_t entityId, const std::vector<std::string>& stats, int32_t rank) {
    HeatValue value;
    value.str(0x96E86D, name)
        .u32(0x96EA64, entityId)
        .i32(0xCA1BAB, rank)
        .str(0xCB3D21, stats.empty() ? "" : stats[0])
        .add(0xCF4874, stringList(stats))
        .u64(0xD61D34, 0);
    return value;
}

HeatValue treeNode(uint32_t id, const std::string& name, uint32_t firstChild, uint32_t next2Last, bool last,
                   const std::string& root) {
    HeatValue node;
    node.u32(0x8E8925, next2Last).u32(0x8E8933, firstChild).i8(0xB21CF4, last ? 1 : 0).str(0xBA1B65, name)
        .u32(0xBA4A64, id).str(0xCB4BAD, root).str(0xCE4973, name);
    return node;
}

HeatValue folderDescriptor(uint32_t id, const std::string& name) {
    HeatValue descriptor;
    descriptor.str(0x9AC933, "").u32(0x9ACA64, id).str(0x9ACBAD, name).str(0xCE4973, name);
    return descriptor;
}

// A list member's user: named as playerNames says, else "user<id>".
HeatValue listMember(uint32_t vexorId, const std::map<uint32_t, std::string>& names) {
    FakeUser user;
    user.vexorId = vexorId;
    user.accountId = vexorId;
    auto named = names.find(vexorId);
    user.name = named != names.end() ? named->second : "user" + std::to_string(vexorId);
    HeatValue member;
    member.i64(0xB61D33, 1700000000).add(0xB75A66, FakeUserSessions::userData(user));
    return member;
}

HeatValue memberList(const std::vector<uint32_t>& ids, const std::map<uint32_t, std::string>& names) {
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    for (uint32_t id : ids)
        list.elements.push_back(listMember(id, names));
    return list;
}

HeatValue listInfo(const std::vector<uint32_t>& members, const std::map<uint32_t, std::string>& names,
                   uint32_t maxSize = 100) {
    HeatValue info;
    info.add(0x86CB6C, memberList(members, names))
        .u64(0x8AFA64, (uint64_t(0x190001) << 32) | 1)
        .u32(0xB29900, 1)
        .u32(0xB2DCC0, maxSize)
        .str(0xB2EB40, "friendList")
        .i8(0xCA6B27, 0)
        .i8(0xCE6B27, 0);
    return info;
}

std::vector<uint32_t> idsOf(const HeatValue& request, uint32_t listTag, uint32_t idTag) {
    std::vector<uint32_t> ids;
    if (const HeatValue* list = request.find(listTag)) {
        for (const HeatValue& element : list->elements)
            ids.push_back(static_cast<uint32_t>(idTag ? element.numberOf(idTag) : element.number));
    }
    return ids;
}

// A reported score: a decimal integer (sign, digits) saturated to 32 bits;
// any other text counts 0.
int64_t SaturatedScore(const std::string& text) {
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    if (at == text.size())
        return 0;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return 0;
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    }
    value = negative ? -value : value;
    return std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value));
}

std::vector<uint8_t> memberInfo(uint32_t vexorId) {
    HeatValue info;
    info.u32(0x8ACA64, vexorId).i8(0xBEEB2E, 1);
    return EncodeHeat(info);
}

}  // namespace

std::vector<uint8_t> FakeStatsLists::CensusPayload(const std::vector<FakeCensusItem>& items) {
    HeatValue map = HeatValue::Map(HEAT_UINT32, HEAT_UNION);
    for (const FakeCensusItem& item : items) {
        HeatValue value = item.isText ? HeatValue::String(item.text) : HeatValue::Integer(HEAT_UINT32, item.number);
        map.entries.emplace_back(HeatValue::Integer(HEAT_UINT32, item.key),
                                 HeatValue::Union(0xDA1B35, item.isText ? 1 : 0, &value));
    }
    HeatValue census;
    census.add(0x8E48A9, map);
    return EncodeHeat(census);
}

void FakeStatsLists::serve(FakeOnlineServer& server) {
    FakeOnlineServer::Responder responder = [this](const WireFrame& request) { return answer(request); };
    for (uint16_t command : kStatsCommands)
        server.respond(7, command, responder);
    for (uint16_t command : kListCommands)
        server.respond(25, command, responder);
    server.respond(12, 1, responder);
    server.respond(10, 1, responder);
    server.respond(10, 2, responder);
}

FakeScript FakeStatsLists::streamed(const WireFrame& request, uint16_t component,
                                    const std::vector<FakePush>& pushes) const {
    FakeScript script;
    script.pushes = pushes;
    for (FakePush& push : script.pushes)
        push.component = component;
    if (!streamBeforeReply)
        return script;
    script.action = FakeAction::Raw;
    for (const FakePush& push : script.pushes) {
        WireFrame note;
        note.component = component;
        note.command = push.notificationId;
        note.msgType = 2;
        note.userIndex = request.userIndex;
        note.payload = push.payload;
        std::vector<uint8_t> bytes = EncodeWireFrame(note);
        script.raw.insert(script.raw.end(), bytes.begin(), bytes.end());
    }
    WireFrame reply;
    reply.component = request.component;
    reply.command = request.command;
    reply.msgNum = request.msgNum;
    reply.userIndex = request.userIndex;
    reply.msgType = 1;
    std::vector<uint8_t> bytes = EncodeWireFrame(reply);
    script.raw.insert(script.raw.end(), bytes.begin(), bytes.end());
    return script;
}

FakeScript FakeStatsLists::answer(const WireFrame& request) {
    HeatValue asked;
    if (!DecodeHeat(request.payload, &asked))
        return ErrorScript(FAKE_ERR_UNREADABLE);
    switch (request.component) {
    case 7:
        return stats(request);
    case 25:
        return lists(request);
    case 12: {  // submitGameReport: stored, by its GameReportingId
        addReport(asked);
        HeatValue result;
        result.i32(0x972BF2, 0).i8(0x9AEB00, 1).u32(0x9F2A64, static_cast<uint32_t>(asked.numberOf(0x9F2A64)));
        FakeScript script;
        script.pushes.push_back({12, 114, EncodeHeat(result)});
        return script;
    }
    case 10: {  // subscribe and unsubscribe; the census follows a subscription
        FakeScript script;
        if (request.command == 1) {
            FakeCensusItem sessions;
            sessions.key = 0x40000;
            sessions.number = 12;
            FakeCensusItem mode;
            mode.key = 0x403E8;
            mode.isText = true;
            mode.text = "mode,ctf,3,17";
            script.pushes.push_back({10, 1, CensusPayload({sessions, mode})});
        }
        return script;
    }
    default:
        break;
    }
    FakeScript silence;
    silence.action = FakeAction::Silence;
    return silence;
}

void FakeStatsLists::addReport(const HeatValue& report) {
    // Every player of a match may report it: one game's scores count once.
    const uint32_t reportingId = static_cast<uint32_t>(report.numberOf(0x9F2A64));
    if (reportingId != 0 && !mReportedGames.insert(reportingId).second)
        return;
    const HeatValue* players = report.find(0xCB0CB4);
    if (players == nullptr)
        return;
    for (const auto& entry : players->entries) {
        const uint32_t userId = static_cast<uint32_t>(entry.first.number);
        int64_t score = 0;
        if (const HeatValue* attributes = entry.second.find(0xCB0CB4)) {
            for (const auto& attribute : attributes->entries) {
                if (strcasecmp(attribute.first.text.c_str(), "scoreIncrementValue") == 0)
                    score = SaturatedScore(attribute.second.text);
            }
        }
        addScore(userId, score);
    }
}

void FakeStatsLists::addScore(uint32_t userId, int64_t score) {
    int64_t& total = mReportedScores[userId];
    total = std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, total + score));
}

std::vector<FakeStatsLists::BoardEntry> FakeStatsLists::board() const {
    std::vector<BoardEntry> entries;
    if (!boardFromReports) {
        for (uint32_t index = 0; index < coreRows; ++index) {
            BoardEntry entry;
            if (index < 3) {
                entry.name = kCoreRows[index].name;
                entry.entityId = kCoreRows[index].entityId;
                entry.stat = kCoreRows[index].stat;
            } else {
                entry.name = "player" + std::to_string(index + 1);
                entry.entityId = 1000u + index;
                entry.stat = std::to_string(1000 - static_cast<int64_t>(index));
            }
            entries.push_back(entry);
        }
        return entries;
    }
    std::vector<std::pair<int64_t, uint32_t>> ranked;
    for (const auto& total : mReportedScores)
        ranked.emplace_back(total.second, total.first);
    std::sort(ranked.begin(), ranked.end(), [](const std::pair<int64_t, uint32_t>& a, const std::pair<int64_t, uint32_t>& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& one : ranked) {
        BoardEntry entry;
        auto named = playerNames.find(one.second);
        entry.name = named != playerNames.end() ? named->second : "user" + std::to_string(one.second);
        entry.entityId = one.second;
        entry.stat = std::to_string(one.first);
        entries.push_back(entry);
    }
    return entries;
}

// The rows of Core at the given indexes (rank - 1); coreValues holds other
// values by rank.
std::vector<uint8_t> FakeStatsLists::rowsPayload(const std::vector<int>& indexes) const {
    const std::vector<BoardEntry> entries = board();
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    for (int index : indexes) {
        if (index < 0 || static_cast<size_t>(index) >= entries.size())
            continue;
        auto replaced = coreValues.find(index + 1);
        const BoardEntry& entry = entries[static_cast<size_t>(index)];
        list.elements.push_back(row(entry.name, entry.entityId,
                                    replaced != coreValues.end() ? replaced->second : std::vector<std::string>{entry.stat},
                                    index + 1));
    }
    HeatValue values;
    values.add(0xB24B33, list);
    return EncodeHeat(values);
}

FakeScript FakeStatsLists::stats(const WireFrame& request) {
    HeatValue asked;
    DecodeHeat(request.payload, &asked);
    HeatValue reply;
    switch (request.command) {
    case 3: {  // getStatGroupList
        HeatValue group;
        group.str(0x925CE3, "").add(0xAF3D6D, seasonUnits()).str(0xB65D21, "").str(0xBA1B65, "G");
        HeatValue groups = HeatValue::List(HEAT_STRUCT);
        groups.elements.push_back(group);
        reply.add(0x9F2C33, groups);
        break;
    }
    case 4: {  // getStatGroup
        std::string name = asked.textOf(0xBA1B65);
        if (name != "G" && name != "M")
            return ErrorScript(ErrorField(Vexor::STATS_ERR_UNKNOWN_STAT_GROUP));
        HeatValue descs = HeatValue::List(HEAT_STRUCT);
        descs.elements.push_back(statDescription("kills"));
        HeatValue units = name == "G" ? seasonUnits() : stringMap({{"mode", "?"}, {"tier", "?"}});
        reply.u32(0x8F4E70, 0).str(0x925CE3, "").u32(0x974E70, 0).add(0xAF3D6D, units).str(0xB65D21, "")
            .str(0xBA1B65, name).add(0xCF4874, descs);
        break;
    }
    case 10: {  // getLeaderboardGroup: Core, by name or as the folder's board A
        bool byName = asked.textOf(0xBA1B65) == "Core";
        if (!byName && static_cast<int32_t>(asked.numberOf(0xB22A64)) != 0x40000002)
            return ErrorScript(ErrorField(Vexor::STATS_ERR_INVALID_LEADERBOARD_ID));
        HeatValue columns = HeatValue::List(HEAT_STRUCT);
        columns.elements.push_back(statDescription("score"));
        reply.str(0x8AE86D, byName ? "Core" : "A").u32(0x8F4E70, 0).str(0x925CE3, "").u32(0x974E70, 0)
            .i32(0xB22CFA, 0).add(0xB29CF4, columns).str(0xB65D21, "").str(0xBA1B65, "").str(0xCEE86D, "");
        break;
    }
    case 11: {  // getLeaderboardFolderGroup: F, by id 1 or by name
        if (asked.numberOf(0x9ACA64) != 1 && asked.textOf(0xBA1B65) != "F")
            return ErrorScript(ErrorField(Vexor::STATS_ERR_INVALID_FOLDER_ID));
        HeatValue descriptors = HeatValue::List(HEAT_STRUCT);
        descriptors.elements.push_back(folderDescriptor(0x40000002, "A"));
        descriptors.elements.push_back(folderDescriptor(0x40000003, "B"));
        reply.add(0x9AC933, descriptors).str(0xB65D21, "").str(0xBF7933, "").u32(0xBF7A64, 1).str(0xBF7BAD, "F")
            .u32(0xC32A64, 0).str(0xCE4973, "F");
        break;
    }
    case 12: {  // getLeaderboard: the rows of Core by rank
        if (asked.textOf(0xBA1B65) != "Core")
            return ErrorScript(ErrorField(Vexor::STATS_ERR_INVALID_LEADERBOARD_ID));
        const int64_t first = static_cast<int32_t>(asked.numberOf(0xCF4CB4));
        const int64_t count = static_cast<int32_t>(asked.numberOf(0x8EFD6E));
        const int64_t size = static_cast<int64_t>(board().size());
        std::vector<int> picked;
        for (int64_t rank = std::max<int64_t>(first, 1); rank < first + count && rank <= size; ++rank)
            picked.push_back(static_cast<int>(rank - 1));
        return ReplyScript(rowsPayload(picked));
    }
    case 13: {  // getCenteredLeaderboard: the whole board
        std::vector<int> all(board().size());
        for (size_t index = 0; index < all.size(); ++index)
            all[index] = static_cast<int>(index);
        return ReplyScript(rowsPayload(all));
    }
    case 14: {  // getFilteredLeaderboard: the rows of the listed entities
        const std::vector<BoardEntry> entries = board();
        std::vector<int> picked;
        for (uint32_t id : idsOf(asked, 0xA64B33, 0)) {
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].entityId == id)
                    picked.push_back(static_cast<int>(i));
        }
        return ReplyScript(rowsPayload(picked));
    }
    case 15: {  // getKeyScopesMap: season 1 to 10, mode ctf or dm, tier numeric from 0
        HeatValue scopes = HeatValue::Map(HEAT_STRING, HEAT_STRUCT);
        auto scope = [&scopes](const char* name, int32_t type, const std::vector<std::string>& values) {
            HeatValue item;
            item.i32(0xAF3A74, type).add(0xAF3DAC, stringList(values));
            scopes.entries.emplace_back(HeatValue::String(name), item);
        };
        scope("mode", 0, {"ctf", "dm"});
        scope("season", 1, {"1", "10"});
        scope("tier", 1, {"0", "5"});
        reply.add(0xAF3A74, scopes);
        break;
    }
    case 16: {  // getStatsByGroupAsync: one notification 50 per requested season value
        std::string key = "No_Scope_Defined";
        if (const HeatValue* units = asked.find(0xAF3D6D)) {
            if (!units->entries.empty())
                key = units->entries[0].first.text + ";" + units->entries[0].second.text;
        }
        HeatValue entities = HeatValue::List(HEAT_STRUCT);
        for (uint32_t id : idsOf(asked, 0x969900, 0)) {
            HeatValue entity;
            entity.u32(0x969900, id).u32(0x974E70, 0).i32(0xC2F9A6, 0).add(0xCF4874, stringList({"7"}));
            entities.elements.push_back(entity);
        }
        HeatValue values;
        values.add(0xCF4874, entities);
        HeatValue notice;
        notice.str(0x9F2BAD, asked.textOf(0xBA1B65)).str(0xAE5E40, key).i8(0xB21CF4, 1).add(0xCF4CC0, values)
            .u32(0xDA9900, static_cast<uint32_t>(asked.numberOf(0xDA9900)));
        return streamed(request, 7, {{7, 50, EncodeHeat(notice)}});
    }
    case 17: {  // getLeaderboardTreeAsync: F{A, B}, B last
        std::string root = asked.textOf(0xBA1B65);
        return streamed(request, 7,
                        {{7, 51, EncodeHeat(treeNode(1, "F", 2, 4, false, root))},
                         {7, 51, EncodeHeat(treeNode(2, "A", 0, 0, false, root))},
                         {7, 51, EncodeHeat(treeNode(3, "B", 0, 0, true, root))}});
    }
    case 18:  // getLeaderboardEntityCount
        reply.i32(0x8EED00, boardFromReports ? static_cast<int32_t>(mReportedScores.size()) : 3);
        break;
    default:
        break;
    }
    return ReplyScript(EncodeHeat(reply));
}

FakeScript FakeStatsLists::lists(const WireFrame& request) {
    HeatValue asked;
    DecodeHeat(request.payload, &asked);
    std::string name = asked.textOf(0x86CBAD);
    bool known = name == "friendList";
    FakeScript script;
    switch (request.command) {
    case 1:    // addUsersToList
    case 4: {  // setUsersToList
        if (!known)
            return ErrorScript(ErrorField(Vexor::ASSOCIATIONLIST_ERR_LIST_NOT_FOUND));
        std::vector<uint32_t> ids = idsOf(asked, 0x8A992C, 0x8ACA64);
        for (uint32_t id : ids)
            if (std::find(refused.begin(), refused.end(), id) != refused.end())
                return ErrorScript(ErrorField(Vexor::ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS));
        if (request.command == 4)
            mFriends.clear();
        for (uint32_t id : ids) {
            if (std::find(mFriends.begin(), mFriends.end(), id) == mFriends.end())
                mFriends.push_back(id);
            script.pushes.push_back({25, 1, memberInfo(id)});
        }
        std::vector<uint32_t> rolledOver;
        while (rolloverAt != 0 && mFriends.size() > rolloverAt) {
            rolledOver.push_back(mFriends.front());
            mFriends.erase(mFriends.begin());
        }
        HeatValue reply;
        reply.add(0x8A992C, memberList(ids, playerNames));
        if (!rolledOver.empty())
            reply.add(0xCA292C, memberList(rolledOver, playerNames));
        script.payload = EncodeHeat(reply);
        return script;
    }
    case 2:    // removeUsersFromList
    case 3: {  // clearList
        if (!known)
            return ErrorScript(ErrorField(Vexor::ASSOCIATIONLIST_ERR_LIST_NOT_FOUND));
        std::vector<uint32_t> removed = request.command == 3 ? mFriends : idsOf(asked, 0x8A992C, 0x8ACA64);
        for (uint32_t id : removed)
            mFriends.erase(std::remove(mFriends.begin(), mFriends.end(), id), mFriends.end());
        if (request.command == 2) {
            HeatValue reply;
            reply.add(0x8A992C, memberList(removed, playerNames));
            script.payload = EncodeHeat(reply);
        }
        script.pushes.push_back({25, 2, EncodeHeat(listInfo(removed, playerNames))});
        return script;
    }
    case 5:  // getListForUser
        if (!known)
            return ErrorScript(ErrorField(Vexor::ASSOCIATIONLIST_ERR_LIST_NOT_FOUND));
        return ReplyScript(EncodeHeat(listInfo(mFriends, playerNames)));
    case 6: {  // getLists: the known lists among those asked for
        HeatValue map = HeatValue::Map(HEAT_STRING, HEAT_STRUCT);
        if (const HeatValue* settings = asked.find(0x86CCF4)) {
            for (const HeatValue& setting : settings->elements)
                if (setting.textOf(0x86CBAD) == "friendList")
                    map.entries.emplace_back(HeatValue::String("friendList"), listInfo(mFriends, playerNames, listMaxSize));
        }
        HeatValue reply;
        reply.add(0x86CB70, map);
        return ReplyScript(EncodeHeat(reply));
    }
    default:  // subscribeToLists, unsubscribeFromLists
        return script;
    }
}

}  // namespace vexortest
