// Which font file stands behind each GUI font number (0 to 9), by the script
// family of the current language (0 European, 1 Chinese, 2 Korean,
// 3 Japanese) and the display: the standard set binds numbers 0 to 6, the
// large set (double resolution or the tablet edition) 0 to 9. Binding runs
// only when the family changes since the last bind. Main thread only.
#pragma once

#include <cstdint>

namespace vdl {
class resFileId;
namespace gui {
class CFontManager;
class CGuiSystem;
}  // namespace gui
namespace GR4 {

enum EFontClass : int32_t {
    FONT_EUROPEAN = 0,
    FONT_CHINESE = 1,
    FONT_KOREAN = 2,
    FONT_JAPANESE = 3,
};

// Receives the bindings; the GUI's font manager in the game, a recorder in
// tests.
class IFontTarget {
public:
    virtual ~IFontTarget() = default;
    virtual void AddFont(uint32_t number, const resFileId& file) = 0;
};

// The display facts the choice of set depends on.
struct TFontDisplay {
    float displayWidth = 0.0f;       // pixels
    bool referenceEnabled = false;   // a reference resolution is in force
    float referenceWidth = 0.0f;
    bool ipad = false;               // the tablet edition
};

class CFonts {
public:
    static constexpr uint32_t kStandardCount = 7;
    static constexpr uint32_t kLargeCount = 10;

    // "fonts/<name>.font" of the number in the family's set; null when the
    // set does not bind the number or the family is unknown (a class outside
    // 0..3 reads as European).
    static const char* FileName(int32_t fontClass, bool largeSet, uint32_t number);

    // Binds the set for the display when `fontClass` differs from the class
    // bound last; true when it bound. `doubleResolutionSprites` is set as the
    // chosen set asks (left alone for the standard set).
    bool Load(int32_t fontClass, const TFontDisplay& display, bool& doubleResolutionSprites, IFontTarget& target);

    // The front end's form: reconfigures the GUI to 1024 x 768 on every call
    // in the tablet edition, then binds through the GUI's font manager with
    // the display facts and sprite flag of sal::ReferenceResolution.
    bool Load(int32_t fontClass, bool ipad, gui::CGuiSystem& gui);


    // Its tests read the fields no caller needs through CFontsProbe.
    friend struct CFontsProbe;

private:
    int32_t mLoadedClass = -1;  // -1: nothing bound yet
};

}  // namespace GR4
}  // namespace vdl
