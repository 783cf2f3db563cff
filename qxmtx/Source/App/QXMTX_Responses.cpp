// Answers of the back end: identifiers, telemetry switches, news records and
// the events the game receives.
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_MMTracking.h"
#include "QXMTX_Module.h"
#include "QXMTX_StoreFront.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"

using nlohmann::json;

namespace qxmtx {

namespace {

// The text lives only until the call returns, so a receiver that wants to keep the code has to
// copy it.
void SendCode(MTX_EventID event, int32_t requestId, int32_t code) {
    const std::string text = DecimalText(code);
    MTX_Events_Send(event, requestId, text.c_str());
}

void SendText(MTX_EventID event, int32_t requestId, const std::string& text) {
    MTX_Events_Send(event, requestId, text.c_str());
}

// Codes from -9999 to -1 are general failures; -10000 or less the request's
// own failure event.
void SendFailure(MTX_EventID ownEvent, int32_t requestId, int32_t code) {
    // The border belongs to the request: -10000 sends ownEvent, -9999 the general failure. Callers
    // come here only with negative codes; 0 or more would also end in the general branch.
    if (code <= -10000) {
        SendCode(ownEvent, requestId, code);
    } else {
        SendCode(MTX_EVENT_GENERAL_FAILURE, requestId, code);
    }
}

// Queues the state under the answer's request id; a call's id passes on to it.
void QueueFollowUp(int32_t state, int32_t requestId) {
    QXMTX_Controller& controller = *gMtx.controller;
    // idHandedOn takes the same flag as the queued state, so the id counts as passed on only when
    // the current call owned it.
    controller.addState(state, requestId, controller.currentOwnsId);
    controller.idHandedOn = controller.currentOwnsId;
}

struct TButtonTexts {
    const char* language;
    const char* accept;
    const char* decline;
    const char* cancel;
};

// Texts outside ASCII are spelled as UTF-8 bytes to stay independent of the source file's
// encoding. A hex escape swallows all hex digits after it, so a text with a digit or a letter from
// a to f right behind an escape has to be split into two literals.
const TButtonTexts kButtonTexts[] = {
    {"fr", "Oui", "Non, merci", "ANNULER"},
    {"it", "S\xC3\xAC", "No, grazie", "ANNULLA"},
    {"de", "Ja", "Nein, danke", "ABBRECHEN"},
    {"es", "S\xC3\xAD", "No, gracias", "CANCELAR"},
    {"ko", "\xEC\x98\x88", "\xEC\x95\x84\xEB\x8B\x88\xEC\x9A\x94", "\xEC\xB7\xA8\xEC\x86\x8C"},
    {"zh", "\xE6\x98\xAF", "\xE5\x90\xA6,\xE8\xB0\xA2\xE8\xB0\xA2", "\xE5\x8F\x96\xE6\xB6\x88"},
    {"ja", "\xE3\x81\xAF\xE3\x81\x84", "\xE3\x81\x84\xE3\x81\x84\xE3\x81\x88",
     "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB"},
};

// The match is exact: "fr" finds its row, while "fr-FR" or an unlisted language gets the English
// texts. The result refers to static data and stays valid after the call.
const TButtonTexts& ButtonTexts(const std::string& language) {
    static const TButtonTexts kDefault = {"", "YES", "No, Thanks", "Cancel"};
    for (const TButtonTexts& texts : kButtonTexts) {
        if (language == texts.language) {
            return texts;
        }
    }
    return kDefault;
}

void ApplyDirectory(const json& answer) {
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    // Fields missing from the answer fall back to 0, so a directory answer replaces the whole set
    // of ids instead of merging with the earlier one.
    user.m_iHWID = JsonInt(answer, "hwId", 0);
    user.m_iKVBId = JsonInt(answer, "KVBId", 0);
    user.m_iAppSellId = JsonInt(answer, "sellId", 0);
    user.m_iAppProdId = JsonInt(answer, "productId", 0);
    user.m_BundleId = JsonText(answer, "bundleId");
    if (JsonHas(answer, "serverData") && answer["serverData"].is_array()) {
        static const char* const kKeys[][2] = {{"solvane.m2u", "m2u"},
                                               {"solvane.user", "user"},
                                               {"solvane.product", "product"},
                                               {"solvane.tracking", "tracking"}};
        // Pairs with kKeys by position: slot i receives the address named in row i. Another
        // service needs an entry in both arrays and a higher loop limit.
        std::string* const addresses[] = {&gMtx.m2uServer, &gMtx.userServer, &gMtx.productServer,
                                          &gMtx.trackingServer};
        for (const json& entry : answer["serverData"]) {
            const std::string key = JsonText(entry, "key");
            const std::string value = JsonText(entry, "value");
            if (key.empty() || value.empty()) {
                continue;
            }
            for (size_t i = 0; i < 4; ++i) {
                if (key != kKeys[i][0]) {
                    continue;
                }
                // A refused address leaves the earlier one in force, and the remaining entries are
                // still read.
                if (ServiceAddressAllowed(value)) {
                    *addresses[i] = value;
                } else {
                    WarningLog("Warning!!!!!! Refused %s address %s: plain HTTP outside development",
                               kKeys[i][1], UrlForLog(value).c_str());
                }
            }
        }
    }
    QXMTX_Controller& controller = *gMtx.controller;
    // These steps take no ids or addresses as arguments, so the user record and the server
    // addresses have to be updated first; otherwise the waiting requests would be rewritten with
    // old values.
    controller.removeHWIDReqInQ();
    controller.replaceHWIdInPendingRequests();
    controller.replaceAppSellIdInPendingRequests();
    UpdateServerURLsInPendingRequests();
    DebugLog("Get IDS: HW Id: %d, KVB Id: %d, App Sell Id: %d, Prod Id: %d", user.m_iHWID, user.m_iKVBId,
             user.m_iAppSellId, user.m_iAppProdId);
}

// Stamps the update time even if all fields are missing. The callback comes here only after a
// successful answer, so a failed request leaves the time alone.
QXMTX_Banner GetBannerObj(const json& answer) {
    QXMTX_Banner banner;
    banner.m_iBannerId = JsonInt(answer, "bannerId", 0);
    banner.m_Title = JsonText(answer, "title");
    banner.m_URL = JsonText(answer, "url");
    banner.m_Type = JsonText(answer, "type");
    banner.m_ImgData = Base64Decode(JsonText(answer, "image"));
    gMtx.bannersUpdatedTime = MonotonicNow();
    return banner;
}

QXMTX_TickerList GetTickerList(const json& answer) {
    QXMTX_TickerList tickers;
    // A missing or malformed "tickers" gives an empty list, which still counts as an update and
    // moves the time.
    if (JsonHas(answer, "tickers") && answer["tickers"].is_array()) {
        for (const json& item : answer["tickers"]) {
            QXMTX_Ticker ticker;
            ticker.m_iTickerId = JsonInt(item, "tickerId", 0);
            ticker.m_Title = JsonText(item, "title");
            ticker.m_URL = JsonText(item, "url");
            ticker.m_Type = JsonText(item, "type");
            ticker.m_Message = JsonText(item, "message");
            tickers.push_back(std::move(ticker));
        }
    }
    gMtx.tickersUpdatedTime = MonotonicNow();
    return tickers;
}

void FillFeedItems(const json& answer, int32_t requestId) {
    QXMTX_NewsFeedList items;
    if (JsonHas(answer, "newsFeed") && answer["newsFeed"].is_array()) {
        for (const json& item : answer["newsFeed"]) {
            QXMTX_NewsFeed feed;
            feed.newsFeedId = JsonInt(item, "newsFeedId", 0);
            feed.owner = JsonInt(item, "owner", 0);
            feed.actor = JsonInt(item, "actor", 0);
            feed.actionLink = JsonText(item, "actionLink");
            feed.categoryLabel = JsonText(item, "categoryLabel");
            // The date may be a number or text. A number loses its fraction, so 1300000000.9
            // becomes 1300000000; the range test precedes the cast because converting a double
            // that does not fit is undefined in C++.
            if (JsonHas(item, "createdDate") && item["createdDate"].is_number()) {
                const double seconds = item["createdDate"].get<double>();
                // Out-of-range dates read as 0 rather than overflowing.
                feed.createdDate = std::fabs(seconds) < 1e15 ? static_cast<time_t>(seconds) : 0;
            } else {
                feed.createdDate = static_cast<time_t>(LeadingInt(JsonText(item, "createdDate")));
            }
            feed.imageURL = JsonText(item, "imageUrl");
            feed.message = JsonText(item, "message");
            feed.metadata = JsonText(item, "metadata");
            items.push_back(std::move(feed));
        }
    }
    // An empty feed is a success with its own event, so a receiver of MTX_EVENT_NEWS_FEEDS gets at
    // least one item. The list is local and its address good only during the call.
    if (items.empty()) {
        MTX_Events_Send(MTX_EVENT_NEWS_FEEDS_EMPTY, requestId, nullptr);
    } else {
        MTX_Events_Send(MTX_EVENT_NEWS_FEEDS, requestId, &items);
    }
}

std::shared_ptr<QXMTX_Message> BuildMessage(const json& answer) {
    auto message = std::make_shared<QXMTX_Message>();
    // Keeps a missing id apart from a real id of 0, since messageId is 0 in both cases.
    message->hasMessageId = JsonHas(answer, "messageId");
    message->messageId = JsonInt(answer, "messageId", 0);
    message->title = JsonText(answer, "title");
    message->message = JsonText(answer, "message");
    message->url = JsonText(answer, "url");
    const TButtonTexts& texts = ButtonTexts(CheckMTXUserInfo().m_LangCode);
    // The link decides the buttons: with one, "de" gives but1 "Nein, danke" and but2 "Ja"; without
    // one there is only but1 "ABBRECHEN".
    if (!message->url.empty()) {
        message->but1 = texts.decline;
        message->but2 = texts.accept;
    } else {
        message->but1 = texts.cancel;
        message->but2.clear();
    }
    return message;
}

void ShowHeldMessagesUnlessVisible() {
    const auto* alert = MessageAlert();
    if (alert == nullptr || !alert->mOnScreen) {
        CheckMTXUserInfo().showMessages();
    }
}

}  // namespace

// Turns an answer, by its state, into stored data, queued requests and events for the game.
// itemIdentifier may be null and serves only assets; moduleId and moduleState serve only
// MTX_STATE_MODULE.
void NetworkHandler_CallBack(int32_t state, const std::string& text, int32_t requestId, int32_t moduleId,
                             int32_t moduleState, const std::string* itemIdentifier) {
    json answer = ParseJson(text);
    const bool isJson = !answer.is_discarded();
    // Anything but a JSON object becomes an empty object, so the lookups below fall back on their
    // defaults; a missing result code then reads as 0, which is success. isJson keeps the
    // difference for the module case.
    if (!isJson || !answer.is_object()) {
        answer = json::object();
    }
    const int32_t code = JsonInt(answer, "resultCode", 0);
    const bool success = code >= 0;
    DebugLog("Response Received: state %d, Result Code: %d", state, code);
    QXMTX_Controller& controller = *gMtx.controller;
    QXMTX_UserInfo& user = CheckMTXUserInfo();

    switch (state) {
        case MTX_STATE_POST_EVENTS: {
            // Taken and cleared before an event goes out, so a forced post started from the
            // event's handler is not wiped. An unforced post ends without an event.
            const bool forced = gMtx.forcePosting;
            gMtx.forcePosting = false;
            if (success) {
                // Rows leave the store only after a successful answer; after a failure they stay
                // for a later batch.
                if (controller.currentPostedRows != nullptr) {
                    controller.store.DeleteRows(*controller.currentPostedRows);
                }
                if (forced) {
                    MTX_Events_Send(MTX_EVENT_POST_DONE, requestId, nullptr);
                }
            } else if (forced) {
                SendCode(MTX_EVENT_POST_FAILED, requestId, code);
            }
            break;
        }
        case MTX_STATE_USER_ID:
            if (success) {
                // The old id tells a first id from a refreshed one: waiting requests are
                // rewritten, and the id event sent, only when there was none before.
                const int32_t oldId = user.m_iQXUID;
                user.m_iQXUID = JsonInt(answer, "uid", 0);
                if (oldId <= 0) {
                    controller.replaceQXUIdInPendingRequests();
                }
                const int32_t returnState = controller.iReturnState;
                // A return state means the id was fetched for another request: with
                // MTX_STATE_BANNER, the banner request is queued under the same request id and no
                // id event is sent. MTX_STATE_DIRECTOR needs no follow-up, as the directory answer
                // was already handled when it asked for the id.
                if (returnState != 0) {
                    if (returnState != MTX_STATE_DIRECTOR) {
                        controller.iReturnState = 0;
                        QueueFollowUp(returnState, requestId);
                    }
                } else if (oldId <= 0) {
                    SendCode(MTX_EVENT_USER_ID, requestId, user.m_iQXUID);
                }
                DebugLog("QX User ID: %d", user.m_iQXUID);
            } else if (controller.iReturnState == MTX_STATE_BANNER) {
                SendCode(MTX_EVENT_BANNER_FAILED, requestId, code);
            } else if (controller.iReturnState == MTX_STATE_TICKERS) {
                SendCode(MTX_EVENT_TICKERS_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_ANON_USER_ID:
            if (success) {
                user.m_iAnonQXUID = JsonInt(answer, "uid", 0);
                SendCode(MTX_EVENT_ANON_USER_ID, requestId, user.m_iAnonQXUID);
            } else if (controller.iReturnState == 0) {
                if (code <= -10000) {
                    SendCode(MTX_EVENT_ANON_USER_ID_FAILED, requestId, user.m_iAnonQXUID);
                } else {
                    SendCode(MTX_EVENT_GENERAL_FAILURE, requestId, code);
                }
            }
            break;
        case MTX_STATE_DIRECTOR:
            if (success) {
                // Comes first because the login and the id update below read the fields it writes.
                ApplyDirectory(answer);
                MTXKVB_SendLogin(user.m_iKVBId);
                if (gMtx.showingMoreGames) {
                    MTXKVB_UpdateIds(user.m_iHWID, user.m_iAppProdId, user.m_iAppSellId, user.m_AppVersion.c_str(),
                                     user.m_iKVBId);
                }
                DebugLog("QX Mobile User Id: %d", user.m_iQXUID);
                if (user.m_iQXUID < 1 && !controller.isUIDReqInQ()) {
                    // The return state is set only while the request is added, so requests queued
                    // later do not pick it up.
                    controller.iReturnState = MTX_STATE_DIRECTOR;
                    controller.addState(MTX_STATE_USER_ID, requestId, false);
                    controller.iReturnState = 0;
                }
                const std::string goalId = JsonText(answer, "millennialId");
                DebugLog("Millennial Goal Id: %s", goalId.c_str());
                if (!goalId.empty()) {
                    QXMTX_MMTracking::startConversionTrackerWithGoalId(goalId);
                }
            } else if (code == -70002) {
                SendCode(MTX_EVENT_DIRECTOR_REFUSED, requestId, code);
            }
            break;
        case MTX_STATE_SELL_ID_STATUS:
            if (success) {
                user.m_bAppLoggingDisabled = JsonInt(answer, "appDisabled", 0) != 0;
                // The list is replaced, not extended, so an answer without "eventsDisabled" lifts
                // the earlier blocks that AllowEvent applies. An entry may be 30043 or "30043";
                // items of other kinds are passed over.
                user.m_DisabledEvents.clear();
                if (JsonHas(answer, "eventsDisabled") && answer["eventsDisabled"].is_array()) {
                    for (const json& item : answer["eventsDisabled"]) {
                        if (item.is_number()) {
                            user.m_DisabledEvents.push_back(SaturatedInt(item.get<double>()));
                        } else if (item.is_string()) {
                            user.m_DisabledEvents.push_back(LeadingInt(item.get<std::string>()));
                        }
                    }
                }
                DebugLog("Received Sell ID Status; Logging Disabled: %d, Disabled Events: %zu",
                         user.m_bAppLoggingDisabled ? 1 : 0, user.m_DisabledEvents.size());
            }
            break;
        case MTX_STATE_SELL_ID:
            if (success) {
                SendCode(MTX_EVENT_SELL_ID, requestId, user.m_iAppSellId);
            } else {
                SendCode(MTX_EVENT_SELL_ID_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_ASSET: {
            QXMTX_AssetEvent data;
            if (success) {
                // Content that arrives with no asset download under way is dropped without an
                // event; a failure is reported either way.
                if (gMtx.downloadingAsset) {
                    data.content = Base64Decode(JsonText(answer, "binaryPack"));
                    data.hasContent = true;
                    if (itemIdentifier != nullptr) {
                        data.itemIdentifier = *itemIdentifier;
                        data.hasItemIdentifier = true;
                    }
                    MTX_Events_Send(MTX_EVENT_ASSET_CONTENT, requestId, &data);
                }
            } else {
                data.resultCode = DecimalText(code);
                MTX_Events_Send(MTX_EVENT_ASSET_FAILED, requestId, &data);
            }
            break;
        }
        case MTX_STATE_NEWS_FEEDS:
            if (success) {
                FillFeedItems(answer, requestId);
            } else {
                SendFailure(MTX_EVENT_NEWS_FEEDS_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_POST_STORY:
            if (success) {
                MTX_Events_Send(MTX_EVENT_STORY_POSTED, requestId, nullptr);
            } else {
                SendFailure(MTX_EVENT_STORY_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_PRODUCT_OWNED:
            if (success) {
                SendText(MTX_EVENT_APP_INSTALLED, requestId, JsonInt(answer, "purchased", 0) != 0 ? "1" : "0");
            } else {
                SendFailure(MTX_EVENT_APP_INSTALLED_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_BANNER:
            if (success) {
                // gMtx owns the banner, so the event's pointer stays good until the next banner
                // answer replaces it. A failure keeps the old banner and forgets only the
                // language.
                gMtx.mainBanner = std::make_unique<QXMTX_Banner>(GetBannerObj(answer));
                MTX_Events_Send(MTX_EVENT_BANNER, requestId, gMtx.mainBanner.get());
            } else {
                gMtx.hasBannerLang = false;
                gMtx.bannerLangCode.clear();
                SendCode(MTX_EVENT_BANNER_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_TICKERS:
            if (success) {
                gMtx.tickersList = std::make_unique<QXMTX_TickerList>(GetTickerList(answer));
                MTX_Events_Send(MTX_EVENT_TICKERS, requestId, gMtx.tickersList.get());
            } else {
                gMtx.hasTickersLang = false;
                gMtx.tickersLangCode.clear();
                SendCode(MTX_EVENT_TICKERS_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_MESSAGE:
            if (success) {
                const bool hasFields = !answer.empty();
                std::shared_ptr<QXMTX_Message> message = BuildMessage(answer);
                // Added first, because showMessages gets no message and works from what the user
                // record holds.
                user.addMessage(message);
                if (!gMtx.iamToShow) {
                    // The local shared pointer keeps the message alive during the call; an answer
                    // without fields sends null.
                    MTX_Events_Send(MTX_EVENT_MESSAGE, requestId, hasFields ? message.get() : nullptr);
                } else {
                    ShowHeldMessagesUnlessVisible();
                }
            } else {
                SendCode(MTX_EVENT_MESSAGE_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_SOCIAL:
            if (success) {
                SendText(MTX_EVENT_SOCIAL_ENABLED, requestId, JsonInt(answer, "enabled", 0) != 0 ? "1" : "0");
            } else {
                SendFailure(MTX_EVENT_SOCIAL_ENABLED_FAILED, requestId, code);
            }
            break;
        case MTX_STATE_MODULE: {
            // Bit 0x10000 marks a module's id and the low 16 bits are its index: 0x10002 is module
            // 2, a plain 2 is ignored. Masking also keeps the index from being negative.
            const int32_t index = moduleId & 0xFFFF;
            if ((moduleId & 0x10000) != 0 && index < static_cast<int32_t>(gMtx.modules.size()) &&
                gMtx.modules[index] != nullptr) {
                // Parsed afresh because answer has lost whatever was not an object, such as an
                // array. Other text is wrapped: "OK" becomes data "OK" with dataSize 2. The result
                // code is not consulted, so modules also see failures.
                json data = isJson ? ParseJson(text) : json::object();
                if (!isJson) {
                    data["data"] = text;
                    data["dataSize"] = text.size();
                }
                gMtx.modules[index]->HandleAnswer(requestId, moduleState, data);
            }
            break;
        }
        default:
            break;
    }
}

// The bytes come as they are, without Base64 or JSON. Empty data counts as a failure, and with no
// code to report the event carries null.
void NetworkHandler_DownloadCallBack(int32_t state, const std::string& data, int32_t requestId, int32_t moduleId,
                                     int32_t moduleState, const std::string* itemIdentifier) {
    if (!data.empty()) {
        if (gMtx.downloadingAsset) {
            QXMTX_AssetEvent event;
            event.content = data;
            event.hasContent = true;
            if (itemIdentifier != nullptr) {
                event.itemIdentifier = *itemIdentifier;
                event.hasItemIdentifier = true;
            }
            MTX_Events_Send(MTX_EVENT_ASSET_CONTENT, requestId, &event);
        }
    } else {
        MTX_Events_Send(MTX_EVENT_GENERAL_FAILURE, requestId, nullptr);
    }
    DebugLog("End of Download Item CallBack");
}

void NetworkHandler_ErrorCallBack(int32_t state, int32_t requestId, int32_t moduleId, int32_t moduleState) {
    QXMTX_Controller& controller = *gMtx.controller;
    switch (state) {
        case MTX_STATE_POST_EVENTS:
            // A forced post gets an answer even here; a scheduled one fails quietly.
            if (gMtx.forcePosting) {
                gMtx.forcePosting = false;
                MTX_Events_Send(MTX_EVENT_GENERAL_FAILURE, requestId, nullptr);
            }
            break;
        case MTX_STATE_USER_ID:
        case MTX_STATE_DIRECTOR: {
            const int32_t returnState = controller.iReturnState;
            // An event goes out when a banner or tickers request waits for these ids, or when the
            // user id was asked for on its own; a failed directory request with no such request
            // waiting is silent.
            if (returnState == MTX_STATE_BANNER || returnState == MTX_STATE_TICKERS ||
                (state == MTX_STATE_USER_ID && returnState == 0)) {
                MTX_Events_Send(MTX_EVENT_GENERAL_FAILURE, requestId, nullptr);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace qxmtx
