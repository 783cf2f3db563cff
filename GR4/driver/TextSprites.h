// The driver's --text-sprites FILE: texts rendered by the GUI's text provider
// as the game's own widgets have it render them, each written as the pixels
// of its text size (RGBA), so that pixel tests compare a shot's text with
// the text library's own rendering instead of leaving it out. One request a
// line:
//
//   # comment; blank lines are skipped
//   <out.pam> <font id> <box w>x<box h> left|center|right none|stroke|strong|bigstroke|shadow <text>...
//
// The text is the words joined by one space, or "key:NAME" for the
// translation of NAME in the running game's language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/CText.h"

namespace vdl {
namespace gui {
class CTextProvider;
class CTranslate;
}  // namespace gui
namespace driver {

struct TTextSpriteRequest {
    std::string mFile;
    uint32_t mFont = 0;
    int mBoxWidth = 0;
    int mBoxHeight = 0;
    gui::ETextAlignment mAlignment = gui::eTextAlignLeft;
    gui::ETextEffect mEffect = gui::eTextEffectNone;
    std::string mText;     // the literal text, or the translation key
    bool mKey = false;     // mText is a translation key
    unsigned mLine = 0;
};

// Parses the requests; false with "line N: reason" at the first bad line.
bool ParseTextSprites(const std::string& text, std::vector<TTextSpriteRequest>& requests, std::string& error);

// Reads and parses a regular file of at most 1 MiB; the error names the file.
bool LoadTextSprites(const std::string& path, std::vector<TTextSpriteRequest>& requests, std::string& error);

// Renders each request white with the provider's effect colour (font and
// text colour set, then put back) and writes it as a PAM file (RGB_ALPHA,
// the text size, the effect applied); false with the reason at the first
// that fails.
bool WriteTextSprites(const std::vector<TTextSpriteRequest>& requests, gui::CTextProvider& provider,
                      gui::CTranslate* translate, std::string& error);

}  // namespace driver
}  // namespace vdl
