/*
 * Builds display text from a printf-like format whose arguments are queries to other data
 * providers. Creating a query parses its description into a record that holds the format, one
 * parameter per directive and the finished text. Asking for the time stamp polls the nested
 * queries, re-reads the changed ones and rebuilds the text. The string and number reads only
 * return what the last refresh left, so a caller that wants current values must ask for the stamp
 * first.
 */
#include "gui/CFormat.h"

#include <cmath>
#include <cstdio>

#include "gui/CGameDataManager.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"
#include "krt/time/Clock.h"
#include "res/CResLock.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace gui {

namespace {

int32_t StampOf(const CGameDataQuery& query) {
    return query.mProvider != nullptr ? query.mProvider->GetTimeStamp(&query) : 0;
}

}  // namespace

CFormat::TStr CFormat::GetId() const { return Key(gid_format); }

// Adds half a hundredth, then prints the integer part and up to two decimals. 2.5 becomes 2.505,
// so 2 and 50 give "2.50"; 3.0 becomes 3.005, whose hundredths are 0, and prints as "3".
void CFormat::PrintReal(float value, std::string& out) {
    const double shifted = double(value) + 0.005;
    const int32_t whole = SaturateToInt(shifted);
    char text[48];
    int length = std::snprintf(text, sizeof text, "%d", whole);
    // Hundredths only while the integer part was not cut by saturation.
    if (std::fabs(shifted) < 2147483647.0) {
        const int32_t hundredths = SaturateToInt((shifted - double(whole)) * 100.0);
        if (hundredths > 0 && length <= 27) {
            length += std::snprintf(text + length, sizeof text - size_t(length), ".%02d", hundredths % 100);
        }
    }
    out.assign(text, size_t(length));
}

// In the description, element 0 is the provider's id, element 1 the format and the elements from 2
// on the arguments, in the order of the directives. The format is either literal text or an array
// that is itself a query.
void CFormat::CreateQuery(CGameDataQuery* query, res::CResLock description) {
    if (query == nullptr) return;
    TQuery* record = new TQuery();
    const res::CResLock format = description[1];
    if (format.Type() == res::eString || format.Type() == res::eId) {
        record->mFormat = format.AsChar("");
    } else if (format.Type() == res::eArray && mManager != nullptr) {
        mManager->CreateQuery(&record->mFormatQuery, format);
    }
    // A format that comes from a nested query is fetched by this first refresh, so it must run
    // before the text is scanned for directives. There are no parameters yet, so no result is
    // built.
    UpdateQueryStrings(record);
    uint32_t element = 2;
    const std::string& text = record->mFormat;
    // The scan is done once, here. If a nested format changes its text later, the number and kinds
    // of the parameters stay as they were found now.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::unique_ptr<TParameter> parameter(new TParameter());
        const char letter = i + 1 < text.size() ? text[i + 1] : '\0';
        // Kind 1 prints an integer and kind 2 a string. Any other letter, or a "%" at the very
        // end, gives kind 0, a real.
        parameter->mKind = letter == 'd' ? 1u : (letter == 's' ? 2u : 0u);
        const res::CResLock nested = description[element++];
        if (nested.IsOk() && mManager != nullptr) mManager->CreateQuery(&parameter->mQuery, nested);
        // The parameter is stored even when the description has no element for it, so that the
        // n-th directive still matches the n-th parameter when the text is built.
        record->mParameters.push_back(std::move(parameter));
        if (i + 1 < text.size()) ++i;
    }
    UpdateQueryStrings(record);
    // Only this provider knows the type behind the data pointer, so old data is freed only when
    // the query already belongs to it.
    if (query->mProvider == this && query->mData != nullptr) DestroyQuery(query);
    query->mProvider = this;
    query->mData = record;
}

void CFormat::DestroyQuery(CGameDataQuery* query) {
    if (query == nullptr || query->mData == nullptr) return;
    // The nested queries let their providers free their data as they go.
    delete static_cast<TQuery*>(query->mData);
    // Clearing the pointer makes a second call do nothing. The provider field is left for the
    // caller to clear.
    query->mData = nullptr;
}

