// Service addresses per server environment and the request of every
// controller state.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Module.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"

using nlohmann::json;

namespace qxmtx {

namespace {

const char kPlaceholder[] = "http://<not-specified>";
const char kAssetPath[] = "/plixasset/gameasset/";
const char kSdkVersion[] = "3.6.0";
const char kSdkConfig[] = "Min";

bool IsDevelopmentEnvironment(const std::string& environment) {
    return environment == "test" || environment == "dev" || environment == "int";
}

// The host of an address, without port or user information.
std::string AddressHost(const std::string& address) {
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos) {
        return std::string();
    }
    size_t start = scheme + 3;
    size_t end = address.find_first_of("/?#", start);
    if (end == std::string::npos) {
        end = address.size();
    }
    std::string authority = address.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    if (!authority.empty() && authority[0] == '[') {
        return authority.substr(0, authority.find(']') + 1);
    }
    return authority.substr(0, authority.find(':'));
}

// "localhost", "[::1]" or a dotted IPv4 literal in 127.0.0.0/8: a name that
// merely starts like one ("127.0.0.1.example.test") is resolved elsewhere.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// host[:port] from a setting, with the environment's port when none is given.
std::string WithPort(const std::string& host, const char* port) {
    if (host.find(':') != std::string::npos || port == nullptr) {
        return host;
    }
    return host + ":" + port;
}

std::string SettingText(const char* key) {
    const char* value = BundleText(key);
    return value == nullptr ? std::string() : std::string(value);
}

std::string& ServiceAddress(const std::string& service) {
    TMtxGlobals& g = gMtx;
    if (service == "m2u") return g.m2uServer;
    if (service == "user") return g.userServer;
    if (service == "product") return g.productServer;
    if (service == "tracking") return g.trackingServer;
    if (service == "director") return g.directorServer;
    if (service == "akamai") return g.akamaiAddr;
    return g.briskoServerAddr;
}

// Joins the items of a ","-separated text, leaving out "0" items when asked
// and any item the text built so far already contains.
std::string JoinDistinct(const std::string& list, bool dropZero) {
    std::string joined;
    size_t start = 0;
    bool first = true;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        if (dropZero && item == "0") {
            continue;
        }
        if (first) {
            joined = EscapeQueryValue(item);
            first = false;
        } else if (joined.find(EscapeQueryValue(item)) == std::string::npos) {
            joined += "," + EscapeQueryValue(item);
        }
        if (end == list.size()) {
            break;
        }
    }
    return joined;
}

std::string PrefixHw(const QXMTX_UserInfo& user, const char* apiVersion) {
    return "hwId=" + DecimalText(user.m_iHWID) + "&apiVer=" + apiVersion;
}

std::string PrefixProduct(const QXMTX_UserInfo& user, const std::string& apiVersion) {
    return "hwId=" + DecimalText(user.m_iHWID) + "&apiVer=" + EscapeQueryValue(apiVersion) +
           "&productId=" + DecimalText(user.m_iAppProdId) + "&sellId=" + DecimalText(user.m_iAppSellId);
}

std::string PushTokenText(const std::string& description) {
    std::string token;
    for (char c : description) {
        if (c != ' ' && c != '<' && c != '>') {
            token += c;
        }
    }
    return token;
}

}  // namespace

std::string GetDefaultServerAddress(const std::string& environment, const std::string& service) {
    if (service == "director") {
        const std::string host = SettingText("MTXDirectorHost");
        if (environment == "test" || environment == "dev") {
            return "http://" + WithPort(host, "8079");
        }
        if (environment == "int") {
            return "http://" + WithPort(host, "8081");
        }
        return "https://" + host;
    }
    if (service == "akamai") {
        // Assets come over HTTPS outside the development environments.
        const std::string host = SettingText("MTXAssetHost");
        return (IsDevelopmentEnvironment(environment) ? "http://" : "https://") + host + kAssetPath;
    }
    return kPlaceholder;
}

void SetDefaultServerAddresses() {
    for (const char* service : {"m2u", "user", "product", "tracking", "director", "akamai", "brisko"}) {
        ServiceAddress(service) = GetDefaultServerAddress(gMtx.serverEnvironment, service);
    }
}

bool ServiceAddressAllowed(const std::string& address) {
    if (address.rfind("https://", 0) == 0) {
        return !AddressHost(address).empty();
    }
    if (address.rfind("http://", 0) != 0) {
        return false;
    }
    return IsDevelopmentEnvironment(gMtx.serverEnvironment) || IsLoopbackHost(AddressHost(address));
}

