// Scans fuzzed text with a fixed set of formats into large destinations.
#include <QXStdC/Scanf.h>

#include <cstdint>
#include <string>

// Feeds the input to the 8-bit scanner twice and the 16-bit one once, ignoring the results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The %[^,] below has no width; this cap keeps its at most 512 characters plus terminator
    // inside s[600].
    if (size > 512) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    long long i[4] = {};
    double d[2] = {};
    float f = 0;
    char s[600];
    char16_t ws[600];
    QX::StdC::Sscanf(text.c_str(), "%lld %lli %llx %lf %f %599s %lg", &i[0], &i[1], &i[2], &d[0], &f, s, &d[1]);
    QX::StdC::Sscanf(text.c_str(), "%[^,],%599ls %c%llo", s, ws, s, &i[3]);
    // Makes one unit per byte, with no UTF-8 decoding.
    const std::u16string wide(text.begin(), text.end());
    QX::StdC::Sscanf(wide.c_str(), u"%lld %599s %lf %599hs", &i[0], ws, &d[0], s);
    return 0;
}
