#include "online/FakeUserSessions.h"

namespace vexortest {

namespace {

FakeScript replyWith(const HeatValue& record) {
    FakeScript script;
    script.payload = EncodeHeat(record);
    return script;
}

FakeScript errorWith(Vexor::VexorError code) {
    FakeScript script;
    script.action = FakeAction::ErrorReply;
    script.errorCode = ErrorField(code);
    return script;
}

HeatValue geoRecord(const FakeGeoRow& row) {  // GeoLocationData
    HeatValue geo;
    geo.str(0x8EED39, row.country)          // Country
        .str(0x8F4E40, row.city)            // City
        .u32(0xA64000, row.vexorId)         // VexorId
        .i32(0xB21D00, row.latitude)        // Latitude
        .i32(0xB2FB80, row.longitude)       // Longitude
        .i8(0xBF0D00, 0)                    // GeoFlag
        .str(0xCF4000, "");                 // StateRegion
    return geo;
}

}  // namespace

HeatValue UserIdentificationRecord(const FakeUser& user) {
    HeatValue record;
    record.i64(0x869900, user.accountId)            // AccountId
        .u32(0x86CBE3, user.accountLocale)          // AccountLocale
        .u64(0x978A64, user.externalId)             // ExternalId
        .u32(0xA64000, user.vexorId)                // VexorId
        .str(0xBA1B65, user.name)                   // Name
        .i8(0xBEEB2E, user.online ? 1 : 0)          // IsOnline
        .str(0xC29900, "");                         // PersonaId (as text)
    return record;
}

HeatValue UserSessionExtendedDataRecord(const std::vector<uint64_t>& objectIds) {
    HeatValue qos;
    qos.u32(0x922C33, 0).i32(0xBA1D34, 4).u32(0xD62C33, 0);           // NetworkQosData
    HeatValue extended;
    extended.add(0x864932, HeatValue::Union(0xDA1B35, 127, nullptr))  // Address: none
        .str(0x8B0CC0, "")                                            // ExtendedText
        .str(0x8F4E40, "")                                            // ExtendedCode
        .u32(0xA379A7, 0)                                             // HardwareFlags
        .add(0xC64874, qos)                                           // QosData
        .u64(0xD61D34, 0);                                            // ExtendedValue
    if (!objectIds.empty()) {
        HeatValue ids = HeatValue::List(HEAT_UINT64);
        for (uint64_t id : objectIds)
            ids.elements.push_back(HeatValue::Integer(HEAT_UINT64, id));
        extended.add(0xD6CCF4, ids);                                  // VexorObjectIdList
    }
    return extended;
}

std::vector<uint8_t> UserSessionExtendedDataUpdatePayload(uint32_t vexorId, const std::vector<uint64_t>& objectIds) {
    HeatValue update;
    update.add(0x921D21, UserSessionExtendedDataRecord(objectIds)).u32(0xD73A64, vexorId);
    return EncodeHeat(update);
}

HeatValue FakeUserSessions::userData(const FakeUser& user) {
    HeatValue data;
    data.add(0x964874, UserSessionExtendedDataRecord())  // ExtendedData
        .u32(0x9AC9F3, user.online ? 1 : 0)              // StatusFlags (Online)
        .add(0xD73972, UserIdentificationRecord(user));  // UserInfo
    return data;
}

const FakeUser* FakeUserSessions::find(const HeatValue& identification) const {
    const uint32_t id = static_cast<uint32_t>(identification.numberOf(0xA64000));
    const uint64_t externalId = identification.numberOf(0x978A64);
    const int64_t accountId = static_cast<int64_t>(identification.numberOf(0x869900));
    const std::string name = identification.textOf(0xBA1B65);
    for (const FakeUser& user : users) {
        if ((id != 0 && user.vexorId == id) || (externalId != 0 && user.externalId == externalId) ||
            (accountId != 0 && user.accountId == accountId) || (!name.empty() && user.name == name))
            return &user;
    }
    return nullptr;
}

FakeScript FakeUserSessions::answer(const WireFrame& request) {
    HeatValue asked;
    if (!DecodeHeat(request.payload, &asked))
        return errorWith(Vexor::USER_ERR_USER_NOT_FOUND);
    switch (request.command) {
    case 5:
    case 8:
    case 20: {
        recorded.push_back(request);
        FakeScript script;
        if (request.command == 20 && networkInfoObserver)
            networkInfoObserver(request, script);
        return script;
    }
    case 12: {
        const FakeUser* user = find(asked);
        return user ? replyWith(userData(*user)) : errorWith(Vexor::USER_ERR_USER_NOT_FOUND);
    }
    case 13: {  // LookupUsersRequest { LookupType, UserIdentificationList }
        HeatValue list = HeatValue::List(HEAT_STRUCT);
        if (const HeatValue* keys = asked.find(0xD6CCF4)) {
            for (const HeatValue& key : keys->elements)
                if (const FakeUser* user = find(key))
                    list.elements.push_back(userData(*user));
        }
        HeatValue reply;
        reply.add(0xD6CCF4, list);
        return replyWith(reply);
    }
    case 23: {
        const uint32_t id = static_cast<uint32_t>(asked.numberOf(0xA64000));
        for (const FakeGeoRow& row : geoRows)
            if (row.vexorId == id)
                return replyWith(geoRecord(row));
        return errorWith(Vexor::USER_ERR_USER_NOT_FOUND);
    }
    case 24: {
        FakeGeoRow row;
        row.vexorId = static_cast<uint32_t>(asked.numberOf(0xA64000));
        row.country = asked.textOf(0x8EED39);
        row.city = asked.textOf(0x8F4E40);
        row.latitude = static_cast<int32_t>(asked.numberOf(0xB21D00));
        row.longitude = static_cast<int32_t>(asked.numberOf(0xB2FB80));
        for (FakeGeoRow& existing : geoRows) {
            if (existing.vexorId == row.vexorId) {
                existing = row;
                return FakeScript();
            }
        }
        geoRows.push_back(row);
        return FakeScript();
    }
    default:
        break;
    }
    FakeScript silence;
    silence.action = FakeAction::Silence;
    return silence;
}

void FakeUserSessions::serveOn(FakeOnlineServer& server) {
    for (uint16_t command : {5, 8, 12, 13, 20, 23, 24})
        server.respond(0x7802, command, [this](const WireFrame& request) { return answer(request); });
}

}  // namespace vexortest
