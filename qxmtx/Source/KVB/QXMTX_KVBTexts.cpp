/*
 * Turns the bytes of a texts file into a map from key to text: the UTF-16 is decoded to UTF-8,
 * parsed as JSON, and one dictionary of the "strings" array is copied out. An odd byte count or a
 * document of another shape gives an empty map instead of an error. Nothing is kept between calls,
 * so each call decodes and parses again.
 */
#include "QXMTX_KVBTexts.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "QXMTX_Util.h"

namespace qxmtx {

namespace {

// Expects a code point up to 0x10FFFF with surrogates already replaced, as the caller ensures.
// Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The first non-empty dictionary under the language in the "strings" array.
const nlohmann::json* TextsOf(const nlohmann::json& list, const std::string& language) {
    for (const nlohmann::json& element : list) {
        if (!element.is_object()) {
            continue;
        }
        const auto it = element.find(language);
        if (it == element.end()) {
            continue;
        }
        if (it->is_array() && !it->empty() && (*it)[0].is_object() && !(*it)[0].empty()) {
            // Points into the caller's document, so the result is valid only while that document
            // lives.
            return &(*it)[0];
        }
        return nullptr;  // the first entry decides, as in the file's order
    }
    return nullptr;
}

}  // namespace

bool KVBUtf16ToUtf8(const std::string& bytes, std::string& text) {
    // Cleared before the length check, so a refused input leaves no earlier text behind.
    text.clear();
    if (bytes.size() % 2 != 0) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t count = bytes.size() / 2;
    bool bigEndian = false;
    size_t i = 0;
    // The mark itself is skipped; otherwise it would reach the JSON parser as U+FEFF.
    if (count > 0 && data[0] == 0xFE && data[1] == 0xFF) {
        bigEndian = true;
        i = 1;
    } else if (count > 0 && data[0] == 0xFF && data[1] == 0xFE) {
        i = 1;
    }
    auto unit = [&](size_t k) -> uint32_t {
        return bigEndian ? (uint32_t(data[2 * k]) << 8) | data[2 * k + 1] : (uint32_t(data[2 * k + 1]) << 8) | data[2 * k];
    };
    for (; i < count; ++i) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
            // increment steps over the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(text, code);
    }
    return true;
}

std::map<std::string, std::string> KVBReadTexts(const std::string& utf16Bytes, const std::string& language) {
    std::map<std::string, std::string> texts;
    std::string utf8;
    if (!KVBUtf16ToUtf8(utf16Bytes, utf8)) {
        return texts;
    }
    const nlohmann::json document = ParseJson(utf8);
    // The key must be known to exist before it is indexed: operator[] on a const JSON object does
    // not insert a missing key.
    if (!document.is_object() || !document.contains("strings") || !document["strings"].is_array()) {
        return texts;
    }
    const nlohmann::json& list = document["strings"];
    const nlohmann::json* chosen = TextsOf(list, language);
    if (chosen == nullptr) {
        chosen = TextsOf(list, "en");
    }
    if (chosen != nullptr) {
        for (auto it = chosen->begin(); it != chosen->end(); ++it) {
            // Values of other types are skipped, since get<std::string>() throws on them.
            if (it->is_string()) {
                texts[it.key()] = it->get<std::string>();
            }
        }
    }
    return texts;
}

}  // namespace qxmtx
