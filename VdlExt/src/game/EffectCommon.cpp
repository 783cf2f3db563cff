/*
 * Helpers for effects drawn as quads. The readers replace non-finite descriptor values by
 * defaults, and the colour functions turn float colours into vertex bytes. MakeEffectObject builds
 * a hidden object, ShowQuads uploads and shows it or hides it on each update, and
 * ReleaseEffectObject gives it back to its group. The caller keeps the two handles between these
 * calls.
 */
#include "EffectCommon.h"

#include <cmath>

#include "VdlExt/util/ResReaders.h"
#include "dtl/CRefPtr.h"
#include "gal/CTextureBase.h"
#include "gfx/CManager.h"
#include "gfx/gfxScnFrame.h"
#include "gui/GuiConvert.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {
namespace effect {

float Real(const res::CResLock& lock, float def) {
    const float value = ReadReal(lock, def);
    return std::isfinite(value) ? value : def;
}

// Real runs first, so NaN becomes the default before the conversion to an integer. With the
// default bounds 12.9 gives 12, 20000 gives 10000 and -3 gives 0. The default itself is clamped as
// well.
int32_t Count(const res::CResLock& lock, int32_t def, int32_t low, int32_t high) {
    const int32_t value = gui::SaturateToInt(Real(lock, float(def)));
    return value < low ? low : (value > high ? high : value);
}

// NaN fails both comparisons and comes back unchanged, so pass values that are already finite.
float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

GVec2<float> Vec2(const res::CResLock& lock, const GVec2<float>& def) {
    GVec2<float> v = ReadVec2(lock, def);
    if (!std::isfinite(v.x)) v.x = def.x;
    if (!std::isfinite(v.y)) v.y = def.y;
    return v;
}

GVec3<float> Vec3(const res::CResLock& lock, const GVec3<float>& def) {
    GVec3<float> v = ReadVec3(lock, def);
    for (unsigned i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i])) v[i] = def[i];
    }
    return v;
}

// Components are not limited to 0..1 here; ColourByte does that when the vertices are written.
gal::TColor Colour(const res::CResLock& lock, const gal::TColor& def) {
    const GVec4<float> d(def.r, def.g, def.b, def.a);
    GVec4<float> v = ReadVec4(lock, d);
    for (unsigned i = 0; i < 4; ++i) {
        if (!std::isfinite(v[i])) v[i] = d[i];
    }
    return gal::TColor(v.x, v.y, v.z, v.w);
}

resFileId File(const res::CResLock& lock) { return lock.AsFile(resFileId()); }

// Saturates before narrowing, since a plain cast would wrap 256 to 0. 0.5 gives 127, 2.0 gives
// 255.
uint8_t ColourByte(float component) {
    const uint32_t value = gui::SaturateToUnsigned(double(component * 255.0f));
    return uint8_t(value > 255u ? 255u : value);
}

void ColourBytes(const gal::TColor& colour, uint8_t out[4]) {
    out[0] = ColourByte(colour.r);
    out[1] = ColourByte(colour.g);
    out[2] = ColourByte(colour.b);
    out[3] = ColourByte(colour.a);
}

bool MakeEffectObject(gfx::CManager* manager, gfxScnGrp group, const gfxScnGrp::TName& name,
                      uint16_t quads, const resFileId& texture, bool additive, unsigned char layer,
                      gfxScnObj& object, gfxVisual& visual) {
    // Cleared before the first check, so every early return leaves both handles empty.
    object = gfxScnObj();
    visual = gfxVisual();
    if (manager == nullptr || group.IsEmpty() || quads == 0) return false;
    const dtl::CRefPtr<gal::CTextureBase> picture = manager->GetTexture(texture);
    CGameVisual* dyn = CGameVisual::Create(manager);
    if (dyn == nullptr) return false;
    // The handle takes the visual at once; the failure paths below let go of it by resetting the
    // handle.
    visual = gfxVisual(dyn);
    if (!dyn->_initGeometry(quads, true)) {
        visual = gfxVisual();
        return false;
    }
    const dtl::CRefPtr<gfx::CMaterial> material =
        dyn->_initMaterial(dtl::CRefPtrConst<gal::CTextureBase>(picture.Get()), additive);
    // A missing material is no failure: the object is then made without one.
    if (material) dyn->_addMaterial(gfxScnGrp::TName(), material);
    object = group.CreateObject(name, res::CResRef(), false);
    if (object.IsEmpty()) {
        visual = gfxVisual();
        return false;
    }
    object.SetTransparentLayer(layer, false);
    object.AddVisual(gfxScnGrp::TName(), visual);
    // At the origin, vertex positions can be written in the group's coordinates without an offset.
    object.GetFrame().SetPos(GVec3<float>(0.0f, 0.0f, 0.0f));
    object.SetVisible(false, false);
    return true;
}

uint16_t ShowQuads(gfxScnObj& object, const gfxVisual& visual, const GVec3<float>& min, const GVec3<float>& max,
                   uint32_t quads) {
    // With no quads the visual is not touched, only hidden. Otherwise the count must fit 16 bits,
    // as 65536 would be cast to 0.
    if (quads == 0) {
        object.SetVisible(false, false);
        return 0;
    }
    Dyn(visual)->_update(min, max, uint16_t(quads));
    object.SetVisible(true, false);
    return uint16_t(quads);
}

// The group is found through the object, so the object handle is reset last. A repeated call finds
// it empty and skips the release.
void ReleaseEffectObject(gfxScnObj& object, gfxVisual& visual) {
    visual = gfxVisual();
    if (!object.IsEmpty()) {
        gfxScnGrp group = object.GetParentGroup();
        group.ReleaseObject(object);
    }
    object = gfxScnObj();
}

}  // namespace effect
}  // namespace GR4
}  // namespace vdl
