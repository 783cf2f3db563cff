/*
 * Converts banners, tickers and messages to and from their JSON archives, and runs the alert that
 * shows a message. The alert lives in one global slot and points back to its message as delegate.
 * From show until the dismissal or ReleaseAlert, the message holds a shared pointer to itself so
 * that this pointer stays valid. Showing, accepting and declining are each logged as telemetry
 * events.
 */
#include "QXMTX_Records.h"

#include <nlohmann/json.hpp>

#include "QXMTX_Globals.h"
#include "QXMTX_Main.h"
#include "QXMTX_Util.h"

using nlohmann::json;
using vdl::sal::app::iPhone::CAlertView;

namespace {

using qxmtx::ArchivedText;

enum : int32_t {
    EVENT_MESSAGE_SHOWN = 30019,
    EVENT_MESSAGE_DECLINED = 30020,
    EVENT_MESSAGE_ACCEPTED = 30021,
    KEY_TYPE_MESSAGE_ID = 18
};

// The id travels as decimal text under the first key, and the second key is left unused with 0 and
// null.
void LogMessageEvent(int32_t eventType, int32_t messageId) {
    const std::string value = qxmtx::DecimalText(messageId);
    const time_t now = static_cast<time_t>(qxmtx::WallClockNow());
    MTX_LogQXServer(eventType, KEY_TYPE_MESSAGE_ID, value.c_str(), 0, nullptr, &now);
}

}  // namespace

void QXMTX_Banner::Encode(json& archive) const {
    archive = json::object();
    archive["m_iBannerId"] = qxmtx::DecimalText(m_iBannerId);
    archive["m_Title"] = qxmtx::TextOrNull(m_Title);
    archive["m_URL"] = qxmtx::TextOrNull(m_URL);
    // Image bytes go in as Base64 because JSON strings must hold UTF-8 text. An empty image
    // becomes null.
    archive["m_ImgData"] = m_ImgData.empty() ? json(nullptr) : json(qxmtx::Base64Encode(m_ImgData));
    archive["m_Type"] = qxmtx::TextOrNull(m_Type);
}

// Reads the keys that Encode writes, so a key renamed in one must be renamed in the other. The
// image text is decoded from Base64 back to bytes.
QXMTX_Banner QXMTX_Banner::Decode(const json& archive) {
    QXMTX_Banner banner;
    banner.m_iBannerId = qxmtx::JsonInt(archive, "m_iBannerId", 0);
    banner.m_Title = ArchivedText(archive, "m_Title");
    banner.m_URL = ArchivedText(archive, "m_URL");
    banner.m_ImgData = qxmtx::Base64Decode(ArchivedText(archive, "m_ImgData"));
    banner.m_Type = ArchivedText(archive, "m_Type");
    return banner;
}

// The keys here have no "m_" prefix, unlike the banner's, and Decode depends on these exact names.
void QXMTX_Ticker::Encode(json& archive) const {
    archive = json::object();
    archive["tickerId"] = qxmtx::DecimalText(m_iTickerId);
    archive["title"] = qxmtx::TextOrNull(m_Title);
    archive["url"] = qxmtx::TextOrNull(m_URL);
    archive["message"] = qxmtx::TextOrNull(m_Message);
    archive["type"] = qxmtx::TextOrNull(m_Type);
}

QXMTX_Ticker QXMTX_Ticker::Decode(const json& archive) {
    QXMTX_Ticker ticker;
    ticker.m_iTickerId = qxmtx::JsonInt(archive, "tickerId", 0);
    ticker.m_Title = ArchivedText(archive, "title");
    ticker.m_URL = ArchivedText(archive, "url");
    ticker.m_Message = ArchivedText(archive, "message");
    ticker.m_Type = ArchivedText(archive, "type");
    return ticker;
}

QXMTX_Message::~QXMTX_Message() {
    CAlertView* alert = qxmtx::MessageAlert();
    // The slot may already hold another message's alert, so the delegate is cleared only when it
    // is this object.
    if (alert != nullptr && alert->mDelegate == this) {
        alert->mDelegate = nullptr;
    }
}

