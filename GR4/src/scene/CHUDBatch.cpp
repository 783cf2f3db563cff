// The HUD's sprite batch: its glyphs and layer, the primitives that add its
// sprites, the records of what they draw and the painter's screen.
#include "scene/CHUDBatch.h"

#include <algorithm>
#include <cstdio>

#include "core/CGameEngine.h"
#include "gfx/CAPI.h"
#include "gfx/CGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "res/CResManager.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/CHUDControls.h"
#include "scene/CHUDSprites.h"
#include "scene/HUDDraw.h"
#include "scene/THUDLayout.h"
#include "utils/FramedBox.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

// Digits of a formatted number kept to the buffer: the field width.
int32_t FieldWidth(int32_t digits) { return digits < 0 ? 0 : (digits > 79 ? 79 : digits); }

// `value` (not negative) in decimal, led by zeros to `width` digits and cut
// to the buffer, as "%0*d" prints it: the HUD prints its counts every frame.
void PrintDecimal(char (&text)[80], int32_t value, int32_t width) {
    // Ten characters hold any value that can come in, as the largest int32_t, 2147483647, has ten
    // digits. The value must not be negative, or the remainders below would not be digits; both
    // callers turn negative values away first.
    char reversed[10];
    int32_t count = 0;
    // The body runs once even for 0, so zero prints as "0" and not as an empty text.
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    int32_t length = 0;
    // The width is a minimum: 7 at width 3 gets two zeros and prints "007", while 123 at width 2
    // gets none and prints "123". Stopping at 79 leaves the last character of the buffer for the
    // terminator.
    for (int32_t pad = width - count; pad > 0 && length < 79; --pad) text[length++] = '0';
    while (count > 0 && length < 79) text[length++] = reversed[--count];
    text[length] = '\0';
}

}  // namespace

// The layout is kept by reference like the registry and the controls, so it must outlive the batch
// too. The screen size and centre are copied here once and do not follow a later change of the
// layout. The canvas part starts empty until SetCanvas fills it.
CHUDBatch::CHUDBatch(CHUDSprites& sprites, const CHUDControls& controls, const THUDLayout& device)
    : mSprites(sprites),
      mControls(controls),
      mDevice(device),
      mScreenWidth(device.screen.x),
      mScreenHeight(device.screen.y),
      mScreenCenter(device.screen.x * 0.5f, device.screen.y * 0.5f) {}

// ---------------------------------------------------------------- records

bool CHUDBatch::sLogDisplays = true;

const char* CHUDBatch::GetDisplayName(EDisplay display) {
    // The enumerator is the index, so the names must stay in the order of EDisplay. A display
    // added without a name would still compile and leave a null pointer at the end of the table.
    static const char* const kNames[eDisplayCount] = {
        "aim_overlay", "scope", "hit_marker", "air_strike", "crosshair", "damage_flash", "blood", "death_zone",
        "countdown", "checkpoint", "damage_marks", "tank_position", "pickup_button", "crouch_button",
        "leave_vehicle", "leave_special_weapon", "fire_special_weapon", "ally_health", "vehicle_health",
        "knife_button", "stick", "fire_button", "aim_button", "rounds_ammo", "charge_ammo", "heat_ammo",
        "objective_markers", "grenade_markers", "throw_back_button", "highlights", "cutscene_bars",
        "compass_arrow", "objective_panel", "objective_completed", "radio_message", "info_message", "skip_button",
        "fade", "pause_button", "mp_names", "kill_feed", "mp_panel"};
    return display >= 0 && display < eDisplayCount ? kNames[display] : "";
}

const char* CHUDBatch::GetElementName(EElement element) {
    // Indexed by EElement in the same way: a new element needs its name at the same place in this
    // list.
    static const char* const kNames[eElementCount] = {
        "corners", "aim_overlay", "scope", "hit_marker", "air_strike", "name_tags", "crosshair", "damage_flash",
        "blood", "death_zone", "death_zone_text", "countdown", "checkpoint", "damage_marks", "tank_position",
        "pickup_button", "crouch_button", "leave_vehicle", "leave_special_weapon", "fire_special_weapon",
        "ally_health", "vehicle_health", "knife_button", "stick", "movement_stick", "fire_button", "aim_button",
        "weapon_icon", "rounds_count", "grenade_count", "special_count", "charge_bar", "heat_bar",
        "objective_markers", "grenade_markers", "throw_back_button", "highlights", "cutscene_bars",
        "objective_panel", "radio_portrait", "radio_text", "info_text", "kill_feed", "skip_button", "fade",
        "pause_button", "match_panel", "icon_animation"};
    return element < eElementCount ? kNames[element] : "";
}