void UpdateServerURLsInPendingRequests() {
    static const char* const kServices[][2] = {{"m2u", "/m2u/"},           {"user", "/user/"},
                                               {"product", "/product/"},   {"tracking", "/tracking/"},
                                               {"director", "/director/"}, {"brisko", "/bk/"}};
    if (!gMtx.controller) {
        return;
    }
    for (const auto& service : kServices) {
        gMtx.controller->replaceServerURLInPendingRequests(
            GetDefaultServerAddress(gMtx.serverEnvironment, service[0]), ServiceAddress(service[0]), service[1]);
    }
}

void PrepareAndQueueRequest(int32_t requestId, bool ownsId) {
    QXMTX_Controller& controller = *gMtx.controller;
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    TMtxGlobals::TRequestParams params = std::move(gMtx.requestParams);
    gMtx.requestParams = TMtxGlobals::TRequestParams();

    if (user.m_AppVersion.empty()) {
        user.m_AppVersion = SettingText("CFBundleVersion");
    }
    std::string excluded;
    for (int32_t id : user.m_ExcludedMessageIds) {
        excluded += (excluded.empty() ? "" : ",") + DecimalText(id);
    }

    QXMTX_RequestRecord record;
    record.currState = controller.iCurrState;
    record.returnState = controller.iReturnState;
    record.requestId = requestId;
    record.ownsId = ownsId;
    const std::string uid = DecimalText(user.m_iQXUID);
    const std::string sellId = DecimalText(user.m_iAppSellId);
    const std::string language = EscapeQueryValue(user.m_LangCode);
    std::string& url = record.url;

    switch (controller.iCurrState) {
        case MTX_STATE_POST_EVENTS:
            record.requestType = "POST";
            url = gMtx.trackingServer + "/tracking/api/core/logEvent";
            record.postData = GetEventsData(&record.postedRows);
            break;
        case MTX_STATE_USER_ID:
        case MTX_STATE_ANON_USER_ID:
            url = gMtx.userServer +
                  (controller.iCurrState == MTX_STATE_USER_ID ? "/user/api/iphone/getUid?"
                                                               : "/user/api/iphone/getAnonUid?") +
                  PrefixHw(user, "1.0.0") + "&udid=" + EscapeQueryValue(UniqueDeviceIdentifier());
            break;
        case MTX_STATE_DIRECTOR:
            url = gMtx.directorServer + "/director/api/iphone/getDirectionByBundle?apiVer=1.1.3&deviceString=" +
                  EscapeQueryValue(HardwareModel()) + "&bundleId=" + EscapeQueryValue(SettingText("CFBundleIdentifier")) +
                  "&sdkVer=" + kSdkVersion + "&sdkCfg=" + kSdkConfig +
                  "&serverEnvironment=" + EscapeQueryValue(gMtx.serverEnvironment) + "&uid=" + uid;
            break;
        case MTX_STATE_SELL_ID_STATUS:
            url = gMtx.trackingServer + "/tracking/api/core/getSellIdStatus?" + PrefixHw(user, "1.0.0") +
                  "&sellId=" + sellId;
            break;
        case MTX_STATE_PUSH_TOKEN:
            url = gMtx.m2uServer + "/m2u/api/iphone/storePushToken?" + PrefixHw(user, "1.0.1") + "&uid=" + uid +
                  "&token=" + EscapeQueryValue(PushTokenText(gMtx.tempDevToken)) + "&language=" + language +
                  "&sellId=" + sellId;
            break;
        case MTX_STATE_SELL_ID:
            break;
        case MTX_STATE_ASSET:
            url = params.fileURL;
            break;
        case MTX_STATE_NEWS_FEEDS:
            url = gMtx.m2uServer + "/m2u/api/core/getUserFeeds?" + PrefixProduct(user, "1.0.1") + "&" + params.params;
            break;
        case MTX_STATE_POST_STORY:
            record.requestType = "POST";
            url = gMtx.m2uServer + "/m2u/api/core/postStory";
            record.postData = params.params;
            break;
        case MTX_STATE_CLEAR_FEEDS:
            record.requestType = "POST";
            url = gMtx.m2uServer + "/m2u/api/core/clearFeeds?" + PrefixProduct(user, "1.0.1") + "&owner=" + uid;
            break;
        case MTX_STATE_PRODUCT_OWNED:
            url = gMtx.trackingServer + "/tracking/api/core/isProductPurchased?" + PrefixHw(user, "1.0.2") + "&" +
                  params.params;
            break;
        case MTX_STATE_BANNER:
            url = gMtx.m2uServer + "/m2u/api/core/getBanner?" + PrefixHw(user, "1.0.1") + "&uid=" + uid +
                  "&sellId=" + sellId + "&language=" + EscapeQueryValue(gMtx.bannerRequestLang) +
                  "&type=" + DecimalText(gMtx.bannerType);
            break;
        case MTX_STATE_TICKERS:
            url = gMtx.m2uServer + "/m2u/api/core/getTickers?" + PrefixHw(user, "1.0.1") + "&uid=" + uid +
                  "&sellId=" + sellId + "&language=" + EscapeQueryValue(gMtx.tickersRequestLang) +
                  "&type=" + DecimalText(gMtx.tickerType) +
                  "&maxTickers=" + DecimalText(gMtx.maxTickers);
            break;
        case MTX_STATE_MESSAGE:
            url = gMtx.m2uServer + "/m2u/api/core/getMessage?" + PrefixHw(user, "1.0.1") + "&uid=" + uid +
                  "&sellId=" + sellId + "&language=" + EscapeQueryValue(gMtx.messageRequestLang) +
                  "&type=" + DecimalText(gMtx.messageType) +
                  "&excludeIds=" + excluded;
            break;
        case MTX_STATE_SOCIAL:
            url = gMtx.userServer + "/user/api/core/isFacebookEnabled?" + PrefixHw(user, "1.0.0") +
                  "&&productId=" + DecimalText(user.m_iAppProdId) + "&sellId=" + sellId + "&uid=" + uid;
            break;
        case MTX_STATE_MODULE: {
            const int32_t index = params.moduleId & 0xFFFF;
            if (index >= static_cast<int32_t>(gMtx.modules.size()) || gMtx.modules[index] == nullptr) {
                return;
            }
            const json paramDict = ParseJson(params.paramDictJson);
            const json description =
                gMtx.modules[index]->BuildRequest(params.moduleState, paramDict.is_discarded() ? json::object() : paramDict);
            if (JsonHas(description, "requestHeaders") && description["requestHeaders"].is_object()) {
                for (const auto& header : description["requestHeaders"].items()) {
                    record.requestHeaders.emplace_back(header.key(), JsonText(description["requestHeaders"],
                                                                              header.key().c_str()));
                }
            }
            std::string base = JsonText(description, "server");
            if (base.empty()) {
                base = gMtx.directorServer;
            }
            const std::string apiVersion = JsonText(description, "apiVersion");
            const std::string first =
                JsonHas(description, "initParams") ? JsonText(description, "initParams") : PrefixProduct(user, apiVersion);
            const std::string extra = JsonText(description, "params");
            url = base + JsonText(description, "apiCall");
            bool hasQuery = false;
            if (!first.empty()) {
                url += "?" + first;
                hasQuery = true;
            }
            if (!extra.empty()) {
                url += (hasQuery ? "&" : "?") + extra;
            }
            if (JsonHas(description, "postdict") && description["postdict"].is_object()) {
                json body = description["postdict"];
                body["hwId"] = user.m_iHWID;
                body["clientApiVersion"] = apiVersion;
                record.postData = DumpJson(body);
            }
            const std::string method = JsonText(description, "requestType");
            record.requestType = method.empty() ? "GET" : method;
            record.moduleId = params.moduleId;
            record.moduleState = params.moduleState;
            break;
        }
        default:
            DebugLog("State Not Found: %d", controller.iCurrState);
            return;
    }
    if (user.m_iAppSellId > 0) {
        record.requestHeaders.emplace_back("QX-SELL-ID", sellId);
    }
    record.requestHeaders.emplace_back("Content-Type", "application/json");
    record.itemIdentifier = params.itemIdentifier;
    record.hasItemIdentifier = params.hasItemIdentifier;
    controller.requestsQ.push_back(std::move(record));
}

