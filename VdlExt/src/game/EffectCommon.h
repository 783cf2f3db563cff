// Pieces shared by the game's effects: descriptor reads that keep values
// from packages (which may be the user's) within safe ranges, colour bytes,
// and the making and releasing of an effect's visual and scene object.
#pragma once

#include <cstdint>

#include "VdlExt/game/CGameVisual.h"
#include "gal/TColor.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "krt/strings/StaticHashString.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "res/resFileId.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace gfx {
class CManager;
}
namespace GR4 {
namespace effect {

// Largest slot count of an effect, and the bound of emission and frame rates.
constexpr int32_t kMaxCount = 10000;
constexpr float kMaxRate = 1000000.0f;

// A static key as the plain shared string that dictionary lookups take.
inline const krt::HashString<krt::CHStrMgrNS>& Key(const krt::StaticHashString<krt::CHStrMgrNS>& key) { return key; }

// ReadReal; a non-finite value reads as the default.
float Real(const res::CResLock& lock, float def);
// Real, truncated toward zero and clamped to low..high.
int32_t Count(const res::CResLock& lock, int32_t def, int32_t low = 0, int32_t high = kMaxCount);
float Clamp(float value, float low, float high);
// ReadVec2 / ReadVec3 / ReadVec4; each non-finite component takes the
// default's.
GVec2<float> Vec2(const res::CResLock& lock, const GVec2<float>& def);
GVec3<float> Vec3(const res::CResLock& lock, const GVec3<float>& def);
gal::TColor Colour(const res::CResLock& lock, const gal::TColor& def);
resFileId File(const res::CResLock& lock);

// component × 255 truncated into 0..255.
uint8_t ColourByte(float component);
void ColourBytes(const gal::TColor& colour, uint8_t out[4]);

// A CGameVisual with geometry for `quads` quads and a material of the
// texture, in a hidden object `name` of the group on transparency layer
// `layer` at (0, 0, 0). False (and both handles empty) when any step fails,
// for example with no quads.
bool MakeEffectObject(gfx::CManager* manager, gfxScnGrp group, const gfxScnGrp::TName& name,
                      uint16_t quads, const resFileId& texture, bool additive, unsigned char layer,
                      gfxScnObj& object, gfxVisual& visual);
// Empties the visual handle and has the group release the object.
void ReleaseEffectObject(gfxScnObj& object, gfxVisual& visual);

// Draws `quads` quads within the bounds and shows the object, or hides it
// when there are none; returns the count drawn.
uint16_t ShowQuads(gfxScnObj& object, const gfxVisual& visual, const GVec3<float>& min, const GVec3<float>& max,
                   uint32_t quads);

inline CGameVisual* Dyn(const gfxVisual& visual) { return static_cast<CGameVisual*>(visual.Get()); }

}  // namespace effect
}  // namespace GR4
}  // namespace vdl
