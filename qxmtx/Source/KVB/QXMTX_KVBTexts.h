// The store front's texts file: UTF-16 (byte-order mark, either order; little
// endian without one) holding {"strings":[{"<lang>":[{key:text,..}]},..]}.
#pragma once

#include <map>
#include <string>

namespace qxmtx {

// UTF-16 bytes to UTF-8; unpaired surrogates become U+FFFD. False for an odd
// byte count.
bool KVBUtf16ToUtf8(const std::string& bytes, std::string& text);

// The texts of the language, else of "en" (also when the language's entry is
// empty); empty when the file is not such a document.
std::map<std::string, std::string> KVBReadTexts(const std::string& utf16Bytes, const std::string& language);

}  // namespace qxmtx
