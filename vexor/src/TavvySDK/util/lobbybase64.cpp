#include "TavvySDK/util/lobbyutil.h"

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int32_t kBase64Invalid = -1;

int32_t DecodeBase64Char(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return kBase64Invalid;
}

bool IsBase64Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void LobbyBase64Encode(int32_t length, const char* input, char* output) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input);
    int32_t out = 0;
    for (int32_t index = 0; index < length; index += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[index]) << 16;
        int32_t remaining = length - index;
        if (remaining > 1)
            group |= static_cast<uint32_t>(bytes[index + 1]) << 8;
        if (remaining > 2)
            group |= bytes[index + 2];
        output[out++] = kBase64Alphabet[(group >> 18) & 63];
        output[out++] = kBase64Alphabet[(group >> 12) & 63];
        output[out++] = remaining > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        output[out++] = remaining > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    output[out] = 0;
}

int32_t LobbyBase64Decode(int32_t length, const char* input, char* output) {
    int32_t position = 0;
    int32_t written = 0;
    bool ended = false;
    while (position < length && !ended) {
        char gathered[4];
        int32_t count = 0;
        while (count < 4 && position < length) {
            char c = input[position];
            if (c == 0)
                break;
            ++position;
            if (IsBase64Space(c))
                continue;
            if (c < '+' || c > 'z')
                return 0;
            gathered[count++] = c;
        }
        if (count == 0)
            break;
        if (count < 4)
            return 0;
        int32_t values[4];
        for (int32_t index = 0; index < 4; ++index)
            values[index] = DecodeBase64Char(gathered[index]);
        if (values[0] == kBase64Invalid || values[1] == kBase64Invalid)
            return 0;
        uint32_t group = (static_cast<uint32_t>(values[0]) << 18) | (static_cast<uint32_t>(values[1]) << 12);
        int32_t produced;
        if (values[2] != kBase64Invalid && values[3] != kBase64Invalid) {
            group |= (static_cast<uint32_t>(values[2]) << 6) | static_cast<uint32_t>(values[3]);
            produced = 3;
        } else if (values[2] != kBase64Invalid && gathered[3] == '=') {
            group |= static_cast<uint32_t>(values[2]) << 6;
            produced = 2;
            ended = true;
        } else if (gathered[2] == '=' && gathered[3] == '=') {
            produced = 1;
            ended = true;
        } else {
            return 0;
        }
        if (output != nullptr) {
            output[written] = static_cast<char>(group >> 16);
            if (produced > 1)
                output[written + 1] = static_cast<char>(group >> 8);
            if (produced > 2)
                output[written + 2] = static_cast<char>(group);
        }
        written += produced;
    }
    // Padding ends the text early; otherwise all of it must have been read.
    if (!ended && position < length)
        return 0;
    return output != nullptr ? 1 : written;
}
