#include "TavvySDK/xml/xmlparse.h"

#include <cstring>
#include <ctime>

#include "TavvySDK/platform/platform.h"

// Every walk below stops at the text's terminating zero, however the markup is cut.
namespace {

bool XmlIsWhite(char c) {
    return c != 0 && static_cast<unsigned char>(c) <= 32;
}

const char* XmlSkipWhite(const char* text) {
    while (XmlIsWhite(*text))
        ++text;
    return text;
}

const char* XmlToTag(const char* text) {
    while (*text != 0 && *text != '<')
        ++text;
    return text;
}

// Name characters end at white space, '>', '/' or the end.
bool XmlNameEnds(char c) {
    return c == 0 || XmlIsWhite(c) || c == '>' || c == '/';
}

// Position after a "<!" declaration or comment, nested brackets counted.
const char* XmlSkipDeclaration(const char* text) {
    int32_t depth = 1;
    text += 2;
    while (*text != 0) {
        if (*text == '<') {
            ++depth;
        } else if (*text == '>' && --depth == 0) {
            return text + 1;
        }
        ++text;
    }
    return text;
}

// Position after a "<?" processing instruction.
const char* XmlSkipInstruction(const char* text) {
    text += 2;
    while (*text != 0 && *text != '?' && text[1] != '>')
        ++text;
    for (int32_t step = 0; step < 2 && *text != 0; ++step)
        ++text;
    return text;
}

const char* XmlSkipCdata(const char* text) {
    const char* end = std::strstr(text + 9, "]]>");
    return end != nullptr ? end + 3 : text + std::strlen(text);
}

bool XmlIsCdata(const char* text) {
    return std::strncmp(text, "<![CDATA[", 9) == 0;
}

// Position right after the whole element at text (which holds '<').
const char* XmlSkipElement(const char* text) {
    int32_t depth = 0;
    while (*text != 0) {
        if (text[0] == '<' && XmlIsCdata(text)) {
            text = XmlSkipCdata(text);
        } else if (text[0] == '<' && text[1] == '!') {
            text = XmlSkipDeclaration(text);
        } else if (text[0] == '<' && text[1] == '?') {
            text = XmlSkipInstruction(text);
        } else if (text[0] == '<') {
            depth += (text[1] == '/') ? -1 : 1;
            while (*text != 0 && *text != '>' && !(text[0] == '/' && text[1] == '>'))
                ++text;
            if (depth <= 0)
                return *text != 0 ? text + 1 : text;
        } else if (text[0] == '/' && text[1] == '>') {
            text += 2;
            if (--depth <= 0)
                return text;
        } else {
            ++text;
        }
    }
    return text;
}

// Position after the '>' of the start tag at element; null for a
// self-closing element; the end of the text for a cut-off start tag.
const char* XmlContentStart(const char* element) {
    if (element == nullptr || *element != '<')
        return nullptr;
    const char* text = element;
    while (*text != 0 && *text != '>')
        ++text;
    if (*text == 0)
        return text;
    if (text[-1] == '/')
        return nullptr;
    return text + 1;
}

bool XmlMatchPrefix(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

// Stands for a numeric reference that names no single byte (0, or above 255):
// the text keeps its length, no NUL cuts it short, and no value is wrapped into
// another byte. Being a control character, it fails every check that refuses
// those.
constexpr char kXmlSubstitute = 0x1A;

// Decodes the reference at text ('&'); advances text past what was consumed.
char XmlDecodeReference(const char*& text) {
    static const struct {
        const char* name;
        char value;
    } entities[] = {{"amp", '&'}, {"apos", '\''}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}};
    const char* after = text + 1;
    for (const auto& entity : entities) {
        if (XmlMatchPrefix(after, entity.name)) {
            after += std::strlen(entity.name);
            text = (*after == ';') ? after + 1 : after;
            return entity.value;
        }
    }
    if (after[0] == '#') {
        const bool hex = (after[1] == 'x');
        const char* digits = after + (hex ? 2 : 1);
        // Saturates above 255, so that no run of digits wraps to a small value.
        uint32_t value = 0;
        const char* cursor = digits;
        for (;; ++cursor) {
            char c = *cursor;
            uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<uint32_t>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                break;
            }
            value = value * (hex ? 16u : 10u) + digit;
            if (value > 0xFFu)
                value = 0x100u;
        }
        if (cursor != digits) {
            text = (*cursor == ';') ? cursor + 1 : cursor;
            if (value == 0 || value > 0xFFu)
                return kXmlSubstitute;
            return static_cast<char>(value);
        }
    }
    text = after;
    return '~';
}

