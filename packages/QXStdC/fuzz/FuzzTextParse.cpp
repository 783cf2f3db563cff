// Feeds arbitrary text to the text parsers: Strptime (format and text both
// taken from the input), delimited fields, token splits, hexadecimal decoding
// and wildcard matching. Checks that every returned position stays inside the
// text.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "QXStdC/String.h"
#include "QXStdC/TextUtil.h"
#include "QXStdC/TimeFormat.h"

using namespace QX::StdC;

namespace {
void Check(bool ok) {
    if (!ok)
        abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 2048)
        return 0;
    // First byte: where the input splits into format (or pattern) and text.
    const size_t split = 1 + data[0] % size;
    std::vector<char> format(data + 1, data + split);
    format.push_back(0);
    std::vector<char> text(data + split, data + size);
    text.push_back(0);
    const char* t = text.data();
    const char* end = t + text.size() - 1;

    tm parsed{};
    if (const char* p = Strptime(t, format.data(), &parsed))
        Check(p >= t && p <= end);
    char out[64];
    Strftime(out, sizeof out, format.data(), &parsed);

    // Walks every field of the line; each step must advance or stop.
    const char delimiter = format[0] != 0 ? format[0] : ',';
    const char* pos = t;
    for (size_t guard = 0; guard <= text.size(); ++guard) {
        const char *b = nullptr, *e = nullptr, *next = nullptr;
        if (!ParseDelimitedText(pos, end, delimiter, &b, &e, &next))
            break;
        Check(b >= pos && b <= e && e <= end && next >= pos && next <= end);
        if (next == end)
            break;
        pos = next + (next == pos || delimiter != ' ' ? 1 : 0);
    }
    const char* line = t;
    for (size_t guard = 0; guard <= text.size() && line < end; ++guard) {
        const char* next = nullptr;
        const char* lineEnd = GetTextLine(line, end, &next);
        Check(lineEnd >= line && lineEnd <= end && next > line && next <= end);
        line = next;
    }
    char token[16];
    pos = t;
    for (size_t guard = 0; guard <= text.size(); ++guard) {
        const char* before = pos;
        if (!SplitTokenDelimited(pos, Strlen(pos), delimiter, token, sizeof token, &pos))
            break;
        Check(pos > before && pos <= end);
    }
    std::vector<uint8_t> bytes(text.size() / 2 + 1);
    ConvertASCIIArrayToBinaryData(t, text.size() - 1, bytes.data());
    WildcardMatch(t, format.data(), false);
    return 0;
}
