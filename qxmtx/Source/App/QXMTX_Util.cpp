/*
 * Converts between plain text, numbers, JSON, Base64 and URL escapes, and supplies the module's
 * time, random words and log lines. The JSON readers lean on one another: ParseJson yields a
 * discarded value for bad text, JsonHas says no to it, and JsonInt and JsonText then give their
 * fallback instead of throwing. WallClockNow, EntropyWord and DebugLog read the shared gMtx for an
 * installed clock, an installed random source and the debug switch, while the conversions keep no
 * state between calls.
 */
#include "QXMTX_Util.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "QXMTX_Globals.h"
#include "krt/time/Clock.h"

namespace qxmtx {

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64Alphabet: 'a' gives 26 and '/' gives 63. Any other byte gives -1, which
// Base64Decode skips.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// The range is checked in double before the cast, because converting an out-of-range double to
// int32_t is undefined. The cast cuts towards zero, so -1.9 gives -1, while 3e9 stops at
// 2147483647.
int32_t SaturatedInt(double value) {
    // NaN compares false with both limits, so without this test it would reach the cast.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    if (value <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

namespace {

// Each row holds a raw character and its escape; encoding replaces left by right, decoding right
// by left. No raw character is a percent sign, a digit or a letter, so a later row never changes
// an escape that an earlier row wrote.
const char* const kEncodedPairs[][2] = {
    {"$", "%24"}, {"&", "%26"}, {"+", "%2B"}, {",", "%2C"}, {"/", "%2F"}, {":", "%3A"},
    {";", "%3B"}, {"=", "%3D"}, {"?", "%3F"}, {"@", "%40"}, {" ", "%20"}, {"\t", "%09"},
    {"#", "%23"}, {"<", "%3C"}, {">", "%3E"}, {"\"", "%22"}, {"\n", "%0A"}};

// Builds a new text and goes on behind each match, so text just put in is not searched again.
// Letter case is ignored, so %2f matches the row for %2F.
std::string ReplaceAllNoCase(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool match = i + from.size() <= text.size();
        for (size_t k = 0; match && k < from.size(); ++k) {
            match = std::tolower(static_cast<unsigned char>(text[i + k])) ==
                    std::tolower(static_cast<unsigned char>(from[k]));
        }
        // An empty search text matches everywhere; without this test i would not advance and the
        // loop would never end.
        if (match && !from.empty()) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

void WriteLog(const char* prefix, const char* format, va_list arguments) {
    // A message is cut after 2047 characters. The prefix and the line break are printed outside
    // the buffer, so a cut message keeps both.
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    std::printf("%s%s\n", prefix, buffer);
}

}  // namespace

nlohmann::json ParseJson(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

// The readers below ask this before using object[key], because operator[] on a const value
// requires an object that holds the key.
bool JsonHas(const nlohmann::json& object, const char* key) {
    return object.is_object() && object.find(key) != object.end();
}

int32_t LeadingInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 after each digit keeps the 64-bit product from
        // overflowing, however many digits follow. The limit is one above INT32_MAX so that a
        // negative number can still reach INT32_MIN: 99999999999 gives 2147483647, and with a
        // minus sign -2147483648.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
        ++i;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

int32_t JsonInt(const nlohmann::json& object, const char* key, int32_t fallback) {
    if (!JsonHas(object, key)) {
        return fallback;
    }
    const nlohmann::json& value = object[key];
    if (value.is_number_integer()) {
        // Unsigned values are compared as unsigned, since one above the int64_t range would turn
        // negative: 18446744073709551615 gives INT32_MAX, not -1.
        if (value.is_number_unsigned()) {
            const uint64_t number = value.get<uint64_t>();
            return number > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(number);
        }
        const int64_t number = value.get<int64_t>();
        return number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
    }
    if (value.is_number()) {
        return SaturatedInt(value.get<double>());
    }
    // A text without leading digits gives 0 here, not the fallback.
    if (value.is_string()) {
        return LeadingInt(value.get_ref<const std::string&>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    return fallback;
}

std::string JsonText(const nlohmann::json& object, const char* key) {
    if (!JsonHas(object, key)) {
        return std::string();
    }
    const nlohmann::json& value = object[key];
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // Integers are written in full, without the 32-bit limit of JsonInt. Other numbers go through
    // %g with six significant digits, so 2.0 reads as 2.
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", value.get<double>());
        return buffer;
    }
    return std::string();
}

nlohmann::json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// Stricter than JsonText: a number is not turned into a text. The null that TextOrNull stores is
// no string, so it comes back as the empty text.
std::string ArchivedText(const nlohmann::json& archive, const char* key) {
    if (!JsonHas(archive, key) || !archive[key].is_string()) {
        return std::string();
    }
    return archive[key].get<std::string>();
}

std::string DumpJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            break;
        }
        const int value = Base64Value(c);
        if (value < 0) {
            continue;
        }
        // Each digit adds six bits at the low end; four digits make 24 bits, which leave as three
        // bytes, highest first.
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Two leftover digits hold 12 bits, the low 4 of them padding; three hold 18 bits with 2 of
    // padding. For aGk= the group is 106916: shifted by 10 it gives 104 (h), shifted by 2 and
    // masked 105 (i). A single leftover digit is less than a byte and yields nothing.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                               static_cast<uint8_t>(bytes[i + 2]);
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += kBase64Alphabet[(group >> 6) & 63];
        out += kBase64Alphabet[group & 63];
    }
    // The last one or two bytes sit at the high end of the group with zeros below. One byte gives
    // two digits and two padding signs, so h becomes aA==; two bytes give three digits and one
    // sign.
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) {
            group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        }
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string EscapeQueryValue(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool IsWebLink(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

std::string EscapeUrlText(const std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : url) {
        // The percent sign is not in this list, so %20 stays %20 and does not become %2520.
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string StringURLEncode(const std::string& text) {
    // The escaping pass leaves & and = alone, and the table then catches them: a&b c becomes
    // a&b%20c and then a%26b%20c.
    std::string out = EscapeUrlText(text);
    for (const auto& pair : kEncodedPairs) {
        out = ReplaceAllNoCase(out, pair[0], pair[1]);
    }
    return out;
}

std::string StringURLDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hexadecimal digits must lie inside the text, so stoi gets valid input only. A cut
        // or malformed escape such as %4 or %zz is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    for (const auto& pair : kEncodedPairs) {
        out = ReplaceAllNoCase(out, pair[1], pair[0]);
    }
    return out;
}

std::string UtcText(int64_t secondsSince1970) {
    const time_t seconds = static_cast<time_t>(secondsSince1970);
    tm parts{};
    // gmtime_r fails when the year does not fit into tm; the caller then gets an empty text.
    if (gmtime_r(&seconds, &parts) == nullptr) {
        return std::string();
    }
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &parts);
    return buffer;
}

std::string DecimalText(int64_t value) { return std::to_string(value); }

int64_t WallClockNow() {
    if (gMtx.wallClock != nullptr) {
        return gMtx.wallClock();
    }
    return static_cast<int64_t>(std::time(nullptr));
}

uint32_t EntropyWord() {
    if (gMtx.entropy != nullptr) {
        return gMtx.entropy();
    }
    std::random_device entropy;
    return static_cast<uint32_t>(entropy());
}

double MonotonicNow() { return vdl::krt::time::GetCurrentSec(); }

void DebugLog(const char* format, ...) {
    if (!gMtx.debugEnabled) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    WriteLog("MTX: ", format, arguments);
    va_end(arguments);
}

void WarningLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLog("MTX: ", format, arguments);
    va_end(arguments);
}

std::string UrlForLog(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of("?#", hostStart);
    if (end == std::string::npos) {
        end = url.size();
    }
    std::string out = url.substr(0, end);
    // Drop user information.
    const size_t at = out.find('@', hostStart);
    const size_t slash = out.find('/', hostStart);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        out.erase(hostStart, at + 1 - hostStart);
    }
    return out;
}

}  // namespace qxmtx