// Copies up to a stop character, decoding references; the copy's length.
int32_t XmlCopyDecoded(const char* text, const char* stops, char* buffer, int32_t size) {
    int32_t length = 0;
    while (length < size - 1 && *text != 0 && std::strchr(stops, *text) == nullptr) {
        if (*text == '&') {
            buffer[length++] = XmlDecodeReference(text);
        } else {
            buffer[length++] = *text++;
        }
    }
    buffer[length] = 0;
    return length;
}

int32_t XmlCopyDefault(char* buffer, int32_t size, const char* defaultText) {
    if (defaultText == nullptr)
        return -1;
    tv_strnzcpy(buffer, defaultText, size);
    return static_cast<int32_t>(std::strlen(buffer));
}

int32_t XmlParseNumber(const char* text) {
    text = XmlSkipWhite(text);
    if (*text == '+')
        ++text;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t XmlParseToken(const char* text, const char* stops) {
    uint32_t token = 0x20202020u;
    while (*text != 0 && !XmlIsWhite(*text) && std::strchr(stops, *text) == nullptr)
        token = (token << 8) | static_cast<unsigned char>(*text++);
    return static_cast<int32_t>(token);
}

// Reads up to width digits; false when there are none.
bool XmlReadField(const char*& text, int32_t width, int32_t& value) {
    value = 0;
    int32_t count = 0;
    while (count < width && *text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        ++count;
    }
    return count > 0;
}

void XmlSkipSeparator(const char*& text, const char* allowed) {
    if (*text != 0 && std::strchr(allowed, *text) != nullptr)
        ++text;
}

bool XmlParseDate(const char* text, int32_t& seconds) {
    int32_t year, month, day, hour, minute, second;
    text = XmlSkipWhite(text);
    if (!XmlReadField(text, 4, year))
        return false;
    XmlSkipSeparator(text, "-.");
    if (!XmlReadField(text, 2, month))
        return false;
    XmlSkipSeparator(text, "-.");
    if (!XmlReadField(text, 2, day))
        return false;
    XmlSkipSeparator(text, " T");
    if (!XmlReadField(text, 2, hour))
        return false;
    XmlSkipSeparator(text, ":");
    if (!XmlReadField(text, 2, minute))
        return false;
    XmlSkipSeparator(text, ":");
    if (!XmlReadField(text, 2, second))
        return false;
    if (year < 1970 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 61)
        return false;
    static const int32_t monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
    const int32_t lastDay = monthDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
    if (day > lastDay) {
        seconds = 0;
        return true;
    }
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    seconds = static_cast<int32_t>(tv_timetosecs(&fields));
    return true;
}

// Start of the named attribute's value (its opening quote, if any), or null.
const char* XmlFindAttribute(const char* element, const char* name) {
    if (element == nullptr || name == nullptr || *element != '<')
        return nullptr;
    const size_t nameLength = std::strlen(name);
    const char* text = element + 1;
    while (!XmlNameEnds(*text))
        ++text;
    for (;;) {
        text = XmlSkipWhite(text);
        if (*text == 0 || *text == '>' || (text[0] == '/' && text[1] == '>'))
            return nullptr;
        if (nameLength > 0 && std::strncmp(text, name, nameLength) == 0) {
            const char* after = XmlSkipWhite(text + nameLength);
            if (*after == '=')
                return XmlSkipWhite(after + 1);
        }
        while (*text != 0 && *text != '=' && *text != '>')
            ++text;
        if (*text != '=')
            return nullptr;
        text = XmlSkipWhite(text + 1);
        if (*text != '"' && *text != '\'')
            return nullptr;
        const char quote = *text++;
        while (*text != 0 && *text != quote)
            ++text;
        if (*text == 0)
            return nullptr;
        ++text;
    }
}

// The value without its opening quote, with the characters that end it.
const char* XmlAttributeValue(const char* value, const char*& stops) {
    if (*value == '"') {
        stops = "\">";
        return value + 1;
    }
    if (*value == '\'') {
        stops = "'>";
        return value + 1;
    }
    stops = ">";
    return value;
}

}  // namespace

