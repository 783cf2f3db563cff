// The news module's one persistent record: identifiers from the back end,
// language and push token, telemetry switches and buffered events, held
// server messages and the ids of messages that are done with. Archived as a
// JSON object under the keys of its fields; "passcode", "email" and "dob" are
// never written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QXMTX_Records.h"

// One buffered telemetry event: all texts, numbers written with "%d".
struct QXMTX_EventRecord {
    std::string eventType;
    std::string step;
    std::string session;
    std::string eventKeyType01;
    std::string eventValue01;
    std::string eventKeyType02;
    std::string eventValue02;
    std::string timestamp;

    void Encode(nlohmann::json& object) const;
    static QXMTX_EventRecord Decode(const nlohmann::json& object);
};

class QXMTX_UserInfo : public QXMTX_MessageDelegate {
public:
    int32_t m_iQXUID = 0;
    int32_t m_iAnonQXUID = 0;
    int32_t m_iHWID = 0;
    int32_t m_iAppProdId = 0;
    int32_t m_iAppSellId = 0;
    int32_t m_iKVBId = 0;
    bool m_bMarketOpt = false;
    bool m_bUserRegistered = false;
    std::string m_BundleId;
    std::string m_Email;     // never archived
    std::string m_Password;  // never archived
    std::string m_DOB;       // never archived
    std::string m_LangCode;
    std::string m_AppVersion;
    std::string m_DeviceToken;
    double m_ItemsLastUpdatedTime = -1.0;  // seconds since 1970; -1 none
    double m_ListLastUpdatedTime = -1.0;
    std::string m_UserName;
    std::string m_Country;
    // Buffered events by "%d-%d-%@" (type, sequence, session); absent until the
    // first event.
    bool hasTrackingData = false;
    std::map<std::string, QXMTX_EventRecord> m_TrackingData;
    // Event type text -> number of buffered events of that type (text).
    bool hasEventsCounter = false;
    std::map<std::string, std::string> m_EventsCounter;
    bool m_bAppLoggingDisabled = false;
    bool m_bUserLoggingDisabled = false;
    std::vector<int32_t> m_DisabledEvents;
    std::vector<std::shared_ptr<QXMTX_Message>> m_Messages;
    std::vector<int32_t> m_ExcludedMessageIds;

    void Encode(nlohmann::json& archive) const;
    static std::unique_ptr<QXMTX_UserInfo> Decode(const nlohmann::json& archive);

    // The archive file's text (an array holding the record) and back; null
    // for a text that is not such an archive.
    std::string ArchiveText() const;
    static std::unique_ptr<QXMTX_UserInfo> FromArchiveText(const std::string& text);

    // Queues a message unless its id is excluded or already held.
    void addMessage(const std::shared_ptr<QXMTX_Message>& message);
    // Shows the oldest held message; it stays held while its alert is up.
    void showMessages();
    void messageFinished(QXMTX_Message& message, bool keep) override;
};

namespace qxmtx {
// Writes the bytes to a temporary file (0600) beside the path, made new
// (sal::OpenNewFile: whatever stood at its name goes), and renames it over
// the path: readers see the old or the new file, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);
// The whole of a regular file of at most kMaxFileBytes; false (bytes empty)
// for a missing file, a FIFO, a device, a larger file or a failed read, so
// that a damaged Documents folder neither blocks nor floods the module; each
// file there but refused is logged with its name and the reason.
constexpr size_t kMaxFileBytes = 8 * 1024 * 1024;
bool ReadWholeFile(const std::string& path, std::string& bytes);
}  // namespace qxmtx
