// A recording view of a sprite batch: what the sprites added since the
// batch's last Clear were set up with, in drawing order (texture object,
// size, texture rectangle, position, scale, angle, colour), and the four
// vertices each handed to the batch's geometry. It reads the real batch's
// draw list, so the sprites recorded are the ones the batch draws.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/CGuiSpriteBatchObj.h"
#include "gfx/gfxGuiSpriteBatchObj.h"

namespace vdltest {

struct TSpriteDraw {
    const void* mTexture = nullptr;
    vdl::GVec2<float> mSize;
    vdl::GVec4<float> mTexRect;  // u0, v0, u1, v1
    vdl::GVec2<float> mPosition;
    vdl::GVec2<float> mScale;
    float mAngle = 0.0f;
    vdl::GVec4<float> mColor;
    // The quad's corners as the batch holds them (the sprite's own corners
    // (0, 0), (w, 0), (w, h), (0, h) in order): position, texture
    // coordinate, colour bytes.
    vdl::gfx::CGuiSprite::TVertex mCorners[4];
};

class CRecordingSpriteBatch {
public:
    explicit CRecordingSpriteBatch(const vdl::gfxGuiSpriteBatchObj& batch) : mBatch(batch.Get()) {}

    bool IsEmpty() const { return mBatch == nullptr; }
    std::vector<TSpriteDraw> Draws() const {
        std::vector<TSpriteDraw> draws;
        if (mBatch == nullptr) {
            return draws;
        }
        for (const auto& sprite : mBatch->GetDrawList()) {
            TSpriteDraw draw;
            draw.mTexture = sprite->GetTextureObject();
            draw.mSize = sprite->GetSize();
            draw.mTexRect = sprite->GetTexRect();
            draw.mPosition = sprite->GetPosition();
            draw.mScale = sprite->GetSizeFactor();
            draw.mAngle = sprite->GetAngle();
            draw.mColor = sprite->GetColor();
            const auto& vertices = mBatch->GetVertices();
            for (uint32_t i = 0; i < 4 && sprite->GetFirstVertex() + i < vertices.size(); ++i) {
                draw.mCorners[i] = vertices[sprite->GetFirstVertex() + i];
            }
            draws.push_back(draw);
        }
        return draws;
    }

private:
    const vdl::gfx::CGuiSpriteBatchObj* mBatch;
};

// One line of a draw: "name x y sx sy angle r g b a u0 v0 u1 v1", numbers
// with %.9g, the name given by the caller for the texture.
inline std::string DrawLine(const std::string& name, const TSpriteDraw& d) {
    char text[512];
    std::snprintf(text, sizeof text, "%s %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g",
                  name.c_str(), double(d.mPosition.x), double(d.mPosition.y), double(d.mScale.x),
                  double(d.mScale.y), double(d.mAngle), double(d.mColor.x), double(d.mColor.y), double(d.mColor.z),
                  double(d.mColor.w), double(d.mTexRect.x), double(d.mTexRect.y), double(d.mTexRect.z),
                  double(d.mTexRect.w));
    return text;
}

}  // namespace vdltest
