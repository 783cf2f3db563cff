#include "QXStdC/TextUtil.h"

#include <cstdint>

#include "QXStdC/String.h"

namespace QX {
namespace StdC {

namespace {
namespace TextUtilImpl {

template <typename T>
const T* LineEnd(const T* text, const T* textEnd, const T** nextLine) {
    const T* p = text;
    while (p < textEnd && *p != 13 && *p != 10)
        ++p;
    if (nextLine != nullptr) {
        const T* next = p;
        if (p < textEnd) {
            ++next;
            // CR LF and LF CR are one break: the two codes differ in bits 0-2 only (13 ^ 10 == 7).
            if (next < textEnd && (*next ^ *p) == 7)
                ++next;
        }
        *nextLine = next;
    }
    return p;
}

template <typename T>
inline bool IsBlankOrTab(T c) {
    return c == ' ' || c == '\t';
}

template <typename T>
bool ParseField(const T* text, const T* textEnd, T delimiter, const T** tokenBegin, const T** tokenEnd,
                const T** next) {
    const T* p = text;
    while (p < textEnd && IsBlankOrTab(*p))
        ++p;
    if (p >= textEnd) {
        *tokenBegin = textEnd;
        *tokenEnd = textEnd;
        if (next != nullptr)
            *next = textEnd;
        return false;
    }
    const bool blankDelimiter = delimiter == ' ';
    const T* begin = p;
    unsigned quotes = 0;
    for (; p < textEnd; ++p) {
        const bool isDelimiter = blankDelimiter ? IsBlankOrTab(*p) : *p == delimiter;
        if (isDelimiter && (quotes & 1) == 0)
            break;
        if (*p == '"')
            ++quotes;
    }
    const T* end = p;
    if (next != nullptr)
        *next = end;
    if (!blankDelimiter && end < textEnd) {
        while (end > begin && IsBlankOrTab(end[-1]))
            --end;
    }
    if (end - begin >= 2 && *begin == '"' && end[-1] == '"') {
        ++begin;
        --end;
    }
    *tokenBegin = begin;
    *tokenEnd = end;
    return true;
}

template <typename T>
void ToHex(const void* data, size_t count, T* text) {
    static const char kDigits[] = "0123456789ABCDEF";
    const uint8_t* d = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i) {
        *text++ = static_cast<T>(kDigits[d[i] >> 4]);
        *text++ = static_cast<T>(kDigits[d[i] & 15]);
    }
    *text = 0;
}

template <typename T>
int HexValue(T c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

template <typename T>
bool FromHex(const T* text, size_t count, void* data) {
    uint8_t* d = static_cast<uint8_t*>(data);
    bool ok = (count & 1) == 0;
    for (size_t i = 0; i + 1 < count; i += 2) {
        int hi = HexValue(text[i]);
        int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            ok = false;
        d[i / 2] = static_cast<uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
    }
    return ok;
}

template <typename T>
void AppendBounded(T* token, size_t capacity, size_t& length, T c) {
    if (token != nullptr && length + 1 < capacity) {
        token[length++] = c;
        token[length] = 0;
    }
}

template <typename T>
bool SplitDelimited(const T* text, size_t count, T delimiter, T* token, size_t capacity, const T** position) {
    if (token != nullptr && capacity > 0)
        token[0] = 0;
    if (text == nullptr || count == 0 || text[0] == 0)
        return false;
    size_t taken = 0;
    size_t length = 0;
    while (taken < count && text[taken] != 0) {
        const T c = text[taken++];
        if (c == delimiter)
            break;
        AppendBounded(token, capacity, length, c);
    }
    if (position != nullptr)
        *position += taken;
    return true;
}

template <typename T>
bool SplitSeparated(const T* text, size_t count, T separator, T* token, size_t capacity, const T** position) {
    if (token != nullptr && capacity > 0)
        token[0] = 0;
    if (text == nullptr || count == 0 || text[0] == 0)
        return false;
    size_t taken = 0;
    size_t length = 0;
    while (taken < count && text[taken] != 0 && text[taken] == separator)
        ++taken;
    const bool found = taken < count && text[taken] != 0;
    while (taken < count && text[taken] != 0 && text[taken] != separator)
        AppendBounded(token, capacity, length, text[taken++]);
    while (taken < count && text[taken] != 0 && text[taken] == separator)
        ++taken;
    if (position != nullptr)
        *position += taken;
    return found;
}

int NaiveSearch(const uint8_t* x, int m, const uint8_t* y, int n) {
    for (int j = 0; j + m <= n; ++j) {
        int i = 0;
        while (i < m && x[i] == y[j + i])
            ++i;
        if (i == m)
            return j;
    }
    return -1;
}

void Suffixes(const uint8_t* x, int m, int* suff) {
    int f = 0;
    int g = m - 1;
    suff[m - 1] = m;
    for (int i = m - 2; i >= 0; --i) {
        if (i > g && suff[i + m - 1 - f] < i - g) {
            suff[i] = suff[i + m - 1 - f];
        } else {
            if (i < g)
                g = i;
            f = i;
            while (g >= 0 && x[g] == x[g + m - 1 - f])
                --g;
            suff[i] = f - g;
        }
    }
}

void GoodSuffixShifts(const uint8_t* x, int m, int* bmGs, int* suff) {
    Suffixes(x, m, suff);
    for (int i = 0; i < m; ++i)
        bmGs[i] = m;
    int j = 0;
    for (int i = m - 1; i >= 0; --i) {
        if (suff[i] == i + 1) {
            for (; j < m - 1 - i; ++j)
                if (bmGs[j] == m)
                    bmGs[j] = m - 1 - i;
        }
    }
    for (int i = 0; i <= m - 2; ++i)
        bmGs[m - 1 - suff[i]] = m - 1 - i;
}

struct WildcardExact {
    template <typename T>
    uint32_t operator()(T c) const { return static_cast<uint32_t>(c); }
};
struct WildcardFold {
    uint32_t operator()(char c) const { return QXSTDC_WLOWER_MAP[static_cast<uint8_t>(c)]; }
    uint32_t operator()(char16_t c) const { return c < 256 ? QXSTDC_WLOWER_MAP[c] : c; }
};

// Iterative form of the recursive rules: on a mismatch only the most recent
// '*' is retried, one string character further on. Every retry advances that
// star's start, so the work is bounded by string length times pattern length.
template <typename T, typename Map>
bool Wildcard(const T* s, const T* p, Map map) {
    const T* starPattern = nullptr;
    const T* starString = nullptr;
    for (;;) {
        if (p[0] == '*' && p[1] == 0)
            return true;
        if (*s == 0)
            return *p == 0;
        if (*p == '*') {
            starPattern = p++;
            starString = s;
        } else if (*p != 0 && (*p == '?' || map(*p) == map(*s))) {
            ++s;
            ++p;
        } else if (starPattern != nullptr) {
            p = starPattern + 1;
            s = ++starString;
        } else {
            return false;
        }
    }
}

}  // namespace TextUtilImpl
}  // namespace

using namespace TextUtilImpl;

const char* GetTextLine(const char* text, const char* textEnd, const char** nextLine) {
    return LineEnd(text, textEnd, nextLine);
}
const char16_t* GetTextLine(const char16_t* text, const char16_t* textEnd, const char16_t** nextLine) {
    return LineEnd(text, textEnd, nextLine);
}

bool ParseDelimitedText(const char* text, const char* textEnd, char delimiter, const char** tokenBegin,
                        const char** tokenEnd, const char** next) {
    return ParseField(text, textEnd, delimiter, tokenBegin, tokenEnd, next);
}
bool ParseDelimitedText(const char16_t* text, const char16_t* textEnd, char16_t delimiter,
                        const char16_t** tokenBegin, const char16_t** tokenEnd, const char16_t** next) {
    return ParseField(text, textEnd, delimiter, tokenBegin, tokenEnd, next);
}

void ConvertBinaryDataToASCIIArray(const void* data, size_t count, char* text) { ToHex(data, count, text); }
void ConvertBinaryDataToASCIIArray(const void* data, size_t count, char16_t* text) { ToHex(data, count, text); }
bool ConvertASCIIArrayToBinaryData(const char* text, size_t count, void* data) { return FromHex(text, count, data); }
bool ConvertASCIIArrayToBinaryData(const char16_t* text, size_t count, void* data) {
    return FromHex(text, count, data);
}

bool SplitTokenDelimited(const char* text, size_t textCount, char delimiter, char* token, size_t tokenCapacity,
                         const char** position) {
    return SplitDelimited(text, textCount, delimiter, token, tokenCapacity, position);
}
bool SplitTokenDelimited(const char16_t* text, size_t textCount, char16_t delimiter, char16_t* token,
                         size_t tokenCapacity, const char16_t** position) {
    return SplitDelimited(text, textCount, delimiter, token, tokenCapacity, position);
}
bool SplitTokenSeparated(const char* text, size_t textCount, char separator, char* token, size_t tokenCapacity,
                         const char** position) {
    return SplitSeparated(text, textCount, separator, token, tokenCapacity, position);
}
bool SplitTokenSeparated(const char16_t* text, size_t textCount, char16_t separator, char16_t* token,
                         size_t tokenCapacity, const char16_t** position) {
    return SplitSeparated(text, textCount, separator, token, tokenCapacity, position);
}

int BoyerMooreSearch(const char* pattern, int patternLength, const char* text, int textLength,
                     int* patternBuffer1, int* patternBuffer2, int* alphabetBuffer, int alphabetBufferSize) {
    const int m = patternLength;
    const int n = textLength;
    if (m <= 0)
        return 0;
    if (n < m)
        return -1;
    const uint8_t* x = reinterpret_cast<const uint8_t*>(pattern);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(text);
    // A byte without an entry in the alphabet buffer cannot be shifted on safely.
    if (alphabetBufferSize < 256) {
        for (int i = 0; i < m; ++i)
            if (x[i] >= alphabetBufferSize)
                return NaiveSearch(x, m, y, n);
        for (int i = 0; i < n; ++i)
            if (y[i] >= alphabetBufferSize)
                return NaiveSearch(x, m, y, n);
    }
    int* bmGs = patternBuffer1;
    int* bmBc = alphabetBuffer;
    GoodSuffixShifts(x, m, bmGs, patternBuffer2);
    for (int i = 0; i < alphabetBufferSize; ++i)
        bmBc[i] = m;
    for (int i = 0; i < m - 1; ++i)
        bmBc[x[i]] = m - 1 - i;

    int j = 0;
    int u = 0;
    int shift = m;
    while (j <= n - m) {
        int i = m - 1;
        while (i >= 0 && x[i] == y[i + j]) {
            --i;
            if (u != 0 && i == m - 1 - shift)
                i -= u;
        }
        if (i < 0)
            return j;
        const int v = m - 1 - i;
        const int turboShift = u - v;
        const int bcShift = bmBc[y[i + j]] - m + 1 + i;
        shift = turboShift > bcShift ? turboShift : bcShift;
        if (bmGs[i] > shift)
            shift = bmGs[i];
        if (shift == bmGs[i]) {
            u = (m - shift) < v ? (m - shift) : v;
        } else {
            if (turboShift < bcShift && shift < u + 1)
                shift = u + 1;
            u = 0;
        }
        j += shift;
    }
    return -1;
}

bool MatchPattern(const char* string, const char* pattern) { return Wildcard(string, pattern, WildcardExact()); }
bool MatchPattern(const char16_t* string, const char16_t* pattern) {
    return Wildcard(string, pattern, WildcardExact());
}
bool WildcardMatch(const char* string, const char* pattern, bool caseSensitive) {
    return caseSensitive ? Wildcard(string, pattern, WildcardExact()) : Wildcard(string, pattern, WildcardFold());
}
bool WildcardMatch(const char16_t* string, const char16_t* pattern, bool caseSensitive) {
    return caseSensitive ? Wildcard(string, pattern, WildcardExact()) : Wildcard(string, pattern, WildcardFold());
}

}  // namespace StdC
}  // namespace QX
