// The store front's pure rules: the catalogue address, the query of a tapped
// link and the event it records, and the category under a touch of the bar.
#pragma once

#include <cstdint>
#include <string>

namespace qxmtx {

struct TKVBLinkQuery {
    std::string productId;  // "p"
    bool featured = false;  // "ft", as a text's truth value
    std::string category;   // "cat"
    int32_t sidebar = 0;    // "sb"
};

// Items of exactly two parts set the fields; others are ignored.
TKVBLinkQuery ParseKVBLinkQuery(const std::string& query);

struct TKVBLinkRecord {
    int32_t event;
    int32_t keyType1;
    std::string value1;
    int32_t keyType2;
    std::string value2;
};

// The event of a tapped link: 30017 featured, 30002 sidebar below 1, else
// 30018 with the position. The category is the one passed (the bar's on a
// phone, the query's otherwise).
TKVBLinkRecord KVBLinkRecord(const TKVBLinkQuery& query, const std::string& category);

// Links are opened outside only for http and https.
bool IsKVBOpenableAddress(const std::string& url);

struct TKVBPageParams {
    std::string server;
    int32_t gameId = 0;
    std::string language;
    std::string country;
    std::string deviceId;
    int32_t sellId = 0;
    float width = 0;
    float height = 0;
    int32_t hardwareId = 0;
    bool phone = true;
    std::string category;  // appended on phones only
};

// Every text value is escaped into the query.
std::string KVBPageAddress(const TKVBPageParams& params);

// The category bar: index x / (W / 5) truncated; -1 outside 0..4.
int KVBCategoryIndex(float x, float screenWidth);
const char* KVBCategoryName(int index);

}  // namespace qxmtx