// Parameter builders of the MTX_ calls.
std::string BuildUserFeedsParams(const char* owners, const char* categories, bool includeGlobal, const char* locale,
                                 int32_t page, int32_t pageSize, const time_t* date) {
    std::string params = "owners=" + JoinDistinct(owners ? owners : "", true) +
                         "&categories=" + JoinDistinct(categories ? categories : "", false) +
                         "&includeGlobal=" + (includeGlobal ? "true" : "false") +
                         "&locale=" + EscapeQueryValue(locale ? locale : "") + "&page=" + DecimalText(page) +
                         "&pageSize=" + DecimalText(pageSize);
    if (date != nullptr) {
        params += "&lastUpdatedTime=" + UtcText(static_cast<int64_t>(*date));
    }
    return params;
}

std::string AssetUrl(const char* identifier) {
    std::string url = gMtx.akamaiAddr;
    if (identifier == nullptr) {
        return url;
    }
    std::string segment;
    bool first = true;
    for (const char* c = identifier;; ++c) {
        if (*c == ':' || *c == 0) {
            url += (first ? "" : "/") + EscapeQueryValue(segment);
            first = false;
            segment.clear();
            if (*c == 0) {
                break;
            }
        } else {
            segment += *c;
        }
    }
    return url;
}

}  // namespace qxmtx
