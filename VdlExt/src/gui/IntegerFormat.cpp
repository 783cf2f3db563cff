/*
 * Prints one integer into a caller's buffer using a format that comes from data. FormatInteger
 * parses each conversion itself and hands snprintf only a specification it has rebuilt, so the
 * format can never make it read an argument that was not passed. Text and results go through
 * COutput, which cuts at the buffer's end.
 */
#include "VdlExt/gui/IntegerFormat.h"

#include <cstdio>
#include <cstring>

namespace vdl {
namespace gui {

namespace {

bool IsIntegerConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
}

// Reads a run of digits at `text`, saturating at `limit`; the number of
// digits read goes to `count`.
size_t ReadDigits(const char* text, size_t limit, size_t& count) {
    // Clamping after each digit keeps the product from overflowing: with limit 16, "999" goes 9,
    // 16, 16 while count still reaches 3.
    size_t number = 0;
    count = 0;
    while (text[count] >= '0' && text[count] <= '9') {
        number = number * 10 + size_t(text[count] - '0');
        if (number > limit) number = limit;
        ++count;
    }
    return number;
}

class COutput {
public:
    COutput(char* buffer, size_t capacity) : mBuffer(buffer), mCapacity(capacity) {}
    void Put(const char* text, size_t length) {
        if (mCapacity == 0) return;
        // mLength never exceeds mCapacity - 1, so this cannot wrap and one byte stays free for the
        // terminator.
        const size_t room = mCapacity - 1 - mLength;
        const size_t n = length < room ? length : room;
        std::memcpy(mBuffer + mLength, text, n);
        mLength += n;
        mBuffer[mLength] = 0;
    }
    size_t Length() const { return mLength; }

private:
    char* mBuffer;
    size_t mCapacity;
    size_t mLength = 0;
};

}  // namespace

size_t FormatInteger(char* buffer, size_t capacity, const char* format, int32_t value) {
    if (buffer == nullptr || capacity == 0) return 0;
    buffer[0] = 0;
    COutput out(buffer, capacity);
    if (format == nullptr) return 0;
    const size_t bound = capacity < 256 ? capacity : 256;
    bool used = false;
    const char* p = format;
    while (*p != 0) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t length = next != nullptr ? size_t(next - p) : std::strlen(p);
            out.Put(p, length);
            p += length;
            continue;
        }
        if (p[1] == '%') {
            out.Put("%", 1);
            p += 2;
            continue;
        }
        // Parse one conversion; anything unexpected prints the '%' literally
        // and carries on after it.
        const char* q = p + 1;
        // Needs at most 17 bytes: '%' with seven flags, a width of three digits, a precision of
        // four characters, the conversion letter and the terminator.
        char spec[32];
        size_t specLength = 0;
        spec[specLength++] = '%';
        // The test for 0 is needed because strchr also finds the terminator.
        while (*q != 0 && std::strchr("-+ #0", *q) != nullptr) {
            if (specLength < 8) spec[specLength++] = *q;
            ++q;
        }
        size_t digits = 0;
        const size_t width = ReadDigits(q, bound, digits);
        q += digits;
        bool precision = false;
        size_t precisionValue = 0;
        if (*q == '.') {
            precision = true;
            precisionValue = ReadDigits(q + 1, bound, digits);
            q += 1 + digits;
        }
        // Length modifiers are dropped, since the value is passed as int or unsigned: "%lld"
        // becomes "%0d", where the 0 is a harmless flag.
        if (*q == 'h' || *q == 'l') {
            q += (q[1] == q[0]) ? 2 : 1;
        } else if (*q == 'j' || *q == 'z' || *q == 't') {
            ++q;
        }
        // Only the '%' is printed here, so the rest follows as plain text: "%*d" comes out
        // unchanged.
        if (used || !IsIntegerConversion(*q)) {
            out.Put("%", 1);
            ++p;
            continue;
        }
        used = true;
        specLength += size_t(std::snprintf(spec + specLength, sizeof spec - specLength, "%zu", width));
        if (precision) {
            specLength += size_t(std::snprintf(spec + specLength, sizeof spec - specLength, ".%zu", precisionValue));
        }
        spec[specLength++] = *q;
        spec[specLength] = 0;
        // Width and precision are at most 256, so a sign or prefix still fits.
        char printed[512];
        int length;
        if (*q == 'd' || *q == 'i') {
            length = std::snprintf(printed, sizeof printed, spec, int(value));
        } else {
            length = std::snprintf(printed, sizeof printed, spec, unsigned(uint32_t(value)));
        }
        if (length > 0) {
            out.Put(printed, size_t(length) < sizeof printed ? size_t(length) : sizeof printed - 1);
        }
        p = q + 1;
    }
    return out.Length();
}

}  // namespace gui
}  // namespace vdl
