// What the game widgets share: translations and their stamp, text and
// picture sprites, the existing identifier of a text, and colour arithmetic
// that keeps every component within 0..1 whatever a screen file holds.
#pragma once

#include <cstdint>

#include "gal/TColor.h"
#include "gui/CText.h"
#include "gui/CanvasTarget.h"
#include "krt/strings/HashString.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

struct CContext;
class CTranslate;

namespace gamewidget {

using TStrId = krt::HashString<krt::CHStrMgrNS>;

// The GUI system's translation table; null without a context, a system or
// a table.
CTranslate* Translations(const CContext* context);
// The table's time stamp; 0 without a table, so that a widget without one
// prepares its texts once.
int32_t TranslationStamp(const CContext* context);
// The translation of `text` when the table gives a non-empty one, else `text`.
const char* TranslatedOrSelf(const CContext* context, const char* text);
// Per-tick check of a widget with a translated label: true when the table's
// stamp differs from `stamp` (then `dirty` is set) or "interactive" differs
// from `lastInteractive` (which takes the new value); the widget then redraws.
bool TextStateChanged(const CContext* context, int32_t stamp, bool interactive, bool& lastInteractive, bool& dirty);
// The screen size the GUI places things in: the reference size while it is
// enabled, else the display's.
GVec2<float> ScreenSize();
// The identifier already interned for `text` (case ignored; a text interned
// case-sensitively counts, as case-insensitive handles resolve to it); the
// empty identifier when none exists or the text is empty. Interns nothing.
TStrId ExistingIdentifier(const char* text);
// A font id from a real property: truncated, negatives and NaN 0.
uint32_t FontId(float value);
// Renders `text` with the context's text provider in font `font` (selected and
// left selected), laid out in `box`; the text size goes to `size` when not
// null. The empty sprite without a provider or texture, or for a text of no
// size.
TSpriteDesc RenderText(const CContext* context, const char* text, uint32_t font, GVec2<int> box,
                       ETextAlignment alignment, ETextEffect effect, GVec2<int>* size);
// The picture of a file through the context's picture source; empty when the
// name is empty or names nothing.
TSpriteDesc LoadPicture(const CContext* context, const TStrId& file);
// Each component within 0..1; NaN gives 0.
gal::TColor Clamped(const gal::TColor& colour);
// a × wa + b × wb, component by component, clamped.
gal::TColor Blend(const gal::TColor& a, float wa, const gal::TColor& b, float wb);

}  // namespace gamewidget
}  // namespace gui
}  // namespace vdl
