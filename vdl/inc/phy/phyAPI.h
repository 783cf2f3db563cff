// The physics library's process-wide entry and its uncounted handles on the
// material table and the shape manager. Main thread only.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "numeric/GVec4.h"
#include "phy/CGeom.h"

namespace vdl {
namespace res {
class CResManager;
class CResLock;
class CResRef;
}  // namespace res
namespace phy {
class CMaterialManager;
class CShapeManager;
struct TMaterial;
}  // namespace phy

class phyMaterial {
public:
    explicit phyMaterial(phy::TMaterial* material = nullptr) : mMaterial(material) {}
    bool IsNull() const { return mMaterial == nullptr; }
    // Accessors act on the wrapped record without checks.
    krt::HashString<krt::CHStrMgrNS> GetName() const;
    int GetFlags() const;
    void SetFlags(int flags);
    float GetRestitutionCoeff() const;
    void SetRestitutionCoeff(float value);
    float GetStaticFrictionCoeff() const;
    void SetStaticFrictionCoeff(float value);
    float GetDynamicFrictionCoeff() const;
    void SetDynamicFrictionCoeff(float value);
    void* GetUserData() const;
    void SetUserData(void* data);
    GVec4<float> GetDebugColor() const;
    void SetDebugColor(const GVec4<float>& color);

private:
    phy::TMaterial* mMaterial;
};

class phyMaterialManager {
public:
    explicit phyMaterialManager(phy::CMaterialManager* manager = nullptr) : mManager(manager) {}
    bool IsNull() const { return mManager == nullptr; }
    int GetNumMaterials() const;
    phyMaterial GetMaterial(int index) const;
    phyMaterial GetMaterial(const krt::HashString<krt::CHStrMgrNS>& name) const;
    int FindMaterial(const krt::HashString<krt::CHStrMgrNS>& name) const;
    int CreateMaterial(const krt::HashString<krt::CHStrMgrNS>& name) const;

private:
    phy::CMaterialManager* mManager;
};

class phyShapeManager {
public:
    explicit phyShapeManager(phy::CShapeManager* manager = nullptr) : mManager(manager) {}
    static phy::CShapeManager* GetImp(const phyShapeManager& handle) { return handle.mManager; }

    unsigned GetNumShapes() const;
    unsigned RegisterShape(const res::CResLock& lock, bool keep, void* userData) const;
    // The root of a binary resource; any other reference registers an empty lock.
    unsigned RegisterShape(const res::CResRef& ref, bool keep, void* userData) const;
    void ReleaseShape(unsigned id) const;

private:
    phy::CShapeManager* mManager;
};

class phyAPI {
public:
    // When already initialised: whether `manager` is the one given before,
    // changing nothing. Otherwise stores it, fills the shape-pair table and the
    // collision tests' static tables, creates the material table and the shape
    // manager, and returns true.
    static bool Init(res::CResManager* manager);
    // False when not initialised; otherwise destroys the material table and the
    // shape manager (every registered shape with it).
    static bool Shutdown();
    static bool IsOk();
    static res::CResManager* GetResManager();
    static phyShapeManager GetShapeManager();
    static phyMaterialManager GetMaterialManager();
    // A new world at the tail of the world list; empty when not initialised.
    static phyUniverse CreateUniverse(const phyUniverse::TParams& params);
    // The oldest live world, or an empty handle.
    static phyUniverse GetFirstUniverse();
};

// Debug hook without an inspector here: gives back its argument.
struct phyCreateInspectorWidget {
    static void* Dlg(void* argument);
};

extern bool gPhy_IsOk;
extern res::CResManager* gPhy_ResManager;
extern phy::CMaterialManager* gPhy_MtlManager;
extern phy::CShapeManager* gPhy_ShapeManager;

}  // namespace vdl
