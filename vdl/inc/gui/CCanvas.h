// The retained drawing surface of the GUI. A draw appends a sprite to a
// sprite batch of the canvas's layer, where it stays until the canvas is
// cleared. Canvases nest: a section is a child canvas with its own origin
// (absolute, in layer units) and clip (relative to the origin, maximum
// inclusive), opened in the innermost open section; a canvas keeps its batches
// and child canvases in one list whose order is the painter's order. Child
// canvases come from, and go back to, the GUI system's canvas pool.
#pragma once

#include <cstdint>
#include <vector>

#include "gal/TColor.h"
#include "gui/CText.h"
#include "gui/CanvasTarget.h"
#include "res/resFileId.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

class CGuiSystem;
struct CContext;

enum EBlendMode : int32_t {
    BLEND_OPAQUE = 0,
    BLEND_ALPHA = 1,
    BLEND_THIRD = 2,
};

class CCanvas {
public:
    struct TCanvasComponent {
        bool mIsCanvas;
        CCanvas* mCanvas;
        ISpriteBatch* mBatch;
    };

    CCanvas() = default;
    CCanvas(CContext* context, IGuiLayer* layer, const GVec2<float>& origin, const GVec2<float>& clipMin,
            const GVec2<float>& clipMax) {
        Init(context, layer, origin, clipMin, clipMax);
    }
    virtual ~CCanvas();
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    void Init(CContext* context, IGuiLayer* layer, const GVec2<float>& origin, const GVec2<float>& clipMin,
              const GVec2<float>& clipMax);

    // Sections (on the innermost open section).
    CCanvas* EnterSection(const GVec2<float>& origin, const GVec2<float>& clipMin, const GVec2<float>& clipMax);
    virtual CCanvas* EnterSection();
    virtual void EnterSubSection(const GVec2<float>& offset, const GVec2<float>& clipMin,
                                 const GVec2<float>& clipMax);
    CCanvas* EnterSubSectionCanvas(const GVec2<float>& offset, const GVec2<float>& clipMin,
                                   const GVec2<float>& clipMax);
    // Closes the innermost open section; false when none is open.
    virtual bool LeaveSection();
    // Moves this canvas and every canvas below it (on this canvas itself).
    virtual void ResizeSection(const GVec2<float>& origin, const GVec2<float>& clipMin, const GVec2<float>& clipMax);

    // State and drawing (on the innermost open section).
    void SetBlendMode(EBlendMode mode);
    // Text state of the short text forms.
    void SetFont(uint32_t font);
    void SetTextAlignment(ETextAlignment alignment);
    void SetTextEffect(ETextEffect effect);
    void SetTextColor(const gal::TColor& colour);
    void DrawRect(float x, float y, float width, float height, const gal::TColor& colour);
    void DrawSprite(float x, float y, const TSpriteDesc& desc, const gal::TColor& colour, float angle);
    void DrawSprite(float x, float y, const TSpriteDesc& desc, float width, float height, const gal::TColor& colour,
                    float angle);
    // Pictures through the context's picture source, at their own size or
    // scaled; a turned picture is placed unsnapped, unclipped and blended.
    void DrawPicture(float x, float y, const resFileId& id, const gal::TColor& colour);
    void DrawPicture(float x, float y, const resFileId& id, float width, float height, const gal::TColor& colour,
                     float angle);
    // One text sprite (always alpha-blended) laid out in the section's clip
    // width and height and shifted left by half (centred) or all (right) of
    // the text width; the text size goes to `size` when it is not null.
    void DrawText(float x, float y, const char* text, const gal::TColor& colour, uint32_t font,
                  ETextAlignment alignment, ETextEffect effect, GVec2<float>* size);
    void DrawText(float x, float y, const char* text, GVec2<float>* size);
    // Text laid out in a box of the given size with the alignment.
    void DrawTextBox(float x, float y, const char* text, float width, float height, const gal::TColor& colour,
                     uint32_t font, ETextAlignment alignment, ETextEffect effect);
    void DrawTextBox(float x, float y, const char* text, float width, float height);
    virtual void Clear();

    // Once per frame on a top canvas.
    virtual void OnRender();
    void DrawUpdate() {}
    int CheckForDraw() const;
    void RedrawElements();

    // Inspection.
    const std::vector<TCanvasComponent>& GetComponents() const { return mComponents; }
    CCanvas* GetActiveSection() const { return mActiveSection; }
    const GVec2<float>& GetOrigin() const { return mOrigin; }
    const GVec2<float>& GetClipMin() const { return mClipMin; }
    const GVec2<float>& GetClipMax() const { return mClipMax; }
    EBlendMode GetBlendMode() const { return mBlendMode; }
    int32_t GetSectionCursor() const { return mSectionCursor; }
    int32_t GetSectionCount() const { return mSectionCount; }
    bool GetReorder() const { return mReorder; }
    IGuiLayer* GetLayer() const { return mLayer; }

private:
    CCanvas* Innermost();
    ISpriteBatch* GetSpriteBatchForDraw();
    void _DrawSprite(const TSpriteDesc& desc, const GVec2<float>& position, const GVec2<float>& size,
                     const gal::TColor& colour, float angle, bool isText);
    void _Clear(bool removeAll);
    // The context's picture for the id; false when there is none.
    bool FindPicture(const resFileId& id, TSpriteDesc& desc) const;
    void _DrawText(float x, float y, const char* text, GVec2<int> box, const gal::TColor& colour, uint32_t font,
                   ETextAlignment alignment, ETextEffect effect, bool shift, GVec2<float>* size);
    void ResetState();
    CGuiSystem* System() const;

    std::vector<TCanvasComponent> mComponents;
    CCanvas* mActiveSection = nullptr;
    GVec2<float> mOrigin;
    GVec2<float> mClipMin;
    GVec2<float> mClipMax;
    CContext* mContext = nullptr;
    IGuiLayer* mLayer = nullptr;
    EBlendMode mBlendMode = BLEND_ALPHA;
    uint32_t mFont = 0;
    gal::TColor mTextColor{1.0f, 1.0f, 1.0f, 1.0f};
    ETextAlignment mTextAlignment = eTextAlignLeft;
    ETextEffect mTextEffect = ETextEffect(0);
    int32_t mSectionCursor = 0;
    int32_t mSectionCount = 0;
    bool mReorder = false;
};

}  // namespace gui
}  // namespace vdl