const char* XmlSkip(const char* element) {
    if (element == nullptr || *element != '<')
        return nullptr;
    const char* text;
    if (element[1] == '?') {
        text = XmlSkipInstruction(element);
    } else if (element[1] == '!') {
        text = XmlSkipDeclaration(element);
    } else {
        text = XmlSkipElement(element);
    }
    text = XmlSkipWhite(text);
    return *text != 0 ? text : nullptr;
}

const char* XmlFind(const char* position, const char* path) {
    if (position == nullptr || path == nullptr || *position == 0 || *path == 0)
        return nullptr;
    const char* text = position;
    if (*path == '.') {
        ++path;
        if (*text == '<')
            ++text;
    }
    for (;;) {
        text = XmlToTag(text);
        if (*text == 0 || text[1] == '/')
            return nullptr;
        if (text[1] == '?' || text[1] == '!') {
            text = XmlSkip(text);
            if (text == nullptr)
                return nullptr;
            continue;
        }
        const char* name = text + 1;
        const char* want = path;
        bool matched = true;
        while (*want != 0 && *want != '.') {
            if (want[0] == '%' && want[1] == '*' && want[2] != 0) {
                const char stop = want[2];
                while (!XmlNameEnds(*name) && *name != stop)
                    ++name;
                if (*name != stop) {
                    matched = false;
                    break;
                }
                ++name;
                want += 3;
                continue;
            }
            if (*name != *want) {
                matched = false;
                break;
            }
            ++name;
            ++want;
        }
        if (matched && *name != 0 && XmlNameEnds(*name)) {
            if (*want == 0)
                return text;
            const char* content = XmlContentStart(text);
            if (content != nullptr && *content != 0) {
                if (want[1] == 0)
                    return content;
                return XmlFind(content, want + 1);
            }
            if (content != nullptr)
                return nullptr;
        }
        text = XmlSkip(text);
        if (text == nullptr)
            return nullptr;
    }
}

const char* XmlNext(const char* element) {
    if (element == nullptr || *element != '<')
        return nullptr;
    const char* name = element + 1;
    size_t nameLength = 0;
    while (!XmlNameEnds(name[nameLength]))
        ++nameLength;
    const char* text = XmlSkip(element);
    while (text != nullptr) {
        text = XmlToTag(text);
        if (*text == 0 || text[1] == '/')
            return nullptr;
        if (text[1] != '?' && text[1] != '!' && std::strncmp(text + 1, name, nameLength) == 0 &&
            XmlNameEnds(text[1 + nameLength]) && text[1 + nameLength] != 0)
            return text;
        text = XmlSkip(text);
    }
    return nullptr;
}

int32_t XmlContentGetString(const char* element, char* buffer, int32_t size, const char* defaultText) {
    if (buffer == nullptr || size <= 0)
        return -1;
    const char* text = XmlContentStart(element);
    if (text == nullptr)
        return XmlCopyDefault(buffer, size, defaultText);
    text = XmlSkipWhite(text);
    int32_t length = 0;
    if (XmlIsCdata(text)) {
        text += 9;
        while (length < size - 1 && *text != 0 && !XmlMatchPrefix(text, "]]>"))
            buffer[length++] = *text++;
        buffer[length] = 0;
    } else {
        length = XmlCopyDecoded(text, "<", buffer, size);
    }
    while (length > 0 && XmlIsWhite(buffer[length - 1]))
        buffer[--length] = 0;
    return length;
}

int32_t XmlContentGetInteger(const char* element, int32_t defaultValue) {
    const char* text = XmlContentStart(element);
    return text != nullptr ? XmlParseNumber(text) : defaultValue;
}

int32_t XmlContentGetToken(const char* element, int32_t defaultValue) {
    const char* text = XmlContentStart(element);
    return text != nullptr ? XmlParseToken(XmlSkipWhite(text), "<") : defaultValue;
}

