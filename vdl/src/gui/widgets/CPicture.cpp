#include "gui/CPicture.h"

#include <string>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "gui/guiGID.h"
#include "gal/CTextureBase.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

// Names without an identifier constant of their own. Static identifiers, so
// that they are interned again whenever the shared-string manager starts.
const TGID sPictureAngle("angle"), sPictureAspect("mantainaspectratio"), sPictureInteractive("interactive"),
    sPictureDisabled("disabled_file"), sPictureDisabledX2("disabled_file_x2"), sPictureFile("file");

const krt::HashString<krt::CHStrMgrNS>& PictureName(const char* text) {
    const std::string key(text);
    if (key == "angle") return sPictureAngle;
    if (key == "mantainaspectratio") return sPictureAspect;
    if (key == "interactive") return sPictureInteractive;
    if (key == "disabled_file") return sPictureDisabled;
    if (key == "disabled_file_x2") return sPictureDisabledX2;
    return sPictureFile;
}

}  // namespace

CControl* CreatePicture() { return new CPicture(); }

void CPicture::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty<TStrId>(PROP_FILE, PictureName("file"), TStrId());
    RegisterProperty<bool>(PROP_ALPHABLEND, Key(gid_alphablend), false);
    RegisterProperty(PROP_COLOR_R, Key(gid_color_r), 255.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_COLOR_G, Key(gid_color_g), 255.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_COLOR_B, Key(gid_color_b), 255.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_SCALE, Key(gid_scale), false);
    RegisterProperty(PROP_SUBRECT_X, Key(gid_subrect_x), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_SUBRECT_Y, Key(gid_subrect_y), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_SUBRECT_WIDTH, Key(gid_subrect_width), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_SUBRECT_HEIGHT, Key(gid_subrect_height), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ANGLE, PictureName("angle"), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_MANTAINASPECTRATIO, PictureName("mantainaspectratio"), false);
    RegisterProperty<TStrId>(PROP_FILE_X2, Key(gid_file_x2), TStrId());
    RegisterProperty<TStrId>(PROP_ONCLICK, Key(gid_onclick), TStrId());
    RegisterProperty<bool>(PROP_INTERACTIVE, PictureName("interactive"), true);
    RegisterProperty<TStrId>(PROP_DISABLED_FILE, PictureName("disabled_file"), TStrId());
    RegisterProperty<TStrId>(PROP_DISABLED_FILE_X2, PictureName("disabled_file_x2"), TStrId());
}

bool CPicture::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    const TStrId file = GetPropertyStrId(PROP_FILE);
    if (!file.IsEmpty()) {
        Load(file);
    }
    SetPropertyBool(PROP_FOCUSABLE, !GetPropertyStrId(PROP_ONCLICK).IsEmpty());
    return result;
}

void CPicture::Load(const TStrId& name) {
    mCurrentFile = name;
    mSprite = TSpriteDesc();
    if (mContext != nullptr && mContext->mSprites != nullptr) {
        mContext->mSprites->GetSprite(name.GetText(), mSprite);
    }
    if (mDoubleResolution) {
        mSprite.mWidth *= 0.5f;
        mSprite.mHeight *= 0.5f;
    }
    mSprite = GetSpriteDesc();
    mSpriteSize = GVec2<float>(mSprite.mWidth, mSprite.mHeight);
    const GVec2<float> size = GetSize();
    if (!GetPropertyBool(PROP_SCALE) && size.x == 0.0f && size.y == 0.0f) {
        SetSize(mSpriteSize, true);
    }
}

TSpriteDesc CPicture::GetSpriteDesc() {
    if (mCanvas != nullptr) {
        TStrId name = GetPropertyStrId(PROP_FILE);
        TStrId name2 = GetPropertyStrId(PROP_FILE_X2);
        if (!GetPropertyBool(PROP_INTERACTIVE)) {
            const TStrId disabled = GetPropertyStrId(PROP_DISABLED_FILE);
            const TStrId disabled2 = GetPropertyStrId(PROP_DISABLED_FILE_X2);
            if (!disabled.IsEmpty()) name = disabled;
            if (!disabled2.IsEmpty()) name2 = disabled2;
        }
        if (sal::ReferenceResolution::mDoubleResolutionSprites && !name2.IsEmpty()) {
            name = name2;
            mDoubleResolution = true;
        } else {
            mDoubleResolution = false;
        }
        if (!(name == mCurrentFile)) {
            Load(name);
        }
    }
    TSpriteDesc sprite = mSprite;
    const float w = GetVisiblePropertyTReal(PROP_SUBRECT_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_SUBRECT_HEIGHT);
    if (w > 0.0f && h > 0.0f && sprite.mTexture) {
        const float tw = float(sprite.mTexture.GetConst()->GetWidth());
        const float th = float(sprite.mTexture.GetConst()->GetHeight());
        const float x = GetVisiblePropertyTReal(PROP_SUBRECT_X);
        const float y = GetVisiblePropertyTReal(PROP_SUBRECT_Y);
        if (tw > 0.0f && th > 0.0f) {
            sprite.mWidth = w;
            sprite.mHeight = h;
            sprite.mPivot = GVec2<float>(0.0f, 0.0f);
            const float scale = mDoubleResolution ? 2.0f : 1.0f;
            sprite.mU0 = x / tw * scale;
            sprite.mV0 = y / th * scale;
            sprite.mU1 = (x + w) / tw * scale;
            sprite.mV1 = (y + h) / th * scale;
        }
    }
    return sprite;
}

