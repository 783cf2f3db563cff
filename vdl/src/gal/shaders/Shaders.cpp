/*
 * Defines the built-in shaders and registers them with the render manager. Each shader has a
 * reload function that initialises it, adds its constants with defaults, builds its programs, and
 * then adds variations (a program, an optional geometry transform and a pixel mode) followed by
 * passes. A pass carries a script that reads the constants and returns the number of the variation
 * to use, or -1 for none. Those numbers are positions in the variation table, so a table and its
 * scripts have to be changed together. The create functions hand a reload function to the manager,
 * and registration puts the results under their public names.
 */
#include "gal/Shaders.h"

#include <array>

#include "gal/CFPProgramDesc.h"
#include "gal/CProgram.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gal/CVariation.h"
#include "gal/galGID.h"

namespace vdl {
namespace gal {
namespace {

using TName = CShader::TName;
using TTextureRef = dtl::CRefPtrConst<CTextureBase>;
using TProgram = dtl::CRefPtrConst<CProgramBase>;

// Built-in pixel modes: alpha test off, back faces culled, every channel
// written, stencil off, fog on.
TPixelMode Mode(bool depthWrite, TPixelMode::EFunction depth, TPixelMode::EBlendMode blend) {
    // Keep in all three operations with an Always test makes this stencil state change nothing.
    // The same value serves both stencil arguments below.
    const TPixelMode::TStencilMode stencil = {TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Keep,
                                              TPixelMode::Always, 0u, 0xFFFFFFFFu};
    return TPixelMode(depthWrite, depth, blend, false, TPixelMode::Equal, 1.0f, TPixelMode::Back, 0xFFFFFFFFu, false,
                      stencil, stencil, true);
}

// The cast is not checked at run time, so these reload functions may be bound only to resources
// that are shaders. Null stays null, and each reload function tests for it.
CShader* ShaderOf(CResource* resource) { return static_cast<CShader*>(resource); }

// The shader must not be null. Without a manager the result is null, which gives a variation no
// transform, just as in BlendVariations.
CGeometryTransform* Skinning(CShader* shader) {
    CRenderManager* manager = shader->GetRenderManager();
    return manager != nullptr ? manager->GetGeometryTransform(gid_Skinning) : nullptr;
}

// Holds the program by pointer, so the handle it points to has to live until Finish returns. The
// reload functions keep theirs in locals for that reason.
struct TVariationSpec {
    const TProgram* program;
    CGeometryTransform* transform;
    TPixelMode mode;
};

struct TPassSpec {
    const TGID* pass;
    const char* script;
};

// Steps 5 and 6 of every reload: variations in table order, then passes.
bool Finish(CShader* shader, const TVariationSpec* variations, uint32_t variationCount, const TPassSpec* passes,
            uint32_t passCount) {
    // A variation's place in this loop is the number a script returns for it, which is why the
    // first failure stops everything: skipping one entry would shift the numbers of those after
    // it.
    for (uint32_t i = 0; i < variationCount; ++i) {
        const TVariationSpec& v = variations[i];
        if (shader->AddVariation(CVariation(shader, v.transform, *v.program, v.mode)) == -1) return false;
    }
    // Passes come last because their scripts refer to variations by number.
    for (uint32_t i = 0; i < passCount; ++i) {
        if (!shader->AddPass(*passes[i].pass, passes[i].script)) return false;
    }
    return true;
}

// Three variations of one program without transform: blends None,
// Modulate and Additive (depth writes of the first, then of the other two).
std::array<TVariationSpec, 3> BlendVariations(const TProgram& program, bool opaqueWrite, bool blendWrite,
                                              TPixelMode::EFunction depth) {
    // The order None, Modulate, Additive gives the numbers 0, 1 and 2, which kBlendModeScript
    // returns for the same values of BlendMode.
    return {{{&program, nullptr, Mode(opaqueWrite, depth, TPixelMode::None)},
             {&program, nullptr, Mode(blendWrite, depth, TPixelMode::Modulate)},
             {&program, nullptr, Mode(blendWrite, depth, TPixelMode::Additive)}}};
}

// Variations 0 to 2 of one program, as BlendVariations makes them.
bool FinishBlends(CShader* shader, const TProgram& program, bool opaqueWrite, bool blendWrite,
                  TPixelMode::EFunction depth, const TPassSpec* passes, uint32_t passCount) {
    const std::array<TVariationSpec, 3> variations = BlendVariations(program, opaqueWrite, blendWrite, depth);
    return Finish(shader, variations.data(), 3, passes, passCount);
}

// Every texture of the builders is local and reads TexUV0.
void SetTexture(CFPProgramDesc::CSampler& sampler, const TGID& name) {
    // A local name is looked up among the shader's own constants by the scripts as well, so a
    // texture name used here should match the one its pass script tests.
    sampler.texture.name = name;
    sampler.texture.local = true;
    // The stream number and the mask bit belong together: 1 << 6 is 0x40. This is also the bit
    // that CHasSemantics derives for TexUV0, 2u << 5 = 64. The mask is combined with |= so that
    // streams already requested are kept.
    sampler.textureStream = 6;
    sampler.streamMask |= 0x40u;
}

// Sets only the binding. The starting value lives in a separate member, which the caller fills in.
void SetLocal(CFPProgramDesc::CConstant& constant, const TGID& name) {
    constant.name = name;
    constant.local = true;
}

// One sampler whose combiner replaces with, or modulates, its sources.
TProgram SingleSampler(CShader* shader, const TCombiner& combiner, const TGID* texture) {
    CFPProgramDesc desc;
    CFPProgramDesc::CSampler& sampler = desc.AddSampler();
    sampler.SetCombiner(combiner);
    // A null texture leaves the sampler with its combiner only, as the flat program needs, since
    // it outputs the primary colour.
    if (texture != nullptr) SetTexture(sampler, *texture);
    return CProgramBase::Create(shader, desc);
}

// BlendMode is a number here, not a name as in the texture, simple and character scripts. The last
// entry without a key is the default, so a BlendMode of 3 returns -1.
const char kBlendModeScript[] =
    "(   Switch ( get BlendMode )        0   ( Return +0 )           1   ( Return +1 )           2   ( Return +2 )  "
    "         ( Return -1 )        )";

// The GUI's: by BlendMode as above, the untextured program's three (when
// Untextured is 1) after the textured one's.
const char kGuiScript[] =
    "(   Switch ( get Untextured )   1   (       Switch ( get BlendMode )           0   ( Return +3 )           1   "
    "( Return +4 )           2   ( Return +5 )           ( Return -1 )   )   (       Switch ( get BlendMode )           "
    "0   ( Return +0 )           1   ( Return +1 )           2   ( Return +2 )           ( Return -1 )   ))";

// Accepts only surfaces with a diffuse texture, no opacity texture and BlendMode None. Within
// those, vertex colours choose variation 1 over 0. Whatever is turned away here for opacity or
// blending is taken by kTextureBlend, so a surface is drawn by one of the two passes and not by
// both.
const char kTextureOpaque[] =
    "(   If( HasTexture ( get Diffuse ) )   (       If ( Or ( HasTexture ( get Opacity ) ) ( NEq ( Get BlendMode ) "
    "None ) )           ( Return -1 )       Else       (           If ( HasSemantics ( get Geometry ) [ Color0 ] )  "
    "             ( Return +1 )           Else               ( Return +0 )       )   )   Else       ( Return -1 ))";

// The mirror image of kTextureOpaque. Plain and coloured variations alternate in the table, so
// Color0 adds 1 to the number: 2 or 3 for Modulate, 4 or 5 for Additive. An additive surface with
// vertex colours returns +5. One that is here only for its opacity texture, with BlendMode None,
// falls to the default and is modulated.
const char kTextureBlend[] =
    "(   If( HasTexture ( get Diffuse ) )   (       If ( Or ( HasTexture ( get Opacity ) ) ( NEq ( Get BlendMode ) "
    "None ) )       (           If ( HasSemantics ( get Geometry ) [ Color0 ] )           (               Switch ( "
    "get BlendMode )                   Additive ( Return +5 )                            ( Return +3 )           )  "
    "         Else           (               Switch ( get BlendMode )                   Additive ( Return +4 )      "
    "                      ( Return +2 )           )       )       Else           ( Return -1 )   )   Else       ( "
    "Return -1 ))";

// Same test as kTextureOpaque without the vertex colour choice, so variation 0 is the only one it
// can return.
const char kSimpleOpaque[] =
    "(   If( HasTexture ( get Diffuse ) )   (       If ( Or ( HasTexture ( get Opacity ) ) ( NEq ( Get BlendMode ) "
    "None ) )           ( Return -1 )       Else           ( Return +0 )   )   Else       ( Return -1 ))";

// BlendMode only decides whether the surface belongs to this pass; BlendType decides how it
// blends. With BlendMode Additive and BlendType left at Modulate the script returns +1, the
// modulated variation.
const char kSimpleBlend[] =
    "(   If( HasTexture ( get Diffuse ) )   (       If ( Or ( HasTexture ( get Opacity ) ) ( NEq ( Get BlendMode ) "
    "None ) )       (           Switch ( get BlendType )               Additive ( Return +2 )                       "
    " ( Return +1 )       )       Else           ( Return -1 )   )   Else       ( Return -1 ))";

// No texture is tested, so BlendMode alone splits surfaces between this script and
// kCharacterBlend.
const char kCharacterOpaque[] = "(   If ( Eq ( Get BlendMode ) None )       ( Return +0 )   Else       ( Return -1 ))";

// As in kSimpleBlend, the kind of blending comes from BlendType, and any value but Additive
// returns +1.
const char kCharacterBlend[] =
    "(   If ( NEq ( Get BlendMode ) None )   (       Switch ( get BlendType )           Additive ( Return +2 )      "
    "              ( Return +1 )   )   Else       ( Return -1 ))";

// Both textures have to be set, or nothing is chosen. After that the one pass serves both cases:
// None returns 0 and every other BlendMode returns 1.
const char kFennickOpaque[] =
    "(   If ( And ( HasTexture ( get Base ) ) ( HasTexture ( get EnvironmentMap ) ) )   (       If ( Eq ( Get "
    "BlendMode ) None )           ( Return +0 )       Else           ( Return +1 )   )   Else       ( Return -1 ))";

// The reload function is a template argument because static_delegate needs its target at compile
// time. Each shader thus gets its own instantiation and no state has to be kept for it.
template <bool (*Reload)(CResource*, const dtl::any&)>
dtl::CRefPtrConst<CShader> CreateBuiltIn(const TGID& name, CRenderManager* manager) {
    return CreateShader(name, manager, dtl::static_delegate<bool(CResource*, const dtl::any&), Reload>());
}

}  // namespace

// --- Program builders --------------------------------------------------------------

TProgram CreateShaderFlatProgram(CShader* shader) {
    // Passes the primary colour through, with no texture involved.
    return SingleSampler(shader, TCombiner::Both(TCombiner::Replace, TCombiner::PrimaryColor), nullptr);
}

// Form 0 multiplies the texture by the constant Color and ignores vertex colours. Any other form
// multiplies in the primary colour as well. ReloadShaderTexture builds both and lets the script
// pick by whether the geometry has Color0.
TProgram CreateShaderTextureProgram(CShader* shader, unsigned int form) {
    CFPProgramDesc desc;
    if (form == 0) {
        CFPProgramDesc::CSampler& sampler = desc.AddSampler();
        sampler.SetCombiner(TCombiner::Both(TCombiner::Modulate, TCombiner::Texture, TCombiner::Constant));
        SetTexture(sampler, gid_Diffuse);
        SetLocal(sampler.rgbScale, gid_RGBScale);
        // A scale of 1 and a white Color are neutral, so a shader whose constants are untouched
        // shows the texture as it is: 0.5 * 1 * 1 = 0.5.
        sampler.rgbScale.value = 1.0f;
        SetLocal(sampler.constant, gid_Color);
        sampler.constantValue = TColor(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        // The first sampler has no texture and only forms primary colour times Color. It has to
        // come before the textured one, whose Previous argument reads its result. It is also
        // filled in completely before AddSampler is called again, so its reference is not used
        // after the list has grown.
        CFPProgramDesc::CSampler& colors = desc.AddSampler();
        colors.SetCombiner(TCombiner::Both(TCombiner::Modulate, TCombiner::PrimaryColor, TCombiner::Constant));
        SetLocal(colors.constant, gid_Color);
        colors.constantValue = TColor(1.0f, 1.0f, 1.0f, 1.0f);
        CFPProgramDesc::CSampler& texture = desc.AddSampler();
        texture.SetCombiner(TCombiner::Both(TCombiner::Modulate, TCombiner::Texture, TCombiner::Previous));
        SetTexture(texture, gid_Diffuse);
        SetLocal(texture.rgbScale, gid_RGBScale);
        texture.rgbScale.value = 1.0f;
    }
    return CProgramBase::Create(shader, desc);
}

TProgram CreateShaderSimpleProgram(CShader* shader) {
    return SingleSampler(shader, TCombiner::Both(TCombiner::Replace, TCombiner::Texture), &gid_Diffuse);
}

// Builds the same description as CreateShaderSimpleProgram: the Diffuse texture alone, with no
// lighting and no second sampler.
TProgram CreateShaderNormalMapProgram(CShader* shader) {
    return SingleSampler(shader, TCombiner::Both(TCombiner::Replace, TCombiner::Texture), &gid_Diffuse);
}

TProgram CreateShaderGuiProgram(CShader* shader) {
    // Multiplies the texel by the primary colour, so one white image can be tinted by each vertex.
    return SingleSampler(shader, TCombiner::Both(TCombiner::Modulate, TCombiner::Texture, TCombiner::PrimaryColor),
                         &gid_Texture);
}

TProgram CreateShaderFennickCharProgram(CShader* shader) {
    return SingleSampler(shader, TCombiner::Both(TCombiner::Replace, TCombiner::Texture), &gid_Base);
}

TProgram CreateProgramFromRes(CShader* shader, const res::CResLock& lock) {
    CFPProgramDesc desc;
    // A description that fails to load gives an empty handle, not a partly filled program. Callers
    // have to test for it.
    if (!desc.Load(lock)) return TProgram();
    return CProgramBase::Create(shader, desc);
}

// --- Reload functions ---------------------------------------------------------------

bool ReloadShaderFlat(CResource* resource, const dtl::any&) {
    CShader* shader = ShaderOf(resource);
    if (shader == nullptr) return false;
    // A failed Init does not return at once. The constants and the program are still set up, and
    // the failure is reported before any variation is added. The other reload functions follow the
    // same order.
    const bool ok = shader->Init();
    const TProgram program = CreateShaderFlatProgram(shader);
    // The default is the number 0 because kBlendModeScript switches on numbers; it selects the
    // unblended variation.
    shader->AddConstant<unsigned int>(true, gid_BlendMode, 0u);
    if (!program || !ok) return false;
    const TPassSpec passes[1] = {{&gid_DiffuseOpaque, kBlendModeScript}};
    // None of the three variations writes depth, not even the unblended one, though all of them
    // are still tested against it.
    return FinishBlends(shader, program, false, false, TPixelMode::Less, passes, 1);
}

bool ReloadShaderTexture(CResource* resource, const dtl::any&) {
    CShader* shader = ShaderOf(resource);
    if (shader == nullptr) return false;
    const bool ok = shader->Init();
    // Diffuse starts empty, and both scripts return -1 for an empty Diffuse, so nothing is drawn
    // until a texture is set.
    shader->AddConstant<TTextureRef>(true, gid_Diffuse, TTextureRef());
    shader->AddConstant<TTextureRef>(true, gid_Opacity, TTextureRef());
    shader->AddConstant<TName>(true, gid_BlendMode, gid_None);
    const TProgram plain = CreateShaderTextureProgram(shader, 0);
    const TProgram colored = CreateShaderTextureProgram(shader, 1);
    if (!plain || !colored || !ok) return false;
    CGeometryTransform* skinning = Skinning(shader);
    // Even entries are plain and odd ones coloured, in pairs for None, Modulate and Additive.
    // kTextureOpaque and kTextureBlend count on this layout. Only the opaque pair writes depth, so
    // blended surfaces do not hide what is drawn behind them later.
    const TVariationSpec variations[6] = {
        {&plain, skinning, Mode(true, TPixelMode::Less, TPixelMode::None)},
        {&colored, skinning, Mode(true, TPixelMode::Less, TPixelMode::None)},
        {&plain, skinning, Mode(false, TPixelMode::Less, TPixelMode::Modulate)},
        {&colored, skinning, Mode(false, TPixelMode::Less, TPixelMode::Modulate)},
        {&plain, skinning, Mode(false, TPixelMode::Less, TPixelMode::Additive)},
        {&colored, skinning, Mode(false, TPixelMode::Less, TPixelMode::Additive)}};
    const TPassSpec passes[2] = {{&gid_DiffuseOpaque, kTextureOpaque}, {&gid_DiffuseBlend, kTextureBlend}};
    return Finish(shader, variations, 6, passes, 2);
}

bool ReloadShaderSimple(CResource* resource, const dtl::any&) {
    CShader* shader = ShaderOf(resource);
    if (shader == nullptr) return false;
    const bool ok = shader->Init();
    shader->AddConstant<TTextureRef>(true, gid_Diffuse, TTextureRef());
    shader->AddConstant<TTextureRef>(true, gid_Opacity, TTextureRef());
    shader->AddConstant<TName>(true, gid_BlendMode, gid_None);
    // Modulate is the fallback kind of blending once BlendMode is no longer None.
    shader->AddConstant<TName>(true, gid_BlendType, gid_Modulate);
    const TProgram program = CreateShaderSimpleProgram(shader);
    if (!program || !ok) return false;
    const TPassSpec passes[2] = {{&gid_DiffuseOpaque, kSimpleOpaque}, {&gid_DiffuseBlend, kSimpleBlend}};
    // Variation 0 writes depth and the two blended ones do not. No skinning transform is attached,
    // unlike in ReloadShaderTexture.
    return FinishBlends(shader, program, true, false, TPixelMode::Less, passes, 2);
}

bool ReloadShaderCharacter(CResource* resource, const dtl::any&) {
    CShader* shader = ShaderOf(resource);
    if (shader == nullptr) return false;
    const bool ok = shader->Init();
    shader->AddConstant<TName>(true, gid_BlendMode, gid_None);
    shader->AddConstant<TName>(true, gid_BlendType, gid_Modulate);
    const TProgram program = CreateShaderNormalMapProgram(shader);
    if (!program || !ok) return false;
    const TPassSpec passes[2] = {{&gid_DiffuseOpaque, kCharacterOpaque}, {&gid_DiffuseBlend, kCharacterBlend}};
    // The blended variations write depth too, unlike those of ReloadShaderSimple, so a blended
    // character still covers what is drawn behind it afterwards.
    return FinishBlends(shader, program, true, true, TPixelMode::Less, passes, 2);
}

bool ReloadShaderGui(CResource* resource, const dtl::any&) {
    CShader* shader = ShaderOf(resource);
    if (shader == nullptr) return false;
    const bool ok = shader->Init();
    // kGuiScript reads only this constant and Untextured; the other three do not affect which
    // variation is chosen.
    shader->AddConstant<unsigned int>(true, gid_BlendMode, 0u);
    shader->AddConstant<bool>(true, gid_Modulate, false);
    shader->AddConstant<bool>(true, gid_FastPath, false);
    shader->AddConstant<bool>(true, gid_Filter, false);
    // A flat rect (a fade, a bar) needs no texel: its colour alone, which a
    // software rasteriser fills far faster than a sampled texture.
    shader->AddConstant<unsigned int>(true, gid_Untextured, 0u);
    const TProgram program = CreateShaderGuiProgram(shader);
    const TProgram flat = CreateShaderFlatProgram(shader);
    if (!program || !flat || !ok) return false;
    // Always, with depth writes off, makes drawing order alone decide what is on top.
    const std::array<TVariationSpec, 3> textured = BlendVariations(program, false, false, TPixelMode::Always);
    const std::array<TVariationSpec, 3> untextured = BlendVariations(flat, false, false, TPixelMode::Always);
    // The untextured set starts at 3, so the number is 3 + BlendMode when Untextured is 1.
    // Untextured 1 with BlendMode 2 returns +5, which is untextured[2], the additive one.
    const TVariationSpec variations[6] = {textured[0],   textured[1],   textured[2],
                                          untextured[0], untextured[1], untextured[2]};
    const TPassSpec passes[1] = {{&gid_DiffuseOpaque, kGuiScript}};
    return Finish(shader, variations, 6, passes, 1);
}

bool ReloadShaderFennick(CResource* resource, const dtl::any&) {
    CShader* shader = ShaderOf(resource);
    if (shader == nullptr) return false;
    const bool ok = shader->Init();
    shader->AddConstant<TName>(true, gid_OpacityType, gid_None);
    shader->AddConstant<bool>(true, gid_Filtered, false);
    shader->AddConstant<TTextureRef>(true, gid_Base, TTextureRef());
    shader->AddConstant<TTextureRef>(true, gid_Environmentmap, TTextureRef());
    shader->AddConstant<TName>(true, gid_BlendMode, gid_None);
    const TProgram program = CreateShaderFennickCharProgram(shader);
    if (!program || !ok) return false;
    CGeometryTransform* skinning = Skinning(shader);
    // Both variations write depth and are skinned, and they differ only in blending. There is no
    // additive entry, so an Additive BlendMode is modulated as well.
    const TVariationSpec variations[2] = {{&program, skinning, Mode(true, TPixelMode::Less, TPixelMode::None)},
                                          {&program, skinning, Mode(true, TPixelMode::Less, TPixelMode::Modulate)}};
    const TPassSpec passes[1] = {{&gid_DiffuseOpaque, kFennickOpaque}};
    return Finish(shader, variations, 2, passes, 1);
}

// --- Create functions ------------------------------------------------------------------

dtl::CRefPtrConst<CShader> CreateShader(const TResName& name, CRenderManager* manager, const TReloadFn& reload) {
    // Every create function below ends up here, so this one test gives them all an empty handle
    // for a null manager.
    if (manager == nullptr) return dtl::CRefPtrConst<CShader>();
    return dtl::CRefPtrConst<CShader>(manager->CreateShader(name, reload, dtl::any(), true));
}

dtl::CRefPtrConst<CShader> CreateShaderTexture(CRenderManager* manager) {
    return CreateBuiltIn<&ReloadShaderTexture>(gid_Texture, manager);
}
dtl::CRefPtrConst<CShader> CreateShaderFlat(CRenderManager* manager) {
    return CreateBuiltIn<&ReloadShaderFlat>(gid_Flat, manager);
}
// RegisterBuiltInShaders does not list this shader, so code that wants it has to create it itself.
dtl::CRefPtrConst<CShader> CreateShaderFennickChar(CRenderManager* manager) {
    return CreateBuiltIn<&ReloadShaderFennick>(gid_Fennick, manager);
}
dtl::CRefPtrConst<CShader> CreateShaderGui(CRenderManager* manager) {
    return CreateBuiltIn<&ReloadShaderGui>(gid_Gui, manager);
}
dtl::CRefPtrConst<CShader> CreateShaderCharacter(CRenderManager* manager) {
    return CreateBuiltIn<&ReloadShaderCharacter>(gid_Character, manager);
}
dtl::CRefPtrConst<CShader> CreateShaderSimple(CRenderManager* manager) {
    return CreateBuiltIn<&ReloadShaderSimple>(gid_Simple, manager);
}

// Returns true only if all entries were created and added. A false result does not mean that
// nothing was registered.
bool RegisterBuiltInShaders(CRenderManager* manager) {
    if (manager == nullptr) return false;
    struct TEntry {
        const TGID* name;
        dtl::CRefPtrConst<CShader> (*create)(CRenderManager*);
    };
    // Scene and Texture share a create function, so both names stand for the same kind of shader,
    // and each is created under the name Texture. The name in this table is the one given to
    // AddShader; it can differ from the creation name, as with GuiShader and Gui.
    static const TEntry lEntries[6] = {{&gid_Simple, &CreateShaderSimple},   {&gid_Scene, &CreateShaderTexture},
                                       {&gid_Flat, &CreateShaderFlat},       {&gid_Texture, &CreateShaderTexture},
                                       {&gid_Character, &CreateShaderCharacter}, {&gid_GuiShader, &CreateShaderGui}};
    bool ok = true;
    for (const TEntry& entry : lEntries) {
        const dtl::CRefPtrConst<CShader> shader = entry.create(manager);
        // The loop goes on after a failure so that one broken shader does not keep the rest from
        // being registered. An empty handle is caught first and does not reach AddShader.
        if (!shader || !manager->AddShader(*entry.name, shader, true)) ok = false;
    }
    return ok;
}

}  // namespace gal
}  // namespace vdl
