// The font queries the debug text handler needs from a GUI font, so that the
// graphics library can pack a font of the GUI library (which stands above it)
// into its pages. Characters are single UTF-8 sequences. Counted: the handler
// holds one reference while it uses the font.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"

namespace vdl {
namespace gfx {

class IDebugFont : public dtl::CRefCount {
public:
    ~IDebugFont() override = default;

    // Largest character width and height in pixels.
    virtual int GetMaxWidth() const = 0;
    virtual int GetMaxHeight() const = 0;
    virtual bool IsValidChar(const char* text) const = 0;
    virtual int GetCharWidth(const char* text) const = 0;
    virtual int GetCharHeight(const char* text) const = 0;
    virtual int GetCharOffsetX(const char* text) const = 0;
    virtual int GetCharOffsetY(const char* text) const = 0;
    // Draws the character with its top-left pixel at dst (row r, column c at
    // r * stride + c): covered pixels get `colour` with an alpha that grows
    // with the coverage; others are left alone. Writes only within the
    // character's width and height.
    virtual void GetCharData(const char* text, uint32_t* dst, uint32_t stride, uint32_t colour) const = 0;
};

}  // namespace gfx
}  // namespace vdl
