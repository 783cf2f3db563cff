#include "online/FakePlaygroups.h"

#include "online/HeatWire.h"

#include <algorithm>
#include <strings.h>

namespace vexortest {

namespace {

enum : uint32_t {
    TAG_ATTRIBUTES = 0x874D32,
    TAG_VEXOR_ID = 0x969900,
    TAG_JOIN_REPLY_INFO = 0xA6E9AF,
    TAG_USER_VEXOR_ID = 0xA64000,
    TAG_JOINABILITY = 0xAAFA6E,
    TAG_NEW_JOINABILITY = 0xBF096E,
    TAG_NAME = 0xBA1B65,
    TAG_MEMBER_LIST = 0xB6CCF4,
    TAG_OWNER = 0xBF7BB2,
    TAG_PERMISSIONS = 0xC25CAD,
    TAG_ID = 0xC27A64,
    TAG_HOST_SLOT = 0xA33A64,
    TAG_ENABLE_VOIP = 0x96E8B6,
    TAG_TOPOLOGY = 0xBB4BF0,
    TAG_NEW_LEADER = 0xB29900,
    TAG_JOINED_MEMBER = 0xB65B62,
    TAG_INFO_LIST = 0xC27C33,
    TAG_CREATE_INFO = 0xC27CB0,
    TAG_ID_LIST = 0xC2CCF4,
    TAG_REASON = 0xCA5873,
    TAG_SLOT = 0xCE9900,
    TAG_USER = 0xD73972,
    TAG_HOST_ADDRESS = 0xA2E974,
    TAG_MEMBER_ADDRESS = 0xC2E974,
    TAG_UUID = 0xD75A64,
};

std::vector<std::pair<std::string, std::string>> readAttributes(const HeatValue& record) {
    std::vector<std::pair<std::string, std::string>> attributes;
    if (const HeatValue* map = record.find(TAG_ATTRIBUTES)) {
        for (const auto& entry : map->entries)
            attributes.emplace_back(entry.first.text, entry.second.text);
    }
    return attributes;
}

using ConnectionUser = FakePlaygroups::ConnectionUser;

// A member's user record: its id and, when the user is known, its name.
HeatValue userRecord(uint32_t vexorId, const ConnectionUser* known) {
    HeatValue user;
    user.u32(TAG_USER_VEXOR_ID, vexorId);
    if (known && !known->name.empty())
        user.str(TAG_NAME, known->name);
    return user;
}

const ConnectionUser* knownUser(const std::map<uint32_t, ConnectionUser>* users, uint32_t vexorId) {
    if (!users)
        return nullptr;
    auto found = users->find(vexorId);
    return found == users->end() ? nullptr : &found->second;
}

HeatValue playgroupInfo(const FakePlaygroup& playgroup, const std::map<uint32_t, ConnectionUser>* users = nullptr,
                        const std::string& uuid = std::string()) {
    // Members in tag order.
    HeatValue info;
    info.add(TAG_ATTRIBUTES, HeatValue::TextMap(playgroup.attributes));
    if (playgroup.enableVoip != 0)
        info.i8(TAG_ENABLE_VOIP, playgroup.enableVoip);
    if (const ConnectionUser* owner = knownUser(users, playgroup.ownerVexorId))
        info.add(TAG_HOST_ADDRESS, NetworkAddressValue(owner->address));
    info.i32(TAG_JOINABILITY, playgroup.joinability).str(TAG_NAME, playgroup.name);
    if (playgroup.enableVoip != 0)
        info.i32(TAG_TOPOLOGY, playgroup.topology);
    info.u32(TAG_OWNER, playgroup.ownerVexorId).u32(TAG_ID, playgroup.id);
    if (!uuid.empty())
        info.str(TAG_UUID, uuid);
    return info;
}

FakeScript withPush(const HeatValue& reply, uint16_t notificationId, const HeatValue& notification) {
    FakeScript script;
    script.payload = EncodeHeat(reply);
    script.pushes.push_back({6, notificationId, EncodeHeat(notification)});
    return script;
}

FakeScript notFound() {
    FakeScript script;
    script.action = FakeAction::ErrorReply;
    script.errorCode = ErrorField(Vexor::PLAYGROUPS_ERR_GROUP_NOT_FOUND);
    return script;
}

}  // namespace

std::vector<uint8_t> FakePlaygroups::NotifyJoinPlaygroupPayload(const FakePlaygroup& playgroup,
                                                                uint32_t joiningVexorId,
                                                                const std::map<uint32_t, ConnectionUser>* users,
                                                                const std::string& uuid) {
    HeatValue members = HeatValue::List(HEAT_STRUCT);
    for (size_t slot = 0; slot < playgroup.members.size(); ++slot) {
        const ConnectionUser* known = knownUser(users, playgroup.members[slot]);
        HeatValue member;
        member.u32(TAG_PERMISSIONS, playgroup.members[slot] == playgroup.ownerVexorId ? 0x1F : 0);
        if (known)
            member.add(TAG_MEMBER_ADDRESS, NetworkAddressValue(known->address));
        member.u8(TAG_SLOT, static_cast<uint8_t>(slot)).add(TAG_USER, userRecord(playgroup.members[slot], known));
        members.elements.push_back(member);
    }
    HeatValue join;
    join.add(TAG_JOIN_REPLY_INFO, playgroupInfo(playgroup, users, uuid)).add(TAG_MEMBER_LIST, members).u32(TAG_USER, joiningVexorId);
    return EncodeHeat(join);
}

std::vector<uint8_t> FakePlaygroups::MemberJoinedPayload(uint32_t playgroupId, uint32_t vexorId, uint8_t slot,
                                                         uint32_t permissions, const ConnectionUser* known) {
    HeatValue member;
    member.u32(TAG_PERMISSIONS, permissions);
    if (known)
        member.add(TAG_MEMBER_ADDRESS, NetworkAddressValue(known->address));
    member.u8(TAG_SLOT, slot).add(TAG_USER, userRecord(vexorId, known));
    HeatValue note;
    note.add(TAG_JOINED_MEMBER, member).u32(TAG_ID, playgroupId);
    return EncodeHeat(note);
}

std::vector<uint8_t> FakePlaygroups::MemberRemovedPayload(uint32_t playgroupId, uint32_t vexorId, int32_t reason) {
    HeatValue note;
    note.u32(TAG_MEMBER_LIST, vexorId).u32(TAG_ID, playgroupId).i32(TAG_REASON, reason);
    return EncodeHeat(note);
}

std::vector<uint8_t> FakePlaygroups::LeaderChangePayload(uint32_t playgroupId, uint32_t leaderId, uint8_t hostSlot) {
    HeatValue note;
    note.u8(TAG_HOST_SLOT, hostSlot).u32(TAG_NEW_LEADER, leaderId).u32(TAG_ID, playgroupId);
    return EncodeHeat(note);
}

std::vector<uint8_t> FakePlaygroups::PermissionsChangePayload(uint32_t playgroupId, uint32_t vexorId,
                                                              uint32_t permissions) {
    HeatValue note;
    note.u32(TAG_NEW_LEADER, vexorId).u32(TAG_PERMISSIONS, permissions).u32(TAG_ID, playgroupId);
    return EncodeHeat(note);
}

void FakePlaygroups::serve(FakeOnlineServer& server) {
    mServer = &server;
    for (uint16_t command = 1; command <= 10; ++command)
        server.respond(6, command, [this](const WireFrame& request) { return answer(request); });
}

uint32_t FakePlaygroups::add(FakePlaygroup playgroup) {
    if (playgroup.id == 0)
        playgroup.id = mNextId++;
    else if (playgroup.id >= mNextId)
        mNextId = playgroup.id + 1;
    mPlaygroups.push_back(playgroup);
    return playgroup.id;
}

void FakePlaygroups::tellOthers(const FakePlaygroup& playgroup, uint32_t except, uint16_t notification,
                                const std::vector<uint8_t>& payload) {
    for (uint32_t member : playgroup.members) {
        auto connection = mConnectionByUser.find(member);
        if (member != except && connection != mConnectionByUser.end() && mServer)
            mServer->notifyConnection(connection->second, 0, 6, notification, payload);
    }
}

FakePlaygroup* FakePlaygroups::find(uint32_t id) {
    for (FakePlaygroup& playgroup : mPlaygroups) {
        if (playgroup.id == id)
            return &playgroup;
    }
    return nullptr;
}

FakeScript FakePlaygroups::answer(const WireFrame& request) {
    HeatValue record;
    if (!DecodeHeat(request.payload, &record))
        return notFound();
    uint32_t requester = 0;
    auto byConnection = usersByConnection.find(request.connection);
    if (byConnection != usersByConnection.end()) {
        requester = byConnection->second.vexorId;
        mUsers[requester] = byConnection->second;
        mConnectionByUser[requester] = request.connection;
    } else {
        requester = vexorIdByUserIndex[request.userIndex];
    }
    const std::map<uint32_t, ConnectionUser>* users = mUsers.empty() ? nullptr : &mUsers;
    const uint32_t id = static_cast<uint32_t>(record.numberOf(TAG_ID));
    const HeatValue empty;
    switch (request.command) {
    case 1: {
        FakePlaygroup playgroup;
        playgroup.id = mNextId++;
        if (const HeatValue* info = record.find(TAG_CREATE_INFO)) {
            playgroup.name = info->textOf(TAG_NAME);
            playgroup.attributes = readAttributes(*info);
            playgroup.enableVoip = static_cast<int8_t>(info->numberOf(TAG_ENABLE_VOIP));
            playgroup.topology = static_cast<int32_t>(info->numberOf(TAG_TOPOLOGY));
        }
        playgroup.ownerVexorId = requester;
        playgroup.members.push_back(requester);
        mPlaygroups.push_back(playgroup);
        HeatValue reply;
        reply.add(TAG_JOIN_REPLY_INFO, playgroupInfo(playgroup, users, uuidOf(playgroup.id)));
        FakeScript script;
        script.payload = EncodeHeat(reply);
        script.pushes.push_back({6, 51, NotifyJoinPlaygroupPayload(playgroup, requester, users, uuidOf(playgroup.id))});
        return script;
    }
    case 3: {
        FakePlaygroup* playgroup = find(id);
        const HeatValue* user = record.find(TAG_USER);
        uint32_t byUser = user ? static_cast<uint32_t>(user->numberOf(TAG_USER_VEXOR_ID)) : 0;
        for (size_t i = 0; !playgroup && id == 0 && byUser != 0 && i < mPlaygroups.size(); ++i) {
            const std::vector<uint32_t>& members = mPlaygroups[i].members;
            if (std::find(members.begin(), members.end(), byUser) != members.end())
                playgroup = &mPlaygroups[i];
        }
        if (!playgroup)
            return notFound();
        playgroup->members.push_back(requester);
        const std::string uuid = uuidOf(playgroup->id);
        HeatValue reply;
        reply.add(TAG_JOIN_REPLY_INFO, playgroupInfo(*playgroup, users, uuid));
        FakeScript script;
        script.payload = EncodeHeat(reply);
        script.pushes.push_back({6, 51, NotifyJoinPlaygroupPayload(*playgroup, requester, users, uuid)});
        tellOthers(*playgroup, requester, 52,
                   MemberJoinedPayload(playgroup->id, requester, static_cast<uint8_t>(playgroup->members.size() - 1), 0,
                                       knownUser(users, requester)));
        return script;
    }
    case 2:
    case 4:
    case 7: {
        FakePlaygroup* playgroup = find(id);
        if (!playgroup)
            return notFound();
        if (request.command == 2) {
            HeatValue note;
            note.u32(TAG_ID, id).i32(TAG_REASON, 0);
            mPlaygroups.erase(mPlaygroups.begin() + (playgroup - mPlaygroups.data()));
            return withPush(empty, 50, note);
        }
        uint32_t leaving = request.command == 4 ? requester : static_cast<uint32_t>(record.numberOf(TAG_VEXOR_ID));
        const std::vector<uint8_t> removed =
            MemberRemovedPayload(id, leaving, static_cast<int32_t>(record.numberOf(TAG_REASON)));
        tellOthers(*playgroup, requester, 53, removed);
        std::vector<uint32_t>& members = playgroup->members;
        members.erase(std::remove(members.begin(), members.end(), leaving), members.end());
        FakeScript script;
        script.payload = EncodeHeat(empty);
        script.pushes.push_back({6, 53, removed});
        if (leaving == playgroup->ownerVexorId && !members.empty()) {
            playgroup->ownerVexorId = members.front();
            script.pushes.push_back({6, 79, LeaderChangePayload(id, members.front(), 0)});
            script.pushes.push_back({6, 80, PermissionsChangePayload(id, members.front(), 0x1F)});
        }
        return script;
    }
    case 5:
    case 6: {
        FakePlaygroup* playgroup = find(id);
        if (!playgroup)
            return notFound();
        std::vector<std::pair<std::string, std::string>> changes = readAttributes(record);
        HeatValue note;
        note.add(TAG_ATTRIBUTES, HeatValue::TextMap(changes));
        if (request.command == 5) {
            for (const auto& change : changes) {
                auto same = [&](const std::pair<std::string, std::string>& entry) {
                    return strcasecmp(entry.first.c_str(), change.first.c_str()) == 0;
                };
                auto found = std::find_if(playgroup->attributes.begin(), playgroup->attributes.end(), same);
                if (found != playgroup->attributes.end())
                    found->second = change.second;
                else
                    playgroup->attributes.push_back(change);
            }
        } else {
            note.u32(TAG_VEXOR_ID, static_cast<uint32_t>(record.numberOf(TAG_VEXOR_ID)));
        }
        note.u32(TAG_ID, id);
        return withPush(empty, request.command == 5 ? 54 : 75, note);
    }
    case 8: {
        FakePlaygroup* playgroup = find(id);
        if (!playgroup)
            return notFound();
        playgroup->joinability = static_cast<int32_t>(record.numberOf(TAG_NEW_JOINABILITY));
        HeatValue note;
        note.i32(TAG_NEW_JOINABILITY, playgroup->joinability).u32(TAG_ID, id);
        return withPush(empty, 85, note);
    }
    case 9: {
        FakeScript script;
        script.payload = EncodeHeat(empty);
        return script;
    }
    case 10: {
        HeatValue list = HeatValue::List(HEAT_STRUCT);
        if (const HeatValue* ids = record.find(TAG_ID_LIST)) {
            for (const HeatValue& wanted : ids->elements) {
                if (FakePlaygroup* playgroup = find(static_cast<uint32_t>(wanted.number)))
                    list.elements.push_back(playgroupInfo(*playgroup));
            }
        }
        HeatValue reply;
        reply.add(TAG_INFO_LIST, list);
        FakeScript script;
        script.payload = EncodeHeat(reply);
        return script;
    }
    default: {
        FakeScript silence;
        silence.action = FakeAction::Silence;
        return silence;
    }
    }
}

}  // namespace vexortest