int32_t XmlContentGetDate(const char* element, int32_t defaultValue) {
    const char* text = XmlContentStart(element);
    int32_t seconds = 0;
    return (text != nullptr && XmlParseDate(text, seconds)) ? seconds : defaultValue;
}

int32_t XmlContentGetAddress(const char* element, int32_t defaultValue) {
    const char* text = XmlContentStart(element);
    if (text == nullptr)
        return defaultValue;
    // Four numbers of 0 to 255, one to three digits each, and nothing after
    // them but white space: an impossible address is no address at all.
    uint32_t address = 0;
    for (int32_t part = 0; part < 4; ++part) {
        uint32_t number = 0;
        int32_t digits = 0;
        for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
            if (digits == 3)
                return defaultValue;
            number = number * 10u + static_cast<uint32_t>(*text - '0');
        }
        if (digits == 0 || number > 255)
            return defaultValue;
        address = (address << 8) | number;
        if (part < 3) {
            if (*text != '.')
                return defaultValue;
            ++text;
        }
    }
    text = XmlSkipWhite(text);
    if (*text != '<' && *text != 0)
        return defaultValue;
    return static_cast<int32_t>(address);
}

int32_t XmlContentGetBinary(const char* element, char* buffer, int32_t size) {
    if (size < 0)
        return -1;
    const char* text = XmlContentStart(element);
    if (text == nullptr)
        return 0;
    text = XmlSkipWhite(text);
    auto digit = [](char c) -> int32_t {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    int32_t count = 0;
    while (digit(text[0]) >= 0 && digit(text[1]) >= 0) {
        if (buffer != nullptr) {
            if (count >= size)
                break;
            buffer[count] = static_cast<char>((digit(text[0]) << 4) | digit(text[1]));
        }
        ++count;
        text += 2;
    }
    return count;
}

int32_t XmlAttribGetString(const char* element, const char* name, char* buffer, int32_t size,
                           const char* defaultText) {
    if (buffer == nullptr || size <= 0)
        return -1;
    const char* value = XmlFindAttribute(element, name);
    if (value == nullptr)
        return XmlCopyDefault(buffer, size, defaultText);
    const char* stops = nullptr;
    value = XmlAttributeValue(value, stops);
    return XmlCopyDecoded(value, stops, buffer, size);
}

int32_t XmlAttribGetInteger(const char* element, const char* name, int32_t defaultValue) {
    const char* value = XmlFindAttribute(element, name);
    if (value == nullptr)
        return defaultValue;
    const char* stops = nullptr;
    value = XmlAttributeValue(value, stops);
    auto isWord = [&](const char* word, size_t length) {
        return tv_strnicmp(value, word, static_cast<uint32_t>(length)) == 0 &&
               (value[length] == 0 || std::strchr(stops, value[length]) != nullptr || XmlIsWhite(value[length]));
    };
    if (isWord("true", 4))
        return 1;
    if (isWord("false", 5))
        return 0;
    return XmlParseNumber(value);
}

int32_t XmlAttribGetToken(const char* element, const char* name, int32_t defaultValue) {
    const char* value = XmlFindAttribute(element, name);
    if (value == nullptr)
        return defaultValue;
    const char* stops = nullptr;
    value = XmlAttributeValue(value, stops);
    return XmlParseToken(value, stops);
}

int32_t XmlAttribGetDate(const char* element, const char* name, int32_t defaultValue) {
    const char* value = XmlFindAttribute(element, name);
    if (value == nullptr)
        return defaultValue;
    const char* stops = nullptr;
    value = XmlAttributeValue(value, stops);
    int32_t seconds = 0;
    return XmlParseDate(value, seconds) ? seconds : defaultValue;
}

int32_t XmlConvEpoch2Date(uint32_t seconds, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute, int32_t* second) {
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    tv_secstotime(&fields, seconds);
    if (year != nullptr)
        *year = fields.tm_year;
    if (month != nullptr)
        *month = fields.tm_mon;
    if (day != nullptr)
        *day = fields.tm_mday;
    if (hour != nullptr)
        *hour = fields.tm_hour;
    if (minute != nullptr)
        *minute = fields.tm_min;
    if (second != nullptr)
        *second = fields.tm_sec;
    return 0;
}