// NoteDrawn calls this only while the display's bit is clear, which is what keeps the log to one
// line per display until ForgetDisplays.
void CHUDBatch::NoteFirstDrawn(EDisplay display) {
    if (display < 0 || display >= eDisplayCount) return;
    // Display 3 sets bit 3, the value 8. The mask has 64 bits, which bounds the number of
    // displays. The bit is set with logging off as well, so switching the log on later does not
    // name displays already met.
    mDisplaysDrawn |= uint64_t(1) << display;
    if (sLogDisplays) std::printf("hud: first %s drawn\n", GetDisplayName(display));
}

bool CHUDBatch::DrawnBoxes(std::vector<TElementBox>& boxes) const {
    boxes.clear();
    const gfx::CGuiSpriteBatchObj* batch = mSpriteBatch.Get();
    const size_t drawn = batch != nullptr ? batch->GetDrawList().size() : 0;
    // Sprite i of the draw list is matched to entry i of the record by position alone. If the
    // counts differ, boxes would go to the wrong elements, so none are given. With no batch and an
    // empty record the answer is true with no boxes.
    if (drawn != mSpriteElements.size()) return false;
    // For each element, the index of its box in the result, or -1 while it has none; this keeps
    // the boxes in the order of first drawing.
    int32_t at[eElementCount];
    std::fill(at, at + eElementCount, -1);
    // The empty vector is a temporary, so the whole expression is one, and the const reference
    // keeps it alive to the end of the function. The batch is read only when something was drawn,
    // hence never through a null pointer.
    const std::vector<gfx::CGuiSprite::TVertex>& vertices = drawn > 0 ? batch->GetVertices()
                                                                      : std::vector<gfx::CGuiSprite::TVertex>();
    for (size_t i = 0; i < drawn; ++i) {
        const uint32_t first = batch->GetDrawList()[i]->GetFirstVertex();
        // A sprite needs its four corners in the array: with a first vertex of 8 there must be at
        // least 12 vertices. One that falls short is passed over, and the rest are still measured.
        if (mSpriteElements[i] >= eElementCount || size_t(first) + 4 > vertices.size()) continue;
        bool shown = false;
        // Starting from the first corner rather than from zero keeps the origin out of the box.
        GVec4<float> box(vertices[first].mPosition.x, vertices[first].mPosition.y, vertices[first].mPosition.x,
                         vertices[first].mPosition.y);
        for (uint32_t c = 0; c < 4; ++c) {
            const gfx::CGuiSprite::TVertex& v = vertices[first + c];
            // One corner with some alpha is enough to count the sprite, and its box then spans all
            // four corners, the transparent ones included. For a turned sprite this is the upright
            // box around it.
            shown = shown || v.mColor[3] != 0;
            box = GVec4<float>(std::min(box.x, v.mPosition.x), std::min(box.y, v.mPosition.y),
                               std::max(box.z, v.mPosition.x), std::max(box.w, v.mPosition.y));
        }
        // Written as negated comparisons so that a NaN coordinate is dropped along with boxes of
        // no width or height.
        if (!shown || !(box.z > box.x) || !(box.w > box.y)) continue;
        int32_t& index = at[mSpriteElements[i]];
        if (index < 0) {
            index = int32_t(boxes.size());
            boxes.push_back(TElementBox{EElement(mSpriteElements[i]), box});
        } else {
            // The union of (10, 10, 20, 20) and (15, 5, 30, 18) is (10, 5, 30, 20). The reference
            // stays valid because nothing is appended to the vector in this branch.
            GVec4<float>& u = boxes[size_t(index)].mBox;
            u = GVec4<float>(std::min(u.x, box.x), std::min(u.y, box.y), std::max(u.z, box.z), std::max(u.w, box.w));
        }
    }
    return true;
}

