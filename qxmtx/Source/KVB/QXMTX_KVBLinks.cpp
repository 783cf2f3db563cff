/*
 * Works out the store front's link, event, address and category rules from their arguments alone,
 * keeping no state. A tapped link's query goes through ParseKVBLinkQuery, and KVBLinkRecord picks
 * the event from the result. KVBPageAddress builds the catalogue address, and the two category
 * functions take a touch position to an index and on to a name.
 */
#include "QXMTX_KVBLinks.h"

#include <cmath>
#include <cstdio>

#include "QXMTX_Util.h"

namespace qxmtx {

namespace {

// In bar order: KVBCategoryIndex counts from the left edge into this list, and the bounds in both
// functions match its five entries.
const char* const kCategories[] = {"you", "new", "hot", "all", "soon"};

// A text's truth value: a leading y/Y/t/T or a non-zero leading number.
bool TextTruth(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    if (i < text.size() && (text[i] == 'y' || text[i] == 'Y' || text[i] == 't' || text[i] == 'T')) {
        return true;
    }
    return LeadingInt(text.substr(i)) != 0;
}

}  // namespace

TKVBLinkQuery ParseKVBLinkQuery(const std::string& query) {
    TKVBLinkQuery parsed;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string item = query.substr(start, end - start);
        const size_t equals = item.find('=');
        // "p=5" and "p=" pass, while "p" and "p=5=6" are dropped. When a key is repeated, the last
        // accepted item wins.
        if (equals != std::string::npos && item.find('=', equals + 1) == std::string::npos) {
            const std::string key = item.substr(0, equals);
            const std::string value = item.substr(equals + 1);
            if (key == "p") {
                parsed.productId = value;
            } else if (key == "ft") {
                parsed.featured = TextTruth(value);
            } else if (key == "cat") {
                parsed.category = value;
            } else if (key == "sb") {
                parsed.sidebar = LeadingInt(value);
            }
        }
        start = end + 1;
    }
    return parsed;
}

TKVBLinkRecord KVBLinkRecord(const TKVBLinkQuery& query, const std::string& category) {
    // Featured is tested first, so it wins over a sidebar position: "ft=1&sb=3" gives 30017, while
    // "sb=3" alone gives 30018 with "3" in place of the category.
    if (query.featured) {
        return {30017, 12, query.productId, 13, category};
    }
    if (query.sidebar < 1) {
        return {30002, 12, query.productId, 13, category};
    }
    return {30018, 12, query.productId, 15, std::to_string(query.sidebar)};
}

bool IsKVBOpenableAddress(const std::string& url) { return IsWebLink(url); }

std::string KVBPageAddress(const TKVBPageParams& p) {
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "&width=%.0f&height=%.0f", static_cast<double>(p.width),
                  static_cast<double>(p.height));
    std::string url = p.server + "/w5pane-iphone-gameframe/moregames.jsp?gameid=" + std::to_string(p.gameId) +
                      "&gamelocale=" + EscapeQueryValue(p.language) + "&country=" + EscapeQueryValue(p.country) +
                      "&udid=" + EscapeQueryValue(p.deviceId) + "&sellid=" + std::to_string(p.sellId) + sizes +
                      "&deviceId=" + std::to_string(p.hardwareId);
    if (p.phone) {
        url += "&cat=" + EscapeQueryValue(p.category);
    }
    return url;
}

int KVBCategoryIndex(float x, float screenWidth) {
    const float buttonWidth = screenWidth / 5.0f;
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!(buttonWidth > 0.0f) || !std::isfinite(x) || x < 0.0f) {
        return -1;
    }
    // With a width of 320 a button is 64 wide, so x = 200 gives 3.125 and index 3, "all", while x
    // = 320 gives 5 and so -1. The range is checked before the cast because converting a float
    // that does not fit an int is undefined.
    const float index = std::trunc(x / buttonWidth);
    return (index >= 0.0f && index <= 4.0f) ? static_cast<int>(index) : -1;
}

const char* KVBCategoryName(int index) { return (index >= 0 && index < 5) ? kCategories[index] : ""; }

}  // namespace qxmtx
