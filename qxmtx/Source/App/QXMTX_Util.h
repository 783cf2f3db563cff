// Small helpers of the module: checked JSON reads, Base64, URL escapes, UTC
// texts and the two log levels.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qxmtx {

// Parses without exceptions; a discarded value when the text is not JSON.
nlohmann::json ParseJson(const std::string& text);
// An integer from a number (truncated) or a text's leading decimal number,
// saturated to 32 bits; fallback when the key is absent or of another kind.
int32_t JsonInt(const nlohmann::json& object, const char* key, int32_t fallback = 0);
// A text value, or a number written in decimal; "" otherwise.
std::string JsonText(const nlohmann::json& object, const char* key);
bool JsonHas(const nlohmann::json& object, const char* key);
// A double truncated and saturated to 32 bits (NaN gives 0).
int32_t SaturatedInt(double value);
// The leading decimal number of a text (optional sign), saturated; 0 when none.
int32_t LeadingInt(const std::string& text);
// Archive helpers: a text stored as itself, the empty text as null; read back
// as "" when absent or of another kind.
nlohmann::json TextOrNull(const std::string& text);
std::string ArchivedText(const nlohmann::json& archive, const char* key);
// Writes JSON without throwing (invalid UTF-8 replaced).
std::string DumpJson(const nlohmann::json& value);

// Standard alphabet. Decoding skips characters outside it and stops at "=".
std::string Base64Decode(const std::string& text);
std::string Base64Encode(const std::string& bytes);

// Every byte outside the unreserved set escaped as %XX: a query value.
std::string EscapeQueryValue(const std::string& value);
// The seventeen escapes of the controller's encoder, after percent-escaping.
std::string StringURLEncode(const std::string& text);
std::string StringURLDecode(const std::string& text);
// Escapes bytes that may not stand in a URL (controls, blanks, non-ASCII and
// " < > \ ^ ` { | }), leaving the URL's structure and existing escapes alone.
std::string EscapeUrlText(const std::string& url);
// An http or https address.
bool IsWebLink(const std::string& url);

// "%Y%m%d_%H%M%S" of the UTC time.
std::string UtcText(int64_t secondsSince1970);
std::string DecimalText(int64_t value);

int64_t WallClockNow();
// A random word from the installed entropy source, else the platform's.
uint32_t EntropyWord();
// Engine clock, seconds.
double MonotonicNow();

// Debug log (only with "DebugEnabled") and warnings (always), to standard output.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarningLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Scheme, host and path of a URL for the log: never its query.
std::string UrlForLog(const std::string& url);

}  // namespace qxmtx