// ---------------------------------------------------------------- primitives

bool CHUDBatch::AddBatchSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                               const GVec4<float>& colour, const GVec2<float>& scale, bool untextured) {
    if (!desc.mTexture || !mSpriteBatch.AddSprite(position, desc, angle, colour, scale, untextured, false)) {
        return false;
    }
    // Recorded only after the batch has taken the sprite, so that the record and the draw list
    // stay equal in length, as DrawnBoxes requires. The element is the one last given to Drawing,
    // and its value must fit in a byte.
    mSpriteElements.push_back(uint8_t(mDrawingElement));
    return true;
}

const gfxGuiSpriteDesc* CHUDBatch::ReadySprite(int32_t id) {
    if (id < 0 || size_t(id) >= mSprites.mSprites.size()) {
        return nullptr;
    }
    // Preparing comes before the texture test below, since a sprite's texture may be read only
    // now. The pointer returned refers to the registry's own entry, not to a copy.
    mSprites.PrepareForDraw(id);
    const gfxGuiSpriteDesc& desc = mSprites.mSprites[size_t(id)].mDesc;
    return desc.mTexture ? &desc : nullptr;
}

// The batch and its record are emptied together; clearing one alone would make DrawnBoxes refuse
// the next frame.
void CHUDBatch::Clear() {
    mSpriteBatch.Clear();
    mSpriteElements.clear();
    mSpriteBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

void CHUDBatch::WarmUp() {
    Clear();
    // Plain white and tinted take different looks of the GUI shader, as does
    // a flat rect.
    const GVec4<float> tint(0.5f, 0.75f, 1.0f, 0.5f);
    // No test of the sprites is needed here: DrawSprite goes through ReadySprite, which prepares
    // each one, and adds nothing for those left without a texture.
    for (int32_t id = 0; id < int32_t(mSprites.mSprites.size()); ++id) {
        DrawSprite(mScreenCenter, id, eAlignLeft, kWhite, 0.0f, 1.0f);
        DrawSprite(mScreenCenter, id, eAlignLeft, tint, 0.0f, 1.0f);
    }
    DrawRect(mScreenCenter.x, mScreenCenter.y, 8.0f, 8.0f, tint);
}

bool CHUDBatch::DrawStretched(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width,
                              float height, EAlign align, const GVec4<float>& colour, float angle) {
    // A description without a size cannot be stretched.
    if (!(desc.mWidth > 0.0f) || !(desc.mHeight > 0.0f)) {
        return false;
    }
    GVec2<float> at = position;
    // For right alignment the position is the right edge: x 300 with width 128 starts the sprite
    // at 172. Any other alignment leaves the position as it is.
    if (align == eAlignRight) {
        at.x -= width;
    }
    // The batch takes scales, not sizes: a 64 by 32 sprite drawn at 128 by 48 gets 2 and 1.5 while
    // mSpriteScaleY is 1.
    return AddBatchSprite(at, desc, angle, colour,
                          GVec2<float>(width / desc.mWidth, height * mSpriteScaleY / desc.mHeight), false);
}

void CHUDBatch::DrawStretched(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                              const GVec4<float>& colour, float angle) {
    // An unknown id or a sprite without a texture draws nothing, and the caller is not told.
    if (const gfxGuiSpriteDesc* desc = ReadySprite(id)) {
        DrawStretched(position, *desc, width, height, align, colour, angle);
    }
}

void CHUDBatch::DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour,
                           float angle, float scale) {
    if (const gfxGuiSpriteDesc* desc = ReadySprite(id)) {
        GVec2<float> at = position;
        if (align == eAlignRight) {
            at.x -= desc->mWidth;
        }
        // The vertical factor comes on top of the scale: 1.5 with an mSpriteScaleY of 0.5 gives
        // 1.5 across and 0.75 down.
        AddBatchSprite(at, *desc, angle, colour, GVec2<float>(scale, scale * mSpriteScaleY), false);
    }
}