void QXMTX_Message::Encode(json& archive) const {
    archive = json::object();
    // Null marks a message without an id, which keeps it distinct from one whose id is 0.
    archive["id"] = hasMessageId ? json(messageId) : json(nullptr);
    archive["title"] = qxmtx::TextOrNull(title);
    archive["message"] = qxmtx::TextOrNull(message);
    archive["url"] = qxmtx::TextOrNull(url);
    archive["but1"] = qxmtx::TextOrNull(but1);
    archive["but2"] = qxmtx::TextOrNull(but2);
    archive["but3"] = qxmtx::TextOrNull(but3);
}

// Anything but a JSON object gives null, so callers must check the result.
std::shared_ptr<QXMTX_Message> QXMTX_Message::Decode(const json& archive) {
    if (!archive.is_object()) {
        return nullptr;
    }
    // The message must be owned by a shared pointer, because show calls shared_from_this.
    auto result = std::make_shared<QXMTX_Message>();
    result->hasMessageId = qxmtx::JsonHas(archive, "id") && !archive["id"].is_null();
    result->messageId = qxmtx::JsonInt(archive, "id", 0);
    result->title = ArchivedText(archive, "title");
    result->message = ArchivedText(archive, "message");
    result->url = ArchivedText(archive, "url");
    result->but1 = ArchivedText(archive, "but1");
    result->but2 = ArchivedText(archive, "but2");
    result->but3 = ArchivedText(archive, "but3");
    return result;
}

void QXMTX_Message::show() {
    LogMessageEvent(EVENT_MESSAGE_SHOWN, messageId);
    // The previous alert is destroyed before the new one is built, so at most one message alert
    // exists.
    qxmtx::gMtx.iamView.reset();
    auto alert = std::make_unique<CAlertView>();
    alert->mTitle = title;
    alert->mMessage = message;
    alert->mButtonTitles.push_back(but1);
    // The second button opens the URL, so it is offered only when both its title and a URL are
    // present.
    if (!url.empty() && !but2.empty()) {
        alert->mButtonTitles.push_back(but2);
    }
    alert->mDelegate = this;
    mSelf = shared_from_this();
    // The slot is filled before Show, so MessageAlert already finds this alert while it is being
    // put on screen.
    qxmtx::gMtx.iamView = std::move(alert);
    qxmtx::gMtx.iamView->Show();
}

void QXMTX_Message::AlertDidDismiss(CAlertView& alert, int buttonIndex) {
    // The alert belongs to this message until here; hold on to ourselves while
    // the delegate drops us from its list.
    std::shared_ptr<QXMTX_Message> keepAlive = std::move(mSelf);
    alert.mDelegate = nullptr;
    // With this flag set the dismissal is not an answer: nothing is logged and the delegate is not
    // told.
    if (qxmtx::gMtx.requiredToShowAlert) {
        return;
    }
    // The choice is made by title, not by index. With but1 "Later", but2 "Open" and a URL, index 1
    // logs 30021 and opens the URL, while index 0 logs 30020.
    const std::string tapped = alert.ButtonTitleAtIndex(buttonIndex);
    if (!but2.empty() && !url.empty() && tapped == but2) {
        LogMessageEvent(EVENT_MESSAGE_ACCEPTED, messageId);
        MTX_OpenURL(url.c_str());
    } else if (!but1.empty() && tapped == but1) {
        LogMessageEvent(EVENT_MESSAGE_DECLINED, messageId);
    }
    if (delegate != nullptr) {
        delegate->messageFinished(*this, false);
    }
}

// Moving the pointer to a local empties mSelf first. If it was the last owner, the message is
// destroyed when the function returns, not while its own member is being changed.
void QXMTX_Message::ReleaseAlert() {
    std::shared_ptr<QXMTX_Message> self = std::move(mSelf);
}

namespace qxmtx {

CAlertView* MessageAlert() { return gMtx.iamView.get(); }

void DismissMessageAlert() {
    if (gMtx.iamView && gMtx.iamView->mOnScreen) {
        // Index 0 is the place of but1, which show adds to every alert.
        gMtx.iamView->DismissWithButtonIndex(0, false);
    }
}

}  // namespace qxmtx
