/*
 * Keeps one textured quad in step with four vertices inside its batch's shared array, and picks
 * the shader instance that suits its look. Set and the single-value setters store new state, then
 * rewrite just the affected positions, UVs or colours. Changes of texture, blend, filter, scale or
 * angle also end in __UpdateShaderInstance, which asks the batch for an instance matching a small
 * key. Init must run first, since it supplies the batch, the vertex offset and the parameter
 * table. Sprites return to the batch's free list with their state intact, which lets the next Set
 * skip unchanged writes.
 */
#include "gfx/CGuiSpriteBatchObj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/gfxGuiSpriteBatchObj.h"

namespace vdl {
namespace gfx {

namespace {

using TSpriteTexRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TSpriteMeshRef = dtl::CRefPtrConst<gal::CGeometry>;

// x 255, truncated, clamped to a byte (NaN gives 0).
uint8_t SpriteColorByte(float component) {
    // The range is tested before the cast because converting an out-of-range float to uint8_t is
    // undefined. 0.5 scales to 127.5 and is stored as 127.
    const float scaled = component * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

// The same bits: a value set again as it was writes no vertex (NaN too).
template <typename T>
bool SameBits(const T& a, const T& b) {
    // Zero and negative zero count as different here, which costs at most an extra write.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// a * b through 15-bit fixed point, as the unrotated corners need.
float SpriteFixedProduct(float a, float b) {
    // Each factor is truncated to a multiple of 1/32768, and the 64-bit product then carries 30
    // fraction bits, hence the division by 2^30. For 10.5 * 2 that is 344064 * 65536 / 1073741824
    // = 21.
    const int64_t fa = static_cast<int64_t>(a * 32768.0f);
    const int64_t fb = static_cast<int64_t>(b * 32768.0f);
    return static_cast<float>(fa * fb) * (1.0f / 1073741824.0f);
}

}  // namespace

// Parameter indices shared by all sprites, which therefore need the same parameter layout; -1
// means not found, and users of an index test for that first.
int CGuiSprite::mBlend_c = -1;
int CGuiSprite::mModulate_c = -1;
int CGuiSprite::mFastPath_c = -1;
int CGuiSprite::mFilter_c = -1;
int CGuiSprite::mUntextured_c = -1;
int CGuiSprite::mTexture_c = -1;

CGuiSprite::TVertex::TVertex() : mPosition(), mUV(), mColor{0, 0, 0, 0} {}

CGuiSprite::TVertex::TVertex(const GVec3<float>& position, const GVec2<float>& uv, const GVec4<float>& color)
    : mPosition(position), mUV(uv) {
    mColor[0] = SpriteColorByte(color.x);
    mColor[1] = SpriteColorByte(color.y);
    mColor[2] = SpriteColorByte(color.z);
    mColor[3] = SpriteColorByte(color.w);
}

// 12 bytes of position, 8 of UV and 4 of colour: the batch describes these vertices with offsets
// 0, 12 and 20 and a stride of 24.
static_assert(sizeof(CGuiSprite::TVertex) == 24, "the vertex layout is 24 bytes");

CGuiSprite::CGuiSprite()
    : mAngle(0.0f), mFlip0(false), mFlip1(false), mU0(0.0f), mV0(0.0f), mU1(0.0f), mV1(0.0f), mModulate(false),
      mBatch(nullptr), mFirstVertex(0) {}

CGuiSprite::~CGuiSprite() {
    mInstance.Reset();
    mGeometry.Reset();
    mParams = CPropTable();
}

void CGuiSprite::DeleteMe() {
    // The sprite is recycled, not destroyed: its vertices and parameters stay as they are for the
    // next user.
    if (mBatch != nullptr) mBatch->FreeSprite(this);
}

void CGuiSprite::Init(CGuiSpriteBatchObj* batch, const dtl::CRefPtr<gal::CGeometry>& geometry,
                      const dtl::CRefPtrConst<gal::CShaderInstance>& instance, uint32_t firstVertex) {
    mBatch = batch;
    mInstance = instance;
    if (instance.Get() != nullptr && instance->mShader.Get() != nullptr) {
        // A clone, so that this sprite's settings don't write into the shader's own table.
        mParams = instance->mShader->GetParams().Clone();
    }
    mGeometry = geometry;
    if (mParams.GetSize() > 0) mParams.SetValue<TSpriteMeshRef>(0, TSpriteMeshRef(geometry.Get()));
    mFirstVertex = firstVertex;
    // The lookup runs until a texture parameter has been found; later sprites reuse the indices.
    if (mTexture_c == -1) {
        const auto find = [this](const gal::TGID& name, const CPropType* type) {
            const uint32_t index = mParams.Find(name, type);
            return index < mParams.GetSize() ? static_cast<int>(index) : -1;
        };
        mBlend_c = find(gal::gid_BlendMode, CPropTypeBuilder<unsigned int>::Type());
        mModulate_c = find(gal::gid_Modulate, CPropTypeBuilder<bool>::Type());
        mFastPath_c = find(gal::gid_FastPath, CPropTypeBuilder<bool>::Type());
        mFilter_c = find(gal::gid_Filter, CPropTypeBuilder<bool>::Type());
        mUntextured_c = find(gal::gid_Untextured, CPropTypeBuilder<unsigned int>::Type());
        mTexture_c = find(gal::gid_Texture, CPropTypeBuilder<TSpriteTexRef>::Type());
    }
    // Start from the values the table already holds, so that SetMode's comparison is against what
    // is really set.
    if (mBlend_c >= 0) mBlendValue = mParams.GetValue<unsigned int>(mBlend_c);
    if (mFilter_c >= 0) mFilterValue = mParams.GetValue<bool>(mFilter_c);
    mInstanceKeyValid = false;
    // Until the first Set the vertices don't reflect the members, so equal members must not
    // suppress the write.
    mVerticesWritten = false;
}

CGuiSprite::TVertex* CGuiSprite::Vertices() const {
    // Computed afresh on each use, because the batch's vertex array can move when another sprite
    // is created; only the offset is stable.
    return mBatch != nullptr ? mBatch->VertexData() + mFirstVertex : nullptr;
}

void CGuiSprite::SetMode(uint32_t blendMode, bool modulate, bool filter) {
    if (mBlend_c < 0 || mFilter_c < 0) return;
    if (mBlendValue == blendMode && mModulate == modulate && mFilterValue == filter) {
        return;
    }
    // Modulate isn't written to the table here; __UpdateShaderInstance does that from the key.
    mModulate = modulate;
    mBlendValue = blendMode;
    mFilterValue = filter;
    mParams.SetValue<unsigned int>(mBlend_c, blendMode);
    mParams.SetValue<bool>(mFilter_c, filter);
    __UpdateShaderInstance();
}

void CGuiSprite::SetUntextured(bool untextured) {
    // Set turns this flag off again, so a caller that wants it on must call this after Set.
    if (mUntextured_c < 0 || mUntextured == untextured) return;
    mUntextured = untextured;
    mParams.SetValue<unsigned int>(mUntextured_c, untextured ? 1u : 0u);
    __UpdateShaderInstance();
}

void CGuiSprite::__UpdateVertexPositions() {
    TVertex* v = Vertices();
    if (v == nullptr) return;
    float a0, a1, b0, b1;
    // Corners run left-top, right-top, right-bottom, left-bottom, the order the UVs and the
    // batch's indices also rely on. With position 100, size 64, centre 32 and factor 1, x runs
    // from 68 to 132.
    if (mAngle == 0.0f) {
        const float cx = SpriteFixedProduct(mCenter.x, mSizeFactor.x);
        const float cy = SpriteFixedProduct(mCenter.y, mSizeFactor.y);
        a0 = -cx;
        a1 = SpriteFixedProduct(mSize.x, mSizeFactor.x) - cx;
        b0 = -cy;
        b1 = SpriteFixedProduct(mSize.y, mSizeFactor.y) - cy;
        v[0].mPosition = GVec3<float>(mPosition.x + a0, mPosition.y + b0, 0.0f);
        v[1].mPosition = GVec3<float>(mPosition.x + a1, mPosition.y + b0, 0.0f);
        v[2].mPosition = GVec3<float>(mPosition.x + a1, mPosition.y + b1, 0.0f);
        v[3].mPosition = GVec3<float>(mPosition.x + a0, mPosition.y + b1, 0.0f);
        return;
    }
    a0 = -mCenter.x * mSizeFactor.x;
    a1 = mSize.x * mSizeFactor.x - mCenter.x * mSizeFactor.x;
    b0 = -mCenter.y * mSizeFactor.y;
    b1 = mSize.y * mSizeFactor.y - mCenter.y * mSizeFactor.y;
    uint32_t angleBits;
    std::memcpy(&angleBits, &mAngle, sizeof angleBits);
    // Sine and cosine are kept until the angle's bits change, so moving or scaling a rotated
    // sprite doesn't compute them again.
    if (angleBits != mTrigAngleBits) {
        mTrigCos = std::cos(mAngle);
        mTrigSin = std::sin(mAngle);
        mTrigAngleBits = angleBits;
    }
    const float c = mTrigCos, s = mTrigSin;
    const float corners[4][2] = {{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}};
    for (int i = 0; i < 4; ++i) {
        const float a = corners[i][0], b = corners[i][1];
        // Rotates the corner about the centre, then moves it to the position. A quarter turn takes
        // offset (10, 0) to (0, 10).
        v[i].mPosition = GVec3<float>(mPosition.x + a * c - b * s, mPosition.y + a * s + b * c, 0.0f);
    }
}

void CGuiSprite::__UpdateVertexUVs() {
    TVertex* v = Vertices();
    if (v == nullptr) return;
    // The second flag mirrors left and right, the first top and bottom. The swap happens on
    // output, so the stored UVs keep the descriptor's order.
    const float l = mFlip1 ? mU1 : mU0, r = mFlip1 ? mU0 : mU1;
    const float t = mFlip0 ? mV1 : mV0, b = mFlip0 ? mV0 : mV1;
    v[0].mUV = GVec2<float>(l, t);
    v[1].mUV = GVec2<float>(r, t);
    v[2].mUV = GVec2<float>(r, b);
    v[3].mUV = GVec2<float>(l, b);
}

void CGuiSprite::__UpdateVertexColors() {
    TVertex* v = Vertices();
    if (v == nullptr) return;
    const uint8_t bytes[4] = {SpriteColorByte(mColor.x), SpriteColorByte(mColor.y), SpriteColorByte(mColor.z),
                              SpriteColorByte(mColor.w)};
    for (int i = 0; i < 4; ++i) std::memcpy(v[i].mColor, bytes, 4);
}

void CGuiSprite::__UpdateShaderInstance() {
    // Depends on scale and angle, which is why SetSize and SetAngle refresh the instance while
    // SetPosition and SetCenter don't.
    const bool fastPath = mSizeFactor.x == 1.0f && mSizeFactor.y == 1.0f && mAngle == 0.0f;
    // The parameters already hold the key's values: the instance stands. The
    // key is compared against the members: a key just built on the stack and
    // compared as one wide word would stall on its narrow stores.
    if (mInstanceKeyValid &&
        mInstanceKey.Matches(mTextureObject, mBlendValue, mModulate, fastPath, mFilterValue, mUntextured)) {
        return;
    }
    TInstanceKey key;
    key.mTexture = mTextureObject;
    key.mBlend = mBlendValue;
    key.mModulate = mModulate;
    key.mFastPath = fastPath;
    key.mFilter = mFilterValue;
    key.mUntextured = mUntextured;
    // Blend, filter, texture and untextured were written by their setters. The table must agree
    // with the key by now, since the batch caches under the key an instance built from the table.
    if (mModulate_c >= 0) mParams.SetValue<bool>(mModulate_c, key.mModulate);
    if (mFastPath_c >= 0) mParams.SetValue<bool>(mFastPath_c, key.mFastPath);
    if (mInstance.Get() == nullptr || mInstance->mShader.Get() == nullptr) return;
    if (mBatch != nullptr) {
        mInstance = mBatch->InstanceFor(key, mParams);
    } else {
        // This reference keeps the shader alive while mInstance is replaced.
        const dtl::CRefPtrConst<gal::CShader> shader = mInstance->mShader;
        mInstance = shader->GetInstance(mParams);
    }
    mInstanceKey = key;
    mInstanceKeyValid = mInstance.Get() != nullptr;
}

bool CGuiSprite::Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& color,
                     const GVec2<float>& size, float angle) {
    // Refused before any member changes, so the sprite still matches its vertices when it goes
    // back to the free list.
    if (!desc.mTexture) return false;
    const GVec2<float> descSize(desc.mWidth, desc.mHeight), descCenter(desc.mPivotX, desc.mPivotY);
    const float descUVs[4] = {desc.mU0, desc.mV0, desc.mU1, desc.mV1};
    const float heldUVs[4] = {mU0, mV0, mU1, mV1};
    // A sprite of the free list set again as it was set last (a steady
    // frame's) finds its vertices in place: only what changed is written.
    const bool positionsHeld = mVerticesWritten && SameBits(mPosition, position) && SameBits(mSize, descSize) &&
                               SameBits(mCenter, descCenter) && SameBits(mSizeFactor, size) &&
                               SameBits(mAngle, angle);
    // The flips are reset below, so vertices written with a flip can't be kept even if the UVs are
    // equal.
    const bool uvsHeld = mVerticesWritten && !mFlip0 && !mFlip1 && SameBits(heldUVs, descUVs);
    const bool colorsHeld = mVerticesWritten && SameBits(mColor, color);
    // The comparisons above must come before these assignments, which overwrite the values they
    // compare.
    mSize = descSize;
    mCenter = descCenter;
    mU0 = desc.mU0;
    mV0 = desc.mV0;
    mU1 = desc.mU1;
    mV1 = desc.mV1;
    mPosition = position;
    mColor = color;
    mAngle = angle;
    mSizeFactor = size;
    mFlip0 = mFlip1 = false;
    if (mUntextured && mUntextured_c >= 0) {
        mUntextured = false;
        mParams.SetValue<unsigned int>(mUntextured_c, 0u);
    }
    // The parameters hold a reference on the texture: a same one is kept.
    if (mTextureObject != desc.mTexture.GetConst() && mTexture_c >= 0) {
        mParams.SetValue<TSpriteTexRef>(mTexture_c, TSpriteTexRef(desc.mTexture.GetConst()));
    }
    mTextureObject = desc.mTexture.GetConst();
    if (!positionsHeld) __UpdateVertexPositions();
    if (!colorsHeld) __UpdateVertexColors();
    if (!uvsHeld) __UpdateVertexUVs();
    mVerticesWritten = true;
    // Last, because the key is built from the scale, angle, texture and untextured state set
    // above.
    __UpdateShaderInstance();
    return true;
}

bool CGuiSprite::Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& color,
                     const GVec2<float>& size, const GVec4<float>& clip) {
    // The clip holds its minimum corner in x, y and its maximum in z, w. Cutting works on a copy
    // of the descriptor, so the caller's stays unchanged.
    gfxGuiSpriteDesc cut = desc;
    const float sx = size.x, sy = size.y;
    float left = position.x - desc.mPivotX * sx;
    float top = position.y - desc.mPivotY * sy;
    float w = desc.mWidth, h = desc.mHeight;
    if (left > clip.z || top > clip.w) return false;
    if (left + w * sx < clip.x || top + h * sy < clip.y) return false;
    // UV change per unscaled unit, taken before any cut so that both edges use the same slope. A
    // zero width gives no usable slope, but is refused below before it reaches the sprite.
    const float du = (cut.mU1 - cut.mU0) / w;
    // Dividing by the scale turns clipped pixels into descriptor units. With left 90, clip.x 100
    // and scale 2, five units go: a width of 64 becomes 59 and U0 rises by 5 * du.
    if (left < clip.x) {
        cut.mU0 += du * (clip.x - left) / sx;
        w -= (clip.x - left) / sx;
        left = clip.x;
    }
    // Uses the trimmed left and width, so the right edge is where it was and only the part past
    // clip.z is cut.
    const float right = left + w * sx;
    if (right > clip.z) {
        const float part = (right - clip.z) / sx;
        w -= part;
        cut.mU1 -= part * du;
    }
    const float dv = (cut.mV1 - cut.mV0) / h;
    if (top < clip.y) {
        cut.mV0 += dv * (clip.y - top) / sy;
        h -= (clip.y - top) / sy;
        top = clip.y;
    }
    const float bottom = top + h * sy;
    if (bottom > clip.w) {
        const float part = (bottom - clip.w) / sy;
        h -= part;
        cut.mV1 -= part * dv;
    }
    // Also refuses NaN sizes.
    if (!(w > 0.0f) || !(h > 0.0f)) return false;
    cut.mWidth = w;
    cut.mHeight = h;
    // The pivot is already included in left and top; keeping it would shift the quad twice.
    cut.mPivotX = cut.mPivotY = 0.0f;
    return Set(GVec2<float>(left, top), cut, color, size, 0.0f);
}

void CGuiSprite::SetPosition(const GVec2<float>& position) {
    if (position.x == mPosition.x && position.y == mPosition.y) return;
    mPosition = position;
    __UpdateVertexPositions();
}

void CGuiSprite::SetSize(const GVec2<float>& size) {
    // Changes the scale factor, not the descriptor's size: a 64-wide sprite with factor 0.5 spans
    // 32.
    if (size.x == mSizeFactor.x && size.y == mSizeFactor.y) return;
    mSizeFactor = size;
    __UpdateVertexPositions();
    __UpdateShaderInstance();
}

void CGuiSprite::SetCenter(const GVec2<float>& center) {
    if (center.x == mCenter.x && center.y == mCenter.y) return;
    mCenter = center;
    __UpdateVertexPositions();
}

void CGuiSprite::SetAngle(float angle) {
    if (angle == mAngle) return;
    mAngle = angle;
    __UpdateVertexPositions();
    // Leaving or returning to angle 0 can switch the fast path, so the instance is checked too.
    __UpdateShaderInstance();
}

void CGuiSprite::SetColor(const GVec4<float>& color) {
    mColor = color;
    __UpdateVertexColors();
}

void CGuiSprite::SetFlippingFlags(bool first, bool second) {
    if (first == mFlip0 && second == mFlip1) return;
    mFlip0 = first;
    mFlip1 = second;
    __UpdateVertexUVs();
}

void CGuiSprite::SetSpriteDesc(const gfxGuiSpriteDesc& desc) {
    // Position, scale, angle, colour and flips stay as they are; the vertices are rewritten from
    // them and the new descriptor.
    mSize = GVec2<float>(desc.mWidth, desc.mHeight);
    mCenter = GVec2<float>(desc.mPivotX, desc.mPivotY);
    mU0 = desc.mU0;
    mV0 = desc.mV0;
    mU1 = desc.mU1;
    mV1 = desc.mV1;
    mTextureObject = desc.mTexture.GetConst();
    if (mTexture_c >= 0) mParams.SetValue<TSpriteTexRef>(mTexture_c, TSpriteTexRef(desc.mTexture.GetConst()));
    __UpdateVertexPositions();
    __UpdateVertexUVs();
    __UpdateShaderInstance();
}

}  // namespace gfx
}  // namespace vdl