bool CHUDBatch::DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) {
    // The white texel stretched over the rect, in its colour alone: a full
    // view of fade is no full view of sampling.
    const gfxGuiSpriteDesc white(mWhiteTexture);
    // The sizes are divisors below, so a white description without a size ends here.
    if (!(white.mWidth > 0.0f) || !(white.mHeight > 0.0f)) {
        return false;
    }
    // The height is used as given, without mSpriteScaleY, unlike in DrawStretched.
    return AddBatchSprite(GVec2<float>(x, y), white, 0.0f, colour,
                          GVec2<float>(width / white.mWidth, height / white.mHeight), true);
}

void CHUDBatch::DrawMessageBox(const GVec2<float>& p, const GVec2<float>& s, const GVec4<float>& border,
                               const GVec4<float>& fill) {
    // DrawFramedBox works out the rects and the lambda turns each into a batch sprite, all
    // recorded under the current element.
    DrawFramedBox([this](float x, float y, float w, float h, const GVec4<float>& c) { DrawRect(x, y, w, h, c); },
                  p, s, border, fill);
}

float CHUDBatch::PrintNumber(int32_t font, const GVec2<float>& position, int32_t value, const GVec4<float>& colour,
                             EAlign align, int32_t digits) {
    // The refusal is -1, which a caller can tell from the zero or positive offset of a printed
    // number.
    if (value < 0 || font < 0 || font > 1) {
        return -1.0f;
    }
    PrintDecimal(mNumberText, value, FieldWidth(digits));
    float x = position.x;
    if (align == eAlignRight) {
        // NumberWidth formats into its own buffer, so this call leaves the text about to be drawn
        // untouched.
        x -= float(NumberWidth(font, value, digits));
    }
    for (const char* c = mNumberText; *c != '\0'; ++c) {
        const int d = *c - '0';
        AddBatchSprite(GVec2<float>(x, position.y), mDigits[font][d], 0.0f, colour, GVec2<float>(1.0f, 1.0f), false);
        // The pen moves by the digit's advance, while SetContext cuts each glyph 4 units wider, so
        // neighbouring glyphs overlap by that much.
        x += mDevice.digitMetrics[font][d][1];
    }
    // How far the pen ended from the position: with advances of 12, a left-aligned 42 gives 24. A
    // right-aligned number ends back at the position, so its result is about zero, and NumberWidth
    // is the way to get its width.
    return x - position.x;
}

int32_t CHUDBatch::NumberWidth(int32_t font, int32_t value, int32_t digits) {
    if (value < 0 || font < 0 || font > 1) {
        return 0;
    }
    PrintDecimal(mNumberWidthText, value, FieldWidth(digits));
    int32_t width = 0;
    for (const char* c = mNumberWidthText; *c != '\0'; ++c) {
        // This must read the same metric that PrintNumber steps by, or right-aligned numbers would
        // miss their edge.
        width += int32_t(mDevice.digitMetrics[font][*c - '0'][1]);
    }
    return width;
}

// ---------------------------------------------------------------- screen

GVec2<float> CHUDBatch::ControlPoint(int32_t entry) const { return LayoutPoint(mControls.mLayoutPos[entry]); }
// The entry indexes the controls' layout directly, so it must be one the layout has. The controls
// are read at each call, so a changed layout shows at once.
float CHUDBatch::ControlScale(int32_t entry) const { return mControls.mLayoutScale[entry]; }
bool CHUDBatch::LeftHanded() const { return mControls.mLeftHanded; }

// ---------------------------------------------------------------- canvas

void CHUDBatch::SetCanvas(const CHUDCanvas* canvas) {
    if (canvas == nullptr) {
        // Only the contents go; the handles to the batch, layer and glyphs stay.
        mSpriteBatch.Clear();
        mSpriteElements.clear();
        return;
    }
    // Copies just the canvas part of this object. The element record is not touched here; Clear
    // brings it and the batch level again.
    static_cast<CHUDCanvas&>(*this) = *canvas;
}

