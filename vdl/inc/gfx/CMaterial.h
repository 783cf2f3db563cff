// A material: a shader bound to the parameter values of one drawable thing.
// It holds a shader instance made from the shader's defaults overridden by a
// parameter dictionary, with the mesh as parameter 0. The instance starts
// shared with every material of equal values; the first change replaces it by
// a private clone. Materials live in their manager's pool and go back to it
// when their last reference goes. Main thread only.
//
// Parameter dictionaries may come from user-writable folders: a value of the
// wrong kind keeps the parameter's default, and a parameter index or type
// that does not fit is refused with a notify report.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "gal/TColor.h"
#include "gal/galHandles.h"
#include "gfx/TDrawList.h"
#include "krt/ptable/CPropDef.h"
#include "krt/strings/HashString.h"

namespace vdl {
class CPropRange;
class CPropTable;
class CPropType;
template <class T>
struct GMat4x4;
namespace gal {
class CShader;
class CShaderInstance;
}  // namespace gal
namespace res {
class CResLock;
}
namespace gfx {

class CManager;

class CMaterial final : public dtl::CRefCount {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TCallback = dtl::delegate<void()>;

    CMaterial();
    ~CMaterial() override;
    // Back to the manager's pool; a material without a manager is left alone.
    void DeleteMe() override;

    // Copies the shader's defaults, sets the mesh, overrides each parameter
    // that the dictionary names (texture files, identifiers, 32-bit numbers)
    // and takes the shader's shared instance of these values. False when the
    // dictionary gives a value for a parameter of any other type (the mesh, a
    // colour, a matrix...) or the shader has no instance to give. A non-null
    // `scratch` is the working table for the values; it is left holding
    // defaults that refer to nothing. Without a dictionary, the instance id
    // the manager kept for equal defaults and mesh stands for the copy.
    bool Init(const dtl::CRefPtrConst<gal::CShader>& shader, const gal::CGeometry* mesh,
              const res::CResLock& params, CManager* manager,
              CPropTable* scratch = nullptr);
    // Makes the instance private and publishes its float and colour
    // parameters as properties bound to their values in the instance.
    void AddAnimProps(CPropRange& range);

    // Index of the parameter with the definition; -1 when none.
    int32_t Find(CPropDef def) const;
    // The parameter's value when the index is valid and its type is `type`
    // (direct form); null otherwise, reported when `report` is set.
    const void* Value(int32_t index, const CPropType* type, bool report) const;
    // Clones a shared instance, calls the change callback and marks the
    // instance and the parameter changed; the value's address, or null (and a
    // report, with nothing done) when the index or the type does not fit.
    void* BeginChange(int32_t index, const CPropType* type);

    const gal::CShaderInstance* GetInstance() const { return mInstance.Get(); }
    bool IsShared() const { return mShared; }
    CManager* GetManager() const { return mManager.Get(); }

    // Called before every change of a value, and for every material after
    // the graphics context was lost or rebuilt.
    TCallback mCallback;
    // Draw ids: the subsets of the visual's geometry that the material
    // draws, counted from the geometry's first subset; the visual fills it.
    TDrawList mDrawList;

private:
    void MakePrivate();

    // Counted: a material outliving the library keeps its pool alive.
    dtl::CRefPtr<CManager> mManager;
    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    bool mShared;
};

}  // namespace gfx

// Counted handle of a material; every operation on an empty handle does
// nothing and returns an empty value. Parameter indices come from Find or
// FindTexture; a bad index or a value of another type is refused.
class gfxMaterial {
public:
    using TName = gfx::CMaterial::TName;

    gfxMaterial() = default;
    explicit gfxMaterial(gfx::CMaterial* material) : mMaterial(material) {}

    gfx::CMaterial* Get() const { return mMaterial.Get(); }
    bool IsEmpty() const { return mMaterial.Get() == nullptr; }

    int32_t Find(CPropDef def) const;
    // Registers the texture parameter name when it is new.
    int32_t FindTexture(const TName& name) const;

    const gal::TColor* GetColor(int32_t index) const;
    float GetReal(int32_t index) const;
    TName GetStrId(int32_t index) const;
    galMesh GetMesh(int32_t index) const;
    galTexture GetTexture(int32_t index) const;

    void SetColor(int32_t index, const gal::TColor& value);
    void SetReal(int32_t index, float value);
    void SetUint32(int32_t index, uint32_t value);
    void SetMat4x4(int32_t index, const GMat4x4<float>& value);
    void SetStrId(int32_t index, const TName& value);
    void SetTexture(int32_t index, const galTexture& value);

private:
    dtl::CRefPtr<gfx::CMaterial> mMaterial;
};

}  // namespace vdl
