// Formats fuzzed format strings with a fixed set of safe arguments: every
// conversion reads at most these, and %n/%s take pointers that stay valid.
#include <QXStdC/Sprintf.h>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256) return 0;
    std::string format(reinterpret_cast<const char*>(data), size);
    // Reading more arguments than were passed is undefined in any printf: with
    // at most four conversions neither the four doubles nor the eight integers
    // can run out, whatever mix of kinds the format asks for.
    size_t conversions = 0;
    for (char c : format) {
        conversions += (c == '%');
    }
    if (conversions > 4) return 0;
    // %n, %s and %c need pointers or ints in known places: allow only
    // number conversions by turning other letters into 'd'.
    for (char& c : format) {
        if (c == 'n' || c == 's' || c == 'S' || c == 'p' || c == '*' || c == 'I') c = 'd';
    }
    char out[64];
    QX::StdC::Snprintf(out, sizeof out, format.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 1.5, 2.5, 3.5, 4.5);
    std::u16string wide(format.begin(), format.end());
    char16_t wout[64];
    QX::StdC::Snprintf(wout, 64, wide.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 1.5, 2.5, 3.5, 4.5);
    return 0;
}
