#include "TavvySDK/util/lobbyutil.h"

namespace {

constexpr int32_t kNameIgnored = 1;

int32_t MapNameChar(char c) {
    unsigned char value = static_cast<unsigned char>(c);
    if (value == 0)
        return 0;
    if (value <= 32 || value >= 127)
        return kNameIgnored;
    if (value >= 'a' && value <= 'z')
        return value - ('a' - 'A');
    return value;
}

const char* SkipIgnored(const char* text) {
    while (MapNameChar(*text) == kNameIgnored)
        ++text;
    return text;
}

}  // namespace

int32_t TavvyUsernameCompare(const char* a, const char* b) {
    for (;;) {
        a = SkipIgnored(a);
        b = SkipIgnored(b);
        int32_t difference = MapNameChar(*a) - MapNameChar(*b);
        if (difference != 0 || *a == 0)
            return difference;
        ++a;
        ++b;
    }
}

int32_t TavvyUsernameSubstr(const char* text, const char* pattern) {
    if (pattern == nullptr || *SkipIgnored(pattern) == 0)
        return 1;
    if (text == nullptr)
        return 0;
    for (const char* start = text; *start != 0; ++start) {
        const char* t = start;
        const char* p = pattern;
        for (;;) {
            p = SkipIgnored(p);
            if (*p == 0)
                return 1;
            t = SkipIgnored(t);
            if (*t == 0 || MapNameChar(*t) != MapNameChar(*p))
                break;
            ++t;
            ++p;
        }
    }
    return 0;
}
