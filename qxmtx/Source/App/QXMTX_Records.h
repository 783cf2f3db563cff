// The records the module hands the game with its events: banner (21), tickers
// (25), server message (27), news-feed items (46) and asset results (13, 42,
// 43). Banners, tickers and messages convert to and from archive objects with
// the keys below; integer ids are archived as "%d" texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sal/app/iPhone/Overlays.h"

struct QXMTX_Banner {
    int32_t m_iBannerId = 0;
    std::string m_Title;
    std::string m_URL;
    std::string m_ImgData;  // the image's bytes
    std::string m_Type;

    // Keys "m_iBannerId", "m_Title", "m_URL", "m_ImgData" (Base64), "m_Type".
    void Encode(nlohmann::json& archive) const;
    static QXMTX_Banner Decode(const nlohmann::json& archive);
};

struct QXMTX_Ticker {
    int32_t m_iTickerId = 0;
    std::string m_Title;
    std::string m_URL;
    std::string m_Message;
    std::string m_Type;

    // Keys "tickerId", "title", "url", "message", "type".
    void Encode(nlohmann::json& archive) const;
    static QXMTX_Ticker Decode(const nlohmann::json& archive);
};

struct QXMTX_NewsFeed {
    int32_t newsFeedId = 0;
    int32_t owner = 0;
    int32_t actor = 0;
    std::string actionLink;
    std::string categoryLabel;
    time_t createdDate = 0;  // seconds since 1970
    std::string imageURL;
    std::string message;
    std::string metadata;
};

using QXMTX_TickerList = std::vector<QXMTX_Ticker>;
using QXMTX_NewsFeedList = std::vector<QXMTX_NewsFeed>;

// Data of events 13, 42 and 43; a field that the event does not carry is empty.
struct QXMTX_AssetEvent {
    std::string resultCode;
    std::string itemSellId;
    std::string itemIdentifier;
    bool hasItemIdentifier = false;
    std::string content;
    bool hasContent = false;
};

class QXMTX_Message;

// The user record answers for held messages.
class QXMTX_MessageDelegate {
public:
    virtual ~QXMTX_MessageDelegate() = default;
    virtual void messageFinished(QXMTX_Message& message, bool keep) = 0;
};

// A server message that shows itself as an alert. Shared ownership: the user
// record's list holds it, and while its alert is up it holds itself.
class QXMTX_Message : public std::enable_shared_from_this<QXMTX_Message>,
                      public vdl::sal::app::iPhone::IAlertViewDelegate {
public:
    QXMTX_MessageDelegate* delegate = nullptr;  // not owned, not archived
    int32_t messageId = 0;
    bool hasMessageId = false;
    std::string title;
    std::string message;
    std::string url;
    std::string but1;
    std::string but2;
    std::string but3;

    ~QXMTX_Message() override;

    // Keys "id", "title", "message", "url", "but1", "but2", "but3".
    void Encode(nlohmann::json& archive) const;
    static std::shared_ptr<QXMTX_Message> Decode(const nlohmann::json& archive);

    // Records event 30019 and puts the alert on screen (the module's one alert).
    void show();
    // The alert's answer: telemetry, the link, then the delegate with keep false;
    // nothing while the module took the alert down on pause.
    void AlertDidDismiss(vdl::sal::app::iPhone::CAlertView& alert, int buttonIndex) override;
    // The module ends with the alert still up: drop the alert's hold on the
    // message without an answer. May destroy the message.
    void ReleaseAlert();

private:
    std::shared_ptr<QXMTX_Message> mSelf;
};

namespace qxmtx {
// The alert on screen that belongs to a message (mIAMView), or null.
vdl::sal::app::iPhone::CAlertView* MessageAlert();
// Takes the message alert down with button 0, not animated.
void DismissMessageAlert();
}  // namespace qxmtx
