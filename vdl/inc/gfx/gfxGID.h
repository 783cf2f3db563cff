// Static identifiers of the scene library: keys, kind names and parameter
// names, each gid_ followed by its text. Interned when the shared-string
// manager starts.
#pragma once

#include "krt/strings/StaticHashString.h"

#define VDL_GFX_GIDS(X) \
    X(Scene) \
    X(Childs) \
    X(Type) \
    X(Animatable) \
    X(Properties) \
    X(Position) \
    X(Rotation) \
    X(Scale) \
    X(Object) \
    X(Camera) \
    X(Light) \
    X(Group) \
    X(Reflector) \
    X(Primitive) \
    X(Root) \
    X(Skeleton) \
    X(Positions) \
    X(Rotations) \
    X(Scales) \
    X(BonePos) \
    X(BoneRot) \
    X(Name) \
    X(Weight) \
    X(Character) \
    X(Visuals) \
    X(Flags) \
    X(GeometryTransformInstance) \
    X(visStd) \
    X(visDyn) \
    X(visPS) \
    X(Mesh) \
    X(Materials) \
    X(ShaderParams) \
    X(ShaderType) \
    X(BV) \
    X(Min) \
    X(Max) \
    X(Sphere) \
    X(Additive) \
    X(Modulate) \
    X(Texture) \
    X(BlendMode) \
    X(properties) \
    X(max_particles) \
    X(max_emitted_particles) \
    X(particles_second) \
    X(initial_color) \
    X(final_color) \
    X(initial_size) \
    X(final_size) \
    X(initial_speed) \
    X(dispersion) \
    X(position_dispersion) \
    X(acceleration) \
    X(life_time) \
    X(texture) \
    X(additive_blend) \
    X(angle_speed) \
    X(angle_bidirectional) \
    X(num_sprites) \
    X(sprites_framerate) \
    X(fov) \
    X(near) \
    X(far) \
    X(aspectratio) \
    X(Direction) \
    X(Color) \
    X(Width) \
    X(Height) \
    X(Center) \
    X(Normal) \
    X(Tangent) \
    X(Bitangent) \
    X(Default) \
    X(FennickRender) \
    X(R8G8B8A8) \
    X(Ortho) \
    X(Diffuse) \
    X(DiffuseOpaque) \
    X(GuiShader) \
    X(Flat) \
    X(FastPath) \
    X(Filter) \
    X(Obj) \
    X(Occluder) \
    X(OstrelRender) \
    X(Ostrel20Render) \
    X(ShowMipmaps) \
    X(None) \
    X(AlphaBlend) \
    X(RGBScale) \
    X(Fov) \
    X(ShadowPrj) \
    X(ShadowMap) \
    X(ZFill) \
    X(SHr) \
    X(SHg) \
    X(SHb) \
    X(SelfIlumScale) \
    X(LightDir) \
    X(Eye) \
    X(DiffuseBlend) \
    X(DiffuseTest) \
    X(AspectRatio) \
    X(C32U) \
    X(C16U) \
    X(OpaquePass) \
    X(BlendPass) \
    X(TestPass) \
    X(LightDirection) \
    X(SpecularLevel) \
    X(Material) \
    X(MaterialIdx) \
    X(LightMap) \
    X(SShadowMap) \
    X(Complete) \
    X(Ambient) \
    X(Opacity) \
    X(Base) \
    X(Environment) \
    X(UOffset) \
    X(VOffset) \
    X(ID) \
    X(SizeX) \
    X(SizeY) \
    X(SizeZ) \
    X(Transforms) \
    X(Names) \
    X(VertexFormat) \
    X(Skl) \
    X(bone)

namespace vdl {
namespace gfx {

#define VDL_GFX_DECLARE_GID(name) extern krt::StaticHashString<krt::CHStrMgrNS> gid_##name;
VDL_GFX_GIDS(VDL_GFX_DECLARE_GID)
#undef VDL_GFX_DECLARE_GID

// An identifier as the key type of resource lookups.
inline const krt::HashString<krt::CHStrMgrNS>& Id(const krt::StaticHashString<krt::CHStrMgrNS>& id) { return id; }

}  // namespace gfx
}  // namespace vdl
