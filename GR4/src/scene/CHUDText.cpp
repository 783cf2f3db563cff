// The HUD's GUI context and glyphs.
#include "core/CGameEngine.h"
#include "scene/CHUD.h"
#include "gfx/CAPI.h"
#include "gui/CContext.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "res/CResManager.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

// ---------------------------------------------------------------- context

void CHUD::SetContext(gui::CContext* context) {
    // The texts and the registry get the context even when it is null, so they let go of the old
    // one before the early return.
    mTexts.SetContext(context);
    mRegistry.SetContext(context);
    if (context == nullptr) {
        mSpriteBatch.Clear();
        mSpriteElements.clear();
        return;
    }
    CGameEngine* engine = CGameEngine::Existing();
    if (engine != nullptr) {
        mWhiteTexture = engine->mWhiteTexture;
    }
    gui::CTextProvider* provider = context->mTextProvider;
    const bool doubleSprites = sal::ReferenceResolution::mDoubleResolutionSprites;
    if (provider != nullptr) {
        for (int f = 0; f < 2; ++f) {
            // The font chosen here stays the provider's current one, so it serves both this font's
            // digits and its point below.
            provider->SetFont(Layout().digitFont[f]);
            const gui::ETextEffect effect = Layout().digitStroke[f] ? gui::eTextEffectStroke : gui::eTextEffectNone;
            // The ten lines of the tablet's large digits run past 256 rows
            // (a shorter box cuts its 4 and drops 5 to 9): the box is tall
            // enough for any digit font, the texture no taller than the text.
            const gui::CTextGen digits = provider->CreateTextGen("0\n1\n2\n3\n4\n5\n6\n7\n8\n9", GVec2<int>(256, 1024),
                                                                 gui::eTextAlignLeft, effect, nullptr);
            gui::CText lines;
            digits.GenerateText(lines);
            const galTexture texture = digits.CreateTexture(context, false);
            if (engine != nullptr) {
                // Repeats until a pass returns nothing more, and at most 64 times so that the loop
                // always ends.
                for (int pass = 0; pass < 64 && engine->mResManager.Garbage(-1) > 0; ++pass) {
                }
            }
            const auto& entries = lines.GetLines();
            // The distance between the first two lines serves as the height of all ten digits;
            // with fewer than two lines it is 0.
            const float height = entries.size() >= 2 ? float(entries[1].mY - entries[0].mY) : 0.0f;
            const float top = Layout().digitTop[f];
            for (int d = 0; d < 10; ++d) {
                float y = (uint32_t(d) < entries.size() ? float(entries[uint32_t(d)].mY) : 0.0f) + top;
                float h = height;
                if (doubleSprites) {
                    y *= 0.5f;
                    h *= 0.5f;
                }
                // Column and width come from the layout's table, with 4 units added to the width.
                // They are not halved for double sprites as y and h are.
                gfxGuiSpriteDesc glyph(texture, Layout().digitMetrics[f][d][0], y, Layout().digitMetrics[f][d][1] + 4.0f, h);
                // The glyph was described in halved units, so its coordinates are doubled to reach
                // the right texels while its drawn size stays halved.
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
        // Puts the provider back on font 0, both for the shared decimal point and for whoever uses
        // the provider next.
        provider->SetFont(0);
        mDecimalPoint =
            provider->CreateTextGen(".", GVec2<int>(64, 64), gui::eTextAlignLeft, gui::eTextEffectStroke, nullptr)
                .CreateSprite(context, false);
    }
    // The context's GUI, else the engine's.
    gfxGui gui = context->mGfxGui != nullptr ? *context->mGfxGui : gfxGui();
    // The engine's GUI can stand in only once its graphics exist; otherwise the handle stays empty
    // and no batch is made below.
    if (gui.IsEmpty() && engine != nullptr && engine->mGraphics.Get() != nullptr) {
        gui = gfxGui(engine->mGraphics.Get()->GetGui());
    }
    // Made only while there is no batch yet, so setting a context again does not add a second
    // layer. The batch comes first because the layer takes it in.
    if (mSpriteBatch.IsEmpty() && !gui.IsEmpty()) {
        mSpriteBatch = gui.CreateSpriteBatchObj(gfxGui::TName("Numbers"));
        mLayer = gui.CreateLayer(gfxGui::TName("GR4_HUD"), false);
        mLayer.AddObj(mSpriteBatch);
    }
    // Set at each call with a context, for a batch kept from before as well as a new one.
    mSpriteBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

}  // namespace GR4
}  // namespace vdl
