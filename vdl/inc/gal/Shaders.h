// The built-in shader library: shaders built in code rather than read from
// resources, each with a create function (asks the render manager for a
// shader of a fixed name, built at once by its reload function) and a reload
// function that rebuilds constants, programs, variations and pass scripts
// from nothing after a context loss. The program builders write their
// fixed-pipeline descriptions in code.
#pragma once

#include "dtl/CRefPtr.h"
#include "dtl/any.h"
#include "gal/CResource.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace gal {

class CProgramBase;
class CRenderManager;
class CShader;

dtl::CRefPtrConst<CShader> CreateShader(const TResName& name, CRenderManager* manager, const TReloadFn& reload);
dtl::CRefPtrConst<CShader> CreateShaderTexture(CRenderManager* manager);
dtl::CRefPtrConst<CShader> CreateShaderFlat(CRenderManager* manager);
dtl::CRefPtrConst<CShader> CreateShaderFennickChar(CRenderManager* manager);
dtl::CRefPtrConst<CShader> CreateShaderGui(CRenderManager* manager);
dtl::CRefPtrConst<CShader> CreateShaderCharacter(CRenderManager* manager);
dtl::CRefPtrConst<CShader> CreateShaderSimple(CRenderManager* manager);

bool ReloadShaderTexture(CResource* shader, const dtl::any& argument);
bool ReloadShaderFlat(CResource* shader, const dtl::any& argument);
bool ReloadShaderFennick(CResource* shader, const dtl::any& argument);
bool ReloadShaderGui(CResource* shader, const dtl::any& argument);
bool ReloadShaderCharacter(CResource* shader, const dtl::any& argument);
bool ReloadShaderSimple(CResource* shader, const dtl::any& argument);

dtl::CRefPtrConst<CProgramBase> CreateShaderFlatProgram(CShader* shader);
// Form 0: Modulate(Texture, Constant); other forms add vertex colours.
dtl::CRefPtrConst<CProgramBase> CreateShaderTextureProgram(CShader* shader, unsigned int form);
dtl::CRefPtrConst<CProgramBase> CreateShaderSimpleProgram(CShader* shader);
dtl::CRefPtrConst<CProgramBase> CreateShaderNormalMapProgram(CShader* shader);
dtl::CRefPtrConst<CProgramBase> CreateShaderGuiProgram(CShader* shader);
dtl::CRefPtrConst<CProgramBase> CreateShaderFennickCharProgram(CShader* shader);
// A fixed-pipeline description read from a resource node; null when it does
// not load.
dtl::CRefPtrConst<CProgramBase> CreateProgramFromRes(CShader* shader, const res::CResLock& lock);

// Registers the six built-in shaders of the render API ("Simple", "Scene",
// "Flat", "Texture", "Character", "GuiShader"); false when one fails.
bool RegisterBuiltInShaders(CRenderManager* manager);

}  // namespace gal
}  // namespace vdl
