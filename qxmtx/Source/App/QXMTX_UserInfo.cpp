#include "QXMTX_UserInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "QXMTX_Util.h"
#include "sal/platform/InputFile.h"

namespace {

using nlohmann::json;
using qxmtx::ArchivedText;
using qxmtx::DecimalText;
using qxmtx::JsonHas;
using qxmtx::JsonText;
using qxmtx::LeadingInt;
using qxmtx::TextOrNull;

const char* const kEventRecordKeys[] = {"eventType",      "step",           "session",
                                        "eventKeyType01", "eventValue01",   "eventKeyType02",
                                        "eventValue02",   "timestamp"};

// The archive keeps integers and flags as "%d" texts and reads a text's
// leading number back; a missing key reads as 0.
int32_t ArchivedInt(const json& archive, const char* key) {
    if (!JsonHas(archive, key)) {
        return 0;
    }
    return qxmtx::JsonInt(archive, key, 0);
}

double ArchivedDate(const json& archive, const char* key) {
    if (!JsonHas(archive, key) || !archive[key].is_number()) {
        return -1.0;
    }
    return archive[key].get<double>();
}

json DateOrNull(double date) { return date < 0 ? json(nullptr) : json(date); }

std::vector<int32_t> ArchivedNumbers(const json& archive, const char* key) {
    std::vector<int32_t> numbers;
    if (JsonHas(archive, key) && archive[key].is_array()) {
        for (const json& item : archive[key]) {
            if (item.is_number()) {
                numbers.push_back(qxmtx::SaturatedInt(item.get<double>()));
            } else if (item.is_string()) {
                numbers.push_back(LeadingInt(item.get<std::string>()));
            }
        }
    }
    return numbers;
}

}  // namespace

void QXMTX_EventRecord::Encode(json& object) const {
    const std::string* fields[] = {&eventType,      &step,         &session,        &eventKeyType01,
                                   &eventValue01,   &eventKeyType02, &eventValue02, &timestamp};
    object = json::object();
    for (size_t i = 0; i < 8; ++i) {
        object[kEventRecordKeys[i]] = *fields[i];
    }
}

QXMTX_EventRecord QXMTX_EventRecord::Decode(const json& object) {
    QXMTX_EventRecord record;
    std::string* fields[] = {&record.eventType,      &record.step,         &record.session,
                             &record.eventKeyType01, &record.eventValue01, &record.eventKeyType02,
                             &record.eventValue02,   &record.timestamp};
    for (size_t i = 0; i < 8; ++i) {
        *fields[i] = JsonText(object, kEventRecordKeys[i]);
    }
    return record;
}

void QXMTX_UserInfo::Encode(json& archive) const {
    archive = json::object();
    archive["qxuid"] = DecimalText(m_iQXUID);
    archive["anonqxuid"] = DecimalText(m_iAnonQXUID);
    archive["hwid"] = DecimalText(m_iHWID);
    archive["appProdId"] = DecimalText(m_iAppProdId);
    archive["appSellId"] = DecimalText(m_iAppSellId);
    archive["kvbId"] = DecimalText(m_iKVBId);
    archive["marketOpt"] = m_bMarketOpt ? "1" : "0";
    archive["registered"] = m_bUserRegistered ? "1" : "0";
    archive["bundle_Id"] = TextOrNull(m_BundleId);
    archive["langCode"] = TextOrNull(m_LangCode);
    archive["appVersion"] = TextOrNull(m_AppVersion);
    archive["devToken"] = TextOrNull(m_DeviceToken);
    archive["itemsUpdatedTime"] = DateOrNull(m_ItemsLastUpdatedTime);
    archive["listUpdatedTime"] = DateOrNull(m_ListLastUpdatedTime);
    archive["username"] = TextOrNull(m_UserName);
    archive["country"] = TextOrNull(m_Country);
    if (hasTrackingData) {
        json tracking = json::object();
        for (const auto& entry : m_TrackingData) {
            entry.second.Encode(tracking[entry.first]);
        }
        archive["trackingData"] = std::move(tracking);
    } else {
        archive["trackingData"] = nullptr;
    }
    archive["eventsCounter"] = hasEventsCounter ? json(m_EventsCounter) : json(nullptr);
    archive["appLoggingDisabled"] = m_bAppLoggingDisabled ? "1" : "0";
    archive["userLoggingDisabled"] = m_bUserLoggingDisabled ? "1" : "0";
    archive["disabledEvents"] = m_DisabledEvents;
    json messages = json::array();
    for (const auto& message : m_Messages) {
        json item;
        message->Encode(item);
        messages.push_back(std::move(item));
    }
    archive["messages"] = std::move(messages);
    archive["excludedMessages"] = m_ExcludedMessageIds;
}

