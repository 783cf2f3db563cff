/*
 * Turns a text file of requests into picture files, one per request. Parsing checks each line and
 * reports the first bad one by number; writing then sets the provider's font and colour, generates
 * the text's pixels, crops them to the text's size and stores them as an RGBA PAM. The provider is
 * shared with the caller, so its font and colour are put back whether or not the requests succeed.
 */
#include "TextSprites.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dtl/svector.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "sal/platform/InputFile.h"

namespace vdl {
namespace driver {

namespace {

// A whole number from `least` to 4096, the whole word.
bool ParseWhole(const std::string& word, int least, int& value) {
    // At most four digits reach atoi, so it cannot overflow, and signs are refused. "0007" passes
    // as 7, "4097" fails the range below and "04096" fails on its length.
    if (word.empty() || word.size() > 4 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::atoi(word.c_str());
    return value >= least && value <= 4096;
}

// Writes beside the target and renames at the end, so a failure midway leaves an earlier file at
// `path` as it was.
bool WritePam(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string& error) {
    const std::string temporary = path + ".tmp";
    int descriptor = -1;
    std::string reason;
    std::FILE* file = nullptr;
    if (sal::OpenNewFile(temporary.c_str(), descriptor, reason) == sal::EFileOpen::OPENED) {
        file = fdopen(descriptor, "wb");
        // fdopen takes over the descriptor only when it succeeds; on failure it is still ours to
        // close.
        if (file == nullptr) close(descriptor);
    }
    if (file == nullptr) {
        error = path + ": cannot be written" + (reason.empty() ? std::string() : ": " + temporary + " " + reason);
        return false;
    }
    const char* const header = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // A text without any area has no pixels and gives a file of just the header.
    const bool written = std::fprintf(file, header, width, height) > 0 &&
                         (rgba.empty() || std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size());
    // fclose comes first so that the file is closed even after a failed write, and because it
    // flushes the buffer and may be the first to report a full disk. The rename is reached only
    // when both went well.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

// Appends to `requests` without clearing it; on failure the requests of the lines before the bad
// one stay in it.
bool ParseTextSprites(const std::string& text, std::vector<TTextSpriteRequest>& requests, std::string& error) {
    static const char* const kAlignments[] = {"left", "center", "right"};
    static const char* const kEffects[] = {"none", "stroke", "strong", "bigstroke", "shadow"};
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;) word.push_back(w);
        // Skipped lines have been counted already, so the numbers in errors match the file.
        // Extracted words are never empty, which makes the look at the first character valid.
        if (word.empty() || word[0][0] == '#') continue;
        const auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        };
        if (word.size() < 6) return fail("a request is <out.pam> <font> <w>x<h> <alignment> <effect> <text>");
        TTextSpriteRequest request;
        request.mFile = word[0];
        request.mLine = number;
        int font = 0;
        if (!ParseWhole(word[1], 0, font)) return fail("the font id must be a whole number below 4097");
        request.mFont = uint32_t(font);
        // Splits at the first x: "120x40" gives 120 and 40, while "12x3x4" leaves "3x4", which
        // fails as a number.
        const size_t cross = word[2].find('x');
        if (cross == std::string::npos || !ParseWhole(word[2].substr(0, cross), 1, request.mBoxWidth) ||
            !ParseWhole(word[2].substr(cross + 1), 1, request.mBoxHeight)) {
            return fail("the box must be <w>x<h>, each from 1 to 4096");
        }
        int alignment = -1, effect = -1;
        for (int i = 0; i < 3; ++i) if (word[3] == kAlignments[i]) alignment = i;
        for (int i = 0; i < 5; ++i) if (word[4] == kEffects[i]) effect = i;
        if (alignment < 0) return fail("the alignment must be left, center or right");
        if (effect < 0) return fail("the effect must be none, stroke, strong, bigstroke or shadow");
        // The position in the name table is cast straight to the enum ("right" is 2), so the
        // tables above must keep the order of the gui enums' values.
        request.mAlignment = gui::ETextAlignment(alignment);
        request.mEffect = gui::ETextEffect(effect);
        // Position 0 makes rfind test for a prefix only. The second check below refuses a bare
        // "key:" with nothing after it.
        if (word[5].rfind("key:", 0) == 0) {
            if (word.size() != 6 || word[5].size() == 4) return fail("key: takes one translation key");
            request.mKey = true;
            request.mText = word[5].substr(4);
        } else {
            // Words are joined again with single spaces, so runs of blanks inside a text shrink to
            // one.
            for (size_t i = 5; i < word.size(); ++i) request.mText += (i == 5 ? "" : " ") + word[i];
        }
        requests.push_back(request);
    }
    return true;
}

bool LoadTextSprites(const std::string& path, std::vector<TTextSpriteRequest>& requests, std::string& error) {
    std::string text;
    if (!sal::ReadNeededInputFile(path, 1024 * 1024, text, error)) return false;
    if (!ParseTextSprites(text, requests, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Stops at the first failing request; files written before it remain. Failures break out of the
// loop instead of returning, so that the provider's font and colour are restored below.
bool WriteTextSprites(const std::vector<TTextSpriteRequest>& requests, gui::CTextProvider& provider,
                      gui::CTranslate* translate, std::string& error) {
    const uint32_t selected = provider.GetFontId();
    const gal::TColor colour = provider.mTextColor;
    // White texts, as the widgets and subtitles make them before tinting.
    provider.mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    bool written = true;
    for (const TTextSpriteRequest& request : requests) {
        const char* text = request.mText.c_str();
        if (request.mKey) {
            // Without a translator, a key request fails in the same way as a key that has no
            // translation.
            text = translate != nullptr ? translate->Translate(request.mText.c_str()) : nullptr;
            if (text == nullptr) {
                error = request.mFile + ": no translation of " + request.mText;
                written = false;
                break;
            }
        }
        provider.SetFont(request.mFont);
        // The id is read back to find out whether the provider took the font; going on regardless
        // would draw the text in another one.
        if (provider.GetFontId() != request.mFont) {
            error = request.mFile + ": the game has no font " + std::to_string(request.mFont);
            written = false;
            break;
        }
        const gui::CTextGen generator = provider.CreateTextGen(
            text, GVec2<int>(request.mBoxWidth, request.mBoxHeight), request.mAlignment, request.mEffect, nullptr);
        dtl::svector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        generator.GenPixels(pixels, width, height);
        // The sprite shows the text size's rectangle of the texture's top left.
        const GVec2<int>& size = generator.GetTextSize();
        // Clamps the text's size to the texture, from 0 up to its width: with a texture 128 wide,
        // 130 becomes 128 and -1 becomes 0. This keeps the reads below inside `pixels`.
        const int w = size.x < int(width) ? (size.x > 0 ? size.x : 0) : int(width);
        const int h = size.y < int(height) ? (size.y > 0 ? size.y : 0) : int(height);
        std::vector<uint8_t> rgba;
        rgba.reserve(size_t(w) * size_t(h) * 4u);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Rows are `width` pixels apart in the texture, not `w`, since the crop may be
                // narrower.
                const uint32_t pixel = pixels[size_t(y) * width + size_t(x)];
                // Bytes go out lowest first, whatever the machine's byte order: 0x80FFFFFF becomes
                // FF FF FF 80, with the top byte landing in the alpha place the header declares.
                for (int shift = 0; shift < 32; shift += 8) rgba.push_back(uint8_t(pixel >> shift));
            }
        }
        if (!WritePam(request.mFile, rgba, w, h, error)) {
            written = false;
            break;
        }
    }
    provider.SetFont(selected);
    provider.mTextColor = colour;
    return written;
}

}  // namespace driver
}  // namespace vdl