void CHUDCanvas::SetContext(gui::CContext* context, const THUDLayout& device) {
    if (context == nullptr) {
        // The glyphs, the layer and the white texel are kept for a later context.
        mSpriteBatch.Clear();
        return;
    }
    // There may be no engine: the white texel then stays as it was, and only the context can
    // supply a GUI.
    CGameEngine* engine = CGameEngine::Existing();
    if (engine != nullptr) {
        mWhiteTexture = engine->mWhiteTexture;
    }
    gui::CTextProvider* provider = context->mTextProvider;
    const bool doubleSprites = sal::ReferenceResolution::mDoubleResolutionSprites;
    if (provider != nullptr) {
        for (int f = 0; f < 2; ++f) {
            // The font is a state of the provider, so it must be set before the text generators of
            // this pass, the one for the font's point included.
            provider->SetFont(device.digitFont[f]);
            const gui::ETextEffect effect = device.digitStroke[f] ? gui::eTextEffectStroke : gui::eTextEffectNone;
            // The ten lines of the tablet's large digits run past 256 rows
            // (a shorter box cuts its 4 and drops 5 to 9): the box is tall
            // enough for any digit font, the texture no taller than the text.
            const gui::CTextGen digits = provider->CreateTextGen("0\n1\n2\n3\n4\n5\n6\n7\n8\n9", GVec2<int>(256, 1024),
                                                                 gui::eTextAlignLeft, effect, nullptr);
            gui::CText lines;
            digits.GenerateText(lines);
            const galTexture texture = digits.CreateTexture(context, false);
            if (engine != nullptr) {
                // Repeats while the resource manager reports something collected, with 64 passes
                // as the limit so that the loop is sure to end.
                for (int pass = 0; pass < 64 && engine->mResManager.Garbage(-1) > 0; ++pass) {
                }
            }
            const auto& entries = lines.GetLines();
            // The distance between the first two lines serves as the height of all ten digits:
            // lines at 0, 48 and 96 give 48, and digit 2 starts at 96 plus the font's top offset.
            // With fewer than two lines the height is 0.
            const float height = entries.size() >= 2 ? float(entries[1].mY - entries[0].mY) : 0.0f;
            const float top = device.digitTop[f];
            for (int d = 0; d < 10; ++d) {
                float y = (uint32_t(d) < entries.size() ? float(entries[uint32_t(d)].mY) : 0.0f) + top;
                float h = height;
                // The generated lines are measured in double-resolution pixels, while the metrics'
                // offsets and widths are used as they stand. Halving y and h brings them to the
                // same units, so 96 and 48 become 48 and 24.
                if (doubleSprites) {
                    y *= 0.5f;
                    h *= 0.5f;
                }
                gfxGuiSpriteDesc glyph(texture, device.digitMetrics[f][d][0], y,
                                       device.digitMetrics[f][d][1] + 4.0f, h);
                // Doubling the texture coordinates points the glyph back at the full-resolution
                // pixels; its drawn size is not changed here.
                if (doubleSprites) {
                    glyph.mU0 *= 2.0f;
                    glyph.mV0 *= 2.0f;
                    glyph.mU1 *= 2.0f;
                    glyph.mV1 *= 2.0f;
                }
                mDigits[f][d] = glyph;
            }
            mFontPoints[f] = provider->CreateTextGen(".", GVec2<int>(64, 64), gui::eTextAlignLeft,
                                                     gui::eTextEffectStroke, nullptr)
                                 .CreateSprite(context, false);
        }
        // The loop left the provider on the second font, and the decimal point is made in font 0.
        provider->SetFont(0);
        mDecimalPoint =
            provider->CreateTextGen(".", GVec2<int>(64, 64), gui::eTextAlignLeft, gui::eTextEffectStroke, nullptr)
                .CreateSprite(context, false);
    }
    // The context's GUI, else the engine's.
    gfxGui gui = context->mGfxGui != nullptr ? *context->mGfxGui : gfxGui();
    if (gui.IsEmpty() && engine != nullptr && engine->mGraphics.Get() != nullptr) {
        gui = gfxGui(engine->mGraphics.Get()->GetGui());
    }
    // Made once: a later call renews the glyphs but keeps the batch and layer, so painters holding
    // copies of the handles still draw into the same batch. They get the renewed glyphs only from
    // another SetCanvas.
    if (mSpriteBatch.IsEmpty() && !gui.IsEmpty()) {
        mSpriteBatch = gui.CreateSpriteBatchObj(gfxGui::TName("Numbers"));
        mLayer = gui.CreateLayer(gfxGui::TName("GR4_HUD"), false);
        mLayer.AddObj(mSpriteBatch);
    }
    mSpriteBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

}  // namespace GR4
}  // namespace vdl