std::unique_ptr<QXMTX_UserInfo> QXMTX_UserInfo::Decode(const json& archive) {
    if (!archive.is_object()) {
        return nullptr;
    }
    auto record = std::make_unique<QXMTX_UserInfo>();
    record->m_iQXUID = ArchivedInt(archive, "qxuid");
    record->m_iAnonQXUID = ArchivedInt(archive, "anonqxuid");
    record->m_iHWID = ArchivedInt(archive, "hwid");
    record->m_iAppProdId = ArchivedInt(archive, "appProdId");
    record->m_iAppSellId = ArchivedInt(archive, "appSellId");
    record->m_iKVBId = ArchivedInt(archive, "kvbId");
    record->m_bMarketOpt = ArchivedInt(archive, "marketOpt") != 0;
    record->m_bUserRegistered = ArchivedInt(archive, "registered") != 0;
    record->m_BundleId = ArchivedText(archive, "bundle_Id");
    record->m_LangCode = ArchivedText(archive, "langCode");
    record->m_AppVersion = ArchivedText(archive, "appVersion");
    record->m_DeviceToken = ArchivedText(archive, "devToken");
    record->m_ItemsLastUpdatedTime = ArchivedDate(archive, "itemsUpdatedTime");
    record->m_ListLastUpdatedTime = ArchivedDate(archive, "listUpdatedTime");
    record->m_UserName = ArchivedText(archive, "username");
    record->m_Country = ArchivedText(archive, "country");
    if (JsonHas(archive, "trackingData") && archive["trackingData"].is_object()) {
        record->hasTrackingData = true;
        for (const auto& item : archive["trackingData"].items()) {
            if (item.value().is_object()) {
                record->m_TrackingData[item.key()] = QXMTX_EventRecord::Decode(item.value());
            }
        }
    }
    if (JsonHas(archive, "eventsCounter") && archive["eventsCounter"].is_object()) {
        record->hasEventsCounter = true;
        for (const auto& item : archive["eventsCounter"].items()) {
            record->m_EventsCounter[item.key()] =
                item.value().is_string() ? item.value().get<std::string>() : JsonText(archive["eventsCounter"], item.key().c_str());
        }
    }
    record->m_bAppLoggingDisabled = ArchivedInt(archive, "appLoggingDisabled") != 0;
    record->m_bUserLoggingDisabled = ArchivedInt(archive, "userLoggingDisabled") != 0;
    record->m_DisabledEvents = ArchivedNumbers(archive, "disabledEvents");
    record->m_ExcludedMessageIds = ArchivedNumbers(archive, "excludedMessages");
    if (JsonHas(archive, "messages") && archive["messages"].is_array()) {
        for (const json& item : archive["messages"]) {
            if (auto message = QXMTX_Message::Decode(item)) {
                record->addMessage(message);
            }
        }
    }
    return record;
}

std::string QXMTX_UserInfo::ArchiveText() const {
    json record;
    Encode(record);
    json root = json::array();
    root.push_back(std::move(record));
    return qxmtx::DumpJson(root);
}

std::unique_ptr<QXMTX_UserInfo> QXMTX_UserInfo::FromArchiveText(const std::string& text) {
    const json root = qxmtx::ParseJson(text);
    if (!root.is_array() || root.empty()) {
        return nullptr;
    }
    return Decode(root[0]);
}

void QXMTX_UserInfo::addMessage(const std::shared_ptr<QXMTX_Message>& message) {
    if (!message) {
        return;
    }
    const int32_t id = message->messageId;
    if (std::find(m_ExcludedMessageIds.begin(), m_ExcludedMessageIds.end(), id) != m_ExcludedMessageIds.end()) {
        return;
    }
    for (const auto& held : m_Messages) {
        if (held->messageId == id) {
            return;
        }
    }
    m_Messages.push_back(message);
}

void QXMTX_UserInfo::showMessages() {
    if (m_Messages.empty()) {
        return;
    }
    // Keep the message alive across show(), which may re-enter the list.
    std::shared_ptr<QXMTX_Message> first = m_Messages.front();
    first->delegate = this;
    first->show();
}

void QXMTX_UserInfo::messageFinished(QXMTX_Message& message, bool keep) {
    if (keep) {
        return;
    }
    // The list may hold the last reference: take the id first.
    const int32_t id = message.messageId;
    for (auto it = m_Messages.begin(); it != m_Messages.end(); ++it) {
        if (it->get() == &message) {
            m_Messages.erase(it);
            break;
        }
    }
    m_ExcludedMessageIds.push_back(id);
}

namespace qxmtx {

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    int descriptor = -1;
    std::string reason;
    if (vdl::sal::OpenNewFile(temporary.c_str(), descriptor, reason, 0600) != vdl::sal::EFileOpen::OPENED) {
        WarningLog("%s cannot be written: it %s", temporary.c_str(), reason.c_str());
        return false;
    }
    ::fchmod(descriptor, 0600);
    size_t offset = 0;
    bool ok = true;
    while (ok && offset < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + offset, bytes.size() - offset);
        ok = written > 0;
        if (ok) {
            offset += static_cast<size_t>(written);
        }
    }
    ok = ok && ::fsync(descriptor) == 0;
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
    }
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::string reason;
    const vdl::sal::EInputFile read = vdl::sal::ReadInputFile(path.c_str(), kMaxFileBytes, bytes, reason);
    if (read == vdl::sal::EInputFile::REFUSED) {
        WarningLog("%s refused: it %s", path.c_str(), reason.c_str());
    }
    return read == vdl::sal::EInputFile::READ;
}

}  // namespace qxmtx