void CPicture::DrawSprite(CCanvas* canvas) {
    if (canvas == nullptr) {
        return;
    }
    TSpriteDesc desc = GetSpriteDesc();
    if (!desc.mTexture || desc.mWidth <= 0.0f || desc.mHeight <= 0.0f) {
        return;
    }
    desc.mPivot = GVec2<float>(desc.mWidth * 0.5f, desc.mHeight * 0.5f);
    gal::TColor colour = GetColor();
    const TPlacement placement = Place(GVec2<float>(desc.mWidth, desc.mHeight), GetVisibleSize());
    if (!GetPropertyBool(PROP_INTERACTIVE)) {
        colour.a *= 0.5f;
    }
    const bool blend = GetPropertyBool(PROP_ALPHABLEND);
    canvas->SetBlendMode(blend ? BLEND_ALPHA : BLEND_OPAQUE);
    canvas->DrawSprite(placement.mOffset.x + placement.mSize.x * 0.5f, placement.mOffset.y + placement.mSize.y * 0.5f,
                       desc, placement.mSize.x, placement.mSize.y, colour, GetPropertyTReal(PROP_ANGLE));
    if (blend) {
        canvas->SetBlendMode(BLEND_OPAQUE);
    }
}

gal::TColor CPicture::GetColor() const {
    return gal::TColor(GetPropertyTReal(PROP_COLOR_R) / 255.0f, GetPropertyTReal(PROP_COLOR_G) / 255.0f,
                       GetPropertyTReal(PROP_COLOR_B) / 255.0f, GetVisiblePropertyTReal(PROP_ALPHA));
}

CPicture::TPlacement CPicture::Place(const GVec2<float>& image, const GVec2<float>& box) const {
    TPlacement placement{box, GVec2<float>(0.0f, 0.0f)};
    if (GetPropertyBool(PROP_MANTAINASPECTRATIO) && image.x > 0.0f && image.y > 0.0f) {
        const float sx = box.x / image.x;
        const float sy = box.y / image.y;
        const float s = sx < sy ? sx : sy;
        placement.mSize = GVec2<float>(image.x * s, image.y * s);
        placement.mOffset = GVec2<float>((box.x - placement.mSize.x) * 0.5f, (box.y - placement.mSize.y) * 0.5f);
    }
    return placement;
}

void CPicture::Redraw(CCanvas* canvas) {
    if (canvas != nullptr) {
        canvas->Clear();
        DrawSprite(canvas);
    }
}

bool CPicture::OnMousePress(int32_t x, int32_t y) {
    const TStrId action = GetPropertyStrId(PROP_ONCLICK);
    if (action.IsEmpty() || !GetPropertyBool(PROP_INTERACTIVE)) {
        return false;
    }
    CControl::OnMousePress(x, y);
    if (mLayout != nullptr) {
        mLayout->RaiseAction(action);
    }
    return true;
}

CPicture* CPicture::CreateChild(CControl* owner, const res::CResLock& description, const resFileId& fallback) {
    const bool usable = description.Type() == res::eDict || description.Type() == res::eFile;
    const std::string fallbackName = fallback.GetFullNameNoCopy();
    if (!usable && fallbackName.empty()) {
        return nullptr;
    }
    CPicture* picture = new CPicture();
    picture->mCanvas = nullptr;
    picture->mLayout = owner != nullptr ? owner->GetLayout() : nullptr;
    picture->Init(description, owner != nullptr ? owner->GetContext() : nullptr,
                  owner != nullptr ? owner->GetGameDataManager() : nullptr);
    if (description.Type() == res::eFile) {
        const std::string name = description.AsFile(resFileId()).GetFullNameNoCopy();
        picture->Load(TStrId(name.c_str()));
    } else if (picture->mCurrentFile.IsEmpty() && !fallbackName.empty()) {
        picture->Load(TStrId(fallbackName.c_str()));
    }
    picture->SetPropertyBool(PROP_ALPHABLEND, true);
    picture->SetPropertyBool(PROP_SCALE, true);
    return picture;
}

}  // namespace gui
}  // namespace vdl