void CFormat::UpdateQueryStrings(TQuery* query) const {
    bool changed = false;
    const int32_t now = int32_t(krt::time::GetCurrentMili());
    // The flag is read before it is cleared because this pass may set it again. If a source
    // stamped 500 is read at millisecond 500 and changes again within it, the stamp stays 500; the
    // flag makes the next pass read it once more.
    const bool recheck = query->mRecheck;
    query->mRecheck = false;
    // Newer, or as new as the last read when that was in its own millisecond
    // (0: never set).
    auto take = [&](int32_t stamp, int32_t seen) {
        if (stamp != 0 && stamp == now) query->mRecheck = true;
        return stamp > seen || (stamp == seen && recheck);
    };
    if (query->mFormatQuery.mProvider != nullptr) {
        // The stamp is asked before the string because a nested format refreshes its text only
        // when asked for its stamp.
        const int32_t stamp = StampOf(query->mFormatQuery);
        if (take(stamp, query->mFormatStamp)) {
            query->mFormatStamp = stamp;
            const char* text = query->mFormatQuery.mProvider->QueryString(&query->mFormatQuery);
            query->mFormat = text != nullptr ? text : "";
            changed = true;
        }
    }
    if (query->mParameters.empty()) return;
    for (const std::unique_ptr<TParameter>& parameter : query->mParameters) {
        const CGameDataQuery& nested = parameter->mQuery;
        const int32_t stamp = StampOf(nested);
        if (!take(stamp, parameter->mStamp)) continue;
        parameter->mStamp = stamp;
        changed = true;
        if (parameter->mKind == 1) {
            char text[32];
            const int length = std::snprintf(text, sizeof text, "%d", SaturateToInt(nested.mProvider->QueryTReal(&nested)));
            parameter->mText.assign(text, size_t(length));
        } else if (parameter->mKind == 2) {
            const char* text = nested.mProvider->QueryString(&nested);
            parameter->mText = text != nullptr ? text : "";
        } else {
            PrintReal(nested.mProvider->QueryTReal(&nested), parameter->mText);
        }
    }
    if (changed) ExecuteQuery(query);
}

// Copies the format, putting parameter texts in place of directives. "&" stands for a percent
// sign, so "HP %d&" with the text "45" gives "HP 45%". "%%" also gives one sign and uses no
// parameter, which must agree with the scan in CreateQuery.
void CFormat::ExecuteQuery(TQuery* query) const {
    query->mResult.clear();
    size_t next = 0;
    const std::string& text = query->mFormat;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            query->mResult += '%';
        } else if (c != '%') {
            query->mResult += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            query->mResult += '%';
            ++i;
        } else {
            // A format replaced since the scan can hold more directives than there are parameters;
            // the extra ones print nothing.
            if (next < query->mParameters.size()) query->mResult += query->mParameters[next]->mText;
            ++next;
            ++i;  // the directive's letter, or past the end for a final "%"
        }
    }
}

// Refreshes the record, then returns the newest stamp among the format and its parameters, so a
// change in one nested value makes the whole text look newer.
int32_t CFormat::GetTimeStamp(const CGameDataQuery* query) const {
    if (query == nullptr || query->mData == nullptr) return 0;
    TQuery* record = static_cast<TQuery*>(query->mData);
    UpdateQueryStrings(record);
    int32_t stamp = record->mFormatStamp;
    for (const std::unique_ptr<TParameter>& parameter : record->mParameters) {
        if (parameter->mStamp > stamp) stamp = parameter->mStamp;
    }
    return stamp;
}

const char* CFormat::QueryString(const CGameDataQuery* query) const {
    if (query == nullptr || query->mData == nullptr) return "";
    // The pointer is into the record and holds only until the next refresh that rebuilds the text
    // or until the query is destroyed.
    return static_cast<const TQuery*>(query->mData)->mResult.c_str();
}

// The number is parsed back from the finished text and has its precision: 2.504 through "%f"
// prints as "2.50" and returns as 2.5.
float CFormat::QueryTReal(const CGameDataQuery* query) const {
    const char* text = QueryString(query);
    return text[0] != '\0' ? sal::StrToFloat(text) : 0.0f;
}

}  // namespace gui
}  // namespace vdl
